/*
 * Checks an image list through its public calls: adding, finding, moving and removing items,
 * walking folders, opening an item through the shell, and building hover texts. Most tests fill a
 * fresh list and compare its captions in index order, so one comparison covers both which items
 * remain and where they stand. The folder and hover tests work on real files in a temporary
 * folder. The hover tests also fix locale and time zone first, and load each item before asking
 * for its full text. One of them passes that text through the tooltip's drawer, to see what a user
 * would see.
 */
#include "model/ImageCollection.h"

#include "model/ImageInfoText.h"
#include "platform/base/Shell.h"
#include "tests/model/ModelTestSupport.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using model_test::WriteText;
using test_support::TempFolder;

std::vector<std::string> Captions(ImageCollection& list)
{
  std::vector<std::string> captions;
  for (int i = 0; i < list.Count(); ++i)
    captions.push_back(list.GetCaption(i));
  return captions;
}

// Records what the collection tells its observer.
class RecordingObserver : public ImageCollectionObserver {
public:
  // Folders are kept in the order of the calls, because the folder test checks that order as well
  // as the names.
  void FolderScanning(ImageCollection*, const std::string& folder) override { scanned.push_back(folder); }
  void FolderRemoving(ImageCollection*, const std::string& folder) override { removed.push_back(folder); }
  std::vector<std::string> scanned;
  std::vector<std::string> removed;
};

TEST(ImageCollection, AddsRemovesAndFindsByPath)
{
  ImageCollection list;
  ImageItem* first = list.AddFile("/p/Beach.jpg", "", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->caption, "Beach.jpg");
  EXPECT_EQ(first->title, "Beach.jpg");
  // A path already in the list is refused with null, even when it comes with another title.
  EXPECT_EQ(list.AddFile("/p/Beach.jpg", "again", 0), nullptr);
  // Adding compares paths with regard to case, so this is a second item beside Beach.jpg.
  ImageItem* upper = list.AddFile("/p/BEACH.JPG", "Sunset", 90);
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->title, "Sunset");
  EXPECT_EQ(upper->rotation, 90);
  // Only '/' separates folders: a backslash is part of the file's name.
  ImageItem* backslash = list.AddFile("/p/04 back\\slash.png", "", 0);
  EXPECT_EQ(backslash->caption, "04 back\\slash.png");
  EXPECT_EQ(FolderOfPath("/p/04 back\\slash.png"), "/p");
  EXPECT_EQ(NameOfPath("x\\.jpg"), "x\\.jpg");
  EXPECT_EQ(list.Count(), 3);

  // Finding ignores case and gives the lowest match: items 0 and 1 both fit this spelling, and 0
  // is the answer.
  EXPECT_EQ(list.FindByPath("/P/beach.JPG"), 0);
  EXPECT_EQ(list.FindByPath("/p/none.jpg"), -1);
  EXPECT_EQ(list.GetTitle(1), "Sunset");
  EXPECT_EQ(list.GetPath(2), "/p/04 back\\slash.png");

  // Outside the list: empty answers, never a fault.
  for (int i : {-1, 3, 1000}) {
    // The three indices are one below the list, the count itself (the first index past the end)
    // and one far beyond.
    EXPECT_EQ(list.GetCaption(i), "");
    EXPECT_EQ(list.GetPath(i), "");
    EXPECT_EQ(list.GetTitle(i), "");
    EXPECT_EQ(list.GetInfoText(i), "");
    EXPECT_EQ(list.GetImageSize(i).cx, 0);
    EXPECT_EQ(list.GetImage(i), nullptr);
    EXPECT_EQ(list.GetCachedImage(i), nullptr);
  }
  // Not loaded: no picture, and the caption as hover text.
  EXPECT_EQ(list.GetImage(0), nullptr);
  EXPECT_EQ(list.GetInfoText(0), "Beach.jpg");
  EXPECT_EQ(list.GetThumbnailSize().cx, 85);
  EXPECT_TRUE(list.CanReorder());

  // Removal needs the exact case, unlike FindByPath: this spelling would be found, yet nothing is
  // removed.
  EXPECT_FALSE(list.RemoveByPath("/p/beach.jpg"));
  EXPECT_TRUE(list.RemoveByPath("/p/Beach.jpg"));
  EXPECT_EQ(list.FindByPath("/p/Beach.jpg"), 0); // the upper-case one now
  // The removed path may come back.
  EXPECT_NE(list.AddFile("/p/Beach.jpg", "", 0), nullptr);
}

TEST(ImageCollection, RemovesRangesOnlyWhenBothBoundsHold)
{
  // The range is half open: {1, 3} takes out indices 1 and 2, that is b and c, and leaves a, d, e.
  // A bound outside the list is not clipped but makes the whole call do nothing, so {2, 6} on five
  // items keeps all five, while {0, 5} empties the list.
  struct Case {
    int first;
    int end;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {1, 3, {"a", "d", "e"}},
      {0, 5, {}},
      {3, 1, {"a", "b", "c", "d", "e"}}, // reversed: nothing
      {-1, 2, {"a", "b", "c", "d", "e"}},
      {5, 5, {"a", "b", "c", "d", "e"}},
      {2, 6, {"a", "b", "c", "d", "e"}},
      {2, 2, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    ImageCollection list;
    for (const char* name : {"a", "b", "c", "d", "e"})
      list.AddFile(std::string("/f/") + name, "", 0);
    list.RemoveRange(c.first, c.end);
    EXPECT_EQ(Captions(list), c.left) << c.first << ".." << c.end;
    // The path set follows the items.
    for (const std::string name : {"a", "b", "c", "d", "e"}) {
      // AddFile serves as the probe: null means the path is still registered, an item means it was
      // given up with the removal. The probe itself adds items, so it has to follow the caption
      // check.
      const bool present = std::find(c.left.begin(), c.left.end(), name) != c.left.end();
      EXPECT_EQ(list.AddFile("/f/" + name, "", 0) == nullptr, present) << name;
    }
  }
}

TEST(ImageCollection, MovesAndDeletesByIndexList)
{
  // The target is a position in the list as it was before the move. With {1, 3} and target 5 the
  // two items go behind the last one; with both taken out, three remain, so they land at 3 and 4.
  // The index list is rewritten to those new places, and entries outside the list drop out of it.
  // A target of -1 deletes instead and leaves the index list as it was; other negative targets,
  // such as -7, count as 0.
  struct Case {
    std::vector<int> indices;
    int target;
    std::vector<std::string> order;
    std::vector<int> rewritten;
  };
  const std::vector<Case> table = {
      {{1, 3}, 0, {"1", "3", "0", "2", "4"}, {0, 1}},
      {{1, 3}, 5, {"0", "2", "4", "1", "3"}, {3, 4}},
      {{1, 3}, 2, {"0", "1", "3", "2", "4"}, {1, 2}},
      // Indices outside the list are ignored, the target held to 0..count.
      {{-2, 4, 9}, 99, {"0", "1", "2", "3", "4"}, {4}},
      {{4}, -7, {"4", "0", "1", "2", "3"}, {0}},
      // Deleting.
      {{0, 2, 4}, -1, {"1", "3"}, {0, 2, 4}},
      {{7}, -1, {"0", "1", "2", "3", "4"}, {7}},
  };
  for (const Case& c : table) {
    ImageCollection list;
    for (const char* name : {"0", "1", "2", "3", "4"})
      list.AddFile(std::string("/m/") + name, "", 0);
    // MoveItems rewrites the vector it is given, so each case hands over a copy.
    std::vector<int> indices = c.indices;
    // True is the answer even for {7} with -1, where no item is deleted; only the empty list below
    // gives false.
    EXPECT_TRUE(list.MoveItems(indices, c.target));
    EXPECT_EQ(Captions(list), c.order) << c.target;
    EXPECT_EQ(indices, c.rewritten) << c.target;
  }
  ImageCollection empty;
  std::vector<int> none;
  EXPECT_FALSE(empty.MoveItems(none, -1));
}

TEST(ImageCollection, FileSizeTexts)
{
  // The unit changes exactly at 1024. Kilobytes carry one decimal and megabytes two: 2097152 is 2
  // * 1024 * 1024, hence 2.00 MB.
  EXPECT_EQ(FormatFileSizeText(1023), "1023 Bytes");
  EXPECT_EQ(FormatFileSizeText(1024), "1.0 KB");
  EXPECT_EQ(FormatFileSizeText(2097152), "2.00 MB");
  // All 64 bits count.
  EXPECT_EQ(FormatFileSizeText(5ull << 32), "20480.00 MB");
}

TEST(ImageCollection, AddsFoldersInOrderAndTellsTheObserver)
{
  TempFolder root("collection");
  const std::string base = root.Path().string();
  fs::create_directories(base + "/Photos/2004/deep");
  fs::create_directories(base + "/Photos/b-sub");
  fs::create_directories(base + "/Photos2");
  // A folder whose name ends like a picture's. It must not turn up as an item in the captions
  // expected below.
  fs::create_directories(base + "/Photos/folder.jpg");
  for (const char* name :
       {"Photos/b.JPG", "Photos/A.png", "Photos/c.jpeg", "Photos/d.Tiff", "Photos/e.gif", "Photos/f.bmp",
        "Photos/g.dib", "Photos/h.tif", "Photos/x.jpe", "Photos/y.jfif", "Photos/notes.txt", "Photos/2004/z.jpg",
        "Photos/2004/deep/y.jpg", "Photos/b-sub/a.jpg", "Photos2/p.jpg"})
    WriteText(base + "/" + name, "x");

  {
    ImageCollection list;
    RecordingObserver observer;
    list.SetObserver(&observer);
    // The files hold a single letter and are no real pictures. With the last argument false no
    // loader is running afterwards, which is checked below, so the list can be compared as the
    // walk left it.
    list.AddFolder(base + "/Photos", true, false);
    // A folder's own pictures come first, sorted by name, then its sub-folders depth first: 2004,
    // 2004/deep, b-sub. The .jpe, .jfif and .txt files are left out, which makes 8 + 3 = 11 items.
    EXPECT_EQ(Captions(list), (std::vector<std::string>{"A.png", "b.JPG", "c.jpeg", "d.Tiff", "e.gif", "f.bmp", "g.dib",
                                                        "h.tif", "z.jpg", "y.jpg", "a.jpg"}));
    EXPECT_EQ(observer.scanned, (std::vector<std::string>{base + "/Photos", base + "/Photos/2004",
                                                          base + "/Photos/2004/deep", base + "/Photos/b-sub"}));
    EXPECT_FALSE(list.IsLoaderRunning());

    // With and without the trailing separator: the same files, once.
    list.AddFolder(base + "/Photos/", false, false);
    EXPECT_EQ(list.Count(), 11);
    list.AddFolder(base + "/Photos2", false, false);
    EXPECT_EQ(list.Count(), 12);

    // The sub-tree of Photos, never Photos2.
    EXPECT_TRUE(list.RemoveFolder(base + "/Photos/", true));
    EXPECT_EQ(Captions(list), std::vector<std::string>{"p.jpg"});
    // Removal is told in the reverse of the scanning order, so a sub-folder is reported before the
    // folder that holds it.
    EXPECT_EQ(observer.removed, (std::vector<std::string>{base + "/Photos/b-sub", base + "/Photos/2004/deep",
                                                          base + "/Photos/2004", base + "/Photos"}));
    // Nothing from that folder is left, so a second removal reports false.
    EXPECT_FALSE(list.RemoveFolder(base + "/Photos", true));
  }
  {
    // One folder alone, compared without regard to case.
    ImageCollection list;
    list.AddFolder(base + "/Photos", true, false);
    EXPECT_TRUE(list.RemoveFolder(base + "/PHOTOS/2004", false));
    // Only z.jpg lies directly in 2004, so 11 items become 10; deep/y.jpg stays because
    // sub-folders were not asked for.
    EXPECT_EQ(list.Count(), 10);
    EXPECT_EQ(list.FindByPath(base + "/Photos/2004/z.jpg"), -1);
    EXPECT_NE(list.FindByPath(base + "/Photos/2004/deep/y.jpg"), -1);
  }
  {
    ImageCollection list;
    list.AddFolder(base + "/missing", true, false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.RemoveFolder(base, true));
  }
}

TEST(ImageCollection, FolderWalksSurviveLinksFifosAndOddNames)
{
  TempFolder root("walk");
  const std::string base = root.Path().string();
  fs::create_directories(base + "/a/b");
  WriteText(base + "/a/one.jpg", "x");
  WriteText(base + "/a/b/two.jpg", "x");
  // A loop back to the top, and one to the middle.
  fs::create_directory_symlink(base + "/a", base + "/a/b/up");
  fs::create_directory_symlink(base + "/a/b", base + "/a/again");
  // A FIFO with a picture's name. Opening one for reading blocks until a writer comes, so a walk
  // that opened it could hang here.
  ASSERT_EQ(::mkfifo((base + "/a/x.jpg").c_str(), 0600), 0);
  // These bytes are not valid UTF-8; the name must come through byte for byte.
  WriteText(base + "/a/\xff\xfe.jpg", "x");
  // With its extension this name has 254 bytes, just under the usual limit of 255 for one name.
  WriteText(base + "/a/" + std::string(250, 'n') + ".jpg", "x");
  fs::create_directories(base + "/a/closed");
  WriteText(base + "/a/closed/hidden.jpg", "x");
  fs::permissions(base + "/a/closed", fs::perms::none);

  ImageCollection list;
  list.AddFolder(base + "/a", true, false);
  std::vector<std::string> captions = Captions(list);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "x.jpg"), 0);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "one.jpg"), 1);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "\xff\xfe.jpg"), 1);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), std::string(250, 'n') + ".jpg"), 1);
  // two.jpg through b and through the link "again", each path once; never
  // round the loop again.
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "two.jpg"), 2);
  // Root can read the closed folder despite its permissions, so the check holds only for other
  // users.
  if (::geteuid() != 0) {
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "hidden.jpg"), 0);
  }
  // one.jpg, the odd-byte name, the long name and two.jpg twice make five; hidden.jpg is the sixth
  // when run as root.
  EXPECT_LE(list.Count(), 6);
  // An ordinary user cannot delete what a closed folder holds, so the permissions come back before
  // the temporary folder goes.
  fs::permissions(base + "/a/closed", fs::perms::owner_all);
}

TEST(ImageCollection, OpensItemsThroughTheShell)
{
  std::vector<ShellAction> actions;
  SetShellActionRecorder([&actions](const ShellAction& action) { actions.push_back(action); });
  ImageCollection list;
  list.AddFile("/p/a b.jpg", "", 0);
  list.OpenItem(0);
  // Index 1 equals the count and -1 lies below the list; neither may start a command, hence the
  // single action expected.
  list.OpenItem(1);
  list.OpenItem(-1);
  // The recorder refers to the local vector, so it is taken out before that vector goes out of
  // scope.
  SetShellActionRecorder(nullptr);
  ASSERT_EQ(actions.size(), 1u);
  // The path is one argument of its own, so its space needs no quoting.
  EXPECT_EQ(actions[0].command, (std::vector<std::string>{"xdg-open", "/p/a b.jpg"}));
}

// --- Hover texts -------------------------------------------------------------------

using model_test::Bytes;
using model_test::ExifSegment;
using model_test::SetModified;

// The C time formats and UTC, for exact texts.
class CTimeLocale {
public:
  // The old values are kept before anything is set. LC_ALL outranks the other locale variables,
  // and tzset makes the C library take up the new TZ.
  CTimeLocale()
  {
    Keep("LC_ALL"), Keep("LC_TIME"), Keep("TZ");
    ::setenv("LC_ALL", "C", 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // The environment belongs to the whole process, so later tests would inherit these settings. A
  // variable that was unset is removed again rather than set to an empty text.
  ~CTimeLocale()
  {
    for (const auto& [name, value] : saved_) {
      if (value.second)
        ::setenv(name.c_str(), value.first.c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    ::tzset();
  }

private:
  void Keep(const char* name)
  {
    // The value is copied into a string, since a later setenv may invalidate the pointer getenv
    // returns.
    const char* value = std::getenv(name);
    saved_.push_back({name, {value ? value : "", value != nullptr}});
  }
  // Each entry is the name, the old value, and whether the variable was set at all.
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

TEST(ImageCollection, HoverTextsOfJpegFiles)
{
  CTimeLocale locale;
  TempFolder folder("hover");
  const std::string plain = folder.File("plain.jpg");
  model_test::WriteJpeg(plain, 200, 100);
  std::ifstream in(plain, std::ios::binary);
  Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A JPEG file opens with a two-byte start marker. The Exif segment has to go straight after it,
  // so the file is split there and the rest follows the segment.
  Bytes withExif(jpeg.begin(), jpeg.begin() + 2);
  const Bytes exif = ExifSegment("Model X", "2020:01:02 03:04:05");
  withExif.insert(withExif.end(), exif.begin(), exif.end());
  withExif.insert(withExif.end(), jpeg.begin() + 2, jpeg.end());
  const std::string camera = folder.Put("camera.jpg", withExif);
  const std::time_t modified = 1614834367; // 2021-03-04 05:06:07 UTC
  SetModified(plain, modified);
  SetModified(camera, modified);

  ImageCollection list;
  list.AddFile(plain, "", 0);
  list.AddFile(camera, "", 0);
  // The item is added before its file exists: adding takes the path alone, and the file is needed
  // only when LoadItem runs.
  list.AddFile(folder.File("titled.jpg"), "Beach at <i>noon</i>", 0);
  fs::copy_file(plain, folder.File("titled.jpg"));
  SetModified(folder.File("titled.jpg"), modified);
  list.AddFile(folder.File("camera-titled.jpg"), "Beach", 0);
  fs::copy_file(camera, folder.File("camera-titled.jpg"));
  for (int i = 0; i < list.Count(); ++i)
    ASSERT_EQ(list.LoadItem(i), 0) << i;

  const std::string folderLine = "Folder: " + folder.Path().string();
  // The sizes are taken from the files on disk, as the encoder decides how many bytes the picture
  // takes; the camera file is larger by its Exif segment.
  const std::string plainSize = FormatFileSizeText(fs::file_size(plain));
  const std::string cameraSize = FormatFileSizeText(fs::file_size(camera));
  EXPECT_EQ(list.GetInfoText(0), "<b>plain.jpg</b>\n200x100 - True Color, " + plainSize +
                                     "\nJPEG file\nThu Mar  4 05:06:07 2021\n" + folderLine);
  // With Exif data the date taken stands in place of the file's modification time, and the camera
  // line comes before it.
  EXPECT_EQ(list.GetInfoText(1),
            "<b>camera.jpg</b>\n200x100 - True Color, " + cameraSize +
                "\nJPEG file\n<b>Camera: <font color=\"#363072\" style=\"b\">Model X</font></b>\nTaken On: Thu "
                "Jan  2 03:04:05 2020\n" +
                folderLine);
  // In a title each '<' is doubled so that the drawer shows it instead of obeying it: <i> becomes
  // <<i>.
  EXPECT_EQ(list.GetInfoText(2), "<b>titled.jpg</b>\n<font color=\"#7c3a6d\">Beach at <<i>noon<</i></font>\n200x100 "
                                 "- True Color, " +
                                     plainSize + "\nJPEG file\nThu Mar  4 05:06:07 2021\n" + folderLine);
  EXPECT_EQ(list.GetInfoText(3), "<b>camera-titled.jpg</b>\n<font color=\"#7c3a6d\">Beach</font>\n200x100 - True "
                                 "Color, " +
                                     cameraSize +
                                     "\nJPEG file\n<b>Camera: <font color=\"#363072\" style=\"b\">Model "
                                     "X</font></b>\nTaken On: Thu Jan  2 03:04:05 2020\n" +
                                     folderLine);
  EXPECT_EQ(list.GetImageSize(1).cx, 200);
  EXPECT_EQ(list.GetImageSize(1).cy, 100);
}

// The hover text as the grid's tooltip draws it: runs joined, line-break
// pseudo-tags as newlines, and every tag the drawer acts on listed.
struct ShownText {
  std::string text;
  std::vector<std::string> tags;
};

// Each NextToken call returns a run of plain text, moves pos on and sets the tag that ended the
// run. An empty tag means there was none to act on, and nothing is listed for it.
ShownText ShowMarkup(const std::string& markup)
{
  CHtmlDrawer drawer;
  ShownText shown;
  size_t pos = 0;
  while (pos < markup.size()) {
    std::string tag;
    shown.text += drawer.NextToken(markup, pos, tag);
    if (tag == "\n")
      shown.text += '\n';
    else if (!tag.empty())
      shown.tags.push_back(tag);
  }
  return shown;
}

TEST(ImageCollection, HoverTextsShowNamesAsWritten)
{
  CTimeLocale locale;
  TempFolder folder("hover names");
  const std::string path = folder.File("x.jpg");
  model_test::WriteJpeg(path, 20, 10);
  std::ifstream in(path, std::ios::binary);
  const Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes withExif(jpeg.begin(), jpeg.begin() + 2);
  // The camera's name looks like a tag, so text read from the file is tested as well as the
  // caption and title.
  const Bytes exif = ExifSegment("<font color=red>", "2020:01:02 03:04:05");
  withExif.insert(withExif.end(), exif.begin(), exif.end());
  withExif.insert(withExif.end(), jpeg.begin() + 2, jpeg.end());
  folder.Put("x.jpg", withExif);

  ImageCollection list;
  ImageItem* item = list.AddFile(path, "<u>mine</u> <<", 0);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(list.LoadItem(0), 0);
  // A slash cannot stand in a file name here, so the name is given as a
  // listing from elsewhere would give it.
  item->caption = "<b>x</b> & <i>.jpg";

  const ShownText shown = ShowMarkup(list.GetInfoText(0));
  // Everything before the size line is the name and the title, each exactly as given, including
  // the trailing "<<".
  EXPECT_EQ(shown.text.substr(0, shown.text.find("\n20x10")), "<b>x</b> & <i>.jpg\n<u>mine</u> <<");
  EXPECT_NE(shown.text.find("\nCamera: <font color=red>\n"), std::string::npos) << shown.text;
  // Only the markup the hover text adds itself: bold around the name, the title's colour, then
  // bold and colour on the camera line. Had any of the given names acted as a tag, it would show
  // up here as an extra entry.
  const std::vector<std::string> ownTags = {
      "b", "/b", "font color=\"#7c3a6d\"", "/font", "b", "font color=\"#363072\" style=\"b\"", "/font", "/b"};
  EXPECT_EQ(shown.tags, ownTags);

  // Before it is loaded only the name is shown, and as written too.
  ImageCollection unloaded;
  unloaded.AddFile(path, "", 0)->caption = "<b>x</b> & <i>.jpg";
  EXPECT_EQ(ShowMarkup(unloaded.GetInfoText(0)).text, "<b>x</b> & <i>.jpg");
  // The name of an unloaded item is not set in bold either, so no tag at all is expected.
  EXPECT_TRUE(ShowMarkup(unloaded.GetInfoText(0)).tags.empty());
}

} // namespace
