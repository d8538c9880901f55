// Tells an image file's format from its first bytes, never from its name.
// Five formats have readers; the others are recognised so that a known but
// unsupported file is told apart from an unknown one.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/ImageStream.h"

#include <cstdint>

enum ImageFormatCode : int {
  kImageFormatUnknown = 0,
  kImageFormatBmp = 2,
  kImageFormatSignature1B47 = 6, // 1B 47 48 or 1B 47 4D
  kImageFormatSignature50C3 = 7,
  kImageFormatGif = 17,
  kImageFormatIffContainer = 19,  // FORM, LIST, CAT
  kImageFormatSignature0001 = 20, // 00 01 00 08 or 00 01 00 09
  kImageFormatJpeg = 23,
  kImageFormatSignature16Byte = 27, // 01 00 00 00 01 00 08 00 44 00 00 00 00 0C 7F 09
  kImageFormatLinSDanM = 30,        // "LinS" or "DanM"
  kImageFormatPcx = 34,
  kImageFormatSignature3412 = 37,
  kImageFormatPng = 39,
  kImageFormatPhotoshop = 41,
  kImageFormatSunRaster = 43,
  kImageFormatTarga = 49,
  kImageFormatTiff = 50,
  kImageFormatMetafile = 53,
  kImageFormatWordPerfect = 54,
  kImageFormatFlic = 103,
  kImageFormatMpegAudio = 106,
};

// Identifies the file at `path` (UTF-8). An empty or null path gives 101 and
// leaves `format` alone, as does a path longer than FileStream::kMaxPathLength;
// otherwise the result is IdentifyImageFormat's.
ErrorResult SniffImageFormat(const char* path, ImageFormatCode* format);

// Opens the closed `stream` for reading, reads its head and closes it again,
// also on failure. `format` is set to 0 first, so it is 0 after any failure;
// a null `format` gives 101. A stream shorter than 16 bytes gives 202; an
// unknown format is not a failure.
ErrorResult IdentifyImageFormat(ImageStream& stream, ImageFormatCode* format);

// Whether the four bytes are a valid MPEG audio frame header; when they are,
// `frameLength` (may be null) receives the frame's length after the header.
bool IsMpegAudioFrameHeader(const std::uint8_t* header, int* frameLength);
