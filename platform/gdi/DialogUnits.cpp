/*
 * Turns a dialog template's font and rectangles into pixels: TemplateFont describes the font,
 * FontBaseUnits measures a created font on a temporary memory DC, and DialogRectToPixels scales by
 * the result.
 */
#include "platform/gdi/DialogUnits.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"

#include <cstdio>

namespace gdi {

LOGFONT TemplateFont(int points, const char* face, int weight, bool italic)
{
  LOGFONT lf{};
  lf.lfHeight = -MulDiv(points, 96, 72);
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face ? face : "");
  return lf;
}

bool FontBaseUnits(HFONT font, DialogBaseUnits* units)
{
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc)
    return false;
  HGDIOBJ old = SelectObject(dc, font);
  bool ok = false;
  if (old) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    TEXTMETRIC tm{};
    if (GetTextExtentPoint32(dc, kAlphabet, 52, &size) && GetTextMetrics(dc, &tm)) {
      // The width of 52 letters over 26 is twice the average, so adding 1 rounds the halving: 291
      // / 26 = 11, then 12 / 2 = 6.
      units->x = (size.cx / 26 + 1) / 2;
      units->y = tm.tmHeight;
      ok = true;
    }
    // Puts the old font back, so the caller's font is no longer selected when the DC goes.
    SelectObject(dc, old);
  }
  DeleteDC(dc);
  return ok;
}

RECT DialogRectToPixels(const RECT& r, const DialogBaseUnits& units)
{
  return RECT{MulDiv(r.left, units.x, 4), MulDiv(r.top, units.y, 8), MulDiv(r.right, units.x, 4),
              MulDiv(r.bottom, units.y, 8)};
}

} // namespace gdi
