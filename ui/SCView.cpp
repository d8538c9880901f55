#include "ui/SCView.h"

#include "platform/win/Surfaces.h"

#include <algorithm>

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
  return CPoint(std::max(content_.cx - client.cx, 0), std::max(content_.cy - client.cy, 0));
}

void CSCView::SetContentSize(int, SIZE content, SIZE, SIZE)
{
  content_ = CSize(content.cx, content.cy);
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
  const CRect below(0, content_.cy, content_.cx, client.cy);
  if (!below.IsRectEmpty())
    dc->FillRect(&below, brush);
}
