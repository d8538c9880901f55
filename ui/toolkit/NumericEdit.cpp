/*
 * Keeps an edit, a spin, a drop button and a draggable bar to one integer, m_value. Typing, the
 * spin, the arrow keys, the bar and the popup slider all lead to SetPosition, which holds the
 * request to the range, updates the text where needed, the spin and the bar, and tells the parent
 * with EN_CHANGE. While the bar is dragged or the popup is open, m_tracking holds that notice back
 * unless the style asks for it, and the end of either sends one. The parent's handler runs inside
 * that send and may destroy the control, so several handlers ask StillAttached before going on.
 */
#include "ui/toolkit/NumericEdit.h"

#include "platform/afx/Dc.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Input.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowTree.h"
#include "ui/toolkit/NeTrackPopup.h"
#include "ui/toolkit/NumericRange.h"
#include "ui/toolkit/ThemeAccess.h"

#include <algorithm>
#include <utility>

const NumericEditMessageIds& NumericEditMessages()
{
  // The strings fill the struct by position, so their order must follow the fields of
  // NumericEditMessageIds. The fields are all UINT: a swapped pair would compile and cross two
  // messages.
  static const NumericEditMessageIds ids{
      RegisterWindowMessage("NEM_GETPOS-{17650ECB-123E-4135-A5D2-1E67B6AB0CC7}"),
      RegisterWindowMessage("NEM_SETPOS-{10CBAAC7-116B-4DF8-82B0-49E50637A77F}"),
      RegisterWindowMessage("NEM_GETRANGE-{545A3EE1-66F3-4A7D-990D-222BE529B15A}"),
      RegisterWindowMessage("NEM_SETRANGE-{9BB22269-509B-4D87-A7C5-CDC829ED0878}"),
      RegisterWindowMessage("NEM_GETREADONLY-{A297B53E-3AEA-420E-A12D-0D9181185E1C}"),
      RegisterWindowMessage("NEM_SETREADONLY-{B6D0E74C-F674-47C9-9698-11476EAA2F10}"),
      RegisterWindowMessage("NEM_SHOWPOPUP-{721358B1-01EA-4099-A1EB-E8F40E5232E7}"),
      RegisterWindowMessage("NEM_POPUPSTATECHANGE-{C4B1C909-28BA-4B27-AE0F-A6C288573392}"),
      RegisterWindowMessage("NEN_CHANGED-{AF464CB5-B372-45DB-829B-632929CF6744}"),
  };
  return ids;
}

namespace {

constexpr UINT kDropButtonId = 1;
constexpr UINT kSpinId = 3;

// Shared by every numeric edit: SetPos writes the edit's text, whose change
// comes back as a SetPos request, which this ends.
bool gInSetPos = false;

// UDM_SETRANGE wants the maximum in the low word and the minimum in the high one. For -5 to 100
// the low 32 bits are 0xFFFB0064.
LPARAM SpinRange(int minimum, int maximum)
{
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(maximum), static_cast<WORD>(minimum)));
}

} // namespace

CNumericEdit::~CNumericEdit()
{
  if (m_hWnd)
    ::DestroyWindow(m_hWnd);
}

bool CNumericEdit::CreateOverPlaceholder(UINT id, CWnd* parent, int minimum, int maximum, int value, DWORD style)
{
  if (m_hWnd || !parent || !parent->GetSafeHwnd())
    return false;
  HWND placeholder = ::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id));
  if (!placeholder)
    return false;
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  // Read while the placeholder still exists: the sibling before it marks its place in the tab
  // order, which follows the z-order.
  HWND previous = ::GetWindow(placeholder, GW_HWNDPREV);
  ::DestroyWindow(placeholder);
  parent->ScreenToClient(&rect);
  if (!Create(style, rect, parent, id))
    return false;
  // Null puts the edit first, where a placeholder without one before it was.
  ::SetWindowPos(m_hWnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The range goes first because SetPos holds the value to the range in force: 500 set before a
  // range of 0 to 1000 would be cut to the default maximum of 100.
  SetRange(minimum, maximum);
  SetPos(value, false);
  return true;
}

bool CNumericEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
  LPCSTR windowClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW));
  // A style other than 0 replaces the default whole, so it must name WS_VISIBLE itself if the
  // window is to show.
  return CreateEx(0, windowClass, "", (style ? style : kNumericEditDefaultStyle) | WS_CHILD, rect, parent, id) != FALSE;
}

void CNumericEdit::SetPos(int value, bool notify)
{
  SetPosition(value, notify, false);
}

// With a range of 0 to 100 and 50 held, a typed 250 makes m_value 100, leaves the text "250" and
// notifies if asked to. The same 250 from a caller, with "50" in the edit, also gives 100 but
// rewrites the text to "100" and stays silent, being clamped and not typed.
void CNumericEdit::SetPosition(long long value, bool notify, bool typed)
{
  if (gInSetPos || value == m_value)
    return;
  // Stays set through NotifyParent as well, so a value that the parent's EN_CHANGE handler sets at
  // that moment is ignored.
  gInSetPos = true;
  const int before = m_value;
  const bool clamped = value < m_minimum || value > m_maximum;
  m_value = static_cast<int>(std::clamp<long long>(value, m_minimum, m_maximum));
  if (m_edit.GetSafeHwnd()) {
    CString text;
    m_edit.GetWindowText(text);
    // Text that reads as the request stays: what is being typed, and an
    // entry beyond the range, which the edit shows on light red. Any other
    // text gives way to the value, the nearest bound for a request beyond
    // the range.
    if (numeric_range::ReadNumber(text) != value) {
      text.Format("%d", m_value);
      m_edit.SetWindowText(text);
      // SetWindowText leaves the caret at the start; an empty selection at the text's length moves
      // it to the end.
      m_edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(text.GetLength()), text.GetLength());
      m_edit.SendMessage(EM_SCROLLCARET);
    }
  }
  if (m_spin.GetSafeHwnd())
    m_spin.SendMessage(UDM_SETPOS, 0, static_cast<LPARAM>(static_cast<WORD>(m_value)));
  if (m_hWnd)
    InvalidateRect(&m_barRect, FALSE);
  // A typed entry past the range is held to the nearest bound, and the
  // parent hears of that as of any change: what it stores is always what
  // the control holds, never an earlier value typed on the way.
  if (notify && m_value != before && (!clamped || typed) && (!m_tracking || (GetStyle() & NES_NOTIFYWHILETRACKING)))
    NotifyParent();
  // The parent's handler may have destroyed this object, so no member is read between the
  // notification and the end.
  gInSetPos = false;
}

void CNumericEdit::SetRange(int minimum, int maximum)
{
  // A template file may give the bounds the wrong way round.
  if (minimum > maximum)
    std::swap(minimum, maximum);
  if (minimum == m_minimum && maximum == m_maximum)
    return;
  m_minimum = minimum;
  m_maximum = maximum;
  if (m_spin.GetSafeHwnd())
    m_spin.SendMessage(UDM_SETRANGE, 0, SpinRange(m_minimum, m_maximum));
  // Set before the text is written: the change that the new text raises comes back as a request
  // for this same value, which SetPosition drops, so the parent hears nothing.
  m_value = std::clamp(m_value, m_minimum, m_maximum);
  if (m_edit.GetSafeHwnd()) {
    CString text;
    text.Format("%d", m_value);
    m_edit.SetWindowText(text);
    m_edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(text.GetLength()), text.GetLength());
    m_edit.SendMessage(EM_SCROLLCARET);
  }
  // Before the window exists m_barRect is empty and the scale comes out 0; RecalcLayout sets it
  // once there is a width.
  m_barScale = numeric_range::Scale(m_barRect.right - m_barRect.left, m_minimum, m_maximum);
  if (m_hWnd)
    InvalidateRect(&m_barRect, TRUE);
}

void CNumericEdit::NotifyParent()
{
  HWND parent = ::GetParent(m_hWnd);
  if (parent)
    ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), EN_CHANGE),
                  reinterpret_cast<LPARAM>(m_hWnd));
}

// Returning -1 makes the creation of the window fail, so Create reports false when a child cannot
// be made. The children start with empty rectangles and get their places from RecalcLayout at the
// end.
int CNumericEdit::OnCreate(LPCREATESTRUCT)
{
  if (Default() == -1)
    return -1;
  const RECT none{};
  if (!m_dropButton.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | BS_CENTER | BS_VCENTER, none, this,
                           kDropButtonId))
    return -1;
  // No border: the composite draws the frame around it.
  if (!m_edit.Create(WS_CHILD | WS_VISIBLE, none, this, static_cast<UINT>(GetDlgCtrlID())))
    return -1;
  // The value, "0" for a new object: one whose window is made again (a page
  // loading anew) keeps its value, which SetPos of that value leaves alone.
  CString text;
  text.Format("%d", m_value);
  m_edit.SetWindowText(text);
  if (!m_spin.Create(WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, none, this, kSpinId))
    return -1;
  // SetRange reaches the spin only once it exists, so a range given before the window was made is
  // passed on here.
  m_spin.SendMessage(UDM_SETRANGE, 0, SpinRange(m_minimum, m_maximum));
  m_edit.SendMessage(WM_SETFONT, static_cast<WPARAM>(::SendMessage(::GetParent(m_hWnd), WM_GETFONT, 0, 0)), TRUE);
  // The window hears no WM_SIZE for the size it was made at.
  RecalcLayout();
  return 0;
}

// Places the children from the right edge inwards. At 100 by 22 with both buttons and the bar, and
// a scroll arrow 17 wide, w is 11 and h 16: the drop button starts at column 88, the spin at 77
// and the edit spans 2 to 77. The edit ends at row 17, where the bar's four rows begin.
void CNumericEdit::RecalcLayout()
{
  RECT client{};
  GetClientRect(&client);
  const int width = client.right;
  const int height = client.bottom;
  const DWORD style = GetStyle();
  const bool bar = (style & NES_INPLACEBAR) != 0;
  const int w = (2 * GetSystemMetrics(SM_CXHSCROLL)) / 3;
  const int h = std::max(0, bar ? height - 6 : height - 2);
  int right = width - 1;
  if (style & NES_DROPBUTTON) {
    right = width - 1 - w;
    m_dropButton.MoveWindow(right, 1, w, h);
  } else {
    // An absent button is shrunk to nothing rather than left unmade, so a later style change can
    // bring it back by layout alone.
    m_dropButton.MoveWindow(0, 0, 0, 0);
  }
  if (style & NES_SPIN) {
    m_spin.MoveWindow(right - w, 1, w + 1, h);
    right -= w;
  } else {
    m_spin.MoveWindow(0, 0, 0, 0);
  }
  m_barRect = RECT{1, height - 5, width - 1, height - 1};
  m_edit.MoveWindow(2, 2, std::max(0, right - 2), std::max(0, bar ? height - 7 : height - 3));
  m_barScale = numeric_range::Scale(width - 2, m_minimum, m_maximum);
}

void CNumericEdit::OnSize(UINT, int, int)
{
  Default();
  RecalcLayout();
}

void CNumericEdit::OnPaint()
{
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  if (!DrawThemePart(dc, "EDIT", EP_EDITTEXT, ETS_NORMAL, client)) {
    // Sunken, as a bordered edit of a 3-D dialog.
    dc.Draw3dRect(&client, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    CRect inner(client);
    inner.DeflateRect(1, 1);
    dc.Draw3dRect(&inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNFACE));
  }
  if (GetStyle() & NES_INPLACEBAR) {
    const RECT& bar = m_barRect;
    const int width = std::max(0, static_cast<int>(bar.right - bar.left));
    // Adding 0.5 rounds to the nearest pixel: 60 in a range of 0 to 100 on a bar 98 wide is 58.8,
    // which fills 59.
    const int filled = std::min(numeric_range::PixelsTo(m_value, m_minimum, m_barScale, 0.5), width);
    dc.FillSolidRect(bar.left, bar.top, filled, bar.bottom - bar.top, GetSysColor(kNumericEditFillColour));
    dc.FillSolidRect(bar.left + filled, bar.top, width - filled, bar.bottom - bar.top, GetSysColor(COLOR_BTNFACE));
  }
  // The interior is the children's.
}

void CNumericEdit::OnLButtonDown(UINT, CPoint point)
{
  if ((GetStyle() & NES_INPLACEBAR) && PtInRect(&m_barRect, point)) {
    // Set before SetPosition, so that the click itself already counts as tracking and its notice
    // waits for OnCaptureChanged.
    m_tracking = 1;
    HWND self = m_hWnd;
    SetPosition(
        numeric_range::ValueAt(m_minimum, m_maximum, numeric_range::Units(point.x - m_barRect.left, m_barScale)), true,
        false);
    if (!StillAttached(self, this))
      return;
    SetCapture();
    m_dragging = 1;
  }
  Default();
}

void CNumericEdit::OnMouseMove(UINT, CPoint point)
{
  HWND self = m_hWnd;
  if (m_dragging) {
    // The point itself, not its distance from the bar's left edge, as a
    // click takes it.
    const int x = std::clamp<int>(point.x, 0, std::max<int>(0, m_barRect.right - m_barRect.left));
    // The capture also brings points outside the bar, and the clamp turns them into the ends: on a
    // bar 200 wide for 0 to 100, x = -30 gives 0 and x = 500 gives 100.
    SetPosition(numeric_range::ValueAt(m_minimum, m_maximum, numeric_range::Units(x, m_barScale)), true, false);
  }
  if (StillAttached(self, this))
    Default();
}

void CNumericEdit::OnLButtonUp(UINT, CPoint)
{
  // ReleaseCapture sends WM_CAPTURECHANGED at once, so a drag ends in OnCaptureChanged whether the
  // button or another window ends it.
  if (m_dragging)
    ReleaseCapture();
  Default();
}

void CNumericEdit::OnCaptureChanged(CWnd*)
{
  m_dragging = 0;
  m_tracking = 0;
  HWND self = m_hWnd;
  NotifyParent();
  if (StillAttached(self, this))
    Default();
}

void CNumericEdit::OnVScroll(UINT, UINT position, CScrollBar*)
{
  HWND self = m_hWnd;
  // The scroll message carries 16 bits; the cast to short restores the sign, so 0xFFFF is -1.
  SetPosition(static_cast<short>(position), true, false);
  if (StillAttached(self, this))
    Default();
}

void CNumericEdit::OnSetFocus(CWnd*)
{
  if (m_edit.GetSafeHwnd())
    m_edit.SetFocus();
}

void CNumericEdit::OnKeyDown(UINT key, UINT, UINT)
{
  // Steps start from the value held, not the text: with "250" showing and 100 held as the maximum,
  // Down gives 99 and rewrites the text, while Up goes to Default.
  if (key == VK_UP && m_value < m_maximum) {
    SetPosition(static_cast<long long>(m_value) + 1, true, false);
    return;
  }
  if (key == VK_DOWN && m_value > m_minimum) {
    SetPosition(static_cast<long long>(m_value) - 1, true, false);
    return;
  }
  Default();
}

void CNumericEdit::OnEnable(BOOL enable)
{
  // Disabling the composite already stops input to its children, but each must be disabled itself
  // to look so.
  m_edit.EnableWindow(enable);
  m_spin.EnableWindow(enable);
  m_dropButton.EnableWindow(enable);
  Default();
}

void CNumericEdit::OnStyleChanged(int which, STYLESTRUCT*)
{
  if (which != GWL_STYLE)
    return;
  RecalcLayout();
  // The erase matters when NES_INPLACEBAR has just been cleared, since OnPaint then no longer
  // fills these rows.
  InvalidateRect(&m_barRect, TRUE);
}

LRESULT CNumericEdit::OnGetPos(WPARAM, LPARAM)
{
  return m_value;
}

LRESULT CNumericEdit::OnSetPos(WPARAM wParam, LPARAM lParam)
{
  // An int from a caller arrives sign-extended; the edit may ask for a
  // number beyond the int range.
  SetPosition(static_cast<long long>(lParam), true, wParam == kNumericEditTyped);
  return 0;
}

// The values are written straight through the sender's pointers, so the sender must be in this
// process.
LRESULT CNumericEdit::OnGetRange(WPARAM wParam, LPARAM lParam)
{
  if (auto* minimum = reinterpret_cast<int*>(wParam))
    *minimum = m_minimum;
  if (auto* maximum = reinterpret_cast<int*>(lParam))
    *maximum = m_maximum;
  return 0;
}

LRESULT CNumericEdit::OnSetRange(WPARAM wParam, LPARAM lParam)
{
  SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
  return 0;
}

LRESULT CNumericEdit::OnGetReadOnly(WPARAM, LPARAM)
{
  // The edit's own style is the only record of the read-only state, so there is no second copy to
  // keep in step.
  return (m_edit.GetStyle() & ES_READONLY) ? 1 : 0;
}

LRESULT CNumericEdit::OnSetReadOnly(WPARAM wParam, LPARAM)
{
  m_edit.SendMessage(EM_SETREADONLY, wParam);
  return 0;
}

LRESULT CNumericEdit::OnShowPopup(WPARAM, LPARAM)
{
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT button{};
  m_dropButton.GetWindowRect(&button);
  // Made with new; it deletes itself once its window exists.
  auto* popup = new CNeTrackPopup;
  // After true the popup may already have deleted itself, so the pointer must not be used again;
  // after false it is still owned here.
  if (!popup->Create(cursor.x, button.bottom + 4, m_minimum, m_maximum, m_value, this))
    delete popup;
  return 0;
}

LRESULT CNumericEdit::OnPopupStateChange(WPARAM wParam, LPARAM)
{
  if (wParam == 0) {
    m_tracking = 1;
    return 0;
  }
  // Cleared before the parent is told, so that a value its handler sets can notify as usual. The
  // notice goes out even if the popup left the value unchanged.
  m_tracking = 0;
  HWND self = m_hWnd;
  m_dropButton.SendMessage(BM_SETSTATE, FALSE);
  if (!StillAttached(self, this))
    return 0;
  NotifyParent();
  if (StillAttached(self, this) && m_edit.GetSafeHwnd())
    m_edit.SetFocus();
  return 0;
}

const MessageMap& CNumericEdit::ClassMessageMap()
{
  // Built on first use; the NEM_ names call NumericEditMessages, so the ids are registered by the
  // time the entries hold them.
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          CreateEntry(&CNumericEdit::OnCreate),
          SizeEntry(&CNumericEdit::OnSize),
          PaintEntry(&CNumericEdit::OnPaint),
          LButtonDownEntry(&CNumericEdit::OnLButtonDown),
          MouseMoveEntry(&CNumericEdit::OnMouseMove),
          LButtonUpEntry(&CNumericEdit::OnLButtonUp),
          CaptureChangedEntry(&CNumericEdit::OnCaptureChanged),
          VScrollEntry(&CNumericEdit::OnVScroll),
          SetFocusEntry(&CNumericEdit::OnSetFocus),
          KeyDownEntry(&CNumericEdit::OnKeyDown),
          EnableEntry(&CNumericEdit::OnEnable),
          StyleChangedEntry(&CNumericEdit::OnStyleChanged),
          RegisteredMessageEntry(NEM_GETPOS, &CNumericEdit::OnGetPos),
          RegisteredMessageEntry(NEM_SETPOS, &CNumericEdit::OnSetPos),
          RegisteredMessageEntry(NEM_GETRANGE, &CNumericEdit::OnGetRange),
          RegisteredMessageEntry(NEM_SETRANGE, &CNumericEdit::OnSetRange),
          RegisteredMessageEntry(NEM_GETREADONLY, &CNumericEdit::OnGetReadOnly),
          RegisteredMessageEntry(NEM_SETREADONLY, &CNumericEdit::OnSetReadOnly),
          RegisteredMessageEntry(NEM_SHOWPOPUP, &CNumericEdit::OnShowPopup),
          RegisteredMessageEntry(NEM_POPUPSTATECHANGE, &CNumericEdit::OnPopupStateChange),
      },
  };
  return map;
}
