// How messages find their handlers: commands from buttons, menus and
// accelerators; command UI that disables a command; notifications a control
// handles itself; temporary and subclassed objects; the pre-translation
// walk; run-time classes; handlers whose window, or whose object, goes away;
// control colours and owner drawing, answered by the control or its parent.
#include "platform/afx/CmdUI.h"
#include "platform/afx/ControlWrappers.h"
#include "platform/afx/Dc.h"
#include "platform/afx/Temporaries.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/win/Surfaces.h"
#include "tests/platform/afx/LoopScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends window messages straight to test windows and checks, from counters, string logs and
// painted pixels, which handler ran and with what arguments. Window classes here list their
// handlers in a message map chained to the base class's map and return it from GetMessageMap.
// Control notifications go to the parent window, which may hand them back to the object attached
// to the control before using its own entry. The fixtures create a host window first, since the
// controls are its children, and destroy it before dropping temporary objects. Objects put on a
// control by a test are let go or outlive its window where the order matters to the check.
constexpr UINT kGo = 1010;
constexpr UINT kEdit = 1020;
constexpr UINT kButton = 1030;

// Both halves are cut to 16 bits, so negative coordinates keep their sign bit: Pack(-5, 7) gives
// 0x0007FFFB, and the handler must read the low word as signed to get -5 back.
LPARAM Pack(int low, int high)
{
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high)));
}

LPCSTR PlainClass()
{
  return AfxRegisterWndClass(0);
}

// An edit that handles its own EN_CHANGE and, in the extended form, its
// EN_KILLFOCUS only when told to.
class CSelfEdit : public CEdit {
public:
  static const MessageMap& ClassMessageMap()
  {
    // Built on the first call, and its initialiser asks for the base's map, so the base's map
    // exists first whatever the order of use. Messages without an entry here are left to CEdit's
    // map.
    static const MessageMap map{
        CEdit::ClassMessageMap(),
        {
            ControlReflectEntry(EN_CHANGE, &CSelfEdit::OnChange),
            ControlReflectExEntry(EN_KILLFOCUS, &CSelfEdit::OnKillFocus),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  int changes = 0;
  int focusLosses = 0;
  // The answer OnKillFocus gives: TRUE stops the notification at the control, FALSE lets the
  // parent's own entry run too.
  BOOL consumeKillFocus = FALSE;
  // Borrowed and optional. It must be set before SubclassWindow, because PreSubclassWindow runs
  // inside that call.
  std::vector<std::string>* log = nullptr;

protected:
  void PreSubclassWindow() override
  {
    // Still the control's own procedure here: the map does not see this.
    ::SendMessage(m_hWnd, EM_SETREADONLY, TRUE, 0);
    if (log)
      log->push_back("pre-subclass");
  }
  void OnChange() { ++changes; }
  // Counts before answering, so focusLosses goes up whether or not the notification is passed on.
  BOOL OnKillFocus()
  {
    ++focusLosses;
    return consumeKillFocus;
  }
};

class CHost : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            BnClickedEntry(kGo, &CHost::OnGo),
            UpdateCommandUIEntry(kGo, &CHost::OnUpdateGo),
            EnChangeEntry(kEdit, &CHost::OnEditChange),
            ControlEntry(EN_KILLFOCUS, kEdit, &CHost::OnEditKillFocus),
            MouseEntry(WM_LBUTTONDOWN, &CHost::OnLButtonDown),
            MouseWheelEntry(&CHost::OnMouseWheel),
            ScrollEntry(WM_HSCROLL, &CHost::OnHScroll),
            ActivateEntry(&CHost::OnActivate),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  int goes = 0;
  // Read through OnUpdateGo, both when a CCmdUI is updated and when a menu or accelerator command
  // arrives: false therefore also keeps OnGo from running for those two.
  bool goEnabled = true;
  int editChanges = 0;
  int editKillFocus = 0;
  std::vector<std::string> log;

protected:
  void OnGo() { ++goes; }
  void OnUpdateGo(CCmdUI* ui) { ui->Enable(goEnabled); }
  void OnEditChange() { ++editChanges; }
  void OnEditKillFocus() { ++editKillFocus; }
  void OnLButtonDown(UINT flags, CPoint point)
  {
    // Written as signed numbers, so a coordinate wrongly widened from 16 bits would show as 65531
    // instead of -5.
    log.push_back("down " + std::to_string(flags) + " " + std::to_string(point.x) + "," + std::to_string(point.y));
  }
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point)
  {
    log.push_back("wheel " + std::to_string(flags) + " " + std::to_string(delta) + " " + std::to_string(point.x) + "," +
                  std::to_string(point.y));
    return TRUE;
  }
  void OnHScroll(UINT code, UINT position, CScrollBar* bar)
  {
    // A null bar means that the message came with no control handle, that is, from the window's
    // own scroll bar.
    log.push_back("hscroll " + std::to_string(code) + " " + std::to_string(position) + (bar ? " bar" : " window"));
  }
  void OnActivate(UINT state, CWnd* other, BOOL minimized)
  {
    log.push_back("activate " + std::to_string(state) + (other ? " other" : " none") + (minimized ? " min" : ""));
  }
};

class RoutingTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(host.CreateEx(0, PlainClass(), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    // For a child window the menu argument carries the control id, hence the cast. The controls
    // are made with the plain API, so no permanent object is tied to them and each test can
    // subclass or attach its own.
    edit = ::CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 100, 20, host.m_hWnd,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEdit)), nullptr, nullptr);
    button = ::CreateWindowEx(0, kButtonClass, "Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 40, 60, 20, host.m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kGo)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(button, nullptr);
    host.log.clear(); // its activation when it was shown
  }
  void TearDown() override
  {
    // Takes the two child controls with it. The temporaries go afterwards, so pointers got from
    // FromHandle or GetDlgItem must not be kept beyond a test.
    host.DestroyWindow();
    afx::FreeTemporaries();
  }

  // Imitates a control: id in the low word, notification code in the high word, and the control's
  // handle in lParam, which tells it apart from a menu command. The message is sent, not posted,
  // so the counters can be read as soon as this returns.
  void Notify(HWND control, UINT id, WORD code)
  {
    ::SendMessage(host.m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
  }

  CHost host;
  HWND edit = nullptr;
  HWND button = nullptr;
};

TEST_F(RoutingTest, ButtonMenuAndAcceleratorReachOneEntryUnlessDisabled)
{
  // BN_CLICKED is 0, so the click and the menu choice have the same wParam and differ only in
  // lParam. The accelerator has 1 in the high word. All three must end in OnGo, which makes 3.
  Notify(button, kGo, BN_CLICKED);
  host.SendMessage(WM_COMMAND, MAKEWPARAM(kGo, 0), 0); // menu
  host.SendMessage(WM_COMMAND, MAKEWPARAM(kGo, 1), 0); // accelerator
  EXPECT_EQ(host.goes, 3);

  host.goEnabled = false;
  host.SendMessage(WM_COMMAND, MAKEWPARAM(kGo, 0), 0);
  host.SendMessage(WM_COMMAND, MAKEWPARAM(kGo, 1), 0);
  EXPECT_EQ(host.goes, 3) << "a disabled command is not run";
  // goEnabled is still false here: the update entry is asked only for commands without a control
  // handle, so this click runs OnGo and the count becomes 4.
  Notify(button, kGo, BN_CLICKED); // a click comes from an enabled button
  EXPECT_EQ(host.goes, 4);
  Notify(button, kGo, 5); // another notification of the button
  EXPECT_EQ(host.goes, 4);
}

TEST_F(RoutingTest, CommandUIOfAControl)
{
  ::SetFocus(button);
  CCmdUI ui;
  ui.m_nID = kGo;
  // Enable acts on the window in m_pOther, while m_nID picks the update entry in the host's map.
  ui.m_pOther = CWnd::FromHandle(button);
  host.goEnabled = false;
  // TRUE because an update entry was found and run. The second argument, whether to disable an
  // item without a handler, plays no part then.
  EXPECT_TRUE(ui.DoUpdate(&host, FALSE));
  EXPECT_FALSE(::IsWindowEnabled(button));
  EXPECT_NE(::GetFocus(), button) << "the focus moved on before the button was disabled";
  host.goEnabled = true;
  ui.DoUpdate(&host, FALSE);
  EXPECT_TRUE(::IsWindowEnabled(button));

  // Without an update entry: a command entry keeps the item enabled, and
  // without either the item is disabled only when asked.
  CCmdUI other;
  // The host's two entries for this id are for EN_CHANGE and EN_KILLFOCUS, not for a command, so
  // they do not count as a handler that keeps the item enabled.
  other.m_nID = kEdit;
  other.m_pOther = CWnd::FromHandle(edit);
  EXPECT_FALSE(other.DoUpdate(&host, FALSE));
  EXPECT_TRUE(::IsWindowEnabled(edit));
  EXPECT_FALSE(other.DoUpdate(&host, TRUE));
  EXPECT_FALSE(::IsWindowEnabled(edit));
}

TEST_F(RoutingTest, ReflectedNotificationsConsumedOrPassedOn)
{
  CSelfEdit self;
  self.log = &host.log;
  // From here to UnsubclassWindow the edit has a permanent object, and that is what the host finds
  // when it offers a notification back to the control.
  ASSERT_TRUE(self.SubclassWindow(edit));
  EXPECT_EQ(host.log, std::vector<std::string>{"pre-subclass"});
  EXPECT_EQ(CWnd::FromHandlePermanent(edit), &self);

  Notify(edit, kEdit, EN_CHANGE);
  EXPECT_EQ(self.changes, 1);
  EXPECT_EQ(host.editChanges, 0) << "the plain form consumes it";

  Notify(edit, kEdit, EN_KILLFOCUS);
  EXPECT_EQ(self.focusLosses, 1);
  EXPECT_EQ(host.editKillFocus, 1) << "FALSE from the extended form passes it on";
  // With TRUE the control sees the second loss of focus (2) but the host does not, so its count
  // stays at 1.
  self.consumeKillFocus = TRUE;
  Notify(edit, kEdit, EN_KILLFOCUS);
  EXPECT_EQ(self.focusLosses, 2);
  EXPECT_EQ(host.editKillFocus, 1);

  // Must come before `self` goes out of scope, since the window lives on until TearDown. The next
  // EN_CHANGE finds no object on the control and goes to the host: changes stays 1, editChanges
  // becomes 1.
  EXPECT_EQ(self.UnsubclassWindow(), edit);
  EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
  Notify(edit, kEdit, EN_CHANGE);
  EXPECT_EQ(self.changes, 1);
  EXPECT_EQ(host.editChanges, 1);
}

TEST_F(RoutingTest, TemporaryAndAttachedObjects)
{
  CWnd* temporary = host.GetDlgItem(kEdit);
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(temporary->m_hWnd, edit);
  // While the temporary exists, looking up the same handle gives the same object, so pointers can
  // be compared.
  EXPECT_EQ(CWnd::FromHandle(edit), temporary);
  // The host has a permanent object, so the lookup returns that one and not a new temporary.
  EXPECT_EQ(temporary->GetParent(), &host);
  EXPECT_EQ(host.GetDlgItem(9999), nullptr);
  EXPECT_EQ(temporary->GetDlgCtrlID(), static_cast<int>(kEdit));
  // Returns the id it replaces, 1020. The window is found under 1021 afterwards, still with the
  // same object.
  EXPECT_EQ(temporary->SetDlgCtrlID(kEdit + 1), static_cast<int>(kEdit));
  EXPECT_EQ(host.GetDlgItem(kEdit + 1), temporary);

  CWnd attached;
  ASSERT_TRUE(attached.Attach(button));
  // The unnamed CWnd is refused and stays without a handle, so its destruction at the end of the
  // statement does not touch the button.
  EXPECT_FALSE(CWnd().Attach(button)) << "one object per window";
  EXPECT_EQ(CWnd::FromHandle(button), &attached);
  EXPECT_EQ(host.GetDlgItem(kGo), &attached);
  // Attached without subclassing: the button's messages do not reach it.
  EXPECT_EQ(attached.Detach(), button);
  EXPECT_TRUE(::IsWindow(button));
  EXPECT_EQ(CWnd::FromHandlePermanent(button), nullptr);

  // The result tells whether any style bit changed, not whether the call worked: setting
  // WS_DISABLED a second time gives FALSE.
  EXPECT_TRUE(host.ModifyStyle(0, WS_DISABLED));
  EXPECT_FALSE(host.ModifyStyle(0, WS_DISABLED)) << "nothing changed";
  EXPECT_TRUE(host.GetStyle() & WS_DISABLED);
  EXPECT_TRUE(host.ModifyStyle(WS_DISABLED, 0));
  EXPECT_EQ(host.GetTopLevelParent(), &host);
  EXPECT_EQ(CWnd::FromHandle(edit)->GetTopLevelParent(), &host);
  EXPECT_EQ(host.GetScrollBarCtrl(SB_VERT), nullptr);
}

TEST_F(RoutingTest, MessageParametersUnpacked)
{
  host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Pack(-5, 7));
  host.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), Pack(300, 400));
  host.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 42), 0);
  HWND bar = ::CreateWindowEx(0, "ScrollBar", "", WS_CHILD, 0, 0, 100, 16, host.m_hWnd, nullptr, nullptr, nullptr);
  // The bar's handle in lParam is what turns the logged " window" of the previous message into "
  // bar".
  host.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar));
  // The high word is the minimized flag and lParam the other window, so this one message fills all
  // three arguments of OnActivate.
  host.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), reinterpret_cast<LPARAM>(edit));
  host.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  // The flags and codes appear as their Win32 values: MK_CONTROL is 8, SB_THUMBTRACK 5,
  // SB_LINEDOWN 1 and WA_CLICKACTIVE 2. The -5 and -120 show that the 16-bit halves were read as
  // signed.
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "down 1 -5,7",
                          "wheel 8 -120 300,400",
                          "hscroll 5 42 window",
                          "hscroll 1 0 bar",
                          "activate 2 other min",
                          "activate 0 none",
                      }));
}

TEST(RuntimeClass, KindsAndCreation)
{
  EXPECT_TRUE(CEdit().IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(CEdit().IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(CEdit().IsKindOf(RUNTIME_CLASS(CButton)));
  EXPECT_FALSE(CWnd().IsKindOf(RUNTIME_CLASS(CEdit)));
  EXPECT_STREQ(RUNTIME_CLASS(CComboBox)->m_lpszClassName, "CComboBox");
  // A class that has only type information gives null from CreateObject. One that can be created,
  // like CWnd below, gives a heap object that the caller deletes.
  EXPECT_EQ(RUNTIME_CLASS(CEdit)->CreateObject(), nullptr) << "dynamic only";
  CObject* made = RUNTIME_CLASS(CWnd)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CWnd));
  delete made;
}

// A chooser window whose last message deletes the bar object inside it; the
// bar's own command handler destroys the chooser.
class CBar : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    // A command entry matches code 0, which is also BN_CLICKED, so the button's click arrives
    // here.
    static const MessageMap map{CWnd::ClassMessageMap(), {CommandEntry(kButton, &CBar::OnDone)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }
  // Writes through the pointer without testing it, so `deleted` must be set before the bar is
  // deleted.
  ~CBar() override { *deleted = true; }

  bool* deleted = nullptr;

protected:
  // By the time DestroyWindow returns, this object has been deleted. Nothing may follow it here
  // that uses a member, and the dispatching code that called OnDone may not touch the object
  // either.
  void OnDone() { ::DestroyWindow(::GetParent(m_hWnd)); }
};

class CChooser : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CWnd::ClassMessageMap(), {PlainEntry(WM_NCDESTROY, &CChooser::OnNcDestroy)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  CBar* bar = nullptr;

protected:
  // WM_NCDESTROY reaches a parent after its children are gone, so the bar's window no longer
  // exists when its object is deleted.
  void OnNcDestroy()
  {
    delete bar;
    bar = nullptr;
  }
};

TEST(HandlerLifetime, AHandlerWhoseParentDeletesItsObject)
{
  bool deleted = false;
  CChooser chooser;
  ASSERT_TRUE(chooser.CreateEx(0, PlainClass(), "chooser", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  chooser.bar = new CBar;
  chooser.bar->deleted = &deleted;
  ASSERT_TRUE(chooser.bar->CreateEx(0, PlainClass(), "bar", WS_CHILD, CRect(0, 0, 100, 50), &chooser, 7));
  // Copied now because the object that holds it is gone after the click, while the checks below
  // still need the handle.
  HWND bar = chooser.bar->m_hWnd;
  HWND done = ::CreateWindowEx(0, kButtonClass, "Done", WS_CHILD, 0, 0, 50, 20, bar,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kButton)), nullptr, nullptr);
  // The click reaches the bar's entry, which destroys the chooser and so
  // (through the chooser's last message) the bar's object.
  ::SendMessage(bar, WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED), reinterpret_cast<LPARAM>(done));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(::IsWindow(bar));
  // OnNcDestroy does not call CWnd's handler, so the handle has to be cleared elsewhere when the
  // last message is done.
  EXPECT_EQ(chooser.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(bar), nullptr);
}

// The walk goes from the message's window through its parents until one
// takes the message.
class CTaker : public CWnd {
public:
  BOOL PreTranslateMessage(MSG* msg) override
  {
    // Logged before deciding, so the order shows each window that was asked, including the one
    // that took the message.
    order->push_back(name);
    return msg->wParam == takeKey;
  }
  std::vector<std::string>* order = nullptr;
  std::string name;
  WPARAM takeKey = 0;
};

TEST(PreTranslate, WalksFromTheWindowThroughItsParents)
{
  std::vector<std::string> order;
  CTaker outer;
  outer.order = &order;
  outer.name = "outer";
  outer.takeKey = 'O';
  ASSERT_TRUE(outer.CreateEx(0, PlainClass(), "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  // A window without an object of its own lies between the two. The walk must pass over it and
  // still reach the outer one.
  HWND middle = ::CreateWindowEx(0, PlainClass(), "", WS_CHILD, 0, 0, 50, 50, outer.m_hWnd, nullptr, nullptr, nullptr);
  CTaker inner;
  inner.order = &order;
  inner.name = "inner";
  inner.takeKey = 'I';
  ASSERT_TRUE(inner.CreateEx(0, PlainClass(), "", WS_CHILD, 0, 0, 10, 10, middle, nullptr));

  MSG msg{};
  msg.hwnd = inner.m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = 'I';
  EXPECT_TRUE(CWnd::WalkPreTranslateTree(&msg));
  msg.wParam = 'O';
  EXPECT_TRUE(CWnd::WalkPreTranslateTree(&msg));
  msg.wParam = 'X';
  EXPECT_FALSE(CWnd::WalkPreTranslateTree(&msg));
  // 'I' stops at inner, 'O' passes inner and stops at outer, and 'X' passes both and returns
  // FALSE: one, two and two names.
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "inner", "outer", "inner", "outer"}));
  outer.DestroyWindow();
}

COLORREF ColourAt(const win::Picture& picture, int x, int y)
{
  // Rows lie one after another, so (5, 2) in a picture 100 wide is index 205. Only the end of the
  // vector is checked: an x beyond the width would read from the next row.
  const std::uint32_t bgrx = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  // The picture has red in bits 16 to 23 and blue in the lowest byte, the reverse of a COLORREF:
  // 0x00DC0000 becomes RGB(220, 0, 0). The top byte is dropped.
  return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
}

// An edit that may answer for its own colours.
class CColourEdit : public CEdit {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CEdit::ClassMessageMap(), {CtlColorReflectEntry(&CColourEdit::CtlColor)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  // Null means no answer, and the parent is asked instead. The brush is borrowed; the fixture
  // deletes it.
  HBRUSH own = nullptr;
  std::vector<UINT> kinds;

protected:
  HBRUSH CtlColor(CDC* dc, UINT kind)
  {
    kinds.push_back(kind);
    EXPECT_NE(dc, nullptr);
    return own;
  }
};

// A button that paints itself green.
class CDrawnButton : public CButton {
public:
  std::vector<DRAWITEMSTRUCT> drawn;

  void DrawItem(LPDRAWITEMSTRUCT item) override
  {
    // Copied, because the structure belongs to the message being handled. The device context in
    // the copy must not be used later.
    drawn.push_back(*item);
    HBRUSH green = ::CreateSolidBrush(RGB(0, 200, 0));
    ::FillRect(item->hDC, &item->rcItem, green);
    ::DeleteObject(green);
  }
};

// A parent with colours of its own and owner-drawn menu items; control items
// go to the default, which hands them to the control.
class CPaintHost : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            CtlColorEntry(&CPaintHost::OnCtlColor),
            DrawItemEntry(&CPaintHost::OnDrawItem),
            MeasureItemEntry(&CPaintHost::OnMeasureItem),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  HBRUSH own = nullptr;
  std::vector<std::string> log;

protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind)
  {
    EXPECT_NE(dc, nullptr);
    // The id is -1 when no control came with the request.
    log.push_back("colour " + std::to_string(kind) + " " + std::to_string(control ? control->GetDlgCtrlID() : -1));
    return own;
  }
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item)
  {
    // Only menu items are drawn and logged here. CWnd's handler passes a control's item to that
    // control's DrawItem, so the log stays empty for buttons.
    if (item->CtlType != ODT_MENU) {
      CWnd::OnDrawItem(id, item);
      return;
    }
    log.push_back("draw menu " + std::to_string(id) + " " + std::to_string(item->itemID));
    ::FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  }
  void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item)
  {
    log.push_back("measure menu " + std::to_string(id) + " " + std::to_string(item->itemID));
    // The menu asks for the size before it draws, and the rectangle in OnDrawItem follows from it.
    item->itemWidth = 80;
    item->itemHeight = 20;
  }
};

class PaintRoutingTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(host.CreateEx(0, PlainClass(), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    red = ::CreateSolidBrush(RGB(220, 0, 0));
    blue = ::CreateSolidBrush(RGB(0, 0, 220));
  }
  void TearDown() override
  {
    // The window goes before the brushes, since its painting may still ask OnCtlColor for one of
    // them.
    host.DestroyWindow();
    ::DeleteObject(red);
    ::DeleteObject(blue);
    afx::FreeTemporaries();
  }

  // The colour in the middle of `window`, painted afresh.
  static COLORREF Painted(HWND window)
  {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const win::Picture picture = win::RenderWindow(window);
    // Taken 4 pixels in from the right edge at half height: (96, 10) for a picture of 100 by 20.
    return ColourAt(picture, picture.width - 4, picture.height / 2);
  }

  CPaintHost host;
  HBRUSH red = nullptr;
  HBRUSH blue = nullptr;
};

TEST_F(PaintRoutingTest, ControlColoursFromTheControlThenItsParent)
{
  HWND window = ::CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, host.m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEdit)), nullptr, nullptr);
  CColourEdit edit;
  ASSERT_TRUE(edit.SubclassWindow(window));
  struct Case {
    bool readOnly;
    HBRUSH control;
    HBRUSH parent;
    COLORREF seen;
    // Empty where the control gives a brush, because the parent is then not asked at all.
    std::vector<std::string> parentLog;
  };
  const std::string asked = "colour " + std::to_string(CTLCOLOR_EDIT) + " " + std::to_string(kEdit);
  // A read-only edit asks for its colours as a static control, so the same window gives a
  // different kind.
  const std::string askedStatic = "colour " + std::to_string(CTLCOLOR_STATIC) + " " + std::to_string(kEdit);
  const Case cases[] = {
      {false, red, blue, RGB(220, 0, 0), {}},
      {false, nullptr, blue, RGB(0, 0, 220), {asked}},
      {false, nullptr, nullptr, ::GetSysColor(COLOR_WINDOW), {asked}},
      {true, nullptr, blue, RGB(0, 0, 220), {askedStatic}},
      {true, red, nullptr, RGB(220, 0, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.readOnly << " " << (c.control != nullptr) << " " << (c.parent != nullptr));
    // State first, then the logs are cleared, then the window is painted: requests caused by the
    // change itself do not count.
    edit.SetReadOnly(c.readOnly);
    edit.own = c.control;
    host.own = c.parent;
    edit.kinds.clear();
    host.log.clear();
    EXPECT_EQ(Painted(window), c.seen);
    // An exact match, so one repaint may ask the parent only once.
    EXPECT_EQ(host.log, c.parentLog);
    ASSERT_FALSE(edit.kinds.empty());
    EXPECT_EQ(edit.kinds.back(), c.readOnly ? CTLCOLOR_STATIC : CTLCOLOR_EDIT);
  }
  // Let go, the control no longer answers.
  edit.UnsubclassWindow();
  // The object still offers red but is no longer tied to the window, so the parent's blue shows.
  edit.own = red;
  host.own = blue;
  EXPECT_EQ(Painted(window), RGB(0, 0, 220));
}

TEST_F(PaintRoutingTest, OwnerDrawnButtonsAndMenuItems)
{
  HWND window = ::CreateWindowEx(0, kButtonClass, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 40, 60, 20, host.m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kButton)), nullptr, nullptr);
  CDrawnButton button;
  ASSERT_TRUE(button.SubclassWindow(window));
  EXPECT_EQ(Painted(window), RGB(0, 200, 0));
  ASSERT_FALSE(button.drawn.empty());
  EXPECT_EQ(button.drawn.back().CtlType, ODT_BUTTON);
  EXPECT_EQ(button.drawn.back().CtlID, kButton);
  EXPECT_EQ(button.drawn.back().hwndItem, window);
  EXPECT_TRUE(host.log.empty()) << "the host's entry handed the control's item on";

  // The same without a parent entry of its own: CWnd's default.
  CWnd plain;
  ASSERT_TRUE(plain.CreateEx(0, PlainClass(), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &host, 5));
  HWND other = ::CreateWindowEx(0, kButtonClass, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 60, 20, plain.m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kGo)), nullptr, nullptr);
  CDrawnButton inner;
  ASSERT_TRUE(inner.SubclassWindow(other));
  EXPECT_EQ(Painted(other), RGB(0, 200, 0));
  ASSERT_FALSE(inner.drawn.empty());
  EXPECT_EQ(inner.drawn.back().CtlID, kGo);
  // A control with no object: the default drawing, and nothing reaches the
  // button objects.
  inner.UnsubclassWindow();
  const std::size_t before = inner.drawn.size();
  // Painted only for its effect; the colour of the default drawing does not matter here.
  Painted(other);
  EXPECT_EQ(inner.drawn.size(), before);

  // A menu's owner-drawn item is measured and drawn through the owner's
  // entries.
  HMENU menu = ::CreatePopupMenu();
  ASSERT_TRUE(::AppendMenu(menu, MF_OWNERDRAW, kGo, nullptr));
  bool open = false;
  {
    loop_script::LoopScript script({[&] {
      // TrackPopupMenu does not return until the menu closes, so this step runs inside its loop.
      // It reports false until a menu window exists, then sends Escape to end the loop.
      open = !win::OpenMenuWindows().empty();
      if (open)
        loop_script::Key(VK_ESCAPE);
      return open;
    }});
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, 50, 50, 0, host.m_hWnd, nullptr);
  }
  ::DestroyMenu(menu);
  EXPECT_TRUE(open);
  // At least two, not exactly: the menu may draw its item more than once.
  ASSERT_GE(host.log.size(), 2u);
  // Menus have no control id, so the first number is 0 and the command, 1010, comes in itemID.
  EXPECT_EQ(host.log[0], "measure menu 0 " + std::to_string(kGo));
  EXPECT_EQ(host.log[1], "draw menu 0 " + std::to_string(kGo));
  // The single drawing dates from the first Painted call; the menu has added none.
  EXPECT_EQ(button.drawn.size(), 1u) << "menu items never reach a control";
}

} // namespace
