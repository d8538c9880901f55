// What the file dialogs work out without a window: filters and patterns,
// save names, typed paths, folder listings over awkward folders, and the
// result buffer, the last also over random names, counts and sizes.
#include "platform/win/FileDialogModel.h"
#include "platform/win/FolderTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace win::file_dialog;
namespace fs = std::filesystem;

namespace {

// The program's image filter, as the framework hands it over.
std::string ImageFilterList()
{
  // Written with "|" for legibility. Each one becomes a NUL, giving description and pattern list
  // in turn, and the "||" at the end becomes the two NULs that close the list.
  std::string text = "All Image Files|*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.tif;*.tiff;*.gif;|(*.JPG,*.JPEG) JPEG - JFIF "
                     "Compliant|*.jpg;*.jpeg|(*.GIF) GIF Files|*.gif|(*.BMP) Windows or OS/2 Bitmap|*.bmp;*.dib|(*.PNG) "
                     "Portable Network Graphics|*.png|(*.TIF,*.TIFF) Tagged Image File Format|*.tif;*.tiff|All "
                     "Files|*.*||";
  std::replace(text.begin(), text.end(), '|', '\0');
  return text;
}

// A fresh folder for one test, removed with its contents at the end. It cannot be copied, since
// two owners would both remove the same folder.
class TempFolder {
public:
  TempFolder()
  {
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char pattern[] = "/tmp/qx-filedialog-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder()
  {
    // Taking an error code keeps these calls from throwing out of the destructor, so a failed
    // clean-up does not end the test run.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, ignored);
    // Symbolic links are removed and not followed, so a link back to the folder itself cannot trap
    // the removal.
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const
  {
    const std::string path = path_ + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // path is returned.
    std::ofstream(path) << "x";
    return path;
  }
  std::string Folder(const std::string& name) const
  {
    const std::string path = path_ + "/" + name;
    fs::create_directories(path);
    return path;
  }

private:
  std::string path_;
};

TEST(FileDialogModel, TheImageFilterAndItsPatterns)
{
  const std::string list = ImageFilterList();
  // Passing a bare pointer means the parser has no length and must find the end by the empty
  // string after the last pattern.
  const std::vector<Filter> filters = ParseFilters(list.c_str());
  ASSERT_EQ(filters.size(), 7u);
  EXPECT_EQ(filters[0].description, "All Image Files");
  // The trailing ";" of the first list adds no empty pattern.
  EXPECT_EQ(filters[0].patterns.size(), 8u);
  EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.jpg", "*.jpeg"}));
  EXPECT_EQ(filters[6].description, "All Files");
  EXPECT_EQ(filters[6].patterns, std::vector<std::string>{"*.*"});

  // The rows fix three rules: case is ignored, a pattern must match the whole name
  // ("photo.jpg.txt" is no "*.jpg"), and "*.*" also takes names without a dot, while "*.gif" needs
  // the dot.
  struct Case {
    std::size_t filter;
    const char* name;
    bool matches;
  } cases[] = {
      {1, "PHOTO.JPG", true},   {1, "photo.Jpeg", true}, {1, "photo.jpg.txt", false}, {0, "scan.TIFF", true},
      {0, "README", false},     {6, "README", true},     {6, ".hidden", true},        {6, "a.b.c", true},
      {3, "bitmap.DIB", true},  {2, "x.gif", true},      {2, "gif", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesFilter(filters[c.filter], c.name), c.matches) << c.filter << " " << c.name;

  // Empty entries anywhere in a ";"-list are skipped, spaces around entries
  // too; a description left without its pattern is dropped.
  const std::string odd("Odd\0;;*.a; ;*.b;\0Lonely\0\0", 25);
  // The length, 25, is given because the literal would otherwise end at its first NUL: 3 for
  // "Odd", 12 for its patterns, 6 for "Lonely" and 4 NULs. Splitting the patterns at ";" leaves
  // only "*.a" and "*.b" that are not blank.
  const std::vector<Filter> parsed = ParseFilters(odd.c_str());
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].patterns, (std::vector<std::string>{"*.a", "*.b"}));
  // A null list counts as no filters, and so does a list that starts with its closing NUL.
  EXPECT_TRUE(ParseFilters(static_cast<const char*>(nullptr)).empty());
  EXPECT_TRUE(ParseFilters(std::string_view("\0\0", 2)).empty());
}

TEST(FileDialogModel, SaveNamesTakeTheFiltersExtensionOrTheDefault)
{
  // The lengths come from sizeof, which counts the inner NULs and the one the compiler adds, so
  // each list ends in two NULs.
  const auto save = [](const char* list, std::size_t length) { return ParseFilters(std::string_view(list, length)); };
  const char kSaveAs[] = "(*.JPG) JPEG - JFIF Compliant\0*.jpg\0(*.BMP) Windows or OS/2 Bitmap\0*.bmp\0(*.PNG) "
                         "Portable Network Graphics\0*.png\0(*.TIF) Tagged Image File Format\0*.tif\0";
  const std::vector<Filter> formats = save(kSaveAs, sizeof kSaveAs);
  ASSERT_EQ(formats.size(), 4u);
  const char kAll[] = "All Files\0*.*\0";
  const std::vector<Filter> all = save(kAll, sizeof kAll);
  const char kProject[] = "(*.qxgal) Quillix Gallery Project\0*.qxgal\0";
  const std::vector<Filter> project = save(kProject, sizeof kProject);

  // An extension that was typed stays. Otherwise the filter's first one is added, or the default
  // when the filter is missing or only a wildcard; with neither, the name stays bare. A default
  // given with its dot does not get a second one.
  struct Case {
    const char* typed;
    const Filter* filter;
    const char* defaultExtension;
    const char* saved;
  } cases[] = {
      {"photo", &formats[0], "jpg", "photo.jpg"},
      {"photo", &formats[1], "jpg", "photo.bmp"},
      {"photo", &formats[2], "jpg", "photo.png"},
      {"photo", &formats[3], "jpg", "photo.tif"},
      {"photo.jpg", &formats[1], "jpg", "photo.jpg"}, // as typed; the filter decides the format
      {"photo", &all[0], "jpg", "photo.jpg"},
      {"photo", &all[0], nullptr, "photo"},
      {"trip", &project[0], "qxgal", "trip.qxgal"},
      {"/a.b/photo", &formats[2], "jpg", "/a.b/photo.png"}, // a dot in a folder is no extension
      {"photo", nullptr, ".jpg", "photo.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompleteSaveName(c.typed, c.filter, c.defaultExtension), c.saved) << c.typed;
  // An extension that itself holds a wildcard cannot be put on a name, so there is none to take.
  EXPECT_EQ(FirstExtension(Filter{"", {"*.jp?"}}), "");
  EXPECT_EQ(FirstExtension(Filter{"", {"*"}}), "");
}

TEST(FileDialogModel, TypedPaths)
{
  // The home folder may be "/" itself, where simply joining would expect "//d.jpg"; the rows below
  // allow for that.
  const std::string home = win::HomeFolder();
  // A relative name starts from the folder, and "." and ".." are worked out: "/data/pics" with
  // "../other/b.jpg" gives "/data/other/b.jpg". Going above the root stays at the root, and "~"
  // means home only alone or before a slash.
  struct Case {
    const char* folder;
    const char* typed;
    std::string path;
  } cases[] = {
      {"/data/pics", "a.jpg", "/data/pics/a.jpg"},
      {"/data/pics", "../other/b.jpg", "/data/other/b.jpg"},
      {"/data/pics", "./sub/./c.jpg", "/data/pics/sub/c.jpg"},
      {"/data/pics", "/etc//x", "/etc/x"},
      {"/data/pics", "~", home == "/" ? "/" : home},
      {"/data/pics", "~/d.jpg", home == "/" ? "/d.jpg" : home + "/d.jpg"},
      {"/data/pics", "~other", "/data/pics/~other"},
      {"/", "../../..", "/"},
      {"/data", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveTyped(c.folder, c.typed), c.path) << c.typed;
  // A slash at the end does not count as a level of its own, and the root is its own parent.
  EXPECT_EQ(ParentFolder("/data/pics/"), "/data");
  EXPECT_EQ(ParentFolder("/data"), "/");
  EXPECT_EQ(ParentFolder("/"), "/");
  EXPECT_EQ(SplitTypedNames("\"a b.jpg\" \"c.jpg\""), (std::vector<std::string>{"a b.jpg", "c.jpg"}));
  // Blanks separate names only when the names are quoted, so one plain name may contain them. A
  // quote left open runs to the end of the text.
  EXPECT_EQ(SplitTypedNames("plain name.jpg"), std::vector<std::string>{"plain name.jpg"});
  EXPECT_EQ(SplitTypedNames("\"open"), std::vector<std::string>{"open"});
  EXPECT_TRUE(SplitTypedNames("   ").empty());
}

TEST(FileDialogModel, ListingsOfAwkwardFolders)
{
  TempFolder folder;
  const std::string& root = folder.Path();
  folder.File("b.JPG");
  folder.File("A.jpg");
  folder.File("README");
  folder.File(".hidden.jpg");
  folder.File("line\nbreak.jpg");
  // 251 letters and ".jpg" make 255 bytes, the longest name common Linux file systems allow.
  folder.File(std::string(251, 'n') + ".jpg");
  // The bytes FF and FE occur in no valid UTF-8, yet a file name may hold them, and the listing
  // must return them unchanged.
  folder.File("bad\xff\xfe.jpg");
  folder.Folder("zeta");
  folder.Folder("Alpha");
  folder.Folder(".config");
  // Opening a pipe for reading can block until a writer comes, so a listing that opened its
  // entries could hang here.
  ASSERT_EQ(::mkfifo((root + "/pipe.jpg").c_str(), 0600), 0);
  // Three kinds of link: one to a folder, which is listed as a folder though it leads back to this
  // one, one that leads only to itself, and one whose target does not exist. The last two cannot
  // be resolved and are listed as files.
  fs::create_directory_symlink(root, root + "/loop");
  fs::create_symlink(root + "/self", root + "/self");
  fs::create_symlink(root + "/gone", root + "/dangling.jpg");

  const Filter jpegs{"JPEG", {"*.jpg"}};
  std::vector<std::string> folders, files;
  ASSERT_TRUE(ListFolder(root, &jpegs, &folders, &files));
  // The filter applies to files only, so folders show although none ends in ".jpg". Names starting
  // with a dot are left out of both lists.
  EXPECT_EQ(folders, (std::vector<std::string>{"Alpha", "loop", "zeta"}));
  const std::vector<std::string> expected{"A.jpg",         "b.JPG",     std::string("bad\xff\xfe.jpg"),
                                          "dangling.jpg",  "line\nbreak.jpg", std::string(251, 'n') + ".jpg",
                                          "pipe.jpg"};
  EXPECT_EQ(files, expected);
  // Without a filter every file shows, the link to itself among them.
  ASSERT_TRUE(ListFolder(root, nullptr, &folders, &files));
  EXPECT_NE(std::find(files.begin(), files.end(), "README"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "self"), files.end());

  EXPECT_FALSE(ListFolder(root + "/missing", nullptr, &folders, &files));
  // Both lists still held the names from the call before, so this shows that a failed listing
  // empties them.
  EXPECT_TRUE(folders.empty() && files.empty());
  const std::string locked = folder.Folder("locked");
  fs::permissions(locked, fs::perms::none);
  if (::access(locked.c_str(), R_OK) != 0) { // not when the tests run as root
    EXPECT_FALSE(ListFolder(locked, nullptr, &folders, &files));
  }
  // Gives the rights back so that the folder can be removed at the end of the test.
  fs::permissions(locked, fs::perms::owner_all);
}

TEST(FileDialogModel, ResultBuffers)
{
  // "/p/one.jpg" NUL NUL takes 12 bytes; the folder, names and final NUL of
  // a selection take the sum of their lengths plus one byte each and one.
  const std::vector<std::string> three{"a b.jpg", "\xc3\xa9t\xc3\xa9.png", "Zoë 2.tif"};
  // Eight bytes for "/my pics" and one for its NUL. The names add 8, 10 and 11 with theirs, since
  // an accented letter takes two bytes, and the closing NUL makes 39.
  std::size_t several = 8 + 1;
  for (const std::string& name : three)
    several += name.size() + 1;
  ++several;
  struct Case {
    std::vector<std::string> names; // empty: one file, "/p/one.jpg"
    DWORD capacity;
    bool fits;
  } cases[] = {
      {{}, 12, true},           {{}, 11, false},           {three, static_cast<DWORD>(several), true},
      {three, static_cast<DWORD>(several - 1), false},     {{"ok", ""}, 100, false},
      {{"ok", "a/b"}, 100, false},
  };
  for (const Case& c : cases) {
    // The eight bytes beyond the capacity are a guard zone: the writer is told only the capacity,
    // so a changed "#" there shows an overrun.
    std::vector<char> buffer(c.capacity + 8, '#');
    WORD offset = 77, extension = 77;
    const bool fits = c.names.empty()
                          ? WriteOneFile("/p/one.jpg", buffer.data(), c.capacity, &offset, &extension)
                          : WriteSeveralFiles("/my pics", c.names, buffer.data(), c.capacity, &offset);
    EXPECT_EQ(fits, c.fits) << c.capacity;
    for (std::size_t i = c.capacity; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], '#') << "written past the end at " << i;
    if (!fits) {
      EXPECT_EQ(buffer[0], '#') << "nothing written when refused";
      continue;
    }
    if (c.names.empty()) {
      EXPECT_STREQ(buffer.data(), "/p/one.jpg");
      // In "/p/one.jpg" the name begins at 3 and the extension, after its dot, at 7.
      EXPECT_EQ(offset, 3);
      EXPECT_EQ(extension, 7);
      continue;
    }
    EXPECT_EQ(offset, 9);
    // The caller tells several from one by the offset against the first
    // string's length, and reads the strings up to the empty one.
    EXPECT_GT(offset, std::strlen(buffer.data()));
    std::vector<std::string> strings;
    for (const char* at = buffer.data(); *at; at += std::strlen(at) + 1)
      strings.emplace_back(at);
    EXPECT_EQ(strings, (std::vector<std::string>{"/my pics", three[0], three[1], three[2]}));
  }
  WORD offset = 0, extension = 0;
  char small[32];
  ASSERT_TRUE(WriteOneFile("/p/README", small, sizeof small, &offset, &extension));
  EXPECT_EQ(extension, 0) << "no extension";
  // Looking for the last dot in the whole path would find the one in "p.d" and give 3.
  ASSERT_TRUE(WriteOneFile("/p.d/README", small, sizeof small, &offset, &extension));
  EXPECT_EQ(extension, 0) << "a dot in the folder is no extension";
}

// Random names, counts and buffer sizes: nothing is ever written past the
// capacity, and what is written is the layout, ending in two NULs.
TEST(FileDialogModel, RandomSelectionsAndFilters)
{
  // A fixed seed and plain remainders give the same names in every run, so a failing round can be
  // repeated.
  std::mt19937 random(20261212);
  // Yields 1 to 255, leaving out the NUL that would end a name early.
  const auto byte = [&] { return static_cast<char>(random() % 255 + 1); };
  int fitted = 0, severalFitted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> names(random() % 25 + 1);
    for (std::string& name : names) {
      // Now and then an empty name or one with a '/', which are refused.
      name.resize(random() % 200 == 0 ? 0 : random() % 30 + 1);
      // The other bytes can be a slash as well, so slashes turn up more often than the one in 1500
      // asked for here.
      for (char& c : name)
        c = random() % 1500 == 0 ? '/' : byte();
    }
    const std::string folder = "/" + std::string(random() % 50, 'f');
    // From 0 to 699, so buffers without any room and buffers far too small for the names come up
    // too.
    const DWORD capacity = static_cast<DWORD>(random() % 700);
    std::vector<char> buffer(capacity + 16, '#');
    WORD offset = 0, extension = 0;
    const bool one = names.size() == 1;
    const bool fits = one ? WriteOneFile(folder + "/" + names[0], buffer.data(), capacity, &offset, &extension)
                          : WriteSeveralFiles(folder, names, buffer.data(), capacity, &offset);
    for (std::size_t i = capacity; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], '#') << "round " << round;
    if (!fits)
      continue;
    ++fitted;
    severalFitted += one ? 0 : 1;
    std::size_t end = 0;
    std::vector<std::string> strings;
    while (buffer[end] != '\0') {
      const std::size_t length = std::strlen(buffer.data() + end);
      strings.emplace_back(buffer.data() + end, length);
      end += length + 1;
      // The place after a string's NUL must still lie within the capacity, because another string
      // or the closing NUL has to follow there.
      ASSERT_LT(end, capacity);
    }
    ASSERT_EQ(buffer[end], '\0');
    if (one) {
      ASSERT_EQ(strings, std::vector<std::string>{folder + "/" + names[0]});
    } else {
      ASSERT_EQ(strings.size(), names.size() + 1);
      EXPECT_EQ(strings[0], folder);
      EXPECT_EQ(offset, folder.size() + 1);
    }
  }
  // Both outcomes were met, and selections of several among the written.
  EXPECT_GT(fitted, 300);
  EXPECT_GT(severalFitted, 100);
  EXPECT_LT(fitted, 2900);
  // The filter parser over random bytes, bounded and unbounded alike.
  for (int round = 0; round < 3000; ++round) {
    std::string list(random() % 80, '\0');
    for (char& c : list)
      c = random() % 4 == 0 ? '\0' : byte();
    // The view has no closing NULs of its own, so the parser has to stop at its length even in the
    // middle of an entry.
    for (const Filter& filter : ParseFilters(std::string_view(list))) {
      EXPECT_FALSE(filter.description.empty());
      for (const std::string& pattern : filter.patterns)
        EXPECT_FALSE(pattern.empty());
    }
    list.append(2, '\0');
    // With two NULs added the pointer form is sure to find an end. Both forms must then stop at
    // the same entry, though only one of them knows the length.
    EXPECT_EQ(ParseFilters(list.c_str()).size(), ParseFilters(std::string_view(list)).size());
  }
}

} // namespace
