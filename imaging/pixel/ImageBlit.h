// Turning images into what windows show: the visible part of a zoomed image
// as a new image (plain, or over a checkerboard for images with alpha), and
// an image with alpha blended over a memory bitmap and drawn.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

class Image;

// Zooms outside this range are refused: below it the fixed-point step (the
// zoom in 1/10000 units) would be 0.
inline constexpr double kMinBlitZoom = 0.0001;

// The visible pixels of the zoomed image by nearest-neighbour sampling.
// `imageRect` is the part of the source in image pixels (held to the image);
// `visibleRect` and the origin are zoomed pixels. The destination becomes an
// image of the visible part in the work format (Grey8 for grey and 1-bit
// sources, Bgr24 for the rest without alpha); the origin receives the zoomed
// position of its top-left pixel. False, destination untouched, when nothing
// is visible, the format has alpha, the zoom is not a finite number at least
// kMinBlitZoom or zoomed coordinates would leave 32 bits, or the destination
// cannot be made.
bool BlitImageZoomed(const Image& source, const RECT& imageRect, const RECT& visibleRect, double zoom,
                     Image& destination, POINT* origin);

// The same for GreyAlpha16 and Bgra32 sources, composed over a checkerboard of
// `cellSize` display pixels counted from the zoomed image's origin, whose
// top-left square has `color2`; the destination is Bgr24. False as above, and
// for any other source format or a cell size below 1.
bool BlitImageOnChecker(const Image& source, const RECT& imageRect, const RECT& visibleRect, double zoom,
                        Image& destination, POINT* origin, int cellSize, COLORREF color1, COLORREF color2);

// Blends the image at (x, y) over a copy of the bitmap's pixels with the
// blend mode and opacity, and draws that copy to the DC at (destX, destY) in
// its own size. The part of the image outside the bitmap is left out. False
// when the bitmap cannot be read or drawn.
bool DrawImageAlpha(HDC dc, HBITMAP bitmap, const Image& image, int opacity, std::int32_t blendMode, int x, int y,
                    int destX, int destY);
