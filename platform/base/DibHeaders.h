// Bitmap file and information headers. Files and packed blocks hold them as
// little-endian bytes; they are read and written field by field, never by
// copying a (padded) struct over bytes.
#pragma once

#include "platform/base/WinTypes.h"

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};

struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
  static constexpr std::size_t kBytes = 14;
};

struct BITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
  static constexpr std::size_t kBytes = 12;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
  static constexpr std::size_t kBytes = 40;
};

// A header followed by its colour table; callers allocate room for the table.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// The header of a top-down 32-bit BI_RGB picture of the given size, the form
// the program draws into and reads back.
inline BITMAPINFO TopDown32BitInfo(int width, int height)
{
  BITMAPINFO info{};
  info.bmiHeader.biSize = BITMAPINFOHEADER::kBytes;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// Little-endian field access over byte buffers.
inline WORD ReadLE16(const BYTE* p)
{
  return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD ReadLE32(const BYTE* p)
{
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
inline void WriteLE16(BYTE* p, WORD v)
{
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void WriteLE32(BYTE* p, DWORD v)
{
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// Each reader takes exactly kBytes bytes; each writer writes exactly kBytes.
BITMAPFILEHEADER ReadBitmapFileHeader(const BYTE* bytes);
void WriteBitmapFileHeader(BYTE* bytes, const BITMAPFILEHEADER& header);
BITMAPCOREHEADER ReadBitmapCoreHeader(const BYTE* bytes);
void WriteBitmapCoreHeader(BYTE* bytes, const BITMAPCOREHEADER& header);
BITMAPINFOHEADER ReadBitmapInfoHeader(const BYTE* bytes);
void WriteBitmapInfoHeader(BYTE* bytes, const BITMAPINFOHEADER& header);
