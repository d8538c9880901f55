// The settings store behind the registry calls: typed values and their bytes,
// the buffer-size protocol, the file it keeps, two processes writing in turn,
// batches written whole, leftovers of killed runs, and damaged files.
#include "platform/base/Registry.h"

#include "platform/base/FileUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary mode brings carriage returns and zero bytes through unchanged, which the byte-for-byte
// comparisons need. A file that does not exist reads as the empty string.
std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The stream is flushed and closed as the function returns, so a store
// that is reloaded afterwards sees the complete text.
void WriteText(const fs::path& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Points into the string's own storage, so the string has to outlive the call. The length goes
// separately, and a terminating zero is stored only if the caller counts it.
const BYTE* Bytes(const std::string& text)
{
  return reinterpret_cast<const BYTE*>(text.data());
}

// Gives each test a store of its own: a fresh temporary folder, named to the store by an
// environment variable, and a reload that makes it forget what it holds in memory. Tests use the
// same reload to stand in for a new run of the program.
class Registry : public testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp writes the unique name over the six X characters, so it needs a writable string and
    // not a literal.
    std::string pattern = (fs::temp_directory_path() / "quillix-registry-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    ::setenv("QUILLIX_CONFIG_DIR", folder_.c_str(), 1);
    // This has to follow the setenv, because the store works out its folder from the environment
    // and keeps the answer until it is reloaded.
    ReloadSettingsStore();
  }
  void TearDown() override
  {
    // The store is process-wide, so keys still in memory here would otherwise show up in the next
    // test.
    ReloadSettingsStore();
    ::unsetenv("QUILLIX_CONFIG_DIR");
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // turn into a test failure.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path File() const { return folder_ / "settings.txt"; }

  // Creates (or opens) a key below HKEY_CURRENT_USER with read and write access.
  HKEY Create(const char* path, DWORD* disposition = nullptr)
  {
    // The key stays null if the creation fails. EXPECT is used because the ASSERT macros return
    // without a value and cannot stand in a function that returns one.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                              nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
  }

  // The type and bytes of a value, read the way callers do: size first.
  static std::pair<DWORD, std::string> Read(HKEY key, const char* name)
  {
    // The first call passes no buffer and only learns the size; the second passes a buffer of
    // exactly that size. Both calls must succeed, so this helper is for values that exist; missing
    // ones are tested with a direct query.
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << name;
    std::string bytes(size, '\0');
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size), ERROR_SUCCESS)
        << name;
    // The second call sets the size to the bytes it delivered, so the string ends up with what was
    // read and no padding.
    bytes.resize(size);
    return {type, bytes};
  }

  fs::path folder_;
};

// One row of the round-trip table. The bytes are a std::string because it carries its length, so
// zero bytes inside a value are compared too.
struct StoredValue {
  const char* name;
  DWORD type;
  std::string bytes;
};

const std::vector<StoredValue>& EveryKindOfValue()
{
  // Rows with zero bytes give an explicit length, since a plain literal would end at the first
  // zero. The rows cover bytes that do not fit their type (a REG_DWORD of two bytes), an empty
  // string, a string stored with its terminator, quotes, backslashes and line breaks in names and
  // data, and the empty name, which is the default value. The number is 0x12345678 with its lowest
  // byte first.
  static const std::vector<StoredValue> values = {
      {"Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {"Text", REG_SZ, "Holiday \"2009\" \\ C:\\Images"},
      {"Empty", REG_SZ, ""},
      {"Terminated", REG_SZ, std::string("abc\0", 4)},
      {"Odd bytes", REG_BINARY, std::string("\0\xff\n\r\t\"=,]\x7f", 10)},
      {"Short number", REG_DWORD, std::string("\x01\x02", 2)},
      {"Other type", 11, "12345678"},
      {"Line\nbreak \xc3\xa9", REG_SZ, "caf\xc3\xa9\n"},
      {"", REG_SZ, "the default value"},
  };
  return values;
}

} // namespace

// Sets the values, closes the key so that they are saved, reloads and reads them back. After the
// reload nothing is left in memory, so a match proves that the text form in the file carries type,
// length and bytes.
TEST_F(Registry, EveryValueTypeSurvivesTheFile)
{
  DWORD disposition = 0;
  HKEY key = Create("Software\\Quillix\\Round Trip", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  for (const StoredValue& v : EveryKindOfValue()) {
    EXPECT_EQ(RegSetValueExA(key, v.name, 0, v.type, Bytes(v.bytes), static_cast<DWORD>(v.bytes.size())),
              ERROR_SUCCESS);
  }
  // Closing the key is what saves its changes; the file checked next must exist by then.
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  struct stat st;
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  // The mask leaves the nine permission bits: 0600 is read and write for the owner and nothing for
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ReloadSettingsStore();
  // Other letter case and a trailing backslash must still lead to the same key. If they did not,
  // the disposition would report a newly created one.
  key = Create("SOFTWARE\\quillix\\round trip\\", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  for (const StoredValue& v : EveryKindOfValue()) {
    auto [type, bytes] = Read(key, v.name);
    EXPECT_EQ(type, v.type) << v.name;
    // The length counts as well: the value stored as four bytes with its zero returns four, and
    // the ones stored without a zero return without one.
    EXPECT_EQ(bytes, v.bytes) << v.name;
  }
  // Names keep the letter case they were created with.
  EXPECT_NE(ReadText(File()).find("[HKEY_CURRENT_USER\\Software\\Quillix\\Round Trip]"), std::string::npos);
  RegCloseKey(key);
}

TEST_F(Registry, MissingKeysValuesAndHandles)
{
  // Starts as a non-null value, so the check for null below shows that a failed open clears the
  // caller's handle.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Nowhere", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);

  key = Create("Software\\Quillix\\Present");
  DWORD size = 4;
  BYTE data[4];
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
  // A null name asks for the default value, which a newly created key does not have.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
  // A key created below another one leaves the other's values alone.
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix", 0, KEY_READ, &parent), ERROR_SUCCESS);
  // Present is a key below the parent and not a value in it. Keys and values have separate names,
  // so the value query must not find it.
  EXPECT_EQ(RegQueryValueExA(parent, "Present", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
  HKEY again = nullptr;
  // Opens by a path relative to an open handle. This is a second handle to the same key, and
  // closing it leaves the first one valid, as the later close of that one shows.
  EXPECT_EQ(RegOpenKeyExA(parent, "Present", 0, KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // A closed handle is refused by the close, the query, the set and the open alike. No key is
  // opened after the close, so the old handle cannot have been given out again.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(key, "Absent", 0, REG_DWORD, data, 4), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(key, "", 0, KEY_READ, &again), ERROR_INVALID_HANDLE);
  // Closing a predefined root succeeds and does not end it: the next call still accepts the root
  // and complains only of the path.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  // A control character cannot name a key: the file could not hold it.
  EXPECT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Bad\nName", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, BufferSizes)
{
  HKEY key = Create("Software\\Quillix\\Sizes");
  // 300 bytes is more than the 256-byte buffer used below. The marks at both ends make a cut or
  // shifted copy show in the comparison.
  std::string text(300, 'x');
  text[0] = 'a';
  text[299] = 'z';
  ASSERT_EQ(RegSetValueExA(key, "Long", 0, REG_SZ, Bytes(text), 300), ERROR_SUCCESS);

  DWORD type = 0;
  // With no buffer the call is a size query: it succeeds whatever the size variable holds, here 0,
  // and fills in size and type.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // A 256-byte buffer is too small for 300 bytes: the size needed comes back
  // and the buffer is untouched.
  std::vector<BYTE> small(256, 0xAA);
  // The size goes in as the capacity and comes out as the length of the value, so it must be set
  // again before each query. Without this line it would still be 300 from the query above.
  size = 256;
  type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, &type, small.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(small, std::vector<BYTE>(256, 0xAA));

  std::vector<BYTE> exact(300);
  // The limit case: a capacity equal to the length is enough, because this query adds no
  // terminator.
  size = 300;
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, exact.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(exact.begin(), exact.end()), text);

  // A larger buffer receives the bytes only, and the size says how many.
  std::vector<BYTE> large(400, 0xAA);
  size = 400;
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, large.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 300u);
  // Index 300 is the first byte behind the value, so its fill pattern must still be there.
  EXPECT_EQ(large[300], 0xAA);

  DWORD number = 0x01000000;
  ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
  BYTE wide[64] = {};
  size = sizeof wide;
  EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, nullptr, wide, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  // One byte less than the four of the value. A number is refused in the same way as a string and
  // not cut to fit.
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, nullptr, wide, &size), ERROR_MORE_DATA);
  // A buffer without a size is refused, as its capacity is unknown. With both left out, the same
  // query serves as a test for existence.
  EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, nullptr, wide, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(Registry, AccessRightsOfTheHandle)
{
  // The two masks share only the bit 0x20000. Their low bits are 0x19 and 0x06, which together
  // make 0x1F, hence 0x2001F.
  static_assert((KEY_READ | KEY_WRITE) == 0x2001F && KEY_READ == 0x20019 && KEY_WRITE == 0x20006);
  HKEY writer = Create("Software\\Quillix\\Rights");
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(writer, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  RegCloseKey(writer);

  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Rights", 0, KEY_READ, &reader), ERROR_SUCCESS);
  // The rights belong to the handle and not to the key: the same value could be set through the
  // writer above, but not through a handle opened for reading.
  EXPECT_EQ(RegSetValueExA(reader, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  // Creating a key below a handle is a write to that handle's key. The read access asked for the
  // child does not make up for the missing right on the parent.
  EXPECT_EQ(RegCreateKeyExA(reader, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(reader);

  HKEY setter = nullptr;
  // The opposite case: a handle that may set values but not query them. The value exists, so the
  // refusal can only come from the access check.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Rights", 0, KEY_SET_VALUE, &setter), ERROR_SUCCESS);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExA(setter, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&one), &size),
            ERROR_ACCESS_DENIED);
  RegCloseKey(setter);
}

TEST_F(Registry, DefaultValueAsAString)
{
  // One call creates each missing key on the path. The checks below rely on this: Software\Classes
  // can be opened, and http exists without a default value.
  HKEY key = Create("Software\\Classes\\http\\shell\\open\\command");
  std::string command = "xdg-open \"%1\"";
  // A null name sets the default value. The size leaves out the terminator, so 13 bytes are stored
  // and the string query below has to add the zero itself, which makes 14.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, Bytes(command), static_cast<DWORD>(command.size())), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY classes = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Classes", 0, KEY_READ, &classes), ERROR_SUCCESS);
  LONG size = 0;
  EXPECT_EQ(RegQueryValueA(classes, "http\\shell\\open\\command", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, static_cast<LONG>(command.size() + 1)); // the zero byte is added and counted
  std::string buffer(static_cast<std::size_t>(size), '?');
  // Four bytes cannot hold the 14 needed. The refused call puts 14 into the size, and the next
  // call relies on that: it passes the same variable on as the capacity of the 14-byte buffer.
  size = 4;
  EXPECT_EQ(RegQueryValueA(classes, "http\\shell\\open\\command", buffer.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, static_cast<LONG>(command.size() + 1));
  EXPECT_EQ(RegQueryValueA(classes, "http\\shell\\open\\command", buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(buffer, command + '\0');

  // A key without a default value reads as the empty string; a missing key
  // fails.
  char empty[8] = "junk";
  // The old content shows that the call really writes the empty string. The reported size of 1 is
  // the terminating zero alone.
  size = sizeof empty;
  EXPECT_EQ(RegQueryValueA(classes, "http", empty, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(RegQueryValueA(classes, "ftp", empty, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(classes);
}

TEST_F(Registry, DesktopDefaultsStandUntilTheStoreHoldsItsOwn)
{
  // The browser command, read as callers read it: the size, then the value.
  HKEY command = nullptr;
  // Nothing has been stored in this test yet, so the key can only come from the built-in defaults.
  // Its letter case differs from the path used further down, as lookups ignore case here too.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "HTTP\\shell\\open\\command", 0, KEY_READ, &command), ERROR_SUCCESS);
  // The length of 14 is made up of 10 for the quoted program, a space, two for the placeholder and
  // the terminating zero, which belongs to this default's bytes.
  EXPECT_EQ(Read(command, nullptr), std::make_pair(REG_SZ, std::string("\"xdg-open\" %1\0", 14)));
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(command, "other", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(command);
  char buffer[32] = {};
  LONG length = sizeof buffer;
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", buffer, &length), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "\"xdg-open\" %1");

  // The code page's web charset; the keys above a default open, others do not.
  HKEY codePage = nullptr;
  ASSERT_EQ(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\MIME\\Database\\Codepage\\65001\\", 0, KEY_READ, &codePage),
      ERROR_SUCCESS);
  // Six bytes: the five characters of the charset name and the zero behind them.
  EXPECT_EQ(Read(codePage, "webcharset").second, std::string("utf-8\0", 6));
  RegCloseKey(codePage);
  HKEY other = nullptr;
  // The store holds no such key. It opens because a default lies below it, so a caller can walk
  // down to the default one key at a time.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\MIME\\Database", 0, KEY_READ, &other), ERROR_SUCCESS);
  RegCloseKey(other);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\MIME\\Database\\Codepage\\1252", 0, KEY_READ, &other),
            ERROR_FILE_NOT_FOUND);
  // Defaults are tied to their root: the path that opens under HKEY_CLASSES_ROOT must not be found
  // under the user's root.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "http\\shell\\open\\command", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);

  // A value of the store's own wins, and the defaults never reach the file.
  HKEY own = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &own, nullptr),
            ERROR_SUCCESS);
  const std::string firefox = "firefox -url \"%1\"";
  // The empty name means the same value as a null name, so this takes the place of the default
  // read above.
  ASSERT_EQ(RegSetValueExA(own, "", 0, REG_SZ, Bytes(firefox), static_cast<DWORD>(firefox.size())), ERROR_SUCCESS);
  RegCloseKey(own);
  // The value must win when it comes from the file too, not only while it is still in memory.
  ReloadSettingsStore();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, &own), ERROR_SUCCESS);
  EXPECT_EQ(Read(own, "").second, firefox);
  RegCloseKey(own);
  // The defaults were read through open handles before this save. The stored command contains
  // neither text, so finding one would mean that a default had been written out along with it.
  EXPECT_EQ(ReadText(File()).find("utf-8"), std::string::npos);
  EXPECT_EQ(ReadText(File()).find("xdg-open"), std::string::npos);
}

TEST_F(Registry, RootsAreSeparate)
{
  HKEY machine = nullptr;
  // The same path is later looked up under both roots. Only this one has it, so a root that was
  // ignored or mixed up would show.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\qxbasic", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                            nullptr),
            ERROR_SUCCESS);
  std::string geometry = "10 10 640 480";
  ASSERT_EQ(RegSetValueExA(machine, "geometry", 0, REG_SZ, Bytes(geometry), static_cast<DWORD>(geometry.size())),
            ERROR_SUCCESS);
  RegCloseKey(machine);
  // Nothing closes a root handle, so a value set through one is written at once.
  DWORD rootValue = 5;
  ASSERT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "AtTheRoot", 0, REG_DWORD, reinterpret_cast<BYTE*>(&rootValue), 4),
            ERROR_SUCCESS);
  EXPECT_NE(ReadText(File()).find("\"AtTheRoot\"=dword:00000005"), std::string::npos);
  ReloadSettingsStore();

  HKEY user = nullptr;
  // A lookup in the user's root does not fall back to the machine's.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\qxbasic", 0, KEY_READ, &user), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\QXBASIC", 0, KEY_READ, &machine), ERROR_SUCCESS);
  EXPECT_EQ(Read(machine, "GEOMETRY").second, geometry);
  RegCloseKey(machine);
}

// Asking for the path makes this process load the store while the file is still absent. Without
// that, the first open below would read the file and see the child's key. Each later save must
// then merge its own changes into the file as it stands on disk, since writing out memory alone
// would lose what the other process wrote.
TEST_F(Registry, TwoProcessesWritingInTurnKeepBothChanges)
{
  // This process has read the store before the other one writes.
  ASSERT_EQ(SettingsStorePath(), File().string());

  // Runs a write in a forked copy of the process, which starts with the parent's store as it is in
  // memory at that moment. The wait makes the writes take turns, so the test covers merging and
  // not simultaneous access.
  auto writeInChild = [](const char* keyPath, const char* name, DWORD number) {
    pid_t child = ::fork();
    if (child == 0) {
      HKEY key = nullptr;
      // The first failure is carried to the exit code, and the close counts because it does the
      // saving. The child leaves with _exit, so it runs neither the rest of the test program nor
      // its exit handlers.
      LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
      if (status == ERROR_SUCCESS)
        status = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
      if (status == ERROR_SUCCESS)
        status = RegCloseKey(key);
      ::_exit(status == ERROR_SUCCESS ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  };
  // Opens, sets and closes in this process. Each call is one complete save, so the file changes
  // with each turn.
  auto writeHere = [&](const char* keyPath, const char* name, DWORD number) {
    HKEY key = Create(keyPath);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  };

  writeInChild("Software\\Quillix\\A", "FromChild", 1);
  // Read once and kept in memory: the other process's change is not seen yet.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The parent's memory still lacks the child's key at this point, so this save must take key A
  // over from the file.
  writeHere("Software\\Quillix\\B", "FromParent", 2);
  writeInChild("Software\\Quillix\\B", "FromSecondChild", 3);
  // Key A already holds the child's value. The merge has to work value by value, as replacing the
  // whole key would drop FromChild.
  writeHere("Software\\Quillix\\A", "FromParentAgain", 4);

  ReloadSettingsStore();
  struct Expected {
    const char* key;
    const char* name;
    DWORD number;
  } expected[] = {
      {"Software\\Quillix\\A", "FromChild", 1},
      {"Software\\Quillix\\B", "FromParent", 2},
      {"Software\\Quillix\\B", "FromSecondChild", 3},
      {"Software\\Quillix\\A", "FromParentAgain", 4},
  };
  for (const Expected& e : expected) {
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, e.key, 0, KEY_READ, &key), ERROR_SUCCESS) << e.key;
    auto [type, bytes] = Read(key, e.name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << e.name;
    // Compares the number's bytes as this machine holds them, which is also how they were handed
    // to the set call.
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(&e.number), 4)) << e.name;
    RegCloseKey(key);
  }
}

TEST_F(Registry, ABatchWritesEverythingOnceAtItsEnd)
{
  // Returns the first failing status instead of asserting, because the forked child has to turn it
  // into an exit code. Outside a batch the close saves the file; inside one the save is put off.
  auto set = [](const char* path, DWORD number) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS)
      status = RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
    if (status == ERROR_SUCCESS)
      status = RegCloseKey(key);
    return status;
  };
  ASSERT_EQ(set("Software\\Quillix\\First", 1), ERROR_SUCCESS);
  ASSERT_EQ(set("Software\\Quillix\\Second", 1), ERROR_SUCCESS);
  // The file with both values at 1, the state to which the unfinished batch must not have added
  // anything.
  const std::string before = ReadText(File());

  // A run killed in the middle of its saves leaves the file it found.
  pid_t child = ::fork();
  if (child == 0) {
    // The child leaves by _exit, which runs no destructors, so this batch does not end. The calls
    // report success although nothing has reached the file, just as in a run that is killed.
    SettingsStoreBatch batch;
    bool good = set("Software\\Quillix\\First", 2) == ERROR_SUCCESS;
    // The call stands in front of the && so that it is made even if the first one failed.
    good = set("Software\\Quillix\\Second", 2) == ERROR_SUCCESS && good;
    ::_exit(good ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  EXPECT_EQ(ReadText(File()), before);

  // Nested batches write once, at the end of the outermost.
  {
    // Now the same two writes in one process, each within a different level of batch.
    SettingsStoreBatch outer;
    ASSERT_EQ(set("Software\\Quillix\\First", 3), ERROR_SUCCESS);
    {
      SettingsStoreBatch inner;
      ASSERT_EQ(set("Software\\Quillix\\Second", 3), ERROR_SUCCESS);
      // Ending the inner batch reports success but leaves the write to the outer one. The file is
      // compared only after the inner object is gone as well, so neither its end nor its
      // destruction may save.
      EXPECT_EQ(inner.End(), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadText(File()), before);
    EXPECT_EQ(outer.End(), ERROR_SUCCESS);
    // Read while the outer batch still exists, so it is the call to End that writes and not the
    // destructor.
    EXPECT_NE(ReadText(File()), before);
  }
  ReloadSettingsStore();
  for (const char* path : {"Software\\Quillix\\First", "Software\\Quillix\\Second"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Both keys hold 3 as four bytes, lowest first. Neither the 1 from the start nor the 2 of the
    // abandoned child may be left.
    EXPECT_EQ(Read(key, "Value").second, std::string("\x03\0\0\0", 4)) << path;
    RegCloseKey(key);
  }
}

TEST_F(Registry, TemporaryFilesOfAKilledRunGoAtTheNextStart)
{
  ASSERT_EQ(SettingsStorePath(), File().string());
  // A run killed while it wrote the file.
  pid_t child = ::fork();
  // The child starts replacing the settings file and leaves before finishing. With _exit no
  // destructor can clear up, so the half-written temporary file stays in the folder.
  if (child == 0) {
    FileReplacer out;
    bool good = out.Begin(File().string()) == 0 && WriteFully(out.Descriptor(), "Quillix", 7) == 0;
    ::_exit(good ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  // The names are collected because the temporary file's name is not known beforehand. No settings
  // file is among them, as nothing was saved in this test.
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(folder_))
    leftovers.push_back(entry.path().filename().string());
  ASSERT_EQ(leftovers.size(), 2u); // the lock and the temporary file

  // Names like ours that are not ours stay.
  const char* const kept[] = {
      ".settings.txt.keep",          ".settings.txt.0123456789ab.tmp.bak", "settings.txt.0123456789ab.tmp",
      ".other.txt.0123456789ab.tmp", ".settings.txt.0123456789aB.tmp",     ".settings.txt.0123456789a.tmp",
  };
  // The names each miss the form of a temporary file, which is .settings.txt. followed by twelve
  // lowercase hex digits and .tmp. They have no digits, an added suffix, no leading dot, another
  // file's name, a capital B, or only eleven digits. Deleting one would mean deleting a user's
  // file.
  for (const char* name : kept)
    WriteText(folder_ / name, "theirs");
  // The reload with the path query after it plays the next start, the moment at which leftovers
  // are removed.
  ReloadSettingsStore();
  ASSERT_EQ(SettingsStorePath(), File().string());
  for (const std::string& name : leftovers) {
    // The lock file is no leftover to be removed, so it is left out of this check.
    if (name != "settings.lock") {
      EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    }
  }
  for (const char* name : kept)
    EXPECT_TRUE(fs::exists(folder_ / name)) << name;
}

// A damaged file is kept whole under a name that says so, and told; of what
// it holds, a line that does not read costs only its value (a key line the
// values below it), and the rest is read and written back at once.
TEST_F(Registry, DamagedFileIsSetAsideAndWhatReadsIsKept)
{
  const std::string header = "Quillix settings 1\n";
  const std::string kept = "[HKEY_CURRENT_USER\\Software\\Quillix\\Kept]\n\"Value\"=dword:00000001\n";
  const std::string good = header + kept + "end\n";
  // One kind of damage, with whether the value below the Kept key survives it and the exact reason
  // the program is given.
  struct Case {
    const char* what;
    std::string text;
    bool valueKept;
    // The reason names the first bad line and only counts the others. A key line that does not
    // read takes the value below it along, which makes one more line. A missing end line is added
    // behind a semicolon, so it can appear with or without bad lines.
    const char* reason;
  } cases[] = {
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10), false, "line 1: not a settings file of this program"},
      {"empty", "", false, "the file is empty"},
      {"unknown header", "Some other program 1\n" + kept + "end\n", false,
       "line 1: not a settings file of this program"},
      {"cut before the end line", header + kept, true, "the file is cut off before its end"},
      {"cut inside a line", good.substr(0, good.find("=dword") + 8), false, "line 3: the last line is cut off"},
      {"a number too long for a dword", header + kept + "\"WebThumbJPEGQuality\"=dword:999999999999\nend\n", true,
       "line 4: not a key or value line"},
      {"unknown escape", header + kept + "\"a\\q\"=sz:\"\"\nend\n", true, "line 4: not a key or value line"},
      {"short dword", header + kept + "\"a\"=dword:0001\nend\n", true, "line 4: not a key or value line"},
      {"value before any key", header + "\"a\"=dword:00000001\n" + kept + "end\n", true,
       "line 2: a value outside any key"},
      {"a key name with a control character",
       header + "[HKEY_CURRENT_USER\\Bad\x01]\n\"Lost\"=dword:00000001\n" + kept + "end\n", true,
       "line 2: a key name with control characters, and 1 more line"},
      {"text after the end", good + "[HKEY_CURRENT_USER\\Later]\n", true, "line 5: text after the end"},
      {"two damaged lines and no end", header + "x\n" + kept + "y\n", true,
       "line 2: not a key or value line, and 1 more line; the file is cut off before its end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left behind. Its set-aside file would otherwise be counted
    // together with this one's.
    for (const auto& entry : fs::directory_iterator(folder_))
      fs::remove_all(entry.path());
    WriteText(File(), c.text);
    ReloadSettingsStore();

    // The store is read at the first access after a reload, so the capture has to begin before the
    // open call for the warning to be caught.
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Kept", 0, KEY_READ, &key);
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    if (c.valueKept) {
      ASSERT_EQ(opened, ERROR_SUCCESS);
      EXPECT_EQ(Read(key, "Value"), std::make_pair(REG_DWORD, std::string("\x01\0\0\0", 4)));
      RegCloseKey(key);
    } else if (opened == ERROR_SUCCESS) {
      // The key line itself may have been read although its value was lost, as in the cut line.
      // With type, buffer and size all null, the query only asks whether the value exists.
      EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
      RegCloseKey(key);
    }
    // Later stands behind the end line and Bad has a control character in its name. What such
    // lines hold must not come in with the rest.
    for (const char* lost : {"Software\\Quillix\\Later", "Bad\x01"})
      EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, lost, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // The damaged file is kept, byte for byte, under a name that says so.
    std::vector<fs::path> setAside;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      // A search from the end that may only match at position 0 is a test for the prefix; what
      // follows it in the name is left open.
      if (entry.path().filename().string().rfind("settings.txt.damaged-", 0) == 0)
        setAside.push_back(entry.path());
    }
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(ReadText(setAside[0]), c.text);
    EXPECT_NE(warning.find(setAside[0].string()), std::string::npos) << warning;
    // What was read is in the file again, before anything is saved.
    if (c.valueKept) {
      // The key and value lines must stand together exactly as they were, so this also checks that
      // the rewritten file uses the same spelling.
      EXPECT_NE(ReadText(File()).find(kept), std::string::npos) << ReadText(File());
    } else if (fs::exists(File())) {
      EXPECT_EQ(ReadText(File()).find("\"Value\""), std::string::npos) << ReadText(File());
    }
    // The program hears of it once, with the place the file went to.
    std::vector<SettingsStoreNotice> notices = TakeSettingsStoreNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, SettingsStoreNotice::Kind::SetAside);
    EXPECT_EQ(notices[0].file, File().string());
    EXPECT_EQ(notices[0].keptAs, setAside[0].string());
    EXPECT_EQ(notices[0].reason, c.reason);
    EXPECT_TRUE(TakeSettingsStoreNotices().empty());

    // The program goes on with a sound file, which a new run reads without
    // a word.
    key = Create("Software\\Quillix\\New");
    DWORD two = 2;
    EXPECT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Two things are proved by reading the file again: the new value was saved, and the damage is
    // gone, since no further notice turns up at the end of the case.
    ReloadSettingsStore();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\New", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(key, "Value").second, std::string("\x02\0\0\0", 4));
    RegCloseKey(key);
    // The && asks for the value only if the key opened. The result must match the case's
    // expectation after the save as well, so a kept value is not lost later and a lost one does
    // not come back.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Kept", 0, KEY_READ, &key) == ERROR_SUCCESS &&
                  RegQueryValueExA(key, "Value", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS,
              c.valueKept);
    // The result is not checked, since a failed open leaves the key null.
    RegCloseKey(key);
    EXPECT_TRUE(TakeSettingsStoreNotices().empty());
  }
}

// A file that another run left damaged while this one went on: the values
// of it that read are merged with this run's changes, as an undamaged file's
// are, and the file is kept aside and told.
TEST_F(Registry, AFileDamagedDuringTheRunKeepsWhatReads)
{
  // A sound file is loaded first, so that this run has its content in memory before the damage
  // happens.
  WriteText(File(),
            "Quillix settings 1\n[HKEY_CURRENT_USER\\Software\\Quillix\\Kept]\n\"Value\"=dword:00000001\nend\n");
  ReloadSettingsStore();
  ASSERT_EQ(SettingsStorePath(), File().string());
  const std::string theirs = "Quillix settings 1\n"
                             "[HKEY_CURRENT_USER\\Software\\Quillix\\Kept]\n"
                             "\"Value\"=dword:00000001\n"
                             "[HKEY_CURRENT_USER\\Software\\Quillix\\Other]\n"
                             "\"Theirs\"=dword:00000005\n"
                             "\"Broken\"=dword:5\n"
                             "end\n";
  // Written without going through the store, which goes on with the content it loaded before.
  WriteText(File(), theirs);
  HKEY key = Create("Software\\Quillix\\New");
  DWORD two = 2;
  ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), ERROR_SUCCESS);
  // Only the close is captured: the value set so far is in memory, and it is the save that reads
  // the file again and finds the damage.
  testing::internal::CaptureStderr();
  // Damage in the file does not make the save fail, since the readable part can be merged and a
  // sound file written.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  testing::internal::GetCapturedStderr();

  std::vector<SettingsStoreNotice> notices = TakeSettingsStoreNotices();
  ASSERT_EQ(notices.size(), 1u);
  // The kind differs from the one for damage found at the start, so the program can tell the two
  // apart.
  EXPECT_EQ(notices[0].kind, SettingsStoreNotice::Kind::SetAsideWhileSaving);
  EXPECT_EQ(notices[0].reason, "line 6: not a key or value line");
  EXPECT_EQ(ReadText(notices[0].keptAs), theirs);
  ReloadSettingsStore();
  // One value from each source: loaded at the start, added by the other writer, and set by this
  // run.
  const struct {
    const char* path;
    const char* name;
    std::string bytes;
  } expected[] = {
      {"Software\\Quillix\\Kept", "Value", std::string("\x01\0\0\0", 4)},
      {"Software\\Quillix\\Other", "Theirs", std::string("\x05\0\0\0", 4)},
      {"Software\\Quillix\\New", "Value", std::string("\x02\0\0\0", 4)},
  };
  for (const auto& value : expected) {
    SCOPED_TRACE(value.path);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, value.path, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(key, value.name).second, value.bytes);
    RegCloseKey(key);
  }
  EXPECT_TRUE(TakeSettingsStoreNotices().empty());
}

TEST_F(Registry, HandEditedFileIsRead)
{
  // The variations an editor may bring in: carriage returns, a comment and a blank line before the
  // header, capital hex digits, a character given by its code, a binary value without bytes, and a
  // key without values. None of them counts as damage.
  WriteText(File(), "# settings, edited by hand\r\n"
                    "\r\n"
                    "Quillix settings 1\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Quillix\\Edited]\r\n"
                    "\"Colour\"=dword:00FFAA01\r\n"
                    "\"Path\"=sz:\"/home/me/\\x41\\tX\"\r\n"
                    "\"Nothing\"=hex(3):\r\n"
                    "[HKEY_CLASSES_ROOT\\kept as it is]\r\n"
                    "end\r\n");
  ReloadSettingsStore();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Edited", 0, KEY_READ, &key), ERROR_SUCCESS);
  // 00FFAA01 is the number as one writes it, highest digits first. Its bytes are stored lowest
  // first, so 01 AA FF 00.
  EXPECT_EQ(Read(key, "Colour"), std::make_pair(REG_DWORD, std::string("\x01\xaa\xff\x00", 4)));
  // The escapes are resolved on reading: \x41 becomes the letter A and \t a tab.
  EXPECT_EQ(Read(key, "Path"), std::make_pair(REG_SZ, std::string("/home/me/A\tX")));
  EXPECT_EQ(Read(key, "Nothing"), std::make_pair(REG_BINARY, std::string()));
  RegCloseKey(key);

  // Writing keeps what this program does not use.
  key = Create("Software\\Quillix\\Edited");
  // The value does not matter; setting it only gives the store a change to save.
  DWORD zero = 0;
  RegSetValueExA(key, "Added", 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  std::string text = ReadText(File());
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\kept as it is]"), std::string::npos) << text;
  // The number was read and written anew, so its digits now appear in lowercase.
  EXPECT_NE(text.find("\"Colour\"=dword:00ffaa01"), std::string::npos) << text;
}

// The text form read and written again without the file: what is read comes
// back in the store's own spelling; what it would set aside is refused.
TEST(RegistryText, RewriteReadsAndWritesTheTextForm)
{
  std::string written;
  std::string problem;
  ASSERT_TRUE(RewriteSettingsText("# note\r\nQuillix settings 1\r\n[HKEY_CURRENT_USER\\A]\r\n"
                                  "\"V\"=dword:00FFAA01\r\n\"S\"=sz:\"\\x41\\n\"\r\nend\r\n",
                                  written, problem));
  // The result differs from the input in several ways: the comment and carriage returns are gone,
  // the root has a key line of its own, S comes before V, \x41 is written as A, and the hex digits
  // are lowercase.
  EXPECT_EQ(written, "Quillix settings "
                     "1\n[HKEY_CURRENT_USER]\n[HKEY_CURRENT_USER\\A]\n\"S\"=sz:\"A\\n\"\n\"V\"=dword:00ffaa01\nend\n");
  std::string again;
  // Text already in the store's spelling must come out unchanged, so repeated rewriting does not
  // alter a file any further.
  ASSERT_TRUE(RewriteSettingsText(written, again, problem));
  EXPECT_EQ(again, written);
  // No text at all, no end line, text behind the end line, and a value before any key line.
  for (const char* damaged : {"", "Quillix settings 1\n[HKEY_CURRENT_USER\\A]\n", "Quillix settings 1\nend\nmore\n",
                              "Quillix settings 1\n\"V\"=dword:00000001\nend\n"}) {
    // Without this, a problem text from an earlier round could satisfy the check that one was
    // given.
    problem.clear();
    EXPECT_FALSE(RewriteSettingsText(damaged, written, problem)) << damaged;
    EXPECT_FALSE(problem.empty()) << damaged;
  }
  // What the store keeps of a damaged text, in its own spelling; nothing at
  // all of one that is no settings text.
  EXPECT_FALSE(RewriteSettingsText("Quillix settings 1\n[HKEY_CURRENT_USER\\A]\n\"V\"=dword:1\n\"W\"=dword:00000002\n",
                                   written, problem));
  // V has one digit instead of eight and is dropped, W is kept, and the missing end line is added.
  // The call still returns false, so output alone does not mean that the input was sound.
  EXPECT_EQ(written, "Quillix settings 1\n[HKEY_CURRENT_USER]\n[HKEY_CURRENT_USER\\A]\n\"W\"=dword:00000002\nend\n");
  EXPECT_EQ(problem, "line 3: not a key or value line; the file is cut off before its end");
  EXPECT_FALSE(RewriteSettingsText("Other 1\n[HKEY_CURRENT_USER\\A]\nend\n", written, problem));
  // Without the right header nothing of the text is used, and the result of the call before is
  // cleared.
  EXPECT_EQ(written, "");
}

TEST_F(Registry, AFileThatCannotBeReadIsNeverWrittenOver)
{
  fs::create_directory(File()); // a folder where the file should be
  ReloadSettingsStore();
  testing::internal::CaptureStderr();
  HKEY key = Create("Software\\Quillix\\Lost");
  DWORD one = 1;
  // Setting a value changes only memory and succeeds. The failure appears at the close, where the
  // file would be written.
  EXPECT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_CANTWRITE);
  // Every later write fails the same way, and is not told again.
  for (const char* path : {"Software\\Quillix\\A", "Software\\Quillix\\B", "Software\\Quillix\\C"}) {
    HKEY more = Create(path);
    EXPECT_EQ(RegSetValueExA(more, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(more), ERROR_CANTWRITE);
  }
  // An explicit flush reports the same failure, so a caller can learn that its changes are not on
  // disk.
  EXPECT_EQ(FlushSettingsStore(), ERROR_CANTWRITE);
  std::string warning = testing::internal::GetCapturedStderr();
  // Told once, as the store is read: that the session's changes will not be
  // kept is part of it, so no failed write says it again.
  EXPECT_NE(warning.find("cannot read"), std::string::npos) << warning;
  // Counts the lines of the warning: one line in all for the load, four failing closes and the
  // failing flush.
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
  std::vector<SettingsStoreNotice> notices = TakeSettingsStoreNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, SettingsStoreNotice::Kind::Unreadable);
  EXPECT_EQ(notices[0].file, File().string());
  EXPECT_EQ(notices[0].reason, "not a regular file");
  // The folder in the file's place must not have been replaced by a settings file.
  EXPECT_TRUE(fs::is_directory(File()));
  // The change still holds for this run.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Lost", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Read(key, "Value").second, std::string("\x01\0\0\0", 4));
  RegCloseKey(key);
  ReloadSettingsStore();
  fs::remove(File());
}

TEST_F(Registry, FolderFromTheEnvironment)
{
  std::string home = (folder_ / "home").string();
  std::string xdg = (folder_ / "xdg").string();
  // Null means that the variable is unset. The program's own variable wins over the others and is
  // used as it is; an absolute XDG_CONFIG_HOME comes next, then .config in the home folder, both
  // with a quillix folder added. A relative XDG path is ignored, so that the place does not depend
  // on the working directory.
  struct Case {
    const char* own;
    const char* xdg;
    std::string expected;
  } cases[] = {
      {nullptr, xdg.c_str(), xdg + "/quillix/settings.txt"},
      {nullptr, "relative/ignored", home + "/.config/quillix/settings.txt"},
      {nullptr, nullptr, home + "/.config/quillix/settings.txt"},
      {folder_.c_str(), xdg.c_str(), File().string()},
  };
  // Copies the text, since the pointer from getenv may not outlast a later setenv. An unset
  // variable gives no value, which keeps it apart from one that is set but empty.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  auto restore = [](const char* name, const std::optional<std::string>& value) {
    // A variable that was unset before is removed again and not set to an empty string.
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  };
  std::optional<std::string> savedHome = saved("HOME");
  std::optional<std::string> savedXdg = saved("XDG_CONFIG_HOME");
  ::setenv("HOME", home.c_str(), 1);
  for (const Case& c : cases) {
    c.own ? ::setenv("QUILLIX_CONFIG_DIR", c.own, 1) : ::unsetenv("QUILLIX_CONFIG_DIR");
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    // Without the reload the store would go on with the path of the case before.
    ReloadSettingsStore();
    EXPECT_EQ(SettingsStorePath(), c.expected);
  }
  // Writing creates the folder, private to the user.
  ::unsetenv("QUILLIX_CONFIG_DIR");
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  ReloadSettingsStore();
  HKEY key = Create("Software\\Quillix\\Folder");
  // No value has been set: creating a key is a change by itself, and closing it writes the file.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(::stat((xdg + "/quillix").c_str(), &st), 0);
  // 0700 gives the folder to its owner alone. The folder above it did not exist when the test
  // began either, so missing parents are created on the way.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(xdg + "/quillix/settings.txt"));

  // Drops the store that was loaded from the XDG folder before the variables go back, so TearDown
  // finds the environment that SetUp left.
  ReloadSettingsStore();
  restore("HOME", savedHome);
  restore("XDG_CONFIG_HOME", savedXdg);
  ::setenv("QUILLIX_CONFIG_DIR", folder_.c_str(), 1);
}
