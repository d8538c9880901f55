// The batch wizard driven as a user drives it, by injected input inside its
// own modal loop: the wizard's buttons at every moment of its life, whole
// runs into a folder, "Abort" (also while a read does not return) and a quit
// during a run.
#include "BatchWizardTestSupport.h"
#include "MarkerNamingScenes.h"

#include "commands/ProgressWorker.h"
#include "commands/ResizeCommand.h"
#include "imaging/core/ImageFile.h"
#include "platform/base/Clock.h"
#include "tests/InjectedFileFaults.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace batch_wizard_test;
using loop_script::LoopScript;

using Step = LoopScript::Step;

// One step that waits for `ready`, then does `act`.
Step When(std::function<bool()> ready, std::function<void()> act)
{
  // The conditions and actions are moved in because the steps outlive this call: a script runs
  // them later, from inside the wizard's modal loop.
  return [ready = std::move(ready), act = std::move(act)] {
    // False leaves the step where it is, to be asked again later, so `ready` may be called many
    // times and `act` once, just before the step reports itself done.
    if (!ready())
      return false;
    act();
    return true;
  };
}

TEST_F(BatchWizardTest, ButtonsAtEveryMoment)
{
  // The gate's picture is first in the list, so a run can be caught while its read is held. No
  // thumbnail is selected, so OpenBatchWizard takes the whole list and locks the choice between
  // selected and all.
  Gate& gate = AddGate("gate.jpg");
  AddJpeg("a.jpg", 40, 30);
  AddJpeg("b.jpg", 30, 40);
  SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
  // Three folders give three kinds of run: "aborted" is missing and brings the create question,
  // "present" holds each target already and leaves nothing to process, and "done" is missing again
  // for a run that goes through.
  const fs::path aborted = Output() / "aborted";
  const fs::path present = Output() / "present";
  fs::create_directories(present);
  for (const char* name : {"gate.jpg", "a.jpg", "b.jpg"})
    model_test::WriteText((present / name).string(), "kept");
  const fs::path done = Output() / "done";

  CBatchWizardSheet sheet;
  CNamingPage& naming = sheet.GetNamingPage();
  CBatchPageOutput& output = sheet.GetOutputPage();
  CBatchPageProcess& process = sheet.GetProcessPage();
  // The moments are kept in the order they came and compared as one list at the end, so a moment
  // skipped or out of place fails as well as a wrong button.
  std::vector<std::pair<std::string, Buttons>> seen;
  auto see = [&](const char* moment) { seen.emplace_back(moment, ReadButtons(sheet.m_hWnd)); };
  // Both conditions ask for the page's state and for Cancel's state, so the buttons are not
  // recorded between the two changes.
  auto running = [&] { return process.IsRunning() && !ReadButtons(sheet.m_hWnd).cancel; };
  auto idle = [&] { return !process.IsRunning() && ReadButtons(sheet.m_hWnd).cancel; };
  // Starts true and can only be cleared, since `stillUp` combines each new answer with the old
  // one. One failed check therefore stays visible at the end.
  bool keptRunning = true;
  bool lockedAfterRun = false;
  // Esc, the close box and Alt+F4 while Cancel is off; the wizard goes on.
  auto tryToEnd = [&] {
    // Alt is held down around F4 and let go again; left down, it would turn the keys of later
    // steps into Alt combinations.
    loop_script::Key(VK_ESCAPE);
    ::PostMessage(sheet.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    win::InjectKey(VK_MENU, true);
    loop_script::Key(VK_F4);
    win::InjectKey(VK_MENU, false);
  };
  // Called from a later step than `tryToEnd`, because a posted close is handled after the step
  // that posted it has returned. Asked in the same step, the answer would say nothing.
  auto stillUp = [&] { keptRunning = keptRunning && sheet.m_hWnd && sheet.ContinueModal(); };

  INT_PTR result = 0;
  {
    // The script has to exist before the wizard opens, since OpenBatchWizard does not return until
    // the wizard has ended. Its block ends before the results are compared.
    LoopScript script({
        When([&] { return Showing(sheet, naming); },
             [&] {
               see("naming page shown");
               loop_script::Key(VK_RETURN);
             }),
        When([&] { return Showing(sheet, output); },
             [&] {
               see("output page shown");
               loop_script::Key(VK_RETURN);
             }),
        When([&] { return Showing(sheet, process); },
             [&] {
               see("process page shown, no run finished yet");
               // The folder is typed in one step and Enter pressed in the next, so that the two
               // inputs are not given in the same turn.
               TypeFolder(process, aborted.string());
             }),
        // Enter presses "Process"; the missing folder is created after the
        // question, and the run waits in the gate.
        When([] { return true; }, [] { loop_script::Key(VK_RETURN); }),
        When(running,
             [&] {
               see("during a run");
               tryToEnd();
             }),
        // Enter during the run presses "Abort".
        When([] { return true; },
             [&] {
               stillUp();
               // The two steps after this one keep an order: first the page reports the cancel,
               // then the gate opens. Opened earlier, the gate could let gate.jpg be written
               // before the abort was noticed, and the report would not name it.
               loop_script::Key(VK_RETURN);
             }),
        When([&] { return process.IsCancelled(); }, [] {}),
        [&] { return gate.Open(); },
        When(idle,
             [&] {
               // Finish is still off here, as an aborted run does not count as finished.
               see("after an aborted run");
               // Nothing is selected: the choice stays locked.
               lockedAfterRun = !::IsWindowEnabled(Item(process, IDC_PROCESS_SELECTED)) &&
                                !::IsWindowEnabled(Item(process, IDC_PROCESS_ALL)) &&
                                ::IsWindowEnabled(Item(process, IDC_OUTPUT_FOLDER));
               // Each target is in this folder already, so with Leave Existing on there is nothing
               // left to do. The next step waits for the radio button to be checked before it
               // presses Enter, or the run could start with the old choice.
               TypeFolder(process, present.string());
               loop_script::Click(Item(process, IDC_LEAVE_EXISTING));
             }),
        When([&] { return ::IsDlgButtonChecked(process.m_hWnd, IDC_LEAVE_EXISTING) == BST_CHECKED; },
             [] { loop_script::Key(VK_RETURN); }),
        When([&] { return messages.size() == 3 && idle(); },
             [&] {
               // The count of messages tells that this run has come and gone: the create question,
               // the abort report and the notice about nothing to process make three. `idle` alone
               // was true before Enter was handled.
               see("after a run with nothing to process");
               // Leaving the page and coming back activates it again, which is what turns Finish
               // on after a run with nothing to process.
               loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZBACK));
             }),
        When([&] { return Showing(sheet, output); }, [] { loop_script::Key(VK_RETURN); }),
        When([&] { return Showing(sheet, process); },
             [&] {
               see("process page shown again after nothing to process");
               // The gate was opened for the aborted run; it is closed again so that this run can
               // be caught in progress too.
               gate.Hold();
               loop_script::Click(Item(process, IDC_OVERWRITE_EXISTING));
             }),
        When([] { return true; }, [&] { TypeFolder(process, done.string()); }),
        When([] { return true; }, [] { loop_script::Key(VK_RETURN); }),
        When(running,
             [&] {
               // Finish was on before this run and has to go off with Back and Cancel while it
               // lasts.
               see("during a run after Finish was enabled");
               tryToEnd();
             }),
        When([] { return true; }, [&] { stillUp(); }),
        [&] { return gate.Open(); },
        When(idle,
             [&] {
               // This run is let through without Enter on Abort, so Finish is on as soon as it
               // ends, with no need for the page to be activated again.
               see("after a run that ended without abort and started a job");
               loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZBACK));
             }),
        When([&] { return Showing(sheet, output); }, [] { loop_script::Key(VK_RETURN); }),
        When([&] { return Showing(sheet, process); },
             [&] {
               see("process page shown again after a finished run");
               // Enter on Finish.
               ::SetFocus(::GetDlgItem(sheet.m_hWnd, ID_WIZFINISH));
               loop_script::Key(VK_RETURN);
             }),
    });
    // Blocks until the last step ends the wizard. If the wizard ended sooner, steps would be left
    // over and the check on the script would fail.
    result = OpenBatchWizard(sheet);
    EXPECT_TRUE(script.Finished());
  }
  // The values are, in order: Back enabled, Finish shown in place of Next, that forward button
  // enabled, Cancel enabled. On the first page there is no way back, so its row starts with false.
  const Buttons naming_{false, false, true, true};
  const Buttons outputShown{true, false, true, true};
  const Buttons disabledFinish{true, true, false, true};
  // During a run the forward button is still Finish, but it is off together with Back and Cancel;
  // Abort on the page is the way out.
  const Buttons run{false, true, false, false};
  const Buttons finish{true, true, true, true};
  const std::vector<std::pair<std::string, Buttons>> expected = {
      {"naming page shown", naming_},
      {"output page shown", outputShown},
      {"process page shown, no run finished yet", disabledFinish},
      {"during a run", run},
      {"after an aborted run", disabledFinish},
      {"after a run with nothing to process", disabledFinish},
      {"process page shown again after nothing to process", finish},
      {"during a run after Finish was enabled", run},
      {"after a run that ended without abort and started a job", finish},
      {"process page shown again after a finished run", finish},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(keptRunning) << "Esc, the close box or Alt+F4 ended the wizard during a run";
  EXPECT_TRUE(lockedAfterRun);
  EXPECT_EQ(result, ID_WIZFINISH);
  // The checks below index up to messages[3], so a shorter list must end the test here.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], kCreateQuestion);
  // The aborted run names its picture held at the abort among those it
  // never finished.
  EXPECT_EQ(messages[1].rfind("The run was aborted.\n", 0), 0u) << messages[1];
  // The line break in front pins the name to the start of a line, so a longer name ending in
  // gate.jpg would not match.
  EXPECT_NE(messages[1].find("\ngate.jpg: not tried"), std::string::npos) << messages[1];
  EXPECT_EQ(messages[2], kNothingToProcess);
  EXPECT_EQ(messages[3], kCreateQuestion);
  // The folder was typed without its final slash and is remembered with one. Of the three folders
  // typed, the last is kept, because OpenBatchWizard stores it once, after the wizard has ended.
  EXPECT_EQ(StringOf(Settings(), AppSetting::LastOutputDirectory), done.string() + "/");
  EXPECT_EQ(NamesIn(done), (std::vector<std::string>{"a.jpg", "b.jpg", "gate.jpg"}));
  // The run with Leave Existing must not have touched these files, so they still hold the text
  // written before the wizard opened.
  for (const char* name : {"gate.jpg", "a.jpg", "b.jpg"})
    EXPECT_EQ(ReadBytes(present / name), "kept");
}

// Cancel, Esc, the close box and Alt+F4 end the wizard wherever Cancel is
// on, and the last output folder stays as it was.
TEST_F(BatchWizardTest, EveryWayOfCancellingWhereCancelIsOn)
{
  AddJpeg("a.jpg", 40, 30);
  enum class Where { Naming, Output, Process, AfterRun };
  enum class Way { Cancel, Esc, CloseBox, AltF4 };
  // Not every pairing, but each place and each way occurs at least once. After a run two ways are
  // tried, as Finish is on there beside Cancel.
  const struct Case {
    Where where;
    Way way;
  } cases[] = {
      {Where::Naming, Way::Esc},      {Where::Output, Way::CloseBox}, {Where::Process, Way::AltF4},
      {Where::AfterRun, Way::Cancel}, {Where::AfterRun, Way::Esc},    {Where::Naming, Way::Cancel},
  };
  for (const Case& c : cases) {
    // The trace packs both enums into one number, the place in the tens and the way in the units:
    // Esc after a run is 3 * 10 + 1 = 31.
    SCOPED_TRACE(static_cast<int>(c.where) * 10 + static_cast<int>(c.way));
    // Set anew for each case, so a folder stored by mistake in one case cannot hide or cause a
    // failure in the next.
    Settings().At(AppSetting::LastOutputDirectory)->SetString("/before/");
    // Numbering by way is enough to keep the folders apart: the two cases that run a job differ in
    // their way, giving run0 for Cancel and run1 for Esc.
    const fs::path folder = Output() / ("run" + std::to_string(static_cast<int>(c.way)));
    CBatchWizardSheet sheet;
    CBatchPageProcess& process = sheet.GetProcessPage();
    std::vector<Step> steps;
    // The inner lambda captures `page` by reference, which binds it to the page object and not to
    // the parameter, so it stays valid after `at` returns for as long as the sheet lives.
    auto at = [&](CPropertyPage& page) { return [&sheet, &page] { return Showing(sheet, page); }; };
    // The walk to the page under test is built up piece by piece: each later place needs the Enter
    // presses of the earlier ones too.
    if (c.where != Where::Naming)
      steps.push_back(When(at(sheet.GetNamingPage()), [] { loop_script::Key(VK_RETURN); }));
    if (c.where == Where::Process || c.where == Where::AfterRun)
      steps.push_back(When(at(sheet.GetOutputPage()), [] { loop_script::Key(VK_RETURN); }));
    if (c.where == Where::AfterRun) {
      steps.push_back(When(at(process), [&] { TypeFolder(process, folder.string()); }));
      steps.push_back(When([] { return true; }, [] { loop_script::Key(VK_RETURN); }));
      // Waits for a finished run with Finish enabled, so the cancel that follows is given where
      // the user could also have finished.
      steps.push_back([&] { return process.IsFinished() && ReadButtons(sheet.m_hWnd).forward; });
    }
    // The casts give the branches of the conditional one common pointer type; without them two
    // different page classes would meet. The process page serves both the case before a run and
    // the one after it.
    CPropertyPage* last = c.where == Where::Naming   ? static_cast<CPropertyPage*>(&sheet.GetNamingPage())
                          : c.where == Where::Output ? static_cast<CPropertyPage*>(&sheet.GetOutputPage())
                                                     : &process;
    steps.push_back(When(at(*last), [&] {
      switch (c.way) {
      case Way::Cancel:
        loop_script::Click(::GetDlgItem(sheet.m_hWnd, IDCANCEL));
        break;
      case Way::Esc:
        loop_script::Key(VK_ESCAPE);
        break;
      case Way::CloseBox:
        ::PostMessage(sheet.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case Way::AltF4:
        win::InjectKey(VK_MENU, true);
        loop_script::Key(VK_F4);
        win::InjectKey(VK_MENU, false);
        break;
      }
    }));
    INT_PTR result = 0;
    {
      LoopScript script(std::move(steps));
      result = OpenBatchWizard(sheet);
      EXPECT_TRUE(script.Finished());
    }
    // With IDCANCEL as the result OpenBatchWizard stores no folder, even when a run into a new one
    // has just finished.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(StringOf(Settings(), AppSetting::LastOutputDirectory), "/before/");
    if (c.where == Where::AfterRun) {
      // Cancelling the wizard takes back nothing that a finished run has written.
      EXPECT_TRUE(fs::is_regular_file(folder / "a.jpg"));
    }
  }
}

// Whole runs through the wizard: Next, Next, the folder typed, Process,
// Finish, over photos of which two share a name in two folders and one
// cannot be read.
TEST_F(BatchWizardTest, WholeRuns)
{
  struct Run {
    const char* what;
    // Naming rules: prefix, autoincrement start and width; none when empty.
    std::string prefix;
    // One of SaveCommand's output formats. It also decides how the written bytes are checked at
    // the end.
    int format;
    bool overwrite;
    // Indexes into the photos. More than one limits the run to them; an empty list runs all six.
    std::vector<int> selected;
    // Target names that exist before the run, with the text they hold.
    std::vector<std::string> present;
    // The create question is not listed here: it comes first whenever `present` is empty, since
    // the folder is then missing.
    std::vector<std::string> messagesAfterQuestion;
    // The folder's names after the run.
    std::vector<std::string> names;
    // Sources of the written files by name (index into the photos).
    std::vector<std::pair<std::string, int>> written;
    // The folder refuses new files with this errno (0: it takes them).
    int createError = 0;
  };
  const std::string ext = ".jpg";
  // The broken photo is never written, and the run's end says so.
  const std::string unread = "broken.jpg: not a picture this program reads";
  // A photo that cannot be read still uses up its number: with a start of 7 the six photos get 007
  // to 012, broken.jpg holds 010, and the folder goes from web_city009 to web_dunes011. A target
  // kept by Leave Existing is taken out before counting, so one present file turns "5 of 6" into
  // "4 of 5".
  const std::vector<Run> runs = {
      {"prefix, autoincrement 7 of width 3, PNG",
       "web_",
       SaveCommand::kFormatPng,
       true,
       {},
       {},
       {"5 of 6 pictures were written. This one was not:\n\n" + unread},
       {"web_beach007.png", "web_beach008.png", "web_city009.png", "web_dunes011.png", "web_forest012.png"},
       {{"web_beach007.png", 0},
        {"web_beach008.png", 1},
        {"web_city009.png", 2},
        {"web_dunes011.png", 4},
        {"web_forest012.png", 5}}},
      {"no naming rules, duplicate names",
       "",
       SaveCommand::kFormatJpeg,
       true,
       {},
       {},
       {kDuplicateNames, "5 of 6 pictures were written. This one was not:\n\n" + unread},
       {"beach(1).jpg", "beach.jpg", "city.jpg", "dunes.jpg", "forest.jpg"},
       {{"beach.jpg", 0}, {"beach(1).jpg", 1}, {"city.jpg", 2}, {"dunes.jpg", 4}, {"forest.jpg", 5}}},
      {"Leave Existing with one target present",
       "",
       SaveCommand::kFormatJpeg,
       false,
       {},
       {"city.jpg"},
       {kDuplicateNames, "4 of 5 pictures were written. This one was not:\n\n" + unread},
       {"beach(1).jpg", "beach.jpg", "city.jpg", "dunes.jpg", "forest.jpg"},
       {{"beach.jpg", 0}, {"beach(1).jpg", 1}, {"dunes.jpg", 4}, {"forest.jpg", 5}}},
      {"two of six selected",
       "",
       SaveCommand::kFormatJpeg,
       true,
       {2, 5},
       {},
       {},
       {"city.jpg", "forest.jpg"},
       {{"city.jpg", 2}, {"forest.jpg", 5}}},
      {"every target present with Leave Existing",
       "",
       SaveCommand::kFormatJpeg,
       false,
       {},
       {"beach.jpg", "beach(1).jpg", "city.jpg", "broken.jpg", "dunes.jpg", "forest.jpg"},
       {kNothingToProcess},
       {"beach(1).jpg", "beach.jpg", "broken.jpg", "city.jpg", "dunes.jpg", "forest.jpg"},
       {}},
      {"a folder on a read-only mount",
       "",
       SaveCommand::kFormatJpeg,
       true,
       {2, 3},
       {},
       // The folder refuses the first picture: the run stops there.
       {"The run stopped: the folder takes no pictures (read-only file system).\n1 of the 2 pictures was not "
        "tried.\n\ncity.jpg: read-only file system\nbroken.jpg: not tried"},
       {},
       {},
       EROFS},
  };
  // Parallel to the photos below. No two readable ones share a width and height, so the size of a
  // written file identifies its source; the {0, 0} holds the place of the broken photo and keeps
  // the later indexes right.
  const std::vector<std::pair<int, int>> sizes = {{64, 48}, {48, 64}, {80, 40}, {0, 0}, {40, 80}, {56, 56}};
  std::vector<std::string> sources = {
      AddJpeg("one/beach.jpg", 64, 48), AddJpeg("two/beach.jpg", 48, 64), AddJpeg("city.jpg", 80, 40),
      AddBroken("broken.jpg"),          AddJpeg("dunes.jpg", 40, 80),     AddJpeg("forest.jpg", 56, 56),
  };
  int number = 0;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    // The reset comes before the settings of the run, which it would otherwise undo. Messages and
    // selection are replaced too, so no run sees what the one before it left.
    ResetModel();
    messages.clear();
    mainWindow.selected = {run.selected.begin(), run.selected.end()};
    // Set to the opposite of what the run needs, so the click on the radio button has to change
    // it. The check after the run then proves that the page stored the choice.
    Settings().At(AppSetting::OverwriteExisting)->SetBool(!run.overwrite, true);
    // The prefix serves here as a switch; the rules themselves, with their start number and width,
    // come from SetNamingRules.
    if (!run.prefix.empty())
      marker_naming_scene::SetNamingRules();
    SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(run.format);
    // The pictures keep their sizes, so each file tells its source.
    SetOf("ResizeCommand").At(ResizeCommand::kEnableResize)->SetInt(0);
    // Neither "runN" nor "new" below it exists yet, so creating the folder has to make two levels,
    // unless the run has files present and they are made here.
    const fs::path folder = Output() / ("run" + std::to_string(number++)) / "new";
    if (!run.present.empty()) {
      fs::create_directories(folder);
      // Each text carries its file's name, so a file overwritten or exchanged for another shows up
      // in the comparison after the run.
      for (const std::string& name : run.present)
        model_test::WriteText((folder / name).string(), "there before " + name);
    }

    CBatchWizardSheet sheet;
    CBatchPageProcess& process = sheet.GetProcessPage();
    // True when the notice about nothing to process is the sole message expected after the
    // question. Such a run needs another visit to the page before Finish can be pressed.
    const bool nothing = run.messagesAfterQuestion == std::vector<std::string>{kNothingToProcess};
    std::vector<Step> steps = {
        When([&] { return Showing(sheet, sheet.GetNamingPage()); }, [] { loop_script::Key(VK_RETURN); }),
        When([&] { return Showing(sheet, sheet.GetOutputPage()); },
             [&] { loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZNEXT)); }),
        When([&] { return Showing(sheet, process); }, [&] { TypeFolder(process, folder.string()); }),
        When([] { return true; },
             [&] { loop_script::Click(Item(process, run.overwrite ? IDC_OVERWRITE_EXISTING : IDC_LEAVE_EXISTING)); }),
        When([] { return true; }, [&] { loop_script::Click(Item(process, IDC_PROCESS)); }),
    };
    if (nothing) {
      // Finish comes at the page's next activation.
      steps.push_back(When([&] { return !messages.empty() && !process.IsRunning(); },
                           [&] { loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZBACK)); }));
      steps.push_back(When([&] { return Showing(sheet, sheet.GetOutputPage()); },
                           [&] { loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZNEXT)); }));
    }
    steps.push_back(When(
        [&] {
          // The forward button is enabled on the earlier pages as well, where it is Next, so the
          // page has to be asked for too. A run stopped by its folder also counts as finished,
          // which is how the read-only case gets to Finish.
          return Showing(sheet, process) && process.IsFinished() && !process.IsRunning() &&
                 ReadButtons(sheet.m_hWnd).forward;
        },
        [&] { loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZFINISH)); }));
    INT_PTR result = 0;
    {
      // The fault covers this run's folder and lasts as long as this block, so it is gone when the
      // results are read back. With 0 the folder takes files as usual.
      InjectedFileFaults faults(folder.string());
      faults.createError = run.createError;
      LoopScript script(std::move(steps));
      result = OpenBatchWizard(sheet);
      EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(result, ID_WIZFINISH);
    std::vector<std::string> expectedMessages;
    if (run.present.empty())
      expectedMessages.push_back(kCreateQuestion);
    expectedMessages.insert(expectedMessages.end(), run.messagesAfterQuestion.begin(), run.messagesAfterQuestion.end());
    EXPECT_EQ(messages, expectedMessages);
    EXPECT_EQ(StringOf(Settings(), AppSetting::LastOutputDirectory), folder.string() + "/");
    EXPECT_EQ(BoolOf(Settings(), AppSetting::OverwriteExisting), run.overwrite);
    EXPECT_EQ(NamesIn(folder), run.names);
    for (const std::string& name : run.present)
      EXPECT_EQ(ReadBytes(folder / name), "there before " + name) << name;
    for (const auto& [name, source] : run.written) {
      SCOPED_TRACE(name);
      Image written;
      // An assertion, because the sizes below mean nothing for a picture that did not load.
      ASSERT_EQ(LoadImageFile(nullptr, (folder / name).string(), written, nullptr, false, 0), 0);
      EXPECT_EQ(written.GetWidth(), sizes[static_cast<std::size_t>(source)].first);
      EXPECT_EQ(written.GetHeight(), sizes[static_cast<std::size_t>(source)].second);
      const std::string bytes = ReadBytes(folder / name);
      if (run.format == SaveCommand::kFormatPng)
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
      else
        EXPECT_TRUE(IsCompleteJpeg(folder / name));
    }
  }
}

// "Abort" during a run of 50 photos, pressed once the first file is there:
// the job stops at its next cancel check and leaves only whole files, and a
// box counts what was written and names the first pictures never reached.
// A quit ends the wizard without a word.
TEST_F(BatchWizardTest, AbortStopsTheRunAndTheQuitEndsTheWizard)
{
  SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
  AddJpeg("p00.jpg", 320, 240);
  Gate& gate = AddGate("p01.jpg");
  // The numbers are padded to two digits, so the order of the names is the order of the list. With
  // p00 and p01 this makes 50 photos.
  for (int i = 2; i < 50; ++i)
    AddJpeg("p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg", 320, 240);
  const fs::path folder = Output() / "abort";
  fs::create_directories(folder);
  // One selected: every photo runs, and the choice is open.
  mainWindow.selected = {7};

  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "abort");
    // The abort round leaves the gate open and files in the folder, so the gate is closed and the
    // folder emptied before each round.
    gate.Hold();
    fs::remove_all(folder);
    fs::create_directories(folder);
    messages.clear();
    CBatchWizardSheet sheet;
    CBatchPageProcess& process = sheet.GetProcessPage();
    // These start with the values that would fail the checks below, so a step that never ran
    // cannot pass for a page back at rest.
    bool idleAfter = false;
    std::vector<bool> enabledAfter;
    std::string textAfter;
    bool barShown = true;
    Buttons after;
    // The condition of the last step here opens the gate itself, as its final term: it is reached
    // only once the job runs and p00.jpg is there. At least one whole file therefore exists before
    // the abort or the quit.
    std::vector<Step> steps = {
        When([&] { return Showing(sheet, sheet.GetNamingPage()); }, [] { loop_script::Key(VK_RETURN); }),
        When([&] { return Showing(sheet, sheet.GetOutputPage()); }, [] { loop_script::Key(VK_RETURN); }),
        When([&] { return Showing(sheet, process); }, [&] { TypeFolder(process, folder.string()); }),
        When([] { return true; }, [&] { loop_script::Click(Item(process, IDC_PROCESS)); }),
        When([&] { return process.IsRunning() && fs::exists(folder / "p00.jpg") && gate.Open(); },
             [&] {
               // The exit code 3 is looked for after the wizard has ended, to show that the quit
               // message found there is this one.
               if (quit) {
                 ::PostQuitMessage(3);
                 return;
               }
               loop_script::Click(Item(process, IDC_PROCESS));
             }),
    };
    if (!quit)
      steps.push_back(When([&] { return !process.IsRunning(); },
                           [&] {
                             idleAfter = true;
                             for (int id : {IDC_OUTPUT_FOLDER, IDC_BROWSE_FOLDER, IDC_PROCESS_SELECTED, IDC_PROCESS_ALL,
                                            IDC_OVERWRITE_EXISTING, IDC_LEAVE_EXISTING})
                               enabledAfter.push_back(::IsWindowEnabled(Item(process, id)) != FALSE);
                             textAfter = TextOf(Item(process, IDC_PROCESS));
                             barShown = ::IsWindowVisible(Item(process, IDC_BATCH_PROGRESS)) != FALSE;
                           }));
    if (!quit)
      steps.push_back(When([] { return true; },
                           [&] {
                             // Read one step after the page was found idle, before the click on
                             // Cancel takes the wizard away.
                             after = ReadButtons(sheet.m_hWnd);
                             loop_script::Click(::GetDlgItem(sheet.m_hWnd, IDCANCEL));
                           }));
    INT_PTR result = 0;
    {
      LoopScript script(std::move(steps));
      result = OpenBatchWizard(sheet);
      EXPECT_TRUE(script.Finished());
    }
    if (quit) {
      // A modal loop ended by a quit answers -1, and the quit has to remain in the queue for the
      // loop outside.
      EXPECT_EQ(result, -1);
      MSG msg;
      // Taken out of the queue here, or it would end the next message loop of this process.
      ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
      EXPECT_EQ(msg.wParam, 3u);
      EXPECT_FALSE(Model().GetJobRunner().IsRunning()) << "the job was stopped with the wizard";
    } else {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_TRUE(idleAfter);
      // The choice between selected and all is among these six; it is open because one thumbnail
      // is selected. With none it would stay locked after the run.
      EXPECT_EQ(enabledAfter, std::vector<bool>(6, true));
      EXPECT_EQ(textAfter, "Process");
      EXPECT_FALSE(barShown);
      EXPECT_EQ(after, (Buttons{true, true, false, true})) << "Finish as before the run";
    }
    EXPECT_FALSE(process.IsFinished()) << "an aborted run finishes nothing";
    const std::vector<std::string> names = NamesIn(folder);
    // The first file was there before the abort, so one is the least possible; 50 would mean that
    // the stop came too late to matter.
    EXPECT_GE(names.size(), 1u);
    EXPECT_LT(names.size(), 50u);
    for (const std::string& name : names)
      EXPECT_TRUE(IsCompleteJpeg(folder / name)) << name;
    if (quit) {
      // The text after the check is evaluated only when the check fails, so `front` is not called
      // on an empty list.
      EXPECT_TRUE(messages.empty()) << messages.front();
      continue;
    }
    // The pictures not written, in the list's order, whichever worker had
    // them.
    std::vector<std::string> missing;
    // How far the run got depends on timing, so the expected report is worked out from the files
    // in the folder and not from a fixed count.
    for (int i = 0; i < 50; ++i) {
      const std::string name = "p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
      if (std::find(names.begin(), names.end(), name) == names.end())
        missing.push_back(name);
    }
    const std::size_t written = names.size();
    // With 3 files written this gives "3 of the 50 pictures were written, 47 were not tried.",
    // then five names and "... and 42 more".
    std::string told = "The run was aborted.\n" + std::to_string(written) + " of the 50 pictures " +
                       (written == 1 ? "was" : "were") + " written, " + std::to_string(missing.size()) +
                       (missing.size() == 1 ? " was" : " were") + " not tried.\n\n";
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i)
      told += missing[i] + ": not tried\n";
    if (missing.size() > 5)
      told += "... and " + std::to_string(missing.size() - 5) + " more\n";
    // The loop and the count both end their lines with a break; the report ends without one.
    told.pop_back();
    // One message in all: the folder existed beforehand, so no create question was asked.
    EXPECT_EQ(messages, std::vector<std::string>{told});
  }
}

// "Abort" while the job's read of a photo does not return (a file system
// that stopped answering holds it where no cancel reaches): the run ends for
// the user after the second the wait gives a cancel, the page is idle and
// the wizard can be left, and the job is let go to end whenever its read
// returns.
TEST_F(BatchWizardTest, AbortEndsTheRunWhileAReadDoesNotReturn)
{
  // The stop's patience and the two times taken below are on this clock. Declared first, it
  // outlives the wizard and the script.
  win_test::TestClock clock;
  SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
  AddJpeg("a.jpg", 320, 240);
  // Second in the list, so a.jpg can be written while this read is held; it is the one file
  // expected at the end.
  Gate& gate = AddGate("b.jpg");
  AddJpeg("c.jpg", 320, 240);
  const fs::path folder = Output() / "held";
  fs::create_directories(folder);
  // A single selection runs the whole list, as the selected-only rule needs more than one.
  mainWindow.selected = {0};

  CBatchWizardSheet sheet;
  CBatchPageProcess& process = sheet.GetProcessPage();
  std::uint64_t abortedAt = 0, idleAt = 0;
  std::string textAfter;
  Buttons after;
  std::vector<Step> steps = {
      When([&] { return Showing(sheet, sheet.GetNamingPage()); }, [] { loop_script::Key(VK_RETURN); }),
      When([&] { return Showing(sheet, sheet.GetOutputPage()); }, [] { loop_script::Key(VK_RETURN); }),
      When([&] { return Showing(sheet, process); }, [&] { TypeFolder(process, folder.string()); }),
      When([] { return true; }, [&] { loop_script::Click(Item(process, IDC_PROCESS)); }),
      When([&] { return process.IsRunning() && gate.Waiting(); },
           [&] {
             // Taken before the click, so the measured time includes the handling of the click
             // itself.
             abortedAt = ClockMilliseconds();
             loop_script::Click(Item(process, IDC_PROCESS));
           }),
      When([&] { return !process.IsRunning(); },
           [&] {
             idleAt = ClockMilliseconds();
             textAfter = TextOf(Item(process, IDC_PROCESS));
             after = ReadButtons(sheet.m_hWnd);
             loop_script::Click(::GetDlgItem(sheet.m_hWnd, IDCANCEL));
           }),
  };
  INT_PTR result = 0;
  {
    LoopScript script(std::move(steps));
    result = OpenBatchWizard(sheet);
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(result, IDCANCEL);
  // The gate still holds the read, so the page became idle without it and not because it happened
  // to return.
  EXPECT_TRUE(gate.Waiting()) << "the read was never let go";
  // The 100 ms on top of the patience leave room for the steps themselves. The difference cannot
  // wrap, since the idle step runs after the one that aborts.
  EXPECT_LE(idleAt - abortedAt, JobRunner::kStopPatience + 100) << "on the test clock";
  EXPECT_EQ(textAfter, "Process");
  EXPECT_TRUE(after.cancel);
  EXPECT_FALSE(process.IsFinished()) << "an aborted run finishes nothing";

  // The read returns: the job that was let go ends, and nothing of it is
  // written, its own picture least of all: the user was told it was not.
  gate.Open();
  // Comes after the gate is opened: waiting first would hang on a read that nothing lets go. Pump
  // then handles the messages the job left behind.
  Model().GetJobRunner().WaitUntilIdle();
  Pump();
  // The list is compared whole, so b.jpg, c.jpg or a temporary file under any name would fail it.
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"a.jpg"}) << "the job let go wrote, or left a temporary";
}

} // namespace
