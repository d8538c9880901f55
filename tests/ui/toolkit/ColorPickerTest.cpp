// The colour picker popup in its owner's modal loop, worked by injected
// input on the test clock: every road to its one final message, browsing
// with the keys and the pointer, the eyedropper over the headless screen,
// the tooltips, and its place inside the work area.
#include "platform/win/Dialogs.h"

#include "../../platform/afx/LoopScript.h"
#include "../../platform/win/WinTestSupport.h"
#include "ColorPickerScene.h"

#include "platform/gdi/Icons.h"
#include "platform/win/ColorDialog.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowTree.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using loop_script::LoopScript;
using picker_scene::FramePoint;
using picker_scene::kOffTable;
using picker_scene::MoveTo;
using picker_scene::PickerOf;
using picker_scene::PickerOwner;
using picker_scene::Press;
using picker_scene::ScreenPoint;
using Step = LoopScript::Step;

COLORREF Table(int index)
{
  return kPickerColours[index].colour;
}

// Wraps an action that has nothing to wait for: the step answers true at its first call, so the
// script goes on. Steps that must wait return a condition instead, as the tooltip ones do.
Step Do(std::function<void()> action)
{
  return [action] {
    action();
    return true;
  };
}

// One run of the owner's modal loop with a picker in it.
struct PickerRun {
  // The steps hold pointers or references to this run, so it has to stay where it is and outlive
  // Play.
  PickerOwner owner;
  // Null until the step from Open has run, so the other steps read it when they are played, not
  // when they are built.
  HWND popup = nullptr;
  // A colour the road works out as it goes.
  COLORREF seen = 0;
  // Held here rather than in the step that makes it, so the window is still on the screen when
  // later steps sample it.
  std::unique_ptr<picker_scene::SolidWindow> solid;

  // Makes the step that opens the picker. It has to be played before any step that uses `popup`,
  // and it answers false when no picker could be made.
  Step Open(COLORREF initial)
  {
    return [this, initial] {
      popup = picker_scene::OpenPicker(&owner, initial);
      return popup != nullptr;
    };
  }
  // The position is turned into a screen point only when the step is played: a road's list is
  // built before the picker exists, and ScreenPoint needs its window.
  Step Move(int position)
  {
    return Do([this, position] { MoveTo(ScreenPoint(popup, position)); });
  }
  // Plays the steps inside the owner's DoModal; the dialog ends once the
  // picker has gone.
  void Play(std::vector<Step> steps)
  {
    // This waits for the picker to close by itself. Ending the dialog earlier would take the
    // picker along with its owner and hide a road that had failed to close it.
    steps.push_back([this] { return !IsWindow(popup); });
    // Roads that destroy the owner leave no dialog to end, hence the check of the window.
    steps.push_back([this] {
      if (IsWindow(owner.m_hWnd))
        owner.EndDialog(IDOK);
      return true;
    });
    // The script has to be in place before DoModal, which does not return until the dialog has
    // ended; the steps are played from inside that loop.
    LoopScript script(std::move(steps));
    owner.DoModal();
    // A road that destroys the owner ends its loop before the last steps.
    EXPECT_TRUE(script.Finished() || !IsWindow(popup));
    // The road where the eyedropper picks by a click ends on a press, so the button may still be
    // down here.
    Press(false);
    // What the picker's road left queued; a thread timer's tick may still
    // be generated once the script has gone, so the drain is bounded.
    MSG msg;
    for (int i = 0; i < 200 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      if (msg.hwnd)
        DispatchMessage(&msg);
  }
};

class ColorPickerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterProgramResources();
    win_test::ResetInput();
  }
  // The handler is global to the dialogs, so it is cleared here as well as after each road; a test
  // that leaves early must not pass its handler on to the next.
  void TearDown() override
  {
    SetColorDialogHandler({});
    win_test::ResetInput();
  }
  // As a member it is made before SetUp and lives until after TearDown, so the whole test, input
  // resets included, runs on the test clock.
  win_test::TestClock clock_;
};

constexpr COLORREF kSolid = RGB(10, 200, 30);
const RECT kSolidRect{600, 100, 700, 200};
// The middle of kSolidRect: (600 + 700) / 2 = 650 and (100 + 200) / 2 = 150.
const POINT kOnSolid{650, 150};

// One way to close the picker: the steps that follow its opening, and the final message and colour
// the owner must then hear.
struct Road {
  const char* name;
  std::function<std::vector<Step>(PickerRun&)> play;
  UINT message;
  // The expected colour, worked out once the road has run.
  std::function<COLORREF(const PickerRun&)> colour;
  // Answers for the "More Colors..." dialog: a colour stands for OK, nullopt for Cancel. It is
  // null for roads that never open the dialog.
  std::function<std::optional<COLORREF>(const ColorDialogRequest&)> colourDialog;
};

// The colour a cancelled road reports: the one the picker was opened with, whatever was tracked in
// between.
COLORREF Initial(const PickerRun&)
{
  return kOffTable;
}

// Plays each road in a fresh owner and picker, then checks that exactly one message other than
// CPM_TRACKCOLOR arrived, that it came last, and that the window and its capture are gone.
TEST_F(ColorPickerTest, EveryRoadEndsWithOneFinalMessage)
{
  // Static, so the lambdas in the table can read it without a capture.
  static const COLORREF kChosen = RGB(12, 34, 56);
  const std::vector<Road> roads = {
      {"a click on a box",
       [](PickerRun& r) -> std::vector<Step> {
         // The check sits between press and release: after the press the last message must still
         // be the tracking of box 16, so the pick comes from the release.
         return {r.Move(16), Do([] { Press(true); }), [&r] {
                   EXPECT_EQ(r.owner.heard.back().message, CPM_TRACKCOLOR);
                   EXPECT_EQ(r.owner.heard.back().colour, Table(16));
                   return true;
                 },
                 Do([] { Press(false); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return Table(16); }, nullptr},
      {"press on one box, release on another",
       [](PickerRun& r) -> std::vector<Step> {
         // The box under the release counts: 12 is picked, though the press was on 3.
         return {r.Move(3), Do([] { Press(true); }), r.Move(12), Do([] { Press(false); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return Table(12); }, nullptr},
      {"Enter after the keys",
       [](PickerRun&) -> std::vector<Step> {
         // With no box hot, the first Right goes to the more-colours box, the second wraps to the
         // pick box and the third reaches colour 0, which Enter picks.
         return {Do([] { loop_script::Key(VK_RIGHT); }), Do([] { loop_script::Key(VK_RIGHT); }),
                 Do([] { loop_script::Key(VK_RIGHT); }), Do([] { loop_script::Key(VK_RETURN); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return Table(0); }, nullptr},
      {"Space after the keys",
       [](PickerRun&) -> std::vector<Step> {
         // Left from no box goes to the pick box, Down to colour 0, and Down again one row of
         // eight further, to colour 8.
         return {Do([] { loop_script::Key(VK_LEFT); }), Do([] { loop_script::Key(VK_DOWN); }),
                 Do([] { loop_script::Key(VK_DOWN); }), Do([] { loop_script::Key(VK_SPACE, " "); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return Table(8); }, nullptr},
      {"Enter on the pick box unarmed",
       [](PickerRun&) -> std::vector<Step> {
         // Left makes the pick box hot, but nothing has armed the eyedropper, so Enter reports the
         // marker kPickFromScreenColour and not a sampled pixel.
         return {Do([] { loop_script::Key(VK_LEFT); }), Do([] { loop_script::Key(VK_RETURN); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return kPickFromScreenColour; }, nullptr},
      {"Esc after browsing",
       [](PickerRun& r) -> std::vector<Step> {
         return {r.Move(16), Do([] { loop_script::Key(VK_ESCAPE); })};
       },
       CPM_CANCEL, Initial, nullptr},
      {"a release outside the window",
       [](PickerRun& r) -> std::vector<Step> {
         // The point lies outside the popup, which still gets the press and the release because it
         // holds the capture. The colour tracked on box 16 is dropped.
         return {r.Move(16), Do([] { MoveTo({40, 700}); }), Do([] { Press(true); }), Do([] { Press(false); })};
       },
       CPM_CANCEL, Initial, nullptr},
      {"a release inside over no box",
       [](PickerRun& r) -> std::vector<Step> {
         // Unlike a release outside, one on the popup's own frame picks the colour tracked last,
         // here 20, although no box is hot any more.
         return {r.Move(20), Do([&r] { MoveTo(FramePoint(r.popup)); }), Do([] { Press(true); }),
                 Do([] { Press(false); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return Table(20); }, nullptr},
      {"the application deactivated",
       [](PickerRun& r) -> std::vector<Step> {
         return {r.Move(16), Do([&r] { PostMessage(r.popup, WM_ACTIVATEAPP, FALSE, 0); })};
       },
       CPM_CANCEL, Initial, nullptr},
      {"the eyedropper picking by a click",
       [](PickerRun& r) -> std::vector<Step> {
         // The first press and release, on the pick box, arm the eyedropper; the second press,
         // over the solid window, picks at once, with no release needed.
         return {Do([&r] { r.solid = std::make_unique<picker_scene::SolidWindow>(kSolid, kSolidRect); }),
                 r.Move(kPickerPickBox), Do([] { Press(true); }), Do([] { Press(false); }),
                 Do([] { MoveTo(kOnSolid); }), [&r] {
                   // The pointer shows the eyedropper and the box the sample.
                   EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_EYEDROPPER));
                   const RECT box = PickerOf(r.popup)->PositionRect(kPickerPickBox);
                   HDC dc = GetDC(r.popup);
                   EXPECT_EQ(GetPixel(dc, (box.left + box.right) / 2, (box.top + box.bottom) / 2), kSolid);
                   ReleaseDC(r.popup, dc);
                   return true;
                 },
                 Do([] { Press(true); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return kSolid; }, nullptr},
      {"the eyedropper picking by Enter right after arming",
       [](PickerRun& r) -> std::vector<Step> {
         return {Do([&r] {
                   const RECT box = PickerOf(r.popup)->PositionRect(kPickerPickBox);
                   // Three pixels in from the box's left edge rather than at its middle, so the
                   // pointer is over the picker itself when the sample is taken.
                   POINT p{box.left + 3, (box.top + box.bottom) / 2};
                   ClientToScreen(r.popup, &p);
                   MoveTo(p);
                 }),
                 Do([] { Press(true); }),
                 [&r] {
                   // The pixel under the pointer is noted while the button is still down. The
                   // pointer then stays put through the release and Enter, so the picker must
                   // report this same colour.
                   POINT at{};
                   GetCursorPos(&at);
                   HDC screen = GetDC(nullptr);
                   r.seen = GetPixel(screen, at.x, at.y);
                   ReleaseDC(nullptr, screen);
                   EXPECT_NE(r.seen, RGB(0, 0, 0));
                   return true;
                 },
                 Do([] { Press(false); }), Do([] { loop_script::Key(VK_RETURN); })};
       },
       CPM_PICKCOLOR, [](const PickerRun& r) { return r.seen; }, nullptr},
      {"Esc while the eyedropper is armed",
       [](PickerRun& r) -> std::vector<Step> {
         // The pointer is over the solid window when Esc comes, yet the owner must hear the
         // opening colour and not the sample.
         return {Do([&r] { r.solid = std::make_unique<picker_scene::SolidWindow>(kSolid, kSolidRect); }),
                 r.Move(kPickerPickBox), Do([] { Press(true); }), Do([] { Press(false); }),
                 Do([] { MoveTo(kOnSolid); }), Do([] { loop_script::Key(VK_ESCAPE); })};
       },
       CPM_CANCEL, Initial, nullptr},
      {"More Colors... answered OK",
       [](PickerRun& r) -> std::vector<Step> {
         return {r.Move(kPickerMoreBox), Do([] { Press(true); }), Do([] { Press(false); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return kChosen; },
       [](const ColorDialogRequest& request) -> std::optional<COLORREF> {
         // The dialog starts from the colour the picker was opened with.
         EXPECT_EQ(request.initial, kOffTable);
         EXPECT_EQ(request.flags & (CC_FULLOPEN | CC_ANYCOLOR), CC_FULLOPEN | CC_ANYCOLOR);
         return kChosen;
       }},
      {"More Colors... cancelled",
       [](PickerRun&) -> std::vector<Step> {
         // Down from no box goes to the more-colours box and Enter opens the dialog. Cancelling
         // the dialog cancels the picker too, rather than returning to it.
         return {Do([] { loop_script::Key(VK_DOWN); }), Do([] { loop_script::Key(VK_RETURN); })};
       },
       CPM_CANCEL, Initial, [](const ColorDialogRequest&) -> std::optional<COLORREF> { return std::nullopt; }},
      {"deactivated while the colour dialog runs",
       [](PickerRun& r) -> std::vector<Step> {
         return {r.Move(kPickerMoreBox), Do([] { Press(true); }), Do([] { Press(false); })};
       },
       CPM_PICKCOLOR, [](const PickerRun&) { return kChosen; },
       [](const ColorDialogRequest& request) -> std::optional<COLORREF> {
         // Sent, not posted, so the picker handles the deactivation before the dialog answers. It
         // must ignore it here, though the same message closes it in the road above.
         SendMessage(request.owner, WM_ACTIVATEAPP, FALSE, 0);
         return kChosen;
       }},
      {"Alt+F4 on the popup",
       [](PickerRun& r) -> std::vector<Step> {
         return {r.Move(16), Do([] { win_test::QueueKeyStroke(VK_F4, {VK_MENU}); })};
       },
       CPM_CANCEL, Initial, nullptr},
      {"its owner destroyed",
       [](PickerRun& r) -> std::vector<Step> {
         // The owner's loop ends with its window, so Play's closing steps may never run; Play
         // accepts that as long as the popup is gone.
         return {r.Move(16), Do([&r] { DestroyWindow(r.owner.m_hWnd); })};
       },
       CPM_CANCEL, Initial, nullptr},
      {"its owner destroyed while the colour dialog runs",
       [](PickerRun& r) -> std::vector<Step> {
         return {r.Move(kPickerMoreBox), Do([] { Press(true); }), Do([] { Press(false); })};
       },
       CPM_CANCEL, Initial,
       [](const ColorDialogRequest& request) -> std::optional<COLORREF> {
         // The dialog's owner is the picker, and the picker's owner is the page. The page goes
         // while the dialog is still open, so the OK that follows must not add a pick to the
         // cancel.
         DestroyWindow(GetWindow(request.owner, GW_OWNER));
         return kChosen;
       }},
  };

  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    win_test::ResetInput();
    // Null for most roads, which clears the handler just as an empty one does.
    SetColorDialogHandler(road.colourDialog);
    PickerRun run;
    std::vector<Step> steps{run.Open(kOffTable)};
    for (Step& step : road.play(run))
      steps.push_back(std::move(step));
    HWND popup = nullptr;
    // Goes in at index 1, right after the opening step, because run.popup is null until that step
    // has been played.
    steps.insert(steps.begin() + 1, [&] {
      popup = run.popup;
      return true;
    });
    run.Play(std::move(steps));
    SetColorDialogHandler({});

    const std::vector<picker_scene::Heard> finals = run.owner.Finals();
    // An ASSERT, since the lines below read finals[0].
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].message, road.message);
    // Called only now because the Enter road of the eyedropper fills run.seen while it plays.
    EXPECT_EQ(finals[0].colour, road.colour(run));
    EXPECT_EQ(finals[0].value, picker_scene::kCallerValue);
    EXPECT_EQ(run.owner.heard.back().message, road.message) << "nothing follows the final message";
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_NE(GetCapture(), popup);
  }
}

// Each row takes three steps in one long-lived picker: the pointer goes to the frame, then to the
// starting box, then the key is sent. Each step first checks what the one before it caused.
TEST_F(ColorPickerTest, KeysAndPointerMoveTheHotPosition)
{
  struct Row {
    int from;
    WORD key;
    int to;
  };
  // Left and Right walk a ring: pick box, 0 to 39, more-colours box and round again. Up and Down
  // move by a row of eight, so 9 goes to 17 or 1; 33 + 8 is past 39 and lands on the more-colours
  // box, and 2 - 8 is below 0 and lands on the pick box. From no box, Down and Right go to the
  // more-colours box, Up and Left to the pick box.
  const Row rows[] = {
      {kPickerPickBox, VK_DOWN, 0},         {kPickerPickBox, VK_UP, kPickerMoreBox},
      {kPickerPickBox, VK_RIGHT, 0},        {kPickerPickBox, VK_LEFT, kPickerMoreBox},
      {kPickerMoreBox, VK_DOWN, kPickerPickBox}, {kPickerMoreBox, VK_UP, 39},
      {kPickerMoreBox, VK_RIGHT, kPickerPickBox}, {kPickerMoreBox, VK_LEFT, 39},
      {9, VK_DOWN, 17},                     {33, VK_DOWN, kPickerMoreBox},
      {39, VK_DOWN, kPickerMoreBox},        {9, VK_UP, 1},
      {2, VK_UP, kPickerPickBox},           {9, VK_RIGHT, 10},
      {7, VK_RIGHT, 8},                     {39, VK_RIGHT, kPickerMoreBox},
      {9, VK_LEFT, 8},                      {8, VK_LEFT, 7},
      {0, VK_LEFT, kPickerPickBox},         {kPickerNoBox, VK_DOWN, kPickerMoreBox},
      {kPickerNoBox, VK_RIGHT, kPickerMoreBox}, {kPickerNoBox, VK_LEFT, kPickerPickBox},
      {kPickerNoBox, VK_UP, kPickerPickBox},
  };
  // The two boxes are not table indices and must not reach Table. The more-colours box tracks the
  // opening colour, since that is not in the table.
  auto trackedFor = [](int position) {
    return position == kPickerMoreBox ? kOffTable
           : position == kPickerPickBox ? kPickFromScreenColour
                                        : Table(position);
  };

  PickerRun run;
  // Shared by reference between the steps: the number of messages heard before the latest move or
  // key, so that each step can tell what that one input added.
  std::size_t heard = 0;
  std::vector<Step> steps{run.Open(kOffTable)};
  for (const Row& row : rows) {
    // Starting from the frame clears the hot box, so moving to the starting box is a change and is
    // tracked even when the row before used the same box.
    steps.push_back(Do([&] {
      heard = run.owner.heard.size();
      MoveTo(FramePoint(run.popup));
    }));
    // `row` is copied because the steps are played long after this loop has moved on.
    steps.push_back([&, row] {
      SCOPED_TRACE(testing::Message() << row.from << " key " << row.key);
      // Onto no box: nothing to track.
      EXPECT_EQ(run.owner.heard.size(), heard);
      EXPECT_EQ(PickerOf(run.popup)->GetHotIndex(), kPickerNoBox);
      // Rows that start from no box leave the pointer on the frame.
      if (row.from != kPickerNoBox)
        MoveTo(ScreenPoint(run.popup, row.from));
      return true;
    });
    steps.push_back([&, row] {
      SCOPED_TRACE(testing::Message() << row.from << " key " << row.key);
      EXPECT_EQ(PickerOf(run.popup)->GetHotIndex(), row.from);
      if (row.from != kPickerNoBox) {
        EXPECT_EQ(run.owner.heard.size(), heard + 1);
        EXPECT_EQ(run.owner.heard.back().colour, trackedFor(row.from));
      }
      // Counted again, so that the next step sees the key's message apart from the pointer's.
      heard = run.owner.heard.size();
      loop_script::Key(row.key);
      return true;
    });
    steps.push_back([&, row] {
      SCOPED_TRACE(testing::Message() << row.from << " key " << row.key);
      EXPECT_EQ(PickerOf(run.popup)->GetHotIndex(), row.to);
      EXPECT_EQ(PickerOf(run.popup)->GetSelectedIndex(), kPickerMoreBox) << "keys leave the selection";
      EXPECT_EQ(run.owner.heard.size(), heard + 1);
      EXPECT_EQ(run.owner.heard.back().message, CPM_TRACKCOLOR);
      EXPECT_EQ(run.owner.heard.back().colour, trackedFor(row.to));
      return true;
    });
  }
  steps.push_back(Do([] { loop_script::Key(VK_ESCAPE); }));
  run.Play(std::move(steps));
  // The final message is the Esc's; no key or move of the rows may have closed the picker or sent
  // one.
  EXPECT_EQ(run.owner.Finals().size(), 1u);
}

// The picker is opened over a modeless owner here, without Play, and closed by destroying that
// owner.
TEST_F(ColorPickerTest, InitialColourChoosesTheSelectedPosition)
{
  const struct {
    COLORREF initial;
    // A table colour selects its own index, the screen marker selects the pick box, and a colour
    // found in neither selects the more-colours box.
    int selected;
  } cases[] = {{kPickFromScreenColour, kPickerPickBox}, {Table(16), 16}, {Table(35), 35}, {kOffTable, kPickerMoreBox}};
  for (const auto& c : cases) {
    PickerOwner owner;
    ASSERT_TRUE(owner.CreateIndirect(&picker_scene::kOwnerTemplate));
    const HWND popup = picker_scene::OpenPicker(&owner, c.initial);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(PickerOf(popup)->GetSelectedIndex(), c.selected);
    // Selected and hot are separate: the opening colour marks a box, but nothing is hot until the
    // pointer or a key moves.
    EXPECT_EQ(PickerOf(popup)->GetHotIndex(), kPickerNoBox);
    EXPECT_EQ(GetCapture(), popup);
    owner.DestroyWindow();
    win_test::PumpAll();
    EXPECT_FALSE(IsWindow(popup));
    ASSERT_EQ(owner.Finals().size(), 1u) << "a popup going with its owner cancels";
    EXPECT_EQ(owner.Finals()[0].colour, c.initial);
  }
}

TEST_F(ColorPickerTest, TooltipsNameTheBoxesWhileThePopupKeepsTheCapture)
{
  const struct {
    int box;
    // Compared exactly, so the space at the end of "Pale green " counts.
    const char* text;
  } tips[] = {{0, "Black"}, {35, "Pale green "}, {39, "White"}};
  // Looks through the desktop's children for a visible tooltip window and returns its text, or an
  // empty string when none is shown.
  auto shownTip = []() -> std::string {
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      char name[64] = "";
      GetClassName(w, name, sizeof name);
      if (IsWindowVisible(w) && std::string(name) == "tooltips_class32") {
        char text[128] = "";
        GetWindowText(w, text, sizeof text);
        return text;
      }
    }
    std::string shown;
    return shown;
  };
  PickerRun run;
  std::vector<Step> steps{run.Open(kOffTable)};
  for (const auto& tip : tips) {
    steps.push_back(Do([&run, tip] { MoveTo(ScreenPoint(run.popup, tip.box)); }));
    // A condition rather than an EXPECT: the tip comes up after a delay, so the step is tried
    // until the text is there. The capture must still be the picker's at that moment.
    steps.push_back([&run, tip, shownTip] { return shownTip() == tip.text && GetCapture() == run.popup; });
    steps.push_back(Do([&run] { MoveTo(FramePoint(run.popup)); }));
    // The tip has to be gone before the next box is tried, or the old window could be taken for
    // the new one.
    steps.push_back([shownTip] { return shownTip().empty(); });
  }
  steps.push_back(Do([] { loop_script::Key(VK_ESCAPE); }));
  run.Play(std::move(steps));
}

TEST_F(ColorPickerTest, PopupMovesInsideTheWorkArea)
{
  win::SetWorkArea(RECT{100, 50, 900, 650});
  PickerOwner owner;
  ASSERT_TRUE(owner.CreateIndirect(&picker_scene::kOwnerTemplate));
  const struct {
    POINT at;
    // True when the popup would pass that edge and must be moved back to touch it. Otherwise the
    // asked place holds, but no further left or up than the area's corner: {20, 10} becomes 100,
    // 50.
    bool right;
    bool bottom;
  } cases[] = {{{880, 300}, true, false}, {{300, 640}, false, true}, {{890, 645}, true, true}, {{20, 10}, false, false}};
  for (const auto& c : cases) {
    const HWND popup = picker_scene::OpenPicker(&owner, kOffTable, c.at);
    ASSERT_NE(popup, nullptr);
    RECT r{};
    GetWindowRect(popup, &r);
    // Opened at x 880, a popup 200 wide would end at 1080, so its left must be 900 - 200 = 700.
    EXPECT_EQ(r.left, c.right ? 900 - (r.right - r.left) : std::max<LONG>(c.at.x, 100));
    EXPECT_EQ(r.top, c.bottom ? 650 - (r.bottom - r.top) : std::max<LONG>(c.at.y, 50));
    DestroyWindow(popup);
  }
  owner.DestroyWindow();
  win::SetWorkArea(RECT{});
}

// Each box's text, in the owner's font, fits inside what frames it: the pick
// box's outline (set in by a margin, a pixel and two margins on each side)
// with room to spare, and the more-colours box; the grid sits in the middle
// of the wider window, and the pointer finds each colour where it is drawn.
TEST_F(ColorPickerTest, TextsFitInsideTheirBoxes)
{
  PickerOwner owner;
  ASSERT_TRUE(owner.CreateIndirect(&picker_scene::kOwnerTemplate));
  const int m = GetSystemMetrics(SM_CXEDGE);
  // One pair has the longer pick text and the other a far longer more-colours text, so each box in
  // turn has to widen the window.
  const std::pair<const char*, const char*> texts[] = {
      {"Click to pick from screen", "More Colors..."},
      {"Pick", "More Colors, many more of them, all the others"},
  };
  for (const auto& [pick, more] : texts) {
    SCOPED_TRACE(pick);
    auto* popup = new CColorPickerPopup;
    ASSERT_TRUE(popup->Create(100, 100, kOffTable, &owner, pick, more, 0));
    const HWND window = popup->m_hWnd;
    // Measures in the owner's font, selected by hand because a DC from GetDC does not start with
    // it; the old font goes back before the DC is released.
    const auto widthOf = [&](const char* text) {
      HDC dc = GetDC(window);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(owner.SendMessage(WM_GETFONT)));
      SIZE size{};
      GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
      SelectObject(dc, old);
      ReleaseDC(window, dc);
      return static_cast<int>(size.cx);
    };
    const RECT pickBox = popup->PositionRect(kPickerPickBox);
    // Inside the outline's two edge pixels.
    const int outlineInside = (pickBox.right - pickBox.left) - 2 * (1 + 2 * m) - 2;
    // With an edge of 2, the outline takes 2 * (1 + 4) + 2 = 12 pixels off the box, and the text
    // must still leave 4 free.
    EXPECT_GE(outlineInside, widthOf(pick) + 2 * m);
    const RECT moreBox = popup->PositionRect(kPickerMoreBox);
    EXPECT_GE((moreBox.right - moreBox.left) - 2, widthOf(more));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_GE(pickBox.left, 0);
    EXPECT_LE(pickBox.right, client.right);

    const RECT first = popup->PositionRect(0);
    const RECT last = popup->PositionRect(7);
    // Positions 0 and 7 are the ends of the first row. An odd number of spare pixels cannot be
    // halved, so the two margins may differ by one: 15 gives 7 and 8.
    EXPECT_LE(std::abs((first.left - client.left) - (client.right - last.right)), 1);
    for (int i = 0; i < kPickerColourCount; ++i) {
      POINT p = ScreenPoint(window, i);
      MoveTo(p);
      // The injected move is only queued; the hot index changes once it has been pumped.
      win_test::PumpAll();
      EXPECT_EQ(popup->GetHotIndex(), i);
    }
    DestroyWindow(window);
  }
  owner.DestroyWindow();
}

TEST_F(ColorPickerTest, EyedropperCursorHasItsHotSpotAtTheTip)
{
  HCURSOR cursor = LoadCursor(nullptr, IDC_EYEDROPPER);
  ASSERT_NE(cursor, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  // The hot spot is near the bottom left corner, at 1, 30, where the tip is, so the pixel sampled
  // is the one the tip points at.
  EXPECT_EQ(info.xHotspot, 1u);
  EXPECT_EQ(info.yHotspot, 30u);
  // The tip's own pixel is drawn.
  HDC dc = CreateCompatibleDC(nullptr);
  // In an icon's mask black marks pixels that are drawn and white those left transparent, so the
  // tip must be black and the far corner white.
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  EXPECT_EQ(GetPixel(dc, 1, 30), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 31, 31), RGB(255, 255, 255));
  // The mask has to leave the DC before it can be deleted. GetIconInfo makes both bitmaps for the
  // caller, who must delete them.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
}

} // namespace
