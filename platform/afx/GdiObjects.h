// Wrappers of GDI objects. An object made through a wrapper (CreatePen,
// LoadBitmap, ...) or handed to Attach belongs to it and is deleted with it;
// Detach lets go without deleting. The wrapper a DC answers for an object it
// held that no wrapper owns is a temporary one (Temporaries.h), which never
// deletes its object.
#pragma once

#include "platform/afx/Temporaries.h"
#include "platform/gdi/Gdi.h"

class CGdiObject {
public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // FALSE when this wrapper already holds an object or `object` is null.
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  // Deletes the object held; FALSE when there is none or GDI refuses (the
  // object is still selected into a DC, and then stays held).
  BOOL DeleteObject();
  int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
  BOOL CreateStockObject(int index);

  // The wrapper that owns `object`, else a temporary CGdiObject; null for a
  // null handle.
  static CGdiObject* FromHandle(HGDIOBJ object);

  HGDIOBJ m_hObject = nullptr;

protected:
  // The wrapper that owns `object`, or null.
  static CGdiObject* FromHandlePermanent(HGDIOBJ object);
  template <class T> static T* FromHandleAs(HGDIOBJ object);

private:
  // Stock objects are shared: the wrapper holds them without owning them.
  bool owned_ = false;
};

class CPen : public CGdiObject {
public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
  BOOL CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  BOOL CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
  // The system colour brushes are shared; the wrapper does not delete them.
  BOOL CreateSysColorBrush(int index);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
public:
  BOOL CreateFontIndirect(const LOGFONT* logFont) { return Attach(::CreateFontIndirect(logFont)); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
public:
  BOOL LoadBitmap(UINT id) { return Attach(::LoadBitmap(nullptr, id)); }
  BOOL CreateCompatibleBitmap(HDC dc, int width, int height)
  {
    return Attach(::CreateCompatibleBitmap(dc, width, height));
  }
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
  {
    return Attach(::CreateBitmap(width, height, planes, bitCount, bits));
  }
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP bitmap);
};

class CPalette : public CGdiObject {
public:
  BOOL CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
  operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
  static CPalette* FromHandle(HPALETTE palette);
};
