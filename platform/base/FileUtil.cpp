#include "platform/base/FileUtil.h"

#include "platform/base/SystemError.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

int ReadFully(int fd, void* buffer, std::size_t count, std::size_t* done)
{
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  int error = 0;
  while (total < count) {
    ssize_t got = ::read(fd, out + total, count - total);
    if (got > 0) {
      total += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  *done = total;
  return error;
}

int WriteFully(int fd, const void* data, std::size_t count)
{
  const auto* in = static_cast<const unsigned char*>(data);
  while (count > 0) {
    ssize_t put = ::write(fd, in, count);
    if (put < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    // A regular file only writes nothing when it cannot take more.
    if (put == 0)
      return ENOSPC;
    in += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

bool IsReadOnlyFile(const char* path)
{
  struct stat st;
  return path && ::stat(path, &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

namespace {
thread_local int tLastFileError = 0;
std::atomic<FileFaults*> gFileFaults{nullptr};

FileFaults* InstalledFaults()
{
  return gFileFaults.load(std::memory_order_acquire);
}
} // namespace

int GetLastFileError()
{
  return tLastFileError;
}

void SetLastFileError(int error)
{
  tLastFileError = error;
}

std::string DescribeFileError(int error)
{
  return SystemErrorText(error);
}

int StatOpenFile(int fd, const std::string& path, struct stat& st)
{
  if (FileFaults* faults = InstalledFaults()) {
    if (const int error = faults->BeforeStat(path)) {
      // What a failed fstat leaves is anything; a folder's mode is what
      // would mislead a caller that looked.
      st = {};
      st.st_mode = S_IFDIR;
      return error;
    }
  }
  return ::fstat(fd, &st) == 0 ? 0 : errno;
}

void SetFileFaultsForTesting(FileFaults* faults)
{
  gFileFaults.store(faults, std::memory_order_release);
}

namespace {
std::string FolderOf(const std::string& path)
{
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr std::size_t kTemporaryBaseLength = 64;
constexpr int kTemporaryUniqueLength = 12;
constexpr char kTemporaryDigits[] = "0123456789abcdefghijklmnopqrstuv";
constexpr char kTemporarySuffix[] = ".tmp";

std::string BaseNameOf(const std::string& path)
{
  std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The file a replacer of `target` writes: a link is followed to its file.
std::string ReplacedFile(const std::string& target)
{
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      std::string file = resolved;
      std::free(resolved);
      return file;
    }
  }
  return target;
}

// A hidden name beside the target that says whose temporary file it is, short
// enough to fit the folder's name limit whatever the target is called.
std::string TemporaryNameFor(const std::string& target)
{
  static std::atomic<std::uint32_t> counter{0};
  std::string base = BaseNameOf(target).substr(0, kTemporaryBaseLength);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t unique = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                         (static_cast<std::uint64_t>(counter++) << 20);
  std::string name = FolderOf(target);
  if (name != "/")
    name += '/';
  name += '.';
  name += base;
  name += '.';
  for (int i = 0; i < kTemporaryUniqueLength; ++i, unique >>= 5)
    name += kTemporaryDigits[unique & 31];
  name += kTemporarySuffix;
  return name;
}

// Whether `entry` is a name TemporaryNameFor gives for a target named `base`.
bool IsTemporaryNameOf(const std::string& entry, const std::string& base)
{
  const std::string prefix = '.' + base.substr(0, kTemporaryBaseLength) + '.';
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  if (entry.size() != prefix.size() + kTemporaryUniqueLength + suffix || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix, suffix, kTemporarySuffix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + kTemporaryUniqueLength; ++i) {
    if (!std::strchr(kTemporaryDigits, entry[i]) || entry[i] == '\0')
      return false;
  }
  return true;
}

int CopyFileContents(int from, int to)
{
  unsigned char chunk[64 * 1024];
  for (;;) {
    std::size_t got = 0;
    if (int error = ReadFully(from, chunk, sizeof chunk, &got))
      return error;
    if (got == 0)
      return 0;
    if (int error = WriteFully(to, chunk, got))
      return error;
  }
}

// Makes a rename durable. Some file systems refuse to sync folders; the
// rename itself has happened, so that is not a failure of the write.
void SyncFolder(const std::string& folder)
{
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
} // namespace

void RemoveTemporaryFilesOf(const std::string& target)
{
  const std::string file = ReplacedFile(target);
  const std::string folder = FolderOf(file);
  const std::string base = BaseNameOf(file);
  DIR* listing = ::opendir(folder.c_str());
  if (!listing)
    return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsTemporaryNameOf(entry->d_name, base))
      stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  const std::string prefix = folder == "/" ? folder : folder + '/';
  for (const std::string& name : stale)
    ::unlink((prefix + name).c_str());
}

int FileReplacer::Begin(const std::string& target, bool keepContents)
{
  Discard();
  if (target.empty())
    return ENOENT;
  // Replacing a link itself would cut it off from the file it names.
  target_ = ReplacedFile(target);
  struct stat st;

  bool exists = false;
  mode_ = -1;
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return EISDIR;
    if (!S_ISREG(st.st_mode))
      return EINVAL;
    exists = true;
    mode_ = static_cast<int>(st.st_mode & 0777);
  } else if (errno != ENOENT) {
    return errno;
  }

  if (FileFaults* faults = InstalledFaults())
    if (int error = faults->BeforeCreate(target_))
      return error;

  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string candidate = TemporaryNameFor(target_);
    fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      tempPath_ = std::move(candidate);
      error = 0;
    } else {
      error = errno;
    }
  }
  if (error)
    return error;

  if (keepContents && exists) {
    int from = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    error = from < 0 ? errno : CopyFileContents(from, fd_);
    if (from >= 0)
      ::close(from);
    if (!error && ::lseek(fd_, 0, SEEK_SET) < 0)
      error = errno;
    if (error) {
      Discard();
      return error;
    }
  }
  return 0;
}

int FileReplacer::Write(const void* data, std::size_t count)
{
  if (fd_ < 0)
    return EBADF;
  if (FileFaults* faults = InstalledFaults())
    if (int error = faults->BeforeWrite(target_, count))
      return error;
  return WriteFully(fd_, data, count);
}

int FileReplacer::Finish()
{
  if (fd_ < 0)
    return tempPath_.empty() ? EINVAL : 0;
  int error = 0;
  if (::fsync(fd_) != 0)
    error = errno;
  if (!error && mode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
    error = errno;
  // close() is where some file systems report a write that did not make it.
  if (::close(fd_) != 0 && !error)
    error = errno;
  fd_ = -1;
  if (error)
    Discard();
  return error;
}

int FileReplacer::Commit()
{
  if (int error = Finish())
    return error;
  if (FileFaults* faults = InstalledFaults()) {
    if (int error = faults->BeforeReplace(target_)) {
      Discard();
      return error;
    }
  }
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    Discard();
    return error;
  }
  tempPath_.clear();
  SyncFolder(FolderOf(target_));
  return 0;
}

void FileReplacer::Discard()
{
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

int CheckFolderTakesFiles(const std::string& folder)
{
  if (FileFaults* faults = InstalledFaults()) {
    if (const int answer = faults->FolderAccess(folder); answer >= 0)
      return answer;
  }
  // The effective ids are the ones a create is judged by.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int GetFolderFreeSpace(const std::string& folder, std::uint64_t* bytes)
{
  if (FileFaults* faults = InstalledFaults()) {
    if (const std::int64_t answer = faults->FolderSpace(folder); answer >= 0) {
      *bytes = static_cast<std::uint64_t>(answer);
      return 0;
    }
  }
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) != 0)
    return errno;
  // A file system that counts its files and has none left takes no file,
  // whatever its blocks; one that counts none makes them as it goes.
  if (fs.f_files != 0 && fs.f_favail == 0)
    *bytes = 0;
  else
    *bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return 0;
}
