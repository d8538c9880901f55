// What saving into a folder that already holds many files costs, as a batch
// into one large folder does:
//
//   save_into_large_folder_cli [FILES [SAVES [FOLDER]]]
//       fills a new folder below FOLDER (default: the system's temporary
//       folder) with FILES empty files (default 20,000), then saves SAVES
//       files of 4 KB under new names into it (default 5,000), each through
//       a FileReplacer as the program writes a picture, and prints the
//       seconds the saves took together and a save's share in milliseconds.
//       "--begin-only" before the numbers times Begin and Discard alone,
//       without the write, sync and rename that dominate on a real disk.
//
// The folder is removed afterwards.
#include "platform/base/FileUtil.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
  int arg = 1;
  bool beginOnly = false;
  if (arg < argc && std::strcmp(argv[arg], "--begin-only") == 0) {
    beginOnly = true;
    ++arg;
  }
  const long files = arg < argc ? std::atol(argv[arg++]) : 20000;
  const long saves = arg < argc ? std::atol(argv[arg++]) : 5000;
  const fs::path parent = arg < argc ? fs::path(argv[arg++]) : fs::temp_directory_path();
  if (files < 0 || saves <= 0) {
    std::fprintf(stderr, "usage: save_into_large_folder_cli [--begin-only] [FILES [SAVES [FOLDER]]]\n");
    return 2;
  }

  std::string pattern = (parent / "quillix-bench-folder-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = pattern;
  char name[64];
  for (long i = 0; i < files; ++i) {
    std::snprintf(name, sizeof name, "/photo%06ld.jpg", i);
    const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror("open");
      fs::remove_all(folder);
      return 1;
    }
    ::close(fd);
  }

  const std::vector<char> bytes(4096, 'q');
  int failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < saves; ++i) {
    std::snprintf(name, sizeof name, "/saved%06ld.jpg", i);
    FileReplacer replacer;
    if (replacer.Begin(folder + name) != 0) {
      ++failures;
      continue;
    }
    if (beginOnly) {
      replacer.Discard();
      continue;
    }
    if (replacer.Write(bytes.data(), bytes.size()) != 0 || replacer.Commit() != 0)
      ++failures;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(folder);

  std::printf("%ld %s into a folder of %ld files: %.3f s, %.3f ms each\n", saves,
              beginOnly ? "begun and discarded" : "saves", files, seconds, seconds * 1000 / static_cast<double>(saves));
  if (failures != 0) {
    std::fprintf(stderr, "%d saves failed\n", failures);
    return 1;
  }
  return 0;
}
