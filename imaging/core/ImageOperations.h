// Operations on whole images that are not members of Image: the grey version
// of an image, turning grey-paletted images into grey ones, and undoing
// premultiplied alpha in place.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"

class ProgressContext;

// Writes a grey version of `source` into `destination`: 24-bit colour becomes
// Grey8, 32-bit colour GreyAlpha16 (alpha kept), grey images are copied, and
// 8- and 16-bit indexed images are copied with a greyed palette and relabelled
// grey. 1- and 4-bit indexed images become Grey8 as well. Grey is
// (30 R + 59 G + 11 B) / 100. 101 without source pixels, 102 when the
// destination cannot be made, 100 when cancelled (the destination is then
// empty). `parent` may be null.
ErrorResult ConvertToGrey(ProgressContext* parent, Image* source, Image& destination);

// Turns an Indexed8 or IndexedAlpha16 image whose palette is all grey into a
// Grey8 or GreyAlpha16 image, each index replaced by its entry's grey. True
// when the image is grey afterwards (grey storage answers true at once);
// false, with nothing changed, for other formats or a palette with a colour.
bool RelabelGreyIndexedImage(Image& image);

// Divides the colour of GreyAlpha16, Bgra32 and PremultipliedBgra32 storage by
// its alpha, in place and without looking at views; the format label stays.
// False for storage without alpha.
bool UnpremultiplyImage(Image& image);
