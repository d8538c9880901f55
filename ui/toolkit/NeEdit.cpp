#include "ui/toolkit/NeEdit.h"

#include "platform/afx/Dc.h"
#include "platform/win/Input.h"
#include "ui/toolkit/NumericEditMessages.h"
#include "ui/toolkit/NumericRange.h"

namespace {

// Posted to the edit itself when it loses the focus: a window going away
// takes the message with it, so no entry is applied to a page that is being
// torn down.
const UINT& ShowHeldValueMessage()
{
  static const UINT message = RegisterWindowMessage("QuillixNeEditShowHeldValue");
  return message;
}

} // namespace

CNeEdit::CNeEdit() : m_outOfRangeBrush(CreateSolidBrush(RGB(255, 128, 128))) {}

CNeEdit::~CNeEdit()
{
  DeleteObject(m_outOfRangeBrush);
}

void CNeEdit::OnChar(UINT character, UINT, UINT)
{
  // Only ASCII digits: each byte of a longer UTF-8 character is refused on
  // its own, as are the control characters of the clipboard keys.
  if ((character >= '0' && character <= '9') || character == '\b' || character == '-')
    Default();
  else
    MessageBeep(0);
}

void CNeEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
  if (key == VK_UP || key == VK_DOWN) {
    ::SendMessage(::GetParent(m_hWnd), WM_KEYDOWN, key, static_cast<LPARAM>((flags << 16) | (repeat & 0xFFFF)));
    return;
  }
  Default();
}

void CNeEdit::OnChange()
{
  CString text;
  GetWindowText(text);
  if (text.IsEmpty() || text == "-")
    return;
  const long long value = numeric_range::ReadNumber(text);
  HWND composite = ::GetParent(m_hWnd);
  int minimum = 0;
  int maximum = 0;
  ::SendMessage(composite, NEM_GETRANGE, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
  const int outOfRange = value < minimum || value > maximum;
  if (outOfRange != m_outOfRange) {
    m_outOfRange = outOfRange;
    Invalidate(TRUE);
  }
  // Short of the range on the side where more digits lead into it ("5" on
  // the way to "50" above a minimum of 10) the entry is unfinished: the
  // value stays until the field is left. Past the range on the other side,
  // no further digit brings it back: the nearest bound holds at once.
  const bool unfinished = value >= 0 ? value < minimum : value > maximum;
  if (!unfinished)
    ::SendMessage(composite, NEM_SETPOS, kNumericEditTyped, static_cast<LPARAM>(value));
}

void CNeEdit::OnKillFocus()
{
  ::PostMessage(m_hWnd, ShowHeldValueMessage(), 0, 0);
}

LRESULT CNeEdit::OnShowHeldValue(WPARAM, LPARAM)
{
  ShowHeldValue();
  return 0;
}

void CNeEdit::ShowHeldValue()
{
  // The entry is done: one left unfinished takes its nearest bound now, and
  // the field then reads the value in use.
  HWND composite = ::GetParent(m_hWnd);
  CString text;
  GetWindowText(text);
  const bool number = !text.IsEmpty() && text != "-";
  if (number)
    ::SendMessage(composite, NEM_SETPOS, kNumericEditTyped, static_cast<LPARAM>(numeric_range::ReadNumber(text)));
  if (!::IsWindow(m_hWnd))
    return;
  const int held = static_cast<int>(::SendMessage(composite, NEM_GETPOS, 0, 0));
  if (number && numeric_range::ReadNumber(text) == held)
    return;
  text.Format("%d", held);
  SetWindowText(text);
  SendMessage(EM_SETSEL, static_cast<WPARAM>(text.GetLength()), text.GetLength());
  SendMessage(EM_SCROLLCARET);
}

HBRUSH CNeEdit::CtlColor(CDC* dc, UINT)
{
  dc->SetBkMode(TRANSPARENT);
  return m_outOfRange ? m_outOfRangeBrush : nullptr;
}

const MessageMap& CNeEdit::ClassMessageMap()
{
  static const MessageMap map{
      CEdit::ClassMessageMap(),
      {
          CharEntry(&CNeEdit::OnChar),
          KeyDownEntry(&CNeEdit::OnKeyDown),
          ControlReflectEntry(EN_CHANGE, &CNeEdit::OnChange),
          ControlReflectEntry(EN_KILLFOCUS, &CNeEdit::OnKillFocus),
          RegisteredMessageEntry(ShowHeldValueMessage(), &CNeEdit::OnShowHeldValue),
          CtlColorReflectEntry(&CNeEdit::CtlColor),
      },
  };
  return map;
}
