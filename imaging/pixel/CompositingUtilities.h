// Direct pixel utilities over images and 8-bit masks: growing, cropping and
// pasting canvases, thresholds and mask products, painting a colour, an
// index or another image through a mask, flattening over grey or white and
// taking such a flattening back off, bounds of a mask's content and trimming
// to them, and bleeding opaque colour into soft edges.
//
// Row order matters here. The placement functions (ExpandCanvas, CropImage,
// PasteImage, MultiplyMasksInRects, the painters through a mask and
// FillRectWithColour) count rows from the bottom edge, as a bottom-up bitmap
// stores them: row 0 is the bottom row, a position (x, y) puts the placed
// image's lower-left corner there, and a RECT's top is its lowest row. The
// thresholds, the flattening, the bounds scans and the trimming count rows
// from the top, as Image::GetRow does.
//
// Everything works on the format the images are seen in, dispatching on its
// bits per pixel (1, 4, 8, 16, 24, 32). Images read or written must have
// pixels, else 101. Products and blends go through the library's product
// table, fetched on every call: the functions that need it answer 110 while
// the library is stopped. Colours, grey levels and opacities are held to
// 0..255.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/SharedGlobalHandle.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Canvas, crop and paste

// Adds columns on the left and right and rows below and above (negative
// counts remove them); the old picture keeps its place, the new area is 0.
// All zero: success at once. 101 when the new width or height is below 1 or
// the old picture would not overlap the new canvas at all; 102 when the new
// image cannot be made. On any failure the image is left as it was; on
// success it holds the new pixels, in the format it was seen in (with its
// palette when indexed).
ErrorResult ExpandCanvas(Image& image, int left, int bottom, int right, int top);

// The destination becomes a width x height copy of the source's rectangle
// whose lower-left corner is (x, y), in the source's view format and palette.
// 101 for an empty or negative size, or a rectangle that does not lie inside
// the source; 102 when the copy cannot be made. The destination is replaced
// only on success; it may be the source itself.
ErrorResult CropImage(Image& source, Image& destination, int x, int y, int width, int height);
// CropImage of (left, top) with size (right - left, bottom - top).
ErrorResult CropImageRect(Image& source, Image& destination, const RECT& rect);

// Copies the source with its lower-left corner at (x, y) of the destination,
// clipped on all four sides; sub-byte pixels are moved one at a time, each
// side at its own bit phase. 101 when the two are not seen at the same bits
// per pixel. Nothing overlapping is success.
ErrorResult PasteImage(Image& destination, Image& source, int x, int y);

// ---------------------------------------------------------------------------
// Thresholds and mask products

// 8 bits per pixel, else 101: each byte becomes 255 when >= level, else 0.
ErrorResult ThresholdAtLeast(Image& image, std::uint8_t level);
// 8 bits per pixel, else 101: each byte becomes 255 when > level, else 0.
ErrorResult ThresholdAbove(Image& image, int level);
// second = first x second / 255, in place. Both 8 bits per pixel and of the
// same size, else 101 with nothing changed.
ErrorResult MultiplyGrey8Images(Image& first, Image& second);

// Two 8-bit masks placed by their rectangles in one space. Over the part
// they share, output = A x B / 255; the output is seen like A (a deep copy of
// A when it has no pixels, 102 when that fails). With `fillOutside`, every
// output pixel outside the shared part becomes 255 (fillValue != 0) or 0.
// Rectangles that do not meet: success, nothing done. The shared part is
// held to the pixels the three images have. 101 for masks or an output that
// are not 8 bits per pixel.
ErrorResult MultiplyMasksInRects(Image& maskA, Image& maskB, Image& output, const RECT& rectA, const RECT& rectB,
                                 bool fillOutside, int fillValue);

// ---------------------------------------------------------------------------
// Painting through a mask
//
// The 8-bit mask goes with its lower-left corner at (x, y), clipped to the
// destination. Each mask byte m paints with weight w = opacity x m / 255
// (opacity x (255 - m) / 255 when inverted); w = 0 leaves the pixel alone.
// Indexed and grey destinations take the palette entry nearest the colour.

// 1, 4 and 8-bit indexed: the nearest index where w > 0. Grey8: the nearest
// grey blended by w. GreyAlpha16: its grey the same where alpha is not 0;
// IndexedAlpha16: the nearest index where w > 0 and alpha is not 0. 24 bits:
// each channel blended by w. 32 bits: the same where alpha is not 0, alpha
// kept (premultiplied images blend the colour premultiplied by that alpha).
ErrorResult PaintColourThroughMask(Image& destination, Image& mask, int r, int g, int b, int x, int y, bool invert,
                                   int opacity);

// Painting that also builds up a separate 8-bit alpha image of the
// destination's size (101 when it is not one). Applies to destinations of 8
// and 24 bits per pixel (8 bits only with `allowEightBit`) when the alpha
// image has pixels; where w > 0, with a the alpha pixel, the new alpha is
// a' = w + a x (255 - w) / 255 (stored unless `keepAlpha`), and each channel
// the colour laid over the old colour in premultiplied terms, then divided
// by a'. Destinations of 16 and 32 bits carry their own alpha: 101. Any other
// case paints as PaintColourThroughMask.
ErrorResult PaintColourThroughMaskWithAlpha(Image& destination, Image& alpha, Image& mask, bool allowEightBit, int r,
                                            int g, int b, int x, int y, bool invert, bool keepAlpha, int opacity);

// Sets the pixel value where w > 0: its low bit at 1 bit, its low nibble at
// 4 bits, its low byte at 8 bits, the first byte (grey or index) at 16 bits.
// 101 above 16 bits per pixel.
ErrorResult SetIndexThroughMask(Image& destination, Image& mask, int value, int x, int y, bool invert, int opacity);

// Lays the source over the destination through the mask. A source of the
// mask's size goes with the mask; otherwise one of the destination's size
// gives each destination pixel the source pixel at its own place; any other
// size, or a source seen at other bits per pixel, is 101. Indexed pixels
// (1, 4, 8 bits, IndexedAlpha16) are copied where w > 0; grey and colour
// bytes, alpha included, are blended by w.
ErrorResult BlitThroughMask(Image& destination, Image& source, Image& mask, int x, int y, bool invert, int opacity);

// Fills the rectangle (clipped to the image) with the colour: the nearest
// palette entry at 1, 4 and 8 bits, the colour at 24, the nearest grey or
// index with alpha 255 at 16 and the colour with alpha 255 at 32. When the
// source has pixels the destination first becomes a deep copy of it (102
// when that fails); otherwise the destination is filled where it is (101
// without pixels). 101 for an empty rectangle; 102 when the prepared row
// cannot be allocated.
ErrorResult FillRectWithColour(Image& source, Image& destination, const RECT& rect, int r, int g, int b);

// Where the mask byte is 0: the pixel's bit, nibble or byte takes the
// value's low bits (1, 4, 8 bits per pixel; other depths are left alone).
// 101 for a mask that is not 8-bit or not of the image's size.
ErrorResult SetWhereMaskZero(Image& image, Image& mask, int value);
// Where the mask byte is 0: a Grey8 pixel becomes r, a Bgr24 pixel the
// colour. 101 for other formats, or a mask that is not 8-bit or not of the
// image's size.
ErrorResult FillWhereMaskZero(Image& image, Image& mask, int r, int g, int b);

// ---------------------------------------------------------------------------
// Flattening and matte removal
//
// The first three take an 8- or 24-bit image and an 8-bit alpha image of the
// same size, else 101.

// Where a < 255: c = (255 - a) x grey / 255 + c x a / 255, rounded as one.
ErrorResult FlattenOverGrey(Image& image, Image& alpha, int grey);
// Where a < 255: c = c x a / 255 + (255 - a), rounded as one.
ErrorResult FlattenOverWhite(Image& image, Image& alpha);
// Where a > 0: c = grey + (c - grey) x 255 / a, held to 0..255.
ErrorResult RemoveGreyMatte(Image& image, Image& alpha, int grey);

// GreyAlpha16 or Bgra32, seen read-write without a channel view, else 101.
// Where alpha > 0: each colour byte = min(255, c x 255 / alpha).
ErrorResult UnpremultiplyByAlpha(Image& image);
// The same images. Where alpha > 0: e = (255 - c) x 255 / alpha, and c = 0
// when e >= 256, else 255 - e.
ErrorResult RemoveWhiteMatte(Image& image);

// ---------------------------------------------------------------------------
// Bounds and trimming (8-bit images, rows from the top)

// The smallest rectangle holding every pixel that is not 0, moved by the
// image's bounds origin; `changed` is false only when that is the whole
// image. No such pixel: (0, 0, 0, 0) and changed. 101 for an image that is
// not 8 bits per pixel or a missing output.
ErrorResult FindContentBounds(Image& image, RECT* bounds, bool* changed);
// The same for pixels that are not 255.
ErrorResult FindOpaqueBounds(Image& image, RECT* bounds, bool* changed);

// Crops the mask, and the companion when it has pixels, to the mask's
// content bounds (pixels not 255 with `trimWhite`, else pixels not 0).
// No content: with `clearWhenEmpty` both are released and changed, else
// unchanged. Content that fills the mask: unchanged. A crop that fails is
// returned with neither image replaced. 101 for a mask without pixels or a
// missing output.
ErrorResult TrimToContent(Image& companion, Image& mask, RECT* bounds, bool* changed, bool clearWhenEmpty,
                          bool trimWhite);

// Whether any of `count` 32-bit words at `words` is not 0, or not all ones.
// Any alignment.
bool AnyWordNonZero(const void* words, std::size_t count);
bool AnyWordNotAllOnes(const void* words, std::size_t count);

// Over rows 0..rows - 1 of an 8-bit image, the byte columns x..x + 3 (those
// inside the image): the lowest (First) or highest (Last) position 0..3
// whose column holds a byte that is not 0 (NonZero) or not 255 (NotFull);
// -1 when none does, or for an image that is not 8 bits per pixel.
int FindFirstNonZeroByte(Image& image, int x, int rows);
int FindFirstNotFullByte(Image& image, int x, int rows);
int FindLastNonZeroByte(Image& image, int x, int rows);
int FindLastNotFullByte(Image& image, int x, int rows);

// ---------------------------------------------------------------------------
// Other

// GreyAlpha16 or Bgra32, seen read-write without a channel view, else 101.
// Every pixel of alpha 1..203 takes the colour (not the alpha) of the first
// pixel of alpha >= 204 on the square rings of distance 1..radius around it,
// each ring read along its upper row, left column, right column and lower
// row. Nothing found: unchanged.
ErrorResult BleedOpaqueColour(Image& image, int radius);

// Two packed 8-bit bitmap blocks. Every non-zero pixel of the destination
// rectangle (rows from the top, clipped to the bitmap) becomes a pattern
// pixel. The pattern column for the rectangle's left column is origin.left
// modulo the pattern width, one further per column; the pattern row for the
// rectangle's lowest row is row (origin.bottom - 1) modulo the pattern
// height counted from the pattern's bottom, and one lower down the pattern
// for each row up. Both wrap. 101 for a missing or malformed block or one
// that is not 8 bits per pixel.
ErrorResult PatternFillDib(const SharedGlobalHandle& destination, const RECT& rect, const RECT& origin,
                           const SharedGlobalHandle& pattern);

// Success, for slots that want an operation that does nothing.
ErrorResult SucceedWithoutWork();
