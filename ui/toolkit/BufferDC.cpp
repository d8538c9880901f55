#include "ui/toolkit/BufferDC.h"

#include "platform/gdi/Gdi.h"

CBufferDC::CBufferDC(HDC target, const RECT& rect) : m_target(target), m_rect(rect)
{
  if (IsRectEmpty(&m_rect))
    ::GetClipBox(target, &m_rect);
  HDC memory = ::CreateCompatibleDC(target);
  if (!memory)
    return;
  Attach(memory);
  // The bitmap holds the rectangle alone and the viewport puts it where the
  // target has it: drawing above, left of, right of or below the rectangle
  // falls outside the bitmap and is lost.
  if (!IsRectEmpty(&m_rect)) {
    m_bitmap = ::CreateCompatibleBitmap(target, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    if (m_bitmap)
      m_oldBitmap = ::SelectObject(memory, m_bitmap);
  }
  ::SetViewportOrgEx(memory, -m_rect.left, -m_rect.top, nullptr);
}

CBufferDC::~CBufferDC()
{
  HDC memory = Detach();
  if (!memory)
    return;
  if (m_oldBitmap) {
    ::SetViewportOrgEx(memory, 0, 0, nullptr);
    ::BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, memory, 0, 0,
             SRCCOPY);
    ::SelectObject(memory, m_oldBitmap);
  }
  if (m_bitmap)
    ::DeleteObject(m_bitmap);
  ::DeleteDC(memory);
}
