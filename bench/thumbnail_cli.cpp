// The thumbnail grid's loader as a command, for bench/compare to time against
// vipsthumbnail on the same files:
//
//   thumbnail_cli BOX OUTPUT_FOLDER INPUT...
//       fits every input into a BOX x BOX square as the image lists do and
//       writes it as OUTPUT_FOLDER/<input name>.jpg at quality 85, all in one
//       process, as `vipsthumbnail -s BOX -o OUTPUT_FOLDER/%s.jpg[Q=85]` does.
//       Prints the seconds the loop took to standard output.
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
  if (argc < 4 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: thumbnail_cli BOX OUTPUT_FOLDER INPUT...\n");
    return 2;
  }
  InitImagingLibrary();
  const int box = std::atoi(argv[1]);
  const std::filesystem::path folder = argv[2];
  int failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 3; i < argc; ++i) {
    int code = 1;
    try {
      Image thumbnail;
      code = LoadImageThumbnail(argv[i], thumbnail, box, box, nullptr, true, 0xFFFFFF);
      if (code == 0) {
        const std::string target = (folder / std::filesystem::path(argv[i]).filename()).replace_extension(".jpg");
        JpegOptions options; // quality 85, sequential, standard tables
        code = static_cast<int>(SaveJpegFile(nullptr, target.c_str(), thumbnail, &options).GetCode());
      }
    } catch (const CBException& error) {
      code = static_cast<int>(error.GetCode());
    }
    if (code != 0) {
      std::fprintf(stderr, "thumbnail_cli: %s failed with code %d\n", argv[i], code);
      ++failed;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.4f\n", took.count());
  ShutdownImagingLibrary();
  return failed ? 1 : 0;
}
