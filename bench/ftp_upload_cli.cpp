// Uploads a folder with GalleryUploader, as the upload dialog does (active
// mode, a progress sink that answers "overwrite"), for bench/compare ftp:
//
//   ftp_upload_cli [--time] HOST PORT USER PASSWORD LOCAL_FOLDER REMOTE_PATH
//
// --time prints "upload: MS", the milliseconds of the upload alone, without
// the process's start.
#include "FtpUploader/GalleryUploader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class QuietSink : public ftp::UploadProgressSink {
public:
  void SetTotal(std::int64_t) override {}
  void OnFileStart(const std::string&, std::int64_t) override {}
  void OnFileProgress(std::int64_t) override {}
  void OnFileDone(const std::string&) override {}
  void OnStateChange(int) override {}
  int AskFileExists(const std::string&) override { return kOverwrite; }
};

} // namespace

int main(int argc, char** argv)
{
  const bool time = argc > 1 && std::strcmp(argv[1], "--time") == 0;
  if (time) {
    --argc;
    ++argv;
  }
  if (argc != 7) {
    std::fprintf(stderr, "usage: ftp_upload_cli [--time] HOST PORT USER PASSWORD LOCAL_FOLDER REMOTE_PATH\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  QuietSink sink;
  ftp::GalleryUploader uploader;
  uploader.SetHost(argv[1]);
  uploader.SetPort(std::atoi(argv[2]));
  uploader.SetLogin(argv[3]);
  uploader.SetPassword(argv[4]);
  uploader.SetLocalFolder(argv[5]);
  uploader.SetRemotePath(argv[6]);
  uploader.SetProgressSink(&sink);
  try {
    uploader.Upload();
  } catch (const ftp::CFtpException& e) {
    std::fprintf(stderr, "ftp_upload_cli: upload failed, code %d: %s\n", e.Code(), e.Reply().Value().c_str());
    return 1;
  }
  if (time)
    std::printf("upload: %.2f\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
