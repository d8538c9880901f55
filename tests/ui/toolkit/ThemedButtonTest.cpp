// The owner-drawn button's state machine, driven by injected input in a
// modeless dialog: the flags, the capture, the face it draws and the clicks
// its parent hears.
#include "../../platform/win/WinTestSupport.h"

#include "platform/afx/Dialog.h"
#include "platform/base/ResourceModule.h"
#include "ui/toolkit/ThemeAccess.h"
#include "ui/toolkit/ThemedButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using win_test::PumpAll;

// The template ids the dialogs below are created with. The suite registers the templates once,
// before its first test, and CButtonDialog finds its controls by the item ids, so the constants,
// kItems and OnInitDialog have to change together.
constexpr UINT kDialog = 9500;
constexpr UINT kNested = 9501;
// Above 16 bits, so a click shows whether the whole id travels.
constexpr int kPush = 0x12345;
constexpr int kCheck = 9512;
constexpr int kDefault = 9513;
constexpr int kOther = 9514;
constexpr int kEdit = 9515;

// Push, Check and Default stand in one row with gaps of 10 units, so the middle of one is never
// over another. Other and the edit stay plain controls: the edit holds the focus at the start of
// each test, and Other shows what happens to a button that is not themed.
const DialogItemTemplate kItems[] = {
    {"Button", "Push", kPush, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 10, 60, 20},
    {"Button", "Check", kCheck, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, 0, 80, 10, 60, 20},
    {"Button", "Default", kDefault, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 150, 10, 60, 20},
    {"Button", "Other", kOther, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 40, 60, 14},
    {"Edit", "", kEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 80, 40, 60, 12},
};
// The nested dialog starts at x = 250, to the right of the 230 units of the main one, so it does
// not lie over the buttons under test.
const DialogTemplate kTemplates[] = {
    {kDialog, WS_POPUP | WS_VISIBLE, 0, 0, 0, 230, 70, "", 8, 400, 0, 0, "MS Shell Dlg", kItems, std::size(kItems)},
    {kNested, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 250, 0, 80, 40, "Nested", 8, 400, 0, 0, "MS Shell Dlg", nullptr,
     0},
};
const ResourceModule kModule = {nullptr, 0, nullptr, 0, kTemplates, std::size(kTemplates),
                                nullptr, 0, nullptr, 0, nullptr,    0};

// Records each face it draws.
class CProbeButton : public CThemedButton {
public:
  void DrawItem(LPDRAWITEMSTRUCT item) override
  {
    // The face is taken from the same draw item the base class is about to paint, so the last
    // entry tells what is on screen once the pending paints have run.
    faces.push_back(FaceState(*item, true));
    CThemedButton::DrawItem(item);
  }
  // The result is 0 until the first paint, which is none of the PBS_ states, so a button that was
  // never drawn fails every face check.
  int Face() const { return faces.empty() ? 0 : faces.back(); }

  std::vector<int> faces;
};

// The raw parameters of one command, kept unsplit so that the id can be compared at its full
// width.
struct Command {
  WPARAM wParam;
  LPARAM lParam;
};

// The dialog under test. Its three button members take over template controls as it initialises,
// and OnCommand collects what those three send, or hands it to onCommand.
class CButtonDialog : public CDialog {
public:
  CButtonDialog() : CDialog(kDialog) {}

  CProbeButton push;
  CProbeButton check;
  CProbeButton defaulted;
  std::vector<Command> commands;
  // Runs for a command instead of recording it, when set.
  std::function<void()> onCommand;
  // Deleted with its window, when made with new.
  bool selfDeleting = false;

protected:
  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    // The controls exist by now, and each member attaches to the one with its id. Until this has
    // run, the members have no window and record no faces.
    push.SubclassDlgItem(kPush, this);
    check.SubclassDlgItem(kCheck, this);
    defaulted.SubclassDlgItem(kDefault, this);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
  {
    // The edit's notifications are not what these tests count.
    const auto from = reinterpret_cast<HWND>(lParam);
    // A control's command carries its window in lParam, which is what tells the three buttons from
    // the edit and the plain button; the rest goes to the base class.
    if (from != push.m_hWnd && from != check.m_hWnd && from != defaulted.m_hWnd)
      return CDialog::OnCommand(wParam, lParam);
    if (onCommand) {
      // The callback may destroy the dialog and, with selfDeleting, free this object, so no member
      // is touched after it returns.
      onCommand();
      return TRUE;
    }
    commands.push_back({wParam, lParam});
    return TRUE;
  }
  void PostNcDestroy() override
  {
    // Only for a dialog made with new. The fixture's dialog is a member and must leave the flag
    // false, or it would be freed twice. Nothing may follow the delete.
    if (selfDeleting)
      delete this;
  }
};

// A dialog that runs `body` as it initialises.
class CScriptDialog : public CDialog {
public:
  CScriptDialog() : CDialog(kNested) {}

  std::function<void(CDialog&)> body;

protected:
  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    // `body` must be set before DoModal, as calling an empty std::function throws. A body that
    // calls EndDialog here ends the dialog before it is shown.
    body(*this);
    return TRUE;
  }
};

// The input calls as a user makes them, each handled at once.
POINT Middle(HWND window)
{
  // Screen coordinates, as the injected moves use: edges at 20 and 110 give 65.
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
void Move(POINT at)
{
  win::InjectMouseMove(at);
  PumpAll();
}
void Left(bool down)
{
  win::InjectMouseButton(win::MouseButton::Left, down);
  PumpAll();
  // Time passes after each press and each release, so two clicks at one spot count as two single
  // clicks and not as a double click.
  AdvanceTestClock(1000);
}
void Key(WORD key, bool down)
{
  win::InjectKey(key, down);
  PumpAll();
}

class ThemedButtonTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterResourceModule(kModule); }
  void SetUp() override
  {
    // Theme access and input are reset before the dialog exists, so no pointer position or held
    // key of an earlier test reaches the new buttons.
    ResetThemeAccessForTesting();
    win_test::ResetInput();
    ASSERT_TRUE(dialog.Create(kDialog));
    PumpAll();
    // The buttons must be attached before any test uses them. The focus then goes to the edit,
    // since a focused button rests in PBS_DEFAULTED and the tests start from PBS_NORMAL.
    ASSERT_NE(dialog.push.m_hWnd, nullptr);
    ::SetFocus(::GetDlgItem(dialog.m_hWnd, kEdit));
    PumpAll();
  }
  void TearDown() override
  {
    // A test may have destroyed the window already. The left button is let go only afterwards, so
    // a press that a failed assertion left held ends without any of these buttons hearing it.
    if (dialog.m_hWnd)
      dialog.DestroyWindow();
    win::InjectMouseButton(win::MouseButton::Left, false);
    PumpAll();
  }

  // Members are destroyed in reverse order, so the clock outlives the dialog.
  win_test::TestClock clock;
  CButtonDialog dialog;
  const POINT away{600, 400};
};

// What a button should report after a step; `capture` stands for both the system's capture and the
// button's own record of it.
struct Flags {
  bool hot, pressed, mouseDown, capture;
  int face;
};

void ExpectFlags(const CProbeButton& button, const Flags& f)
{
  EXPECT_EQ(button.IsHot(), f.hot);
  EXPECT_EQ(button.IsPressed(), f.pressed);
  EXPECT_EQ(button.IsMouseDown(), f.mouseDown);
  // The two are checked apart, so a button that believes it holds the capture after the system
  // took it away fails.
  EXPECT_EQ(::GetCapture() == button.m_hWnd, f.capture);
  EXPECT_EQ(button.IsCaptured(), f.capture);
  EXPECT_EQ(button.Face(), f.face);
}

// The steps form one sequence: each starts from the state the one before left, and `clicks` is the
// running total, not the count of that step. Moving or removing a step changes what the later ones
// must expect.
TEST_F(ThemedButtonTest, PointerAndLeftButtonAgainstFlagsCaptureFaceAndClicks)
{
  CProbeButton& button = dialog.push;
  const POINT inside = Middle(button.m_hWnd);
  struct Step {
    const char* what;
    std::function<void()> act;
    Flags flags;
    size_t clicks;
  };
  // Once pressed, the button has the focus: at rest it shows the default
  // face.
  const Step steps[] = {
      {"enter", [&] { Move(inside); }, {true, false, false, true, PBS_HOT}, 0},
      {"leave", [&] { Move(away); }, {false, false, false, false, PBS_NORMAL}, 0},
      {"enter again", [&] { Move(inside); }, {true, false, false, true, PBS_HOT}, 0},
      {"leave with Shift down",
       [&] {
         // With Shift held, leaving clears the hot flag and the face but the capture stays, unlike
         // the plain leave above.
         Key(VK_SHIFT, true);
         Move(away);
       },
       {false, false, false, true, PBS_NORMAL},
       0},
      {"move with Shift up",
       [&] {
         // The pointer is outside the button, so this move reaches it only through the capture
         // kept in the last step; with Shift up, the capture is given back.
         Key(VK_SHIFT, false);
         Move(POINT{away.x + 5, away.y});
       },
       {false, false, false, false, PBS_NORMAL},
       0},
      {"press",
       [&] {
         Move(inside);
         Left(true);
       },
       {true, true, true, true, PBS_PRESSED},
       0},
      {"drag out", [&] { Move(away); }, {true, false, true, true, PBS_HOT}, 0},
      {"drag back in", [&] { Move(inside); }, {true, true, true, true, PBS_PRESSED}, 0},
      {"release inside", [&] { Left(false); }, {false, false, false, false, PBS_DEFAULTED}, 1},
      {"hover again",
       [&] {
         // The release cleared the hot flag although the pointer was still inside; one pixel of
         // movement is enough to set it again.
         Move(POINT{inside.x + 1, inside.y});
       },
       {true, false, false, true, PBS_HOT},
       1},
      {"press, drag out and release outside",
       [&] {
         // Dragged out, the button is no longer pressed but still holds mouseDown and the capture,
         // which is how it hears this release. The total stays at 1.
         Left(true);
         Move(away);
         Left(false);
       },
       {false, false, false, false, PBS_DEFAULTED},
       1},
      // A press elsewhere is no press of the button's.
      {"press elsewhere, drag in", [&] { Left(true), Move(inside); }, {true, false, false, true, PBS_HOT}, 1},
      {"and release there", [&] { Left(false); }, {false, false, false, false, PBS_DEFAULTED}, 1},
  };
  ExpectFlags(button, {false, false, false, false, PBS_NORMAL});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ExpectFlags(button, step.flags);
    EXPECT_EQ(dialog.commands.size(), step.clicks);
  }
  ASSERT_EQ(dialog.commands.size(), 1u);
  // The id has to arrive whole: cut to 16 bits, 0x12345 would come as 0x2345, with the rest lost
  // or taken for a notification code.
  EXPECT_EQ(dialog.commands[0].wParam, static_cast<WPARAM>(kPush));
  EXPECT_EQ(dialog.commands[0].lParam, reinterpret_cast<LPARAM>(button.m_hWnd));
  EXPECT_FALSE(button.IsChecked());
}

TEST_F(ThemedButtonTest, CheckBoxAndDefaultStylesToggleOnAReleaseInside)
{
  struct Case {
    CProbeButton* button;
    bool checkable;
  };
  // Whether a button can be checked follows the style its template gave it, so the default button
  // toggles like the check box and the plain push button does not.
  const Case cases[] = {{&dialog.push, false}, {&dialog.check, true}, {&dialog.defaulted, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->GetDlgCtrlID());
    EXPECT_EQ(c.button->IsCheckable(), c.checkable);
    const POINT inside = Middle(c.button->m_hWnd);
    // The first click checks and the second unchecks. For the push button both rounds expect
    // unchecked, since `checkable` is false.
    for (bool expected : {true, false}) {
      Move(inside);
      Left(true);
      Left(false);
      EXPECT_EQ(c.button->IsChecked(), c.checkable && expected);
      // A checked button shows the pressed face at rest.
      EXPECT_EQ(c.button->Face(), c.checkable && expected ? PBS_PRESSED : PBS_DEFAULTED);
    }
    // A release outside changes nothing.
    Move(inside);
    // The button is unchecked at this point, so a toggle on the outside release would show as
    // checked.
    Left(true);
    Move(away);
    Left(false);
    EXPECT_FALSE(c.button->IsChecked());
  }
  // Three buttons with two inside releases each make 6; the three outside releases add none.
  EXPECT_EQ(dialog.commands.size(), 6u);
}

TEST_F(ThemedButtonTest, FocusLossCancelModeAndDisablingDropEverything)
{
  CProbeButton& button = dialog.push;
  const POINT inside = Middle(button.m_hWnd);
  struct Case {
    const char* what;
    std::function<void()> end;
    int face;
  };
  // Shows that the nested body ran; without it the checks inside would be skipped unnoticed.
  bool inNested = false;
  const Case cases[] = {
      {"focus moves on", [&] { ::SetFocus(::GetDlgItem(dialog.m_hWnd, kEdit)); }, PBS_NORMAL},
      {"a modal dialog opens",
       [&] {
         CScriptDialog nested;
         nested.body = [&](CDialog& d) {
           // Told before the dialog showed: nothing is held any more.
           inNested = true;
           EXPECT_FALSE(button.IsPressed() || button.IsMouseDown() || button.IsHot() || button.IsCaptured());
           EXPECT_NE(::GetCapture(), button.m_hWnd);
           d.EndDialog(IDOK);
         };
         EXPECT_EQ(nested.DoModal(), IDOK);
       },
       PBS_DEFAULTED},
      {"the button is disabled", [&] { button.EnableWindow(FALSE); }, PBS_DISABLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an enabled, pressed button that holds the capture; the two assertions
    // below stop the test if there is nothing to drop.
    button.EnableWindow(TRUE);
    Move(inside);
    Left(true);
    ASSERT_TRUE(button.IsPressed());
    ASSERT_EQ(::GetCapture(), button.m_hWnd);
    c.end();
    PumpAll();
    // The resting face depends on where the focus ended: normal once the edit has it, defaulted
    // when it is back from the modal dialog.
    ExpectFlags(button, {false, false, false, false, c.face});
    // The left button comes up over the button: no click.
    Left(false);
    EXPECT_TRUE(dialog.commands.empty());
  }
  EXPECT_TRUE(inNested);
}

TEST_F(ThemedButtonTest, SetCheckRepaints)
{
  for (CProbeButton* button : {&dialog.push, &dialog.check}) {
    SCOPED_TRACE(button->GetDlgCtrlID());
    const size_t before = button->faces.size();
    // No messages are pumped between this and the checks, so the repaint has to happen within the
    // send itself.
    button->SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_GT(button->faces.size(), before);
    EXPECT_TRUE(button->IsChecked());
    // The push button keeps the check state too, but only a checkable one shows it in its face.
    EXPECT_EQ(button->Face(), button->IsCheckable() ? PBS_PRESSED : PBS_NORMAL);
    button->SendMessage(BM_SETCHECK, BST_UNCHECKED);
    EXPECT_FALSE(button->IsChecked());
    EXPECT_EQ(button->Face(), PBS_NORMAL);
  }
}

TEST_F(ThemedButtonTest, StaysOwnerDrawnThroughDefaultButtonMoves)
{
  auto kind = [](const CWnd& w) { return w.GetStyle() & BS_TYPEMASK; };
  for (const CProbeButton* button : {&dialog.push, &dialog.check, &dialog.defaulted})
    EXPECT_EQ(kind(*button), static_cast<DWORD>(BS_OWNERDRAW));
  // As the focus moves, a dialog restyles its buttons to mark the default one, which could
  // overwrite the owner-draw type. The walk mixes themed buttons, the plain one and the edit to
  // cover moves in both directions.
  for (int id : {kOther, kPush, kDefault, kEdit, kCheck}) {
    SCOPED_TRACE(id);
    ::SetFocus(::GetDlgItem(dialog.m_hWnd, id));
    PumpAll();
    for (const CProbeButton* button : {&dialog.push, &dialog.check, &dialog.defaulted})
      EXPECT_EQ(kind(*button), static_cast<DWORD>(BS_OWNERDRAW)) << button->GetDlgCtrlID();
  }
  EXPECT_EQ(::GetWindowLong(::GetDlgItem(dialog.m_hWnd, kOther), GWL_STYLE) & BS_TYPEMASK,
            static_cast<LONG>(BS_PUSHBUTTON));
}

TEST_F(ThemedButtonTest, ClickWhoseHandlerDestroysTheDialog)
{
  auto* doomed = new CButtonDialog;
  doomed->selfDeleting = true;
  ASSERT_TRUE(doomed->Create(kDialog));
  PumpAll();
  // The handle and the point are copied now, because `doomed` dangles once the click has been
  // handled.
  HWND window = doomed->m_hWnd;
  const POINT inside = Middle(doomed->push.m_hWnd);
  bool clicked = false;
  doomed->onCommand = [&clicked, doomed] {
    // Set before the destroy call, which frees the dialog and with it this callback and its
    // captures.
    clicked = true;
    doomed->DestroyWindow();
  };
  // Both dialogs come from one template and lie at the same place, so the fixture's is hidden to
  // let the input reach the other.
  dialog.ShowWindow(SW_HIDE);
  Move(inside);
  Left(true);
  Left(false);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(::GetCapture(), nullptr);
}

} // namespace
