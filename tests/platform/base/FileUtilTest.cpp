#include "platform/base/FileUtil.h"
#include "tests/InjectedFileFaults.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("fileutil") {}
};

void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const FileReplacer& replacer, const std::string& bytes)
{
  ASSERT_EQ(WriteFully(replacer.Descriptor(), bytes.data(), bytes.size()), 0);
}

mode_t PermissionsOf(const std::string& path)
{
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Hidden entries of the folder: what replacers leave.
std::vector<std::string> HiddenEntries(const TempFolder& dir)
{
  std::vector<std::string> names;
  for (const std::string& name : dir.Entries())
    if (name[0] == '.')
      names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// A process that writes `bytes` to `target` through a replacer and is
// killed before it commits, reaped: its process id names nobody now.
void KilledWhileWriting(const std::string& target, const std::string& bytes)
{
  pid_t child = ::fork();
  if (child == 0) {
    FileReplacer out;
    if (out.Begin(target) == 0 && out.Write(bytes.data(), bytes.size()) == 0)
      ::raise(SIGKILL);
    ::_exit(1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL);
}

// A process that holds a replacer of its target half written until told
// to commit (a byte on the pipe) or to give up (the pipe closed).
class LiveWriter {
public:
  explicit LiveWriter(const std::string& target)
  {
    int ready[2];
    if (::pipe(go_) != 0 || ::pipe(ready) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go_[1]);
      ::close(ready[0]);
      FileReplacer out;
      const bool begun = out.Begin(target) == 0 && out.Write("live", 4) == 0;
      if (::write(ready[1], begun ? "y" : "n", 1) != 1)
        ::_exit(2);
      char told = 0;
      const bool commit = begun && ::read(go_[0], &told, 1) == 1;
      ::_exit(commit && out.Commit() == 0 ? 0 : 1);
    }
    ::close(go_[0]);
    ::close(ready[1]);
    char answer = 0;
    begun_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LiveWriter() { Commit(false); }
  LiveWriter(const LiveWriter&) = delete;
  LiveWriter& operator=(const LiveWriter&) = delete;

  bool Begun() const { return begun_; }
  // True when the writer committed as told.
  bool Commit(bool commit = true)
  {
    if (pid_ <= 0)
      return false;
    const bool told = commit && ::write(go_[1], "c", 1) == 1;
    ::close(go_[1]);
    int wstatus = 0;
    const bool ended = ::waitpid(pid_, &wstatus, 0) == pid_;
    pid_ = -1;
    return told && ended && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
  }

private:
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool begun_ = false;
};

void Save(const std::string& target, const std::string& bytes)
{
  FileReplacer replacer;
  ASSERT_EQ(replacer.Begin(target), 0);
  Put(replacer, bytes);
  ASSERT_EQ(replacer.Commit(), 0);
}
} // namespace

TEST(FileReplacer, TargetChangesOnlyOnCommitAndKeepsItsPermissions)
{
  TempFolder dir;
  std::string target = dir.File("list.txt");
  WriteFile(target, "old");
  ::chmod(target.c_str(), 0640);

  FileReplacer replacer;
  ASSERT_EQ(replacer.Begin(target), 0);
  EXPECT_TRUE(replacer.IsWriting());
  Put(replacer, "new text");
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Count(), 2u);
  ASSERT_EQ(replacer.Finish(), 0);
  EXPECT_TRUE(replacer.IsFinished());
  EXPECT_EQ(ReadFile(target), "old");
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_FALSE(replacer.IsFinished());
  EXPECT_EQ(ReadFile(target), "new text");
  EXPECT_EQ(PermissionsOf(target), 0640u);
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(FileReplacer, DiscardAndDestructionLeaveTheTargetAlone)
{
  TempFolder dir;
  std::string target = dir.File("keep");
  WriteFile(target, "old");
  {
    FileReplacer replacer;
    ASSERT_EQ(replacer.Begin(target), 0);
    Put(replacer, "half");
    replacer.Discard();
    EXPECT_EQ(replacer.Descriptor(), -1);
    EXPECT_EQ(dir.Count(), 1u);
    ASSERT_EQ(replacer.Begin(target), 0);
    Put(replacer, "half");
    ASSERT_EQ(replacer.Finish(), 0);
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Count(), 1u);

  FileReplacer idle;
  EXPECT_EQ(idle.Commit(), EINVAL); // nothing begun, nothing replaced
  EXPECT_EQ(ReadFile(target), "old");
}

TEST(FileReplacer, RefusesTargetsItCannotReplace)
{
  TempFolder dir;
  fs::create_directory(dir.File("folder"));
  FileReplacer replacer;
  EXPECT_EQ(replacer.Begin(dir.File("missing/file")), ENOENT);
  EXPECT_EQ(replacer.Begin(dir.File("folder")), EISDIR);
  EXPECT_EQ(replacer.Begin(""), ENOENT);
  EXPECT_EQ(replacer.Begin("/dev/null"), EINVAL);
  EXPECT_FALSE(replacer.IsWriting());
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(FileReplacer, CanStartFromTheTargetsBytes)
{
  TempFolder dir;
  std::string target = dir.File("data");
  std::string big(200 * 1024, '\0'); // more than one copy chunk
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  WriteFile(target, big);

  FileReplacer replacer;
  ASSERT_EQ(replacer.Begin(target, true), 0);
  EXPECT_EQ(::lseek(replacer.Descriptor(), 0, SEEK_CUR), 0);
  Put(replacer, "HEAD");
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_EQ(ReadFile(target), "HEAD" + big.substr(4));

  std::string fresh = dir.File("fresh");
  ASSERT_EQ(replacer.Begin(fresh, true), 0);
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_EQ(ReadFile(fresh), "");
}

TEST(FileReplacer, ReplacesTheFileALinkNamesAndKeepsTheLink)
{
  TempFolder dir;
  std::string real = dir.File("real");
  std::string link = dir.File("link");
  WriteFile(real, "old");
  fs::create_symlink("real", link);

  FileReplacer replacer;
  ASSERT_EQ(replacer.Begin(link), 0);
  Put(replacer, "new");
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "new");
  EXPECT_EQ(dir.Count(), 2u);
}

TEST(FileReplacer, NewFilesTakeTheUmask)
{
  TempFolder dir;
  mode_t saved = ::umask(027);
  FileReplacer replacer;
  int begun = replacer.Begin(dir.File("new"));
  int committed = replacer.Commit();
  ::umask(saved);
  ASSERT_EQ(begun, 0);
  ASSERT_EQ(committed, 0);
  EXPECT_EQ(PermissionsOf(dir.File("new")), 0640u);
}

// A write cut short (a batch or a Save As killed) leaves its temporary file;
// the next save of that name removes it, but never what a live process is
// still writing, in this process or another.
// A save hurried away at a program's end may never be made again under its
// own name: the next save into the folder takes what its killed writer
// left, whatever that save's name; a live writer's file stays.
TEST(FileReplacer, ASaveRemovesTheTemporaryFilesOfKilledWritersInItsFolder)
{
  TempFolder dir;
  const std::string target = dir.File("b009.jpg");
  WriteFile(target, "old");
  KilledWhileWriting(target, std::string(100 * 1024, 'x'));
  const std::vector<std::string> killed = HiddenEntries(dir);
  ASSERT_EQ(killed.size(), 1u);
  // The same dead writer's file of another name.
  const std::string ownName = ".b009.jpg";
  WriteFile(dir.File(".b010.jpg" + killed[0].substr(ownName.size())), "another name");
  ASSERT_EQ(HiddenEntries(dir).size(), 2u);

  Save(dir.File("c.jpg"), "new");
  EXPECT_EQ(ReadFile(dir.File("c.jpg")), "new");
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(HiddenEntries(dir), std::vector<std::string>{});

  TempFolder live;
  const std::string held = live.File("b009.jpg");
  LiveWriter other(held);
  ASSERT_TRUE(other.Begun());
  const std::vector<std::string> writing = HiddenEntries(live);
  ASSERT_EQ(writing.size(), 1u);
  Save(live.File("c.jpg"), "new");
  EXPECT_EQ(HiddenEntries(live), writing);
  ASSERT_TRUE(other.Commit());
  EXPECT_EQ(ReadFile(held), "live");
  EXPECT_EQ(HiddenEntries(live), std::vector<std::string>{});
}

// Only a regular file of this user under the exact name a killed writer on
// this machine had (for whatever target) goes; whatever merely looks like
// one stays.
TEST(FileReplacer, LeavesWhatOnlyLooksLikeAnAbandonedTemporaryFile)
{
  TempFolder dir;
  const std::string target = dir.File("old.png");
  KilledWhileWriting(target, "cut short");
  const std::vector<std::string> left = HiddenEntries(dir);
  ASSERT_EQ(left.size(), 1u);
  std::smatch part;
  const std::regex shape(R"(\.old\.png\.qx([1-9][0-9]*)-([0-9a-f]{12})-([0-9a-v]{8})\.tmp)");
  ASSERT_TRUE(std::regex_match(left[0], part, shape)) << left[0];
  const std::string dead = part[1], machine = part[2], unique = part[3];
  const auto name = [&](const std::string& pid, const std::string& host, const std::string& tail) {
    return ".old.png.qx" + pid + '-' + host + '-' + tail + ".tmp";
  };
  std::string otherMachine = machine;
  otherMachine[0] = otherMachine[0] == '0' ? '1' : '0';
  ::unlink(dir.File(left[0]).c_str());

  const std::vector<std::string> lookAlikes = {
      name(std::to_string(::getpid()), machine, unique), // this process lives
      name("1", machine, unique),                        // so does init
      name(dead, otherMachine, unique),                  // its id means nothing here
      name('0' + dead, machine, unique),
      name("0", machine, unique),
      name("99999999999", machine, unique),
      name(dead, machine, unique + "0"),
      name(dead, machine, unique.substr(1)),
      name(dead, machine, "ABCDEFGH"),
      name(dead, "ABCDEF01", unique),
      name(dead, machine, unique) + ".bak",
      name(dead, machine, unique).substr(1),
      ".old.png.QX" + dead + '-' + machine + '-' + unique + ".tmp",
      ".old.png.0123456789ab.tmp", // an earlier run's, whose writer is unknown
  };
  for (const std::string& lookAlike : lookAlikes)
    WriteFile(dir.File(lookAlike), "theirs");
  // The exact name, but no file the program made.
  const std::string folder = name(dead, machine, "folder00");
  fs::create_directory(dir.File(folder));
  WriteFile(dir.File("elsewhere"), "linked");
  const std::string link = name(dead, machine, "link0000");
  fs::create_symlink("elsewhere", dir.File(link));
  const std::string foreign = name(dead, machine, "foreign0");
  WriteFile(dir.File(foreign), "another user's");
  const bool canGiveAway = ::chown(dir.File(foreign).c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0;
  if (!canGiveAway)
    ::unlink(dir.File(foreign).c_str());
  // And one that goes, to show the folder was looked through.
  const std::string abandoned = name(dead, machine, "gone0000");
  WriteFile(dir.File(abandoned), "abandoned");

  Save(target, "new");
  EXPECT_EQ(ReadFile(target), "new");
  for (const std::string& lookAlike : lookAlikes)
    EXPECT_EQ(ReadFile(dir.File(lookAlike)), "theirs") << lookAlike;
  EXPECT_TRUE(fs::is_directory(dir.File(folder)));
  EXPECT_TRUE(fs::is_symlink(dir.File(link)));
  EXPECT_EQ(ReadFile(dir.File("elsewhere")), "linked");
  if (canGiveAway) {
    EXPECT_TRUE(fs::exists(dir.File(foreign)));
  }
  EXPECT_FALSE(fs::exists(dir.File(abandoned)));
}

// A process id that names nobody: a child's, reaped.
pid_t DeadProcessId()
{
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  return child;
}

std::string HostName()
{
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

std::uint64_t PidSpace()
{
  struct stat space {};
  return ::stat("/proc/self/ns/pid", &space) == 0 ? space.st_ino : 0;
}

void AgeBy(const std::string& path, std::time_t seconds)
{
  const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Two machines of the same name share the number of their first process id
// space too: their temporary names differ by the machines' own ids, so a
// save on one never takes the other's live file in a shared folder for a
// killed writer's.
TEST(FileReplacer, AMachineOfTheSameNameKeepsItsTemporaryFiles)
{
  const std::string host = HostName();
  const std::uint64_t space = PidSpace();
  EXPECT_NE(TemporaryMachineTag(host, space, "0123456789abcdef0123456789abcdef"),
            TemporaryMachineTag(host, space, "fedcba9876543210fedcba9876543210"));
  EXPECT_NE(TemporaryMachineTag("ab", space, "c"), TemporaryMachineTag("a", space, "bc"));

  // The names written here carry this machine's id.
  std::string machineId;
  std::ifstream("/etc/machine-id") >> machineId;
  TempFolder dir;
  LiveWriter writing(dir.File("a.jpg"));
  ASSERT_TRUE(writing.Begun());
  const std::vector<std::string> live = HiddenEntries(dir);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_NE(live[0].find('-' + TemporaryMachineTag(host, space, machineId) + '-'), std::string::npos) << live[0];
  ASSERT_TRUE(writing.Commit());

  // Another machine's, whose writer's id names nobody here.
  const std::string theirs = ".b.jpg.qx" + std::to_string(DeadProcessId()) + '-' +
                             TemporaryMachineTag(host, space, machineId + "0") + "-abcdefgh.tmp";
  WriteFile(dir.File(theirs), "theirs");
  Save(dir.File("b.jpg"), "mine");
  EXPECT_EQ(ReadFile(dir.File(theirs)), "theirs");
  EXPECT_EQ(ReadFile(dir.File("b.jpg")), "mine");
}

// Older builds named only the host and the process id space: such a file
// whose writer is gone here may still be another machine's live one, so it
// goes only once nobody has written to it for a day; another host's stays.
TEST(FileReplacer, AnOlderBuildsLeftoverGoesOnceNobodyWritesToIt)
{
  // The machine part those builds wrote: FNV-1a of the host's name and the
  // eight bytes of the space's number, as eight hex digits.
  const auto olderTag = [](const std::string& host) {
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](unsigned char c) {
      hash ^= c;
      hash *= 16777619u;
    };
    for (const char c : host)
      mix(static_cast<unsigned char>(c));
    const std::uint64_t space = PidSpace();
    for (int shift = 0; shift < 64; shift += 8)
      mix(static_cast<unsigned char>(space >> shift));
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return std::string(text);
  };
  const std::string dead = std::to_string(DeadProcessId());
  const auto name = [&](const std::string& tag, const std::string& unique) {
    return ".c.jpg.qx" + dead + '-' + tag + '-' + unique + ".tmp";
  };
  TempFolder dir;
  const std::string stale = name(olderTag(HostName()), "stale000");
  const std::string fresh = name(olderTag(HostName()), "fresh000");
  const std::string elsewhere = name(olderTag(HostName() + "x"), "other000");
  for (const std::string& file : {stale, fresh, elsewhere})
    WriteFile(dir.File(file), "older");
  AgeBy(dir.File(stale), 25 * 60 * 60);
  AgeBy(dir.File(fresh), 60);
  AgeBy(dir.File(elsewhere), 25 * 60 * 60);

  Save(dir.File("c.jpg"), "new");
  EXPECT_FALSE(fs::exists(dir.File(stale)));
  EXPECT_TRUE(fs::exists(dir.File(fresh)));
  EXPECT_TRUE(fs::exists(dir.File(elsewhere)));
}

// A batch into a folder of thousands of files must not read the folder for
// every picture: it is read at the first save into it in a run, and what a
// killed earlier run left there goes at the save of its name all the same.
TEST(FileReplacer, ReadsAFolderForLeftoversOnceARun)
{
  struct CountedListings : FileFaults {
    int BeforeCreate(const std::string&) override { return 0; }
    int BeforeWrite(const std::string&, std::size_t) override { return 0; }
    int BeforeReplace(const std::string&) override { return 0; }
    int BeforeList(const std::string& folder) override
    {
      ++listings[folder];
      return folder == unreadable ? EACCES : 0;
    }
    std::map<std::string, int> listings;
    std::string unreadable;
  };
  TempFolder big, other, unreadable;
  const std::string target = big.File("p0099.jpg");
  KilledWhileWriting(target, "cut short");
  ASSERT_EQ(HiddenEntries(big).size(), 1u);

  CountedListings counted;
  counted.unreadable = unreadable.Path().string();
  SetFileFaultsForTesting(&counted);
  for (int i = 0; i < 100; ++i)
    Save(big.File("p" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + ".jpg"), "picture");
  Save(other.File("a.jpg"), "a");
  Save(other.File("b.jpg"), "b");
  // A folder that cannot be read still takes its files.
  Save(unreadable.File("a.jpg"), "a");
  Save(unreadable.File("b.jpg"), "b");
  SetFileFaultsForTesting(nullptr);

  EXPECT_EQ(counted.listings[big.Path().string()], 1);
  EXPECT_EQ(counted.listings[other.Path().string()], 1);
  EXPECT_EQ(ReadFile(unreadable.File("b.jpg")), "b");
  EXPECT_EQ(ReadFile(target), "picture");
  EXPECT_EQ(HiddenEntries(big), std::vector<std::string>{});
}

// The check whether a folder takes any more bytes writes one where nobody
// sees it and leaves nothing behind.
TEST(FileUtil, TheRoomCheckLeavesNothingInTheFolder)
{
  TempFolder dir;
  WriteFile(dir.File("photo.jpg"), "x");
  EXPECT_EQ(CheckFolderTakesData(dir.Path().string()), 0);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(CheckFolderTakesData(dir.File("missing")), ENOENT);
}

// Where the file system makes no file without a name (a network share), the
// check writes to a named file and removes the name; where a share keeps the
// name of an open file, it goes once the file is closed. On every road the
// answer is the room's, a full disk's or a spent quota's alike, and nothing
// stays behind.
TEST(FileUtil, TheRoomCheckAnswersOnEveryRoadAndLeavesNothing)
{
  for (const bool namelessRefused : {false, true}) {
    for (const int removeOpenError : {0, EBUSY}) {
      for (const int roomError : {0, ENOSPC, EDQUOT}) {
        SCOPED_TRACE(std::string(namelessRefused ? "named" : "nameless") + ", removal while open " +
                     (removeOpenError ? "refused" : "taken") + ", room " + std::to_string(roomError));
        TempFolder dir;
        WriteFile(dir.File("photo.jpg"), "x");
        InjectedFileFaults faults(dir.Path().string());
        faults.namelessRefused = namelessRefused;
        faults.removeOpenError = removeOpenError;
        if (roomError != 0)
          faults.FillAfter(0, roomError);
        EXPECT_EQ(CheckFolderTakesData(dir.Path().string()), roomError);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"photo.jpg"});
      }
    }
  }
}

// A run killed while its room check's file still had its name leaves it;
// the next run's first save into the folder removes it, whatever it saves.
TEST(FileReplacer, ASaveRemovesWhatAKilledRoomCheckLeft)
{
  TempFolder dir;
  // The temporary name of "room" is the one the check's file takes.
  KilledWhileWriting(dir.File("room"), "x");
  ASSERT_EQ(HiddenEntries(dir).size(), 1u);
  Save(dir.File("a.jpg"), "a");
  EXPECT_EQ(HiddenEntries(dir), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(dir.File("a.jpg")), "a");
}

TEST(FileUtil, WholeReadsGatherPiecesUntilTheEnd)
{
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(WriteFully(fds[1], "abc", 3), 0);
  ASSERT_EQ(WriteFully(fds[1], "de", 2), 0);
  ::close(fds[1]);
  char buffer[10];
  std::size_t done = 99;
  EXPECT_EQ(ReadFully(fds[0], buffer, sizeof buffer, &done), 0);
  EXPECT_EQ(std::string(buffer, done), "abcde");
  ::close(fds[0]);

  // A failure is told apart from the end of the data.
  EXPECT_EQ(ReadFully(fds[0], buffer, sizeof buffer, &done), EBADF);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(WriteFully(fds[1], "x", 1), EBADF);
}

TEST(FileUtil, ReadOnlyIsTheOwnersWriteBit)
{
  TempFolder dir;
  std::string path = dir.File("f");
  WriteFile(path, "x");
  EXPECT_FALSE(IsReadOnlyFile(path.c_str()));
  ::chmod(path.c_str(), 0444);
  EXPECT_TRUE(IsReadOnlyFile(path.c_str()));
  EXPECT_FALSE(IsReadOnlyFile(dir.File("missing").c_str()));
  EXPECT_FALSE(IsReadOnlyFile(nullptr));
}
