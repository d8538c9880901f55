/*
 * Paints child windows and scrolls a document larger than its window. Bar messages go through
 * OnScroll, which turns a code into a distance for OnScrollBy; the wheel calls OnScrollBy
 * directly. OnScrollBy holds the target to the document and hands it to MoveTo, which shifts the
 * pixels and sets the bars. SetScrollSizes and OnSize lead to UpdateBars instead, which works out
 * the bars afresh and pulls the position back inside. All of them share position_, which stays at
 * or above 0 and which OnPrepareDC turns into the DC's origin.
 */
#include "platform/afx/View.h"

#include "platform/gdi/Icons.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Lines a wheel notch scrolls.
constexpr int kWheelLines = 3;

bool SamePoint(POINT a, POINT b)
{
  return a.x == b.x && a.y == b.y;
}

int HoldToInt(std::int64_t value)
{
  return static_cast<int>(
      std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A scroll bar code moving `at` along one direction. SB_BOTTOM goes past any
// document; the caller holds the result to it.
void Step(UINT code, std::int64_t& at, LONG page, LONG line, int thumb)
{
  switch (code) {
  case SB_TOP:
    at = 0;
    break;
  case SB_BOTTOM:
    at = std::numeric_limits<int>::max();
    break;
  case SB_LINEUP:
    at -= line;
    break;
  case SB_LINEDOWN:
    at += line;
    break;
  case SB_PAGEUP:
    at -= page;
    break;
  case SB_PAGEDOWN:
    at += page;
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    // The thumb gives an absolute place, while the line and page codes move from the current one.
    at = thumb;
    break;
  // Other codes, such as SB_ENDSCROLL, leave the position alone, so the scroll comes out as zero.
  default:
    break;
  }
}

} // namespace

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

const MessageMap& CView::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          PlainEntry(WM_PAINT, &CView::OnPaint),
          MessageEntry(WM_MOUSEACTIVATE, &CView::OnMouseActivateMessage),
      },
  };
  return map;
}

LPCSTR CView::ViewClassName()
{
  // The static registers the class on the first call only. A class brush may be a system colour
  // index plus one, hence COLOR_WINDOW + 1.
  static const LPCSTR name =
      AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
                          reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1)));
  return name;
}

BOOL CView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   CCreateContext* context)
{
  return CWnd::Create(className ? className : ViewClassName(), windowName, style, rect, parent, id, context);
}

void CView::OnInitialUpdate()
{
  Invalidate(TRUE);
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnPaint()
{
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

LRESULT CView::OnMouseActivateMessage(WPARAM wParam, LPARAM lParam)
{
  return OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(static_cast<std::uintptr_t>(lParam)),
                         HIWORD(static_cast<std::uintptr_t>(lParam)));
}

int CView::OnMouseActivate(CWnd*, UINT, UINT)
{
  return static_cast<int>(Default());
}

void CView::PostNcDestroy()
{
  // The window is gone by now and so is the object after this line; nothing may touch a member
  // afterwards.
  delete this;
}

const MessageMap& CScrollView::ClassMessageMap()
{
  static const MessageMap map{
      CView::ClassMessageMap(),
      {
          ScrollEntry(WM_HSCROLL, &CScrollView::OnHScroll),
          ScrollEntry(WM_VSCROLL, &CScrollView::OnVScroll),
          SizeEntry(&CScrollView::OnSize),
          MouseWheelEntry(&CScrollView::OnMouseWheel),
      },
  };
  return map;
}

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line)
{
  const int oldMode = mapMode_;
  mapMode_ = mapMode;
  // The order matters, as each default is taken from the size before it: a document 1000 high with
  // no page or line given gets a page of 100 and a line of 10.
  total_ = CSize(std::max(total.cx, 0), std::max(total.cy, 0));
  page_ = CSize(page.cx > 0 ? page.cx : total_.cx / 10, page.cy > 0 ? page.cy : total_.cy / 10);
  line_ = CSize(line.cx > 0 ? line.cx : page_.cx / 10, line.cy > 0 ? line.cy : page_.cy / 10);
  // Without a window the sizes are only stored; a later WM_SIZE brings the bars up through OnSize.
  if (!m_hWnd)
    return;
  UpdateBars();
  // A document shown for the first time is drawn whole.
  if (oldMode != mapMode)
    Invalidate(TRUE);
}

CSize CScrollView::ClientSize() const
{
  CRect client;
  GetClientRect(&client);
  return client.Size();
}

CPoint CScrollView::ScrollLimit(CSize client) const
{
  // A document 1000 high in a client area of 300 scrolls to 700 at most; one that fits gives 0,
  // never a negative limit.
  return CPoint(std::max(total_.cx - client.cx, 0), std::max(total_.cy - client.cy, 0));
}

void CScrollView::ScrollToPosition(POINT position)
{
  const CPoint limit = ScrollLimit(ClientSize());
  const CPoint to(std::clamp<LONG>(position.x, 0, limit.x), std::clamp<LONG>(position.y, 0, limit.y));
  if (!SamePoint(to, position_))
    MoveTo(to);
}

void CScrollView::ScrollPixels(CPoint from, CPoint to)
{
  // The pixels move against the position: going from 100 down to 130 gives dy = -30, which shifts
  // the picture up. 64 bits keep the difference from overflowing.
  const std::int64_t dx = std::int64_t{from.x} - to.x;
  const std::int64_t dy = std::int64_t{from.y} - to.y;
  const CSize client = ClientSize();
  // A jump past the client area keeps nothing of what shows.
  if (dx <= -client.cx || dx >= client.cx || dy <= -client.cy || dy >= client.cy)
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  else
    ::ScrollWindow(m_hWnd, static_cast<int>(dx), static_cast<int>(dy), nullptr, nullptr);
}

void CScrollView::MoveTo(CPoint to)
{
  const CPoint from = position_;
  // Set before the pixels move, because painting the uncovered strip takes its origin from
  // position_.
  position_ = to;
  ScrollPixels(from, to);
  for (int bar : {SB_HORZ, SB_VERT}) {
    const int at = bar == SB_HORZ ? to.x : to.y;
    if (at == (bar == SB_HORZ ? from.x : from.y))
      continue;
    // SIF_POS alone leaves the range and page as UpdateBars set them.
    const SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, at, 0};
    ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
  }
}

void CScrollView::UpdateBars()
{
  if (updatingBars_ || !m_hWnd)
    return;
  updatingBars_ = true;
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  const DWORD style = GetStyle();
  // The client area without bars, then with those the document needs: one
  // bar taking room may make the other needed.
  CSize client = ClientSize();
  // Adds back the room of bars now showing, so the choice below does not depend on which ones
  // happen to be there.
  std::int64_t width = std::int64_t{client.cx} + ((style & WS_VSCROLL) ? barWidth : 0);
  std::int64_t height = std::int64_t{client.cy} + ((style & WS_HSCROLL) ? barHeight : 0);
  // With bars 16 thick, a 290 by 500 document in 300 by 200 needs the vertical bar; that leaves a
  // width of 284, so the horizontal one is needed too.
  bool horizontal = total_.cx > width;
  bool vertical = total_.cy > height;
  if (vertical && !horizontal)
    horizontal = total_.cx > width - barWidth;
  if (horizontal && !vertical)
    vertical = total_.cy > height - barHeight;
  if (vertical)
    width -= barWidth;
  if (horizontal)
    height -= barHeight;
  // A window smaller than its bars would give a negative size, so it is held at 0.
  client = CSize(HoldToInt(std::max<std::int64_t>(width, 0)), HoldToInt(std::max<std::int64_t>(height, 0)));

  const CPoint limit = ScrollLimit(client);
  // Only the upper end needs holding, since the position is never below 0. If the client height
  // grows from 300 to 400 under a 1000 high document, position 700 becomes 600.
  const CPoint to(std::min(position_.x, limit.x), std::min(position_.y, limit.y));
  // A bar whose page holds the whole range goes; one with more shows.
  const auto setBar = [this](int bar, LONG total, LONG page, LONG at) {
    // The range's end is inclusive, hence total - 1: with 0 to 999 and a page of 300 the bar stops
    // at 700, the same as ScrollLimit.
    const SCROLLINFO info{
        sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(total - 1, 0), static_cast<UINT>(page), at, 0};
    ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
  };
  setBar(SB_VERT, total_.cy, client.cy, to.y);
  setBar(SB_HORZ, total_.cx, client.cx, to.x);
  updatingBars_ = false;
  // Done after the bars have settled, because ScrollPixels measures the client area again.
  if (!SamePoint(to, position_)) {
    const CPoint from = position_;
    position_ = to;
    ScrollPixels(from, to);
  }
}

void CScrollView::FillOutsideRect(CDC* dc, CBrush* brush)
{
  // The position is held inside the document, so in a direction where the
  // document outgrows the client area nothing of the client lies beyond it,
  // and in one where it does not the position there is 0.
  CRect client;
  GetClientRect(&client);
  // A document 200 by 100 in a client area of 300 by 200 leaves this strip from x 200 over the
  // full height; the one below stops at x 200, so the corner is filled once. A document that is
  // larger makes the rectangle empty.
  const CRect right(std::max(total_.cx, 0), 0, client.right, client.bottom);
  if (!right.IsRectEmpty())
    dc->FillRect(&right, brush);
  const CRect below(0, total_.cy, std::min(total_.cx, client.right), client.bottom);
  if (!below.IsRectEmpty())
    dc->FillRect(&below, brush);
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
  // At scroll position 130, document row 130 lands on client row 0.
  if (!dc->IsPrinting())
    dc->SetViewportOrg(-position_.x, -position_.y);
  CView::OnPrepareDC(dc, info);
}

int CScrollView::ThumbPosition(int bar, UINT position) const
{
  // Too large for a 16-bit message value, so the caller gave the whole position.
  if (position > 0xFFFF)
    return HoldToInt(position);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
  // A thumb at 70000 arrives as 4464, its low 16 bits; the bar's track position matches in those
  // bits and 70000 is returned.
  if (::GetScrollInfo(m_hWnd, bar, &info) && (static_cast<UINT>(info.nTrackPos) & 0xFFFF) == position)
    return info.nTrackPos;
  return static_cast<int>(position);
}

BOOL CScrollView::OnScroll(UINT scrollCode, UINT position, BOOL doScroll)
{
  const UINT horizontal = scrollCode & 0xFF;
  const UINT vertical = (scrollCode >> 8) & 0xFF;
  std::int64_t x = position_.x;
  std::int64_t y = position_.y;
  if (horizontal != 0xFF) {
    const bool thumb = horizontal == SB_THUMBTRACK || horizontal == SB_THUMBPOSITION;
    Step(horizontal, x, page_.cx, line_.cx, thumb ? ThumbPosition(SB_HORZ, position) : 0);
  }
  if (vertical != 0xFF) {
    const bool thumb = vertical == SB_THUMBTRACK || vertical == SB_THUMBPOSITION;
    Step(vertical, y, page_.cy, line_.cy, thumb ? ThumbPosition(SB_VERT, position) : 0);
  }
  // Passed on as a distance, so SB_BOTTOM becomes a huge step that OnScrollBy cuts to the limit.
  const BOOL scrolled = OnScrollBy(CSize(HoldToInt(x - position_.x), HoldToInt(y - position_.y)), doScroll);
  // Paints now instead of waiting for the queue to run empty, so the picture keeps up with a
  // dragged thumb.
  if (scrolled && doScroll)
    UpdateWindow();
  return scrolled;
}

BOOL CScrollView::OnScrollBy(CSize size, BOOL doScroll)
{
  const DWORD style = GetStyle();
  const CPoint limit = ScrollLimit(ClientSize());
  CPoint to = position_;
  // Only a direction with a bar scrolls.
  if (style & WS_HSCROLL)
    to.x = static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{to.x} + size.cx, 0, limit.x));
  if (style & WS_VSCROLL)
    to.y = static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{to.y} + size.cy, 0, limit.y));
  if (SamePoint(to, position_))
    return FALSE;
  if (doScroll)
    MoveTo(to);
  return TRUE;
}

void CScrollView::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
  // Only the window's own bar scrolls the view, not a control in it.
  if (bar)
    return;
  // SB_LINEDOWN, which is 1, becomes 0xFF01 here and 0x01FF in OnVScroll; the 0xFF byte leaves the
  // other direction still.
  OnScroll((0xFFu << 8) | (code & 0xFF), position);
}

void CScrollView::OnVScroll(UINT code, UINT position, CScrollBar* bar)
{
  if (bar)
    return;
  OnScroll(((code & 0xFF) << 8) | 0xFF, position);
}

void CScrollView::OnSize(UINT, int, int)
{
  Default();
  // Before SetScrollSizes there is no document size to fit bars to.
  if (mapMode_)
    UpdateBars();
}

BOOL CScrollView::OnMouseWheel(UINT, short delta, CPoint)
{
  const DWORD style = GetStyle();
  if (!(style & (WS_VSCROLL | WS_HSCROLL)))
    return static_cast<BOOL>(Default());
  // What a notch does not fill is kept for the next turn the same way, so
  // fine wheels that send small steps still scroll.
  if ((wheelRest_ < 0) != (delta < 0))
    wheelRest_ = 0;
  wheelRest_ += delta * kWheelLines;
  // The sign turns because a wheel rolled forward is positive but scrolls towards 0. A full notch
  // of 120 makes 360, three lines up; a step of 30 makes 90, no line yet, and a second one makes
  // 180, one line with 60 kept.
  const int lines = -(wheelRest_ / WHEEL_DELTA);
  wheelRest_ %= WHEEL_DELTA;
  const bool vertical = (style & WS_VSCROLL) != 0;
  const LONG line = vertical ? line_.cy : line_.cx;
  const LONG page = vertical ? page_.cy : page_.cx;
  // A turn scrolls no more than a page.
  std::int64_t by = std::int64_t{lines} * line;
  if (page > 0)
    by = std::clamp<std::int64_t>(by, -page, page);
  const CSize size = vertical ? CSize(0, static_cast<int>(by)) : CSize(static_cast<int>(by), 0);
  // The step is held in wheelRest_, so the message counts as handled.
  if (size.cx == 0 && size.cy == 0)
    return TRUE;
  const BOOL scrolled = OnScrollBy(size, TRUE);
  if (scrolled)
    UpdateWindow();
  // Answered TRUE at the document's edge as well, so the turn does not go on to the parent.
  return TRUE;
}
