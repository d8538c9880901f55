// The files a script refers to, read and checked at build time so that a
// broken picture stops the build instead of failing in the program. Each
// check throws std::runtime_error with the reason; the parser adds the place.
#pragma once

#include "tools/ResourceScript.h"

#include <string>
#include <vector>

namespace rc {

// A .bmp file as a packed DIB: a 40-byte information header, the bit-field
// masks when the file has them, the colour table as RGBQUADs, the pixels.
// Core and version 4 and 5 headers become the 40-byte header.
std::vector<unsigned char> PackedDibFromBmp(const std::vector<unsigned char>& file);

// Checks an .ico (or, with `cursor`, a .cur) file and describes its pictures;
// the file itself is stored unchanged.
std::vector<IconImageTemplate> DescribeIconFile(const std::vector<unsigned char>& file, bool cursor);

// Checks that the bytes are a PNG stream with a sane header.
void CheckPng(const std::vector<unsigned char>& file);

} // namespace rc
