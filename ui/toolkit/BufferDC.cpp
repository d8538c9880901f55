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
  // A rectangle that ends left of or above the origin has nothing to buffer;
  // the stock bitmap of a new DC then takes the drawing and shows none of it.
  if (m_rect.right > 0 && m_rect.bottom > 0) {
    m_bitmap = ::CreateCompatibleBitmap(target, m_rect.right, m_rect.bottom);
    if (m_bitmap)
      m_oldBitmap = ::SelectObject(memory, m_bitmap);
  }
  ::ExcludeClipRect(memory, 0, 0, m_rect.right, m_rect.top);
  ::ExcludeClipRect(memory, 0, m_rect.top, m_rect.left, m_rect.bottom);
}

CBufferDC::~CBufferDC()
{
  HDC memory = Detach();
  if (!memory)
    return;
  if (m_oldBitmap) {
    ::BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, memory,
             m_rect.left, m_rect.top, SRCCOPY);
    ::SelectObject(memory, m_oldBitmap);
  }
  if (m_bitmap)
    ::DeleteObject(m_bitmap);
  ::DeleteDC(memory);
}
