// The batch wizard's output and process pages on their own, the folder
// browser behind "...", and folders typed that cannot be used.
#include "BatchWizardTestSupport.h"
#include "JpegOptionsScenes.h"

#include "imaging/core/ImageFile.h"
#include "platform/gdi/Text.h"
#include "platform/win/FolderBrowser.h"
#include "ui/FolderBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace batch_wizard_test;
using loop_script::LoopScript;

// The wizard opened as "Go!" opens it, at page `startPage`; `look` runs
// once that page is up, then the wizard is cancelled.
INT_PTR OpenAt(UINT startPage, const std::function<void(CBatchWizardSheet&)>& look,
               const std::function<void(CBatchWizardSheet&)>& before = {})
{
  // The sheet lives on the stack for the whole modal run, so pointers to its pages stay good from
  // before the first window exists until the wizard has closed.
  CBatchWizardSheet sheet(nullptr, startPage);
  // Runs while the sheet has no window yet, so it can only set state for the page to use once it
  // comes up. The send mode test relies on this.
  if (before)
    before(sheet);
  // The start page number doubles as the page index: 0 is naming, 1 is output and 2 is process.
  CPropertyPage* page = sheet.GetPage(static_cast<int>(startPage));
  // OpenBatchWizard does not return until the wizard closes, so the script has to be in place
  // before the call. A step that returns false is tried again; one that returns true hands over to
  // the next.
  LoopScript script({
      [&] {
        if (!Showing(sheet, *page))
          return false;
        // Expectations inside `look` run within the wizard's own message loop. The cancel after it
        // is posted, not sent, so this step returns before the sheet is taken down.
        look(sheet);
        ::PostMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  });
  const INT_PTR result = OpenBatchWizard(sheet);
  // Without this check, a wizard that closed before its page showed would skip every expectation
  // in `look` and the test would still pass.
  EXPECT_TRUE(script.Finished());
  return result;
}

using BatchPagesTest = BatchWizardTest;

// Builds the sheet through each of its three forms of constructor without opening a window, and
// expects the same pages from all of them. The page numbers used throughout these tests depend on
// this order.
TEST_F(BatchPagesTest, TheSheetIsAWizardOfThreePagesInOrder)
{
  CBatchWizardSheet byDefault;
  CBatchWizardSheet byText("Send Wizard", nullptr);
  CBatchWizardSheet byId(IDS_BATCH_PROCESS_WIZARD, nullptr, 2);
  for (CBatchWizardSheet* sheet : {&byDefault, &byText, &byId}) {
    EXPECT_NE(sheet->m_psh.dwFlags & PSH_WIZARD97, 0u);
    // An assertion, not an expectation, because the lines below index pages 0 to 2.
    ASSERT_EQ(sheet->GetPageCount(), 3);
    EXPECT_EQ(sheet->GetPage(0), &sheet->GetNamingPage());
    EXPECT_EQ(sheet->GetPage(1), &sheet->GetOutputPage());
    EXPECT_EQ(sheet->GetPage(2), &sheet->GetProcessPage());
    EXPECT_FALSE(sheet->GetProcessPage().IsFinished());
    EXPECT_FALSE(sheet->GetProcessPage().IsRunning());
  }
}

TEST_F(BatchPagesTest, SelectionChoiceFollowsTheOpenersRule)
{
  for (int i = 0; i < 4; ++i)
    AddJpeg("p" + std::to_string(i) + ".jpg", 20, 20);
  // With nothing selected, "all" is checked and neither button can be changed. One selected image
  // still starts at "all" but leaves the choice open. Three selected images start at "selected".
  const struct Case {
    std::set<int> selected;
    bool selectedChecked;
    bool enabled;
  } cases[] = {{{}, false, false}, {{2}, false, true}, {{0, 1, 3}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected.size());
    // Set before the wizard opens, because the page's initial state is what is being checked.
    mainWindow.selected = c.selected;
    OpenAt(2, [&](CBatchWizardSheet& sheet) {
      CBatchPageProcess& page = sheet.GetProcessPage();
      EXPECT_EQ(::IsDlgButtonChecked(page.m_hWnd, IDC_PROCESS_SELECTED) == BST_CHECKED, c.selectedChecked);
      EXPECT_EQ(::IsDlgButtonChecked(page.m_hWnd, IDC_PROCESS_ALL) == BST_CHECKED, !c.selectedChecked);
      EXPECT_EQ(::IsWindowEnabled(Item(page, IDC_PROCESS_SELECTED)) != FALSE, c.enabled);
      EXPECT_EQ(::IsWindowEnabled(Item(page, IDC_PROCESS_ALL)) != FALSE, c.enabled);
    });
  }
}

TEST_F(BatchPagesTest, ExistingFilesChoiceFromItsSetting)
{
  AddJpeg("a.jpg", 20, 20);
  for (const bool overwrite : {true, false}) {
    Settings().At(AppSetting::OverwriteExisting)->SetBool(overwrite, true);
    OpenAt(2, [&](CBatchWizardSheet& sheet) {
      CBatchPageProcess& page = sheet.GetProcessPage();
      // The two buttons are checked against opposite values, so both being on or both being off
      // fails as well.
      EXPECT_EQ(::IsDlgButtonChecked(page.m_hWnd, IDC_OVERWRITE_EXISTING) == BST_CHECKED, overwrite);
      EXPECT_EQ(::IsDlgButtonChecked(page.m_hWnd, IDC_LEAVE_EXISTING) == BST_CHECKED, !overwrite);
      // Nothing runs while the page is idle.
      EXPECT_FALSE(::IsWindowVisible(Item(page, IDC_BATCH_PROGRESS)));
      EXPECT_EQ(TextOf(Item(page, IDC_PROCESS)), "Process");
    });
  }
}

// Records the Process button's state at four moments: on opening, after typing "x", after deleting
// it, and after Enter on the empty box. The stored folder affects only the first entry; the other
// three must be true, false, false in both cases.
TEST_F(BatchPagesTest, AnEmptyFolderDisablesProcess)
{
  AddJpeg("a.jpg", 20, 20);
  const struct Case {
    const char* stored;
    bool enabledAtFirst;
  } cases[] = {{"", false}, {"/some/where/", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Settings().At(AppSetting::LastOutputDirectory)->SetString(c.stored);
    std::vector<bool> enabled;
    CBatchWizardSheet sheet(nullptr, 2);
    CBatchPageProcess& page = sheet.GetProcessPage();
    // Looks the button up at each call, since the page has no window until the wizard is open. It
    // may therefore be called only from script steps.
    auto record = [&] { enabled.push_back(::IsWindowEnabled(Item(page, IDC_PROCESS)) != FALSE); };
    LoopScript script({
        [&] {
          if (!Showing(sheet, page))
            return false;
          record();
          // TypeFolder has to replace the stored text: with "/some/where/" in the box, the single
          // backspace in the next step could not empty it if "x" were merely added.
          TypeFolder(page, "x");
          return true;
        },
        [&] {
          // Read one step after the typing, so that the message loop has had a turn to deliver the
          // input and update the button.
          record();
          ::SetFocus(Item(page, IDC_OUTPUT_FOLDER));
          loop_script::Key(VK_BACK);
          return true;
        },
        [&] {
          record();
          // Enter with nothing typed presses nothing.
          loop_script::Key(VK_RETURN);
          return true;
        },
        [&] {
          record();
          ::PostMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
          return true;
        },
    });
    EXPECT_EQ(OpenBatchWizard(sheet), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<bool>{c.enabledAtFirst, true, false, false}));
    // A run for a missing folder begins with the creation question, so an empty list shows that
    // Enter did not get that far.
    EXPECT_TRUE(messages.empty()) << "nothing was prepared";
  }
}

// Runs a real batch for each typed folder with HOME pointing at a temporary directory. Both
// "~/out" and plain "rel" must land below it, and the trailing space of "~/deep/er " must be
// dropped.
TEST_F(BatchPagesTest, TypedRelativeFoldersEndUpInTheHomeFolder)
{
  AddJpeg("a.jpg", 20, 20);
  test_support::TempFolder home("batch-home");
  const char* before = std::getenv("HOME");
  // Copied at once, because setenv may invalidate the text that getenv returned. Afterwards
  // `before` is only tested for null, to tell an unset HOME from an empty one.
  const std::string previousHome = before ? before : "";
  ::setenv("HOME", home.Path().c_str(), 1);
  const struct Case {
    const char* typed;
    const char* under;
  } cases[] = {{"~/out", "out"}, {"rel", "rel"}, {"~/deep/er ", "deep/er"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    messages.clear();
    CBatchWizardSheet sheet(nullptr, 2);
    CBatchPageProcess& page = sheet.GetProcessPage();
    LoopScript script({
        [&] {
          if (!Showing(sheet, page))
            return false;
          TypeFolder(page, c.typed);
          return true;
        },
        [&] {
          loop_script::Key(VK_RETURN);
          return true;
        },
        [&] {
          // The batch carries on after the Enter step has returned. Finish is clicked only once
          // the page reports that it has finished and is no longer running.
          if (!page.IsFinished() || page.IsRunning())
            return false;
          loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZFINISH));
          return true;
        },
    });
    EXPECT_EQ(OpenBatchWizard(sheet), ID_WIZFINISH);
    const fs::path expected = home.Path() / c.under;
    // The folder is stored in full and with a slash at its end: "rel" becomes the temporary home
    // followed by "/rel/". This round ends with Finish; the browse test shows that Cancel keeps
    // the old value.
    EXPECT_EQ(StringOf(Settings(), AppSetting::LastOutputDirectory), expected.string() + "/");
    EXPECT_TRUE(fs::is_regular_file(expected / "a.jpg"));
    EXPECT_EQ(messages, std::vector<std::string>{kCreateQuestion});
  }
  // Puts the environment back for later tests in the same process, removing HOME altogether if it
  // was not set before.
  if (before)
    ::setenv("HOME", previousHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

// Opens the page once in each mode and compares the button's rectangles. If the longer caption
// measures 50 pixels more, a button 75 wide must become 125 wide, with its left, top and bottom
// edges unmoved.
TEST_F(BatchPagesTest, SendModeWidensTheButtonByTheTextsDifference)
{
  AddJpeg("a.jpg", 20, 20);
  // Optional, so that a round whose `look` never ran is caught by the assertion below and not
  // compared as an empty rectangle.
  std::optional<RECT> plain;
  std::optional<RECT> send;
  int difference = 0;
  for (const bool sendMode : {false, true}) {
    OpenAt(
        2,
        [&](CBatchWizardSheet& sheet) {
          CBatchPageProcess& page = sheet.GetProcessPage();
          HWND button = Item(page, IDC_PROCESS);
          (sendMode ? send : plain) = RectIn(page.m_hWnd, button);
          EXPECT_EQ(TextOf(button), sendMode ? "Process and Send" : "Process");
          HDC dc = ::GetDC(button);
          // A fresh device context has the system font selected. The button's own font must be
          // selected to get the widths its captions really have, and the old font goes back before
          // the context is released.
          HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(button, WM_GETFONT, 0, 0)));
          SIZE wide{};
          SIZE narrow{};
          ::GetTextExtentPoint32(dc, "Process and Send", 16, &wide);
          ::GetTextExtentPoint32(dc, "Process", 7, &narrow);
          ::SelectObject(dc, old);
          ::ReleaseDC(button, dc);
          difference = wide.cx - narrow.cx;
        },
        [&](CBatchWizardSheet& sheet) { sheet.GetProcessPage().SendMode(sendMode); });
  }
  ASSERT_TRUE(plain && send);
  // Guards the width check: with a difference of zero it would pass for a button that never grew.
  EXPECT_GT(difference, 0);
  EXPECT_EQ(send->right - send->left, plain->right - plain->left + difference);
  EXPECT_EQ(send->left, plain->left);
  EXPECT_EQ(send->top, plain->top);
  EXPECT_EQ(send->bottom, plain->bottom);
}

// --- The output page ---

TEST_F(BatchPagesTest, StoredFormatSelectsItsEntry)
{
  AddJpeg("a.jpg", 20, 20);
  // The stored format number is also the position in the list, so the order of the entries
  // matters: adding one in the middle would make existing settings show the wrong format. Only
  // JPEG enables the options button.
  const struct Case {
    int format;
    const char* shown;
    bool options;
  } cases[] = {{0, "BMP", false}, {1, "JPEG", true}, {2, "TIFF", false}, {3, "PNG", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(c.format);
    OpenAt(1, [&](CBatchWizardSheet& sheet) {
      CBatchPageOutput& page = sheet.GetOutputPage();
      HWND list = Item(page, IDC_OUTPUT_FORMAT);
      EXPECT_EQ(::SendMessage(list, CB_GETCOUNT, 0, 0), 4);
      EXPECT_EQ(::SendMessage(list, CB_GETCURSEL, 0, 0), c.format);
      EXPECT_EQ(TextOf(list), c.shown);
      EXPECT_EQ(::IsWindowEnabled(Item(page, IDC_FORMAT_OPTIONS)) != FALSE, c.options);
    });
  }
}

// Moves through the list and back with the page open. From JPEG at position 1, two steps down
// reach PNG at 3, and two steps up return to JPEG.
TEST_F(BatchPagesTest, ChoosingAFormatWritesItWithoutNotifying)
{
  AddJpeg("a.jpg", 20, 20);
  SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
  OpenAt(1, [&](CBatchWizardSheet& sheet) {
    CBatchPageOutput& page = sheet.GetOutputPage();
    // Created once the page is up, so that notifications from opening the wizard are not counted
    // against the choice.
    CountingObserver observer;
    const auto before = ValuesOf(SetOf("SaveCommand"));
    StepList(Item(page, IDC_OUTPUT_FORMAT), 2);
    EXPECT_EQ(IntOf(SetOf("SaveCommand"), SaveCommand::kOutputFormat), SaveCommand::kFormatPng);
    // Compares the whole parameter set, so a choice that also touched the JPEG quality, for
    // example, would fail.
    EXPECT_EQ(ChangedBetween(before, ValuesOf(SetOf("SaveCommand"))), std::vector<int>{SaveCommand::kOutputFormat});
    EXPECT_EQ(observer.Take(), 0);
    EXPECT_FALSE(::IsWindowEnabled(Item(page, IDC_FORMAT_OPTIONS)));
    StepList(Item(page, IDC_OUTPUT_FORMAT), -2);
    EXPECT_EQ(IntOf(SetOf("SaveCommand"), SaveCommand::kOutputFormat), SaveCommand::kFormatJpeg);
    EXPECT_TRUE(::IsWindowEnabled(Item(page, IDC_FORMAT_OPTIONS)));
    // A format set elsewhere shows at the style's notice.
    SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatTiff);
    Announce();
    EXPECT_EQ(TextOf(Item(page, IDC_OUTPUT_FORMAT)), "TIFF");
    EXPECT_FALSE(::IsWindowEnabled(Item(page, IDC_FORMAT_OPTIONS)));
  });
}

// Opens the JPEG options dialog from the wizard, with and without a preview image, and answers it
// in three ways. The wizard itself is cancelled each time, yet values confirmed with OK in the
// dialog stay: quality 77 survives, while Cancel leaves 80.
TEST_F(BatchPagesTest, JpegOptionsFromTheOutputPage)
{
  AddJpeg("a.jpg", 20, 20);
  Image preview;
  ASSERT_EQ(LoadImageFile(nullptr, Photos().string() + "/a.jpg", preview, nullptr, false, 0), 0);
  enum class Answer { OkAfterChanges, OkUnchanged, Cancel };
  const struct Case {
    Answer answer;
    bool withPreview;
    int quality;
    int format;
  } cases[] = {
      {Answer::OkAfterChanges, true, 77, kJpegProgressive}, {Answer::OkAfterChanges, false, 77, kJpegProgressive},
      {Answer::OkUnchanged, true, 80, kJpegOptimized},      {Answer::Cancel, true, 80, kJpegOptimized},
      {Answer::Cancel, false, 80, kJpegOptimized},
  };
  for (const Case& c : cases) {
    // The tens digit is the answer and the units digit the preview: 21 is Cancel with a preview, 0
    // is changes confirmed without one.
    SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.withPreview);
    ParameterSet& save = SetOf("SaveCommand");
    // Parameters outlast the wizard, so each round starts from the same values; otherwise the 77
    // of an earlier round would still be there.
    save.At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
    save.At(SaveCommand::kOutputJpegQuality)->SetInt(80);
    save.At(SaveCommand::kJpegFormat)->SetInt(kJpegOptimized);
    mainWindow.preview = c.withPreview ? &preview : nullptr;
    HWND owner = nullptr;
    HWND sheetWindow = nullptr;
    bool ownerDisabled = false;
    CBatchWizardSheet sheet(nullptr, 1);
    HWND dialog = nullptr;
    LoopScript script({
        [&] {
          if (!Showing(sheet, sheet.GetOutputPage()))
            return false;
          sheetWindow = sheet.m_hWnd;
          loop_script::Click(Item(sheet.GetOutputPage(), IDC_FORMAT_OPTIONS));
          return true;
        },
        [&] {
          dialog = loop_script::ActiveDialog(jpeg_options_scene::kCaption);
          if (!dialog)
            return false;
          // Owner and disabled state exist only while the dialog is up, so they are captured here
          // and checked after the wizard has closed.
          owner = ::GetWindow(dialog, GW_OWNER);
          ownerDisabled = !::IsWindowEnabled(sheetWindow);
          if (c.answer == Answer::OkAfterChanges) {
            loop_script::Click(::GetDlgItem(dialog, IDC_JPEG_PROGRESSIVE));
            ::SendMessage(::GetDlgItem(dialog, IDC_JPEG_QUALITY_SLIDER), TBM_SETPOS, TRUE, 77);
            // TBM_SETPOS moves the slider without telling its parent. The release notification is
            // sent by hand so that the dialog sees the change as it would at the end of a drag.
            NMHDR header{::GetDlgItem(dialog, IDC_JPEG_QUALITY_SLIDER), IDC_JPEG_QUALITY_SLIDER, NM_RELEASEDCAPTURE};
            ::SendMessage(dialog, WM_NOTIFY, IDC_JPEG_QUALITY_SLIDER, reinterpret_cast<LPARAM>(&header));
          }
          return true;
        },
        [&] {
          loop_script::Click(::GetDlgItem(dialog, c.answer == Answer::Cancel ? IDCANCEL : IDOK));
          return true;
        },
        [&] {
          // The wizard is disabled while it owns the modal dialog, so its cancel waits until the
          // dialog has gone.
          if (loop_script::ActiveDialog(jpeg_options_scene::kCaption))
            return false;
          ::PostMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
          return true;
        },
    });
    EXPECT_EQ(OpenBatchWizard(sheet), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(owner, sheetWindow) << "owned by the wizard";
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(IntOf(save, SaveCommand::kOutputJpegQuality), c.quality);
    EXPECT_EQ(IntOf(save, SaveCommand::kJpegFormat), c.format);
    EXPECT_EQ(IntOf(save, SaveCommand::kOutputFormat), SaveCommand::kFormatJpeg);
  }
  mainWindow.preview = nullptr;
}

// --- The folder browser ---

TEST_F(BatchPagesTest, BrowseButtonPutsTheChosenFolderIntoTheEdit)
{
  AddJpeg("a.jpg", 20, 20);
  const fs::path start = Output() / "start";
  const fs::path chosen = Output() / "chosen";
  fs::create_directories(start);
  fs::create_directories(chosen);
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    Settings().At(AppSetting::LastOutputDirectory)->SetString(start.string());
    std::string shown;
    std::string held;
    CBatchWizardSheet sheet(nullptr, 2);
    CBatchPageProcess& page = sheet.GetProcessPage();
    // Has to be queued before the "..." button is clicked, because it applies to the next browser
    // to open. With `ok` false the browser is answered as cancelled, and the chosen path must be
    // ignored.
    win::AnswerNextFolderBrowser(chosen.string(), ok);
    LoopScript script({
        [&] {
          if (!Showing(sheet, page))
            return false;
          loop_script::Click(Item(page, IDC_BROWSE_FOLDER));
          return true;
        },
        [&] {
          // The sheet being active again is the sign that the browser has closed and its answer
          // has been handled.
          if (::GetActiveWindow() != sheet.m_hWnd)
            return false;
          // Checks the visible text and the folder held by the page separately, as one could
          // change without the other.
          shown = TextOf(Item(page, IDC_OUTPUT_FOLDER));
          held = page.GetOutputFolder();
          ::PostMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
          return true;
        },
    });
    EXPECT_EQ(OpenBatchWizard(sheet), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(shown, ok ? chosen.string() : start.string());
    EXPECT_EQ(held, ok ? chosen.string() : start.string());
    EXPECT_EQ(StringOf(Settings(), AppSetting::LastOutputDirectory), start.string()) << "Cancel keeps it";
  }
}

// Drives the real browser and checks the box on opening and the `recursive` flag afterwards.
// Starting unticked, a click and OK gives true, while the same click followed by Cancel leaves
// false. Mode 4 shows no box, yet OK still turns the flag from false to true.
TEST_F(BatchPagesTest, RecursiveBoxOpensInTheCallersStateAndCountsOnlyOnOk)
{
  const fs::path root = Output() / "tree";
  fs::create_directories(root / "Photos" / "2024");
  const struct Case {
    int mode;
    bool before;
    bool click;
    bool ok;
    bool after;
    bool chosen;
  } cases[] = {
      {2, false, true, true, true, true},    {2, true, true, true, false, true},  {2, true, false, true, true, true},
      {2, false, true, false, false, false}, {2, true, true, false, true, false}, {4, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    // One number names the case: 2011 is mode 2, box off at first, clicked, then OK.
    SCOPED_TRACE(c.mode * 1000 + c.before * 100 + c.click * 10 + c.ok);
    FolderBrowser browser;
    browser.recursive = c.before;
    // Goes in as the preselected folder and comes out as the answer; no step picks another folder,
    // so it must be unchanged after both OK and Cancel.
    std::string folder = (root / "Photos" / "2024").string();
    bool boxShown = false;
    bool boxChecked = false;
    HWND dialog = nullptr;
    LoopScript script({
        [&] {
          // The folder browser: the active window with the folder tree.
          dialog = ::GetActiveWindow();
          if (!dialog || !::GetDlgItem(dialog, kFolderTreeId))
            return false;
          HWND box = ::GetDlgItem(dialog, FolderBrowser::kRecursiveCheckBox);
          // A box that is missing and one that is there but hidden both count as not shown.
          boxShown = box && ::IsWindowVisible(box);
          boxChecked = box && ::IsDlgButtonChecked(dialog, FolderBrowser::kRecursiveCheckBox) == BST_CHECKED;
          if (c.click && box)
            loop_script::Click(box);
          return true;
        },
        [&] {
          loop_script::Click(::GetDlgItem(dialog, c.ok ? IDOK : IDCANCEL));
          return true;
        },
    });
    const bool answered = browser.Browse(nullptr, folder, "Add Images", c.mode);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(answered, c.chosen);
    EXPECT_EQ(boxShown, c.mode == 2);
    EXPECT_EQ(boxChecked, c.mode == 2 && c.before);
    EXPECT_EQ(browser.recursive, c.after);
    EXPECT_EQ(folder, (root / "Photos" / "2024").string()) << "the preselected folder comes back";
    EXPECT_EQ(browser.GetSafeHwnd(), nullptr);
  }
}

// --- Folders that cannot be used ---

TEST_F(BatchPagesTest, TypedFoldersThatCannotBeUsed)
{
  AddJpeg("a.jpg", 20, 20);
  const fs::path file = Output() / "a-file";
  model_test::WriteText(file.string(), "x");
  const fs::path fifo = Output() / "a-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string tooLong = (Output() / std::string(300, 'n')).string();
  const std::string notUtf8 = (Output() / "caf\xE9-\xFF").string();
  const std::string deep = (Output() / std::string(4200, 'd')).string();
  const struct Case {
    const char* what;
    std::string typed;
    // The messages, in order; the creation question comes first when the
    // folder is missing.
    std::vector<std::string> told;
    bool runs;
  } cases[] = {
      {"a file", file.string(), {"Can't create directory"}, false},
      {"a FIFO", fifo.string(), {"Can't create directory"}, false},
      {"a name too long", tooLong, {"Invalid directory name"}, false},
      {"a path too long", deep, {"Invalid directory name"}, false},
      {"a folder below a file", (file / "sub").string(), {kCreateQuestion, "Can't create directory"}, false},
      {"a name that is not UTF-8", notUtf8, {kCreateQuestion}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    CBatchWizardSheet sheet(nullptr, 2);
    CBatchPageProcess& page = sheet.GetProcessPage();
    std::string shownAfter;
    bool runningAfter = true;
    LoopScript script({
        [&] {
          if (!Showing(sheet, page))
            return false;
          // Typed as text: the keyboard has no key for these bytes.
          ::SetDlgItemText(page.m_hWnd, IDC_OUTPUT_FOLDER, c.typed.c_str());
          ::SetFocus(Item(page, IDC_OUTPUT_FOLDER));
          return true;
        },
        [&] {
          loop_script::Key(VK_RETURN);
          return true;
        },
        [&] {
          if (page.IsRunning() || (c.runs && !page.IsFinished()))
            return false;
          runningAfter = page.IsRunning();
          shownAfter = TextOf(Item(page, IDC_OUTPUT_FOLDER));
          ::PostMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
          return true;
        },
    });
    EXPECT_EQ(OpenBatchWizard(sheet), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(messages, c.told);
    EXPECT_FALSE(runningAfter);
    EXPECT_EQ(page.IsFinished(), c.runs);
    EXPECT_EQ(shownAfter, c.typed) << "the folder text stays";
    if (c.runs) {
      EXPECT_TRUE(fs::is_regular_file(fs::path(c.typed) / "a.jpg"));
    }
  }
  EXPECT_TRUE(fs::is_regular_file(file));
}

} // namespace
