// Resizes one picture as the processing commands do, for bench/compare to
// time against the command-line tools of other image libraries:
//
//   resize_cli INPUT OUTPUT LONG_SIDE [MODE]   fit the picture into a square
//                                              of LONG_SIDE pixels (mode 91
//                                              by default)
//   resize_cli --time INPUT OUTPUT LONG_SIDE [MODE]
//                                              the same, printing how long the
//                                              resize alone took (a second
//                                              run, in milliseconds)
//   resize_cli --synth WIDTH HEIGHT OUTPUT     write the benchmarks' synthetic
//                                              photograph
//
// Pictures are PNG or BMP files, told apart by their extension.
#include "bench/SyntheticPhoto.h"
#include "imaging/core/BmpFile.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/Resize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool EndsWith(const std::string& text, const char* suffix)
{
  const std::string tail(suffix);
  if (text.size() < tail.size())
    return false;
  std::string end = text.substr(text.size() - tail.size());
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == tail;
}

// A failure is not examined, so its result throws it as a CBException when it
// is released; main catches it.
void Load(const std::string& path, Image& image)
{
  if (EndsWith(path, ".bmp")) {
    LoadBmpFile(nullptr, path.c_str(), image);
  } else {
    FileStream stream(path.c_str());
    ReadPngStream(nullptr, stream, image);
  }
}

void Save(const std::string& path, Image& image)
{
  if (EndsWith(path, ".bmp"))
    SaveBmpFile(nullptr, path.c_str(), image, kBmpCompressionNone, kBmpTypeWindows);
  else
    SavePngFile(nullptr, path.c_str(), image, false);
}

int Usage()
{
  std::fprintf(stderr, "usage: resize_cli [--time] INPUT OUTPUT LONG_SIDE [MODE]\n"
                       "       resize_cli --synth WIDTH HEIGHT OUTPUT\n");
  return 2;
}

int Run(int argc, char** argv)
{
  if (argc == 5 && std::string(argv[1]) == "--synth") {
    Image photo;
    MakeSyntheticPhoto(photo, std::atoi(argv[2]), std::atoi(argv[3]));
    Save(argv[4], photo);
    return 0;
  }
  const bool timed = argc > 1 && std::string(argv[1]) == "--time";
  if (timed) {
    --argc;
    ++argv;
  }
  if (argc != 4 && argc != 5)
    return Usage();
  const int longSide = std::atoi(argv[3]);
  const int mode = argc == 5 ? std::atoi(argv[4]) : kResizeAutoBilinear;
  if (longSide < 1)
    return Usage();

  Image source;
  Load(argv[1], source);
  const double scale = static_cast<double>(longSide) / std::max(source.GetWidth(), source.GetHeight());
  const int width = std::max(1, static_cast<int>(std::lround(source.GetWidth() * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(source.GetHeight() * scale)));
  Image destination;
  destination.CreateCompatible(width, height, source, kViewReadWrite, nullptr);
  ResizeOperation resize(mode, nullptr, nullptr, 0);
  if (timed) {
    // Timed a second time: the first pass over a freshly loaded picture also
    // pays for the first touch of its memory, which belongs to the loading.
    resize.Run(destination, source);
  }
  const auto start = std::chrono::steady_clock::now();
  resize.Run(destination, source);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (timed)
    std::printf("%.1f\n", took.count());
  Save(argv[2], destination);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  InitImagingLibrary();
  try {
    return Run(argc, argv);
  } catch (const CBException& error) {
    std::fprintf(stderr, "resize_cli: failed with code %u\n", static_cast<unsigned>(error.GetCode()));
    return 1;
  }
}
