// The texture chooser: its size and layout around the bar, the selection
// relayed to the bar, and every road out (deactivation, the bar's "Done", a
// double click, the owner deleting it) telling the owner exactly once while
// the window still stands, stopping the loader and deleting the bar once. A
// numeric edit's slider opened from the bar leaves it open.
#include "../platform/win/WinTestSupport.h"
#include "PopupScenes.h"

#include "platform/win/SystemMetrics.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using popup_scene::Heard;
using popup_scene::kViewId;
using popup_scene::LiveBars;
using popup_scene::OwnerDialog;
using popup_scene::Pump;
using popup_scene::TestBar;
using ui_test::TestThumbnailList;

// Fixture for the chooser tests: a 1024x768 screen with a 740-high work area, an owner dialog that
// records what it hears, and a list of 30 items. A test calls Open, notes list.stops, takes one
// road out and lets ExpectEndedOnce compare the outcome.
class ThumbnailChooserTest : public ::testing::Test {
protected:
  ThumbnailChooserTest()
  {
    RegisterProgramResources();
    win::SetScreenSize(1024, 768);
    win::SetWorkArea(RECT{0, 0, 1024, 740});
    win_test::ResetInput();
    owner.Open(100, 100);
    list.canReorder = false;
    // The bars' record lives outside the fixture, so what an earlier test left there would spoil
    // the exact counts below.
    popup_scene::BarsHeard().clear();
  }
  ~ThumbnailChooserTest() override
  {
    // A test that stops at a failed ASSERT in the middle of a drag leaves the button down, so it
    // is released before anything is torn down.
    win::InjectMouseButton(win::MouseButton::Left, false);
    Pump();
    // The chooser goes while the owner's window still stands, because its end is reported there.
    // The bar count is read after both are gone.
    chooser.reset();
    if (owner.m_hWnd)
      owner.DestroyWindow();
    Pump();
    EXPECT_EQ(LiveBars(), 0) << "every bar deleted";
    win::SetWorkArea(RECT{});
    win::SetScreenSize(1280, 1024);
    win_test::ResetInput();
  }

  // Opens the chooser as the frame page does: not shown, set up, the view
  // focused, shown.
  void Open(const RECT& saved = RECT{})
  {
    chooser = std::make_unique<CThumbnailChooserWnd>();
    // SetBar hands this object to the chooser, which deletes it, so `bar` must not be used once
    // the chooser has ended.
    bar = new TestBar;
    chooser->SetOwner(&owner);
    chooser->SetBar(bar, popup_scene::kBarId);
    // Owner and bar are set before this call, since Create fails without a bar. A failed ASSERT
    // leaves just this helper: the calling test runs on, with `window` still null.
    ASSERT_TRUE(chooser->Create("Pick Up a Texture", &owner, &list, kViewId, owner.Anchor(5), saved, false));
    list.SetNotifyWindow(chooser->GetView()->m_hWnd);
    CThumbnailView& view = *chooser->GetView();
    view.NormalFillColor = GetSysColor(COLOR_WINDOW);
    view.SelectedFillColor = GetSysColor(COLOR_WINDOW);
    view.MultiSelect = false;
    view.SelectItem(0);
    view.EnsureVisible();
    view.SetFocus();
    chooser->Show();
    Pump();
    // Kept apart from the chooser so that the tests can still ask about the handle after the
    // window has gone.
    window = chooser->m_hWnd;
    // Whatever the owner heard during the opening is dropped, so later counts cover the test's own
    // steps.
    owner.heard.clear();
  }

  // What the owner heard of the chooser's end: exactly one TVM_ENDPOPUP with
  // its handle and -1, while its window stood, and nothing of it left.
  void ExpectEndedOnce(int stopsBefore)
  {
    // stopsBefore has to be read after Open and before the road out. The chooser object must still
    // exist, as its getters are called at the end; a test that deletes the object first has to
    // make its own checks.
    const std::vector<Heard> ended = owner.Of(TVM_ENDPOPUP);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].wParam, reinterpret_cast<WPARAM>(window));
    EXPECT_EQ(ended[0].lParam, -1);
    EXPECT_TRUE(ended[0].windowStood) << "the owner can still read the window's place";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_GT(list.stops, stopsBefore) << "the loader is stopped";
    EXPECT_EQ(LiveBars(), 0) << "the bar is deleted with the window";
    EXPECT_EQ(chooser->GetBar(), nullptr);
    EXPECT_EQ(chooser->GetView(), nullptr);
  }

  static RECT ChildRect(HWND child)
  {
    RECT r{};
    GetWindowRect(child, &r);
    // Two points turn the whole RECT from screen coordinates into the parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  // Members are destroyed in reverse order, so the clock outlives the owner, and the owner and
  // list outlive the chooser that was given pointers to them.
  win_test::TestClock clock;
  OwnerDialog owner;
  TestThumbnailList list{30, SIZE{80, 60}};
  std::unique_ptr<CThumbnailChooserWnd> chooser;
  TestBar* bar = nullptr;
  HWND window = nullptr;
};

TEST_F(ThumbnailChooserTest, SizedForTwoRowsAndTheBar)
{
  Open();
  const CThumbnailView& view = *chooser->GetView();
  RECT barClient{};
  GetClientRect(bar->m_hWnd, &barClient);
  const CSize cell = view.GetCellSize();
  // Four columns of two rows, room for the view's bar since 30 items
  // scroll, and its border.
  CRect viewRect(0, 0, 4 * cell.cx + 2 + GetSystemMetrics(SM_CXVSCROLL), 2 * cell.cy + 2);
  // Grows the rectangle from the view's client area to its outer size, border included.
  chooser->GetView()->CalcWindowRect(&viewRect);
  RECT client{};
  GetClientRect(window, &client);
  // The wider of view and bar decides the width. The 10 is a margin of 5 on either side; in the
  // height it is 5 above the bar and 5 below the view, with no gap between the two.
  EXPECT_EQ(client.right, std::max<int>(viewRect.Width(), barClient.right) + 10);
  EXPECT_EQ(client.bottom, barClient.bottom + viewRect.Height() + 10);
  EXPECT_EQ(chooser->GetView()->GetColumns(), 4);
  // Below the widened anchor.
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.top, owner.Anchor(5).bottom);
  EXPECT_EQ(frame.left, owner.Anchor(5).left);
}

TEST_F(ThumbnailChooserTest, SizeLaysTheBarAtTheTopAndTheViewUnderIt)
{
  Open();
  for (const SIZE client : {SIZE{420, 300}, SIZE{250, 180}, SIZE{600, 500}}) {
    SCOPED_TRACE(client.cx);
    CRect frame(0, 0, client.cx, client.cy);
    // SetWindowPos takes outer sizes, so the wanted client size is first widened by the frame.
    chooser->CalcWindowRect(&frame);
    SetWindowPos(window, nullptr, 0, 0, frame.Width(), frame.Height(), SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    const RECT barRect = ChildRect(bar->m_hWnd);
    const int barWidth = barRect.right - barRect.left;
    EXPECT_EQ(barRect.left, (client.cx - barWidth) / 2);
    EXPECT_EQ(barRect.top, 5);
    const RECT viewRect = ChildRect(chooser->GetView()->m_hWnd);
    // For a 420x300 client the view spans x from 5 to 415 and y from the bar's bottom edge to 295.
    // The bar keeps its own width and is merely centred.
    EXPECT_EQ(CRect(viewRect), CRect(5, barRect.bottom, client.cx - 5, client.cy - 5));
  }
}

TEST_F(ThumbnailChooserTest, SelectionReachesTheBar)
{
  Open();
  CThumbnailView& view = *chooser->GetView();
  popup_scene::Click(popup_scene::CellPoint(view, 2));
  const std::vector<Heard>& heard = popup_scene::BarsHeard();
  // Open selects item 0 and does not clear this record, so a count of one also shows that the
  // opening selection never reached the bar.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].message, TVM_SELCHANGE);
  EXPECT_EQ(heard[0].wParam, reinterpret_cast<WPARAM>(&view));
  EXPECT_EQ(heard[0].lParam, 2);
  EXPECT_TRUE(IsWindow(window)) << "choosing does not end the chooser";
  EXPECT_TRUE(owner.Of(TVM_ENDPOPUP).empty());
}

TEST_F(ThumbnailChooserTest, DeactivationEndsIt)
{
  Open();
  const int stops = list.stops;
  // Activation passes to the owner's own window here, unlike the slider test below, where it
  // passes to a popup opened from the bar.
  SetActiveWindow(owner.m_hWnd);
  Pump();
  ExpectEndedOnce(stops);
}

TEST_F(ThumbnailChooserTest, DoneEndsIt)
{
  Open();
  const int stops = list.stops;
  RECT done{};
  GetWindowRect(GetDlgItem(bar->m_hWnd, static_cast<int>(popup_scene::kDoneId)), &done);
  // Injected clicks take screen coordinates, which is what GetWindowRect gives.
  popup_scene::Click(POINT{(done.left + done.right) / 2, (done.top + done.bottom) / 2});
  ExpectEndedOnce(stops);
}

TEST_F(ThumbnailChooserTest, DoubleClickEndsIt)
{
  Open();
  const int stops = list.stops;
  CThumbnailView& view = *chooser->GetView();
  const CRect cell = view.GetCellRect(3);
  const auto at = static_cast<LPARAM>(MAKELONG(cell.CenterPoint().x, cell.CenterPoint().y));
  // Sent straight to the view, so the point is in its client coordinates, x in the low word and y
  // in the high one. The first press and release select item 3; the double click then opens it and
  // ends the chooser.
  SendMessage(view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(view.m_hWnd, WM_LBUTTONUP, 0, at);
  // The pointer's value is taken now because the view is gone by the time the bar's record is
  // compared with it.
  const auto viewWord = reinterpret_cast<WPARAM>(&view);
  SendMessage(view.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  Pump();
  EXPECT_EQ(list.opened, std::vector<int>{3});
  const std::vector<Heard>& heard = popup_scene::BarsHeard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].message, TVM_SELCHANGE);
  EXPECT_EQ(heard[1].message, TVM_SELDBLCLK);
  EXPECT_EQ(heard[1].wParam, viewWord);
  EXPECT_EQ(heard[1].lParam, 3);
  ExpectEndedOnce(stops);
}

TEST_F(ThumbnailChooserTest, OwnerDeletingItIsTold)
{
  Open();
  const int stops = list.stops;
  chooser->DestroyWindow();
  Pump();
  ExpectEndedOnce(stops);
  // Deleting the object afterwards tells nobody again.
  chooser.reset();
  Pump();
  EXPECT_EQ(owner.Of(TVM_ENDPOPUP).size(), 1u);
}

// Never shown, so never deactivated: deleting it still tells the owner,
// once.
TEST_F(ThumbnailChooserTest, DeletedBeforeItWasShownIsTold)
{
  // Built by hand because Open would show the window and give it the activation.
  chooser = std::make_unique<CThumbnailChooserWnd>();
  chooser->SetOwner(&owner);
  chooser->SetBar(new TestBar, popup_scene::kBarId);
  ASSERT_TRUE(chooser->Create("Pick Up a Texture", &owner, &list, kViewId, owner.Anchor(5), RECT{}, false));
  window = chooser->m_hWnd;
  EXPECT_FALSE(IsWindowVisible(window));
  const int stops = list.stops;
  // Deleting the object is itself the road out here, so ExpectEndedOnce, which reads the chooser,
  // cannot be used and its checks are repeated below.
  chooser.reset();
  Pump();
  const std::vector<Heard> ended = owner.Of(TVM_ENDPOPUP);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].wParam, reinterpret_cast<WPARAM>(window));
  EXPECT_TRUE(ended[0].windowStood);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_GT(list.stops, stops);
  EXPECT_EQ(LiveBars(), 0);
}

TEST_F(ThumbnailChooserTest, ANumericEditSliderLeavesItOpen)
{
  Open();
  CNumericEdit& edit = bar->Edit(1);
  RECT button{};
  GetWindowRect(GetDlgItem(edit.m_hWnd, 1), &button);
  const POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  win::InjectMouseMove(at);
  win::InjectMouseButton(win::MouseButton::Left, true);
  Pump();
  // FromHandlePermanent gives null for a window with no lasting MFC object, so the type check also
  // covers a press that opened nothing.
  CWnd* holder = CWnd::FromHandlePermanent(GetCapture());
  ASSERT_TRUE(holder && holder->IsKindOf(RUNTIME_CLASS(CNeTrackPopup))) << "the slider opened";
  // This proves the chooser really lost the activation, without which its staying open would show
  // nothing.
  EXPECT_EQ(GetActiveWindow(), holder->m_hWnd) << "the slider took the activation";
  // Dragged and let go.
  win::InjectMouseMove(POINT{at.x + 25, at.y});
  Pump();
  win::InjectMouseButton(win::MouseButton::Left, false);
  Pump();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(owner.Of(TVM_ENDPOPUP).empty());
  EXPECT_EQ(LiveBars(), 1);

  // The chooser itself activated again stays too.
  SetActiveWindow(window);
  Pump();
  EXPECT_TRUE(IsWindow(window));
  // Ended from code this time: the owner still gets a single message, and none came from the
  // earlier change of activation.
  chooser->End();
  Pump();
  EXPECT_EQ(owner.Of(TVM_ENDPOPUP).size(), 1u);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ThumbnailChooserTest, WithoutABarNothingIsMade)
{
  chooser = std::make_unique<CThumbnailChooserWnd>();
  chooser->SetOwner(&owner);
  // Refused although everything but the bar is given, and no window is left behind.
  EXPECT_FALSE(chooser->Create("Pick Up a Texture", &owner, &list, kViewId, owner.Anchor(5), RECT{}, true));
  EXPECT_EQ(chooser->m_hWnd, nullptr);
  // A bar given but never made is still deleted.
  chooser->SetBar(new TestBar, popup_scene::kBarId);
  EXPECT_EQ(LiveBars(), 1);
  // With no window made, the chooser's destructor alone has to delete the bar, and there is no end
  // to report to the owner.
  chooser.reset();
  EXPECT_EQ(LiveBars(), 0);
  EXPECT_TRUE(owner.Of(TVM_ENDPOPUP).empty());
}

} // namespace
