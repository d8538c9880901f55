// An image as a device-independent bitmap: its header and colour table, its
// pixel array, and drawing it into a device context.
#include "imaging/core/Image.h"

#include "platform/gdi/DibTransfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

static_assert(sizeof(BITMAPINFOHEADER) == BITMAPINFOHEADER::kBytes, "the colour table follows the header directly");

// Colour-table entries of a DIB of this depth; 16-bit pixels index a full
// table through their first byte.
int ColourTableEntries(int bitsPerPixel)
{
  if (bitsPerPixel == 8 || bitsPerPixel == 16)
    return 256;
  if (bitsPerPixel > 0 && bitsPerPixel < 8)
    return 1 << bitsPerPixel;
  return 0;
}

std::size_t BitmapInfoBytes(int bitsPerPixel)
{
  return BITMAPINFOHEADER::kBytes + sizeof(RGBQUAD) * static_cast<std::size_t>(ColourTableEntries(bitsPerPixel));
}

RGBQUAD* ColourTableOf(BITMAPINFO* info)
{
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + BITMAPINFOHEADER::kBytes);
}

// Room for a BITMAPINFO with the table of this depth, kept 4-byte aligned.
std::vector<std::uint32_t> BitmapInfoBuffer(int bitsPerPixel)
{
  return std::vector<std::uint32_t>((BitmapInfoBytes(bitsPerPixel) + 3) / 4, 0);
}

} // namespace

void Image::GetBitmapInfoHeader(BITMAPINFOHEADER* header) const
{
  if (!header)
    return;
  const int bits = GetBitsPerPixel();
  *header = BITMAPINFOHEADER{};
  header->biSize = BITMAPINFOHEADER::kBytes;
  header->biWidth = xOffset_ + width_;
  header->biHeight = height_;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bits);
  const std::int64_t rowBytes = (std::int64_t{bits} * header->biWidth + 31) / 32 * 4;
  header->biSizeImage = static_cast<DWORD>(height_ * rowBytes);
  header->biClrUsed = static_cast<DWORD>(bits > 0 && bits <= 8 ? 1 << bits : bits == 16 ? 256 : 0);
  header->biClrImportant = static_cast<DWORD>(paletteCount_);
}

ErrorResult Image::GetBitmapInfo(BITMAPINFO* info, std::size_t size) const
{
  if (!info)
    return ErrorResult(kErrInvalidArgument);
  if (!bits_)
    return ErrorResult(kErrWrongState);
  const int bits = GetBitsPerPixel();
  const int entries = ColourTableEntries(bits);
  if (size < BitmapInfoBytes(bits))
    return ErrorResult(kErrInvalidArgument);
  GetBitmapInfoHeader(&info->bmiHeader);
  if (entries > 0) {
    const RGBQUAD* palette = GetPalette();
    const int copied = palette ? std::min(entries, GetReadablePaletteCount()) : 0;
    RGBQUAD* table = ColourTableOf(info);
    if (copied > 0)
      std::memcpy(table, palette, sizeof(RGBQUAD) * static_cast<std::size_t>(copied));
    std::memset(table + copied, 0, sizeof(RGBQUAD) * static_cast<std::size_t>(entries - copied));
  }
  return ErrorResult();
}

ErrorResult Image::GetDibBits(std::uint8_t** bits) const
{
  if (!bits)
    return ErrorResult(kErrInvalidArgument);
  if (!bits_ || height_ < 1 || visibleFormat_ != storageFormat_)
    return ErrorResult(kErrWrongState);
  // Only rows padded exactly as a DIB of this width, stored bottom-up.
  const std::int64_t rowBytes = (std::int64_t{storageBitsPerPixel_} * width_ + 31) / 32 * 4;
  if (stride_ != -rowBytes)
    return ErrorResult(kErrWrongState);
  *bits = StorageRow(height_ - 1);
  return ErrorResult();
}

ErrorResult Image::Draw(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                        int sourceHeight)
{
  // Failures of the two are not examined, so they leave as thrown CBExceptions.
  std::vector<std::uint32_t> info = BitmapInfoBuffer(GetBitsPerPixel());
  std::uint8_t* pixels = nullptr;
  GetBitmapInfo(reinterpret_cast<BITMAPINFO*>(info.data()), info.size() * 4);
  GetDibBits(&pixels);

  // A device reads 16-bit DIB pixels as 5-5-5 colour, while ours are grey or
  // a palette index, each with alpha: those are drawn from a 32-bit copy, the
  // alpha in the fourth byte as for Bgra32 images.
  Image converted;
  if (GetBitsPerPixel() == 16) {
    Image view;
    view = *this;
    view.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly);
    converted.CreateBgra32(width_, height_, nullptr);
    CopyImagePixels(converted, view);
    info = BitmapInfoBuffer(32);
    converted.GetBitmapInfo(reinterpret_cast<BITMAPINFO*>(info.data()), info.size() * 4);
    converted.GetDibBits(&pixels);
  }

  if (sourceWidth == 0)
    sourceWidth = width_;
  if (sourceHeight == 0)
    sourceHeight = height_;
  if (width == 0)
    width = width_;
  if (height == 0)
    height = height_;
  // StretchDIBits only counts the lines it drew; nothing here depends on that.
  StretchDIBits(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, pixels,
                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY);
  return ErrorResult();
}
