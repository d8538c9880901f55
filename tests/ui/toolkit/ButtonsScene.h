// The owner-drawn buttons on a panel that paints diagonal stripes, so that
// an image button shows the panel's own background around its picture. The
// button tests, the look of the buttons (look/toolkit-buttons.png and its
// -x11 twin) and bench/toolkit use it.
#pragma once

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PngFile.h"
#include "platform/afx/Dc.h"
#include "platform/afx/Wnd.h"
#include "platform/base/ResourceTable.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"
#include "ui/toolkit/ThemeAccess.h"
#include "ui/toolkit/ThemedButton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace buttons_scene {

// "PNGImage" ids of the pictures the scene registers.
constexpr UINT kPicture = 9601;
constexpr UINT kMissingPicture = 9699;

// Stores a picture of BGRA words, top row first, as a PNG resource.
inline bool RegisterPngPicture(UINT id, int width, int height, const std::vector<std::uint32_t>& bgra)
{
  Image image;
  if (image.CreateBgra32(width, height, nullptr).IsNot(0))
    return false;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, width).IsNot(0))
      return false;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = bgra[static_cast<std::size_t>(y) * width + x];
      for (int c = 0; c < 4; ++c)
        row[4 * x + c] = static_cast<std::uint8_t>(p >> (8 * c));
    }
    image.UnlockRow(y);
  }
  MemoryStream stream;
  if (WritePngStream(nullptr, stream, image, false).IsNot(0))
    return false;
  stream.Open(kStreamRead);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.GetSize()));
  stream.Read(bytes.data(), bytes.size(), true);
  stream.Close();
  RegisterResource(kPngResourceType, id, bytes.data(), bytes.size());
  return true;
}

// A blue disc with a white dot, 24 x 24, its edges fading out over a pixel
// and a half: the kind of tool picture the main dialog's buttons carry.
inline std::vector<std::uint32_t> DiscPicture()
{
  std::vector<std::uint32_t> pixels(std::size_t{24} * 24);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      const double d = std::hypot(x - 11.5, y - 11.5);
      const int alpha = static_cast<int>(std::lround(std::clamp((10.5 - d) / 1.5, 0.0, 1.0) * 255));
      int r = 40 + 3 * y;
      int g = 110 + 4 * y;
      int b = 230 - 2 * y;
      if (d < 4.5) {
        const double white = std::clamp(4.5 - d, 0.0, 1.0);
        r = static_cast<int>(r + (255 - r) * white);
        g = static_cast<int>(g + (255 - g) * white);
        b = static_cast<int>(b + (255 - b) * white);
      }
      pixels[static_cast<std::size_t>(y) * 24 + x] = static_cast<std::uint32_t>(alpha) << 24 |
                                                     static_cast<std::uint32_t>(r) << 16 |
                                                     static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
    }
  }
  return pixels;
}

inline void RegisterPictures()
{
  RegisterPngPicture(kPicture, 24, 24, DiscPicture());
}

// The stripes at a point of the panel's client area.
inline COLORREF StripeAt(int x, int y)
{
  return ((x + y) / 6) % 2 ? RGB(214, 226, 240) : RGB(245, 240, 226);
}

// A top-level panel painting diagonal stripes, answering WM_GETFONT with the
// GUI font, and counting the clicks of its buttons.
class CStripedPanel : public CWnd {
public:
  BOOL Create(int x, int y, int width, int height)
  {
    return CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr);
  }

  int clicks = 0;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            EraseBkgndEntry(&CStripedPanel::OnEraseBkgnd),
            MessageEntry(WM_GETFONT, &CStripedPanel::OnGetFont),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // Only the rows and stripes inside the clip: a button's buffer asks for a
  // few of them at a time.
  BOOL OnEraseBkgnd(CDC* cdc)
  {
    HDC dc = cdc->GetSafeHdc();
    RECT clip{};
    GetClipBox(dc, &clip);
    RECT client{};
    GetClientRect(&client);
    IntersectRect(&clip, &clip, &client);
    HBRUSH light = CreateSolidBrush(StripeAt(0, 0));
    HBRUSH dark = CreateSolidBrush(StripeAt(6, 0));
    for (int y = clip.top; y < clip.bottom; ++y) {
      int x = clip.left;
      while (x < clip.right) {
        const int band = (x + y) / 6;
        const int end = std::min<int>(clip.right, (band + 1) * 6 - y);
        const RECT run{x, y, end, y + 1};
        FillRect(dc, &run, band % 2 ? dark : light);
        x = end;
      }
    }
    DeleteObject(light);
    DeleteObject(dark);
    return TRUE;
  }
  LRESULT OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)); }
  BOOL OnCommand(WPARAM, LPARAM) override
  {
    ++clicks;
    return TRUE;
  }
};

// Makes a "BUTTON" child of `parent` and gives it to `button`.
inline bool MakeButton(CThemedButton& button, CWnd& parent, const char* text, DWORD style, int id, const RECT& rect)
{
  HWND window = ::CreateWindowEx(0, kButtonClass, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent.m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  return window && button.SubclassWindow(window);
}

// The two classic painters side by side: push-button faces in states 1 to 5,
// then the same focused, then drop buttons in states 1 to 4.
constexpr int kPainterStripWidth = 10 * 44 + 4 * 22 - 4;
constexpr int kPainterStripHeight = 22;
inline void DrawPainterStrip(HDC dc, int x, int y)
{
  for (int i = 0; i < 10; ++i) {
    const RECT face{x, y, x + 40, y + 22};
    DrawThemedPushButton(dc, i % 5 + 1, face, i >= 5);
    x += 44;
  }
  for (int state = 1; state <= 4; ++state) {
    const RECT drop{x, y + 2, x + 18, y + 20};
    DrawThemedDropButton(dc, state, drop);
    x += 22;
  }
}

} // namespace buttons_scene
