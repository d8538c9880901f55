// The pictures a style reads besides the photos: the marker, the styled
// frame's texture and the mask. A style keeps only their names, so a file can
// be gone, or be nothing this program reads, long after it was chosen (a
// style loaded from elsewhere, a file converted or moved). The commands then
// go on without it; these tell which file and why, so that the pages can say
// so and a run can ask first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ProcessingStyle;

// Why a picture could not be read: the reader's code (0 when it was read),
// the system's errno where it gave one, and the reader's refusal
// (ImageRefusal) where it gave one.
struct ImageFileFailure {
  std::uint32_t code = 0;
  int error = 0;
  int refusal = 0;
  // The reader's ImageDamage, for a picture that had to be read whole.
  int damage = 0;
  // Something that is not a regular file: nothing is opened, since a FIFO
  // would hold the window until some other program wrote to it.
  bool notRegular = false;
};

// Reads the picture at `path` whole, as the commands do, and keeps nothing.
// With `mustBeWhole` (a mask or a texture, which would be used half) a file
// the reader could read only in part fails too (code 101 and its damage).
ImageFileFailure TryReadImageFile(const std::string& path, bool mustBeWhole = false);
// The reason in words, e.g. "16-bit PNG files are not read" or "No such
// file or directory".
std::string DescribeImageFileFailure(const ImageFileFailure& failure);
// How a picture read in part falls short, e.g. "The end of the file is
// missing"; empty for a whole one.
std::string DescribeImageDamage(int damage);

enum class StyleFile { kMarker, kTexture, kMask };

// The style's pictures that its runs must not use half: the texture and the
// mask. A marker read in part is laid on as it is.
bool MustBeReadWhole(StyleFile file);

// The expanded path of that file when the style's runs read it (its step is
// on and names one), else empty.
std::string StyleFileInUse(const ProcessingStyle& style, StyleFile file, const std::string& programFolder);

struct StyleFileProblem {
  StyleFile file = StyleFile::kMarker;
  std::string path;
  ImageFileFailure failure;
};

// The files in use that cannot be read, marker, texture, mask in that order.
std::vector<StyleFileProblem> FindUnreadableStyleFiles(const ProcessingStyle& style, const std::string& programFolder);
// "Marker picture <path>: <reason>", one a line.
std::string DescribeStyleFileProblems(const std::vector<StyleFileProblem>& problems);
