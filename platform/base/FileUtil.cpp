#include "platform/base/FileUtil.h"

#include "platform/base/ReadOpen.h"
#include "platform/base/SystemError.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

int ReadFileFully(int fd, const std::string& path, void* buffer, std::size_t count, std::size_t* done)
{
  if (FileFaults* faults = InstalledFaults()) {
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (const int error = faults->BeforeRead(path, offset < 0 ? 0 : static_cast<std::uint64_t>(offset), count)) {
      *done = 0;
      return error;
    }
  }
  return ReadFully(fd, buffer, count, done);
}

void SetFileFaultsForTesting(FileFaults* faults)
{
  gFileFaults.store(faults, std::memory_order_release);
}

FileFaults* InstalledFileFaults()
{
  return InstalledFaults();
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
constexpr char kTemporaryDigits[] = "0123456789abcdefghijklmnopqrstuv";
constexpr char kTemporarySuffix[] = ".tmp";
// Names since the writer's process and machine went into them:
// ".<target>.qx<pid>-<machine>-<unique>.tmp".
constexpr char kTemporaryMarker[] = "qx";
constexpr int kTemporaryMachineLength = 12;
constexpr int kTemporaryUniqueLength = 8;
// Names of builds whose machine part said only the host's name and the
// process id space, which another machine of that name shares.
constexpr int kHostTemporaryMachineLength = 8;
// Such a file is taken for this machine's only once nobody has written to
// it for longer than any save takes.
constexpr std::time_t kHostTemporaryStaleSeconds = 24 * 60 * 60;
// Earlier names carried neither: ".<target>.<12 digits>.tmp".
constexpr int kOldTemporaryUniqueLength = 12;
// The target whose temporary name the room check's file takes.
constexpr char kRoomProbeName[] = "room";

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

std::string HostName()
{
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0)
    host[0] = '\0';
  return host;
}

// The first process id space keeps its number across restarts of the
// machine, so a killed write is still found as stale after a reboot.
std::uint64_t PidSpace()
{
  struct stat space;
  return ::stat("/proc/self/ns/pid", &space) == 0 ? space.st_ino : 0;
}

// The machine's own id, set once when the system was installed: two
// machines that share a name (and the first process id space's number, as
// every machine does) still differ in it. Empty where there is none.
std::string MachineId()
{
  const int fd = OpenFileForReading("/etc/machine-id");
  if (fd < 0)
    return std::string();
  char text[64] = {};
  std::size_t got = 0;
  ReadFully(fd, text, sizeof text, &got);
  ::close(fd);
  std::size_t length = 0;
  while (length < got && std::isxdigit(static_cast<unsigned char>(text[length])))
    ++length;
  return std::string(text, length);
}

std::string HexDigits(std::uint64_t value, int count)
{
  std::string text(static_cast<std::size_t>(count), '0');
  for (int i = count - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
  return text;
}

// Where a process id means something: this machine, and the process id
// space this process lives in. A folder may be shared over the network or
// with a sandbox, where the same id names another program or none at all.
const std::string& MachineTag()
{
  static const std::string tag = TemporaryMachineTag(HostName(), PidSpace(), MachineId());
  return tag;
}

// The machine part of older builds' names: the host's name and the process
// id space only.
const std::string& HostTag()
{
  static const std::string tag = [] {
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](unsigned char c) {
      hash ^= c;
      hash *= 16777619u;
    };
    for (const char c : HostName())
      mix(static_cast<unsigned char>(c));
    const std::uint64_t spaceId = PidSpace();
    for (int shift = 0; shift < 64; shift += 8)
      mix(static_cast<unsigned char>(spaceId >> shift));
    return HexDigits(hash, kHostTemporaryMachineLength);
  }();
  return tag;
}

std::string TemporaryPrefixFor(const std::string& base)
{
  return '.' + base.substr(0, kTemporaryBaseLength) + '.';
}

// A hidden name beside the target that says whose temporary file it is and
// which process writes it, short enough to fit the folder's name limit
// whatever the target is called.
std::string TemporaryNameFor(const std::string& target)
{
  static std::atomic<std::uint32_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t unique = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(counter++) << 20);
  std::string name = FolderOf(target);
  if (name != "/")
    name += '/';
  name += TemporaryPrefixFor(BaseNameOf(target));
  name += kTemporaryMarker;
  name += std::to_string(::getpid());
  name += '-';
  name += MachineTag();
  name += '-';
  for (int i = 0; i < kTemporaryUniqueLength; ++i, unique >>= 5)
    name += kTemporaryDigits[unique & 31];
  name += kTemporarySuffix;
  return name;
}

bool AllOf(const std::string& text, std::size_t from, std::size_t count, const char* digits)
{
  if (from + count > text.size())
    return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] == '\0' || !std::strchr(digits, text[i]))
      return false;
  }
  return true;
}

// What a name in the folder says of its writer when it is a temporary file
// of the target named `base`.
struct TemporaryName {
  enum class Kind { NotOurs, Old, Current } kind = Kind::NotOurs;
  pid_t writer = 0;
  bool thisMachine = false;
  // Written by an older build, whose machine part could be another
  // machine's of the same name.
  bool hostOnly = false;
};

TemporaryName ParseTemporaryName(const std::string& entry, const std::string& base)
{
  TemporaryName parsed;
  const std::string prefix = TemporaryPrefixFor(base);
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  if (entry.size() <= prefix.size() + suffix || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix, suffix, kTemporarySuffix) != 0)
    return parsed;
  const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix);
  if (middle.size() == kOldTemporaryUniqueLength && AllOf(middle, 0, middle.size(), kTemporaryDigits)) {
    parsed.kind = TemporaryName::Kind::Old;
    return parsed;
  }

  // "qx" <pid> "-" <machine> "-" <unique>, the pid as getpid() printed it;
  // the machine part as long as this build writes it, or as older ones did.
  const std::size_t marker = sizeof kTemporaryMarker - 1;
  if (middle.size() <= marker || middle.compare(0, marker, kTemporaryMarker) != 0)
    return parsed;
  for (const std::size_t machineLength : {kTemporaryMachineLength, kHostTemporaryMachineLength}) {
    const std::size_t tail = 1 + machineLength + 1 + kTemporaryUniqueLength;
    if (middle.size() <= marker + tail)
      continue;
    const std::size_t pidLength = middle.size() - marker - tail;
    if (pidLength > 10 || middle[marker] == '0' || !AllOf(middle, marker, pidLength, "0123456789"))
      continue;
    const std::size_t machine = marker + pidLength + 1;
    const std::size_t unique = machine + machineLength + 1;
    if (middle[machine - 1] != '-' || middle[unique - 1] != '-' ||
        !AllOf(middle, machine, machineLength, "0123456789abcdef") ||
        !AllOf(middle, unique, kTemporaryUniqueLength, kTemporaryDigits))
      continue;
    const unsigned long long pid = std::stoull(middle.substr(marker, pidLength));
    if (pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()))
      return parsed;
    parsed.kind = TemporaryName::Kind::Current;
    parsed.writer = static_cast<pid_t>(pid);
    parsed.hostOnly = machineLength == kHostTemporaryMachineLength;
    parsed.thisMachine = middle.compare(machine, machineLength, parsed.hostOnly ? HostTag() : MachineTag()) == 0;
    return parsed;
  }
  return parsed;
}

// The names in the folder of `file` that `keep` does not keep of those
// that are temporary files of it, each with the folder in front.
template <typename Keep> std::vector<std::string> TemporaryFilesOf(const std::string& file, Keep keep)
{
  const std::string folder = FolderOf(file);
  const std::string base = BaseNameOf(file);
  const std::string prefix = folder == "/" ? folder : folder + '/';
  std::vector<std::string> found;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing)
    return found;
  while (const dirent* entry = ::readdir(listing)) {
    // Most entries are the folder's photographs: only hidden names can be ours.
    if (entry->d_name[0] != '.')
      continue;
    const std::string name = entry->d_name;
    const TemporaryName parsed = ParseTemporaryName(name, base);
    if (parsed.kind != TemporaryName::Kind::NotOurs && !keep(prefix + name, parsed))
      found.push_back(prefix + name);
  }
  ::closedir(listing);
  return found;
}

// What a listing of a folder found: the temporary files there whose writers
// were other processes on this machine, by name. Only a killed run leaves
// such a file, and it was killed before this run looked, so one look at a
// folder serves every later save into it; a save takes those whose writers
// have gone.
struct ListedFolder {
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> leftovers;
};

std::mutex gListedLock;

std::map<std::string, ListedFolder>& ListedFolders()
{
  static auto* folders = new std::map<std::string, ListedFolder>;
  return *folders;
}

// The leftovers of the folder that other processes of this machine wrote,
// or false when the folder cannot be listed.
bool ListLeftovers(const std::string& folder, std::vector<std::string>* leftovers)
{
  if (FileFaults* faults = InstalledFaults())
    if (faults->BeforeList(folder) != 0)
      return false;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing)
    return false;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    // Most entries are the folder's photographs: only hidden names can be ours.
    if (entry->d_name[0] != '.')
      continue;
    const std::string name = entry->d_name;
    // The marker cannot occur in the process id, machine or unique parts.
    const std::size_t marker = name.rfind(std::string(".") + kTemporaryMarker);
    if (marker == std::string::npos || marker < 2)
      continue;
    const TemporaryName parsed = ParseTemporaryName(name, name.substr(1, marker - 1));
    if (parsed.kind == TemporaryName::Kind::Current && parsed.thisMachine && parsed.writer != self)
      leftovers->push_back(name);
  }
  ::closedir(listing);
  return true;
}

// Removes the temporary files in the folder of `target` that nothing will
// finish, of whatever name, made by this user's earlier run of the program on
// this machine, in this process id space, whose process has gone. The folder
// is read at the first save into it in this run; what it held then is
// remembered.
void RemoveAbandonedTemporaryFilesOf(const std::string& target)
{
  const std::string folder = FolderOf(target);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0)
    return;
  const std::lock_guard<std::mutex> hold(gListedLock);
  std::map<std::string, ListedFolder>& folders = ListedFolders();
  auto listed = folders.find(folder);
  // A folder made anew under the same path is another folder.
  if (listed != folders.end() && (listed->second.device != st.st_dev || listed->second.inode != st.st_ino)) {
    folders.erase(listed);
    listed = folders.end();
  }
  if (listed == folders.end()) {
    ListedFolder found{st.st_dev, st.st_ino, {}};
    if (!ListLeftovers(folder, &found.leftovers))
      return;
    listed = folders.emplace(folder, std::move(found)).first;
  }

  const std::string prefix = folder == "/" ? folder : folder + '/';
  std::vector<std::string>& leftovers = listed->second.leftovers;
  const uid_t user = ::geteuid();
  // Every dead writer's file goes at the next save into the folder, whatever
  // that save's name: a save hurried away at a program's end may never be
  // made again under its own. Each name was found as that of a temporary
  // file of the name it carries.
  std::erase_if(leftovers, [&](const std::string& name) {
    const std::size_t marker = name.rfind(std::string(".") + kTemporaryMarker);
    const TemporaryName parsed = ParseTemporaryName(name, name.substr(1, marker - 1));
    if (parsed.kind == TemporaryName::Kind::NotOurs)
      return false;
    // A live process of another program holding that id only keeps the
    // file a while longer.
    if (::kill(parsed.writer, 0) == 0 || errno != ESRCH)
      return false;
    // Only a regular file of this user goes; whatever merely looks like one
    // is forgotten, as is a file gone meanwhile.
    const std::string path = prefix + name;
    struct stat file;
    if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != user)
      return true;
    // An older build's file may be a live one of another machine of this
    // name, where its writer lives on: it goes once nobody writes to it.
    if (parsed.hostOnly && file.st_mtime > std::time(nullptr) - kHostTemporaryStaleSeconds)
      return false;
    ::unlink(path.c_str());
    return true;
  });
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

std::string TemporaryMachineTag(const std::string& host, std::uint64_t pidSpace, const std::string& machineId)
{
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](unsigned char c) {
    hash ^= c;
    hash *= 1099511628211ull;
  };
  for (const char c : host)
    mix(static_cast<unsigned char>(c));
  // Apart, so that no host name runs into the parts after it.
  mix(0);
  for (int shift = 0; shift < 64; shift += 8)
    mix(static_cast<unsigned char>(pidSpace >> shift));
  for (const char c : machineId)
    mix(static_cast<unsigned char>(c));
  return HexDigits(hash, kTemporaryMachineLength);
}

void RemoveTemporaryFilesOf(const std::string& target)
{
  const auto keepNone = [](const std::string&, const TemporaryName&) { return false; };
  for (const std::string& path : TemporaryFilesOf(ReplacedFile(target), keepNone))
    ::unlink(path.c_str());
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

  // Before the new file takes room: a full disk may be full of them.
  RemoveAbandonedTemporaryFilesOf(target_);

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
    int from = OpenFileForReading(target_);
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

namespace {

thread_local const std::atomic<bool>* tCommitGate = nullptr;

bool CommitDisowned()
{
  return tCommitGate && tCommitGate->load(std::memory_order_acquire);
}

} // namespace

void SetThreadCommitGate(const std::atomic<bool>* disowned)
{
  tCommitGate = disowned;
}

int FileReplacer::Commit()
{
  // Asked again after the flush, which is where a write to a disk that
  // stopped answering waits.
  if (!CommitDisowned())
    if (int error = Finish())
      return error;
  if (CommitDisowned()) {
    Discard();
    return ECANCELED;
  }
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

int CheckFolderTakesData(const std::string& folder)
{
  // Named as a replacer's temporary file, so that a run killed in between
  // leaves nothing the next one does not know.
  const std::string named = TemporaryNameFor((folder == "/" ? folder : folder + '/') + kRoomProbeName);
  // Injected faults answer before anything is made, so that they answer
  // for a folder that exists only in a test's mind too.
  FileFaults* const faults = InstalledFaults();
  if (faults) {
    if (const int error = faults->BeforeCreate(named))
      return error;
    if (const int error = faults->BeforeWrite(named, 1))
      return error;
  }
  // A file without a name where the file system makes one; elsewhere a
  // named one, its name removed before it takes any room.
  int fd = -1;
  if (faults && faults->NamelessFilesRefused(folder))
    errno = EOPNOTSUPP;
  else
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  bool nameLeft = false;
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const int refused = faults ? faults->BeforeRemoveOpen(named) : 0;
      // Some shares keep the name of a file that is open; it goes once the
      // file is closed.
      nameLeft = refused != 0 || ::unlink(named.c_str()) != 0;
    }
  }
  if (fd < 0)
    return errno;
  // Some file systems take the room only when the byte goes to the disk,
  // some (a network share) only tell when the file is closed.
  int error = WriteFully(fd, "", 1);
  if (!error && ::fsync(fd) != 0)
    error = errno;
  if (::close(fd) != 0 && !error)
    error = errno;
  // Should this fail too, the next run's first save into the folder finds
  // the file as a killed writer's.
  if (nameLeft)
    ::unlink(named.c_str());
  return error;
}
