/*
 * Shows the items of a list model as a scrolling grid of equal cells and lets mouse and keyboard
 * select, drag, delete and open them. RecalcLayout turns the thumbnail size, item count and client
 * width into columns and scroll sizes; hit testing and painting then divide the client width by
 * the cell size again to go between points and indices. Selection, current, anchor, pressed and
 * hover items are plain indices, so they must be shifted or held whenever the list shrinks. Code
 * that changes the list therefore locks it, handles the loader messages still waiting, holds the
 * indices to the count and only then moves items. Painting drives the loader by asking for the
 * first unloaded item from the top of the view on. Sent messages and nested message loops can end
 * the window, which is why handlers check that it is alive before touching members again.
 */
#include "ui/ThumbnailView.h"

#include "imaging/core/BitmapImport.h"
#include "imaging/core/Color.h"
#include "imaging/core/ImageOperations.h"
#include "imaging/draw/DrawingCanvas.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/ImageOperation.h"
#include "model/ThumbnailListModel.h"
#include "platform/afx/Menu.h"
#include "platform/base/Clock.h"
#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/TextCut.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Paint.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowTree.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

const ThumbnailViewMessageIds& ThumbnailViewMessages()
{
  // Registered on the first call and kept, so later uses of the message ids cost only a read. The
  // system gives the same id for the same string, so a window that registers the name itself gets
  // an equal number.
  static const ThumbnailViewMessageIds ids{
      RegisterWindowMessage("TVM_SELCHANGE"),
      RegisterWindowMessage("TVM_SELDBLCLK"),
  };
  return ids;
}

namespace {

constexpr UINT_PTR kHoverTimer = 101;
constexpr UINT kHoverDelay = 800;
// One timer id serves both phases, the wait before a tip and the ticks while it shows. At 700 ms a
// tick, the limit below is reached after 100 ticks, about 70 seconds.
constexpr UINT kHoverTick = 700;
// The tip's display time counts 100 a tick and ends at this.
constexpr int kTooltipLimit = 10000;
// Added once to each dimension, not per side: a box 100 wide gives a cell 110 wide, with 5 left on
// either side of a centred picture.
constexpr int kCellMargin = 10;
constexpr double kBackgroundInset = 2.0;
constexpr double kCornerRadius = 3.0;
constexpr double kOutlineWidth = 0.5;
constexpr COLORREF kOutline = 0xC8C8C8;
constexpr COLORREF kSelectedOutline = 0xAAAAAA;
constexpr int kTextMargin = 4;
constexpr int kFocusInset = 4;
constexpr int kDragThreshold = 10;
constexpr COLORREF kMarkerColour = 0x404040;
// Enough for any queue the loader can fill while the list is locked; only
// bounds a queue something else keeps filling.
constexpr int kMostWaitingLoads = 1 << 20;

// Positions are computed in 64 bits and pinned here to the nearest int, so a very long list gives
// a coordinate at the limit and not one wrapped to the other sign.
int HoldToInt(std::int64_t value)
{
  return static_cast<int>(
      std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Each byte lowered by 7, wrapping: unselected cells are a shade off the fill.
COLORREF Lowered(COLORREF colour)
{
  // For example 0xFF becomes 0xF8, while 0x03 wraps round to 0xFC; adding 256 first keeps the
  // difference from going below zero.
  COLORREF result = 0;
  for (int shift : {0, 8, 16})
    result |= static_cast<COLORREF>((((colour >> shift) & 0xFF) + 256 - 7) & 0xFF) << shift;
  return result;
}

// The client size without going through CRect's conversions.
SIZE ClientSizeOf(HWND window)
{
  RECT client{};
  ::GetClientRect(window, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

bool IsDialogWindow(HWND window)
{
  // #32770 is the class name of the system's dialog windows. A longer name is cut to fit the
  // buffer and still cannot compare equal.
  char name[16] = {};
  return window && GetClassName(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0;
}

} // namespace

IMPLEMENT_DYNCREATE(CThumbnailView, CScrollView)

CThumbnailView::CThumbnailView()
{
  LOGFONT logFont{};
  HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
  if (!stock)
    stock = GetStockObject(SYSTEM_FONT);
  // The font is made only from a fully filled LOGFONT. Otherwise m_font has no handle, and the
  // places that select it check for that and keep the device's own font.
  if (stock && GetObject(stock, sizeof logFont, &logFont) == sizeof logFont)
    m_font.CreateFontIndirect(&logFont);
  CDC measure;
  if (measure.CreateCompatibleDC(nullptr)) {
    // The text height has to be measured with the font selected, because DrawItem draws with it.
    // The old font goes back in before the device context ends.
    CFont* old = m_font.GetSafeHandle() ? measure.SelectObject(&m_font) : nullptr;
    m_textHeight = measure.GetTextExtent("####", 4).cy;
    if (old)
      measure.SelectObject(old);
  }
}

CThumbnailView::~CThumbnailView() = default;

const MessageMap& CThumbnailView::ClassMessageMap()
{
  static const MessageMap map{
      CScrollView::ClassMessageMap(),
      {
          CreateEntry(&CThumbnailView::OnCreate),
          DestroyEntry(&CThumbnailView::OnDestroy),
          EraseBkgndEntry(&CThumbnailView::OnEraseBkgnd),
          SetFocusEntry(&CThumbnailView::OnSetFocus),
          KillFocusEntry(&CThumbnailView::OnKillFocus),
          LButtonDownEntry(&CThumbnailView::OnLButtonDown),
          LButtonUpEntry(&CThumbnailView::OnLButtonUp),
          LButtonDblClkEntry(&CThumbnailView::OnLButtonDblClk),
          MouseMoveEntry(&CThumbnailView::OnMouseMove),
          MouseWheelEntry(&CThumbnailView::OnMouseWheel),
          KeyDownEntry(&CThumbnailView::OnKeyDown),
          TimerEntry(&CThumbnailView::OnTimer),
          ContextMenuEntry(&CThumbnailView::OnContextMenu),
          SizeEntry(&CThumbnailView::OnSize),
          MessageEntry(TVM_ITEMLOADED, &CThumbnailView::OnItemLoaded),
      },
  };
  return map;
}

// --- Model and layout --------------------------------------------------------

void CThumbnailView::SetModel(ThumbnailListModel* model)
{
  // Indices of another list name nothing in this one.
  if (model != m_model) {
    m_selection.clear();
    m_current = m_anchor = m_pressedItem = -1;
    if (m_hWnd)
      HideTooltip(false);
  }
  // Setting the same model again keeps the selection but still drops what was known about loaded
  // items and lays the grid out afresh.
  m_model = model;
  m_loadedFrom = -1;
  RecalcLayout();
}

// Works out the cell from the thumbnail box plus margin, and with texts on two lines more, one
// above and one below the picture. A box of 100 x 80 with a text height of 13 gives 110 x 116.
// Both sides are held to at least 1 because the layout divides by them; without a model the last
// box size is kept.
void CThumbnailView::UpdateCellSize()
{
  if (m_model) {
    const SIZE box = m_model->GetThumbnailSize();
    m_thumbWidth = box.cx;
    m_thumbHeight = box.cy;
  }
  m_cellWidth = std::max(m_thumbWidth + kCellMargin, 1);
  m_cellHeight = std::max(m_thumbHeight + kCellMargin + (ShowTexts ? 2 * m_textHeight : 0), 1);
}

void CThumbnailView::RecalcLayout(const RECT& rect)
{
  // Whoever changed the list lays the grid out again.
  m_loadedFrom = -1;
  if (!m_model || !m_hWnd)
    return;
  UpdateCellSize();
  // A rectangle of four -1 values stands for the window's own client area. Of any other rectangle
  // only the size counts, so a caller can lay out for a size the window does not have yet.
  const bool clientArea = rect.left == -1 && rect.top == -1 && rect.right == -1 && rect.bottom == -1;
  const SIZE size = clientArea ? ClientSizeOf(m_hWnd) : SIZE{rect.right - rect.left, rect.bottom - rect.top};
  const std::int64_t width = std::max<LONG>(size.cx, 0);
  const std::int64_t height = std::max<LONG>(size.cy, 0);
  const std::int64_t count = m_model->Count();
  // Rounds up: 10 items in 4 columns need 3 rows, and no items need none.
  const auto rowsFor = [count](std::int64_t columns) { return count / columns + (count % columns ? 1 : 0); };

  std::int64_t columns = std::max<std::int64_t>(1, width / m_cellWidth);
  std::int64_t documentHeight = rowsFor(columns) * m_cellHeight;
  std::int64_t documentWidth = columns * m_cellWidth;
  const bool hasBar = (GetStyle() & WS_VSCROLL) != 0;
  if (documentHeight > height || hasBar) {
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    // Without a bar the client width still includes the strip the bar will cover. With cells of
    // 110, a width of 450 holds 4 columns, but a bar of 17 leaves 433, less than the 440 they
    // need, so the grid goes to 3 columns and the height is worked out again. A single column is
    // kept however narrow the view.
    if (!hasBar) {
      // The bar the document needs will take a column away.
      if (width - barWidth < documentWidth && columns > 1) {
        --columns;
        documentWidth = columns * m_cellWidth;
        documentHeight = rowsFor(columns) * m_cellHeight;
      }
    } else if ((width + barWidth) / m_cellWidth > columns) {
      // Without the bar one more column fits: take it when the rows then
      // fit the view, so the bar goes.
      const std::int64_t wider = rowsFor(columns + 1) * m_cellHeight;
      // The reverse case: 433 beside a bar of 17 holds 3 columns, 450 without it holds 4. The
      // fourth is taken only if the fewer rows then need no bar; otherwise the bar would stay and
      // cover it.
      if (wider <= height) {
        ++columns;
        documentWidth = columns * m_cellWidth;
        documentHeight = wider;
      }
    }
  }
  // GetCellRect, HitTest and painting do not read this count; they divide the client width of the
  // moment by the cell width.
  m_columns = HoldToInt(columns);
  // Page steps are the size of the view and line steps one cell, so a click on a scroll arrow
  // moves the grid by a whole row.
  SetScrollSizes(MM_TEXT, SIZE{HoldToInt(documentWidth), HoldToInt(documentHeight)},
                 SIZE{HoldToInt(width), HoldToInt(height)}, SIZE{m_cellWidth, m_cellHeight});
}

// Adds the item to the selection and makes it current, leaving the other selected items and the
// anchor alone. It neither repaints nor tells the parent; indices outside the list are ignored.
void CThumbnailView::SelectItem(int i)
{
  if (!m_model || i < 0 || i >= m_model->Count())
    return;
  m_selection.insert(i);
  m_current = i;
}

void CThumbnailView::Deselect(int i)
{
  // The item stays current if it was, so the focus can rest on an unselected cell.
  m_selection.erase(i);
}

// Gives the cell in document coordinates, so callers subtract the scroll position or draw through
// a prepared device context. With 3 columns of 110 x 116, item 7 is column 1 of row 2: left 110,
// top 232. The index is not held to the item count; a negative index or a view without area gives
// an empty rectangle.
CRect CThumbnailView::GetCellRect(int i) const
{
  const SIZE client = ClientSizeOf(m_hWnd);
  if (client.cx <= 0 || client.cy <= 0 || m_cellWidth <= 0 || m_cellHeight <= 0 || i < 0)
    return CRect();
  const int columns = std::max(1, static_cast<int>(client.cx / m_cellWidth));
  const std::int64_t left = std::int64_t{m_cellWidth} * (i % columns);
  const std::int64_t top = std::int64_t{m_cellHeight} * (i / columns);
  return CRect(HoldToInt(left), HoldToInt(top), HoldToInt(left + m_cellWidth), HoldToInt(top + m_cellHeight));
}

bool CThumbnailView::IsCellVisible(int i) const
{
  const CRect cell = GetCellRect(i);
  if (cell.IsRectEmpty())
    return false;
  const SIZE client = ClientSizeOf(m_hWnd);
  const CPoint at = GetScrollPosition();
  CRect view(at.x, at.y, HoldToInt(std::int64_t{at.x} + client.cx), HoldToInt(std::int64_t{at.y} + client.cy));
  CRect both;
  // One shared pixel is enough, so a cell cut by the edge of the view counts as visible.
  return both.IntersectRect(cell, view) != FALSE;
}

// Turns a client point into an item index, or -1 outside the view, beside the columns or past the
// last item. With 3 columns of 110 x 116 and the view scrolled down by 116, the point (120, 10) is
// 126 down the document: row 1, column 1, item 4.
int CThumbnailView::HitTest(int x, int y) const
{
  if (!m_model || m_cellWidth <= 0 || m_cellHeight <= 0)
    return -1;
  const SIZE client = ClientSizeOf(m_hWnd);
  if (x < 0 || y < 0 || x >= client.cx || y >= client.cy)
    return -1;
  // At least the one column the layout shows, however narrow the view.
  const std::int64_t columns = std::max<std::int64_t>(1, client.cx / m_cellWidth);
  const CPoint at = GetScrollPosition();
  const std::int64_t docX = std::int64_t{x} + at.x;
  const std::int64_t docY = std::int64_t{y} + at.y;
  // Without this test a point in the strip right of the columns would divide to a column that does
  // not exist and name an item of the next row.
  if (docX >= columns * m_cellWidth)
    return -1;
  const std::int64_t index = columns * (docY / m_cellHeight) + docX / m_cellWidth;
  return index < m_model->Count() ? static_cast<int>(index) : -1;
}

// Finds the item a drop would land beside and the side of it. Unlike HitTest, it answers in the
// empty area too, with the row's last cell or the last item, so a drop there still has a place. It
// returns -1 outside the view and for an empty list; rowEnd tells EraseInsertMarker that no cell
// follows on the right.
int CThumbnailView::HitTestInsert(CPoint point, bool* after, bool* rowEnd) const
{
  *after = false;
  *rowEnd = false;
  if (!m_model || m_cellWidth <= 0 || m_cellHeight <= 0)
    return -1;
  const SIZE client = ClientSizeOf(m_hWnd);
  if (point.x < 0 || point.y < 0 || point.x >= client.cx || point.y >= client.cy)
    return -1;
  const std::int64_t columns = std::max<std::int64_t>(1, client.cx / m_cellWidth);
  const CPoint at = GetScrollPosition();
  const std::int64_t docX = std::int64_t{point.x} + at.x;
  const std::int64_t docY = std::int64_t{point.y} + at.y;
  const std::int64_t row = docY / m_cellHeight;
  std::int64_t index;
  if (docX < columns * m_cellWidth) {
    const std::int64_t column = docX / m_cellWidth;
    // The middle of the cell decides the side: in a cell from 110 to 220, a point at 164 is before
    // the item and one at 165 after it.
    const std::int64_t left = column * m_cellWidth;
    index = row * columns + column;
    *after = docX >= (left + left + m_cellWidth) / 2;
    *rowEnd = column == columns - 1;
  } else {
    index = row * columns + columns - 1;
    *after = *rowEnd = true;
  }
  const std::int64_t last = std::int64_t{m_model->Count()} - 1;
  if (index == last)
    *rowEnd = true;
  // Past the end, the last item stands in with the marker after it. In an empty list last is -1,
  // which becomes the result.
  if (index > last) {
    index = last;
    *after = *rowEnd = true;
  }
  return static_cast<int>(index);
}

void CThumbnailView::RedrawItem(int i)
{
  if (!m_model || !m_hWnd)
    return;
  {
    // The lock covers only the count, which the loader may be changing. It is let go before the
    // update below, where OnDraw takes it for itself.
    ThumbnailListLock lock(*m_model);
    if (i < 0 || i >= m_model->Count())
      return;
  }
  CRect cell = GetCellRect(i);
  const CPoint at = GetScrollPosition();
  cell.OffsetRect(-at.x, -at.y);
  // No erase is asked for, since a cell paints its whole area; the rectangle was first moved from
  // document to client coordinates.
  InvalidateRect(&cell, FALSE);
  UpdateWindow();
}

void CThumbnailView::EnsureVisible()
{
  if (!m_hWnd)
    return;
  // A cell that already shows in part does not scroll. One above the view is brought to its top,
  // one below just to its bottom: a cell ending at 464 in a view 300 high scrolls to 164.
  if (m_current >= 0 && !IsCellVisible(m_current)) {
    const CRect cell = GetCellRect(m_current);
    const CPoint at = GetScrollPosition();
    if (!cell.IsRectEmpty()) {
      const int top = cell.top < at.y ? cell.top : HoldToInt(std::int64_t{cell.bottom} - ClientSizeOf(m_hWnd).cy);
      ScrollToPosition(CPoint(at.x, top));
    }
  }
  // The grid may have moved under a resting mouse, which sends no mouse move of its own, so the
  // item under the pointer is looked up again.
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  UpdateHover(cursor);
}

void CThumbnailView::OnInitialUpdate()
{
  CScrollView::OnInitialUpdate();
  // A model set before the window existed could not be laid out then, because RecalcLayout returns
  // without a window; this is where it gets its first layout.
  if (m_model)
    RecalcLayout();
  else
    SetScrollSizes(MM_TEXT, SIZE{0, 0});
}

BOOL CThumbnailView::OnScroll(UINT scrollCode, UINT position, BOOL doScroll)
{
  // The scroll view already takes the whole track position of a thumb and
  // sends SB_TOP to 0 and SB_BOTTOM past the end, held to the document.
  return CScrollView::OnScroll(scrollCode, position, doScroll);
}

BOOL CThumbnailView::OnScrollBy(CSize size, BOOL doScroll)
{
  const HWND self = m_hWnd;
  const BOOL scrolled = CScrollView::OnScrollBy(size, doScroll);
  // Only a real scroll changes what lies under the pointer; with doScroll false the call just asks
  // whether a scroll is possible. The base call can end the window, so that is checked before
  // members are used.
  if (doScroll && StillAttached(self, this)) {
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    UpdateHover(cursor);
  }
  return scrolled;
}

void CThumbnailView::OnSize(UINT type, int width, int height)
{
  // Neither the columns nor the scroll sizes are worked out again by this handler; that is left to
  // RecalcLayout.
  CScrollView::OnSize(type, width, height);
}

// --- Painting -----------------------------------------------------------------

void CThumbnailView::OnDraw(CDC* dc)
{
  if (!m_model || m_cellWidth <= 0 || m_cellHeight <= 0)
    return;
  // The pictures are pointers into items that only the lock keeps alive.
  ThumbnailListLock lock(*m_model);
  const int count = m_model->Count();
  CRect clip;
  dc->GetClipBox(&clip);
  const SIZE client = ClientSizeOf(m_hWnd);
  // The item in the top left corner of the view. None there means there is nothing to draw or
  // load.
  const int first = HitTest(0, 0);
  if (first == -1)
    return;
  const int columns = std::max(1, static_cast<int>(client.cx / m_cellWidth));
  // Probes the left edge of the last column at the bottom of the view. A miss means the list ends
  // above or before that point, so drawing runs to the last item.
  int last = HitTest(HoldToInt(std::int64_t{m_cellWidth} * (columns - 1)), client.cy - 1);
  if (last == -1)
    last = count - 1;

  // The loader follows the screen: on from the first unloaded item at the
  // top. A loaded item stays loaded, so once every item from some index to
  // the end was seen loaded, the scan stops there until the list changes.
  const bool knownLoaded = m_loadedFrom >= 0 && m_loadedCount == count;
  int j = first;
  for (; j < count; ++j) {
    if (knownLoaded && j >= m_loadedFrom) {
      j = count;
      break;
    }
    if (!m_model->GetImage(j))
      break;
  }
  if (j < count) {
    // This may be an item below the visible ones, so once the screen is filled the loader goes on
    // through the rest of the list.
    m_model->RequestLoad(j);
  } else {
    // A scan that starts higher can extend the known range downwards: with items known from 40 on
    // and the view now at 12, finding 12 to 39 loaded makes it 12. The count is kept with it,
    // because a different count makes the knowledge void.
    m_loadedFrom = knownLoaded ? std::min(first, m_loadedFrom) : first;
    m_loadedCount = count;
  }

  for (int i = first; i <= last && i < count; ++i) {
    const CRect cell = GetCellRect(i);
    CRect both;
    if (both.IntersectRect(cell, clip))
      DrawItem(dc, i, IsSelected(i), m_focused && i == m_current);
  }
}

// Puts background and picture together in m_cell, copies that to the screen in one go and draws
// texts and focus on top. Both callers, OnDraw and RepaintCells, hold the list lock, which the
// picture pointers need, and pass a device context that takes document coordinates.
void CThumbnailView::DrawItem(CDC* dc, int i, bool selected, bool focus)
{
  if (!m_model || i < 0 || i >= m_model->Count())
    return;
  const int width = m_cellWidth;
  const int height = m_cellHeight;
  const COLORREF fill = selected ? SelectedFillColor : Lowered(NormalFillColor);
  const COLORREF window = GetSysColor(COLOR_WINDOW);

  // Background: drawn once per state and cell size, then copied.
  BackgroundCache& cache = selected ? m_selectedBackground : m_normalBackground;
  // The colours are part of the match as well as the size, so a change of the fill or of the
  // system's window colour rebuilds the background at the next draw.
  if (!cache.image.HasPixels() || cache.image.GetWidth() != width || cache.image.GetHeight() != height ||
      cache.fill != fill || cache.window != window) {
    const Color windowColour(window);
    Image background;
    if (background.CreateBgr24(width, height, &windowColour).GetCode() != 0)
      return;
    DrawingCanvas canvas(2);
    if (canvas.AttachImage(background) == 0) {
      canvas.SetPenColor(selected ? kSelectedOutline : kOutline);
      canvas.SetPenWidth(kOutlineWidth, false);
      BrushHolder brush;
      // The fill has nothing in its top byte, where the brush takes its alpha, so it is made
      // opaque here.
      brush.SetSolidColor(0xFF000000u | fill);
      canvas.SetBrush(brush);
      canvas.DrawRoundedRectangle(kBackgroundInset, kBackgroundInset, width - kBackgroundInset,
                                  height - kBackgroundInset, kCornerRadius, kCornerRadius);
      canvas.DetachImage();
    }
    // Emptied before the copy and given its colours only after it: if the copy fails, the cache
    // has no pixels and the next draw tries again.
    cache.image = Image();
    if (cache.image.CopyFrom(background).GetCode() != 0)
      return;
    cache.fill = fill;
    cache.window = window;
  }
  // The cell image of the last cell is reused: a copy of the pixels, no
  // new memory per cell.
  const bool reusable = m_cell.HasPixels() && m_cell.GetWidth() == width && m_cell.GetHeight() == height &&
                        m_cell.GetViewFormat() == cache.image.GetViewFormat();
  if ((reusable ? CopyImagePixels(m_cell, cache.image) : m_cell.CopyFrom(cache.image)).GetCode() != 0)
    return;

  // The loaded picture comes first, then the cached one, then the icon. With none of them the cell
  // shows its background alone.
  Image* picture = m_model->GetImage(i);
  if (!Image::HasPixels(picture))
    picture = m_model->GetCachedImage(i);
  if (Image::HasPixels(picture)) {
    if (TintSelection && selected) {
      Image tinted;
      if (MakeTinted(*picture, tinted))
        DrawCentred(tinted);
    } else {
      DrawCentred(*picture);
    }
  } else if (HICON icon = m_model->GetIcon(i)) {
    Image iconImage;
    if (IconImage(icon, fill, iconImage))
      DrawCentred(iconImage);
  }

  const CRect cell = GetCellRect(i);
  m_cell.Draw(dc->GetSafeHdc(), cell.left, cell.top).GetCode();

  if (ShowTexts) {
    // Name and size lie in the two lines UpdateCellSize added. In a cell 116 high with text 13
    // high, the name takes 4 to 17 and the size 99 to 112, while a picture 80 high is centred from
    // 18 to 98, clear of both.
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    CRect band(cell.left + kTextMargin, cell.top + kTextMargin, cell.right - kTextMargin,
               cell.top + kTextMargin + m_textHeight);
    // File names may hold ampersands and line breaks: shown as they are, on
    // one line.
    constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    const std::string caption = EllipsizeText(dc, m_model->GetCaption(i), band);
    dc->DrawText(caption.c_str(), static_cast<int>(caption.size()), &band, kFormat);
    const SIZE size = m_model->GetImageSize(i);
    char line[48];
    std::snprintf(line, sizeof line, "%d x %d", static_cast<int>(size.cx), static_cast<int>(size.cy));
    CRect sizeBand(cell.left + kTextMargin, cell.bottom - kTextMargin - m_textHeight, cell.right - kTextMargin,
                   cell.bottom - kTextMargin);
    dc->DrawText(line, static_cast<int>(std::strlen(line)), &sizeBand, kFormat);
    if (oldFont)
      dc->SelectObject(oldFont);
    dc->SetBkMode(oldMode);
  }

  if (focus) {
    CRect inner = cell;
    inner.DeflateRect(kFocusInset, kFocusInset);
    // The focus rectangle inverts what is under it, so a second one at the same place would wipe
    // out the first. It is sound here because the cell has just been painted afresh.
    dc->DrawFocusRect(&inner);
  }
}

void CThumbnailView::DrawCentred(Image& image)
{
  // Whole pixels and a target of the picture's own size, so nothing is scaled: 100 x 80 in a cell
  // of 110 x 116 goes to (5, 18). A picture larger than the cell gets a negative offset and hangs
  // over evenly on both sides.
  const int x = (m_cellWidth - image.GetWidth()) / 2;
  const int y = (m_cellHeight - image.GetHeight()) / 2;
  DrawingCanvas canvas(2);
  if (canvas.AttachImage(m_cell) != 0)
    return;
  const DRect at{static_cast<double>(x), static_cast<double>(y), static_cast<double>(x) + image.GetWidth(),
                 static_cast<double>(y) + image.GetHeight()};
  canvas.DrawImage(image, at, 1, 0, nullptr);
  canvas.DetachImage();
}

// Makes the picture's brightness its opacity over the selection colour. Grey goes into the alpha
// channel, the colours into the other three, then the result is laid over the fill. Black becomes
// the bare fill, white stays white, and a mid grey of 128 becomes white at about half strength. On
// false, DrawItem leaves the picture out.
bool CThumbnailView::MakeTinted(Image& picture, Image& tinted) const
{
  // A view of its own, so the item's picture keeps its view.
  Image source(picture);
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  Image mixed;
  if (mixed.CreateBgra32(width, height, nullptr).GetCode() != 0)
    return false;
  Image grey;
  if (source.GetViewFormat() == PixelFormat::Grey8) {
    grey = source;
  } else {
    if (ConvertToGrey(nullptr, &source, grey).GetCode() != 0)
      return false;
    // A picture with alpha gives grey with alpha: its grey alone.
    if (grey.GetViewFormat() != PixelFormat::Grey8 && grey.ViewAsFormat(PixelFormat::Grey8, 0).GetCode() != 0)
      return false;
  }
  // The view of mixed is narrowed to its alpha channel, so this copy writes the grey there and
  // leaves the colour bytes to the copy that follows.
  if (mixed.ViewChannel(3, 1).GetCode() != 0 || CopyImagePixels(mixed, grey).GetCode() != 0)
    return false;
  if (mixed.ViewChannel(-3, 1).GetCode() != 0)
    return false;
  if (source.GetViewFormat() != PixelFormat::Bgr24 && source.ViewAsFormat(PixelFormat::Bgr24, 0).GetCode() != 0)
    return false;
  if (CopyImagePixels(mixed, source).GetCode() != 0)
    return false;
  // The view has to be widened again first: the division below needs colour and alpha together.
  mixed.ViewChannel(-2, 0).GetCode();
  // Colour divided by alpha: a grey picture turns white wherever it shows.
  UnpremultiplyImage(mixed);
  const Color fill(SelectedFillColor);
  if (tinted.CreateBgr24(width, height, &fill).GetCode() != 0)
    return false;
  CompositeOperation over(kCompositeOver);
  return ApplyRowOperation(over, tinted, mixed, nullptr, nullptr, nullptr);
}

// Takes over the icon and destroys it whether or not an image comes out, so the caller must not
// use it afterwards.
bool CThumbnailView::IconImage(HICON icon, COLORREF fill, Image& image)
{
  const int width = GetSystemMetrics(SM_CXICON);
  const int height = GetSystemMetrics(SM_CYICON);
  bool made = false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  if (memory && bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, width, height};
    // The icon's transparent parts show this brush, which is why the cell's fill is passed in: the
    // square then blends with the cell.
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIcon(memory, 0, 0, icon);
    // GDI wants a bitmap out of any device context before its bits are read, so it is deselected
    // ahead of the conversion.
    SelectObject(memory, old);
    made = ImageFromBitmap(bitmap, nullptr, image).GetCode() == 0;
  }
  DestroyIcon(icon);
  if (bitmap)
    DeleteObject(bitmap);
  if (memory)
    DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return made;
}

std::string CThumbnailView::EllipsizeText(CDC* dc, const std::string& text, const RECT& band)
{
  // Candidates are measured with the font selected in dc, so the caller selects it first. The cut
  // is in the middle, which keeps the start of a file name and its extension; the text must be
  // narrower than the band, not just equal to it.
  const std::int64_t room = std::int64_t{band.right} - band.left;
  return gdi::CutTextToFit(text, gdi::TextCut::KeepMiddle, [dc, room](const std::string& candidate) {
    return dc->GetTextExtent(candidate.c_str(), static_cast<int>(candidate.size())).cx < room;
  });
}

BOOL CThumbnailView::OnEraseBkgnd(CDC* dc)
{
  if (!m_model || m_cellWidth <= 0 || m_cellHeight <= 0)
    return static_cast<BOOL>(Default());
  const int count = m_model->Count();
  if (count == 0)
    return static_cast<BOOL>(Default());
  // The cells paint themselves whole; only what they leave is erased, so
  // they do not flicker.
  CBrush brush(GetSysColor(COLOR_WINDOW));
  FillOutsideRect(dc, &brush);
  const SIZE client = ClientSizeOf(m_hWnd);
  const int columns = std::max(1, static_cast<int>(client.cx / m_cellWidth));
  // The last row may be short: 10 items in 4 columns end at column 1 of row 2, so the places of
  // columns 2 and 3 there are erased as one rectangle, shifted by the scroll position into client
  // coordinates.
  const int lastColumn = (count - 1) % columns;
  if (lastColumn < columns - 1) {
    const std::int64_t top = std::int64_t{(count - 1) / columns} * m_cellHeight;
    const CPoint at = GetScrollPosition();
    const CRect rest(HoldToInt(std::int64_t{lastColumn + 1} * m_cellWidth - at.x), HoldToInt(top - at.y),
                     HoldToInt(std::int64_t{columns} * m_cellWidth - at.x), HoldToInt(top + m_cellHeight - at.y));
    dc->FillRect(&rest, &brush);
  }
  return TRUE;
}

// --- Selection ---------------------------------------------------------------

void CThumbnailView::RepaintCells(const std::set<int>& cells)
{
  if (!m_model || !m_hWnd || cells.empty())
    return;
  // Paints at once, without waiting for a paint message. OnPrepareDC moves the origin by the
  // scroll position, as DrawItem expects; indices outside the list or out of view are skipped, so
  // callers may pass old ones.
  ThumbnailListLock lock(*m_model);
  const int count = m_model->Count();
  CClientDC dc(this);
  OnPrepareDC(&dc);
  for (int i : cells) {
    if (i >= 0 && i < count && IsCellVisible(i))
      DrawItem(&dc, i, IsSelected(i), m_focused && i == m_current);
  }
}

// Applies a click or key to the selection once the caller has moved m_current, with the old value
// in previousCurrent or -1. Ctrl toggles the current item, or from the keyboard only moves the
// focus; Shift selects from the anchor to the current item; neither selects the current item
// alone. Changed cells are repainted, but telling the parent is left to the caller.
void CThumbnailView::ApplySelection(bool ctrl, bool shift, bool fromKeyboard, int previousCurrent)
{
  if (!MultiSelect)
    ctrl = shift = false;
  std::set<int> repaint;
  if (m_anchor != m_current && m_anchor >= 0)
    repaint.insert(m_anchor);
  // The focus leaves the previous current cell whatever the selection does.
  if (previousCurrent >= 0)
    repaint.insert(previousCurrent);
  if (ctrl) {
    if (!fromKeyboard) {
      if (IsSelected(m_current))
        Deselect(m_current);
      else
        SelectItem(m_current);
    }
    if (m_current >= 0)
      repaint.insert(m_current);
    // With Shift held as well the anchor stays, so a later Shift click still starts its range
    // there.
    if (!shift)
      m_anchor = m_current;
  } else if (shift) {
    if (m_anchor == -1)
      m_anchor = m_current;
    // Only the differences are repainted besides the anchor and the old and new current cells.
    // With {1, 2, 3} selected, anchor 2 and current 5, the range is 2 to 5: item 1 drops out, 4
    // and 5 come in, and 3 keeps its look.
    std::set<int> range;
    if (m_current >= 0 && m_anchor >= 0) {
      const int from = std::min(m_anchor, m_current);
      const int to = std::max(m_anchor, m_current);
      for (int i = from; i <= to; ++i)
        range.insert(range.end(), i);
    }
    for (int i : m_selection) {
      if (!range.count(i))
        repaint.insert(i);
    }
    for (int i : range) {
      if (!m_selection.count(i))
        repaint.insert(i);
    }
    m_selection.swap(range);
    if (m_current >= 0)
      repaint.insert(m_current);
  } else {
    for (int i : m_selection) {
      if (i != m_current && IsCellVisible(i))
        repaint.insert(i);
    }
    m_selection.clear();
    if (m_current >= 0) {
      m_selection.insert(m_current);
      repaint.insert(m_current);
    }
    m_anchor = m_current;
  }
  RepaintCells(repaint);
}

void CThumbnailView::SendSelChange()
{
  // While a list change is under way the indices are half updated, so the parent is not told; the
  // code making the change sends one message at its end where one is due.
  if (m_listChange > 0)
    return;
  // Sent, not posted: the parent has handled it on return and may have ended this window, so
  // callers that go on using members must check first.
  if (CWnd* parent = GetParent())
    parent->SendMessage(TVM_SELCHANGE, reinterpret_cast<WPARAM>(this), m_current);
}

// Moves the selected items in front of target, or deletes them when target is -1. Callers hold the
// list lock and have brought the indices up to date. Afterwards the selection, current item and
// anchor are set for the new order, and the grid is laid out and painted at once.
void CThumbnailView::MoveSelected(int target)
{
  if (!m_model)
    return;
  m_loadedFrom = -1;
  // Other items come under the pointer: a tip would name one that moved or
  // went.
  if (m_hWnd)
    HideTooltip(false);
  std::vector<int> indices(m_selection.begin(), m_selection.end());
  // Noted before the call because after a deletion the old indices mean nothing. Deleting 2 and 3
  // of 10 leaves item 2 current, the one that followed them; deleting 8 and 9 leaves item 7.
  const int lowest = indices.empty() ? -1 : indices.front();
  m_model->MoveItems(indices, target);
  m_selection.clear();
  const int count = m_model->Count();
  if (target == -1) {
    if (count > 0) {
      // Deleting the last items leaves the new last one.
      m_current = m_anchor = std::clamp(lowest, 0, count - 1);
      m_selection.insert(m_current);
    } else {
      m_current = m_anchor = -1;
    }
  } else {
    // The vector handed to MoveItems is read here as the places the moved items have now, so that
    // the same items stay selected.
    for (int i : indices) {
      if (i >= 0 && i < count)
        m_selection.insert(i);
    }
    m_current = m_anchor = indices.empty() ? -1 : std::clamp(indices.front(), -1, count - 1);
  }
  RecalcLayout();
  Invalidate(TRUE);
  UpdateWindow();
}

void CThumbnailView::DispatchWaitingLoads()
{
  // With the list locked the loader can remove nothing more, so once these
  // are handled the view's indices are the list's.
  MSG msg{};
  // Takes the waiting messages of all windows of this thread, not just this view's. The handlers
  // run here may end the view, so each caller checks that it is alive straight afterwards.
  for (int n = 0; n < kMostWaitingLoads && PeekMessage(&msg, nullptr, TVM_ITEMLOADED, TVM_ITEMLOADED, PM_REMOVE); ++n)
    DispatchMessage(&msg);
}

// Pulls single indices back to the last item but drops selected ones past the end, so no
// unselected item becomes selected. With 5 items left, a current item 7 becomes 4; with none left
// it becomes -1.
void CThumbnailView::HoldIndicesToCount(int count)
{
  const auto hold = [count](int& index) {
    if (index >= count)
      index = count - 1;
  };
  hold(m_current);
  hold(m_anchor);
  hold(m_pressedItem);
  while (!m_selection.empty() && *m_selection.rbegin() >= count)
    m_selection.erase(std::prev(m_selection.end()));
}

void CThumbnailView::RemoveSelected()
{
  if (!m_model)
    return;
  const HWND self = m_hWnd;
  {
    ThumbnailListLock lock(*m_model);
    ++m_listChange;
    DispatchWaitingLoads();
    // The counter is not lowered on this way out: it is a member, and the object may be gone.
    if (!Alive(self))
      return;
    HoldIndicesToCount(m_model->Count());
    const int previous = m_current;
    // A list that cannot be reordered keeps its items; the steps below still run.
    if (!m_selection.empty() && m_model->CanReorder())
      MoveSelected(-1);
    const int count = m_model->Count();
    m_current = count > 0 ? std::clamp(m_current, 0, count - 1) : -1;
    // MoveSelected has already selected the new current item; here it is scrolled into view and
    // painted with the focus.
    if (m_current != previous && m_current != -1) {
      EnsureVisible();
      m_anchor = previous;
      ApplySelection(false, false, true, previous);
    }
    --m_listChange;
  }
  // Sent after the lock is released and the counter is back down, so the parent is not held off
  // and finds the finished list.
  SendSelChange();
}

bool CThumbnailView::MoveSelectedWith(const std::function<int(const std::set<int>& selection, int count)>& target)
{
  if (!m_model)
    return false;
  const HWND self = m_hWnd;
  ThumbnailListLock lock(*m_model);
  ++m_listChange;
  DispatchWaitingLoads();
  if (!Alive(self))
    return false;
  HoldIndicesToCount(m_model->Count());
  // The callback runs with the list locked and the indices caught up, so what it computes still
  // holds when the items move. A negative answer means no move and must not reach MoveSelected,
  // where -1 deletes. The parent gets no selection message from here.
  const int to = m_selection.empty() ? -1 : target(m_selection, m_model->Count());
  if (to >= 0)
    MoveSelected(to);
  --m_listChange;
  return to >= 0;
}

// Only resets the indices; repainting and telling the parent are up to the caller.
void CThumbnailView::ClearSelection()
{
  m_selection.clear();
  m_current = -1;
  m_anchor = -1;
}

void CThumbnailView::RemoveAll()
{
  if (!m_model)
    return;
  {
    ThumbnailListLock lock(*m_model);
    const HWND self = m_hWnd;
    ++m_listChange;
    DispatchWaitingLoads();
    --m_listChange;
    if (!Alive(self))
      return;
    m_selection.clear();
    const int count = m_model->Count();
    // Selecting everything first lets the ordinary removal below do the work, including its lock
    // and its single message to the parent.
    for (int i = 0; i < count; ++i)
      m_selection.insert(m_selection.end(), i);
  }
  RemoveSelected();
}

// --- Loader messages ------------------------------------------------------------

void CThumbnailView::ItemRemoved(int i)
{
  // The model has already dropped the item, so this is the new count. With {2, 5, 7} selected and
  // item 5 removed, the selection becomes {2, 6}: lower indices stay, higher ones move down by
  // one.
  const int count = m_model ? m_model->Count() : 0;
  std::set<int> kept;
  for (int s : m_selection) {
    if (s < i)
      kept.insert(kept.end(), s);
    else if (s > i)
      kept.insert(kept.end(), s - 1);
  }
  m_selection.swap(kept);
  // The item now at a removed index takes its place.
  const auto follow = [i, count](int& index) {
    if (index > i)
      --index;
    else if (index == i)
      index = std::min(i, count - 1);
  };
  const int current = m_current;
  follow(m_current);
  follow(m_anchor);
  // The pressed item does not pass to a neighbour as current and anchor do: if the dragged item
  // itself went, -1 tells OnLButtonDown to drop nothing.
  if (m_pressedItem == i)
    m_pressedItem = -1;
  else if (m_pressedItem > i)
    --m_pressedItem;
  if (m_hoverIndex == i || m_shownIndex == i) {
    HideTooltip(false);
  } else {
    if (m_hoverIndex > i)
      --m_hoverIndex;
    if (m_shownIndex > i)
      --m_shownIndex;
  }
  if (current == i && current >= 0) {
    // If the removed item was the whole selection, the item taking its place is selected, so that
    // the current item is not left unselected.
    if (m_current >= 0 && m_selection.empty())
      m_selection.insert(m_current);
    SendSelChange();
  }
}

LRESULT CThumbnailView::OnItemLoaded(WPARAM index, LPARAM result)
{
  m_loadedFrom = -1;
  if (!m_model)
    return 0;
  const auto wide = static_cast<std::intptr_t>(index);
  // An index outside the range of int becomes -1, which RedrawItem ignores.
  const int i = wide < 0 || wide > std::numeric_limits<int>::max() ? -1 : static_cast<int>(wide);
  const HWND self = m_hWnd;
  // A nonzero result means the item was taken out of the list. Every later item then sits one cell
  // earlier, so the whole grid is laid out and painted again, not just one cell.
  if (result != 0 && i >= 0) {
    ItemRemoved(i);
    if (!Alive(self))
      return 0;
    RecalcLayout();
    Invalidate(TRUE);
  }
  // If the cell is on screen, this paint also runs the scan in OnDraw, which asks for the next
  // unloaded item and so keeps the loading going.
  RedrawItem(i);
  return 0;
}

// --- Mouse -------------------------------------------------------------------------

void CThumbnailView::OnLButtonDown(UINT flags, CPoint point)
{
  const HWND self = m_hWnd;
  // Keeps the hover item, so the tip does not come back for the same item while the mouse rests on
  // it after the click.
  HideTooltip(true);
  SetFocus();
  if (!Alive(self))
    return;
  const int i = HitTest(point.x, point.y);
  if (i == -1)
    return;
  const bool ctrl = (flags & MK_CONTROL) != 0;
  const bool shift = (flags & MK_SHIFT) != 0;
  const int previous = m_current;
  // The parent follows the current item: a click that moves it is told
  // even on the anchor (the first of a range, clicked again).
  const bool changed = i != m_anchor || i != previous;
  // Ctrl toggles at once and starts no drag.
  if (ctrl) {
    m_current = i;
    ApplySelection(ctrl, shift, false, previous);
    if (changed)
      SendSelChange();
    return;
  }
  bool applied = false;
  // An unselected item is selected on the press, so a drag can take it along. A press on a
  // selected one changes nothing yet, because the user may be about to drag the whole selection.
  if (!IsSelected(i)) {
    m_current = i;
    ApplySelection(ctrl, shift, false, previous);
    applied = true;
  }
  bool dropped = false;
  if (m_model && m_model->CanReorder()) {
    // Kept as a member because loader messages are handled during the drag, and ItemRemoved then
    // keeps this index on the same item.
    m_pressedItem = i;
    CPoint drop;
    const DragEnd end = TrackDragTo(point, &drop);
    if (end == DragEnd::Gone)
      return;
    if (end == DragEnd::Dropped) {
      ThumbnailListLock lock(*m_model);
      ++m_listChange;
      // The release point is read against the list as it is now.
      DispatchWaitingLoads();
      if (!Alive(self))
        return;
      HoldIndicesToCount(m_model->Count());
      bool after = false;
      bool rowEnd = false;
      int target = HitTestInsert(drop, &after, &rowEnd);
      // A target means "in front of this item", so a drop on the right half of item 4 becomes 5.
      if (target != -1 && after)
        ++target;
      // A drop back on the pressed item changes nothing, and neither does
      // one whose pressed item the loader took away meanwhile.
      if (target != -1 && m_pressedItem != -1 && target != m_pressedItem && !m_selection.empty()) {
        MoveSelected(target);
        dropped = true;
      }
      --m_listChange;
    }
    // A drag that started keeps the selection it dragged; only a plain
    // click on a selected item selects it alone.
    if (end != DragEnd::NotStarted)
      applied = true;
    m_pressedItem = -1;
  }
  // A plain click on an item already selected, with no drag: now the others are deselected.
  if (!dropped && !applied) {
    m_current = i;
    ApplySelection(ctrl, shift, false, previous);
  }
  if (!dropped && !changed)
    return;
  SendSelChange();
}

void CThumbnailView::OnLButtonUp(UINT, CPoint)
{
  // The release that ends TrackDragTo's loop is taken there without being dispatched, so it does
  // not arrive here.
  Default();
}

void CThumbnailView::OnLButtonDblClk(UINT, CPoint point)
{
  const int i = HitTest(point.x, point.y);
  if (i == -1 || !m_model)
    return;
  const HWND self = m_hWnd;
  // Opening an item can run arbitrary code and messages, so the window is checked before the
  // parent is looked up.
  m_model->OpenItem(i);
  if (!Alive(self))
    return;
  if (CWnd* parent = GetParent())
    parent->SendMessage(TVM_SELDBLCLK, reinterpret_cast<WPARAM>(this), m_current);
}

void CThumbnailView::OnMouseMove(UINT, CPoint point)
{
  UpdateHover(point);
  Default();
}

void CThumbnailView::OnContextMenu(CWnd*, CPoint screenPoint)
{
  if (!m_contextMenu)
    return;
  const HWND self = m_hWnd;
  CPoint point = screenPoint;
  ScreenToClient(&point);
  const int i = HitTest(point.x, point.y);
  // An item outside the selection becomes the only one selected; on a selected item the selection
  // stays, so the menu can act on all of it.
  if (i != -1 && !IsSelected(i)) {
    const int previous = m_current;
    const int previousAnchor = m_anchor;
    m_current = i;
    ApplySelection(false, false, false, previous);
    if (i != previousAnchor) {
      SendSelChange();
      if (!Alive(self))
        return;
    }
  }
  // The popup is the first submenu of the stored menu, and its commands go to the parent window,
  // not to this view.
  if (CMenu* popup = m_contextMenu->GetSubMenu(0))
    popup->TrackPopupMenu(0, screenPoint.x, screenPoint.y, GetParent());
}

// --- Dragging -----------------------------------------------------------------------

bool CThumbnailView::TrackDrag(CPoint start, CPoint* drop)
{
  return TrackDragTo(start, drop) == DragEnd::Dropped;
}

// Runs a message loop of its own from the button press to the end of the drag. NotStarted means
// the mouse stayed within the threshold, Dropped that the button was released after a drag, and
// Cancelled covers Escape, a lost capture and a quit. After Gone the caller must not touch the
// object.
CThumbnailView::DragEnd CThumbnailView::TrackDragTo(CPoint start, CPoint* drop)
{
  const HWND self = m_hWnd;
  HCURSOR allowed = LoadCursor(nullptr, IDC_DROP_ALLOWED);
  HCURSOR refused = LoadCursor(nullptr, IDC_NO_DROP);
  const HCURSOR before = ::GetCursor();
  SetCapture();
  int marker = -1;
  bool markerAfter = false;
  bool markerRowEnd = false;
  bool started = false;
  bool released = false;
  MSG msg{};
  // The quit a modal loop takes is posted again by GetModalMessage, so the
  // loop around this one ends too; the drag ends as a cancel.
  while (win::GetModalMessage(&msg)) {
    if (::GetCapture() != self)
      break;
    if (msg.message == WM_KEYDOWN) {
      if (msg.wParam == VK_ESCAPE)
        break;
      // Other keys are swallowed, so none can change the selection or delete items in the middle
      // of a drag.
      continue;
    }
    if (msg.message == WM_LBUTTONUP) {
      *drop = CPoint(msg.lParam);
      released = true;
      break;
    }
    // Everything else is dispatched, so painting and the loader go on while the button is held.
    // That is why the list can shrink during a drag and the window can end.
    if (msg.message != WM_MOUSEMOVE || msg.hwnd != self) {
      DispatchMessage(&msg);
      if (!Alive(self))
        return DragEnd::Gone;
      continue;
    }
    const CPoint point(msg.lParam);
    if (!started) {
      // Up to 10 pixels in both directions is still a click; the 11th starts the drag.
      if (std::abs(point.x - start.x) <= kDragThreshold && std::abs(point.y - start.y) <= kDragThreshold)
        continue;
      started = true;
      m_dragging = true;
      HideTooltip(true);
    }
    bool after = false;
    bool rowEnd = false;
    const int at = HitTestInsert(point, &after, &rowEnd);
    ::SetCursor(at == -1 ? refused : allowed);
    // Above or below the view it scrolls, faster the further away.
    const int bottom = ClientSizeOf(self).cy;
    // A third of the distance outside the view: 30 pixels above scrolls up by 10, and the first 2
    // pixels beyond an edge round to no scroll. It happens once per mouse move.
    int by = 0;
    if (point.y < 0)
      by = point.y / 3;
    else if (point.y >= bottom)
      by = (point.y - bottom) / 3;
    bool scrolled = false;
    if (by != 0) {
      scrolled = OnScrollBy(CSize(0, by), TRUE) != FALSE;
      if (!Alive(self))
        return DragEnd::Gone;
      // The scrolled cells are painted before the marker is drawn, otherwise the pending paint
      // would cover it.
      if (scrolled)
        UpdateWindow();
    }
    // The marker moves with the pixels a scroll moves, so a scroll redraws
    // it too.
    if (scrolled || at != marker || after != markerAfter) {
      EraseInsertMarker(marker, markerAfter, markerRowEnd);
      marker = at;
      markerAfter = after;
      markerRowEnd = rowEnd;
      if (marker != -1) {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        DrawInsertMarker(&dc, GetCellRect(marker), markerAfter);
      }
    }
  }
  if (!Alive(self))
    return DragEnd::Gone;
  if (::GetCapture() == self)
    ReleaseCapture();
  ::SetCursor(before);
  DestroyCursor(allowed);
  DestroyCursor(refused);
  m_dragging = false;
  EraseInsertMarker(marker, markerAfter, markerRowEnd);
  if (!started)
    return DragEnd::NotStarted;
  return released ? DragEnd::Dropped : DragEnd::Cancelled;
}

void CThumbnailView::EraseInsertMarker(int cell, bool after, bool rowEnd)
{
  if (cell < 0)
    return;
  const CPoint at = GetScrollPosition();
  const auto invalidate = [this, at](CRect rect) {
    rect.OffsetRect(-at.x, -at.y);
    InvalidateRect(&rect, TRUE);
  };
  // The marker straddles the edge between two cells, so the cell on each side of it has to be
  // repainted. The cells paint themselves whole, and that removes the line.
  const CRect rect = GetCellRect(cell);
  invalidate(rect);
  if (!after) {
    if (cell > 0)
      invalidate(GetCellRect(cell - 1));
  } else if (rowEnd) {
    // Right of the row's last cell: the area beyond the grid.
    CRect beyond = rect;
    beyond.OffsetRect(m_cellWidth, 0);
    invalidate(beyond);
  } else {
    invalidate(GetCellRect(cell + 1));
  }
  UpdateWindow();
}

void CThumbnailView::DrawInsertMarker(CDC* dc, const RECT& cell, bool after)
{
  const int x = after ? cell.right : cell.left;
  CPen thick(PS_SOLID, 2, kMarkerColour);
  CPen* old = dc->SelectObject(&thick);
  dc->MoveTo(x, cell.top);
  dc->LineTo(x, cell.bottom - 1);
  CPen thin(PS_SOLID, 1, kMarkerColour);
  dc->SelectObject(&thin);
  const auto serif = [dc](int x1, int y, int x2) {
    dc->MoveTo(x1, y);
    dc->LineTo(x2, y);
  };
  serif(x - 2, cell.top + 1, x + 2);
  serif(x - 2, cell.bottom - 2, x + 2);
  serif(x - 3, cell.top, x + 3);
  serif(x - 3, cell.bottom - 1, x + 3);
  // Both pens must be out of the device context before they are destroyed at the end of this
  // function.
  dc->SelectObject(old);
}

// --- Keys ----------------------------------------------------------------------------

void CThumbnailView::OnKeyDown(UINT key, UINT, UINT)
{
  if (!m_model)
    return;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const int count = m_model->Count();
  const SIZE client = ClientSizeOf(m_hWnd);
  // At least one column and one row, as the layout shows, however small
  // the view.
  const std::int64_t columns = m_cellWidth > 0 ? std::max<std::int64_t>(1, client.cx / m_cellWidth) : 1;
  const std::int64_t rows = m_cellHeight > 0 ? std::max<std::int64_t>(1, client.cy / m_cellHeight) : 1;
  // Counted in 64 bits so that a page or row step cannot overflow before it is held to the list
  // below.
  std::int64_t next = m_current;
  switch (key) {
  case VK_TAB: {
    // The view takes Tab itself, so inside a dialog it moves the focus on by hand, backwards with
    // Shift; elsewhere the key does nothing.
    HWND parent = ::GetParent(m_hWnd);
    if (IsDialogWindow(parent)) {
      if (HWND item = GetNextDlgTabItem(parent, m_hWnd, shift))
        ::SetFocus(item);
    }
    return;
  }
  case VK_ESCAPE:
    if (CWnd* parent = GetParent())
      parent->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    return;
  case VK_SPACE:
    // Works like a Ctrl click on the current item. Without MultiSelect the Ctrl is dropped and the
    // current item is simply selected.
    ApplySelection(true, false, false, -1);
    return;
  case VK_PRIOR:
    next -= rows * columns;
    break;
  case VK_NEXT:
    next += rows * columns;
    break;
  case VK_END:
    next = count - 1;
    break;
  case VK_HOME:
    next = 0;
    break;
  case VK_LEFT:
    next -= 1;
    break;
  case VK_RIGHT:
    next += 1;
    break;
  case VK_UP:
    next -= columns;
    break;
  case VK_DOWN:
    next += columns;
    break;
  case VK_DELETE:
    RemoveSelected();
    return;
  case 'A':
    if (ctrl) {
      m_selection.clear();
      for (int i = 0; i < count; ++i)
        m_selection.insert(m_selection.end(), i);
      // Selecting changes only the inside of the cells, so no background needs erasing.
      Invalidate(FALSE);
    }
    return;
  default:
    return;
  }
  // Steps past either end stop at the first or last item: in 3 columns, Up from item 1 gives -2
  // and so item 0. An empty list gives -1, and nothing further is done.
  next = count > 0 ? std::clamp<std::int64_t>(next, 0, count - 1) : -1;
  const int previous = m_current;
  if (next == previous || next == -1)
    return;
  const HWND self = m_hWnd;
  m_current = static_cast<int>(next);
  EnsureVisible();
  if (!Alive(self))
    return;
  // With Shift the anchor stays as the fixed end: two steps right from item 2 select 2 to 4.
  // Without it, the old current item is passed on as anchor and ApplySelection then sets the new
  // one.
  if (!shift)
    m_anchor = previous;
  ApplySelection(ctrl, shift, true, previous);
  SendSelChange();
}

// --- Hover texts ----------------------------------------------------------------------

bool CThumbnailView::IsHoverActive() const
{
  if (!m_model || !m_model->ShowsTooltips() || m_dragging)
    return false;
  POINT cursor{};
  GetCursorPos(&cursor);
  const HWND under = ::WindowFromPoint(cursor);
  // The tip's own window counts too, otherwise a tip appearing under the pointer would make itself
  // vanish.
  return under && (under == m_hWnd || under == m_tooltip.GetSafeHwnd());
}

void CThumbnailView::UpdateHover(CPoint point)
{
  const int i = HitTest(point.x, point.y);
  const bool active = IsHoverActive();
  // Moves within one cell leave the timer running, so the delay counts from entering the item and
  // not from the last movement.
  if (i == m_hoverIndex && active)
    return;
  HideTooltip(false);
  if (i != -1 && active) {
    m_hoverIndex = i;
    SetTimer(kHoverTimer, kHoverDelay);
  }
}

// With keep true the hover and shown items are remembered, so UpdateHover takes the pointer as
// still on the same item and starts no new wait. With keep false both are forgotten and a tip can
// show again. It may be called without a window or a tip.
void CThumbnailView::HideTooltip(bool keep)
{
  if (m_hWnd)
    KillTimer(kHoverTimer);
  if (m_tooltip.GetSafeHwnd())
    m_tooltip.Hide();
  m_shownTime = 0;
  if (!keep)
    m_hoverIndex = m_shownIndex = -1;
}

void CThumbnailView::OnTimer(UINT_PTR id)
{
  if (id != kHoverTimer) {
    Default();
    return;
  }
  const bool active = IsHoverActive();
  // A visible tip means the timer is in its second phase, counting display time; further down is
  // the first phase, which shows a tip if the pointer still rests on the item it waited for.
  if (m_tooltip.GetSafeHwnd() && m_tooltip.IsWindowVisible()) {
    m_shownTime += 100;
    if (!active || m_shownTime >= kTooltipLimit) {
      KillTimer(kHoverTimer);
      // Resting on, the same item shows nothing again until the mouse has
      // been over another.
      if (active)
        m_tooltip.Hide();
      else
        HideTooltip(true);
    }
    return;
  }
  if (m_hoverIndex == -1 || !active || !EnableToolTips(FALSE))
    return;
  POINT cursor{};
  GetCursorPos(&cursor);
  if (::WindowFromPoint(cursor) != m_hWnd)
    return;
  CPoint client = cursor;
  ScreenToClient(&client);
  if (HitTest(client.x, client.y) != m_hoverIndex || m_hoverIndex == m_shownIndex)
    return;
  const std::string text = m_model->GetInfoText(m_hoverIndex);
  // The timer is left running, so an item without a text is asked again after the next delay.
  if (text.empty())
    return;
  m_shownTime = 0;
  m_tooltip.SetTextAt(cursor.x, cursor.y, CString(text.c_str()));
  m_tooltip.Show();
  m_shownIndex = m_hoverIndex;
  // Setting the same timer id again replaces the 800 ms wait by the slower count of display time.
  SetTimer(kHoverTimer, kHoverTick);
}

// --- Wheel -----------------------------------------------------------------------------

BOOL CThumbnailView::OnMouseWheel(UINT flags, short delta, CPoint screenPoint)
{
  // With a bar, the turn is played as a short pixel by pixel scroll: one notch of 120 moves 120
  // pixels, in steps that start larger for taller cells. Without a bar the base class decides.
  if (!(GetStyle() & WS_VSCROLL))
    return CScrollView::OnMouseWheel(flags, delta, screenPoint);
  const HWND self = m_hWnd;
  int step = m_cellHeight <= 100 ? 1 : m_cellHeight <= 200 ? 3 : 5;
  const int total = std::abs(static_cast<int>(delta));
  const int direction = delta > 0 ? -1 : 1;
  const std::uint64_t start = ClockMilliseconds();
  int scrolled = 0;
  while (scrolled < total) {
    const int by = std::min(step, total - scrolled);
    // At the end of the document the rest of the turn has nowhere to go.
    if (!OnScrollBy(CSize(0, direction * by), TRUE) || !Alive(self))
      break;
    scrolled += by;
    RECT update{};
    // Each step is painted before the next, so the movement is seen and does not end in one jump.
    if (::GetUpdateRect(self, &update, FALSE))
      UpdateWindow();
    // A click or a key waiting, or the wheel turned back, ends the scroll
    // at once.
    MSG msg{};
    if (PeekMessage(&msg, nullptr, WM_LBUTTONDOWN, WM_RBUTTONDBLCLK, PM_NOREMOVE) ||
        PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_SYSDEADCHAR, PM_NOREMOVE))
      break;
    if (!Alive(self))
      return TRUE;
    // A waiting wheel message in the same direction does not stop the scroll; it is only looked at
    // here and handled after this turn.
    if (PeekMessage(&msg, self, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_NOREMOVE) &&
        (static_cast<short>(HIWORD(msg.wParam)) > 0) != (delta > 0))
      break;
    if (!Alive(self))
      return TRUE;
    // A scroll that would take more than a second speeds up.
    const std::uint64_t elapsed = ClockMilliseconds() - start;
    // Estimates the whole time from the part done: 12 of 360 pixels in 40 ms would take 1200 ms,
    // so the step grows by one. At least one pixel has been scrolled by now, so the division is
    // sound.
    if (elapsed > 30 && static_cast<std::uint64_t>(total) * elapsed / static_cast<std::uint64_t>(scrolled) > 1000)
      ++step;
  }
  return TRUE;
}

// --- Window life -------------------------------------------------------------------------

int CThumbnailView::OnCreate(LPCREATESTRUCT)
{
  if (Default() == -1)
    return -1;
  // Returning -1 makes the window's creation fail, so a view that exists has its tip window.
  if (!m_tooltip.Create(this))
    return -1;
  // Hover texts end their lines with newlines.
  m_tooltip.GetDrawer().EnableLineBreakChars(true);
  m_tooltip.SetDismissHandler([this] { HideTooltip(true); });
  EnableToolTips(TRUE);
  return 0;
}

void CThumbnailView::OnDestroy()
{
  // The loader must have no window to notify before this one goes. The model itself is not deleted
  // here.
  if (m_model)
    m_model->SetNotifyWindow(nullptr);
  HideTooltip(false);
  if (m_tooltip.GetSafeHwnd())
    m_tooltip.DestroyWindow();
  Default();
}

void CThumbnailView::OnSetFocus(CWnd*)
{
  Default();
  // Set before the repaint, because RepaintCells reads it to decide whether the current cell gets
  // its focus rectangle.
  m_focused = true;
  if (m_current >= 0)
    RepaintCells({m_current});
}

void CThumbnailView::OnKillFocus(CWnd*)
{
  Default();
  // Cleared first, so the current cell is painted whole again without the rectangle; the selection
  // stays as it is.
  m_focused = false;
  if (m_current >= 0)
    RepaintCells({m_current});
}
