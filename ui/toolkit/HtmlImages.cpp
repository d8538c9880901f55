/*
 * Lays out one picture element of the markup: an icon, a PNG, a bitmap, or one cell cut from a
 * strip of pictures. The same routine serves both passes: it loads the picture and works out its
 * box, then either raises the current line's height or records a link rectangle and paints. Both
 * passes advance by that box, so measured and drawn lines agree. The picture is loaded anew each
 * time and released before the routine returns.
 */
#include "platform/gdi/Gdi.h"
#include "platform/win/SystemMetrics.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/HtmlText.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

// Only regular files are opened: a FIFO or a device named in a title would
// block the paint.
bool IsRegularFile(const std::string& path)
{
  struct stat info {};
  // Symbolic links are followed, so one that leads to a regular file passes.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool InRange(std::int64_t width, std::int64_t height)
{
  // Sides come in as 64-bit values, so computed sizes can be tested before they are narrowed to
  // int.
  return width > 0 && height > 0 && width <= kMaxHtmlBitmapSide && height <= kMaxHtmlBitmapSide;
}

bool SizeOf(HBITMAP bitmap, int* width, int* height)
{
  BITMAP info{};
  if (!bitmap || !GetObject(bitmap, sizeof(info), &info))
    return false;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return true;
}

// A cx x cy cell of a strip or grid of pictures, as a bitmap of its own.
HBITMAP CopyCell(HBITMAP strip, int x, int y, int cx, int cy)
{
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  HBITMAP cell = CreateCompatibleBitmap(to, cx, cy);
  if (cell) {
    HGDIOBJ oldFrom = SelectObject(from, strip);
    HGDIOBJ oldTo = SelectObject(to, cell);
    BitBlt(to, 0, 0, cx, cy, from, x, y, SRCCOPY);
    // Both DCs get their first bitmaps back before they go, which leaves the strip and the cell
    // free for the caller to use and delete.
    SelectObject(to, oldTo);
    SelectObject(from, oldFrom);
  }
  DeleteDC(to);
  DeleteDC(from);
  return cell;
}

} // namespace

void CHtmlDrawer::LayoutImage(std::string_view name, std::string_view tag, std::string_view original)
{
  HtmlImageAttributes image;
  // The system's icon size is only a default: it is set before parsing so that the tag can
  // override it.
  image.cx = GetSystemMetrics(SM_CXICON);
  image.cy = GetSystemMetrics(SM_CYICON);
  ParseImageAttributes(tag, original, image);
  const bool hasFile = IsRegularFile(image.file);
  const bool isIcon = name == "icon";
  const bool isStrip = name == "ilst";

  // Modules named in markup are never loaded and a 32-bit number cannot
  // carry a handle of this build: `iddll` and `handle` sources draw nothing.
  HBITMAP bitmap = nullptr;
  HICON icon = nullptr;
  int naturalWidth = 0;
  int naturalHeight = 0;
  if (isIcon) {
    if (!InRange(image.cx, image.cy))
      return;
    if (image.idres > 0 && image.idres <= 0xFFFF)
      icon = static_cast<HICON>(LoadImage(nullptr, MAKEINTRESOURCE(static_cast<WORD>(image.idres)), IMAGE_ICON,
                                          image.cx, image.cy, 0));
    else if (hasFile)
      icon = static_cast<HICON>(LoadImage(nullptr, image.file.c_str(), IMAGE_ICON, image.cx, image.cy, LR_LOADFROMFILE));
    // GetIconInfo creates two bitmaps that belong to the caller, hence the deletions below.
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) {
      if (icon)
        DestroyIcon(icon);
      return;
    }
    // An icon's hot spot is its centre, so doubling it gives the size: 16 becomes 32. The cap
    // comes first, so an excessive value is not doubled.
    naturalWidth = static_cast<int>(std::min<DWORD>(info.xHotspot, kMaxHtmlBitmapSide)) * 2;
    naturalHeight = static_cast<int>(std::min<DWORD>(info.yHotspot, kMaxHtmlBitmapSide)) * 2;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  } else {
    if (name == "png") {
      if (HtmlDrawerServices services = GetHtmlDrawerServices(); services.loadPng) {
        // Only 1 to 65535 can be a resource id; anything else becomes 0 and leaves the file as the
        // source.
        const unsigned id = image.idres > 0 && image.idres <= 0xFFFF ? static_cast<unsigned>(image.idres) : 0;
        if (id || hasFile)
          bitmap = services.loadPng(id, id ? nullptr : image.file.c_str());
      }
    } else if (image.idres > 0 && image.idres <= 0xFFFF) {
      bitmap = static_cast<HBITMAP>(
          LoadImage(nullptr, MAKEINTRESOURCE(static_cast<WORD>(image.idres)), IMAGE_BITMAP, 0, 0, 0));
    } else if (hasFile) {
      bitmap = static_cast<HBITMAP>(
          LoadImage(nullptr, image.file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    }
    if (!bitmap || !SizeOf(bitmap, &naturalWidth, &naturalHeight)) {
      if (bitmap)
        DeleteObject(bitmap);
      return;
    }
    if (isStrip) {
      // A cell size of 0 would divide by zero: no cells, no room.
      const int columns = image.cx > 0 ? naturalWidth / image.cx : 0;
      const int rows = image.cy > 0 ? naturalHeight / image.cy : 0;
      const std::int64_t cells = std::int64_t{columns} * rows;
      if (columns == 0 || rows == 0 || image.index >= cells || !InRange(image.cx, image.cy)) {
        DeleteObject(bitmap);
        return;
      }
      // Cells count row by row: with 4 columns of 32 x 32 cells, index 5 is column 1 of row 1, so
      // the copy starts at (32, 32).
      HBITMAP cell = CopyCell(bitmap, (image.index % columns) * image.cx, (image.index / columns) * image.cy,
                              image.cx, image.cy);
      DeleteObject(bitmap);
      bitmap = cell;
      if (!bitmap)
        return;
      naturalWidth = image.cx;
      naturalHeight = image.cy;
    }
  }

  std::int64_t width = naturalWidth;
  std::int64_t height = naturalHeight;
  // Icons were already loaded at `cx` by `cy` and ignore `width` and `height`; for the others the
  // natural size is the base of those lengths.
  if (!isIcon) {
    width = ParseLength(image.width, naturalWidth, false);
    height = ParseLength(image.height, naturalHeight, false);
  }
  // Room for the shadow is kept when either the plain or the hot effects have one, so hovering
  // does not shift the rest of the line. A width of 64 with the default offset of 4 takes 68.
  const bool shadowBox = ((image.effects | image.hotEffects) & kHtmlEffectShadows) != 0;
  const std::int64_t boxWidth = width + (shadowBox ? m_shadowDx : 0);
  const std::int64_t boxHeight = height + (shadowBox ? m_shadowDy : 0);

  if (m_measuring) {
    m_line.height = html::ClampToInt(std::max<std::int64_t>(m_line.height, boxHeight));
    m_line.alignment = m_style.hAlign;
  } else {
    const std::int64_t top = ItemTop(boxHeight);
    AddHotSpot(m_x, top, m_x + boxWidth, top + boxHeight);
    // Hot means that the cursor handler last stored this link's number; outside a link a picture
    // is never hot.
    const bool hot = m_style.linkKind != 0 && m_linkCounter == m_hoveredLink;
    const int effects = hot ? image.hotEffects : image.effects;
    // Too large a picture keeps its room and paints nothing.
    if (InRange(width, height)) {
      const int x = html::ClampToInt(m_x);
      const int y = html::ClampToInt(top);
      if (isIcon)
        m_painter.DrawIcon(m_hDC, x, y, static_cast<int>(width), static_cast<int>(height), icon, effects, shadowBox,
                           m_shadowDx, m_shadowDy, m_blurWidth, m_blurHeight, m_shadowGrey);
      else
        m_painter.DrawBitmap(m_hDC, x, y, static_cast<int>(width), static_cast<int>(height), bitmap, image.mask,
                             image.maskColor, effects, shadowBox, m_shadowDx, m_shadowDy, m_blurWidth, m_blurHeight,
                             m_shadowGrey);
    }
  }
  m_x = std::clamp<std::int64_t>(m_x + boxWidth, INT_MIN, INT_MAX);
  if (icon)
    DestroyIcon(icon);
  if (bitmap)
    DeleteObject(bitmap);
}
