// Whole-image operations: deep copies, fills, single pixels, palettes and
// format labels, the grey version of an image and undoing premultiplication.
// Drawing to a device context lives in ImageDraw.cpp.
#include "imaging/core/ImageOperations.h"

#include "imaging/core/Color.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/core/RowConverters.h"
#include "imaging/core/RowCopy.h"

#include <algorithm>
#include <cstring>

namespace {

// A colour that cannot be stored leaves its output as it was; the fill goes
// on with whatever that is.
void Ignore(const ErrorResult& result)
{
  static_cast<void>(result.GetCode());
}

std::uint8_t PremultiplyByte(unsigned byte, unsigned alpha)
{
  return static_cast<std::uint8_t>(byte * alpha / 255);
}

// The bits of `mask` come from `from`, the others stay.
void MergeByte(std::uint8_t* to, unsigned from, unsigned mask)
{
  *to = static_cast<std::uint8_t>((from & mask) | (*to & ~mask));
}

// Repeats the first pixel of a row over `pixels` pixels of `bytes` each.
void RepeatFirstPixel(std::uint8_t* row, std::size_t bytes, std::size_t pixels)
{
  const std::size_t total = bytes * pixels;
  std::size_t filled = bytes;
  while (filled < total) {
    const std::size_t chunk = std::min(filled, total - filled);
    std::memcpy(row + filled, row, chunk);
    filled += chunk;
  }
}

std::uint8_t GreyOf(unsigned b, unsigned g, unsigned r)
{
  return static_cast<std::uint8_t>(std::min(255u, (11 * b + 59 * g + 30 * r) / 100));
}

// Grey rows from a source seen with 24 bits (into Grey8) or 32 bits (into
// GreyAlpha16, alpha kept), one progress report per row.
ErrorResult ConvertColourRows(ProgressContext& progress, Image& source, Image& destination)
{
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const bool alpha = source.GetBitsPerPixel() == 32;
  // Failures to create are not examined here, so they leave as thrown CBExceptions.
  if (alpha)
    destination.CreateGreyAlpha16(width, height, nullptr);
  else
    destination.CreateGrey8(width, height, nullptr);
  if (!destination.HasPixels())
    return ErrorResult(kErrOutOfMemory);

  progress.SetRange(height);
  for (int y = 0; y < height; ++y) {
    if (progress.SetPosition(y) != 0) {
      destination.Clear();
      return ErrorResult(kErrCancelled);
    }
    std::uint8_t* from = nullptr;
    std::uint8_t* to = nullptr;
    source.GetRow(&from, y);
    {
      ErrorResult locked = destination.GetRow(&to, y);
      if (locked.Peek())
        source.ReleaseRow(y);
    }
    if (alpha) {
      for (int x = 0; x < width; ++x, from += 4, to += 2) {
        to[0] = GreyOf(from[0], from[1], from[2]);
        to[1] = from[3];
      }
    } else {
      for (int x = 0; x < width; ++x, from += 3)
        to[x] = GreyOf(from[0], from[1], from[2]);
    }
    destination.ReleaseRow(y);
    source.ReleaseRow(y);
  }
  return ErrorResult();
}

} // namespace

// ---------------------------------------------------------------------------
// Copies

ErrorResult Image::CopyFrom(Image& source)
{
  try {
    if (HasPixels()) {
      if (this == &source)
        return ErrorResult();
      ReleasePixels();
    }
    // Failures below are thrown by their unexamined results and caught here.
    Create(source.width_, source.height_, source.visibleFormat_, nullptr, source.GetPalette(),
           source.GetReadablePaletteCount());
    CopyImagePixels(*this, source);
    bounds_ = RECT{source.bounds_.left, source.bounds_.top, source.bounds_.left + source.width_,
                   source.bounds_.top + source.height_};
    // A Bgr24 image copied through a Bgra32 view still has alpha 255 everywhere.
    constantMask_ = source.constantMask_;
    constantValues_ = source.constantValues_;
    return ErrorResult();
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}

// ---------------------------------------------------------------------------
// Fill and single pixels

void Image::Fill(const Color* color)
{
  if (!color || !bits_ || width_ <= 0 || height_ <= 0)
    return;
  const std::int64_t b = GetBitsPerPixel();
  std::uint8_t* first = nullptr;
  int bitOffset = 0;
  // A lock failure is not examined, so it leaves as a thrown CBException.
  LockRow(&first, 0, 0, -1, &bitOffset);

  const int count = GetReadablePaletteCount();
  const RGBQUAD* palette = count > 0 ? GetPalette() : nullptr;
  const std::size_t pixels = static_cast<std::size_t>(width_);
  unsigned firstMask = 0xFF;
  unsigned lastMask = 0xFF;
  std::ptrdiff_t last = static_cast<std::ptrdiff_t>((b * width_) / 8 - 1);

  // Row 0 first; every other row is a copy of it.
  switch (visibleFormat_) {
  case PixelFormat::Grey8:
    Ignore(color->StoreGrey(first));
    RepeatFirstPixel(first, 1, pixels);
    break;
  case PixelFormat::Indexed8:
    Ignore(color->StoreIndex(first, count, palette));
    RepeatFirstPixel(first, 1, pixels);
    break;
  case PixelFormat::GreyAlpha16:
    Ignore(color->StoreGreyAlpha(first));
    RepeatFirstPixel(first, 2, pixels);
    break;
  case PixelFormat::IndexedAlpha16:
    Ignore(color->GetIndexAlphaBytes(first, first + 1, count, palette));
    RepeatFirstPixel(first, 2, pixels);
    break;
  case PixelFormat::Bgr24:
    Ignore(color->StoreBgr(first));
    RepeatFirstPixel(first, 3, pixels);
    break;
  case PixelFormat::Bgra32:
    Ignore(color->StoreBgra(first));
    RepeatFirstPixel(first, 4, pixels);
    break;
  case PixelFormat::PremultipliedBgra32:
    // Only a colour that was stored is premultiplied: the bytes left behind
    // by a failed store already are.
    if (color->StoreBgra(first).Is(0))
      for (int c = 0; c < 3; ++c)
        first[c] = PremultiplyByte(first[c], first[3]);
    RepeatFirstPixel(first, 4, pixels);
    break;
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4: {
    int index = 0;
    Ignore(color->GetIndex(&index, count, palette));
    // The pixels per byte, the fill byte and the masks of the bytes holding
    // the first and the last pixel; the bits outside the image keep theirs.
    const bool oneBit = visibleFormat_ == PixelFormat::Indexed1;
    const std::int64_t perByte = oneBit ? 8 : 2;
    const unsigned fill = oneBit ? (index != 0 ? 0xFFu : 0x00u) : static_cast<unsigned>(index & 0x0F) * 17;
    const std::int64_t o = bitOffset;
    const std::int64_t d = (width_ + o - 1) / perByte;
    firstMask = 0xFFu >> (b * o);
    lastMask = ~(0xFFu >> (b * (width_ + o - perByte * d))) & 0xFFu;
    if (d == 0)
      firstMask = lastMask = firstMask & lastMask;
    last = static_cast<std::ptrdiff_t>(d);
    MergeByte(first, fill, firstMask);
    if (d > 0) {
      std::memset(first + 1, static_cast<int>(fill), static_cast<std::size_t>(d - 1));
      MergeByte(first + d, fill, lastMask);
    }
    break;
  }
  default:
    ReleaseRow(0);
    return;
  }

  for (int y = 1; y < height_; ++y) {
    std::uint8_t* row = nullptr;
    {
      // Row 0 is given back before a failure leaves as a thrown CBException.
      ErrorResult locked = LockRow(&row, y, 0, -1);
      if (locked.Peek())
        ReleaseRow(0);
    }
    CopyMaskedRowBytes(row, first, last, firstMask, lastMask);
    ReleaseRow(y);
  }
  ReleaseRow(0);
}

ErrorResult Image::SetPixel(int x, int y, const Color* color)
{
  if (!color)
    return ErrorResult(kErrInvalidArgument);
  std::uint8_t* p = nullptr;
  int bitOffset = 0;
  ErrorResult locked = LockRow(&p, y, x, 1, &bitOffset);
  if (locked.Peek())
    return locked;

  const int count = GetReadablePaletteCount();
  const RGBQUAD* palette = count > 0 ? GetPalette() : nullptr;
  bool known = true;
  {
    // A colour that cannot be stored is released unexamined at the end of
    // this block, after the row has been given back, and so thrown.
    ErrorResult stored;
    switch (visibleFormat_) {
    case PixelFormat::Grey8:
      stored = color->StoreGrey(p);
      break;
    case PixelFormat::GreyAlpha16:
      stored = color->GetGreyAlpha(p, p + 1);
      break;
    case PixelFormat::Bgr24:
      stored = color->GetRgbBytes(p + 2, p + 1, p);
      break;
    case PixelFormat::Bgra32:
      stored = color->GetRgba(p + 2, p + 1, p, p + 3);
      break;
    case PixelFormat::PremultipliedBgra32:
      stored = color->GetRgba(p + 2, p + 1, p, p + 3);
      if (!stored.Peek())
        for (int c = 0; c < 3; ++c)
          p[c] = PremultiplyByte(p[c], p[3]);
      break;
    case PixelFormat::Indexed8:
      stored = color->StoreIndex(p, count, palette);
      break;
    case PixelFormat::IndexedAlpha16:
      stored = color->GetIndexAlphaBytes(p, p + 1, count, palette);
      break;
    case PixelFormat::Indexed1: {
      int index = 0;
      stored = color->GetIndex(&index, count, palette);
      if (!stored.Peek())
        MergeByte(p, static_cast<unsigned>(index & 1) << (7 - bitOffset), 0x80u >> bitOffset);
      break;
    }
    case PixelFormat::Indexed4: {
      int index = 0;
      stored = color->GetIndex(&index, count, palette);
      if (!stored.Peek())
        MergeByte(p, static_cast<unsigned>(index & 0x0F) * 17, bitOffset == 0 ? 0xF0u : 0x0Fu);
      break;
    }
    default:
      known = false;
      break;
    }
    ReleaseRow(y);
  }
  return known ? ErrorResult() : ErrorResult(kErrWrongState);
}

// ---------------------------------------------------------------------------
// Palette and format label

void Image::SetPaletteCount(int count)
{
  if (!palette_)
    return;
  const int bits = GetBitsPerPixel();
  // No count may promise more entries than the palette memory holds: blocks
  // attached from resources and files can carry fewer than their depth allows.
  const int most = std::min(bits > 0 && bits < 8 ? 1 << bits : 256, paletteCapacity_);
  paletteCount_ = count < 0 || count > most ? most : count;
}

void Image::SetPalette(const RGBQUAD* entries, int count)
{
  if (!palette_)
    return;
  SetPaletteCount(count);
  // The grey ramp is one constant table shared by every grey image.
  if (!entries || palette_ == GreyRampPalette)
    return;
  // Any other palette pointer is into the pixel block, which this image holds
  // locked and may write; every image sharing the block sees the new entries.
  std::memmove(const_cast<RGBQUAD*>(palette_), entries, static_cast<std::size_t>(paletteCount_) * sizeof(RGBQUAD));
}

void Image::RelabelFormat(std::int32_t format)
{
  // Callers would walk rows of the new format's length over the old storage.
  if (!bits_ || PixelFormat::GetBitsPerPixel(format) != storageBitsPerPixel_)
    return;
  // Failures are not examined here, so they leave as thrown CBExceptions.
  ViewAsFormat(PixelFormat::None, viewMode_);
  ViewChannel(kNoChannelView, viewMode_);
  storageFormat_ = format;
  visibleFormat_ = format;
}

bool RelabelGreyIndexedImage(Image& image)
{
  const std::int32_t storage = image.storageFormat_;
  if (PixelFormat::IsGrey(storage))
    return true;
  if (!image.bits_ || (storage != PixelFormat::Indexed8 && storage != PixelFormat::IndexedAlpha16))
    return false;

  const RGBQUAD* palette = image.palette_;
  const int count = palette ? std::min(image.paletteCount_, image.paletteCapacity_) : 0;
  // Indices past the palette count have no colour of their own and keep their value.
  std::uint8_t remap[256];
  for (int i = 0; i < 256; ++i)
    remap[i] = static_cast<std::uint8_t>(i);
  bool moves = false;
  for (int i = 0; i < count && i < 256; ++i) {
    const RGBQUAD& entry = palette[i];
    if (entry.rgbRed != entry.rgbGreen || entry.rgbGreen != entry.rgbBlue)
      return false;
    remap[i] = entry.rgbRed;
    moves = moves || entry.rgbRed != i;
  }

  // The pixels are rewritten in storage, so no view may write old rows back
  // over them afterwards. Failures are thrown.
  image.ViewAsFormat(PixelFormat::None, image.viewMode_);
  image.ViewChannel(kNoChannelView, image.viewMode_);
  // Images that share the block still see the indices through this palette,
  // so it becomes the ramp the new pixel values mean - as far as the block
  // has room for it.
  if (palette && palette != GreyRampPalette)
    std::memcpy(const_cast<RGBQUAD*>(palette), GreyRampPalette,
                static_cast<std::size_t>(std::min(image.paletteCapacity_, 256)) * sizeof(RGBQUAD));
  if (moves) {
    const std::ptrdiff_t step = storage == PixelFormat::Indexed8 ? 1 : 2;
    for (int y = 0; y < image.height_; ++y) {
      std::uint8_t* p = image.StorageRow(y);
      for (int x = 0; x < image.width_; ++x, p += step)
        *p = remap[*p];
    }
  }
  image.SetPaletteCount(256);
  image.RelabelFormat(PixelFormat::HasAlpha(storage) ? PixelFormat::GreyAlpha16 : PixelFormat::Grey8);
  // A grey image presents all 256 ramp entries, whatever its block holds.
  if (image.paletteCount_ != 256) {
    image.palette_ = GreyRampPalette;
    image.paletteCount_ = 256;
    image.paletteCapacity_ = 256;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Grey conversion and unpremultiplying

ErrorResult ConvertToGrey(ProgressContext* parent, Image* source, Image& destination)
{
  // Writing over the image being read would read back grey (or released)
  // rows, so the grey version is made aside and then takes the image's place.
  if (source == &destination) {
    Image grey;
    ErrorResult result = ConvertToGrey(parent, source, grey);
    if (!result.Peek())
      destination.TakeOver(grey);
    else if (result.Peek()->GetCode() == kErrCancelled)
      destination.Clear();
    return result;
  }

  ProgressContext progress(parent);
  if (!Image::HasPixels(source))
    return ErrorResult(kErrInvalidArgument);

  const std::int32_t visible = source->GetViewFormat();
  if (PixelFormat::IsGrey(visible)) {
    // A failure of the copy is not examined, so it leaves as a thrown CBException.
    destination.CopyFrom(*source);
    return destination.HasPixels() ? ErrorResult() : ErrorResult(kErrOutOfMemory);
  }
  const int bits = source->GetBitsPerPixel();
  if (bits == 24 || bits == 32)
    return ConvertColourRows(progress, *source, destination);
  if (visible == PixelFormat::Indexed1 || visible == PixelFormat::Indexed4) {
    // Grey formats have no 1- or 4-bit form; the indices are read through
    // their palette colours and the result is a plain Grey8 image.
    Image colour;
    colour = *source;
    colour.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly);
    return ConvertColourRows(progress, colour, destination);
  }

  // Indexed8 and IndexedAlpha16: the pixels stay, the palette turns grey.
  destination.CopyFrom(*source);
  if (!destination.HasPixels())
    return ErrorResult(kErrOutOfMemory);
  // The copy has a block of its own, so its palette is this image's to write.
  auto* entries = destination.palette_ == GreyRampPalette ? nullptr : const_cast<RGBQUAD*>(destination.palette_);
  const int count = entries ? std::min(destination.paletteCount_, destination.paletteCapacity_) : 0;
  progress.SetRange(destination.paletteCount_);
  for (int i = 0; i < count; ++i) {
    if (progress.SetPosition(i) != 0) {
      destination.Clear();
      return ErrorResult(kErrCancelled);
    }
    RGBQUAD& entry = entries[i];
    const std::uint8_t grey = GreyOf(entry.rgbBlue, entry.rgbGreen, entry.rgbRed);
    entry.rgbBlue = entry.rgbGreen = entry.rgbRed = grey;
  }
  RelabelGreyIndexedImage(destination);
  return ErrorResult();
}

bool UnpremultiplyImage(Image& image)
{
  const std::int32_t storage = image.storageFormat_;
  if (storage != PixelFormat::GreyAlpha16 && storage != PixelFormat::Bgra32 &&
      storage != PixelFormat::PremultipliedBgra32)
    return false;
  const std::uint8_t* table = GetRoundedUnpremultiplyTable();
  for (int y = 0; y < image.height_; ++y) {
    std::uint8_t* p = image.StorageRow(y);
    if (storage == PixelFormat::GreyAlpha16) {
      for (int x = 0; x < image.width_; ++x, p += 2) {
        const unsigned a = p[1];
        if (a != 0 && a != 255)
          p[0] = table[a * 256 + p[0]];
      }
    } else {
      for (int x = 0; x < image.width_; ++x, p += 4) {
        const std::uint8_t* divided = table + static_cast<std::size_t>(p[3]) * 256;
        p[0] = divided[p[0]];
        p[1] = divided[p[1]];
        p[2] = divided[p[2]];
      }
    }
  }
  return true;
}
