#include "ui/toolkit/NeEdit.h"

#include "platform/afx/Dc.h"
#include "platform/win/Input.h"
#include "ui/toolkit/NumericEditMessages.h"
#include "ui/toolkit/NumericRange.h"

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
  ::SendMessage(composite, NEM_SETPOS, 0, static_cast<LPARAM>(value));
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
          CtlColorReflectEntry(&CNeEdit::CtlColor),
      },
  };
  return map;
}
