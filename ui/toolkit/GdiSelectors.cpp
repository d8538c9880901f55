/*
 * A constructor selects an object into the DC and keeps the one it replaced; the destructor
 * selects that one back before deleting what the constructor made, since GDI objects must not be
 * deleted while selected. Selectors on one DC must therefore end in reverse order, as nested
 * scopes do.
 */
#include "ui/toolkit/GdiSelectors.h"

#include "platform/gdi/Gdi.h"

namespace {

constexpr COLORREF kNullBrush = 0xFFFFFFFF;
constexpr COLORREF kKeepColor = 0xFF000000;

} // namespace

CPenSelector::CPenSelector(HDC dc, COLORREF color)
    : m_dc(dc), m_pen(CreatePen(PS_SOLID, 1, color)), m_old(SelectObject(dc, m_pen))
{
}

CPenSelector::~CPenSelector()
{
  if (m_old)
    SelectObject(m_dc, m_old);
  DeleteObject(m_pen);
}

// A stock object is not the program's to delete, so m_brush stays null for the null brush and the
// destructor skips the deletion.
CBrushSelector::CBrushSelector(HDC dc, COLORREF color)
    : m_dc(dc), m_brush(color == kNullBrush ? nullptr : CreateSolidBrush(color)),
      m_old(SelectObject(dc, m_brush ? static_cast<HGDIOBJ>(m_brush) : GetStockObject(NULL_BRUSH)))
{
}

CBrushSelector::~CBrushSelector()
{
  if (m_old)
    SelectObject(m_dc, m_old);
  if (m_brush)
    DeleteObject(m_brush);
}

CFontSelector::CFontSelector(HDC dc, int stockObject, COLORREF textColor)
    : m_dc(dc), m_old(SelectObject(dc, GetStockObject(stockObject))), m_colorSet(textColor != kKeepColor)
{
  if (m_colorSet)
    m_oldColor = SetTextColor(dc, textColor);
}

CFontSelector::~CFontSelector()
{
  if (m_old)
    SelectObject(m_dc, m_old);
  if (m_colorSet)
    SetTextColor(m_dc, m_oldColor);
}

CBoldFontSelector::CBoldFontSelector(HDC dc, bool bold) : m_dc(dc)
{
  LOGFONT font{};
  // When the font cannot be read or already has the weight, m_font and m_old stay null and the
  // destructor does nothing.
  if (GetObject(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font) == 0)
    return;
  const LONG wanted = bold ? FW_BOLD : FW_NORMAL;
  if (font.lfWeight == wanted)
    return;
  font.lfWeight = wanted;
  m_font = CreateFontIndirect(&font);
  if (m_font)
    m_old = SelectObject(dc, m_font);
}

CBoldFontSelector::~CBoldFontSelector()
{
  if (m_old)
    SelectObject(m_dc, m_old);
  if (m_font)
    DeleteObject(m_font);
}
