// The palette questions asked of whole images. Kept apart from the palette
// search so that the search does not depend on the image type.
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"

#include <algorithm>

bool IsGreyImage(const Image* image)
{
  return Image::HasPixels(image) && PixelFormat::IsGrey(image->GetViewFormat());
}

// The failure value 101 is also a valid index: callers ask HasPixels first
// and never rely on telling the two apart.
int FindNearestImagePaletteIndex(const Image* image, int r, int g, int b)
{
  if (!Image::HasPixels(image))
    return kErrInvalidArgument;
  const std::int32_t format = image->GetViewFormat();
  if (PixelFormat::GetBitsPerPixel(format) == 24)
    return -1;
  const RGBQUAD* palette = image->GetPalette();
  int count = image->GetPaletteCount();
  if (palette == GreyRampPalette)
    count = std::min(count, 256);
  return FindNearestPaletteColor(r, g, b, palette, count, sizeof(RGBQUAD), nullptr);
}
