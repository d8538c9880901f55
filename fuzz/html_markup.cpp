// Help and tooltip markup carries file names, titles and camera models the
// user or a file supplied, so any tag can arrive. Whatever the bytes, Measure,
// Draw, the hit test and the cursor must stay inside the text and the page,
// finish, and throw nothing. Pictures the markup may name are written at
// start-up under a fixed lower-case folder (tag texts arrive in lower case),
// so seeds can show every image source and effect.
#include "platform/gdi/Gdi.h"
#include "resources/ProgramResources.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/TooltipWnd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFixtureFolder = "/tmp/quillix-html-fuzz";

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v)
{
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v)
{
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 40-byte information header and bottom-up 32-bit rows: a magenta border
// (the default mask colour) round coloured squares.
Bytes InfoAndPixels(int width, int height, int headerHeight)
{
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(headerHeight));
  Put16(b, 1);
  Put16(b, 32);
  for (int i = 0; i < 6; ++i)
    Put32(b, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      Put32(b, edge ? 0xFF00FFu : 0x204080u + static_cast<std::uint32_t>((x * 37 + y * 11) % 256));
    }
  return b;
}

Bytes BmpFile(int width, int height)
{
  const Bytes info = InfoAndPixels(width, height, height);
  Bytes b;
  Put16(b, 0x4D42);
  Put32(b, static_cast<std::uint32_t>(14 + info.size()));
  Put32(b, 0);
  Put32(b, 14 + 40);
  b.insert(b.end(), info.begin(), info.end());
  return b;
}

// One 16 x 16 picture of 32 bits with its AND mask.
Bytes IcoFile()
{
  constexpr int kSide = 16;
  Bytes image = InfoAndPixels(kSide, kSide, 2 * kSide);
  image.resize(image.size() + kSide * 4, 0); // mask rows of 32 bits
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  b.push_back(kSide);
  b.push_back(kSide);
  b.push_back(0);
  b.push_back(0);
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, static_cast<std::uint32_t>(image.size()));
  Put32(b, 6 + 16);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

// 6 x 4 RGBA, half of it translucent.
const std::uint8_t kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x06, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xad, 0x04, 0x4e, 0x43, 0x00, 0x00, 0x00, 0x3b, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x15, 0xc9, 0x31, 0x01, 0x00, 0x20, 0x0c, 0x03, 0xc1, 0xc8, 0x41, 0x44, 0x45, 0x54,
    0x4e, 0x46, 0xa4, 0x20, 0xa2, 0x22, 0xe2, 0x0a, 0x9e, 0xe1, 0xa6, 0x93, 0x94, 0xbb, 0xd0, 0xb0, 0xb2, 0x0f, 0x02,
    0xa9, 0x08, 0x34, 0x5c, 0x04, 0x52, 0x3f, 0x4c, 0xa0, 0x61, 0x13, 0x88, 0x7f, 0x0c, 0x81, 0x86, 0x87, 0x40, 0xf0,
    0x00, 0xdc, 0xdd, 0x36, 0x85, 0x75, 0x18, 0x8a, 0xc6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
    0x60, 0x82};

// Written beside and renamed, so parallel runs never read half a file.
void WriteFixture(const char* name, const Bytes& bytes)
{
  const std::string path = std::string(kFixtureFolder) + "/" + name;
  const std::string temp = path + "." + std::to_string(::getpid());
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) == 0 && written)
      std::rename(temp.c_str(), path.c_str());
    else
      std::remove(temp.c_str());
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  // `idres` pictures come from the program's own resources.
  RegisterProgramResources();
  ::mkdir(kFixtureFolder, 0700);
  WriteFixture("a.bmp", BmpFile(8, 6));
  WriteFixture("strip.bmp", BmpFile(32, 16));
  WriteFixture("a.ico", IcoFile());
  WriteFixture("a.png", Bytes(kPng, kPng + sizeof kPng));
  return 0;
}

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
