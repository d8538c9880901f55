#include "FtpUploader/GalleryUploader.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>

namespace ftp {

void UploadProgressObserver::OnPreSendFile(const std::string&, const std::string& remote, std::int64_t size)
{
  sent_ = 0;
  remote_ = remote;
  sink_->OnFileStart(remote, size);
}

void UploadProgressObserver::OnBytesSent(const char*, int count)
{
  sent_ += count;
  sink_->OnFileProgress(sent_);
}

void UploadProgressObserver::OnAwaitingServer(int)
{
  sink_->OnFileAwaitingServer(remote_);
}

void UploadProgressObserver::OnWaitSeconds(int waitedSeconds, int patienceSeconds)
{
  sink_->OnFileWaitSeconds(waitedSeconds, patienceSeconds);
}

void UploadProgressObserver::OnAwaitingEarlierTransfer(std::int64_t copyBytes)
{
  sink_->OnFileAwaitingEarlierTransfer(remote_, copyBytes);
}

void UploadProgressObserver::OnEarlierTransferEnded()
{
  sink_->OnFileEarlierTransferEnded(remote_);
}

void UploadProgressObserver::OnPostSendFile(const std::string&, const std::string& remote, std::int64_t)
{
  sink_->OnFileDone(remote);
}

void UploadProgressObserver::OnStateChange(int state)
{
  sink_->OnStateChange(state);
}

void UploadProgressObserver::SetTotal(std::int64_t total)
{
  sink_->SetTotal(total);
}

int UploadProgressObserver::AskFileExists(const std::string& name)
{
  return sink_->AskFileExists(name);
}

// Keeps the latest reply or internal error, which explains a file's failure.
// Also counts the bytes of the current file that went out.
class GalleryUploader::FailureRecorder : public FtpObserver {
public:
  void OnInternalError(const std::string& message, const std::string&, int) override { Note(message); }
  void OnResponse(const FtpReply& reply) override { last_ = reply; }
  void OnBytesSent(const char*, int count) override { sent_ += count; }
  void Note(const std::string& text)
  {
    last_ = FtpReply();
    last_.Set(text);
  }
  // A new file begins.
  void Start()
  {
    Note("");
    sent_ = 0;
  }
  const FtpReply& Last() const { return last_; }
  std::int64_t Sent() const { return sent_; }

private:
  FtpReply last_;
  std::int64_t sent_ = 0;
};

GalleryUploader::GalleryUploader() = default;
GalleryUploader::~GalleryUploader() = default;

void GalleryUploader::SetHost(const std::string& host)
{
  host_ = host.compare(0, 6, "ftp://") == 0 ? host.substr(6) : host;
}

void GalleryUploader::SetProgressSink(UploadProgressSink* sink)
{
  observer_ = std::make_unique<UploadProgressObserver>(sink);
}

namespace {

constexpr const char* kBadNameText = "The name holds a line break or a NUL character.";

bool IsSendableName(const std::string& name)
{
  return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string Join(const std::string& folder, const std::string& name)
{
  return AddTrailingChar(folder, '/') + name;
}

// The files whose transfer this run cancelled, by server, login and remote
// path: a transfer the server goes on with may still be writing such a copy.
std::mutex cancelledLock;
std::set<std::string>& CancelledFiles()
{
  static std::set<std::string> files;
  return files;
}

bool FolderId(const std::string& folder, std::pair<std::uint64_t, std::uint64_t>& id)
{
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0)
    return false;
  id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

} // namespace

bool GalleryUploader::ReadFolder(const std::string& folder, FolderEntries& entries)
{
  entries = FolderEntries();
  DIR* directory = opendir(folder.c_str());
  if (!directory)
    return false;
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat info {};
    if (stat(Join(folder, name).c_str(), &info) != 0)
      continue;
    if (S_ISREG(info.st_mode)) {
      entries.files.push_back(name);
    } else if (S_ISDIR(info.st_mode)) {
      std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(info.st_dev),
                                                 static_cast<std::uint64_t>(info.st_ino)};
      if (!openFolders_.count(id))
        entries.folders.push_back(name);
    }
  }
  closedir(directory);
  std::sort(entries.files.begin(), entries.files.end());
  std::sort(entries.folders.begin(), entries.folders.end());
  return true;
}

std::int64_t GalleryUploader::GetFolderSize(const std::string& folder)
{
  std::int64_t bytes = 0;
  std::int64_t files = 0;
  Measure(folder, bytes, files);
  return bytes;
}

void GalleryUploader::Measure(const std::string& folder, std::int64_t& bytes, std::int64_t& files)
{
  std::pair<std::uint64_t, std::uint64_t> id;
  if (!FolderId(folder, id) || !openFolders_.insert(id).second)
    return;
  FolderEntries entries;
  ReadFolder(folder, entries);
  for (const std::string& name : entries.files) {
    struct stat info {};
    if (stat(Join(folder, name).c_str(), &info) == 0) {
      bytes += static_cast<std::int64_t>(info.st_size);
      ++files;
    }
  }
  for (const std::string& name : entries.folders)
    Measure(Join(folder, name), bytes, files);
  openFolders_.erase(id);
}

void GalleryUploader::RecordFailure(const std::string& localPath)
{
  FailedFile failure;
  failure.localPath = localPath;
  failure.reason = recorder_ ? recorder_->Last() : FtpReply();
  failed_.push_back(std::move(failure));
}

void GalleryUploader::Upload()
{
  failed_.clear();
  walkEnded_ = false;
  stranded_ = false;
  strandedFiles_ = 0;
  refusedLastStep_.reset();
  openFolders_.clear();
  handledFiles_ = 0;
  untriedFiles_ = 0;
  fileCount_ = 0;
  logonSocketError_ = 0;
  std::int64_t totalBytes = 0;
  Measure(localFolder_, totalBytes, fileCount_);
  recorder_ = std::make_unique<FailureRecorder>();
  FTPClient client(controlSocket_ ? std::move(controlSocket_) : net::CreateBlockingSocket(), timeout_,
                   FTPClient::kUploadBlockBytes, 0);
  client.AttachObserver(recorder_.get());
  FtpLogonInfo logonInfo(host_, static_cast<unsigned short>(port_), login_, password_, "");
  if (observer_) {
    client.AttachObserver(observer_.get());
    observer_->SetTotal(totalBytes);
  }
  // The switch is shared by every client in the process: it is this upload's
  // only while it runs, whichever way it ends.
  ThrowSwitch throwing(true);
  if (!client.Login(logonInfo)) {
    logonSocketError_ = client.LastSocketError();
    throw CFtpException(CFtpException::kLogonFailed);
  }
  client.ChangeWorkingDirectory("/");
  if (CreateRemotePath(client, remotePath_, "", localFolder_)) {
    // Servers may refuse SIZE in ASCII mode, which would hide an existing
    // first file: the image type is set before the first SIZE.
    client.EnsureRepresentation(FtpRepresentation(FtpRepresentation::Image));
    UploadFolder(client, localFolder_, createdLastFolder_);
  }
  if (walkEnded_ && failed_.empty()) {
    // Lost between files, while changing folders.
    RecordFailure(localFolder_);
    failed_.back().transfer.connectionClosed = true;
    failed_.back().kind =
        NotSentCount() == 0 ? FailedFile::Kind::kLostAfterLastFile : FailedFile::Kind::kConnectionLost;
  }
  if (stranded_ && strandedFiles_ == 0) {
    const auto refusal = std::find_if(failed_.begin(), failed_.end(),
                                      [](const FailedFile& f) { return f.kind == FailedFile::Kind::kFolderNotLeft; });
    if (refusal != failed_.end()) {
      refusedLastStep_ = std::move(*refusal);
      failed_.erase(refusal);
    }
  }
  if (!failed_.empty())
    throw CFtpException(CFtpException::kFilesNotUploaded, failed_.back().reason);
}

void GalleryUploader::UploadFolder(FTPClient& client, const std::string& folder)
{
  UploadFolder(client, folder, false);
}

void GalleryUploader::UploadFolder(FTPClient& client, const std::string& folder, bool createdFolder)
{
  if (walkEnded_)
    return;
  std::pair<std::uint64_t, std::uint64_t> id;
  FolderEntries entries;
  if (!FolderId(folder, id) || !ReadFolder(folder, entries)) {
    // Nothing in it can be sent: that must not pass for a finished upload.
    recorder_->Note(SystemErrorText(errno));
    RecordFailure(folder);
    failed_.back().kind = FailedFile::Kind::kLocalFolder;
    const std::string relative = RelativePath(folder);
    failed_.back().folder = relative.empty() ? folder : relative;
    return;
  }
  if (!openFolders_.insert(id).second)
    return;
  inCreatedFolder_ = createdFolder;
  for (const std::string& name : entries.files)
    UploadFileChecked(client, folder, name);
  inCreatedFolder_ = false;
  for (std::size_t i = 0; i < entries.folders.size(); ++i) {
    const std::string& name = entries.folders[i];
    if (walkEnded_) {
      // Once the walk has ended, here or deeper down, no file of the
      // folders still ahead is tried.
      std::int64_t bytes = 0;
      Measure(Join(folder, name), bytes, untriedFiles_);
      continue;
    }
    if (!IsSendableName(name)) {
      // A CWD that cannot be sent would leave the files in the wrong folder.
      recorder_->Note(kBadNameText);
      RecordFailure(Join(folder, name));
      continue;
    }
    // A folder the server keeps from us keeps its files too: they count as
    // not sent, and the walk goes on with the next folder.
    if (!CreateRemotePath(client, name, RelativePath(folder), Join(folder, name))) {
      if (walkEnded_) {
        // Lost on the way in: none of its files was tried.
        std::int64_t bytes = 0;
        Measure(Join(folder, name), bytes, untriedFiles_);
      }
      continue;
    }
    UploadFolder(client, Join(folder, name), createdLastFolder_);
    if (!walkEnded_)
      LeaveFolder(client, Join(folder, name));
    if (stranded_) {
      // What the walk had still to do here: whether the refusal kept
      // anything from the server.
      for (std::size_t later = i + 1; later < entries.folders.size(); ++later) {
        std::int64_t bytes = 0;
        Measure(Join(folder, entries.folders[later]), bytes, strandedFiles_);
      }
    }
  }
  openFolders_.erase(id);
  if (!client.IsConnected())
    walkEnded_ = true;
}

void GalleryUploader::UploadFileChecked(FTPClient& client, const std::string& folder, const std::string& name)
{
  if (walkEnded_) {
    ++untriedFiles_;
    return;
  }
  const std::string localPath = Join(folder, name);
  if (!IsSendableName(name)) {
    recorder_->Note(kBadNameText);
    RecordFailure(localPath);
    return;
  }
  int action = UploadProgressSink::kOverwrite;
  if (observer_ && !inCreatedFolder_) {
    // A file that is not there is the usual answer, not a failure.
    std::int64_t size = 0;
    client.QuietFileSize(name, size);
    if (size > 0)
      action = observer_->AskFileExists(name);
    if (action == UploadProgressSink::kCancel)
      throw CFtpException(CFtpException::kCancelled);
  }
  if (action == UploadProgressSink::kSkip) {
    ++handledFiles_;
    return;
  }
  const bool resume = action == UploadProgressSink::kResume;
  client.SetResume(resume);
  recorder_->Start();
  const std::string key = host_ + ":" + std::to_string(port_) + " " + login_ + " " + AddTrailingChar(remotePath_, '/') +
                          AddTrailingChar(RelativePath(folder), '/') + name;
  {
    std::lock_guard<std::mutex> hold(cancelledLock);
    client.SetCancelledBefore(CancelledFiles().count(key) != 0);
  }
  bool sent = false;
  try {
    sent = client.UploadFile(localPath, name, false, FtpRepresentation(FtpRepresentation::Image), false);
  } catch (const CFtpException&) {
    std::lock_guard<std::mutex> hold(cancelledLock);
    CancelledFiles().insert(key);
    throw;
  }
  if (sent) {
    std::lock_guard<std::mutex> hold(cancelledLock);
    CancelledFiles().erase(key);
  }
  if (sent) {
    ++handledFiles_;
  } else {
    RecordFailure(localPath);
    FailedFile& failure = failed_.back();
    failure.transfer = client.LastTransferFailure();
    failure.partlyWritten = failure.transfer.dataAccepted && (recorder_->Sent() > 0 || resume);
  }
  if (!client.IsConnected())
    walkEnded_ = true;
}

bool GalleryUploader::LeaveFolder(FTPClient& client, const std::string& folder)
{
  ThrowSwitch quiet(false);
  recorder_->Note("");
  if (client.ChangeToParentDirectory() == 0)
    return true;
  walkEnded_ = true;
  // A lost connection is told as such once the walk has ended.
  if (!client.IsConnected())
    return false;
  stranded_ = true;
  RecordFailure(folder);
  failed_.back().kind = FailedFile::Kind::kFolderNotLeft;
  failed_.back().folder = RelativePath(folder);
  return false;
}

bool GalleryUploader::CreateRemotePath(FTPClient& client, const std::string& path)
{
  return CreateRemotePath(client, path, "", localFolder_);
}

bool GalleryUploader::CreateRemotePath(FTPClient& client, const std::string& path, const std::string& shownParent,
                                       const std::string& localPath)
{
  std::vector<std::string> pieces = SplitString(path, '/');
  if (!path.empty() && path[0] == '/')
    client.ChangeWorkingDirectory("/");
  createdLastFolder_ = false;
  std::string shown = shownParent;
  for (const std::string& piece : pieces) {
    shown = AddTrailingChar(shown, '/') + piece;
    // Refusals come back as results here: each is told as the step it
    // stopped, for the folder it stopped.
    ThrowSwitch quiet(false);
    if (recorder_)
      recorder_->Note("");
    createdLastFolder_ = false;
    int entered = client.ChangeWorkingDirectory(piece);
    FailedFile::Kind failure = FailedFile::Kind::kFolderNotOpened;
    if (entered == 1) {
      if (client.MakeDirectory(piece) == 0) {
        createdLastFolder_ = true;
        entered = client.ChangeWorkingDirectory(piece);
      } else {
        failure = FailedFile::Kind::kFolderNotMade;
      }
    }
    if (entered == 0)
      continue;
    // Anything else leaves the client where it was: files sent now would
    // land in the wrong folder.
    createdLastFolder_ = false;
    if (!client.IsConnected()) {
      walkEnded_ = true;
      return false;
    }
    RecordFailure(localPath);
    failed_.back().kind = failure;
    failed_.back().folder = shown;
    return false;
  }
  return true;
}

std::string GalleryUploader::RelativePath(const std::string& folder) const
{
  const std::string root = AddTrailingChar(localFolder_, '/');
  if (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0)
    return folder.substr(root.size());
  return "";
}

std::vector<std::string> SplitString(const std::string& text, char separator)
{
  std::vector<std::string> pieces;
  std::size_t position = 0;
  while (position <= text.size()) {
    std::size_t end = text.find(separator, position);
    if (end == std::string::npos)
      end = text.size();
    if (end > position)
      pieces.push_back(text.substr(position, end - position));
    position = end + 1;
  }
  return pieces;
}

std::string AddTrailingChar(const std::string& text, char c)
{
  if (text.empty() || text.back() == c)
    return text;
  return text + c;
}

} // namespace ftp
