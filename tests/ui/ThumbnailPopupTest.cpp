// The style and mask popups: their sizes over short, long and empty lists,
// where they open next to their anchor or at a saved rectangle, the input
// that chooses or closes them and what the owner hears then, and the roads
// by which their two windows go, each freeing the popup once (the sanitizer
// build watches that).
#include "../platform/win/WinTestSupport.h"
#include "PopupScenes.h"

#include "platform/win/SystemMetrics.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using popup_scene::Heard;
using popup_scene::kViewId;
using popup_scene::OwnerDialog;
using popup_scene::Pump;
using ui_test::TestThumbnailList;

constexpr RECT kWork{0, 0, 1024, 740};

class ThumbnailPopupTest : public ::testing::Test {
protected:
  ThumbnailPopupTest()
  {
    RegisterProgramResources();
    win::SetScreenSize(1024, 768);
    win::SetWorkArea(kWork);
    win_test::ResetInput();
    owner.Open(100, 100);
  }
  ~ThumbnailPopupTest() override
  {
    Pump();
    if (owner.m_hWnd)
      owner.DestroyWindow();
    Pump();
    EXPECT_EQ(CThumbnailPopup::LiveCount(), 0) << "every popup freed";
    win::SetWorkArea(RECT{});
    win::SetScreenSize(1280, 1024);
    win_test::ResetInput();
  }

  // A popup over `list` as the mask page opens one: not shown at first,
  // set up, then shown.
  CThumbnailPopup* Open(TestThumbnailList& list, const RECT& saved = RECT{}, int select = -1)
  {
    // Styles and masks cannot be reordered.
    list.canReorder = false;
    CThumbnailPopup* popup =
        CThumbnailPopup::Create("Pick Up a Mask", &owner, &list, kViewId, owner.Anchor(), saved, false);
    if (!popup)
      return nullptr;
    popup->MultiSelect = false;
    list.SetNotifyWindow(popup->m_hWnd);
    if (select >= 0) {
      popup->SelectItem(select);
      popup->EnsureVisible();
    }
    popup->Show();
    Pump();
    owner.popupFrame = popup->GetFrame().m_hWnd;
    return popup;
  }

  static RECT WindowRect(HWND window)
  {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }
  static SIZE ClientSize(HWND window)
  {
    RECT r{};
    GetClientRect(window, &r);
    return SIZE{r.right, r.bottom};
  }

  win_test::TestClock clock;
  OwnerDialog owner;
};

// --- Sizes ----------------------------------------------------------------------------

TEST_F(ThumbnailPopupTest, SizeFollowsTheList)
{
  const int cell = 85 + 10;
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  struct Case {
    int items;
    SIZE client;
    int columns;
    bool scrolls;
  } cases[] = {
      {3, {3 * cell + 2, cell + 2}, 3, false},
      {20, {4 * cell + 2 + bar, 4 * cell + 2}, 4, true},
      {16, {4 * cell + 2, 4 * cell + 2}, 4, false},
      {0, {2, 2}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    TestThumbnailList list(c.items);
    CThumbnailPopup* popup = Open(list);
    ASSERT_NE(popup, nullptr);
    const HWND frame = popup->GetFrame().m_hWnd;
    // The frame is the frame of that client, and the view fills it.
    CRect expected(0, 0, c.client.cx, c.client.cy);
    popup->GetFrame().CalcWindowRect(&expected);
    const RECT r = WindowRect(frame);
    if (c.items > 0) {
      EXPECT_EQ(r.right - r.left, expected.Width());
      EXPECT_EQ(r.bottom - r.top, expected.Height());
      EXPECT_EQ(ClientSize(frame).cx, c.client.cx);
      EXPECT_EQ(ClientSize(frame).cy, c.client.cy);
    } else {
      // As small as a captioned frame can be.
      EXPECT_EQ(r.right - r.left, std::max(expected.Width(), GetSystemMetrics(SM_CXMINTRACK)));
      EXPECT_EQ(r.bottom - r.top, std::max(expected.Height(), GetSystemMetrics(SM_CYMINTRACK)));
    }
    EXPECT_EQ(ClientSize(popup->m_hWnd).cx + (c.scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0), ClientSize(frame).cx)
        << "the view fills the frame";
    EXPECT_EQ((popup->GetStyle() & WS_VSCROLL) != 0, c.scrolls);
    EXPECT_EQ(popup->GetColumns(), c.columns);
    EXPECT_EQ(GetFocus(), popup->m_hWnd) << "the view has the focus once shown";
    SendMessage(popup->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(CThumbnailPopup::LiveCount(), 0);
  }
}

// An owner whose window has gone gets no popup, and nothing is left behind.
TEST_F(ThumbnailPopupTest, NoPopupForAnOwnerThatHasGone)
{
  win_test::Recorder recorder;
  const HWND gone = win_test::CreateRecorded(recorder);
  DestroyWindow(gone);
  TestThumbnailList list(3);
  EXPECT_EQ(CThumbnailPopup::Create("Pick Up a Mask", CWnd::FromHandle(gone), &list, kViewId, owner.Anchor(), RECT{},
                                    true),
            nullptr);
  EXPECT_EQ(CThumbnailPopup::LiveCount(), 0);
  EXPECT_EQ(list.stops, 0);
}

// The style popup turns its captions on between Create and Show: it opens
// sized for the cells it shows, not the ones it was made with.
TEST_F(ThumbnailPopupTest, CaptionsTurnedOnBeforeShowAreMadeRoomFor)
{
  TestThumbnailList list(3, SIZE{120, 120});
  CThumbnailPopup* popup =
      CThumbnailPopup::Create("Pick Up a Style", &owner, &list, kViewId, owner.Anchor(), RECT{}, false);
  ASSERT_NE(popup, nullptr);
  const int plain = popup->GetCellSize().cy;
  popup->ShowTexts = true;
  popup->UpdateCellSize();
  popup->Show();
  Pump();
  const CSize cell = popup->GetCellSize();
  EXPECT_GT(cell.cy, plain);
  EXPECT_EQ(ClientSize(popup->GetFrame().m_hWnd).cx, 3 * cell.cx + 2);
  EXPECT_EQ(ClientSize(popup->GetFrame().m_hWnd).cy, cell.cy + 2);
  EXPECT_EQ(popup->GetStyle() & WS_VSCROLL, 0u);
  popup->Close();
  Pump();
}

// --- Placement ------------------------------------------------------------------------

TEST_F(ThumbnailPopupTest, PlacementNextToTheAnchor)
{
  const SIZE size{300, 200};
  struct Case {
    const char* name;
    RECT anchor;
    POINT at;
  } cases[] = {
      {"below", {100, 100, 180, 124}, {100, 124}},
      {"below, just fitting", {100, 516, 180, 540}, {100, 540}},
      {"below, pulled left", {900, 100, 980, 124}, {724, 124}},
      {"beside to the right, bottom-aligned", {100, 600, 180, 624}, {180, 540}},
      {"to the left", {800, 600, 880, 624}, {500, 540}},
      {"left, just fitting", {300, 600, 800, 624}, {0, 540}},
      {"at the work area's right edge", {200, 600, 900, 624}, {724, 540}},
      {"an anchor at the end of the int range", {0, INT_MAX - 24, 10, INT_MAX}, {10, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT placed = PlaceNextToAnchor(c.anchor, size);
    EXPECT_EQ(placed.left, c.at.x);
    EXPECT_EQ(placed.top, c.at.y);
    EXPECT_EQ(placed.right - placed.left, size.cx);
    EXPECT_EQ(placed.bottom - placed.top, size.cy);
  }

  // A popup opens where the table says for its own size.
  TestThumbnailList list(3);
  CThumbnailPopup* popup = Open(list);
  ASSERT_NE(popup, nullptr);
  const RECT frame = WindowRect(popup->GetFrame().m_hWnd);
  const RECT expected =
      PlaceNextToAnchor(owner.Anchor(), SIZE{frame.right - frame.left, frame.bottom - frame.top});
  EXPECT_EQ(CRect(frame), CRect(expected));
  EXPECT_EQ(frame.top, owner.Anchor().bottom);
  popup->Close();
}

TEST_F(ThumbnailPopupTest, SavedRectanglesAsTheyMayBeUsed)
{
  struct Case {
    const char* name;
    RECT saved;
    RECT usable;
  } cases[] = {
      {"inside", {50, 60, 350, 260}, {50, 60, 350, 260}},
      {"partly off to the left", {-100, 100, 200, 300}, {-100, 100, 200, 300}},
      {"empty", {0, 0, 0, 0}, {}},
      {"upside down", {300, 300, 100, 100}, {}},
      {"off to the right", {2000, 100, 2300, 300}, {}},
      {"off to the left, touching", {-300, 100, 0, 300}, {}},
      {"below the work area", {100, 740, 400, 900}, {}},
      {"wider and higher", {-50, -20, 1200, 900}, {0, 0, 1024, 740}},
      {"wider only", {-200, 100, 1300, 300}, {0, 100, 1024, 300}},
      {"the whole int range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1024, 740}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CRect(UsableSavedRect(c.saved)), CRect(c.usable));
  }

  // A usable one is where the popup opens; one off the work area gives way
  // to the anchor, one too large is held to the work area.
  struct Opening {
    const char* name;
    RECT saved;
    bool byAnchor;
    RECT at;
  } openings[] = {
      {"used", {50, 60, 350, 260}, false, {50, 60, 350, 260}},
      {"off the screen", {3000, 3000, 3300, 3200}, true, {}},
      {"larger than the work area", {-10, -10, 3000, 3000}, false, kWork},
  };
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.name);
    TestThumbnailList list(5);
    CThumbnailPopup* popup = Open(list, o.saved);
    ASSERT_NE(popup, nullptr);
    const RECT frame = WindowRect(popup->GetFrame().m_hWnd);
    if (o.byAnchor) {
      EXPECT_EQ(frame.top, owner.Anchor().bottom);
      EXPECT_EQ(frame.left, owner.Anchor().left);
    } else {
      EXPECT_EQ(CRect(frame), CRect(o.at));
    }
    popup->Close();
    Pump();
  }
}

// --- Input ------------------------------------------------------------------------------

enum class Road { kClick, kDoubleClick, kEnter, kSpace, kEscape, kFocusLost, kCloseBox };

TEST_F(ThumbnailPopupTest, InputChoosesOrCloses)
{
  struct Case {
    const char* name;
    Road road;
    int items;
    // The index the owner is told, or none.
    bool chooses;
    int chosen;
  } cases[] = {
      {"click", Road::kClick, 8, true, 5},
      {"double click", Road::kDoubleClick, 8, true, 1},
      {"Enter", Road::kEnter, 8, true, 2},
      {"Space", Road::kSpace, 8, true, 2},
      {"Enter on an empty list", Road::kEnter, 0, true, -1},
      {"Escape", Road::kEscape, 8, false, 0},
      {"focus lost", Road::kFocusLost, 8, false, 0},
      {"close box", Road::kCloseBox, 8, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.heard.clear();
    TestThumbnailList list(c.items);
    CThumbnailPopup* popup = Open(list, RECT{}, c.items > 2 ? 2 : -1);
    ASSERT_NE(popup, nullptr);
    const auto popupWord = reinterpret_cast<WPARAM>(popup);
    const HWND view = popup->m_hWnd;
    const HWND frame = popup->GetFrame().m_hWnd;
    const RECT frameRect = WindowRect(frame);
    const int stopsBefore = list.stops;

    switch (c.road) {
    case Road::kClick:
      popup_scene::Click(popup_scene::CellPoint(*popup, 5));
      break;
    case Road::kDoubleClick: {
      // The first release of a real double click already chooses: the press
      // and the double click message as the view would get them.
      const CRect cell = popup->GetCellRect(1);
      const auto at = static_cast<LPARAM>(MAKELONG(cell.CenterPoint().x, cell.CenterPoint().y));
      SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessage(view, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      break;
    }
    case Road::kEnter:
      win::InjectKey(VK_RETURN, true);
      win::InjectKey(VK_RETURN, false);
      break;
    case Road::kSpace:
      win::InjectKey(VK_SPACE, true, " ");
      win::InjectKey(VK_SPACE, false);
      break;
    case Road::kEscape:
      win::InjectKey(VK_ESCAPE, true);
      win::InjectKey(VK_ESCAPE, false);
      break;
    case Road::kFocusLost:
      SetActiveWindow(owner.m_hWnd);
      SetFocus(GetDlgItem(owner.m_hWnd, static_cast<int>(popup_scene::kAnchorId)));
      break;
    case Road::kCloseBox:
      SendMessage(frame, WM_CLOSE, 0, 0);
      break;
    }
    Pump();

    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ(CThumbnailPopup::LiveCount(), 0) << "the popup is freed";
    EXPECT_GT(list.stops, stopsBefore) << "the loader is stopped";
    const std::vector<Heard> destroying = owner.Of(TVM_POPUPDESTROYING);
    ASSERT_EQ(destroying.size(), 1u);
    EXPECT_EQ(destroying[0].wParam, reinterpret_cast<WPARAM>(frame));
    EXPECT_TRUE(destroying[0].windowStood);
    EXPECT_EQ(CRect(destroying[0].rect), CRect(frameRect)) << "the owner reads the frame's place";
    const std::vector<Heard> ended = owner.Of(TVM_ENDPOPUP);
    if (c.chooses) {
      ASSERT_EQ(ended.size(), 1u);
      EXPECT_EQ(ended[0].wParam, popupWord);
      EXPECT_EQ(ended[0].lParam, c.chosen);
      EXPECT_FALSE(ended[0].windowStood) << "the choice is handled once the popup is gone";
      EXPECT_EQ(owner.heard.back().message, TVM_ENDPOPUP);
    } else {
      EXPECT_TRUE(ended.empty());
    }
    if (c.road == Road::kDoubleClick) {
      EXPECT_EQ(list.opened, std::vector<int>{1});
    }
  }
}

// The frame tells the window it was given, and without one its parent.
TEST_F(ThumbnailPopupTest, FrameTellsItsOwnerOrElseItsParent)
{
  win_test::Recorder other;
  const HWND otherWindow = win_test::CreateRecorded(other);
  for (const bool withOwner : {true, false}) {
    SCOPED_TRACE(withOwner ? "another owner" : "no owner");
    owner.heard.clear();
    other.log.clear();
    TestThumbnailList list(4);
    CThumbnailPopup* popup = Open(list, RECT{}, 3);
    ASSERT_NE(popup, nullptr);
    popup->GetFrame().SetOwner(withOwner ? otherWindow : nullptr);
    SendMessage(popup->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    int toOther = 0;
    for (const win_test::Received& r : other.log)
      toOther += r.message == TVM_ENDPOPUP || r.message == TVM_POPUPDESTROYING;
    EXPECT_EQ(toOther, withOwner ? 2 : 0);
    EXPECT_EQ(owner.Of(TVM_ENDPOPUP).size(), withOwner ? 0u : 1u);
    EXPECT_EQ(owner.Of(TVM_POPUPDESTROYING).size(), withOwner ? 0u : 1u);
  }
  DestroyWindow(otherWindow);
}

// A selection made in the popup reaches the owner through the frame.
TEST_F(ThumbnailPopupTest, SelectionChangesReachTheOwner)
{
  TestThumbnailList list(8);
  CThumbnailPopup* popup = Open(list, RECT{}, 0);
  ASSERT_NE(popup, nullptr);
  SendMessage(popup->m_hWnd, WM_KEYDOWN, VK_RIGHT, 0);
  Pump();
  const std::vector<Heard> changes = owner.Of(TVM_SELCHANGE);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].lParam, 1);
  EXPECT_TRUE(IsWindow(popup->GetFrame().m_hWnd)) << "moving the focus chooses nothing";
  popup->Close();
}

// --- The two windows' ends ---------------------------------------------------------------

TEST_F(ThumbnailPopupTest, EveryRoadOutFreesThePopupOnce)
{
  enum class End { kOwnerDestroyed, kFrameDestroyed, kViewFirst, kCloseTwice };
  for (const End end : {End::kOwnerDestroyed, End::kFrameDestroyed, End::kViewFirst, End::kCloseTwice}) {
    SCOPED_TRACE(static_cast<int>(end));
    owner.heard.clear();
    if (!owner.m_hWnd)
      owner.Open(100, 100);
    TestThumbnailList list(6);
    CThumbnailPopup* popup = Open(list, RECT{}, 1);
    ASSERT_NE(popup, nullptr);
    const HWND frame = popup->GetFrame().m_hWnd;
    const HWND view = popup->m_hWnd;
    switch (end) {
    case End::kOwnerDestroyed:
      owner.DestroyWindow();
      break;
    case End::kFrameDestroyed:
      DestroyWindow(frame);
      break;
    case End::kViewFirst:
      // The view goes first, and with the focus it loses closes the popup:
      // the frame goes while the view is still being destroyed.
      DestroyWindow(view);
      if (IsWindow(frame))
        DestroyWindow(frame);
      break;
    case End::kCloseTwice:
      // An owner that ends the popup again while it is told of the close.
      owner.onHeard = [frame](const Heard& h) {
        if (h.message == TVM_POPUPDESTROYING)
          DestroyWindow(frame);
      };
      popup->Close();
      owner.onHeard = nullptr;
      break;
    }
    Pump();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ(CThumbnailPopup::LiveCount(), 0) << "freed once both windows are gone";
    if (end != End::kOwnerDestroyed) {
      EXPECT_EQ(owner.Of(TVM_POPUPDESTROYING).size(), 1u);
    }
    EXPECT_TRUE(owner.Of(TVM_ENDPOPUP).empty());
    // What the loader posts to a view that has gone reaches nothing.
    PostMessage(view, TVM_ITEMLOADED, 0, 0);
    PostMessage(frame, TVM_ENDPOPUP, 0, 0);
    Pump();
  }
}

} // namespace
