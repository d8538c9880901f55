// A user's mask file as a Grey8 mask of a wanted size, and a mask laid onto a
// picture's alpha: the frame command's masks in every mode, and the mask
// previews of the option page.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <string>

class Image;
class ProgressContext;

// Loads any readable picture file into `target` as a Grey8 image of width x
// height. Transparent parts of the file count as black (0). With `randomize`
// the mask is mirrored, turned a quarter either way or flipped upside down by
// two draws of the calling thread's CommandRandom. The mask is always
// stretched to the size; `stretch` is carried for the callers' settings.
// Returns success; every failure leaves as CBException, with `target` empty:
// 100 when cancelled (also during the load), 101 for a file that cannot be
// read whole as a picture (an empty file, a read error, damage part way or a
// file cut short included), 201 for a path that cannot be opened.
ErrorResult LoadTextureImage(ProgressContext* parent, Image& target, int width, int height, std::string path,
                             bool stretch, bool randomize);

// Multiplies the picture's alpha by the mask (Grey8 of the picture's size).
// A picture without alpha gains it first: Grey8 becomes GreyAlpha16, Bgr24
// and indexed pictures Bgra32, opaque. Returns success; a mask of another
// size leaves as CBException 101.
ErrorResult ApplyMaskToAlpha(ProgressContext* parent, Image& picture, Image& mask);
