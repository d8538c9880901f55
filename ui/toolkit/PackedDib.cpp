/*
 * The packed block is the master copy of the picture: Create lays it out, callers write rows and
 * colours into it through the accessors, and Blit copies the rows to a DIB section and draws from
 * there. The section and its memory DC are made once and kept until Release. The section takes its
 * colours when it is made, so the palette must be filled before the first Blit.
 */
#include "ui/toolkit/PackedDib.h"

#include "platform/gdi/Gdi.h"

#include <cstring>

PackedDib::~PackedDib()
{
  Release();
}

void PackedDib::Release()
{
  if (m_dc) {
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
    SelectObject(m_dc, m_oldBitmap);
    DeleteDC(m_dc);
  }
  if (m_section)
    DeleteObject(m_section);
  m_dc = nullptr;
  m_oldBitmap = nullptr;
  m_section = nullptr;
  m_sectionBits = nullptr;
  m_block.reset();
  m_header = BITMAPINFOHEADER{};
  m_stride = 0;
  m_paletteSize = 0;
}

bool PackedDib::Create(int width, int height, int bitsPerPixel)
{
  Release();
  if (width < 1 || height < 1 || width > kMaxHtmlBitmapSide || height > kMaxHtmlBitmapSide)
    return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
    return false;
  // Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4,
  // so 16 bytes.
  m_stride = ((width * bitsPerPixel + 31) / 32) * 4;
  m_paletteSize = bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : bitsPerPixel == 8 ? 256 : 0;
  const std::size_t imageSize = static_cast<std::size_t>(m_stride) * height;
  const std::size_t total = sizeof(BITMAPINFOHEADER) + m_paletteSize * sizeof(RGBQUAD) + imageSize;
  m_block = std::make_unique<std::uint8_t[]>(total);
  m_header.biSize = sizeof(BITMAPINFOHEADER);
  m_header.biWidth = width;
  m_header.biHeight = height;
  m_header.biPlanes = 1;
  m_header.biBitCount = static_cast<WORD>(bitsPerPixel);
  m_header.biCompression = BI_RGB;
  m_header.biSizeImage = static_cast<DWORD>(imageSize);
  std::memcpy(m_block.get(), &m_header, sizeof(m_header));
  return true;
}

bool PackedDib::Blit(HDC dc, int x, int y)
{
  if (!m_block)
    return false;
  if (!m_section) {
    m_section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(m_block.get()), DIB_RGB_COLORS,
                                 &m_sectionBits, nullptr, 0);
    if (!m_section || !m_sectionBits)
      return false;
    m_dc = CreateCompatibleDC(dc);
    m_oldBitmap = SelectObject(m_dc, m_section);
  }
  // The palette goes with the section; the rows may have changed since.
  std::memcpy(m_sectionBits, Bits(), m_header.biSizeImage);
  return BitBlt(dc, x, y, Width(), Height(), m_dc, 0, 0, SRCCOPY);
}
