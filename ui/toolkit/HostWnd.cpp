/*
 * Puts a host window where a dialog template has a placeholder, and turns WM_PAINT into a call of
 * the derived class's Draw.
 */
#include "ui/toolkit/HostWnd.h"

#include "platform/afx/Dc.h"

bool CHostWnd::CreateOverPlaceholder(UINT id, CWnd* parent, DWORD style, DWORD exStyle)
{
  if (!parent || !parent->GetSafeHwnd())
    return false;
  HWND placeholder = ::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id));
  if (!placeholder)
    return false;
  // Style and rectangle have to be read while the placeholder still exists; destroying it also
  // frees the id for the host.
  const auto placeholderStyle = static_cast<DWORD>(::GetWindowLong(placeholder, GWL_STYLE));
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  ::DestroyWindow(placeholder);
  parent->ScreenToClient(&rect);
  LPCSTR windowClass = AfxRegisterWndClass(CS_DBLCLKS);
  return CreateEx(exStyle, windowClass, "", style | placeholderStyle | WS_CHILD, rect, parent, id) != FALSE;
}

void CHostWnd::OnPaint()
{
  // Constructing the CPaintDC validates the window; without it WM_PAINT would keep coming, even
  // when Draw has nothing to draw.
  CPaintDC dc(this);
  Draw(&dc);
}

const MessageMap& CHostWnd::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          PaintEntry(&CHostWnd::OnPaint),
      },
  };
  return map;
}
