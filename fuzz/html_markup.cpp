// Help and tooltip markup carries file names, titles and camera models the
// user or a file supplied, so any tag can arrive. Whatever the bytes, Measure,
// Draw, the hit test and the cursor must stay inside the text and the page,
// finish, and throw nothing.
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/TooltipWnd.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  // First byte: bit 0 the line-break switch, bit 1 a style sheet up to the
  // first zero byte.
  const std::uint8_t mode = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  CHtmlDrawer drawer;
  drawer.EnableLineBreakChars((mode & 1) != 0);
  std::string markup = rest;
  if (mode & 2) {
    const size_t zero = rest.find('\0');
    const std::string sheet = rest.substr(0, zero);
    drawer.SetStyleSheet(sheet.c_str());
    markup = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
  }
  // The drawer takes C strings, as its hosts hand them.
  markup = markup.substr(0, markup.find('\0'));

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP page = CreateCompatibleBitmap(dc, 256, 256);
  HGDIOBJ old = SelectObject(dc, page);
  drawer.Measure(dc, markup.c_str());
  drawer.Draw(dc, markup.c_str(), RECT{0, 0, 256, 256});
  for (int y = 0; y < 256; y += 16)
    for (int x = 0; x < 256; x += 16) {
      drawer.HitTest(POINT{x, y});
      drawer.OnSetCursor(POINT{x, y});
    }
  // The hovered link now shows its hover style.
  drawer.Draw(dc, markup.c_str(), RECT{0, 0, 256, 256});
  SelectObject(dc, old);
  DeleteObject(page);
  DeleteDC(dc);

  // The same text as a tip through the paint cycle: its window must stay
  // within the screen whatever the text measures. The window lives for the
  // whole run and is never destroyed, like the program's hover help.
  static CHtmlTooltipWnd* const tip = [] {
    auto* window = new CHtmlTooltipWnd;
    window->Create(nullptr);
    return window;
  }();
  tip->GetDrawer().EnableLineBreakChars((mode & 1) != 0);
  tip->SetTextAt(mode * 4, mode * 3, markup.c_str());
  tip->Show();
  tip->UpdateWindow();
  tip->Hide();
  return 0;
}
