// The drawer's PNG pictures and browser, from the imaging and web libraries.
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/pixel/ImageBlit.h"
#include "imaging/pixel/LayerBlend.h"
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/PackedDib.h"
#include "web/WebFunctions.h"

HBITMAP LoadPngOverButtonFace(unsigned resourceId, const char* file)
{
  // A nonzero resource id wins and `file` is then ignored. Any loader code other than 0 ends the
  // call before a GDI object exists.
  Image picture;
  const ErrorResult loaded = resourceId ? LoadPngResource(picture, resourceId) : LoadPngFile(nullptr, file, picture);
  if (loaded.GetCode() != 0)
    return nullptr;
  const int width = picture.GetWidth();
  const int height = picture.GetHeight();
  // Bounds both sides first, so that a huge picture does not cost two more full-size bitmaps.
  if (width <= 0 || height <= 0 || width > kMaxHtmlBitmapSide || height > kMaxHtmlBitmapSide)
    return nullptr;

  BITMAPINFO info = TopDown32BitInfo(width, height);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc)
    return nullptr;
  void* faceBits = nullptr;
  void* resultBits = nullptr;
  HBITMAP face = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &faceBits, nullptr, 0);
  HBITMAP result = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &resultBits, nullptr, 0);
  bool drawn = false;
  if (face && result) {
    // The face colour under the picture, then the picture blended over it
    // into the bitmap handed out.
    HGDIOBJ old = SelectObject(dc, face);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, result);
    drawn = DrawImageAlpha(dc, face, picture, 255, kBlendNormal, 0, 0, 0, 0);
    // `result` must be out of the DC before the code below may delete it, as GDI does not delete a
    // selected bitmap.
    SelectObject(dc, old);
  }
  DeleteDC(dc);
  if (face)
    DeleteObject(face);
  // Covers a failed blend as well as the case where only one bitmap could be made; the caller gets
  // a drawn bitmap or null.
  if (!drawn && result) {
    DeleteObject(result);
    result = nullptr;
  }
  return result;
}

// The parameter is ignored and only fits the signature of findBrowserCommand.
std::string FindDesktopBrowser(const char*)
{
  std::string command;
  return FindBrowserCommand(command);
}
