// The named message entries: each message's parameters as its handler gets
// them, and WM_NOTIFY by code and sender id, from a real trackbar too.
#include "../win/WinTestSupport.h"

#include "platform/afx/CommonControlWrappers.h"
#include "platform/afx/ControlWrappers.h"
#include "platform/afx/Dc.h"
#include "platform/afx/Menu.h"
#include "platform/afx/Temporaries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win_test;

namespace {

constexpr UINT kTrack = 1205;

// Each half is cut to 16 bits, so negative coordinates keep their bit pattern: Pack(-3, 40) has
// the low word 0xFFFD and the high word 0x0028. An entry must sign-extend the halves to give -3
// and 40 back.
LPARAM Pack(int low, int high)
{
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high)));
}

std::string At(CPoint p)
{
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Names a window as the test knows it.
std::string Who(const CWnd* window, const CWnd* self)
{
  // Compares object addresses, not handles: "self" requires that the entry found the test's own
  // object for the handle, and a window without one of its own shows as "other".
  return !window ? "none" : window == self ? "self" : "other";
}

// Every named entry, each writing what its handler was given.
class CEntries : public CWnd {
public:
  // WM_NOTIFY has two entries: one for a single code and sender id, and a plain one that receives
  // the notifications the first does not match.
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            NcCreateEntry(&CEntries::OnNcCreate),
            CloseEntry(&CEntries::OnClose),
            MoveEntry(&CEntries::OnMove),
            ShowWindowEntry(&CEntries::OnShowWindow),
            GetMinMaxInfoEntry(&CEntries::OnGetMinMaxInfo),
            StyleChangedEntry(&CEntries::OnStyleChanged),
            EnableEntry(&CEntries::OnEnable),
            SizeEntry(&CEntries::OnSize),
            PaintEntry(&CEntries::OnPaint),
            NcPaintEntry(&CEntries::OnNcPaint),
            EraseBkgndEntry(&CEntries::OnEraseBkgnd),
            IconEraseBkgndEntry(&CEntries::OnIconEraseBkgnd),
            QueryDragIconEntry(&CEntries::OnQueryDragIcon),
            QueryNewPaletteEntry(&CEntries::OnQueryNewPalette),
            PaletteChangedEntry(&CEntries::OnPaletteChanged),
            ActivateEntry(&CEntries::OnActivate),
            ActivateAppEntry(&CEntries::OnActivateApp),
            MouseActivateEntry(&CEntries::OnMouseActivate),
            SetFocusEntry(&CEntries::OnSetFocus),
            KillFocusEntry(&CEntries::OnKillFocus),
            CaptureChangedEntry(&CEntries::OnCaptureChanged),
            CancelModeEntry(&CEntries::OnCancelMode),
            SetCursorEntry(&CEntries::OnSetCursor),
            MouseMoveEntry(&CEntries::OnMouseMove),
            LButtonDownEntry(&CEntries::OnLButtonDown),
            LButtonUpEntry(&CEntries::OnLButtonUp),
            LButtonDblClkEntry(&CEntries::OnLButtonDblClk),
            RButtonDownEntry(&CEntries::OnRButtonDown),
            RButtonDblClkEntry(&CEntries::OnRButtonDblClk),
            MouseWheelEntry(&CEntries::OnMouseWheel),
            ContextMenuEntry(&CEntries::OnContextMenu),
            NcHitTestEntry(&CEntries::OnNcHitTest),
            KeyDownEntry(&CEntries::OnKeyDown),
            CharEntry(&CEntries::OnChar),
            HScrollEntry(&CEntries::OnHScroll),
            VScrollEntry(&CEntries::OnVScroll),
            SysCommandEntry(&CEntries::OnSysCommand),
            InitMenuPopupEntry(&CEntries::OnInitMenuPopup),
            MenuCharEntry(&CEntries::OnMenuChar),
            NotifyEntry(NM_RELEASEDCAPTURE, kTrack, &CEntries::OnReleasedCapture),
            MessageEntry(WM_NOTIFY, &CEntries::OnOtherNotify),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  std::vector<std::string> log;
  // The popup handle the two menu handlers compare with. They log "menu" only when the wrapper
  // they get holds this very handle, otherwise "?".
  HMENU menu = nullptr;

protected:
  void Note(const std::string& line) { log.push_back(line); }
  std::string Of(const CWnd* window) const { return Who(window, this); }
  std::string Mouse(const char* name, UINT flags, CPoint p)
  {
    // The parentheses make the first sum a std::string; name + " " alone would try to add two
    // pointers.
    return name + (" " + std::to_string(flags)) + " " + At(p);
  }

  BOOL OnNcCreate(LPCREATESTRUCT create)
  {
    // The name must not be null, since it is appended to a string. Both callers give one: "host"
    // when the window is created and "made" in the message table.
    Note(std::string("nccreate ") + create->lpszName);
    // Creation goes on only if this answers TRUE, so the default handling has to run for the host
    // to come into being at all.
    return Default() ? TRUE : FALSE;
  }
  // Does not pass the message on, so WM_CLOSE leaves the host alive for the cases that follow it
  // in the table.
  void OnClose() { Note("close"); }
  void OnMove(int x, int y) { Note("move " + At({x, y})); }
  void OnShowWindow(BOOL show, UINT status) { Note("show " + std::to_string(show) + " " + std::to_string(status)); }
  void OnGetMinMaxInfo(MINMAXINFO* info)
  {
    Note("minmax " + std::to_string(info->ptMaxSize.x));
    // The test reads this value back from its own structure, which shows that the handler got the
    // message's pointer and not a copy.
    info->ptMinTrackSize = {123, 45};
  }
  void OnStyleChanged(int which, STYLESTRUCT* styles)
  {
    Note("style " + std::to_string(which) + " " + std::to_string(styles->styleOld) + ">" +
         std::to_string(styles->styleNew));
  }
  void OnEnable(BOOL enable) { Note("enable " + std::to_string(enable)); }
  void OnSize(UINT type, int width, int height)
  {
    Note("size " + std::to_string(type) + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  // The default painting validates the window, so a pumping loop ends.
  void OnPaint()
  {
    Note("paint");
    Default();
  }
  void OnNcPaint()
  {
    Note("ncpaint");
    Default();
  }
  BOOL OnEraseBkgnd(CDC* dc)
  {
    // A null wrapper and a wrapper of another device context both show as "?". Messages during
    // creation arrive before the test has set shownDc, but their lines are cleared before any
    // check.
    Note(std::string("erase ") + (dc && dc->m_hDC == shownDc ? "dc" : "?"));
    return TRUE;
  }
  void OnIconEraseBkgnd(CDC* dc) { Note(std::string("iconerase ") + (dc && dc->m_hDC == shownDc ? "dc" : "?")); }
  HCURSOR OnQueryDragIcon()
  {
    Note("querydragicon");
    return dragIcon;
  }
  BOOL OnQueryNewPalette()
  {
    Note("querynewpalette");
    return TRUE;
  }
  void OnPaletteChanged(CWnd* changer) { Note("palettechanged " + Of(changer)); }
  void OnActivate(UINT state, CWnd* other, BOOL minimized)
  {
    Note("activate " + std::to_string(state) + " " + Of(other) + " " + std::to_string(minimized));
  }
  void OnActivateApp(BOOL active, DWORD thread)
  {
    Note("activateapp " + std::to_string(active) + " " + std::to_string(thread));
  }
  int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message)
  {
    Note("mouseactivate " + Of(topLevel) + " " + std::to_string(hitTest) + " " + std::to_string(message));
    // Besides being an answer the test can tell from 0, this keeps a click from activating the
    // host.
    return MA_NOACTIVATE;
  }
  void OnSetFocus(CWnd* previous) { Note("setfocus " + Of(previous)); }
  void OnKillFocus(CWnd* next) { Note("killfocus " + Of(next)); }
  void OnCaptureChanged(CWnd* taker) { Note("capturechanged " + Of(taker)); }
  void OnCancelMode() { Note("cancelmode"); }
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message)
  {
    Note("setcursor " + Of(window) + " " + std::to_string(hitTest) + " " + std::to_string(message));
    return TRUE;
  }
  void OnMouseMove(UINT flags, CPoint p) { Note(Mouse("mousemove", flags, p)); }
  void OnLButtonDown(UINT flags, CPoint p) { Note(Mouse("ldown", flags, p)); }
  void OnLButtonUp(UINT flags, CPoint p) { Note(Mouse("lup", flags, p)); }
  void OnLButtonDblClk(UINT flags, CPoint p) { Note(Mouse("ldbl", flags, p)); }
  void OnRButtonDown(UINT flags, CPoint p) { Note(Mouse("rdown", flags, p)); }
  void OnRButtonDblClk(UINT flags, CPoint p) { Note(Mouse("rdbl", flags, p)); }
  BOOL OnMouseWheel(UINT flags, short delta, CPoint p)
  {
    Note("wheel " + std::to_string(flags) + " " + std::to_string(delta) + " " + At(p));
    return FALSE;
  }
  void OnContextMenu(CWnd* window, CPoint screen) { Note("contextmenu " + Of(window) + " " + At(screen)); }
  LRESULT OnNcHitTest(CPoint screen)
  {
    Note("nchittest " + At(screen));
    return HTBOTTOMRIGHT;
  }
  void OnKeyDown(UINT key, UINT repeat, UINT flags)
  {
    Note("keydown " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(flags));
  }
  void OnChar(UINT character, UINT repeat, UINT flags)
  {
    Note("char " + std::to_string(character) + " " + std::to_string(repeat) + " " + std::to_string(flags));
  }
  void OnHScroll(UINT code, UINT position, CScrollBar* bar) { Scroll("hscroll", code, position, bar); }
  void OnVScroll(UINT code, UINT position, CScrollBar* bar) { Scroll("vscroll", code, position, bar); }
  void Scroll(const char* name, UINT code, UINT position, CScrollBar* bar)
  {
    // Reads nothing but the handle of the control, because the sender may be a trackbar as well as
    // a scroll bar. A null control means the window's own bar and shows as "window".
    Note(name + (" " + std::to_string(code)) + " " + std::to_string(position) + " " +
         (bar ? (bar->m_hWnd == shownBar ? "bar" : "?") : "window"));
  }
  // The same packed pair as in the mouse messages, unpacked here by CPoint because this entry
  // hands over the raw lParam.
  void OnSysCommand(UINT id, LPARAM lParam) { Note("syscommand " + std::to_string(id) + " " + At(CPoint(lParam))); }
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system)
  {
    Note(std::string("initmenupopup ") + (popup && popup->m_hMenu == menu ? "menu" : "?") + " " +
         std::to_string(index) + " " + std::to_string(system));
  }
  LRESULT OnMenuChar(UINT character, UINT flags, CMenu* popup)
  {
    Note("menuchar " + std::to_string(character) + " " + std::to_string(flags) + " " +
         (popup && popup->m_hMenu == menu ? "menu" : "?"));
    return MAKELONG(1, MNC_EXECUTE);
  }
  void OnReleasedCapture(NMHDR* header, LRESULT* result)
  {
    // What is written through `result` below becomes the answer to the message; 7 is a value the
    // plain entry, which answers 0, cannot give.
    Note("releasedcapture " + std::to_string(header->idFrom) + " " + (header->hwndFrom == shownBar ? "bar" : "?"));
    *result = 7;
  }
  LRESULT OnOtherNotify(WPARAM, LPARAM lParam)
  {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // This handler gets the raw message, so it has to check the pointer itself before it reads the
    // header.
    if (!header) {
      Note("notify without header");
      return 0;
    }
    // Notification codes are negative numbers kept in an unsigned field; the cast prints
    // NM_RELEASEDCAPTURE as -16 instead of 4294967280.
    Note("notify " + std::to_string(header->idFrom) + " " + std::to_string(static_cast<int>(header->code)));
    return 0;
  }

public:
  // Handles a test sets before it sends messages, for the handlers to compare with or, for
  // dragIcon, to return.
  HDC shownDc = nullptr;
  HWND shownBar = nullptr;
  HCURSOR dragIcon = nullptr;
};

class MessageEntries : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    ASSERT_TRUE(
        host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    // Made by the plain API, so no object of the test stands for it and handlers report it as
    // "other". As a child of the host it is destroyed together with it.
    other =
        ::CreateWindowEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 10, 10, host.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    PumpAll();
    // Creating and showing the host already went through the handlers, so their lines are dropped
    // before a test begins.
    host.log.clear();
  }
  void TearDown() override
  {
    host.DestroyWindow();
    PumpAll();
    afx::FreeTemporaries();
  }

  CEntries host;
  HWND other = nullptr;
};

TEST_F(MessageEntries, EachMessageReachesItsHandlerUnpacked)
{
  CREATESTRUCT create{};
  create.lpszName = "made";
  MINMAXINFO limits{};
  limits.ptMaxSize = {640, 480};
  // Old style first, then new, which gives the "old>new" order in the expected line.
  STYLESTRUCT styles{WS_POPUP, WS_POPUP | WS_BORDER};
  HDC dc = ::GetDC(host.m_hWnd);
  host.shownDc = dc;
  HWND bar = ::CreateWindowEx(0, "ScrollBar", "", WS_CHILD, 0, 0, 100, 16, host.m_hWnd, nullptr, nullptr, nullptr);
  host.shownBar = bar;
  int cursorStandIn = 0;
  // The address of a local makes a handle value that nothing else has. It is only passed back and
  // compared, never used as a cursor, and it must come back at full pointer width.
  host.dragIcon = reinterpret_cast<HCURSOR>(&cursorStandIn);
  CMenu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  host.menu = popup.m_hMenu;
  const auto self = reinterpret_cast<WPARAM>(host.m_hWnd);
  const auto otherW = reinterpret_cast<WPARAM>(other);
  const auto otherL = reinterpret_cast<LPARAM>(other);

  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string heard;
    LRESULT answer;
  };
  // Handlers that return nothing must give the answer 0, the others exactly their return value.
  // The expected numbers are the constants in decimal: MK_LBUTTON | MK_SHIFT is 1 + 4 = 5,
  // WM_LBUTTONDOWN is 513 and the key flags 0x14B are 331. GWL_STYLE is -16, widened to a WPARAM
  // and expected back as a signed int.
  const Case cases[] = {
      {WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create), "nccreate made", TRUE},
      {WM_CLOSE, 0, 0, "close", 0},
      {WM_MOVE, 0, Pack(-3, 40), "move -3,40", 0},
      {WM_SHOWWINDOW, TRUE, 3, "show 1 3", 0},
      {WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits), "minmax 640", 0},
      {WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), reinterpret_cast<LPARAM>(&styles),
       "style -16 " + std::to_string(WS_POPUP) + ">" + std::to_string(WS_POPUP | WS_BORDER), 0},
      {WM_ENABLE, FALSE, 0, "enable 0", 0},
      {WM_SIZE, SIZE_MAXIMIZED, Pack(800, 600), "size 2 800x600", 0},
      {WM_PAINT, 0, 0, "paint", 0},
      {WM_NCPAINT, 1, 0, "ncpaint", 0},
      {WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, "erase dc", TRUE},
      {WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, "iconerase dc", 0},
      {WM_QUERYDRAGICON, 0, 0, "querydragicon", reinterpret_cast<LRESULT>(&cursorStandIn)},
      {WM_QUERYNEWPALETTE, 0, 0, "querynewpalette", TRUE},
      {WM_PALETTECHANGED, otherW, 0, "palettechanged other", 0},
      {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), otherL, "activate 2 other 0", 0},
      {WM_ACTIVATE, WA_INACTIVE, 0, "activate 0 none 0", 0},
      {WM_ACTIVATEAPP, TRUE, 77, "activateapp 1 77", 0},
      {WM_MOUSEACTIVATE, self, Pack(HTCLIENT, WM_LBUTTONDOWN), "mouseactivate self 1 513", MA_NOACTIVATE},
      {WM_SETFOCUS, otherW, 0, "setfocus other", 0},
      {WM_KILLFOCUS, 0, 0, "killfocus none", 0},
      {WM_CAPTURECHANGED, 0, otherL, "capturechanged other", 0},
      {WM_CANCELMODE, 0, 0, "cancelmode", 0},
      {WM_SETCURSOR, self, Pack(HTCLIENT, WM_MOUSEMOVE), "setcursor self 1 512", TRUE},
      // Points are signed 16-bit values, whole range.
      {WM_MOUSEMOVE, MK_LBUTTON, Pack(-1, -2), "mousemove 1 -1,-2", 0},
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Pack(32767, -32768), "ldown 5 32767,-32768", 0},
      {WM_LBUTTONUP, 0, Pack(10, 20), "lup 0 10,20", 0},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, Pack(0, 0), "ldbl 1 0,0", 0},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, Pack(-40, 3), "rdown 10 -40,3", 0},
      {WM_RBUTTONDBLCLK, MK_RBUTTON, Pack(7, -7), "rdbl 2 7,-7", 0},
      // The wheel's point is on the screen, its delta signed; FALSE hands
      // the wheel on.
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-240)), Pack(-100, 900), "wheel 8 -240 -100,900", 0},
      {WM_CONTEXTMENU, otherW, Pack(-1, -1), "contextmenu other -1,-1", 0},
      {WM_NCHITTEST, 0, Pack(-20, 5), "nchittest -20,5", HTBOTTOMRIGHT},
      {WM_KEYDOWN, VK_LEFT, Pack(3, 0x14B), "keydown 37 3 331", 0},
      {WM_CHAR, 'a', Pack(1, 0x1E), "char 97 1 30", 0},
      // The window's own bars send no control; positions are 16-bit.
      {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 65535), 0, "hscroll 5 65535 window", 0},
      {WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar), "vscroll 1 0 bar", 0},
      {WM_SYSCOMMAND, SC_CLOSE, Pack(-5, 6), "syscommand " + std::to_string(SC_CLOSE) + " -5,6", 0},
      {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), Pack(2, 1), "initmenupopup menu 2 1", 0},
      {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), Pack(0, 0), "initmenupopup menu 0 0", 0},
      {WM_MENUCHAR, MAKEWPARAM('x', MF_POPUP | MF_SYSMENU), reinterpret_cast<LPARAM>(popup.m_hMenu),
       "menuchar 120 " + std::to_string(MF_POPUP | MF_SYSMENU) + " menu", MAKELONG(1, MNC_EXECUTE)},
  };
  for (const Case& c : cases) {
    // SendMessage runs the handler before it returns, so after this the log holds what this one
    // message caused. The comparison is with a list of one line, so a second message set off by
    // the first would fail the case too.
    host.log.clear();
    const LRESULT answer = host.SendMessage(c.message, c.wParam, c.lParam);
    EXPECT_EQ(host.log, std::vector<std::string>{c.heard}) << std::hex << c.message;
    EXPECT_EQ(answer, c.answer) << c.heard;
  }
  EXPECT_EQ(limits.ptMinTrackSize.x, 123) << "the handler writes into the message's structure";
  ::ReleaseDC(host.m_hWnd, dc);
}

TEST_F(MessageEntries, NotificationsByCodeAndSender)
{
  // The plain child stands in the header as the sender. Matching goes by code and id, so the
  // window needs neither the id nor the class of a real control.
  HWND sender = other;
  host.shownBar = sender;
  // The id goes into both wParam and the header, as a control sends it. The header lives on the
  // stack, which is enough because SendMessage returns only after the handler is done with it.
  auto notify = [&](UINT code, UINT_PTR id) {
    NMHDR header{sender, id, code};
    return host.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
  };
  EXPECT_EQ(notify(NM_RELEASEDCAPTURE, kTrack), 7) << "the handler's result is the answer";
  // Another code from the same control, the same code from another
  // control, and an id that only matches when cut to 32 bits go to the
  // plain WM_NOTIFY entry.
  EXPECT_EQ(notify(TCN_SELCHANGE, kTrack), 0);
  EXPECT_EQ(notify(NM_RELEASEDCAPTURE, kTrack + 1), 0);
  // The id is 4294967296 + 1205 = 4294968501. Its low 32 bits equal kTrack, so a comparison at
  // that width would wrongly pick the entry by code and answer 7.
  EXPECT_EQ(notify(NM_RELEASEDCAPTURE, (static_cast<UINT_PTR>(1) << 32) | kTrack), 0);
  EXPECT_EQ(host.SendMessage(WM_NOTIFY, 0, 0), 0) << "no header: no entry by code";
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "releasedcapture 1205 bar",
                          "notify 1205 -551",
                          "notify 1206 -16",
                          "notify 4294968501 -16",
                          "notify without header",
                      }));
}

TEST_F(MessageEntries, ATrackbarsReleaseReachesItsNotifyEntry)
{
  TestClock clock;
  // For a child window the menu argument carries the control id, which the trackbar then puts into
  // its notifications. The host is a borderless popup at 0,0, so the control's origin on the
  // screen is 10,10 and the mouse points below are that offset plus a point within the control.
  HWND track = ::CreateWindowEx(0, "msctls_trackbar32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 200, 30,
                                host.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTrack)), nullptr, nullptr);
  ASSERT_NE(track, nullptr);
  host.shownBar = track;
  CSliderCtrl slider;
  // Ties the existing control to an object, through which the test sets and reads the position.
  ASSERT_TRUE(slider.SubclassWindow(track));
  slider.SetPos(50);
  EXPECT_EQ(slider.GetPos(), 50);
  PumpAll();
  // Leaves out what creating, painting and placing the control brought, so that the log starts
  // with the drag.
  host.log.clear();
  // The thumb's centre at position 50 is x 99 of the control; a drag of 19
  // pixels moves it ten steps.
  win::InjectMouseMove({10 + 99, 10 + 12});
  win::InjectMouseButton(win::MouseButton::Left, true);
  // Each step is pumped by itself: the press has to be handled before the move for the move to
  // count as a drag, and the move before the release.
  PumpAll();
  win::InjectMouseMove({10 + 118, 10 + 12});
  PumpAll();
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  // The host also hears the cursor and activation questions of its child.
  std::erase_if(host.log, [](const std::string& line) {
    // rfind with start 0 matches only at the beginning of the line, so this tests for a prefix.
    return line.rfind("setcursor", 0) == 0 || line.rfind("mouseactivate", 0) == 0;
  });
  // The move sends code 5 (thumb track). The release sends 4 (thumb position), then 8 (end of
  // tracking), and last the notification. Each scroll line carries position 60, which is 50 plus
  // the ten steps of the drag.
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "hscroll 5 60 bar",
                          "hscroll 4 60 bar",
                          "hscroll 8 60 bar",
                          "releasedcapture 1205 bar",
                      }));
  EXPECT_EQ(slider.GetPos(), 60);
  // The drag held the mouse capture; it must be given up with the release, or later mouse input
  // would still go to the trackbar.
  EXPECT_EQ(::GetCapture(), nullptr);
}

} // namespace
