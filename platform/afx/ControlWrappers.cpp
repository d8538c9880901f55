#include "platform/afx/ControlWrappers.h"

#include "platform/afx/Temporaries.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace {

// Reads an entry's text through the control's length and text messages,
// never past the length it gave.
void ReadEntry(HWND control, UINT lengthMessage, UINT textMessage, int index, CString& text)
{
  text.Empty();
  auto length = static_cast<int>(::SendMessage(control, lengthMessage, static_cast<WPARAM>(index), 0));
  if (length <= 0)
    return;
  char* buffer = text.GetBufferSetLength(length);
  auto got = static_cast<int>(
      ::SendMessage(control, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  text.ReleaseBuffer(got < 0 ? 0 : got);
}

} // namespace

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
  return CWnd::CreateEx(0, kButtonClass, caption, style | WS_CHILD, rect, parent, id);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  if (message != WM_DRAWITEM)
    return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  *result = TRUE;
  return TRUE;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
  return CWnd::CreateEx(0, kEditClass, "", style | WS_CHILD, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL)
{
  ::SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void CEdit::GetSel(int& start, int& end) const
{
  DWORD first = 0;
  DWORD last = 0;
  ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
  start = static_cast<int>(first);
  end = static_cast<int>(last);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
  return CWnd::CreateEx(0, kListBoxClass, "", style | WS_CHILD, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const
{
  ReadEntry(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
  return CWnd::CreateEx(0, kComboBoxClass, "", style | WS_CHILD, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const
{
  ReadEntry(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
  return CWnd::CreateEx(0, "ScrollBar", "", style | WS_CHILD, rect, parent, id);
}

CScrollBar* CScrollBar::FromHandle(HWND window)
{
  if (!window)
    return nullptr;
  if (CWnd* object = FromHandlePermanent(window); object && object->IsKindOf(RUNTIME_CLASS(CScrollBar)))
    return static_cast<CScrollBar*>(object);
  static const char kind = 0;
  return afx::TemporaryFor<CScrollBar>(
      &kind, window,
      [](const void* handle) {
        auto* object = new CScrollBar;
        object->m_hWnd = static_cast<HWND>(const_cast<void*>(handle));
        return object;
      },
      [](CScrollBar* object) {
        object->m_hWnd = nullptr;
        delete object;
      });
}

CScrollBar* AfxScrollBarFromHandle(HWND window)
{
  return CScrollBar::FromHandle(window);
}
