// Uploads a folder with GalleryUploader, as the upload dialog does (active
// mode, a progress sink that answers "overwrite"), for bench/compare ftp:
//
//   ftp_upload_cli HOST PORT USER PASSWORD LOCAL_FOLDER REMOTE_PATH
#include "FtpUploader/GalleryUploader.h"

#include <cstdio>
#include <cstdlib>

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
  if (argc != 7) {
    std::fprintf(stderr, "usage: ftp_upload_cli HOST PORT USER PASSWORD LOCAL_FOLDER REMOTE_PATH\n");
    return 2;
  }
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
  return 0;
}
