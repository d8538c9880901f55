/*
 * Converts the three bitmap headers between structs and their packed little-endian bytes. Each
 * reader and its writer use the same fixed offsets, so a header survives the round trip unchanged.
 * Buffer lengths go unchecked: the caller must supply kBytes bytes.
 */
#include "platform/base/DibHeaders.h"

BITMAPFILEHEADER ReadBitmapFileHeader(const BYTE* b)
{
  // bfSize starts at byte 2, right after the two-byte bfType; a struct would normally pad it to 4,
  // so these offsets are not the struct's.
  return BITMAPFILEHEADER{ReadLE16(b), ReadLE32(b + 2), ReadLE16(b + 6), ReadLE16(b + 8), ReadLE32(b + 10)};
}

void WriteBitmapFileHeader(BYTE* b, const BITMAPFILEHEADER& h)
{
  WriteLE16(b, h.bfType);
  WriteLE32(b + 2, h.bfSize);
  WriteLE16(b + 6, h.bfReserved1);
  WriteLE16(b + 8, h.bfReserved2);
  WriteLE32(b + 10, h.bfOffBits);
}

BITMAPCOREHEADER ReadBitmapCoreHeader(const BYTE* b)
{
  return BITMAPCOREHEADER{ReadLE32(b), ReadLE16(b + 4), ReadLE16(b + 6), ReadLE16(b + 8), ReadLE16(b + 10)};
}

void WriteBitmapCoreHeader(BYTE* b, const BITMAPCOREHEADER& h)
{
  WriteLE32(b, h.bcSize);
  WriteLE16(b + 4, h.bcWidth);
  WriteLE16(b + 6, h.bcHeight);
  WriteLE16(b + 8, h.bcPlanes);
  WriteLE16(b + 10, h.bcBitCount);
}

BITMAPINFOHEADER ReadBitmapInfoHeader(const BYTE* b)
{
  BITMAPINFOHEADER h;
  h.biSize = ReadLE32(b);
  h.biWidth = static_cast<LONG>(ReadLE32(b + 4));
  // The cast restores the sign: 0xFFFFFFF0 becomes -16, a top-down picture 16 rows high.
  h.biHeight = static_cast<LONG>(ReadLE32(b + 8));
  h.biPlanes = ReadLE16(b + 12);
  h.biBitCount = ReadLE16(b + 14);
  h.biCompression = ReadLE32(b + 16);
  h.biSizeImage = ReadLE32(b + 20);
  h.biXPelsPerMeter = static_cast<LONG>(ReadLE32(b + 24));
  h.biYPelsPerMeter = static_cast<LONG>(ReadLE32(b + 28));
  h.biClrUsed = ReadLE32(b + 32);
  h.biClrImportant = ReadLE32(b + 36);
  return h;
}

void WriteBitmapInfoHeader(BYTE* b, const BITMAPINFOHEADER& h)
{
  WriteLE32(b, h.biSize);
  WriteLE32(b + 4, static_cast<DWORD>(h.biWidth));
  // A height of -16 wraps to 0xFFFFFFF0, stored as F0 FF FF FF, which the reader turns back.
  WriteLE32(b + 8, static_cast<DWORD>(h.biHeight));
  WriteLE16(b + 12, h.biPlanes);
  WriteLE16(b + 14, h.biBitCount);
  WriteLE32(b + 16, h.biCompression);
  WriteLE32(b + 20, h.biSizeImage);
  WriteLE32(b + 24, static_cast<DWORD>(h.biXPelsPerMeter));
  WriteLE32(b + 28, static_cast<DWORD>(h.biYPelsPerMeter));
  WriteLE32(b + 32, h.biClrUsed);
  WriteLE32(b + 36, h.biClrImportant);
}
