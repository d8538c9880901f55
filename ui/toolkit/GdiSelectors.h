// Drawing objects selected into a DC for the life of a selector, which puts
// back what the DC held before and deletes what it made.
#pragma once

#include "platform/gdi/GdiTypes.h"

// A one-pixel solid pen.
class CPenSelector {
public:
  CPenSelector(HDC dc, COLORREF color);
  ~CPenSelector();
  CPenSelector(const CPenSelector&) = delete;
  CPenSelector& operator=(const CPenSelector&) = delete;

private:
  HDC m_dc;
  HPEN m_pen;
  HGDIOBJ m_old;
};

// A solid brush, or the stock null brush for the colour 0xFFFFFFFF.
class CBrushSelector {
public:
  CBrushSelector(HDC dc, COLORREF color);
  ~CBrushSelector();
  CBrushSelector(const CBrushSelector&) = delete;
  CBrushSelector& operator=(const CBrushSelector&) = delete;

private:
  HDC m_dc;
  HBRUSH m_brush;
  HGDIOBJ m_old;
};

// A stock font, and a text colour unless it is 0xFF000000.
class CFontSelector {
public:
  CFontSelector(HDC dc, int stockObject, COLORREF textColor);
  ~CFontSelector();
  CFontSelector(const CFontSelector&) = delete;
  CFontSelector& operator=(const CFontSelector&) = delete;

private:
  HDC m_dc;
  HGDIOBJ m_old;
  bool m_colorSet;
  COLORREF m_oldColor = 0;
};

// The DC's current font in bold (weight 700) or regular (400); a font is made
// only when the current weight is not the one wanted, and only a weight of
// exactly 700 counts as bold.
class CBoldFontSelector {
public:
  CBoldFontSelector(HDC dc, bool bold);
  ~CBoldFontSelector();
  CBoldFontSelector(const CBoldFontSelector&) = delete;
  CBoldFontSelector& operator=(const CBoldFontSelector&) = delete;

private:
  HDC m_dc;
  HFONT m_font = nullptr;
  HGDIOBJ m_old = nullptr;
};
