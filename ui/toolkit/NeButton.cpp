#include "ui/toolkit/NeButton.h"

#include "platform/win/Input.h"
#include "ui/toolkit/NumericEditMessages.h"
#include "ui/toolkit/ThemeAccess.h"

CNeButton::CNeButton()
{
  SetThemesEnabled(true);
}

void CNeButton::OnLButtonDown(UINT, CPoint)
{
  // The press is the button's own: no default processing, so no click.
  if (m_captured) {
    m_captured = 0;
    ReleaseCapture();
  }
  m_hot = 0;
  m_pressed = 1;
  HWND self = m_hWnd;
  ::SendMessage(::GetParent(self), NEM_SHOWPOPUP, 0, 0);
  if (!StillAttached(self, this))
    return;
  SendMessage(BM_SETSTATE, TRUE);
  Invalidate(FALSE);
  UpdateWindow();
  // The pressed picture stays until the next paint: the popup's end.
  m_pressed = 0;
}

void CNeButton::OnMouseMove(UINT, CPoint point)
{
  if (ThemesInUse()) {
    RECT client{};
    GetClientRect(&client);
    const bool inside = PtInRect(&client, point) != FALSE;
    if (inside && !m_hot) {
      m_hot = 1;
      if (!m_captured) {
        m_captured = 1;
        SetCapture();
      }
      Invalidate(TRUE);
    } else if (!inside && m_hot) {
      m_hot = 0;
      if (m_captured) {
        m_captured = 0;
        ReleaseCapture();
      }
      Invalidate(TRUE);
    }
  }
  Default();
}

void CNeButton::OnCaptureChanged(CWnd* taker)
{
  // Another window took the capture (a popup, a dialog cancelling modes):
  // the pointer is no longer followed, so the button is no longer hot.
  if (m_captured && taker != this) {
    m_captured = 0;
    m_hot = 0;
    Invalidate(TRUE);
  }
  Default();
}

LRESULT CNeButton::OnSetStyle(WPARAM wParam, LPARAM lParam)
{
  // Never the default button's look.
  return DefWindowProc(BM_SETSTYLE, wParam & ~static_cast<WPARAM>(BS_DEFPUSHBUTTON), lParam);
}

void CNeButton::DrawItem(LPDRAWITEMSTRUCT item)
{
  const int state = m_hot                              ? PBS_HOT
                    : m_pressed                        ? PBS_PRESSED
                    : (item->itemState & ODS_DISABLED) ? PBS_DISABLED
                                                       : PBS_NORMAL;
  DrawThemedDropButton(item->hDC, state, item->rcItem);
}

const MessageMap& CNeButton::ClassMessageMap()
{
  static const MessageMap map{
      CButton::ClassMessageMap(),
      {
          LButtonDownEntry(&CNeButton::OnLButtonDown),
          MouseMoveEntry(&CNeButton::OnMouseMove),
          CaptureChangedEntry(&CNeButton::OnCaptureChanged),
          MessageEntry(BM_SETSTYLE, &CNeButton::OnSetStyle),
      },
  };
  return map;
}
