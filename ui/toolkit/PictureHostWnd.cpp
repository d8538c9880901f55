/*
 * Keeps one picture and paints it whenever the host is drawn, at an offset worked out afresh from
 * the client size each time.
 */
#include "ui/toolkit/PictureHostWnd.h"

#include "imaging/core/ImageFile.h"
#include "platform/afx/Dc.h"

ErrorResult CPictureHostWnd::LoadBitmapResource(UINT id)
{
  m_image.Clear();
  return ::LoadBitmapResource(m_image, id);
}

ErrorResult CPictureHostWnd::SetImage(const Image& image)
{
  m_image = image;
  if (m_hWnd) {
    if (HDC dc = ::GetDC(m_hWnd)) {
      ::SendMessage(::GetParent(m_hWnd), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      ::ReleaseDC(m_hWnd, dc);
    }
    Invalidate(TRUE);
    UpdateWindow();
  }
  return ErrorResult();
}

void CPictureHostWnd::Draw(CDC* dc)
{
  if (!m_image.HasPixels())
    return;
  int x = 0;
  int y = 0;
  if (m_alignment == 2) {
    RECT client{};
    GetClientRect(&client);
    // Negative for a picture wider than the client: 160 pixels in a client of 100 start at -30,
    // which cuts 30 from each side.
    x = (client.right - m_image.GetWidth()) / 2;
    y = (client.bottom - m_image.GetHeight()) / 2;
  }
  // A picture that cannot be drawn leaves the host empty.
  m_image.Draw(dc->GetSafeHdc(), x, y).GetCode();
}
