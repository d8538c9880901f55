// The gallery wizard's output folder page on its own: the folder asked for,
// whole runs into folders with awkward names, the status line's link, the
// cleaning question, Abort and a quit during a run, nothing to process, a
// failing template script, and the buttons before, during and after a run.
#include "GalleryOutputTestSupport.h"

#include "../platform/LookPng.h"
#include "../platform/win/PictureCrop.h"

#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/SaveCommand.h"
#include "imaging/core/ImageFile.h"
#include "model/SettingsSets.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace gallery_output_test;

// The full text of the box the page shows when Generate is clicked with no folder set. It is
// compared with the whole list of messages, so a different wording or a second box fails the test.
constexpr const char* kNoFolder = "Please set the output directory for the gallery files first.";

// Looks among the page's own children. The wizard's buttons, such as IDCANCEL and ID_WIZNEXT,
// belong to the sheet, so the tests fetch those from `sheet->m_hWnd` instead.
HWND Control(CWnd& page, int id)
{
  return ::GetDlgItem(page.m_hWnd, id);
}

bool Enabled(CWnd& page, int id)
{
  return ::IsWindowEnabled(Control(page, id)) != FALSE;
}

// Gives the line's markup, tags and link address included, not the text as drawn. The scripts
// below also use it as a signal: it stays empty until a run has made its pages, so a non-empty
// status together with `!IsRunning()` means a gallery was finished.
std::string Status(CGeneratePageDirectories& page)
{
  return page.GetStatusWindow().GetText().GetString();
}

// The page's link clicked where the status line draws it.
void ClickLink(CGeneratePageDirectories& page)
{
  // Any pending paint is carried out first, so that the hot spots read next belong to the text the
  // line holds now.
  CHtmlHostWnd& status = page.GetStatusWindow();
  status.UpdateWindow();
  const auto& spots = status.GetDrawer().HotSpots();
  // A failed ASSERT returns from this helper alone, not from the test that called it. The script
  // then goes on to its next step without a click having been sent.
  ASSERT_FALSE(spots.empty()) << "the status line draws no link";
  // The hot spot is in client coordinates: a rectangle from 10 to 110 across gives 60, which is
  // then turned into a screen position for the click.
  POINT centre{(spots[0].rect.left + spots[0].rect.right) / 2, (spots[0].rect.top + spots[0].rect.bottom) / 2};
  ::ClientToScreen(status.GetSafeHwnd(), &centre);
  ClickAt(centre);
}

// Checks the address in both directions: the exact escaped text, and that decoding it gives back
// the path byte for byte. Non-ASCII characters are escaped per byte, so the two bytes C3 A9 become
// %C3%A9, while '-', '_', '.' and '~' stay as they are.
TEST(GalleryOutputLink, TargetNamesThePathWhateverItHolds)
{
  struct Case {
    std::string path;
    std::string url;
  } cases[] = {
      {"/tmp/g/index.html", "file:///tmp/g/index.html"},
      // Capitals stay as they are: the address reads as the folder's name.
      {"/tmp/My Gallery/index.html", "file:///tmp/My%20Gallery/index.html"},
      {"/home/u/hA/index.html", "file:///home/u/hA/index.html"},
      {"/a\"b>c<d/index.html", "file:///a%22b%3Ec%3Cd/index.html"},
      {"/x%y#z?&/i.html", "file:///x%25y%23z%3F%26/i.html"},
      {"/\xC3\xA9t\xC3\xA9/i-_~.html", "file:///%C3%A9t%C3%A9/i-_~.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = CGeneratePageDirectories::FileUrl(c.path);
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(DecodeUrl(url.substr(7)), c.path);
  }
  // The same '<' is written in two ways: as %3C inside the address and doubled as '<<' in the
  // visible text, where a single one would read as the start of a tag.
  EXPECT_EQ(CGeneratePageDirectories::GeneratedStatus("/a<b/index.html"),
            "<b>Generated gallery: <a href=\"file:///a%3Cb/index.html\">/a<<b/index.html</a></b>");
}

// The status line fits its window: a path too long loses its middle, keeps
// as much of its start and end as fit, is never cut inside a character, and
// the link still names the whole path.
TEST(GalleryOutputLink, ALongPathLosesItsMiddleAndKeepsItsLink)
{
  // Seven pixels a byte of the line's markup: enough to show the search.
  const auto measure = [](const std::string& text) { return static_cast<int>(text.size()) * 7; };
  // The status for this path is 230 bytes of markup: 31 up to the address, 105 of address with its
  // seven blanks escaped, 2 to close the tag, 84 of visible path and 8 of closing tags. At seven
  // pixels a byte that is 1610 pixels, so the cases below test 1610, where it just fits, and 1609,
  // where it must be cut.
  const std::string deep = "/home/user/Pictures/2026/Summer holiday by the sea/gallery for the family/index.html";
  const std::string accents = "/home/user/\xC3\xA9t\xC3\xA9 \xC3\xA0 la mer \xC3\xA9t\xC3\xA9/index.html";
  const std::string quoted = "/home/user/a<b<c<d<e<f<g<h<i<j<k<l<m<n<o<p<q/index.html";
  // `available` is the width in pixels, in the units of `measure`. `whole` says that the status
  // must come back exactly as `GeneratedStatus` makes it, without dots.
  struct Case {
    std::string path;
    int available;
    bool whole;
  } cases[] = {
      {"/tmp/g/index.html", 2000, true},
      {deep, measure(CGeneratePageDirectories::GeneratedStatus(deep)), true},
      {deep, measure(CGeneratePageDirectories::GeneratedStatus(deep)) - 1, false},
      {deep, 900, false},
      {accents, 700, false},
      {quoted, 700, false},
      // Not even the ends fit: the dots alone.
      {deep, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " in " + std::to_string(c.available));
    const std::string status = CGeneratePageDirectories::FittedStatus(c.path, c.available, measure);
    // The address in the prefix is built from the full path, whatever the width. Shortening may
    // touch just the text between this prefix and the closing tags.
    const std::string prefix = "<b>Generated gallery: <a href=\"" + CGeneratePageDirectories::FileUrl(c.path) + "\">";
    ASSERT_EQ(status.rfind(prefix, 0), 0u) << status;
    // The closing tags "</a></b>" are eight characters long. The same eight are taken off again on
    // the next line, which leaves the visible path.
    ASSERT_EQ(status.substr(status.size() - 8), "</a></b>");
    std::string shown = status.substr(prefix.size(), status.size() - prefix.size() - 8);
    if (c.whole) {
      EXPECT_EQ(status, CGeneratePageDirectories::GeneratedStatus(c.path));
      continue;
    }
    // With the dots alone as visible text the markup has its smallest size, and below that no cut
    // can fit. For `deep` this is 138 + 3 + 8 = 149 bytes, or 1043 pixels: the bound is checked at
    // 1609 pixels and passed over at 10.
    if (c.available >= measure(CGeneratePageDirectories::GeneratedStatus(c.path, "..."))) {
      EXPECT_LE(measure(status), c.available);
    }
    // The markup's '<<' back to '<'.
    for (std::size_t at = 0; (at = shown.find("<<", at)) != std::string::npos; ++at)
      shown.erase(at, 1);
    // The dots are looked for after the doubled '<' has been undone, so that the parts on either
    // side can be compared with the plain path.
    const std::size_t dots = shown.find("...");
    ASSERT_NE(dots, std::string::npos) << shown;
    const std::string head = shown.substr(0, dots);
    const std::string tail = shown.substr(dots + 3);
    // The part before the dots must be a true start of the path and the part after them a true
    // end. Either may be empty, in which case these two checks hold trivially.
    EXPECT_EQ(c.path.rfind(head, 0), 0u) << head;
    EXPECT_EQ(c.path.substr(c.path.size() - tail.size()), tail);
    // Something must really have been dropped. This also rules out a head and a tail that overlap
    // and show the same bytes twice.
    EXPECT_LT(head.size() + tail.size(), c.path.size());
    // No half character at either side of the cut.
    for (const std::string& part : {head, tail}) {
      // In UTF-8 a continuation byte has 10 as its top two bits, so masking with 0xC0 gives 0x80.
      // For C3 A9 the first byte gives 0xC0 and may start a part; the second gives 0x80 and may
      // not.
      if (!part.empty()) {
        EXPECT_NE(static_cast<unsigned char>(part.front()) & 0xC0, 0x80);
      }
    }
    // The head could still end on a first byte whose continuation was cut off. First bytes of a
    // multi-byte sequence are 0xC0 or above, so a head ending in C3 fails while one ending in C3
    // A9 passes.
    if (!head.empty()) {
      const auto last = static_cast<unsigned char>(head.back());
      EXPECT_FALSE(last >= 0xC0) << "a sequence's first byte without the rest";
    }
    // As much as fits: one byte more on each side would not.
    if (c.available >= measure(CGeneratePageDirectories::GeneratedStatus(c.path, "..."))) {
      // The search may stop up to 20 bytes of markup short of the limit, because one more
      // character can cost several bytes. At 1609 pixels the result must be over 1469, which means
      // at least 210 of the possible 229 bytes.
      EXPECT_GT(measure(status) + 20 * 7, c.available);
    }
  }
}

TEST_F(GalleryOutputTest, AnEmptyFolderIsAskedForAndNothingRuns)
{
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  // A run that makes pictures fills this list, as the whole-run test shows. Emptying it first
  // makes the zero at the end proof that nothing was processed.
  Model().GetThumbnailWidths().clear();
  CGeneratePageDirectories page;
  HWND focus = nullptr;
  HWND edit = nullptr;
  // The second step waits for nothing, because a refused Generate leaves no running state and no
  // status to watch for.
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                   When([] { return true; },
                        [&] {
                          // The focus and the edit are read while the wizard is still up, since
                          // its windows go away with it. Afterwards just the two handle values are
                          // compared: the focus must be in the folder box.
                          focus = ::GetFocus();
                          edit = Control(page, IDC_OUTPUT_FOLDER);
                          loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                        }),
               });
  EXPECT_EQ(messages, std::vector<std::string>{kNoFolder});
  EXPECT_EQ(focus, edit);
  EXPECT_FALSE(page.IsRunning());
  EXPECT_EQ(Model().GetThumbnailWidths().size(), 0u);
}

// Whole runs into a new folder whose name holds capitals, a blank, a quote
// and a '<', with and without the browser shown afterwards; a second run
// has "Upload to FTP" off while it runs.
TEST_F(GalleryOutputTest, WholeRunsMakeTheGalleryAndLinkItsIndex)
{
  // The gate on the second of three pictures keeps the run from ending until the script opens it.
  // Without it a fast run could be over before the step that reads the buttons in mid-run gets its
  // turn.
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  Gate& gate = AddGate("b.jpg");
  AddJpeg("c.jpg", 200, 300);
  for (const bool show : {true, false}) {
    SCOPED_TRACE(show ? "shown" : "not shown");
    const std::string typed = (Output() / (show ? "My Gallery \"1\" <x>" : "Plain")).string();
    WebSettingsBool(WebSetting::ShowGalleryAfterGenerate, show);
    // Both lists belong to the fixture and would otherwise carry the first round's entries into
    // the second, where the counts below would no longer hold.
    actions.clear();
    messages.clear();
    gate.Hold();
    CGeneratePageDirectories page;
    // A folder set beforehand, which typing must replace. If the page kept it, the final
    // `GetOutputFolder()` would not match the typed one.
    page.SetOutputFolder("/nowhere/before");
    // The results start at the opposite of what is expected, here and below, so that a step that
    // never ran shows up as a failure and not as a pass.
    bool uploadBefore = true;
    bool uploadDuring = true;
    Buttons during;
    bool cancelDuring = true;
    std::string storedTyped;
    std::string status;
    bool uploadAfter = false;
    Buttons after;
    std::vector<std::vector<std::string>> actionsAtEnd;
    std::vector<std::vector<std::string>> linkActions;
    bool secondRunUploadOff = false;
    bool secondRunUploadBack = false;
    std::vector<std::string> firstRunMessages = {"unread"};
    Run({&page},
        {
            When([&] { return Shown(page); },
                 [&] {
                   uploadBefore = Enabled(page, IDC_UPLOAD_FTP);
                   TypeFolder(page, typed);
                 }),
            When([&] { return TextOf(Control(page, IDC_OUTPUT_FOLDER)) == typed; },
                 [&] {
                   // Read before Generate is clicked, so a match can come from the typing alone
                   // and not from the start of the run.
                   storedTyped = StringOf(Model().GetWebGallerySettings(), WebSetting::LastOutputWebDir);
                   loop_script::Click(Control(page, IDC_GENERATE));
                 }),
            When([&] { return page.IsRunning(); },
                 [&] {
                   uploadDuring = Enabled(page, IDC_UPLOAD_FTP);
                   during = ReadButtons(sheet->m_hWnd);
                   cancelDuring = Enabled(*sheet, IDCANCEL);
                 }),
            When([&] { return gate.Open(); }, [] {}),
            When([&] { return !page.IsRunning() && !Status(page).empty(); },
                 [&] {
                   // The pending messages are handled before anything is read, so that the buttons
                   // and the status have settled after the end of the run.
                   Pump();
                   status = Status(page);
                   uploadAfter = Enabled(page, IDC_UPLOAD_FTP);
                   after = ReadButtons(sheet->m_hWnd);
                   // The entries of the first run are copied and the list is then emptied. The
                   // click on the link therefore accounts for whatever the next step finds there.
                   actionsAtEnd = actions;
                   firstRunMessages = messages;
                   actions.clear();
                   ClickLink(page);
                 }),
            When([&] { return !actions.empty(); },
                 [&] {
                   linkActions = actions;
                   // The gate must be closed again before the second run starts, or its mid-run
                   // state could pass unseen.
                   gate.Hold();
                   loop_script::Click(Control(page, IDC_GENERATE));
                 }),
            When([&] { return page.IsRunning(); }, [&] { secondRunUploadOff = !Enabled(page, IDC_UPLOAD_FTP); }),
            When([&] { return gate.Open(); }, [] {}),
            When([&] { return !page.IsRunning() && !Status(page).empty(); },
                 [&] {
                   secondRunUploadBack = Enabled(page, IDC_UPLOAD_FTP);
                   Pump();
                   loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZFINISH));
                 }),
        });
    EXPECT_TRUE(firstRunMessages.empty()) << firstRunMessages.front();
    // `messages` was not cleared between the two runs, and the first run left it empty. The single
    // entry therefore belongs to the second run, which found the first one's gallery in its
    // folder.
    EXPECT_EQ(messages.size(), 1u) << "the second run asks whether to clean the folder";
    EXPECT_TRUE(scriptErrors.empty());
    const fs::path folder = typed;
    const std::string index = (folder / "index.html").string();
    EXPECT_EQ(storedTyped, typed) << "the typed folder is stored at once";
    // The page hands the folder out with a slash at its end, although it was typed without one.
    EXPECT_EQ(page.GetOutputFolder(), typed + "/");
    EXPECT_FALSE(uploadBefore);
    EXPECT_FALSE(uploadDuring);
    // The third flag is Finish, as the runs without pages below show. It is off here, and it comes
    // on after the run in the other comparison.
    EXPECT_EQ(during, (Buttons{false, true, false, false}));
    EXPECT_FALSE(cancelDuring);
    EXPECT_EQ(NamesIn(folder / "Thumbs"), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(NamesIn(folder / "Images"), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(model_test::ReadText(index), kPageScript);
    // The link names the whole index; the line shows as much of it as fits.
    EXPECT_EQ(status.rfind("<b>Generated gallery: <a href=\"" + CGeneratePageDirectories::FileUrl(index) + "\">", 0),
              0u)
        << status;
    EXPECT_TRUE(status == CGeneratePageDirectories::GeneratedStatus(index) || status.find("...") != std::string::npos)
        << status;
    EXPECT_TRUE(uploadAfter);
    EXPECT_EQ(after, (Buttons{true, true, true, true}));
    EXPECT_EQ(Model().GetThumbnailWidths().size(), 3u);
    // Widths and heights are kept in the order of the image list: a.jpg is 320 by 240, the gated
    // b.jpg 48 by 32 and c.jpg 200 by 300. The pictures keep their sizes in this run.
    EXPECT_EQ(Model().GetImageWidths(), (std::vector<int>{320, 48, 200}));
    EXPECT_EQ(Model().GetImageHeights(), (std::vector<int>{240, 32, 300}));
    if (show) {
      ASSERT_EQ(actionsAtEnd.size(), 1u);
      // The folder name in the first round holds blanks and quotes. Finding the untouched path as
      // the last argument shows that it was neither split nor quoted on its way to the program.
      EXPECT_EQ(actionsAtEnd[0].back(), index) << "the index as one argument";
    } else {
      EXPECT_TRUE(actionsAtEnd.empty()) << "no browser";
    }
    ASSERT_EQ(linkActions.size(), 1u);
    const std::string url = linkActions[0].back();
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    EXPECT_EQ(DecodeUrl(url.substr(7)), index);
    // The folder's capitals reach the browser as they are.
    EXPECT_EQ(url, CGeneratePageDirectories::FileUrl(index));
    EXPECT_TRUE(secondRunUploadOff) << "no upload while the run rewrites the folder";
    EXPECT_TRUE(secondRunUploadBack);
  }
}

// A gallery the desktop cannot show: a box names the index page and the
// reason; the run has made the gallery all the same.
TEST_F(GalleryOutputTest, AGalleryTheDesktopCannotShowIsNamed)
{
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  WebSettingsBool(WebSetting::ShowGalleryAfterGenerate, true);
  const std::string typed = (Output() / "Shown").string();
  const std::string index = typed + "/index.html";
  // With this answer from the opener, the page is expected to report that no program was found, as
  // the message compared below spells out.
  openerAnswer = 3;
  messages.clear();
  CGeneratePageDirectories page;
  bool uploadAfter = false;
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { TypeFolder(page, typed); }),
                   When([&] { return TextOf(Control(page, IDC_OUTPUT_FOLDER)) == typed; },
                        [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                   When([&] { return !page.IsRunning() && !Status(page).empty(); },
                        [&] {
                          // Upload depends on the gallery having been made, not on its having been
                          // shown, so it must be on even though the opener failed.
                          uploadAfter = Enabled(page, IDC_UPLOAD_FTP);
                          loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                        }),
               });
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].back(), index);
  EXPECT_EQ(messages, std::vector<std::string>{"Could not open " + index + "\nNo program to open it with was found."});
  EXPECT_EQ(model_test::ReadText(index), kPageScript);
  EXPECT_TRUE(uploadAfter);
}

// A run works with a flatten colour of its own, taken from the template, so the user's values have
// to be back in place however the run ends. Each case sets four values, ends the run early, and
// then compares the values and the write flags with what was set.
TEST_F(GalleryOutputTest, AbortAndQuitEndTheRunWithTheStyleAsItWas)
{
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  Gate& gate = AddGate("b.jpg");
  AddJpeg("c.jpg", 200, 300);
  struct Case {
    const char* name;
    bool quit;
    // The flatten values forced with the write flag off, as gallery mode
    // has them.
    bool forced;
  } cases[] = {{"abort", false, false}, {"abort, forced", false, true}, {"quit", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate.Hold();
    ParameterSet& flatten = SetOf("FlattenCommand");
    ParameterSet& save = SetOf("SaveCommand");
    // The second argument is the write flag. With `forced` it is off: the value is in use but must
    // not be written to the registry later, and the run has to put back the flag as well as the
    // value.
    flatten.At(FlattenCommand::kBackgroundColor)->SetColor(RGB(10, 20, 30), !c.forced);
    flatten.At(FlattenCommand::kTransparent)->SetBool(true, !c.forced);
    save.At(SaveCommand::kOutputFormat)->SetInt(3);
    save.At(SaveCommand::kOutputJpegQuality)->SetInt(41);
    const fs::path folder = Output() / c.name;
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    bool idle = false;
    std::string button;
    bool barShown = true;
    Buttons after;
    // The finished thumbnail of a.jpg shows that the run has passed the first picture. The order
    // inside the second condition matters: the gate is asked to open just for a quit, and not
    // before that thumbnail exists. For an abort it stays shut, so the run is still busy when the
    // button is clicked.
    std::vector<Step> steps = {
        When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
        // A quit must find the job able to end: the gate opens first.
        When([&] { return page.IsRunning() && fs::exists(folder / "Thumbs" / "a.jpg") && (!c.quit || gate.Open()); },
             [&] {
               if (c.quit)
                 ::PostQuitMessage(5);
               else
                 loop_script::Click(Control(page, IDC_GENERATE));
             }),
    };
    // The gate opens only after the page reports the cancellation. Opened earlier, it would let
    // the run go on to c.jpg and perhaps finish before the abort was noticed.
    if (!c.quit)
      steps.push_back(When([&] { return page.IsCancelled() && gate.Open(); }, [] {}));
    // A quit ends the wizard's message loop, so there is no wizard left for this step to look at.
    // It is added for the abort cases alone.
    if (!c.quit)
      steps.push_back(When([&] { return !page.IsRunning(); },
                           [&] {
                             Pump();
                             idle = Enabled(page, IDC_OUTPUT_FOLDER) && Enabled(page, IDC_PROCESS_ALL) &&
                                    Enabled(page, IDC_SHOW_GALLERY) && Enabled(page, IDC_BROWSE_FOLDER);
                             button = TextOf(Control(page, IDC_GENERATE));
                             barShown = ::IsWindowVisible(Control(page, IDC_GALLERY_PROGRESS)) != FALSE;
                             after = ReadButtons(sheet->m_hWnd);
                             loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                           }));
    const INT_PTR result = Run({&page}, std::move(steps));
    if (c.quit) {
      // The quit ends the modal loop with -1, and the WM_QUIT must still be waiting with its code
      // 5 for the outer loop. It is taken off the queue here, as it would otherwise end the loop
      // of the next case or test.
      EXPECT_EQ(result, -1);
      MSG msg;
      ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
      EXPECT_EQ(msg.wParam, 5u);
      EXPECT_FALSE(Model().GetJobRunner().IsRunning());
    } else {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_TRUE(idle);
      EXPECT_EQ(button, "Generate");
      EXPECT_FALSE(barShown);
      EXPECT_EQ(after, (Buttons{true, true, false, true}));
    }
    EXPECT_FALSE(page.IsRunning());
    // The abort falls within the thumbnails, so the images job must not have started. A quit is
    // not held to this, because its gate was open before the quit was posted.
    if (!c.quit) {
      EXPECT_FALSE(fs::exists(folder / "Images")) << "no further job";
    }
    EXPECT_FALSE(fs::exists(folder / "index.html")) << "no pages";
    EXPECT_EQ(ColorOf(flatten, FlattenCommand::kBackgroundColor), RGB(10, 20, 30));
    EXPECT_TRUE(BoolOf(flatten, FlattenCommand::kTransparent));
    EXPECT_EQ(IntOf(save, SaveCommand::kOutputFormat), 3);
    EXPECT_EQ(IntOf(save, SaveCommand::kOutputJpegQuality), 41);
    // The write flags as they were: forced values stay unstored.
    static int keys = 0;
    // The counter gives each case a registry key of its own, so a value stored by an earlier case
    // cannot be mistaken for one stored now.
    const std::string keyName = "Software\\Quillix\\GalleryOutputTest" + std::to_string(++keys);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (int id : {FlattenCommand::kBackgroundColor, FlattenCommand::kTransparent}) {
      CGenericParameter* parameter = flatten.At(id);
      // Writing must succeed whether or not the flag is set. The flag shows in the result: a query
      // for the parameter's name finds a value just when the colour or the transparency was set
      // with the flag on.
      EXPECT_EQ(parameter->WriteRegistry(key), 0);
      DWORD size = 0;
      const bool stored =
          RegQueryValueExA(key, parameter->GetName().c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
      EXPECT_EQ(stored, !c.forced) << parameter->GetName();
    }
    RegCloseKey(key);
  }
}

// A gallery made, then a run into the same folder aborted once its
// thumbnails are under way: that run leaves thumbnails without pages, and
// the upload it disabled stays off.
TEST_F(GalleryOutputTest, AnAbortedRunOffersNoUpload)
{
  // Two runs into one folder: the first finishes and turns the upload on, the second is stopped at
  // b.jpg. The checks are about what the second one leaves, so the first one's state is recorded
  // to prove that the upload had been on.
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  Gate& gate = AddGate("b.jpg");
  const fs::path folder = Output() / "aborted after a gallery";
  CGeneratePageDirectories page;
  page.SetOutputFolder(folder.string());
  bool uploadAfterGallery = false;
  bool uploadAfterAbort = true;
  std::string statusAfterAbort = "unread";
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                   When([&] { return gate.Open(); }, [] {}),
                   When([&] { return !page.IsRunning() && !Status(page).empty(); },
                        [&] {
                          uploadAfterGallery = Enabled(page, IDC_UPLOAD_FTP);
                          // Held again before the second click, so that the next step can wait
                          // until the run has really reached b.jpg and abort it there.
                          gate.Hold();
                          loop_script::Click(Control(page, IDC_GENERATE));
                        }),
                   When([&] { return page.IsRunning() && gate.Waiting(); },
                        [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                   When([&] { return page.IsCancelled() && gate.Open(); }, [] {}),
                   When([&] { return !page.IsRunning(); },
                        [&] {
                          Pump();
                          uploadAfterAbort = Enabled(page, IDC_UPLOAD_FTP);
                          statusAfterAbort = Status(page);
                          loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                        }),
               });
  EXPECT_TRUE(uploadAfterGallery);
  // The index of the first run must be gone. This is the reason the upload may not come back: the
  // folder now holds thumbnails that no page refers to.
  EXPECT_FALSE(fs::exists(folder / "index.html")) << "the second run cleaned the folder and made no pages";
  EXPECT_TRUE(fs::is_directory(folder / "Thumbs"));
  EXPECT_FALSE(uploadAfterAbort) << "a folder without pages offered for upload";
  EXPECT_EQ(statusAfterAbort, "");
}

// Runs that make no pages: nothing to process, and a template script that
// fails. Neither links anything or offers the upload; Finish comes only
// when the jobs ran.
TEST_F(GalleryOutputTest, RunsWithoutPages)
{
  // `finish` is the expected state of the Finish button, and `scriptErrors` the number of errors
  // the template script is to report. A failing script comes after the pictures, so Finish is on
  // there although no page was written.
  struct Case {
    const char* name;
    bool images;
    std::string script;
    bool finish;
    std::size_t scriptErrors;
  } cases[] = {
      {"nothing to process", false, kPageScript, false, 0},
      {"failing script", true, kFailingScript, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list outlives a round of the loop, and the first case needs it truly empty.
    Model().GetImageList().RemoveAll();
    if (c.images)
      AddJpeg("a.jpg", 64, 48);
    UseTemplate(c.script);
    scriptErrors.clear();
    actions.clear();
    const fs::path folder = Output() / c.name;
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    std::string status = "unread";
    bool upload = true;
    Buttons after;
    // The status never fills in these cases and cannot serve as the signal. The Thumbs folder
    // does: it is not there before the click, and it is made even when there is nothing to
    // process.
    Run({&page}, {
                     When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                     When([&] { return !page.IsRunning() && fs::exists(folder / "Thumbs"); },
                          [&] {
                            Pump();
                            status = Status(page);
                            upload = Enabled(page, IDC_UPLOAD_FTP);
                            after = ReadButtons(sheet->m_hWnd);
                            loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                          }),
                 });
    EXPECT_EQ(status, "");
    EXPECT_FALSE(upload);
    EXPECT_EQ(after, (Buttons{true, true, c.finish, true}));
    EXPECT_EQ(scriptErrors.size(), c.scriptErrors);
    EXPECT_TRUE(actions.empty()) << "no browser";
  }
}

// An existing folder with an earlier gallery: Yes cleans it, No keeps it
// and runs, Cancel runs nothing.
TEST_F(GalleryOutputTest, TheCleaningQuestionDecides)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  struct Case {
    // `answer` is what the question box returns, `oldKept` whether the earlier thumbnail survives,
    // and `ran` whether a new gallery appears. Keeping the old file and running are independent:
    // No gives both.
    int answer;
    bool oldKept;
    bool ran;
  } cases[] = {{IDYES, false, true}, {IDNO, true, true}, {IDCANCEL, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The answer's number is part of the name, so each case starts with a folder that no earlier
    // case has cleaned or filled.
    const fs::path folder = Output() / ("existing" + std::to_string(c.answer));
    fs::create_directories(folder / "Thumbs");
    model_test::WriteText((folder / "Thumbs" / "old.jpg").string(), "old");
    questionAnswer = c.answer;
    messages.clear();
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    // A cancelled question starts no run and sets no status, so the script waits for the question
    // itself, the one event that all three answers share.
    Run({&page}, {
                     When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                     When([&] { return !page.IsRunning() && !messages.empty(); },
                          [&] {
                            Pump();
                            loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                          }),
                 });
    EXPECT_EQ(messages.size(), 1u) << "one question";
    EXPECT_EQ(fs::exists(folder / "Thumbs" / "old.jpg"), c.oldKept);
    EXPECT_EQ(fs::exists(folder / "index.html"), c.ran);
    EXPECT_EQ(fs::exists(folder / "Thumbs" / "a.jpg"), c.ran);
  }
}

// The user's own files under the names of a picture the run cannot make, a
// 16-bit PNG, in a folder whose cleaning the user declines: the gallery is
// made without that picture, the files stay as they were, and the end box
// says so.
TEST_F(GalleryOutputTest, DecliningTheCleaningKeepsTheUsersFilesUnderPicturesLeftOut)
{
  // One picture can be made and one cannot. The user's files carry the names the failed picture
  // would have had, p16.jpg for p16.png, so a run that wrote or tidied up under those names would
  // destroy them.
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  const std::string deep = (Photos() / "p16.png").string();
  model_test::WritePng16(deep, 32, 24);
  Model().GetImageList().AddFile(deep, "", 0);
  const fs::path folder = Output() / "theirs";
  fs::create_directories(folder / "Thumbs");
  fs::create_directories(folder / "Images");
  model_test::WriteText((folder / "Thumbs" / "p16.jpg").string(), "the user's thumbnail");
  model_test::WriteText((folder / "Images" / "p16.jpg").string(), "the user's picture");
  questionAnswer = IDNO;
  messages.clear();
  CGeneratePageDirectories page;
  page.SetOutputFolder(folder.string());
  bool upload = false;
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                   When([&] { return !page.IsRunning() && !Status(page).empty(); },
                        [&] {
                          Pump();
                          upload = Enabled(page, IDC_UPLOAD_FTP);
                          loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                        }),
               });
  EXPECT_EQ(model_test::ReadText((folder / "Thumbs" / "p16.jpg").string()), "the user's thumbnail");
  EXPECT_EQ(model_test::ReadText((folder / "Images" / "p16.jpg").string()), "the user's picture");
  EXPECT_TRUE(fs::exists(folder / "index.html"));
  EXPECT_TRUE(upload) << "pages made without a picture are a gallery";
  // The first message is the cleaning question, answered with No, and the second is the report at
  // the end of the run.
  ASSERT_EQ(messages.size(), 2u) << messages.front();
  // The report has three parts: the count, the picture left out with its reason, and the files
  // that were there before, given relative to the output folder.
  EXPECT_EQ(messages[1], "1 of 2 pictures was made.\n"
                         "This picture could not be made and is left out of the gallery:\n\n"
                         "p16.png: 16-bit PNG files are not read\n\n"
                         "These files were in the folder before and are kept as they were; the gallery does not "
                         "use them:\nThumbs/p16.jpg\nImages/p16.jpg");
}

// A style whose texture is gone: the question names it before the folder is
// made; No makes nothing, Yes makes the gallery as before.
TEST_F(GalleryOutputTest, AStylePictureThatCannotBeReadIsAskedForFirst)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  const std::string texture = (Output() / "gone.png").string();
  // The frame is set to its styled mode with a texture path at which no file was ever written,
  // which is what the question has to report.
  SetOf("FrameCommand").At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
  SetOf("FrameCommand").At(FrameCommand::kTextureName)->SetString(texture);
  const std::string question = "The style names pictures that cannot be read:\n\nTexture picture " + texture +
                               ": No such file or directory\n\nGo on without them?";
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    const fs::path folder = Output() / ("gallery" + std::to_string(answer));
    questionAnswer = answer;
    messages.clear();
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    Run({&page}, {
                     When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                     When([&] { return !page.IsRunning() && !messages.empty(); },
                          [&] {
                            Pump();
                            loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                          }),
                 });
    // Just the first message is compared, so the question must come before any other box. The
    // answers share one texture but have separate folders.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], question);
    // After No even the output folder must be missing, which shows that the question comes before
    // anything is created on disk.
    EXPECT_EQ(fs::exists(folder), answer == IDYES);
    EXPECT_EQ(fs::exists(folder / "index.html"), answer == IDYES);
    EXPECT_EQ(fs::exists(folder / "Thumbs" / "a.jpg"), answer == IDYES);
  }
}

// Going back clears the status line, so Finish needs a new run.
TEST_F(GalleryOutputTest, BackClearsTheStatusAndFinishWaitsForANewRun)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  // A page in front of the output page gives Back somewhere to go. The script leaves the output
  // page, returns to it without generating, and reads the buttons again.
  gallery_test::CNumbersTestPage before;
  CGeneratePageDirectories page;
  page.SetOutputFolder((Output() / "back").string());
  Buttons afterRun;
  Buttons afterReturn;
  std::string statusAfterReturn = "unread";
  Run({&before, &page},
      {
          When([&] { return Shown(before); }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZNEXT)); }),
          When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
          When([&] { return !page.IsRunning() && !Status(page).empty(); },
               [&] {
                 Pump();
                 afterRun = ReadButtons(sheet->m_hWnd);
                 loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZBACK));
               }),
          When([&] { return Shown(before); }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZNEXT)); }),
          When([&] { return Shown(page); },
               [&] {
                 Pump();
                 afterReturn = ReadButtons(sheet->m_hWnd);
                 statusAfterReturn = Status(page);
                 loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
               }),
      });
  EXPECT_EQ(afterRun, (Buttons{true, true, true, true}));
  EXPECT_EQ(statusAfterReturn, "");
  // Compared with the state right after the run, only the third flag, Finish, has changed.
  EXPECT_EQ(afterReturn, (Buttons{true, true, false, true}));
}

TEST_F(GalleryOutputTest, SaveGalleryProjectGoesThroughTheFileDialog)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  const fs::path project = Output() / "saved.qxp";
  int asked = 0;
  // The handler stands in for the dialog and answers at once with OK and a path. It must be asked
  // to save, not to open, so `request.open` has to be false.
  const FileDialogHandler previous = SetFileDialogHandler([&](const FileDialogRequest& request) {
    ++asked;
    EXPECT_FALSE(request.open);
    FileDialogAnswer answer;
    answer.result = IDOK;
    answer.path = project.string();
    return answer;
  });
  CGeneratePageDirectories page;
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_SAVE_PROJECT)); }),
                   When([&] { return asked > 0; }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL)); }),
               });
  // The handler refers to local variables of this test and must not stay installed beyond it, so
  // the previous one is put back before the checks.
  SetFileDialogHandler(previous);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::is_regular_file(project));
  EXPECT_NE(model_test::ReadText(project.string()).find("a.jpg"), std::string::npos);
}

// A gallery deep down: the status line, as drawn, fits its window and its
// link opens the whole path.
TEST_F(GalleryOutputTest, TheStatusLineFitsItsWindowWhateverThePath)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  const fs::path folder = Output() / "Pictures of the summer holiday" / "by the sea with the whole family" / "gallery";
  const std::string index = (folder / "index.html").string();
  CGeneratePageDirectories page;
  page.SetOutputFolder(folder.string());
  SIZE measured{};
  RECT client{};
  Run({&page},
      {
          When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
          When([&] { return !page.IsRunning() && !Status(page).empty(); },
               [&] {
                 Pump();
                 // Clears whatever the run itself may have opened, so that the single entry
                 // expected later is the link's.
                 actions.clear();
                 ClickLink(page);
                 // The measured size and the client area are taken while the window exists. The
                 // client area starts at 0, so its right edge is the width that the measured text
                 // may not exceed.
                 measured = page.GetStatusWindow().GetMeasuredSize();
                 ::GetClientRect(page.GetStatusWindow().m_hWnd, &client);
               }),
          When([&] { return !actions.empty(); }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL)); }),
      });
  EXPECT_TRUE(page.GetStatusWindow().IsMeasured());
  EXPECT_GT(measured.cx, 0);
  EXPECT_LE(measured.cx, client.right);
  EXPECT_NE(Status(page).find("..."), std::string::npos) << "this path is too long for the line";
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(DecodeUrl(actions[0].back().substr(7)), index);
}

// The thumbnails are flattened onto the current style sheet's background
// when the template has style sheets, else onto the template's own; the
// user's flatten colour is something else again.
TEST_F(GalleryOutputTest, ThumbnailsTakeTheTemplatesBackground)
{
  using gallery_test::CssVariants;
  // `css` is the index of the style sheet to select and `expected` the colour that must show
  // through the transparent part. The last case selects a sheet with an empty colour, so the
  // template's own background has to take over.
  struct Case {
    const char* name;
    TestTemplate t;
    int css;
    COLORREF expected;
  } cases[] = {
      {"no style sheets", {"Plain", {}, {}, 120, 90, "Plain.", "#C08040"}, 0, RGB(0xC0, 0x80, 0x40)},
      {"the second style sheet", CssVariants({{"Red", 40, 30, "#E02010"}, {"Blue", 40, 30, "#1030E0"}}), 1,
       RGB(0x10, 0x30, 0xE0)},
      {"a style sheet without a colour of its own",
       [] {
         TestTemplate t = CssVariants({{"Red", 40, 30, "#E02010"}, {"None", 40, 30, ""}});
         t.background = "#20C020";
         return t;
       }(),
       1, RGB(0x20, 0xC0, 0x20)},
  };
  // Its right half is transparent.
  const fs::path photo = Photos() / "half.png";
  model_test::WritePng(photo.string(), 64, 64, true);
  Model().GetImageList().AddFile(photo.string(), "", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set afresh in each round to a colour that no case expects. If the run used it, the pixel
    // check would fail; if the run failed to restore it, the last check would.
    SetOf("FlattenCommand").At(FlattenCommand::kBackgroundColor)->SetColor(RGB(10, 20, 30), true);
    UseTemplate(kPageScript, c.t);
    Model().GetTemplate(0)->SelectCss(c.css);
    const fs::path folder = Output() / c.t.name / std::to_string(c.css);
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    Run({&page}, {
                     When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                     When([&] { return !page.IsRunning() && !Status(page).empty(); },
                          [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL)); }),
                 });
    Image thumb;
    ASSERT_EQ(LoadImageFile(nullptr, (folder / "Thumbs" / "half.jpg").string(), thumb, nullptr, false, 0), 0);
    // At a width of more than 8 the column at seven eighths lies clearly right of the middle. In a
    // thumbnail 64 pixels wide it is column 56, 24 pixels from the edge between the two halves.
    ASSERT_GT(thumb.GetWidth(), 8);
    // Well inside the transparent half, away from the edge JPEG blurs.
    const std::uint8_t* p = thumb.PixelAddress(thumb.GetHeight() / 2, thumb.GetWidth() * 7 / 8, 1);
    // The bytes of a pixel are stored as blue, green, red, so index 2 is compared with red. The
    // tolerance of 6 allows for what JPEG compression does to a flat colour.
    EXPECT_NEAR(p[2], GetRValue(c.expected), 6);
    EXPECT_NEAR(p[1], GetGValue(c.expected), 6);
    EXPECT_NEAR(p[0], GetBValue(c.expected), 6);
    EXPECT_EQ(ColorOf(SetOf("FlattenCommand"), FlattenCommand::kBackgroundColor), RGB(10, 20, 30));
  }
}

// After a run, "Upload to FTP" opens the upload dialog over the wizard,
// centred on it wherever the wizard was moved; the page waits for it.
TEST_F(GalleryOutputTest, UploadToFtpOpensTheUploadDialogOverTheWizard)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  // The program's main window owns the wizard, as the main dialog does.
  CWinApp app;
  CWnd main;
  main.CreateEx(0, AfxRegisterWndClass(0), "Quillix", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 640,
                400, nullptr, nullptr);
  // The main window is a local variable. The pointer to it is therefore taken back before the
  // window is destroyed at the end of the script.
  app.m_pMainWnd = &main;
  CGeneratePageDirectories page;
  page.SetOutputFolder((Output() / "upload").string());
  HWND upload = nullptr;
  RECT wizard{};
  RECT dialog{};
  Run({&page},
      {
          When([&] { return Shown(page); },
               [&] {
                 ::SetWindowPos(sheet->m_hWnd, nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                 loop_script::Click(Control(page, IDC_GENERATE));
               }),
          When([&] { return !page.IsRunning() && Enabled(page, IDC_UPLOAD_FTP); },
               [&] { loop_script::Click(Control(page, IDC_UPLOAD_FTP)); }),
          When([&] { return (upload = loop_script::ActiveDialog("Upload gallery to an FTP")) != nullptr; },
               [&] {
                 // Ownership keeps the dialog above the wizard and ties it to it. Both rectangles
                 // are read in this same step, while the two windows are up.
                 EXPECT_EQ(::GetWindow(upload, GW_OWNER), sheet->m_hWnd);
                 ::GetWindowRect(sheet->m_hWnd, &wizard);
                 ::GetWindowRect(upload, &dialog);
                 // The smallest rectangle that holds both windows, with 10 pixels more at the
                 // right and the bottom, is cut out of the picture of the whole screen.
                 const RECT both{std::min(wizard.left, dialog.left), std::min(wizard.top, dialog.top),
                                 std::max(wizard.right, dialog.right) + 10,
                                 std::max(wizard.bottom, dialog.bottom) + 10};
                 const win::Picture picture = win_test::Crop(win::RenderScreen(), both);
                 std::filesystem::create_directories(QUILLIX_LOOK_DIR);
                 EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/upload-over-wizard.png", picture.width,
                                          picture.height, picture.pixels));
                 ::PostMessage(upload, WM_COMMAND, IDCANCEL, 0);
               }),
          When([&] { return !::IsWindow(upload); }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL)); }),
      });
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
  // Both rectangles start as zeros, and their centres would agree if the dialog had never opened.
  // This check rules that out first.
  ASSERT_NE(upload, nullptr);
  // The halves are rounded in integer division and an odd difference in size cannot be split
  // evenly, so the centres may be one pixel apart.
  EXPECT_NEAR((dialog.left + dialog.right) / 2, (wizard.left + wizard.right) / 2, 1);
  EXPECT_NEAR((dialog.top + dialog.bottom) / 2, (wizard.top + wizard.bottom) / 2, 1);
}

} // namespace
