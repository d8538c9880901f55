// PNG files through libpng, over the library's byte streams. The reader maps
// the file's own sample layout onto a pixel format and asks the library for no
// colour transformation; layouts without a format of their own are refused.
#pragma once

#include "imaging/core/ErrorResult.h"

class Image;
class ImageStream;
class ProgressContext;

// Opens, reads and closes the stream, recreating `destination` in the file's
// layout: 1- and 4-bit grey or palette files as Indexed1/Indexed4 (4-bit grey
// with a grey ramp), 8-bit palette as Indexed8, 8-bit grey as Grey8, grey with
// alpha as GreyAlpha16, RGB as Bgr24, RGBA as Bgra32. Transparency chunks are
// not used. Returns 0, or 100 when cancelled (the image then partly filled);
// every failure is thrown as a CBException: 551 for a layout without a
// format (2-bit, 16-bit samples; which one is left with the thread, see
// GetLastImageRefusal), a damaged file or a library failure, the stream's
// code (202 for a file that ends early) otherwise. `parent` may be null.
ErrorResult ReadPngStream(ProgressContext* parent, ImageStream& stream, Image& destination);

// Writes the image as it is seen (its view format) to the stream, opened here
// for writing. Returns 0, 100 when cancelled, 551 or 554 when the library
// fails; a format the file cannot carry (premultiplied or indexed alpha, no
// pixels) throws 101 before the stream is opened, stream failures are thrown.
// A failed or cancelled write is deleted from the stream.
ErrorResult WritePngStream(ProgressContext* parent, ImageStream& stream, Image& source, bool interlace);

// WritePngStream into the named file; a file that was there before stays as
// it was unless the write succeeds. Exceptions pass through.
ErrorResult SavePngFile(ProgressContext* parent, const char* path, Image& source, bool interlace);
