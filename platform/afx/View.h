// CView and CScrollView: child windows that draw a document.
//
// A view paints through OnPrepareDC and OnDraw: each WM_PAINT hands the paint
// DC to OnPrepareDC, which sets it up for the document (a scroll view moves
// its origin by the scroll position), then to OnDraw. Views are made on the
// heap through their run-time class and delete themselves when their window
// goes (PostNcDestroy):
//
//   auto* view = static_cast<CView*>(RUNTIME_CLASS(CMyView)->CreateObject());
//   CCreateContext context;
//   context.m_pNewViewClass = RUNTIME_CLASS(CMyView);
//   view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id, &context);
//   view->OnInitialUpdate();
//
// A scroll view keeps a document size and a scroll position in device
// pixels, and the window's own scroll bars: they show while the document is
// larger than the client area, and the view scrolls for their messages, for
// the wheel, and for its owner's calls.
#pragma once

#include "platform/afx/Dc.h"
#include "platform/afx/Wnd.h"

// Views are never printed here: they are handed no print information.
class CPrintInfo;

// The one mapping mode of scroll views: one unit is one device pixel.
constexpr int MM_TEXT = 1;

class CView : public CWnd {
public:
  DECLARE_DYNAMIC(CView)

  // A child window; without a class name, of the framework's view class.
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr);
  // The framework's view class: double clicks, a whole repaint when the
  // width or height changes, the arrow cursor and the COLOR_WINDOW brush.
  static LPCSTR ViewClassName();

  // Called by the view's creator once the window is made and shown; repaints
  // the whole view.
  virtual void OnInitialUpdate();
  // Sets a DC up for drawing the document, before OnDraw and before any
  // drawing of the view's own outside WM_PAINT.
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual void OnDraw(CDC* dc) = 0;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  CView() = default;

  // The answer is the default one: the parent's, else activation. A view
  // that must not activate its window on a click overrides it.
  virtual int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  // Views live on the heap, owned by their window.
  void PostNcDestroy() override;

private:
  void OnPaint();
  LRESULT OnMouseActivateMessage(WPARAM wParam, LPARAM lParam);
};

class CScrollView : public CView {
public:
  DECLARE_DYNAMIC(CScrollView)

  // Page and line sizes left at this get their defaults: a tenth of the
  // document, a tenth of the page.
  static const SIZE sizeDefault;

  // The document's size, and how far a page and a line scroll. The bars are
  // shown or hidden for the client area and the position kept inside.
  void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
  CPoint GetScrollPosition() const { return position_; }
  // Scrolls the window to show the document from `position`, held to the
  // document.
  void ScrollToPosition(POINT position);
  // Fills what of the client area lies right of and below the document, in
  // client coordinates (a DC OnPrepareDC has not moved, as WM_ERASEBKGND's).
  void FillOutsideRect(CDC* dc, CBrush* brush);

  // Moves the DC's origin by the scroll position, unless it prints.
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  // A scroll bar's code for each direction: the horizontal one in the low
  // byte, the vertical one in the high byte, 0xFF for none. `position` is
  // the message's 16-bit thumb position: where the bar's track position has
  // the same low 16 bits, the whole track position is taken instead, so a
  // thumb dragged over a document taller than 65,535 pixels scrolls to the
  // right place. Repaints what was uncovered when it scrolled.
  virtual BOOL OnScroll(UINT scrollCode, UINT position, BOOL doScroll = TRUE);
  // Scrolls by `size`, held to the document, along the directions that have
  // a bar; FALSE when the position would not change. Without `doScroll` it
  // only answers.
  virtual BOOL OnScrollBy(CSize size, BOOL doScroll = TRUE);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  CScrollView() = default;

  // The window's own bars scroll the view; a scroll bar control in it does
  // not.
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  // The bars follow the new client size.
  void OnSize(UINT type, int width, int height);
  // Three lines a notch, along the vertical bar, else the horizontal one, no
  // more than a page a turn; without bars the parent has the wheel.
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

private:
  // Shows the bars the document needs in the client area, sets their range,
  // page and position, and keeps the position inside.
  void UpdateBars();
  // The client area the bars leave.
  CSize ClientSize() const;
  // The highest scroll position for a client area of `client`.
  CPoint ScrollLimit(CSize client) const;
  // Moves the pixels and the bars to `to`, held already.
  void MoveTo(CPoint to);
  void ScrollPixels(CPoint from, CPoint to);
  // The position a thumb code means along `bar`.
  int ThumbPosition(int bar, UINT position) const;

  // 0 until SetScrollSizes.
  int mapMode_ = 0;
  CSize total_;
  CSize page_;
  CSize line_;
  CPoint position_;
  // UpdateBars's own bar changes resize the client area: the WM_SIZE they
  // cause is not another update.
  bool updatingBars_ = false;
  // What the wheel turned that has not scrolled yet: a line a WHEEL_DELTA.
  int wheelRest_ = 0;
};
