/*
 * Shows a marked-up text in a host window through a drawer of its own. Setting or loading a text
 * only stores it and clears the measured flag; painting measures when the flag is clear, then
 * places and draws the text. That drawing also renews the drawer's link rectangles, which the
 * mouse handlers look up, so no link is found before the first paint.
 */
#include "ui/toolkit/HtmlHostWnd.h"

#include "platform/afx/Dc.h"
#include "platform/base/ResourceTable.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"

#include <string>

void CHtmlHostWnd::SetText(const CString& text)
{
  m_text = text;
  m_measured = false;
  if (m_hWnd)
    Invalidate(TRUE);
}

bool CHtmlHostWnd::LoadHtmlResource(UINT id)
{
  HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id)), RT_HTML);
  if (!resource)
    return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded)
    return false;
  const void* bytes = LockResource(loaded);
  if (!bytes)
    return false;
  // The resource's bytes and no more: it need not end in a zero.
  m_text = CString(std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, resource)));
  m_measured = false;
  return true;
}

void CHtmlHostWnd::Draw(CDC* dc)
{
  if (!m_measured) {
    // The parent repaints under the text once per text.
    ::SendMessage(::GetParent(m_hWnd), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc->GetSafeHdc()), 0);
    const SIZE size = m_drawer.Measure(dc->GetSafeHdc(), m_text);
    m_measuredWidth = size.cx;
    m_measuredHeight = size.cy;
    m_measured = true;
  }
  RECT client{};
  GetClientRect(&client);
  int x = 0;
  int y = 0;
  if (m_alignment == 0) {
    // A client height of 100 and a text 40 high give 30; a text 140 high gives -20, which cuts off
    // as much above as below.
    y = (client.bottom - m_measuredHeight) / 2;
  } else if (m_alignment == 2) {
    x = (client.right - m_measuredWidth) / 2;
    y = (client.bottom - m_measuredHeight) / 2;
  }
  m_drawer.Draw(dc->GetSafeHdc(), m_text, RECT{x, y, x + m_measuredWidth, y + m_measuredHeight});
}

void CHtmlHostWnd::OnLButtonDown(UINT, CPoint point)
{
  m_drawer.OnLButtonDown(point);
  Default();
}

BOOL CHtmlHostWnd::OnSetCursor(CWnd*, UINT, UINT)
{
  POINT point{};
  ::GetCursorPos(&point);
  // The link rectangles are in client coordinates, the cursor position in screen ones.
  ScreenToClient(&point);
  // A link without a target also answers 0 and so shows the arrow.
  if (!m_drawer.OnSetCursor(point))
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

const MessageMap& CHtmlHostWnd::ClassMessageMap()
{
  static const MessageMap map{
      CHostWnd::ClassMessageMap(),
      {
          LButtonDownEntry(&CHtmlHostWnd::OnLButtonDown),
          SetCursorEntry(&CHtmlHostWnd::OnSetCursor),
      },
  };
  return map;
}
