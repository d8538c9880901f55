/*
 * Shows the palette window, follows mouse and keyboard over its boxes and reports to the owner by
 * messages. Create makes the window, has Layout size it and takes the capture; the input handlers
 * turn a point or key into a position, which Highlight redraws and reports. A choice or cancel
 * goes through End, which sends the final message and destroys the window; OnDestroy covers a
 * window that goes another way. A sent message can end the popup and its object, so handlers save
 * the window handle first and ask StillAttached before touching members again.
 */
#include "ui/toolkit/ColorPickerPopup.h"

#include "platform/afx/ColorDialog.h"
#include "platform/afx/Dc.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/Palettes.h"
#include "platform/win/Input.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"
#include "resources/ResourceIds.h"
#include "ui/toolkit/ThemeAccess.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// The order here is the order on the screen, eight to a row: entry 8, "Dark red", starts the
// second row. Positions, tooltips and the palette all use the same index.
const PickerColour kPickerColours[kPickerColourCount] = {
    {"Black", RGB(0, 0, 0)},
    {"Brown", RGB(165, 42, 0)},
    {"Dark Olive Green", RGB(0, 64, 64)},
    {"Dark Green", RGB(0, 85, 0)},
    {"Dark Teal", RGB(0, 0, 94)},
    {"Dark blue", RGB(0, 0, 139)},
    {"Indigo", RGB(75, 0, 130)},
    {"Dark grey", RGB(40, 40, 40)},
    {"Dark red", RGB(139, 0, 0)},
    {"Orange", RGB(255, 104, 32)},
    {"Dark yellow", RGB(139, 139, 0)},
    {"Green", RGB(0, 147, 0)},
    {"Teal", RGB(56, 142, 142)},
    {"Blue", RGB(0, 0, 255)},
    {"Blue-grey", RGB(123, 123, 192)},
    {"Grey - 40", RGB(102, 102, 102)},
    {"Red", RGB(255, 0, 0)},
    {"Light orange", RGB(255, 173, 91)},
    {"Lime", RGB(50, 205, 50)},
    {"Sea green", RGB(60, 179, 113)},
    {"Aqua", RGB(127, 255, 212)},
    {"Light blue", RGB(125, 158, 192)},
    {"Violet", RGB(128, 0, 128)},
    {"Grey - 50", RGB(127, 127, 127)},
    {"Pink", RGB(255, 192, 203)},
    {"Gold", RGB(255, 215, 0)},
    {"Yellow", RGB(255, 255, 0)},
    {"Bright green", RGB(0, 255, 0)},
    {"Turquoise", RGB(64, 224, 208)},
    {"Skyblue", RGB(192, 255, 255)},
    {"Plum", RGB(72, 0, 72)},
    {"Light grey", RGB(192, 192, 192)},
    {"Rose", RGB(255, 228, 225)},
    {"Tan", RGB(210, 180, 140)},
    {"Light yellow", RGB(255, 255, 224)},
    {"Pale green ", RGB(152, 251, 152)},
    {"Pale turquoise", RGB(175, 238, 238)},
    {"Pale blue", RGB(104, 131, 139)},
    {"Lavender", RGB(230, 230, 250)},
    {"White", RGB(255, 255, 255)},
};

namespace {

HCURSOR EyedropperCursor()
{
  return LoadCursor(nullptr, IDC_EYEDROPPER);
}

RECT Shrunk(RECT r, int by)
{
  return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// The brush belongs to the system and is not deleted.
void Fill(HDC dc, const RECT& r, int colourIndex)
{
  FillRect(dc, &r, GetSysColorBrush(colourIndex));
}

} // namespace

// Builds a logical palette of the table's colours for displays that work with one; DrawColourBox
// selects it there. LOGPALETTE already contains one entry, so the buffer has room for one more
// than is filled.
CColorPickerPopup::CColorPickerPopup()
{
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * kPickerColourCount);
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  logical->palVersion = kLogPaletteVersion;
  logical->palNumEntries = kPickerColourCount;
  PALETTEENTRY* entries = logical->palPalEntry;
  for (int i = 0; i < kPickerColourCount; ++i) {
    const COLORREF c = kPickerColours[i].colour;
    entries[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
  }
  m_palette = CreatePalette(logical);
}

CColorPickerPopup::~CColorPickerPopup()
{
  if (m_palette)
    DeleteObject(m_palette);
}

// The order matters: the window must exist before Layout can measure text in its DC, and Layout
// must have run before the tooltips ask for box rectangles. The capture comes last, once the popup
// is complete.
bool CColorPickerPopup::Create(int x, int y, COLORREF initial, CWnd* owner, LPCSTR pickText, LPCSTR moreText,
                               LPARAM callerValue)
{
  m_owner = owner ? owner->GetSafeHwnd() : nullptr;
  m_initialColour = initial;
  m_currentColour = initial;
  m_callerValue = callerValue;
  m_font = m_owner ? reinterpret_cast<HFONT>(::SendMessage(m_owner, WM_GETFONT, 0, 0)) : nullptr;
  m_margin = GetSystemMetrics(SM_CXEDGE);
  // The lower bound leaves a swatch of at least 5 pixels after DrawColourBox takes a margin and a
  // pixel from each side. With a margin of 2 it is 11, so the default 18 stands.
  m_boxSize = std::max(m_boxSize, 2 * m_margin + 7);

  LPCSTR windowClass = AfxRegisterWndClass(CS_SAVEBITS | CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, nullptr,
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
  // The size of 100 by 100 is a placeholder until Layout has measured the texts.
  if (!CreateEx(0, windowClass, "", WS_POPUP | WS_VISIBLE, x, y, 100, 100, m_owner, nullptr))
    return false;
  // From here on the object goes with its window, which the owner may end
  // from any message it hears.
  m_selfDeleting = true;
  const HWND self = m_hWnd;

  if (pickText)
    m_pickText = pickText;
  if (moreText)
    m_moreText = moreText;
  Layout();
  // True although the popup is gone: the object has deleted itself by now, and false would tell
  // the caller that it still owns it.
  if (!StillAttached(self, this))
    return true;

  m_tooltip.Create(this);
  for (int i = 0; i < m_colourCount; ++i) {
    const RECT box = PositionRect(i);
    m_tooltip.AddTool(this, kPickerColours[i].name, &box, 1);
  }

  // The box of the initial colour starts out selected. A colour the table lacks selects the
  // more-colours box, and of equal table colours the first would win.
  if (initial == kPickFromScreenColour) {
    m_selectedIndex = kPickerPickBox;
  } else {
    m_selectedIndex = kPickerMoreBox;
    for (int i = 0; i < m_colourCount; ++i)
      if (kPickerColours[i].colour == initial) {
        m_selectedIndex = i;
        break;
      }
  }
  ::SetCapture(self);
  return true;
}

// Stacks the pick box, the grid and the more-colours box from top to bottom, sizes the window to
// fit and moves it into the work area. PositionRect and PositionAt depend on the rectangles stored
// here.
void CColorPickerPopup::Layout()
{
  const int m = m_margin;
  CSize pickSize{0, 0};
  CSize moreSize{0, 0};
  {
    CClientDC dc(this);
    HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32(dc, m_pickText, m_pickText.GetLength(), &size);
    pickSize = size;
    GetTextExtentPoint32(dc, m_moreText, m_moreText.GetLength(), &size);
    moreSize = size;
    if (oldFont)
      SelectObject(dc, oldFont);
  }
  // The pick box draws its text inside an outline set in by a margin, a
  // pixel and two margins more on each side: the window is wide enough for
  // the longer text to keep a margin of its own inside that outline.
  const int textWidth = std::max(pickSize.cx, moreSize.cx) + 8 * m + 4;
  const int boxHeight = std::max(pickSize.cy, moreSize.cy) + 4 * m + 2;

  RECT window{};
  GetWindowRect(&window);
  // With margin 2, boxes of 18 and a text height of 13, boxHeight is 23 and the grid with its
  // margins takes 148 by 94. The pick box then spans 2 to 27, the grid 29 to 119, the more-colours
  // box 123 to 148, and the window ends at 152.
  int width = m_columns * m_boxSize + 2 * m;
  int height = m_rows * m_boxSize + 2 * m;

  width = std::max(width, textWidth);
  // Half of the spare width goes to the left of the grid: at a width of 170 it starts at 2 + (170
  // - 4 - 144) / 2 = 13.
  m_gridLeft = m + (width - 2 * m - m_columns * m_boxSize) / 2;
  m_pickRect = RECT{m, m, width - m, 2 * m + boxHeight};
  height += 3 * m + boxHeight;

  m_moreRect = RECT{m, height, width - m, height + m + boxHeight};
  height += 3 * m + boxHeight;

  m_windowRect = RECT{window.left, window.top, window.left + width, window.top + height};
  RECT area{};
  GetDesktopWorkArea(&area);
  // The left and top edges are tested first, so a popup larger than the work area isn't pulled
  // back for its right or bottom edge once it sticks out at the left or top.
  int dx = 0;
  if (m_windowRect.left < area.left)
    dx = area.left - m_windowRect.left;
  else if (m_windowRect.right > area.right)
    dx = area.right - m_windowRect.right;
  int dy = 0;
  if (m_windowRect.top < area.top)
    dy = area.top - m_windowRect.top;
  else if (m_windowRect.bottom > area.bottom)
    dy = area.bottom - m_windowRect.bottom;
  // The moved rectangle is kept in screen coordinates, because OnLButtonUp uses it to tell a
  // release inside the popup from one outside.
  OffsetRect(&m_windowRect, dx, dy);

  const HWND self = m_hWnd;
  ::SetWindowPos(self, nullptr, m_windowRect.left, m_windowRect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (StillAttached(self, this))
    Invalidate(TRUE);
}

// Index 10 lies in column 2 of row 1, so with boxes of 18 it starts 36 pixels right of the grid's
// left edge and 18 below its top.
RECT CColorPickerPopup::PositionRect(int position) const
{
  if (position == kPickerPickBox)
    return m_pickRect;
  if (position == kPickerMoreBox)
    return m_moreRect;
  // Covers kPickerNoBox as well: the result is an empty rectangle.
  if (position < 0 || position >= m_colourCount)
    return RECT{};
  const int pickHeight = m_pickRect.bottom - m_pickRect.top;
  const int left = m_gridLeft + m_boxSize * (position % m_columns);
  const int top = 2 * m_margin + pickHeight + m_boxSize * (position / m_columns);
  return RECT{left, top, left + m_boxSize, top + m_boxSize};
}

// Turns a client point into a position. The two wide boxes are asked before the grid, and a point
// that hits nothing gives kPickerNoBox. With the capture held, points outside the window arrive
// here too, negative ones included.
int CColorPickerPopup::PositionAt(CPoint point) const
{
  const POINT p{point.x - m_margin, point.y - m_margin};
  if (PtInRect(&m_moreRect, p))
    return kPickerMoreBox;
  if (PtInRect(&m_pickRect, p))
    return kPickerPickBox;
  const int shiftedY = p.y - (m_pickRect.bottom - m_pickRect.top);
  const int gridX = point.x - m_gridLeft;
  // Negative offsets are refused before the division, which would round them towards zero into the
  // first row or column. Taking the margin off the right limit keeps the column at 7 or less: 142
  // / 18 is 7.
  if (gridX < 0 || shiftedY < 0 || gridX > m_columns * m_boxSize - m_margin || shiftedY > m_rows * m_boxSize)
    return kPickerNoBox;
  const int index = m_columns * (shiftedY / m_boxSize) + gridX / m_boxSize;
  // A point exactly on the lower limit passes the test above, but 90 / 18 gives row 5 and index
  // 40, which is refused here.
  return index < m_colourCount ? index : kPickerNoBox;
}

// Moves the highlight and tells the owner. The new index is stored before either box is redrawn,
// since DrawEdgeOf compares against it. The message goes out last and may end the popup, so
// callers check StillAttached afterwards.
void CColorPickerPopup::Highlight(int position)
{
  // Moving on past the last box reaches the more-colours box.
  if (position >= m_colourCount)
    position = kPickerMoreBox;
  const int previous = m_hotIndex;
  m_hotIndex = position;
  RedrawPosition(previous);
  RedrawPosition(position);

  // No box has no colour: the owner hears nothing and the current colour
  // stays.
  COLORREF tracked = 0;
  if (position == kPickerNoBox)
    return;
  if (position == kPickerMoreBox) {
    // m_currentColour stays untouched here, because picking this box makes End take the colour
    // from the dialog or fall back to the initial one.
    tracked = m_initialColour;
  } else if (position == kPickerPickBox) {
    tracked = kPickFromScreenColour;
    // Enter or Space on this box, before the eyedropper is armed, sends this marker value as the
    // pick.
    m_currentColour = tracked;
  } else {
    tracked = kPickerColours[position].colour;
    m_currentColour = tracked;
  }
  if (::IsWindow(m_owner))
    ::SendMessage(m_owner, CPM_TRACKCOLOR, tracked, 0);
}

// Reads the screen pixel under the pointer and shows it in the pick box. When the pixel can't be
// read the previous sample stays.
void CColorPickerPopup::SampleUnderCursor()
{
  POINT at{};
  GetCursorPos(&at);
  HDC screen = ::GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, at.x, at.y);
  ::ReleaseDC(nullptr, screen);
  if (colour != CLR_INVALID)
    m_sampledColour = colour;
  RedrawPosition(kPickerPickBox);
  // Windows sends no WM_SETCURSOR while the mouse is captured, so the cursor is set by hand with
  // each sample.
  if (HCURSOR cursor = EyedropperCursor())
    SetCursor(cursor);
}

// The common way out for picks and cancels: gives up the capture, settles the colour, sends the
// final message and destroys the window. The object may be deleted on return, so callers must
// return without touching a member.
void CColorPickerPopup::End(UINT message)
{
  // While the colour dialog runs its answer decides; and the popup ends once.
  if (m_finalSent || m_colourDialogOpen)
    return;
  const HWND self = m_hWnd;
  if (::GetCapture() == self)
    ::ReleaseCapture();
  if (!StillAttached(self, this))
    return;
  if (m_eyedropperArmed) {
    m_eyedropperArmed = false;
    // An armed eyedropper overrides the highlighted colour; on a cancel the sample is dropped.
    if (message == CPM_PICKCOLOR)
      m_currentColour = m_sampledColour;
  }
  if (message == CPM_PICKCOLOR && m_hotIndex == kPickerMoreBox) {
    // Set before the dialog's message loop starts, since that loop can still deliver messages to
    // the popup: the flag keeps them from ending it and PreTranslateMessage from taking the
    // capture back from the dialog.
    m_colourDialogOpen = true;
    CColorDialog dialog(m_initialColour, CC_FULLOPEN | CC_ANYCOLOR, this);
    const INT_PTR answer = dialog.DoModal();
    // The popup may have gone meanwhile (its owner destroyed); it told the
    // owner then.
    if (!StillAttached(self, this))
      return;
    m_colourDialogOpen = false;
    if (answer == IDOK)
      m_currentColour = dialog.GetColor();
    else
      message = CPM_CANCEL;
  }
  // Also reached when the colour dialog was dismissed, as its answer has just turned the pick into
  // a cancel.
  if (message == CPM_CANCEL)
    m_currentColour = m_initialColour;
  // Set before sending, so that neither a nested End nor OnDestroy sends a second final message.
  m_finalSent = true;
  if (::IsWindow(m_owner))
    ::SendMessage(m_owner, message, m_currentColour, m_callerValue);
  // Destroying the window leads through PostNcDestroy to the deletion of the object, so nothing
  // may follow.
  if (StillAttached(self, this))
    DestroyWindow();
}

// Feeds the tooltips and takes the capture back if something took it away, unless the popup is
// ending or the dialog is open. Returning FALSE lets the message continue on its normal way.
BOOL CColorPickerPopup::PreTranslateMessage(MSG* msg)
{
  if (msg->hwnd == m_hWnd) {
    const HWND self = m_hWnd;
    if (m_tooltip.m_hWnd)
      m_tooltip.RelayEvent(msg);
    if (StillAttached(self, this) && !m_finalSent && !m_colourDialogOpen && ::GetCapture() != self)
      ::SetCapture(self);
  }
  return FALSE;
}

// While the eyedropper is armed a move only samples. Otherwise a change is reported once per box,
// not for each pixel moved.
void CColorPickerPopup::OnMouseMove(UINT, CPoint point)
{
  if (m_eyedropperArmed) {
    SampleUnderCursor();
    return;
  }
  const HWND self = m_hWnd;
  const int position = PositionAt(point);
  if (position != m_hotIndex) {
    // With the button held the selection follows the pointer. Only the old box is redrawn here;
    // Highlight redraws the new one.
    if (m_buttonDown) {
      const int previous = m_selectedIndex;
      m_selectedIndex = position;
      RedrawPosition(previous);
    }
    Highlight(position);
  }
  if (StillAttached(self, this))
    Default();
}

// Selects the box under the pointer, but the choice is made on release, so the user can still drag
// to another box. With the eyedropper armed the press itself picks the sample.
void CColorPickerPopup::OnLButtonDown(UINT, CPoint point)
{
  m_buttonDown = true;
  if (m_eyedropperArmed) {
    End(CPM_PICKCOLOR);
    return;
  }
  const int position = PositionAt(point);
  if (position == kPickerNoBox)
    return;
  const HWND self = m_hWnd;
  const int previous = m_selectedIndex;
  m_selectedIndex = position;
  RedrawPosition(previous);
  Highlight(position);
  if (StillAttached(self, this))
    Default();
}

// A release over the pick box arms the eyedropper and keeps the popup open; a release elsewhere
// ends it.
void CColorPickerPopup::OnLButtonUp(UINT, CPoint point)
{
  m_buttonDown = false;
  const HWND self = m_hWnd;
  Default();
  if (!StillAttached(self, this))
    return;
  const POINT at{point.x, point.y};
  if (PtInRect(&m_pickRect, at)) {
    m_eyedropperArmed = true;
    // The sample has a value at once, so Enter or a click that comes before
    // any move picks the pixel under the pointer.
    SampleUnderCursor();
    return;
  }
  const DWORD position = GetMessagePos();
  // The words are read as signed, since a monitor left of or above the primary one has negative
  // coordinates: 0xFFF6 means -10.
  const POINT screen{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  // Inside the window but on no box, the pick carries the last colour stored in m_currentColour.
  End(PtInRect(&m_windowRect, screen) ? CPM_PICKCOLOR : CPM_CANCEL);
}

BOOL CColorPickerPopup::OnSetCursor(CWnd*, UINT, UINT)
{
  if (m_eyedropperArmed) {
    if (HCURSOR cursor = EyedropperCursor()) {
      SetCursor(cursor);
      return TRUE;
    }
  }
  return static_cast<BOOL>(Default());
}

// Moves the highlight through a ring of the grid, the more-colours box and the pick box; the
// selection stays where it is. Without a highlight, Down and Right start at the more-colours box,
// Up and Left at the pick box.
void CColorPickerPopup::OnKeyDown(UINT key, UINT, UINT)
{
  const int hot = m_hotIndex;
  const bool onBox = hot >= 0;
  const int row = onBox ? hot / m_columns : hot;
  int next = hot;
  switch (key) {
  // From index 30 Down goes to 38, but from 35 it would reach 43, past the table, and so goes to
  // the more-colours box.
  case VK_DOWN:
    if (hot == kPickerPickBox)
      next = 0;
    else if (hot == kPickerMoreBox)
      next = kPickerPickBox;
    else if (!onBox)
      next = kPickerMoreBox;
    else
      next = hot + m_columns < m_colourCount ? hot + m_columns : kPickerMoreBox;
    break;
  // Up from the top row leaves the grid for the pick box, and from the more-colours box it enters
  // at the last colour, index 39. For a position off the grid, row holds the negative position and
  // is never 0.
  case VK_UP:
    if (hot == kPickerPickBox)
      next = kPickerMoreBox;
    else if (hot == kPickerMoreBox)
      next = m_colourCount - 1;
    else if (!onBox || row == 0)
      next = kPickerPickBox;
    else
      next = hot - m_columns;
    break;
  case VK_RIGHT:
    if (hot == kPickerPickBox)
      next = 0;
    else if (hot == kPickerMoreBox)
      next = kPickerPickBox;
    else if (!onBox)
      next = kPickerMoreBox;
    else
      next = hot + 1 < m_colourCount ? hot + 1 : kPickerMoreBox;
    break;
  case VK_LEFT:
    if (hot == kPickerPickBox)
      next = kPickerMoreBox;
    else if (hot == kPickerMoreBox)
      next = m_colourCount - 1;
    else if (!onBox)
      next = kPickerPickBox;
    else
      next = hot > 0 ? hot - 1 : kPickerPickBox;
    break;
  case VK_ESCAPE:
    m_currentColour = m_initialColour;
    End(CPM_CANCEL);
    return;
  case VK_RETURN:
  case VK_SPACE:
    End(CPM_PICKCOLOR);
    return;
  default:
    Default();
    return;
  }
  const HWND self = m_hWnd;
  Highlight(next);
  if (StillAttached(self, this))
    Default();
}

// Switching to another application cancels the popup; End ignores this while the colour dialog is
// open.
void CColorPickerPopup::OnActivateApp(BOOL active, DWORD)
{
  if (!active)
    End(CPM_CANCEL);
}

void CColorPickerPopup::OnKillFocus(CWnd*)
{
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
}

BOOL CColorPickerPopup::OnQueryNewPalette()
{
  Invalidate(TRUE);
  return static_cast<BOOL>(Default());
}

// Its own change is skipped, because repainting realizes the palette again and could set off an
// endless round of these messages.
void CColorPickerPopup::OnPaletteChanged(CWnd* changer)
{
  if (changer != this)
    Invalidate(TRUE);
}

// Draws one box at once, without waiting for a paint message, so that the highlight keeps up with
// the pointer.
void CColorPickerPopup::RedrawPosition(int position)
{
  if (position == kPickerNoBox || !m_hWnd)
    return;
  HDC dc = ::GetDC(m_hWnd);
  if (!dc)
    return;
  DrawPosition(dc, position);
  ::ReleaseDC(m_hWnd, dc);
}

void CColorPickerPopup::DrawPosition(HDC dc, int position)
{
  if (position == kPickerPickBox)
    DrawPickBox(dc);
  else if (position == kPickerMoreBox)
    DrawMoreBox(dc);
  else if (position >= 0 && position < m_colourCount)
    DrawColourBox(dc, position);
}

// The sunken edge of the selection wins over the raised one when a box is both selected and
// highlighted.
void CColorPickerPopup::DrawEdgeOf(HDC dc, int position, RECT inner)
{
  if (position == m_selectedIndex)
    DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT);
  else if (position == m_hotIndex)
    DrawEdge(dc, &inner, BDR_RAISEDINNER, BF_RECT);
}

void CColorPickerPopup::DrawSwatch(HDC dc, const RECT& rect, COLORREF colour)
{
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  // PALETTERGB matches the colour against the selected logical palette; on a display without
  // palettes it acts as plain RGB.
  HBRUSH brush = CreateSolidBrush(PALETTERGB(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  // The window class shares one DC (CS_CLASSDC), so what is left selected would carry over to
  // later drawing. The old objects also have to be back before the new ones can be deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void CColorPickerPopup::DrawColourBox(HDC dc, int index)
{
  const bool palette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
  HPALETTE oldPalette = nullptr;
  if (palette) {
    oldPalette = SelectPalette(dc, m_palette, FALSE);
    RealizePalette(dc);
  }
  const RECT box = PositionRect(index);
  Fill(dc, box, index == m_selectedIndex ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE);
  DrawEdgeOf(dc, index, box);
  DrawSwatch(dc, Shrunk(box, m_margin + 1), kPickerColours[index].colour);
  if (palette)
    SelectPalette(dc, oldPalette, FALSE);
}

// The top two pixel rows form an etched line, dark over light, that divides the box from the grid.
// The box itself starts two margins lower.
void CColorPickerPopup::DrawMoreBox(HDC dc)
{
  const int m = m_margin;
  RECT lower = m_moreRect;
  lower.top += 2 * m;
  Fill(dc, lower, COLOR_BTNFACE);
  const int left = m_moreRect.left + 2 * m;
  const int width = std::max(0, static_cast<int>(m_moreRect.right - m_moreRect.left) - 4 * m);
  Fill(dc, RECT{left, m_moreRect.top, left + width, m_moreRect.top + 1}, COLOR_BTNSHADOW);
  Fill(dc, RECT{left, m_moreRect.top + 1, left + width, m_moreRect.top + 2}, COLOR_BTNHIGHLIGHT);

  RECT inner = Shrunk(lower, 1);
  Fill(dc, inner, m_selectedIndex == kPickerMoreBox ? COLOR_3DLIGHT : COLOR_BTNFACE);
  DrawEdgeOf(dc, kPickerMoreBox, inner);

  HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawText(dc, m_moreText, m_moreText.GetLength(), &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont)
    SelectObject(dc, oldFont);
}

// Before arming, the box shows its text inside an outline; once armed, the outline is filled with
// the sampled colour and the text is left out.
void CColorPickerPopup::DrawPickBox(HDC dc)
{
  Fill(dc, m_pickRect, COLOR_BTNFACE);
  RECT inner = Shrunk(m_pickRect, 1);
  Fill(dc, inner, m_selectedIndex == kPickerPickBox ? COLOR_3DLIGHT : COLOR_BTNFACE);
  const RECT swatch = Shrunk(inner, 2 * m_margin);
  if (m_eyedropperArmed)
    DrawSwatch(dc, swatch, m_sampledColour);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, swatch.left, swatch.top, swatch.right, swatch.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DrawEdgeOf(dc, kPickerPickBox, inner);
  if (m_eyedropperArmed)
    return;
  HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawText(dc, m_pickText, m_pickText.GetLength(), &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont)
    SelectObject(dc, oldFont);
}

void CColorPickerPopup::OnPaint()
{
  CPaintDC paint(this);
  HDC dc = paint.m_hDC;
  DrawPickBox(dc);
  for (int i = 0; i < m_colourCount; ++i)
    DrawColourBox(dc, i);
  DrawMoreBox(dc);
  RECT client{};
  GetClientRect(&client);
  // The raised frame comes last, so that the boxes can't paint over it.
  DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
}

void CColorPickerPopup::OnDestroy()
{
  // Closed, or its owner going, before a final message: the owner (if it is
  // still there) hears a cancel all the same.
  if (!m_finalSent) {
    m_finalSent = true;
    if (::GetCapture() == m_hWnd)
      ::ReleaseCapture();
    if (::IsWindow(m_owner))
      ::SendMessage(m_owner, CPM_CANCEL, m_initialColour, m_callerValue);
  }
  Default();
}

// The last call a window's object gets, and so the place to delete it. After a failed Create the
// flag is still false and the caller keeps the object.
void CColorPickerPopup::PostNcDestroy()
{
  if (m_selfDeleting)
    delete this;
}

const MessageMap& CColorPickerPopup::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          MouseMoveEntry(&CColorPickerPopup::OnMouseMove),
          LButtonDownEntry(&CColorPickerPopup::OnLButtonDown),
          LButtonUpEntry(&CColorPickerPopup::OnLButtonUp),
          SetCursorEntry(&CColorPickerPopup::OnSetCursor),
          KeyDownEntry(&CColorPickerPopup::OnKeyDown),
          ActivateAppEntry(&CColorPickerPopup::OnActivateApp),
          KillFocusEntry(&CColorPickerPopup::OnKillFocus),
          QueryNewPaletteEntry(&CColorPickerPopup::OnQueryNewPalette),
          PaletteChangedEntry(&CColorPickerPopup::OnPaletteChanged),
          PaintEntry(&CColorPickerPopup::OnPaint),
          DestroyEntry(&CColorPickerPopup::OnDestroy),
      },
  };
  return map;
}
