#include "platform/base/Registry.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/FileUtil.h"
#include "platform/base/ReadOpen.h"
#include "platform/base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file format, one item per line:
//
//   Quillix settings 1
//   [HKEY_CURRENT_USER\Software\Example\Window]
//   "Width"=dword:00000280
//   "Title"=sz:"Holiday \"2009\"\n"
//   "Blob"=hex(3):01,ff,00
//   end
//
// Names and strings are quoted with \\ \" \n \r \t and \xHH escapes for the
// other control bytes; every other byte is written as it is. dword: is used
// for a REG_DWORD of exactly four bytes, sz: for REG_SZ, hex(type): for
// everything else. Blank lines and lines starting with '#' are skipped. The
// closing "end" tells a complete file from a cut-off one.
constexpr const char kHeader[] = "Quillix settings 1";
constexpr const char kTrailer[] = "end";
constexpr const char kFileName[] = "settings.txt";
constexpr const char kLockName[] = "settings.lock";
// Far beyond any settings the program writes; a larger file is not ours.
constexpr std::size_t kMaxFileBytes = 16u << 20;

const char* const kCurrentUser = "HKEY_CURRENT_USER";
const char* const kLocalMachine = "HKEY_LOCAL_MACHINE";
const char* const kClassesRoot = "HKEY_CLASSES_ROOT";

struct Value {
  DWORD type = REG_NONE;
  std::string bytes;
};

struct Key {
  std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;
  std::map<std::string, Value, NoCaseLess> values;
};

// Root name first, then the key names below it.
using KeyPath = std::vector<std::string>;

// What this process changed since its last write, replayed over the file's
// contents when it writes.
struct Change {
  KeyPath path;
  // Only the key is created when this is empty.
  std::optional<std::pair<std::string, Value>> value;
};

struct OpenKey {
  KeyPath path;
  REGSAM access = 0;
  // Closing the handle writes the store.
  bool changed = false;
};

struct Store {
  std::mutex lock;
  bool loaded = false;
  std::string folder;
  std::string file;
  // False once the file could not be read, or could not be set aside: what is
  // in it must not be replaced by what this process knows.
  bool writable = true;
  Key tree;
  std::vector<Change> pending;
  std::unordered_map<std::uintptr_t, OpenKey> handles;
  std::uintptr_t nextHandle = 0x100;
  bool exitFlushRegistered = false;
  // Open batches: closing a handle leaves its changes for the batch's end.
  int batchDepth = 0;
  // Why nothing can be written, for the one report of it.
  std::string unwritableReason;
  // A failed write is reported once per loaded store; later attempts fail as
  // quietly as the first one loudly.
  bool toldNotWritten = false;
  std::vector<SettingsStoreNotice> notices;
};

// Never destroyed: objects destroyed at exit save their settings, and must
// find the store still there.
Store& TheStore()
{
  static Store* store = new Store;
  return *store;
}

void Warn(const std::string& text)
{
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

// --- Key tree ---------------------------------------------------------------

Key* FindKey(Key& tree, const KeyPath& path)
{
  Key* key = &tree;
  for (const std::string& name : path) {
    auto it = key->subkeys.find(name);
    if (it == key->subkeys.end())
      return nullptr;
    key = it->second.get();
  }
  return key;
}

Key& EnsureKey(Key& tree, const KeyPath& path)
{
  Key* key = &tree;
  for (const std::string& name : path) {
    std::unique_ptr<Key>& slot = key->subkeys[name];
    if (!slot)
      slot = std::make_unique<Key>();
    key = slot.get();
  }
  return *key;
}

void EnsureRoots(Key& tree)
{
  EnsureKey(tree, {kCurrentUser});
  EnsureKey(tree, {kLocalMachine});
}

void Apply(Key& tree, const Change& change)
{
  Key& key = EnsureKey(tree, change.path);
  if (change.value)
    key.values[change.value->first] = change.value->second;
}

// --- Writing the text form ----------------------------------------------------

void AppendHexByte(std::string& out, char byte)
{
  static const char kHexDigits[] = "0123456789abcdef";
  out += kHexDigits[static_cast<unsigned char>(byte) >> 4];
  out += kHexDigits[static_cast<unsigned char>(byte) & 15];
}

void AppendQuoted(std::string& out, const std::string& text)
{
  out += '"';
  for (char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        out += "\\x";
        AppendHexByte(out, c);
      } else {
        out += c;
      }
    }
  }
  out += '"';
}

void AppendValue(std::string& out, const std::string& name, const Value& value)
{
  AppendQuoted(out, name);
  out += '=';
  if (value.type == REG_DWORD && value.bytes.size() == 4) {
    DWORD number = 0;
    for (int i = 3; i >= 0; --i)
      number = (number << 8) | static_cast<unsigned char>(value.bytes[static_cast<std::size_t>(i)]);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(number));
    out += "dword:";
    out += digits;
  } else if (value.type == REG_SZ) {
    out += "sz:";
    AppendQuoted(out, value.bytes);
  } else {
    out += "hex(" + std::to_string(value.type) + "):";
    for (std::size_t i = 0; i < value.bytes.size(); ++i) {
      if (i > 0)
        out += ',';
      AppendHexByte(out, value.bytes[i]);
    }
  }
  out += '\n';
}

void AppendKey(std::string& out, const std::string& path, const Key& key)
{
  out += '[';
  out += path;
  out += "]\n";
  for (const auto& [name, value] : key.values)
    AppendValue(out, name, value);
  for (const auto& [name, subkey] : key.subkeys)
    AppendKey(out, path + '\\' + name, *subkey);
}

std::string Serialise(const Key& tree)
{
  std::string out = kHeader;
  out += '\n';
  for (const auto& [name, root] : tree.subkeys)
    AppendKey(out, name, *root);
  out += kTrailer;
  out += '\n';
  return out;
}

// --- Reading the text form ----------------------------------------------------

int HexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  c = ToLowerAscii(c);
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

class LineReader {
public:
  explicit LineReader(const std::string& line) : line_(line) {}

  bool AtEnd() const { return pos_ == line_.size(); }
  bool Take(const char* literal)
  {
    std::size_t n = std::strlen(literal);
    if (line_.compare(pos_, n, literal) != 0)
      return false;
    pos_ += n;
    return true;
  }
  bool Quoted(std::string& out)
  {
    if (!Take("\""))
      return false;
    out.clear();
    while (pos_ < line_.size()) {
      char c = line_[pos_++];
      if (c == '"')
        return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= line_.size())
        return false;
      char e = line_[pos_++];
      switch (e) {
      case '\\':
      case '"':
        out += e;
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        char byte;
        if (!HexByte(byte))
          return false;
        out += byte;
        break;
      }
      default:
        return false;
      }
    }
    return false;
  }
  bool HexByte(char& out)
  {
    if (pos_ + 1 >= line_.size())
      return false;
    int high = HexValue(line_[pos_]);
    int low = HexValue(line_[pos_ + 1]);
    if (high < 0 || low < 0)
      return false;
    out = static_cast<char>(high * 16 + low);
    pos_ += 2;
    return true;
  }
  bool Decimal(DWORD& out)
  {
    std::size_t start = pos_;
    std::uint64_t number = 0;
    while (pos_ < line_.size() && line_[pos_] >= '0' && line_[pos_] <= '9' && number <= 0xFFFFFFFFu)
      number = number * 10 + static_cast<unsigned>(line_[pos_++] - '0');
    if (pos_ == start || number > 0xFFFFFFFFu)
      return false;
    out = static_cast<DWORD>(number);
    return true;
  }

private:
  const std::string& line_;
  std::size_t pos_ = 0;
};

bool ParseValue(const std::string& line, std::string& name, Value& value)
{
  LineReader in(line);
  if (!in.Quoted(name) || !in.Take("="))
    return false;
  value.bytes.clear();
  if (in.Take("dword:")) {
    char bytes[4];
    for (int i = 3; i >= 0; --i) {
      if (!in.HexByte(bytes[i]))
        return false;
    }
    value.type = REG_DWORD;
    value.bytes.assign(bytes, 4);
  } else if (in.Take("sz:")) {
    value.type = REG_SZ;
    if (!in.Quoted(value.bytes))
      return false;
  } else if (in.Take("hex(")) {
    if (!in.Decimal(value.type) || !in.Take("):"))
      return false;
    for (bool first = true; !in.AtEnd(); first = false) {
      char byte;
      if ((!first && !in.Take(",")) || !in.HexByte(byte))
        return false;
      value.bytes += byte;
    }
  } else {
    return false;
  }
  return in.AtEnd();
}

bool ValidKeyName(const std::string& name)
{
  if (name.empty())
    return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
      return false;
  }
  return true;
}

KeyPath SplitPath(const std::string& path)
{
  KeyPath parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Fills `tree` from the text of a store file, line by line: a line that does
// not read is left out and costs no more than the value it held (a key line
// that does not read, the values below it). False when anything was left
// out, with `problem` saying what and where. A text that is not a store file
// of this program gives nothing at all.
bool Parse(const std::string& text, Key& tree, std::string& problem)
{
  std::size_t pos = 0;
  int lineNumber = 0;
  bool sawHeader = false;
  bool sawTrailer = false;
  bool lastLineCut = false;
  Key* current = nullptr;
  int damagedLines = 0;
  std::string firstDamage;
  const auto damaged = [&](int number, const char* what) {
    if (damagedLines++ == 0)
      firstDamage = "line " + std::to_string(number) + ": " + what;
  };
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    ++lineNumber;
    if (end == std::string::npos) {
      // Left out whole: a value cut inside hex(...) could still read, a few
      // bytes short.
      lastLineCut = true;
      damaged(lineNumber, "the last line is cut off");
      break;
    }
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Files edited by hand on another system may carry CR LF.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;

    if (!sawHeader) {
      if (line != kHeader) {
        tree = Key();
        problem = "line " + std::to_string(lineNumber) + ": not a settings file of this program";
        return false;
      }
      sawHeader = true;
    } else if (sawTrailer) {
      // Whatever follows the end was never part of the file written.
      damaged(lineNumber, "text after the end");
      break;
    } else if (line == kTrailer) {
      sawTrailer = true;
    } else if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
      KeyPath path = SplitPath(line.substr(1, line.size() - 2));
      current = nullptr;
      if (path.empty()) {
        damaged(lineNumber, "an empty key path");
        continue;
      }
      if (!std::all_of(path.begin(), path.end(), ValidKeyName)) {
        damaged(lineNumber, "a key name with control characters");
        continue;
      }
      current = &EnsureKey(tree, path);
    } else {
      std::string name;
      Value value;
      if (!ParseValue(line, name, value))
        damaged(lineNumber, "not a key or value line");
      else if (!current)
        damaged(lineNumber, "a value outside any key");
      else
        current->values[name] = std::move(value);
    }
  }
  if (!sawHeader) {
    tree = Key();
    problem = lastLineCut ? firstDamage : "the file is empty";
    return false;
  }
  if (damagedLines == 0 && sawTrailer)
    return true;
  problem = firstDamage;
  if (damagedLines > 1)
    problem += ", and " + std::to_string(damagedLines - 1) + (damagedLines == 2 ? " more line" : " more lines");
  if (!sawTrailer && !lastLineCut)
    problem += std::string(problem.empty() ? "" : "; ") + "the file is cut off before its end";
  return false;
}

// --- The file -----------------------------------------------------------------

std::string ConfigFolder()
{
  const char* own = std::getenv("QUILLIX_CONFIG_DIR");
  if (own && *own)
    return own;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')
    return std::string(xdg) + "/quillix";
  const char* home = std::getenv("HOME");
  std::string homeFolder = home && *home ? home : "";
  if (homeFolder.empty()) {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
      homeFolder = found->pw_dir;
  }
  if (homeFolder.empty())
    return "";
  return homeFolder + "/.config/quillix";
}

// Creates the folder and its missing parents, private to the user.
int MakeFolders(const std::string& folder)
{
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      return errno;
    if (slash == std::string::npos)
      return 0;
  }
}

// Holds the store's advisory lock, which every process takes before it reads
// the file to change it and while it replaces it.
class FileLock {
public:
  explicit FileLock(const std::string& folder)
  {
    std::string path = folder + '/' + kLockName;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~FileLock()
  {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  int fd_ = -1;
};

enum class ReadResult { Read, Missing, Damaged, Unreadable };

ReadResult ReadFile(const std::string& path, std::string& text, std::string& problem)
{
  int fd = OpenFileForReading(path);
  if (fd < 0) {
    if (errno == ENOENT)
      return ReadResult::Missing;
    // A folder is as much no settings file as a FIFO is.
    problem = SystemErrorText(errno == EISDIR ? kNotRegularFile : errno);
    return ReadResult::Unreadable;
  }
  ReadResult result = ReadResult::Read;
  // Read to the end rather than to the size fstat gave, up to the limit.
  char chunk[64 * 1024];
  for (;;) {
    std::size_t got = 0;
    if (int error = ReadFully(fd, chunk, sizeof chunk, &got)) {
      problem = SystemErrorText(error);
      result = ReadResult::Unreadable;
      break;
    }
    if (text.size() + got > kMaxFileBytes) {
      problem = "the file is far too large";
      result = ReadResult::Damaged;
      break;
    }
    text.append(chunk, got);
    if (got < sizeof chunk)
      break;
  }
  ::close(fd);
  return result;
}

int WriteText(const std::string& path, const std::string& text)
{
  // The file may hold passwords: the user's alone, whatever it was before.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) != 0600)
    ::chmod(path.c_str(), 0600);
  FileReplacer out;
  if (int error = out.Begin(path))
    return error;
  if (::fchmod(out.Descriptor(), 0600) != 0)
    return errno;
  if (int error = WriteFully(out.Descriptor(), text.data(), text.size()))
    return error;
  return out.Commit();
}

// Moves a damaged file out of the way under a name that says so; the name it
// got, or "" when it could not be moved.
std::string SetAside(const std::string& path)
{
  char stamp[32];
  std::time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path + ".damaged-" + stamp;
    if (attempt > 0)
      name += '-' + std::to_string(attempt);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0)
      continue;
    if (::rename(path.c_str(), name.c_str()) == 0)
      return name;
    return "";
  }
  return "";
}

// Reads the file into `tree` (empty when there is none). A damaged file is set
// aside whole and told; what of it reads is kept, and at start written back
// at once, so that the values it held outlive this run even if it ends
// before it saves. False when the file must not be written over (unreadable,
// or damaged and impossible to set aside). `atStart`: the first read of the
// run, whose troubles the user hears of before anything is changed; later
// ones are read before a write, which then tells its own failure.
bool ReadStoreFile(Store& store, const std::string& path, Key& tree, bool& found, bool atStart)
{
  using Kind = SettingsStoreNotice::Kind;
  std::string text;
  std::string problem;
  found = false;
  // Nothing can be kept from now on: at start, that is told at once, and
  // the writes that fail later say nothing more.
  const auto unwritable = [&](Kind kind) {
    if (!atStart)
      return false;
    store.toldNotWritten = true;
    store.notices.push_back({kind, path, "", problem});
    return false;
  };
  Key readable;
  switch (ReadFile(path, text, problem)) {
  case ReadResult::Missing:
    return true;
  case ReadResult::Unreadable:
    Warn("cannot read the settings file " + path + " (" + problem + "); settings changed now will not be kept");
    store.unwritableReason = "it cannot be read: " + problem;
    return unwritable(Kind::Unreadable);
  case ReadResult::Damaged:
    break;
  case ReadResult::Read:
    if (Parse(text, readable, problem)) {
      tree = std::move(readable);
      found = true;
      return true;
    }
    break;
  }
  const bool anyKept = !readable.subkeys.empty();
  if (anyKept) {
    tree = std::move(readable);
    found = true;
  }
  const std::string rest =
      anyKept ? "the settings that cannot be read take their defaults" : "default settings are used";
  std::string kept = SetAside(path);
  if (kept.empty()) {
    Warn("the settings file " + path + " is damaged (" + problem + ") and cannot be moved aside; " +
         (atStart ? rest + " and will not be kept" : "the settings of this run are not written"));
    store.unwritableReason = "it is damaged (" + problem + ") and cannot be moved aside";
    return unwritable(Kind::DamagedNotMoved);
  }
  Warn("the settings file " + path + " is damaged (" + problem + "); it was kept as " + kept +
       (atStart ? " and " + rest : " and the settings of this run are written anew"));
  store.notices.push_back({atStart ? Kind::SetAside : Kind::SetAsideWhileSaving, path, kept, problem});
  // A failure here is told by the first save of the run, which writes the
  // same values and the run's own.
  if (atStart && anyKept)
    WriteText(path, Serialise(tree));
  return true;
}

void FlushAtExit();

void EnsureLoaded(Store& store)
{
  if (store.loaded)
    return;
  store.loaded = true;
  store.writable = true;
  store.unwritableReason.clear();
  store.toldNotWritten = false;
  store.tree = Key();
  store.folder = ConfigFolder();
  store.file = store.folder.empty() ? "" : store.folder + '/' + kFileName;
  if (store.file.empty()) {
    Warn("no folder for the settings (HOME is not set); settings changed now will not be kept");
    store.unwritableReason = "there is no folder for it (HOME is not set)";
  } else {
    struct stat st;
    if (::stat(store.folder.c_str(), &st) == 0) {
      FileLock lock(store.folder);
      bool found = false;
      // Whoever wrote a temporary file without renaming it was killed on
      // the way: under the lock nobody is writing one now.
      RemoveTemporaryFilesOf(store.file);
      store.writable = ReadStoreFile(store, store.file, store.tree, found, true);
    }
  }
  EnsureRoots(store.tree);
  if (!store.exitFlushRegistered) {
    store.exitFlushRegistered = true;
    std::atexit(FlushAtExit);
  }
}

// Reports a failed write, once, and keeps the changes for a later try.
LONG NotWritten(Store& store, const std::string& reason)
{
  if (!store.toldNotWritten) {
    store.toldNotWritten = true;
    Warn("the settings could not be written to " + (store.file.empty() ? "a file" : store.file) + ": " + reason);
    store.notices.push_back({SettingsStoreNotice::Kind::NotWritten, store.file, "", reason});
  }
  return ERROR_CANTWRITE;
}

LONG Flush(Store& store)
{
  if (store.pending.empty())
    return ERROR_SUCCESS;
  if (!store.writable || store.file.empty())
    return NotWritten(store, store.unwritableReason);
  if (int error = MakeFolders(store.folder))
    return NotWritten(store, "the folder cannot be created: " + SystemErrorText(error));
  FileLock lock(store.folder);
  Key merged;
  bool found = false;
  if (!ReadStoreFile(store, store.file, merged, found, false)) {
    store.writable = false;
    return NotWritten(store, store.unwritableReason);
  }
  // No file (never written, removed, or damaged and just set aside): what
  // this process knows is the best there is.
  if (!found)
    merged = std::move(store.tree);
  for (const Change& change : store.pending)
    Apply(merged, change);
  EnsureRoots(merged);
  if (int error = WriteText(store.file, Serialise(merged))) {
    store.tree = std::move(merged);
    return NotWritten(store, SystemErrorText(error));
  }
  store.tree = std::move(merged);
  store.pending.clear();
  return ERROR_SUCCESS;
}

// Writes now unless a batch is open, which writes at its end.
LONG FlushUnlessBatched(Store& store)
{
  return store.batchDepth > 0 ? ERROR_SUCCESS : Flush(store);
}

void FlushAtExit()
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  Flush(store);
}

// --- The desktop's defaults ------------------------------------------------

struct BuiltInValue {
  const char* key;
  const char* name;
  // Stored with its terminating zero, as a string value written by the system.
  const char* text;
};

// What the program asks of the system's part of the registry, as a Linux
// desktop answers it.
constexpr BuiltInValue kBuiltInValues[] = {
    {"HKEY_CLASSES_ROOT\\http\\shell\\open\\command", "", "\"xdg-open\" %1"},
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\MIME\\Database\\Codepage\\65001", "WebCharset", "utf-8"},
};

bool SamePathStart(const KeyPath& prefix, const KeyPath& path)
{
  if (prefix.size() > path.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!EqualNoCase(prefix[i], path[i]))
      return false;
  }
  return true;
}

// A default's key, or a key above one.
bool BuiltInKeyExists(const KeyPath& path)
{
  for (const BuiltInValue& entry : kBuiltInValues) {
    if (SamePathStart(path, SplitPath(entry.key)))
      return true;
  }
  return false;
}

const BuiltInValue* FindBuiltInValue(const KeyPath& path, const std::string& name)
{
  for (const BuiltInValue& entry : kBuiltInValues) {
    const KeyPath key = SplitPath(entry.key);
    if (key.size() == path.size() && SamePathStart(key, path) && EqualNoCase(entry.name, name))
      return &entry;
  }
  return nullptr;
}

// The store's own value, else the default of that name; null for neither.
const Value* LookUpValue(Store& store, const KeyPath& path, const std::string& name, Value& builtIn)
{
  if (Key* node = FindKey(store.tree, path)) {
    auto it = node->values.find(name);
    if (it != node->values.end())
      return &it->second;
  }
  const BuiltInValue* entry = FindBuiltInValue(path, name);
  if (!entry)
    return nullptr;
  builtIn.type = REG_SZ;
  builtIn.bytes.assign(entry->text, std::strlen(entry->text) + 1);
  return &builtIn;
}

// --- Handles ------------------------------------------------------------------

std::uintptr_t HandleKey(HKEY key)
{
  return reinterpret_cast<std::uintptr_t>(key);
}

// The path and rights behind a handle; null for a handle that is not open. A
// root handle is described in `root`.
OpenKey* Resolve(Store& store, HKEY key, OpenKey& root)
{
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) {
    root.path = {key == HKEY_CURRENT_USER ? kCurrentUser : key == HKEY_LOCAL_MACHINE ? kLocalMachine : kClassesRoot};
    root.access = KEY_ALL_ACCESS;
    return &root;
  }
  auto it = store.handles.find(HandleKey(key));
  return it == store.handles.end() ? nullptr : &it->second;
}

HKEY AddHandle(Store& store, KeyPath path, REGSAM access, bool changed)
{
  std::uintptr_t value = store.nextHandle;
  store.nextHandle += 4;
  store.handles.emplace(value, OpenKey{std::move(path), access, changed});
  return reinterpret_cast<HKEY>(value);
}

KeyPath Below(const KeyPath& base, LPCSTR subKey)
{
  KeyPath path = base;
  if (subKey) {
    for (std::string& name : SplitPath(subKey))
      path.push_back(std::move(name));
  }
  return path;
}

LONG CopyOut(const std::string& bytes, BYTE* data, DWORD* size)
{
  if (data && !size)
    return ERROR_INVALID_PARAMETER;
  if (!size)
    return ERROR_SUCCESS;
  if (bytes.size() > 0xFFFFFFFFu)
    return ERROR_INVALID_DATA;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && needed > 0)
    std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  OpenKey root;
  const OpenKey* base = Resolve(store, key, root);
  if (!base)
    return ERROR_INVALID_HANDLE;
  KeyPath path = Below(base->path, subKey);
  if (!FindKey(store.tree, path) && !BuiltInKeyExists(path))
    return ERROR_FILE_NOT_FOUND;
  *result = AddHandle(store, std::move(path), access, false);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, const SECURITY_ATTRIBUTES*,
                     PHKEY result, DWORD* disposition)
{
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  OpenKey root;
  const OpenKey* base = Resolve(store, key, root);
  if (!base)
    return ERROR_INVALID_HANDLE;
  KeyPath path = Below(base->path, subKey);
  bool created = false;
  if (!FindKey(store.tree, path)) {
    for (std::size_t i = base->path.size(); i < path.size(); ++i) {
      if (!ValidKeyName(path[i]))
        return ERROR_INVALID_PARAMETER;
    }
    if (!(base->access & KEY_CREATE_SUB_KEY))
      return ERROR_ACCESS_DENIED;
    Change change{path, std::nullopt};
    Apply(store.tree, change);
    store.pending.push_back(std::move(change));
    created = true;
  }
  if (disposition)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = AddHandle(store, std::move(path), access, created);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  OpenKey root;
  const OpenKey* open = Resolve(store, key, root);
  if (!open)
    return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  Value builtIn;
  const Value* value = LookUpValue(store, open->path, valueName ? valueName : "", builtIn);
  if (!value)
    return ERROR_FILE_NOT_FOUND;
  if (type)
    *type = value->type;
  return CopyOut(value->bytes, data, size);
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* size)
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  OpenKey root;
  const OpenKey* open = Resolve(store, key, root);
  if (!open)
    return ERROR_INVALID_HANDLE;
  const KeyPath path = Below(open->path, subKey);
  if (!FindKey(store.tree, path) && !BuiltInKeyExists(path))
    return ERROR_FILE_NOT_FOUND;
  std::string text;
  Value builtIn;
  if (const Value* value = LookUpValue(store, path, "", builtIn)) {
    if (value->type != REG_SZ)
      return ERROR_INVALID_DATA;
    text = value->bytes;
  }
  if (text.empty() || text.back() != '\0')
    text += '\0';
  if (data && !size)
    return ERROR_INVALID_PARAMETER;
  DWORD room = size && *size > 0 ? static_cast<DWORD>(*size) : 0;
  LONG status = CopyOut(text, reinterpret_cast<BYTE*>(data), size ? &room : nullptr);
  if (size)
    *size = static_cast<LONG>(room);
  return status;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
  if (!data && size > 0)
    return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  OpenKey root;
  OpenKey* open = Resolve(store, key, root);
  if (!open)
    return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  Value value{type, std::string(reinterpret_cast<const char*>(data), data ? size : 0)};
  Change change{open->path, std::make_pair(std::string(valueName ? valueName : ""), std::move(value))};
  Apply(store.tree, change);
  store.pending.push_back(std::move(change));
  // Nothing closes a root handle: a change made through one is written now.
  if (open == &root)
    return FlushUnlessBatched(store);
  open->changed = true;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  auto it = store.handles.find(HandleKey(key));
  if (it == store.handles.end())
    return ERROR_INVALID_HANDLE;
  bool changed = it->second.changed;
  store.handles.erase(it);
  return changed ? FlushUnlessBatched(store) : ERROR_SUCCESS;
}

LONG FlushSettingsStore()
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  return Flush(store);
}

void ReloadSettingsStore()
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  Flush(store);
  store.pending.clear();
  store.notices.clear();
  store.loaded = false;
}

SettingsStoreBatch::SettingsStoreBatch()
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  ++store.batchDepth;
}

SettingsStoreBatch::~SettingsStoreBatch()
{
  End();
}

LONG SettingsStoreBatch::End()
{
  if (ended_)
    return result_;
  ended_ = true;
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  if (--store.batchDepth == 0)
    result_ = Flush(store);
  return result_;
}

std::vector<SettingsStoreNotice> TakeSettingsStoreNotices()
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  return std::exchange(store.notices, {});
}

bool RewriteSettingsText(const std::string& text, std::string& written, std::string& problem)
{
  Key tree;
  const bool whole = Parse(text, tree, problem);
  written = whole || !tree.subkeys.empty() ? Serialise(tree) : std::string();
  return whole;
}

std::string SettingsStorePath()
{
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  return store.file;
}
