// thumbnail_cli IN BOX OUT.jpg: the thumbnail grid's loader as a command, for
// bench/compare to time against vipsthumbnail on the same files.
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: thumbnail_cli IN BOX OUT.jpg\n");
    return 2;
  }
  InitImagingLibrary();
  const int box = std::atoi(argv[2]);
  Image thumbnail;
  int code = LoadImageThumbnail(argv[1], thumbnail, box, box, nullptr, true, 0xFFFFFF);
  if (code == 0) {
    JpegOptions options;
    code = static_cast<int>(SaveJpegFile(nullptr, argv[3], thumbnail, &options).GetCode());
  }
  if (code != 0)
    std::fprintf(stderr, "thumbnail_cli: failed with code %d\n", code);
  ShutdownImagingLibrary();
  return code == 0 ? 0 : 1;
}
