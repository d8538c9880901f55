/*
 * Wraps a device context handle and the GDI calls made on it. Each CDC holds one handle in m_hDC,
 * and created_ records whether the object made it and must delete it. Selection calls pass through
 * SelectHandle and turn the object that was replaced into a wrapper. The three window DCs fill
 * m_hDC in their constructors and hand it back in their destructors with the matching call,
 * leaving the base destructor nothing to delete.
 */
#include "platform/afx/Dc.h"

#include "platform/afx/Wnd.h"

CDC::~CDC()
{
  if (created_)
    DeleteDC();
}

BOOL CDC::Attach(HDC dc)
{
  if (m_hDC || !dc)
    return FALSE;
  m_hDC = dc;
  return TRUE;
}

HDC CDC::Detach()
{
  HDC dc = m_hDC;
  m_hDC = nullptr;
  // Whoever takes the handle also takes over the duty to delete it.
  created_ = false;
  return dc;
}

CDC* AfxDCFromHandle(HDC dc)
{
  return CDC::FromHandle(dc);
}

CDC* CDC::FromHandle(HDC dc)
{
  if (!dc)
    return nullptr;
  // Only the address of this static is passed on; its value is not read here.
  static const char kind = 0;
  return afx::TemporaryFor<CDC>(
      &kind, dc,
      [](const void* handle) {
        auto* object = new CDC;
        object->m_hDC = static_cast<HDC>(const_cast<void*>(handle));
        return object;
      },
      [](CDC* object) {
        // The wrapper only borrows the handle, so it lets go of it before it is deleted.
        object->Detach();
        delete object;
      });
}

BOOL CDC::CreateCompatibleDC(CDC* like)
{
  if (m_hDC)
    return FALSE;
  // A null `like` gives a memory DC compatible with the screen. On failure the object stays empty
  // and can be used again.
  m_hDC = ::CreateCompatibleDC(like ? like->m_hDC : nullptr);
  created_ = m_hDC != nullptr;
  return created_ ? TRUE : FALSE;
}

BOOL CDC::DeleteDC()
{
  if (!m_hDC)
    return FALSE;
  BOOL deleted = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  created_ = false;
  return deleted;
}

HGDIOBJ CDC::SelectHandle(const CGdiObject* object)
{
  // A null wrapper, or one without a handle, leaves the DC's selection as it is and yields null.
  return object && object->m_hObject ? ::SelectObject(m_hDC, object->m_hObject) : nullptr;
}

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
  return CGdiObject::FromHandle(SelectHandle(object));
}

CPen* CDC::SelectObject(CPen* pen)
{
  // The cast holds because GDI returns the replaced object of the same kind as the one selected.
  return CPen::FromHandle(static_cast<HPEN>(SelectHandle(pen)));
}

CBrush* CDC::SelectObject(CBrush* brush)
{
  return CBrush::FromHandle(static_cast<HBRUSH>(SelectHandle(brush)));
}

CFont* CDC::SelectObject(CFont* font)
{
  return CFont::FromHandle(static_cast<HFONT>(SelectHandle(font)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
  return CBitmap::FromHandle(static_cast<HBITMAP>(SelectHandle(bitmap)));
}

CGdiObject* CDC::SelectStockObject(int index)
{
  HGDIOBJ stock = ::GetStockObject(index);
  return CGdiObject::FromHandle(stock ? ::SelectObject(m_hDC, stock) : nullptr);
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground)
{
  if (!palette || !palette->m_hObject)
    return nullptr;
  return CPalette::FromHandle(::SelectPalette(m_hDC, *palette, forceBackground));
}

CPoint CDC::SetViewportOrg(int x, int y)
{
  POINT previous{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &previous);
  return previous;
}

CPoint CDC::GetViewportOrg() const
{
  POINT origin{0, 0};
  ::GetViewportOrgEx(m_hDC, &origin);
  return origin;
}

CPoint CDC::MoveTo(int x, int y)
{
  POINT previous{0, 0};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour)
{
  HBRUSH brush = ::CreateSolidBrush(colour);
  if (!brush)
    return;
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF colour)
{
  // A negative extent reaches back from (x, y), as the frame below uses.
  CRect rect(x, y, x + width, y + height);
  // With x = 10 and width = -1 the edges are 10 and 9; swapped to 9 and 10 they fill column 9,
  // since FillRect leaves out the right and bottom edges.
  rect.NormalizeRect();
  FillSolidRect(&rect, colour);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight)
{
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight)
{
  // For a 10 by 10 frame at (0, 0), the top and left strips cover pixels 0 to 8 and the right and
  // bottom strips 0 to 9, so the top-right and bottom-left corners take `bottomRight`.
  FillSolidRect(x, y, width - 1, 1, topLeft);
  FillSolidRect(x, y, 1, height - 1, topLeft);
  FillSolidRect(x + width, y, -1, height, bottomRight);
  FillSolidRect(x, y + height, width, -1, bottomRight);
}

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count)
{
  return ::TextOut(m_hDC, x, y, text, count);
}

int CDC::DrawText(LPCSTR text, int count, RECT* rect, UINT format)
{
  return ::DrawText(m_hDC, text, count, rect, format);
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const
{
  SIZE size{0, 0};
  ::GetTextExtentPoint32(m_hDC, text, count, &size);
  return size;
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
  // If BeginPaint gives no DC, Attach refuses the null and the destructor skips EndPaint.
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
  if (m_hDC) {
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
  }
}

// The window handle is copied, so the release names the same window even if the wrapper has
// changed since.
CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
  Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
  if (m_hDC)
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
  Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
  if (m_hDC)
    ::ReleaseDC(m_hWnd, Detach());
}
