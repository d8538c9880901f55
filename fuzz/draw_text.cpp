// Arbitrary bytes as text, with arbitrary DrawText flags, rectangles, origins
// and LOGFONT heights, weights and styles, into a small DC. Nothing may read
// or write outside the bitmap, hang, or grow without bound.
#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::int32_t Read32(const std::uint8_t* p)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::int16_t Read16(const std::uint8_t* p)
{
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  constexpr std::size_t kHeader = 24;
  if (size < kHeader)
    return 0;
  static const char* const faces[] = {"MS Shell Dlg", "Times New Roman", "Courier New", "Georgia", "", "Nonsense"};
  LOGFONT lf{};
  // Heights beyond a few hundred pixels only slow the search; the bound on
  // them has its own test.
  lf.lfHeight = Read16(data) % 300;
  lf.lfWeight = data[2] * 4;
  lf.lfItalic = data[3] & 1;
  lf.lfUnderline = (data[3] >> 1) & 1;
  lf.lfStrikeOut = (data[3] >> 2) & 1;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", faces[data[4] % 6]);
  const UINT flags = static_cast<UINT>(Read32(data + 5));
  RECT r{Read16(data + 9), Read16(data + 11), Read16(data + 13), Read16(data + 15)};
  const int originX = Read32(data + 17);
  const int mode = data[21] % 2 ? OPAQUE : TRANSPARENT;
  const char* text = reinterpret_cast<const char*>(data + kHeader);
  const int length = static_cast<int>(size - kHeader);

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 64, 32);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, mode);
  SetViewportOrgEx(dc, data[22] % 2 ? originX : 0, 0, nullptr);

  RECT calc = r;
  DrawText(dc, text, length, &calc, flags | DT_CALCRECT);
  DrawText(dc, text, length, &r, flags);
  SIZE extent{};
  GetTextExtentPoint32(dc, text, length, &extent);
  TextOut(dc, r.left, r.top, text, length);

  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
