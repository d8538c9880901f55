/*
 * Creates, looks up and describes GDI objects, and supplies the shared stock and system-colour
 * ones. Handles are raw addresses of objects owned through shared pointers: new pens, brushes and
 * fonts go through gdi::Register, while shared ones are built on first use and held in function
 * statics. Selecting and deleting are passed on to the gdi layer. Creation calls turn running out
 * of memory into a null handle, so callers only have to test the result.
 */
#include "platform/gdi/GdiObjects.h"

#include "platform/gdi/Fonts.h"
#include "platform/gdi/ObjectTable.h"
#include "platform/gdi/SystemColours.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace gdi {

namespace {

// Returns a font object even when no face could be loaded, so the stock handle is never null for
// that reason; code that draws with it has to allow for a null face.
std::shared_ptr<FontObject> MakeStockFont(const char* face, LONG height, LONG weight)
{
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Cuts a name longer than 31 bytes and always terminates it.
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  std::string error;
  std::shared_ptr<const FontFace> resolved = FontFace::Get(lf, &error);
  // Text needs the fonts; without them every later text call would quietly
  // draw nothing, so say what is missing once.
  if (!resolved)
    std::fprintf(stderr, "quillix: %s\n", error.c_str());
  return MakeStock(std::make_shared<FontObject>(lf, std::move(resolved)));
}

} // namespace

// The static makes one object on the first call, so the handle stays the same and a missing font
// is reported once. "System" has no row in the family table and so becomes the sans family.
std::shared_ptr<FontObject> StockSystemFont()
{
  static const std::shared_ptr<FontObject> font = MakeStockFont("System", -13, FW_BOLD);
  return font;
}

std::shared_ptr<FontObject> StockGuiFont()
{
  static const std::shared_ptr<FontObject> font = MakeStockFont("MS Shell Dlg", -11, FW_NORMAL);
  return font;
}

} // namespace gdi

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
  return gdi::SelectInto(dc, object);
}

BOOL DeleteObject(HGDIOBJ object)
{
  return gdi::DeleteGdiObject(object) ? TRUE : FALSE;
}

// The raw pointers stay valid after the temporary shared pointers go, because the owners keep the
// stock objects alive.
HGDIOBJ GetStockObject(int index)
{
  switch (index) {
  case WHITE_BRUSH:
    return gdi::StockWhiteBrush().get();
  case NULL_BRUSH:
    return gdi::StockNullBrush().get();
  case BLACK_PEN:
    return gdi::StockBlackPen().get();
  case SYSTEM_FONT:
    return gdi::StockSystemFont().get();
  case DEFAULT_PALETTE:
    return gdi::StockPalette().get();
  case DEFAULT_GUI_FONT:
    return gdi::StockGuiFont().get();
  default:
    return nullptr;
  }
}

// The selection's references end with this call, so the returned handle does not keep the object
// alive by itself.
HGDIOBJ GetCurrentObject(HDC dc, UINT kind)
{
  const gdi::DcSelection selection = gdi::CurrentSelection(dc);
  if (!selection.dc)
    return nullptr;
  switch (kind) {
  case OBJ_PEN:
    return selection.pen.get();
  case OBJ_BRUSH:
    return selection.brush.get();
  case OBJ_PAL:
    return selection.palette.get();
  case OBJ_FONT:
    return selection.font.get();
  case OBJ_BITMAP:
    return selection.dc->bitmap.get();
  default:
    return nullptr;
  }
}

namespace {

// The shared size rule of GetObject: a null out asks for the size and ignores the size argument, a
// short buffer gets 0 with nothing written, and a longer one is filled only up to the structure.
// For a LOGFONT, 60 or more writes 60 bytes and 59 writes none.
template <class T> int CopyOut(const T& value, int size, LPVOID out)
{
  constexpr int kSize = static_cast<int>(sizeof(T));
  if (!out)
    return kSize;
  if (size < kSize)
    return 0;
  std::memcpy(out, &value, sizeof value);
  return kSize;
}

} // namespace

int GetObject(HGDIOBJ object, int size, LPVOID out)
{
  // Holding the shared pointer keeps the object alive while it is read, even if its handle is
  // deleted meanwhile.
  std::shared_ptr<gdi::GdiObject> found = gdi::FindObject(object);
  if (!found)
    return 0;
  // The kind decides which static_cast is valid, so it must always agree with the object's real
  // type.
  switch (found->kind) {
  case gdi::ObjectKind::Bitmap: {
    const auto& bitmap = static_cast<const gdi::BitmapObject&>(*found);
    if (!bitmap.surface)
      return 0;
    gdi::Surface& surface = *bitmap.surface;
    BITMAP result{};
    result.bmType = 0;
    result.bmWidth = surface.Width();
    result.bmHeight = surface.Height();
    result.bmWidthBytes = static_cast<LONG>(surface.Stride());
    result.bmPlanes = 1;
    result.bmBitsPixel = static_cast<WORD>(surface.BitCount());
    result.bmBits = bitmap.dibSection ? surface.Bits() : nullptr;
    return CopyOut(result, size, out);
  }
  case gdi::ObjectKind::Font:
    return CopyOut(static_cast<const gdi::FontObject&>(*found).logFont, size, out);
  case gdi::ObjectKind::Pen: {
    const auto& pen = static_cast<const gdi::PenObject&>(*found);
    // The width travels in the x of a POINT, with y left at 0.
    return CopyOut(LOGPEN{static_cast<UINT>(pen.style), POINT{pen.width, 0}, pen.colour}, size, out);
  }
  case gdi::ObjectKind::Brush: {
    const auto& brush = static_cast<const gdi::BrushObject&>(*found);
    return CopyOut(LOGBRUSH{brush.hollow ? BS_NULL : BS_SOLID, brush.colour, 0}, size, out);
  }
  default:
    return 0;
  }
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
  if (style < PS_SOLID || style > PS_DASHDOTDOT)
    return nullptr;
  // Both the allocation and the registration can throw, so both sit inside the try.
  try {
    return static_cast<HPEN>(gdi::Register(std::make_shared<gdi::PenObject>(style, width < 1 ? 1 : width, colour)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
  try {
    return static_cast<HBRUSH>(gdi::Register(std::make_shared<gdi::BrushObject>(false, colour)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

DWORD GetSysColor(int index)
{
  return index >= COLOR_SCROLLBAR && index <= COLOR_INFOBK ? gdi::SchemeColour(index) : 0;
}

HBRUSH GetSysColorBrush(int index)
{
  // Checked before the array is touched, since the index is used on it directly.
  if (index < COLOR_SCROLLBAR || index > COLOR_INFOBK)
    return nullptr;
  // One brush for each index from COLOR_SCROLLBAR to COLOR_INFOBK, 0 to 24, so the 25 must grow
  // with that range. The colours are read when the first brush is asked for and kept from then on.
  static const std::array<std::shared_ptr<gdi::BrushObject>, 25> brushes = [] {
    std::array<std::shared_ptr<gdi::BrushObject>, 25> all;
    for (int i = 0; i < 25; ++i)
      all[static_cast<std::size_t>(i)] =
          gdi::MakeStock(std::make_shared<gdi::BrushObject>(false, gdi::SchemeColour(i)));
    return all;
  }();
  // The handle type is unrelated to BrushObject, so the cast has to pass through void*.
  return static_cast<HBRUSH>(static_cast<void*>(brushes[static_cast<std::size_t>(index)].get()));
}

// The face is resolved first, so no object is registered for a font that cannot be loaded. The
// object keeps the caller's LOGFONT with its original face name, which GetObject later gives back,
// while drawing uses the mapped face. The error text is dropped, leaving null as the only sign.
HFONT CreateFontIndirect(const LOGFONT* logFont)
{
  if (!logFont)
    return nullptr;
  std::string error;
  std::shared_ptr<const gdi::FontFace> face = gdi::FontFace::Get(*logFont, &error);
  if (!face)
    return nullptr;
  try {
    return static_cast<HFONT>(gdi::Register(std::make_shared<gdi::FontObject>(*logFont, std::move(face))));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
