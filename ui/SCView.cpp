/*
 * Keeps a content size and a scroll position, with the position held per axis between 0 and what
 * the client area cannot show. New content and a resized window only lower the position;
 * ScrollToPosition also moves the pixels. OnPrepareDC turns the position into the viewport origin,
 * so drawing code works in content coordinates.
 */
#include "ui/SCView.h"

#include "platform/win/Surfaces.h"

#include <algorithm>
#include <cstdint>

IMPLEMENT_DYNCREATE(CSCView, CView)

const MessageMap& CSCView::ClassMessageMap()
{
  static const MessageMap map{
      CView::ClassMessageMap(),
      {
          SizeEntry(&CSCView::OnSize),
      },
  };
  return map;
}

CSize CSCView::ClientSize() const
{
  CRect client;
  GetClientRect(&client);
  return client.Size();
}

CPoint CSCView::ScrollLimit(CSize client) const
{
  // Content 1000 wide in a client of 800 gives 200; content of 500 gives 0, not −300, so clamping
  // to [0, limit] stays valid.
  const auto limit = [](int content, int client) {
    return static_cast<int>(std::max<std::int64_t>(std::int64_t{content} - client, 0));
  };
  return CPoint(limit(content_.cx, client.cx), limit(content_.cy, client.cy));
}

void CSCView::SetContentSize(int, SIZE content, SIZE, SIZE)
{
  content_ = CSize(std::max<LONG>(content.cx, 0), std::max<LONG>(content.cy, 0));
  const CPoint limit = ScrollLimit(ClientSize());
  position_.x = std::min(position_.x, limit.x);
  position_.y = std::min(position_.y, limit.y);
}

void CSCView::ScrollToPosition(POINT position)
{
  const CPoint limit = ScrollLimit(ClientSize());
  const CPoint to(std::clamp<LONG>(position.x, 0, limit.x), std::clamp<LONG>(position.y, 0, limit.y));
  if (to.x == position_.x && to.y == position_.y)
    return;
  // Both lie in [0, limit], so the differences fit.
  ::ScrollWindow(m_hWnd, position_.x - to.x, position_.y - to.y, nullptr, nullptr);
  // Stored only after the scroll, whose offset is old minus new: going from 100 to 130 moves the
  // pixels by −30.
  position_ = to;
}

void CSCView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
  if (!dc->IsPrinting())
    dc->SetViewportOrg(-position_.x, -position_.y);
  CView::OnPrepareDC(dc, info);
}

void CSCView::OnDraw(CDC*) {}

void CSCView::OnSize(UINT, int width, int height)
{
  // The pixels shown stay where they are: the next paint draws at the new
  // origin.
  const CPoint limit = ScrollLimit(CSize(width, height));
  position_.x = std::min(position_.x, limit.x);
  position_.y = std::min(position_.y, limit.y);
  Default();
}

void CSCView::FillOutsideRect(CDC* dc, CBrush* brush)
{
  const CSize client = ClientSize();
  const CRect right(content_.cx, 0, client.cx, client.cy);
  if (!right.IsRectEmpty())
    dc->FillRect(&right, brush);
  // Stops at the content's width, because the right-hand strip already covers the corner.
  const CRect below(0, content_.cy, content_.cx, client.cy);
  if (!below.IsRectEmpty())
    dc->FillRect(&below, brush);
}
