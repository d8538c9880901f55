// A gallery made and uploaded the way a user does it: the wizard opened as
// the main window opens it, its five pages typed through, Generate, the
// status line's link, then the upload dialog from the output page against a
// real FTP server, cancelled while a large file is half sent and resumed to
// the end, and Finish.
#include "GalleryOutputTestSupport.h"

#include "imaging/core/ImageFile.h"
#include "model/ImageCollection.h"
#include "model/SettingsSets.h"
#include "tests/FtpUploader/FtpTestServers.h"
#include "tests/RecordedBoxes.h"
#include "ui/GenerateSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gallery_output_test;
using loop_script::ItemText;

// Each image's name, size and file size as the template sees them, after
// the title and the layout typed into the wizard.
const std::string kRowsScript = R"(<?qxb
print "title:" + title$
print "layout:" + str$(rows) + "x" + str$(columns)
for i = 1 to __image_count
  print __image_name$(i) + " " + str$(__image_width(i)) + " " + str$(__image_height(i)) + " " + str$(__image_filesize(i), "%.0f")
next i
qxb?>
)";

// The script variables named here, title$, rows and columns, are the ones kRowsScript prints. The
// test later types 2 and 6 over the 3 and 4 given here, so a printed "layout:2x6" can only come
// from the typed values.
gallery_test::TestTemplate RowsTemplate()
{
  using gallery_test::Number;
  using gallery_test::Text;
  return {"Rows",
          {Text("Title", "title$", "untitled"), Number("NumRows", "rows", 3, 1, 10),
           Number("NumColumns", "columns", 4, 1, 8)},
          {},
          120,
          90,
          "Prints every image."};
}

// FromHandlePermanent finds only windows that already have a lasting MFC object, and the cast
// drops those that are not the sheet. The result is therefore null while a dialog or another
// window is the active one, so the step conditions can call this at any moment.
CGenerateSheet* OpenSheet()
{
  HWND active = ::GetActiveWindow();
  CWnd* window = active ? CWnd::FromHandlePermanent(active) : nullptr;
  return dynamic_cast<CGenerateSheet*>(window);
}

// Counts pages from 0. A property page gets its window only when it is first shown, so the handle
// is checked before its visibility. While a dialog lies active over the wizard this is false,
// because OpenSheet finds no sheet then.
bool OnPage(int index)
{
  CGenerateSheet* sheet = OpenSheet();
  if (!sheet || sheet->GetActiveIndex() != index)
    return false;
  CPropertyPage* page = sheet->GetActivePage();
  return page && page->m_hWnd && ::IsWindowVisible(page->m_hWnd);
}

// The sheet is not checked for null here, so a step may call this only after its condition has
// seen the wizard active.
void PressSheet(int id)
{
  loop_script::Click(::GetDlgItem(OpenSheet()->m_hWnd, id));
}

// Replaces a field's text by typing, the whole text selected first.
void TypeOver(HWND field, const std::string& text)
{
  ::SetFocus(field);
  ::SendMessage(field, EM_SETSEL, 0, -1);
  // The keys replace the selection made above. They can still be waiting in the message queue on
  // return, so code that goes on to change the field by a direct message has to pump first.
  loop_script::Type(text);
}

// The typing field of one of the pages' numeric edits.
HWND NumberField(CWnd& page, int id)
{
  // The numeric edit is a control with its own child window, and both carry the same id: the first
  // lookup finds the outer control in the page, the second the typing field inside it. A missing
  // outer control gives null.
  HWND edit = ::GetDlgItem(page.m_hWnd, id);
  return edit ? ::GetDlgItem(edit, id) : nullptr;
}

// Whether the output page's folder box reads `folder`.
bool FolderTyped(const fs::path& folder)
{
  // Serves as a wait: Generate is clicked only once the whole path stands in the box, since a run
  // started earlier could take part of the text.
  return TextOf(Item(OpenSheet()->GetDirectoriesPage(), IDC_OUTPUT_FOLDER)) == folder.string();
}

// Whether a run has ended and the output page's status line tells of it.
bool RunShown()
{
  // Before the first run nothing is running either, so IsRunning alone would already pass. The
  // text in the status line tells a finished run from one not yet started.
  CGeneratePageDirectories& page = OpenSheet()->GetDirectoriesPage();
  return !page.IsRunning() && !page.GetStatusWindow().GetText().IsEmpty();
}

// Empty lines are dropped, so blank lines around the template's output don't shift the rows:
// "a\n\nb" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      lines.push_back(line);
  return lines;
}

// Every regular file below `root`, by its path relative to it.
std::map<std::string, std::string> Tree(const fs::path& root)
{
  // Holds whole file contents, so comparing two such maps compares the files byte for byte. Keys
  // use forward slashes, such as "Images/big.bin", and folders themselves are not recorded.
  std::map<std::string, std::string> files;
  std::error_code error;
  // With the error code passed in, a root that does not exist yields an empty map instead of an
  // exception.
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).generic_string()] = ReadBytes(entry.path());
  return files;
}

// Binary mode keeps line ends as they are. The stream is a temporary and closes at the end of the
// statement, so the file is complete on return. An empty `bytes` still creates the file, which is
// how the server's release file is made.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// The whole command has to match, so "STOR a.jpg" does not count a command that names a longer
// path.
std::size_t CountOf(const std::vector<std::string>& commands, const std::string& command)
{
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

// The steps work the windows while the wizard's modal loop runs and store what they see in the
// locals below. Nearly all checks come after the wizard has closed, first the gallery, then the
// cancelled upload, then the resumed one, then the stored folder.
TEST_F(GalleryOutputTest, GalleryMadeThroughTheWizardAndUploadedWithACancelAndAResume)
{
  templates.Use({RowsTemplate()});
  model_test::WriteText((templates.Folder() / "Rows" / "script.qxt").string(), kRowsScript);
  Model().SetCurrentTemplateIndex(0);
  WebSettingsBool(WebSetting::ShowGalleryAfterGenerate, true);
  // Emptied first, so that the folder found in this setting later must have been put there by the
  // wizard.
  Model().GetWebGallerySettings().GetParameter(WebSetting::LastOutputWebDir)->SetString("");

  constexpr int kPhotos = 12;
  // Counts from 0, so the broken photo is photo05.jpg.
  constexpr int kBroken = 4;
  std::vector<std::string> photos;
  for (int i = 0; i < kPhotos; ++i) {
    // Pads to two digits: i = 8 gives photo09, i = 9 gives photo10. The sizes run on both sides of
    // the 120 by 100 limit typed later: the first is 80 by 60, the fourth 128 by 132.
    const std::string name = "photo" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ".jpg";
    photos.push_back(AddJpeg(name, 80 + 16 * i, 60 + 24 * (i % 5)));
  }
  // The thumbnails load as the main window has them loaded; afterwards one
  // photo is no picture any more.
  ImageCollection& list = Model().GetImageList();
  list.StartLoader();
  // `waited` counts rounds, not milliseconds; with a sleep of at least 1 ms in each, the limit is
  // a minute or more.
  for (int waited = 0;; ++waited) {
    int loaded = 0;
    list.Lock();
    // GetItem gives null past the last item, which ends the walk. The list is locked only for the
    // count; pumping and sleeping happen unlocked, so that the loader can go on.
    for (int i = 0; ImageItem* item = list.GetItem(i); ++i)
      loaded += item->loaded ? 1 : 0;
    list.Unlock();
    if (loaded == kPhotos)
      break;
    ASSERT_LT(waited, 60000) << "the thumbnails never loaded";
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Loading has to be over before the photo is overwritten: the item stays marked as loaded, and
  // only Generate meets the unreadable file.
  list.StopLoader();
  model_test::WriteText(photos[kBroken], "these bytes are no picture");

  // Spaces, quotes and angle brackets in the name test the places that must carry it unharmed: the
  // status line's HTML, the file URL, and the single argument that opens the index.
  const fs::path output = Output() / "Summer Trip \"2026\" <best>";
  // Ends in a slash because Finish stores the folder in that form; the last check compares against
  // it.
  const std::string folder = output.string() + "/";
  const std::string index = folder + "index.html";
  // Lies beside the gallery folder, not in it, so the server's copies don't turn up in the tree of
  // the gallery.
  fs::path serverHome = Output() / "server";
  fs::create_directories(serverHome);
  // A folder of its own keeps the release file out of both compared trees. It is declared before
  // the server and so is removed after the server has gone.
  test_support::TempFolder control("gallery-upload-hold");
  const std::string release = control.File("release");
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", serverHome.string()}},
                               {"--hold", "big.bin:1048576:" + release});
  // 32 << 20 is 33554432 bytes, 32 times the 1048576 given to the server's hold.
  std::string big(32 << 20, '\0');
  // The i * 11 part repeats after 256 bytes, and i >> 12 adds one per 4096-byte block: byte 0 is
  // 0, byte 256 is 0 again, byte 4096 is 1. A resume that went on a block too early or too late
  // would thus leave different bytes.
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 11 + (i >> 12));

  RecordedBoxes boxes;
  // The steps capture these by reference and fill them in while the wizard is open, since its
  // windows can no longer be read once it has closed.
  std::string status;
  std::vector<MessageBoxRequest> generationBoxes;
  Buttons afterRun;
  bool uploadAfterRun = false;
  std::vector<std::vector<std::string>> shownAtEnd;
  std::vector<std::vector<std::string>> linkActions;
  HWND upload = nullptr;
  bool partSent = false;
  std::string reloadedServer;
  std::string reloadedPath;
  // The -1 here and the 99 below are values the checks reject, so a step that did not run cannot
  // pass for a good reading.
  int barsAfterCancel = -1;
  std::size_t boxesAfterCancel = 99;
  std::map<std::string, std::string> afterCancel;
  std::size_t loggedBeforeResume = 0;
  std::vector<std::string> asked;
  std::string lastOutputBeforeFinish;

  std::vector<Step> steps = {
      // The template, with Next only.
      When([] { return OnPage(0); },
           [] {
             Pump();
             PressSheet(ID_WIZNEXT);
           }),
      When([] { return OnPage(1); },
           [] {
             TypeOver(::GetDlgItem(OpenSheet()->GetContentPage().m_hWnd, IDC_GALLERY_TITLE), "Summer by the sea");
             PressSheet(ID_WIZNEXT);
           }),
      When([] { return OnPage(2); },
           [] {
             CWnd& page = OpenSheet()->GetThumbnailsPage();
             // 2 by 6 makes room for all twelve photos, and both numbers differ from the
             // template's own.
             TypeOver(NumberField(page, IDC_THUMB_ROWS), "2");
             TypeOver(NumberField(page, IDC_THUMB_COLUMNS), "6");
             PressSheet(ID_WIZNEXT);
           }),
      When([] { return OnPage(3); },
           [] {
             CWnd& page = OpenSheet()->GetImagesPage();
             // A click toggles the box, so it is clicked only when it is not ticked yet.
             if (!IsChecked(::GetDlgItem(page.m_hWnd, IDC_RESIZE_WEB_IMAGES)))
               loop_script::Click(::GetDlgItem(page.m_hWnd, IDC_RESIZE_WEB_IMAGES));
             TypeOver(NumberField(page, IDC_WEB_IMAGE_WIDTH), "120");
             TypeOver(NumberField(page, IDC_WEB_IMAGE_HEIGHT), "100");
             PressSheet(ID_WIZNEXT);
           }),
      When([] { return OnPage(4); }, [&] { TypeFolder(OpenSheet()->GetDirectoriesPage(), output.string()); }),
      When([&] { return FolderTyped(output); },
           [] { loop_script::Click(Item(OpenSheet()->GetDirectoriesPage(), IDC_GENERATE)); }),
      When(RunShown,
           [&] {
             Pump();
             CGeneratePageDirectories& page = OpenSheet()->GetDirectoriesPage();
             status = page.GetStatusWindow().GetText().GetString();
             // Copied before the upload starts, so that later counts can tell the upload's message
             // boxes from those of the run.
             generationBoxes = boxes.Requests();
             afterRun = ReadButtons(OpenSheet()->m_hWnd);
             uploadAfterRun = ::IsWindowEnabled(Item(page, IDC_UPLOAD_FTP)) != FALSE;
             shownAtEnd = actions;
             // Must come before the link is clicked: the next step waits for `actions` to be
             // filled again, and the entry left by the run would satisfy it at once.
             actions.clear();
             // The link where the status line draws it.
             CHtmlHostWnd& line = page.GetStatusWindow();
             // Paints now, so that the hot spots read next belong to the text on show.
             line.UpdateWindow();
             const auto& spots = line.GetDrawer().HotSpots();
             // A failed assertion leaves only this lambda, not the test, but that is enough to
             // keep spots[0] from being read on an empty list.
             ASSERT_FALSE(spots.empty()) << "the status line draws no link";
             POINT centre{(spots[0].rect.left + spots[0].rect.right) / 2,
                          (spots[0].rect.top + spots[0].rect.bottom) / 2};
             ::ClientToScreen(line.GetSafeHwnd(), &centre);
             ClickAt(centre);
           }),
      When([&] { return !actions.empty(); },
           [&] {
             // Taken over before the upload; the checks expect exactly one action from the click.
             linkActions = actions;
             // More than the sockets hold, so that the hold stops it midway.
             WriteBytes(output / "Images" / "big.bin", big);
             // The large file was written after the run, so Generate had no part in it, yet it
             // belongs to the folder being uploaded.
             loop_script::Click(Item(OpenSheet()->GetDirectoriesPage(), IDC_UPLOAD_FTP));
           }),
      When([&] { return (upload = loop_script::ActiveDialog("Upload gallery to an FTP")) != nullptr; },
           [&] {
             // The box shows "ftp://" on first use: emptied, then typed into.
             ::SetDlgItemText(upload, IDC_FTP_SERVER, "");
             ::SetFocus(::GetDlgItem(upload, IDC_FTP_SERVER));
             loop_script::Type("127.0.0.1");
             TypeOver(::GetDlgItem(upload, IDC_FTP_PORT), std::to_string(server.Port()));
             TypeOver(::GetDlgItem(upload, IDC_FTP_LOGIN), "user");
             TypeOver(::GetDlgItem(upload, IDC_FTP_PASSWORD), "secret");
             // Neither folder exists on the server yet, as only its home was created, so the
             // upload has to make both levels.
             TypeOver(::GetDlgItem(upload, IDC_FTP_PATH), "gallery/web");
             loop_script::Click(::GetDlgItem(upload, IDC_FTP_UPLOAD));
           }),
      When(
          [&] {
            // The status naming the file is not enough, as that can happen before a byte has gone
            // out. A file bar above 0 shows that sending has begun.
            return ItemText(upload, IDC_FTP_STATUS).find("big.bin") != std::string::npos &&
                   ::SendDlgItemMessage(upload, IDC_FTP_FILE_PROGRESS, PBM_GETPOS, 0, 0) > 0;
          },
          [&] {
            partSent = true;
            // Cancel comes before the release file is written. The other way round, the server
            // could take the rest of the file and leave nothing to resume.
            loop_script::Click(::GetDlgItem(upload, IDC_FTP_CANCEL_UPLOAD));
            WriteBytes(release, "");
          }),
      When(
          [&] {
            // The dialog is idle again when Upload is enabled and a control with IDCANCEL is there
            // in place of the one with IDC_FTP_CANCEL_UPLOAD.
            HWND u = ::GetDlgItem(upload, IDC_FTP_UPLOAD);
            return u && ::IsWindowEnabled(u) && ::GetDlgItem(upload, IDCANCEL) &&
                   !::GetDlgItem(upload, IDC_FTP_CANCEL_UPLOAD);
          },
          [&] {
            Pump();
            reloadedServer = ItemText(upload, IDC_FTP_SERVER);
            reloadedPath = ItemText(upload, IDC_FTP_PATH);
            // Both positions are added up, so one comparison with 0 later covers the two bars.
            barsAfterCancel = static_cast<int>(::SendDlgItemMessage(upload, IDC_FTP_FILE_PROGRESS, PBM_GETPOS, 0, 0) +
                                               ::SendDlgItemMessage(upload, IDC_FTP_TOTAL_PROGRESS, PBM_GETPOS, 0, 0));
            boxesAfterCancel = boxes.Requests().size();
            // Read before the second upload starts. It decides below which files must be appended
            // to and which stored.
            afterCancel = Tree(serverHome / "gallery" / "web");
            // The length of the log so far marks where the resumed connection's commands begin.
            loggedBeforeResume = server.CommandsThrough("QUIT").size();
            loop_script::Click(::GetDlgItem(upload, IDC_FTP_UPLOAD));
          }),
      When([] { return loop_script::ActiveDialog("The file already exists") != nullptr; },
           [&] {
             HWND q = loop_script::ActiveDialog("The file already exists");
             asked.push_back(ItemText(q, IDC_EXISTING_FILE));
             // Has to be ticked before Resume is clicked, since that click answers the question.
             // The script holds one step for this dialog, so a second question would go
             // unanswered.
             loop_script::Click(::GetDlgItem(q, IDC_APPLY_FOR_ALL));
             loop_script::Click(::GetDlgItem(q, IDC_RESUME_FILE));
           }),
      When([&] { return !::IsWindow(upload) && OnPage(4); },
           [&] {
             // No step closes the upload dialog: the condition waits until it has gone after the
             // success message and the wizard is active again.
             Pump();
             lastOutputBeforeFinish = StringOf(Model().GetWebGallerySettings(), WebSetting::LastOutputWebDir);
             // A text typed after the run is not what Finish keeps.
             TypeFolder(OpenSheet()->GetDirectoriesPage(), (Output() / "typed later").string());
             PressSheet(ID_WIZFINISH);
           }),
  };
  INT_PTR result = 0;
  {
    // Set up before the wizard, because RunGalleryWizard returns only when the sheet has closed.
    // The vector is moved from and not used again.
    LoopScript script(std::move(steps));
    result = RunGalleryWizard();
    EXPECT_TRUE(script.Finished()) << "the wizard ended before its script";
  }
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_TRUE(scriptErrors.empty());

  // The gallery.
  EXPECT_TRUE(fs::is_directory(output / "Thumbs"));
  EXPECT_TRUE(fs::is_directory(output / "Images"));
  ASSERT_TRUE(fs::is_regular_file(index));
  // rfind with position 0 looks only at the start of the text, so this tests a prefix and prints
  // the whole status if it fails.
  EXPECT_EQ(status.rfind("<b>Generated gallery: <a href=\"" + CGeneratePageDirectories::FileUrl(index) + "\">", 0), 0u)
      << status;
  EXPECT_EQ(afterRun, (Buttons{true, true, true, true}));
  EXPECT_TRUE(uploadAfterRun);
  // The one action comes from ShowGalleryAfterGenerate, switched on at the start.
  ASSERT_EQ(shownAtEnd.size(), 1u);
  EXPECT_EQ(shownAtEnd[0].back(), index) << "the index as one argument";
  ASSERT_EQ(linkActions.size(), 1u);
  const std::string url = linkActions[0].back();
  ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
  EXPECT_EQ(DecodeUrl(url.substr(7)), index);

  // The unreadable photo: recorded in its place as nothing made, left out
  // of the pages, and the user told so, naming it.
  ASSERT_EQ(Model().GetImageWidths().size(), std::size_t{kPhotos});
  // The broken photo keeps its entry with zeros, so index i stands for the same photo in all of
  // these lists.
  EXPECT_EQ(Model().GetImageWidths()[kBroken], 0);
  EXPECT_EQ(Model().GetImageHeights()[kBroken], 0);
  EXPECT_EQ(Model().GetThumbnailWidths()[kBroken], 0);
  EXPECT_EQ(Model().GetImageFileSizes()[kBroken], 0u);
  ASSERT_GE(generationBoxes.size(), 1u);
  EXPECT_EQ(generationBoxes.back().text, "11 of 12 pictures were made.\nThis picture could not be made and is "
                                         "left out of the gallery:\n\n" +
                                             fs::path(photos[kBroken]).filename().string() +
                                             ": not a picture this program reads");
  EXPECT_FALSE(fs::exists(output / "Images" / "photo05.jpg"));

  // Every row the template printed against the files themselves.
  const std::vector<std::string> rows = Lines(ReadBytes(index));
  // Two heading lines and eleven photos make 13 rows.
  ASSERT_EQ(rows.size(), 2u + kPhotos - 1) << ReadBytes(index);
  EXPECT_EQ(rows[0], "title:Summer by the sea");
  EXPECT_EQ(rows[1], "layout:2x6");
  // `i` walks the photos and `row` the printed lines. They part at the broken photo: i = 3 is in
  // row 5, i = 4 has none, i = 5 is in row 6.
  for (int i = 0, row = 2; i < kPhotos; ++i) {
    if (i == kBroken)
      continue;
    const std::string& line = rows[static_cast<std::size_t>(row++)];
    SCOPED_TRACE(line);
    // Reading with >> splits at spaces, which works because the photo names have none.
    std::istringstream fields(line);
    std::string name;
    long long width = -1, height = -1, bytes = -1;
    fields >> name >> width >> height >> bytes;
    EXPECT_EQ(name, fs::path(photos[static_cast<std::size_t>(i)]).filename().string());
    const fs::path written = output / "Images" / name;
    Image picture;
    ASSERT_EQ(LoadImageFile(nullptr, written.string(), picture, nullptr, false, 0), 0);
    EXPECT_EQ(width, picture.GetWidth());
    EXPECT_EQ(height, picture.GetHeight());
    EXPECT_LE(width, 120);
    EXPECT_LE(height, 100);
    EXPECT_EQ(bytes, static_cast<long long>(fs::file_size(written)));
  }

  // The cancelled upload: nothing said, the dialog idle with its fields
  // reloaded, the connection closed, the large file part-sent.
  EXPECT_TRUE(partSent);
  EXPECT_EQ(boxesAfterCancel, generationBoxes.size()) << "the cancel says nothing";
  EXPECT_EQ(reloadedServer, "127.0.0.1");
  EXPECT_EQ(reloadedPath, "gallery/web");
  EXPECT_EQ(barsAfterCancel, 0);
  // Stops the test if the entry is missing; the [] below would otherwise add an empty one and so
  // change which files count as already sent.
  ASSERT_TRUE(afterCancel.count("Images/big.bin"));
  EXPECT_GT(afterCancel["Images/big.bin"].size(), 0u);
  EXPECT_LT(afterCancel["Images/big.bin"].size(), big.size());

  // The resumed upload: one question, answered for all; whatever was on the
  // server appended to, the rest stored; success told on the upload thread.
  ASSERT_EQ(asked.size(), 1u);
  // The dialog may name the file by its path or by its bare name, and either is accepted if the
  // server had that file after the cancel.
  bool askedWasThere = false;
  for (const auto& [path, bytes] : afterCancel)
    askedWasThere = askedWasThere || path == asked[0] || fs::path(path).filename().string() == asked[0];
  EXPECT_TRUE(askedWasThere) << asked[0];
  const auto requests = boxes.Requests();
  // One box more than after the run, so neither the cancel nor the resume said anything besides
  // the success.
  ASSERT_EQ(requests.size(), generationBoxes.size() + 1);
  EXPECT_EQ(requests.back().text, "The gallery was successfully uploaded");
  EXPECT_EQ(requests.back().owner, upload);
  EXPECT_NE(requests.back().threadId, ::GetCurrentThreadId());
  const std::vector<std::string> all = server.CommandsThrough("QUIT");
  // Cuts off the first connection's commands, whose STOR lines would otherwise be counted too.
  const std::vector<std::string> resumed(all.begin() + static_cast<std::ptrdiff_t>(loggedBeforeResume), all.end());
  const std::map<std::string, std::string> gallery = Tree(output);
  std::map<std::string, std::size_t> appends, stores;
  for (const auto& [path, bytes] : gallery) {
    const std::string name = fs::path(path).filename().string();
    // The commands carry bare names, so files are counted by name: two of the same name in
    // different folders count as two, and one may be in `appends` while the other is in `stores`.
    ++(afterCancel.count(path) ? appends : stores)[name];
  }
  // Files that had arrived in full before the cancel are expected here too: the one answer,
  // resume, holds for whatever was there.
  for (const auto& [name, count] : appends)
    EXPECT_EQ(CountOf(resumed, "APPE " + name), count) << name;
  for (const auto& [name, count] : stores)
    EXPECT_EQ(CountOf(resumed, "STOR " + name), count) << name;
  // This check and the next make sure the cancel fell between files sent and files unsent, so that
  // both kinds of command were really tested.
  EXPECT_FALSE(stores.empty()) << "the cancel left files unsent";
  EXPECT_FALSE(appends.empty());
  const std::map<std::string, std::string> uploaded = Tree(serverHome / "gallery" / "web");
  EXPECT_EQ(uploaded.size(), gallery.size());
  // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both maps, large file included, on a
  // failure.
  EXPECT_TRUE(uploaded == gallery) << "the server's tree is the gallery, byte for byte";

  // Finish keeps the folder of the run, not the text typed after it.
  EXPECT_EQ(lastOutputBeforeFinish, output.string()) << "the typed folder is stored at once";
  EXPECT_EQ(StringOf(Model().GetWebGallerySettings(), WebSetting::LastOutputWebDir), folder);
}

// The wizard over each template the program ships: every box of the
// content and thumbnails pages takes what is typed, and the run's pages
// show it: the texts escaped, the description's line break kept, and the
// index cut into pages of the smaller of Thumbnails per page and Rows x
// Columns.
TEST_F(GalleryOutputTest, WhatIsTypedReachesTheBundledTemplatesPages)
{
  templates.UseBundled();
  // Two templates match the two entries in `bundled`; one more would fail here until the table
  // covers it.
  ASSERT_EQ(Model().GetTemplateCount(), 2);
  for (int i = 1; i <= 5; ++i)
    AddJpeg("p" + std::to_string(i) + ".jpg", 64 + 8 * i, 48);
  // `picturePage` is the start of the template's picture page names: image5.html for Classic,
  // view5.html for Filmstrip.
  const struct {
    const char* name;
    const char* picturePage;
  } bundled[] = {{"Classic", "image"}, {"Filmstrip", "view"}};
  for (const auto& b : bundled) {
    SCOPED_TRACE(b.name);
    Model().SetCurrentTemplateIndex(TemplateBench::IndexOf(b.name));
    const fs::path output = Output() / b.name;
    std::vector<std::string> disabled;
    // Collects the ids of boxes that are missing or disabled instead of stopping, so that one
    // failure lists them all.
    const auto note = [&disabled](HWND box, int id) {
      if (!box || !::IsWindowEnabled(box))
        disabled.push_back(std::to_string(id));
    };
    std::vector<Step> steps = {
        When([] { return OnPage(0); },
             [] {
               Pump();
               PressSheet(ID_WIZNEXT);
             }),
        When([] { return OnPage(1); },
             [&] {
               HWND page = OpenSheet()->GetContentPage().m_hWnd;
               for (int id : {IDC_GALLERY_TITLE, IDC_GALLERY_COPYRIGHT, IDC_GALLERY_DESCRIPTION, IDC_GALLERY_HOME_URL})
                 note(::GetDlgItem(page, id), id);
               TypeOver(::GetDlgItem(page, IDC_GALLERY_TITLE), "Sea & <b>sun</b>");
               TypeOver(::GetDlgItem(page, IDC_GALLERY_COPYRIGHT), "(c) Ann & Bob");
               HWND description = ::GetDlgItem(page, IDC_GALLERY_DESCRIPTION);
               // The line end as a paste; the keys typed before it arrive
               // first.
               TypeOver(description, "First, one");
               Pump();
               ::SendMessage(description, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\r\n"));
               // Goes in behind the line break, at the caret, which makes the text "First,
               // one\r\nSecond <b>".
               loop_script::Type("Second <b>");
               TypeOver(::GetDlgItem(page, IDC_GALLERY_HOME_URL), "../home page.html");
               PressSheet(ID_WIZNEXT);
             }),
        When([] { return OnPage(2); },
             [&] {
               CWnd& page = OpenSheet()->GetThumbnailsPage();
               for (int id : {IDC_THUMB_ROWS, IDC_THUMB_COLUMNS, IDC_THUMB_PER_PAGE})
                 note(NumberField(page, id), id);
               TypeOver(NumberField(page, IDC_THUMB_ROWS), "1");
               TypeOver(NumberField(page, IDC_THUMB_COLUMNS), "2");
               // Larger than 1 x 2 on purpose: the smaller number, 2, must win. With 3 a page the
               // five pictures would fill only two pages.
               TypeOver(NumberField(page, IDC_THUMB_PER_PAGE), "3");
               PressSheet(ID_WIZNEXT);
             }),
        When([] { return OnPage(3); }, [] { PressSheet(ID_WIZNEXT); }),
        When([] { return OnPage(4); }, [&] { TypeFolder(OpenSheet()->GetDirectoriesPage(), output.string()); }),
        When([&] { return FolderTyped(output); },
             [] { loop_script::Click(Item(OpenSheet()->GetDirectoriesPage(), IDC_GENERATE)); }),
        When(RunShown,
             [] {
               Pump();
               // The pages are already written, so cancelling the wizard leaves them to be
               // checked.
               PressSheet(IDCANCEL);
             }),
    };
    {
      LoopScript script(std::move(steps));
      RunGalleryWizard();
      EXPECT_TRUE(script.Finished()) << "the wizard ended before its script";
    }
    EXPECT_TRUE(scriptErrors.empty());
    EXPECT_TRUE(disabled.empty()) << "disabled: " << ::testing::PrintToString(disabled);

    // Two thumbnails a page (one row of two) over five pictures.
    for (const char* page : {"index.html", "index2.html", "index3.html"})
      EXPECT_TRUE(fs::is_regular_file(output / page)) << page;
    EXPECT_FALSE(fs::exists(output / "index4.html"));
    const std::string index = ReadBytes(output / "index.html");
    EXPECT_NE(index.find("<title>Sea &amp; &lt;b&gt;sun&lt;/b&gt;</title>"), std::string::npos) << index;
    EXPECT_NE(index.find("(c) Ann &amp; Bob"), std::string::npos);
    // The typed "\r\n" comes out as "<br>\n", while the typed "<b>" is escaped.
    EXPECT_NE(index.find("First, one<br>\nSecond &lt;b&gt;"), std::string::npos) << index;
    EXPECT_NE(index.find("<a id=\"home\" href=\"../home page.html\">Home</a>"), std::string::npos);
    EXPECT_NE(index.find("class=\"grid\" style=\"--columns: 2;"), std::string::npos);
    // With pictures 1 and 2, then 3 and 4, then 5 on the index pages, the fifth picture's page has
    // to link back to index3.html.
    const std::string last = ReadBytes(output / (std::string(b.picturePage) + "5.html"));
    EXPECT_NE(last.find("id=\"index\" href=\"index3.html\""), std::string::npos);
  }
}

} // namespace
