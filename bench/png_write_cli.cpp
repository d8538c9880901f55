// How PNG writing settings trade time for size, for choosing the writer's:
//
//   png_write_cli [RUNS] PICTURE...
//       times every candidate (row filter, zlib level and strategy) on each
//       picture, written through libpng into memory row by row (our writer
//       filters colour rows itself and hands zlib the result), and prints
//       milliseconds (best of RUNS, default 3) and bytes, with the ratios
//       to libpng's own defaults (all five filters, level 6) and to our
//       writer (SavePngFile) on the same picture.
//   png_write_cli --only CANDIDATE PICTURE [OUTPUT.png]
//       writes the picture once into memory with the one candidate (its name
//       as printed, or "ours" for WritePngStream) and prints the seconds the
//       write took:
//       one figure for bench/compare, or an instruction count under
//       callgrind where the machine is too busy for wall-clock figures. The
//       file goes to OUTPUT.png when given.
//
// A PICTURE is an image file our loaders read, or one made here:
// "photo:WxH" (the benchmarks' synthetic photograph, grainy), "smooth:WxH"
// (the same without its noise) or "flat:WxH" (a few flat colours with hard
// edges, like a chart or a screenshot).
#include "bench/SyntheticPhoto.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PngFile.h"
#include "imaging/core/RowCopy.h"
#include "imaging/pixel/LibraryTables.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Candidate {
  const char* name;
  int filters; // -1: libpng's default choice
  int level;
  int strategy; // -1: libpng's default
};

constexpr Candidate kCandidates[] = {
    {"libpng default (all, 6)", -1, 6, -1},
    {"none, 1, default", PNG_FILTER_NONE, 1, Z_DEFAULT_STRATEGY},
    {"up, 1, rle", PNG_FILTER_UP, 1, Z_RLE},
    {"up, 2, rle", PNG_FILTER_UP, 2, Z_RLE},
    {"up, 1, filtered", PNG_FILTER_UP, 1, Z_FILTERED},
    {"up, 2, filtered", PNG_FILTER_UP, 2, Z_FILTERED},
    {"up, 3, filtered", PNG_FILTER_UP, 3, Z_FILTERED},
    {"sub, 1, rle", PNG_FILTER_SUB, 1, Z_RLE},
    {"sub, 2, filtered", PNG_FILTER_SUB, 2, Z_FILTERED},
    {"paeth, 1, rle", PNG_FILTER_PAETH, 1, Z_RLE},
    {"avg, 1, rle", PNG_FILTER_AVG, 1, Z_RLE},
    {"up+paeth, 1, rle", PNG_FILTER_UP | PNG_FILTER_PAETH, 1, Z_RLE},
    {"sub+up+paeth, 1, rle", PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH, 1, Z_RLE},
    {"all five, 1, rle", PNG_ALL_FILTERS, 1, Z_RLE},
    {"paeth, 1, filtered", PNG_FILTER_PAETH, 1, Z_FILTERED},
    {"paeth, 2, filtered", PNG_FILTER_PAETH, 2, Z_FILTERED},
    {"paeth, 3, filtered", PNG_FILTER_PAETH, 3, Z_FILTERED},
};

void Append(png_structp png, png_bytep data, size_t length)
{
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// A Bgr24 picture through libpng with the candidate's settings; the size of
// the file, 0 when libpng failed.
[[gnu::noinline]] std::size_t WriteCandidate(Image& image, const Candidate& candidate, std::vector<std::uint8_t>& out)
{
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return 0;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.GetWidth()) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()), static_cast<png_uint_32>(image.GetHeight()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (candidate.filters >= 0)
    png_set_filter(png, PNG_FILTER_TYPE_BASE, candidate.filters);
  png_set_compression_level(png, candidate.level);
  if (candidate.strategy >= 0)
    png_set_compression_strategy(png, candidate.strategy);
  png_write_info(png, info);
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* pixels = nullptr;
    image.GetRow(&pixels, y);
    CopyRgbToBgr24(row.data(), pixels, image.GetWidth());
    image.ReleaseRow(y);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

bool MakePicture(const std::string& spec, Image& image)
{
  int width = 0;
  int height = 0;
  const std::size_t colon = spec.find(':');
  const std::string kind = colon == std::string::npos ? "" : spec.substr(0, colon);
  if ((kind == "photo" || kind == "smooth" || kind == "flat") &&
      std::sscanf(spec.c_str() + colon + 1, "%dx%d", &width, &height) == 2) {
    if (MakeSyntheticPhoto(image, width, height).IsNot(0))
      return false;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = nullptr;
      image.GetRow(&row, y);
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = row + x * 3;
        if (kind == "smooth") {
          // The noise is at most a few levels: rounding to 8 removes most of it.
          for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(p[c] & 0xF8);
        } else if (kind == "flat") {
          const int cell = (x / 97 + y / 61) % 5;
          const bool line = x % 97 < 2 || y % 61 < 2;
          p[0] = line ? 20 : static_cast<std::uint8_t>(255 - cell * 40);
          p[1] = line ? 20 : static_cast<std::uint8_t>(200 + cell * 10);
          p[2] = line ? 20 : static_cast<std::uint8_t>(cell * 60);
        }
      }
    }
    return true;
  }
  return LoadImageFile(nullptr, spec, image, nullptr, true, 0xFFFFFF) == 0 &&
         image.GetViewFormat() == PixelFormat::Bgr24;
}

template <typename Work> double BestMilliseconds(int runs, Work&& work)
{
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

} // namespace

int main(int argc, char** argv)
{
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--only") {
    InitImagingLibrary();
    Image image;
    const std::string which = argv[2];
    const Candidate* candidate = nullptr;
    for (const Candidate& c : kCandidates)
      if (which == c.name)
        candidate = &c;
    int code = 1;
    if ((candidate || which == "ours") && MakePicture(argv[3], image)) {
      std::vector<std::uint8_t> out;
      const std::string target =
          argc == 5 ? argv[4] : (std::filesystem::temp_directory_path() / "png_write_cli.png").string();
      const auto start = std::chrono::steady_clock::now();
      if (candidate) {
        code = WriteCandidate(image, *candidate, out) ? 0 : 1;
      } else {
        // Into memory, as the candidates: the file is written untimed below.
        MemoryStream stream;
        code = WritePngStream(nullptr, stream, image, false).IsNot(0) ? 1 : 0;
        stream.Open(kStreamRead);
        out.resize(static_cast<std::size_t>(stream.GetSize()));
        stream.Read(out.data(), out.size(), true);
        stream.Close();
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (std::FILE* file = code == 0 ? std::fopen(target.c_str(), "wb") : nullptr) {
        code = std::fwrite(out.data(), 1, out.size(), file) == out.size() ? 0 : 1;
        code |= std::fclose(file) != 0;
      }
      if (code == 0)
        std::printf("%.4f\n", took.count());
      if (argc == 4)
        std::remove(target.c_str());
    }
    ShutdownImagingLibrary();
    if (code)
      std::fprintf(stderr, "png_write_cli: no candidate %s, or %s cannot be read or written\n", argv[2], argv[3]);
    return code;
  }
  int first = 1;
  int runs = 3;
  if (argc > 1 && std::atoi(argv[1]) > 0) {
    runs = std::atoi(argv[1]);
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: png_write_cli [RUNS] PICTURE...\n");
    return 2;
  }
  InitImagingLibrary();
  int code = 0;
  const std::string scratch = (std::filesystem::temp_directory_path() / "png_write_cli.png").string();
  for (int i = first; i < argc; ++i) {
    Image image;
    if (!MakePicture(argv[i], image)) {
      std::fprintf(stderr, "png_write_cli: cannot read or make %s as a colour picture\n", argv[i]);
      code = 1;
      continue;
    }
    std::printf("\n%s, %d x %d\n", argv[i], image.GetWidth(), image.GetHeight());
    const double ours = BestMilliseconds(runs, [&] { SavePngFile(nullptr, scratch.c_str(), image, false); });
    const auto oursBytes = static_cast<double>(std::filesystem::file_size(scratch));
    std::printf("%-26s %9s %11s %9s %9s %9s %9s\n", "candidate", "ms", "bytes", "t/libpng", "b/libpng", "t/ours",
                "b/ours");
    std::printf("%-26s %9.1f %11.0f\n", "our writer (SavePngFile)", ours, oursBytes);
    std::vector<std::uint8_t> out;
    double baseMs = 0;
    double baseBytes = 0;
    for (const Candidate& candidate : kCandidates) {
      std::size_t bytes = 0;
      const double ms = BestMilliseconds(runs, [&] { bytes = WriteCandidate(image, candidate, out); });
      if (baseMs == 0) {
        baseMs = ms;
        baseBytes = static_cast<double>(bytes);
      }
      std::printf("%-26s %9.1f %11zu %9.2f %9.2f %9.2f %9.2f\n", candidate.name, ms, bytes, ms / baseMs,
                  static_cast<double>(bytes) / baseBytes, ms / ours, static_cast<double>(bytes) / oursBytes);
    }
  }
  std::remove(scratch.c_str());
  ShutdownImagingLibrary();
  return code;
}
