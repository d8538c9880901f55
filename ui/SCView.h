// A view that scrolls without scroll bars: the program moves its content
// (panning, zooming about a point), and every drawing call is shifted by the
// scroll position through the viewport origin.
#pragma once

#include "platform/afx/View.h"

class CSCView : public CView {
  DECLARE_DYNCREATE(CSCView)

public:
  // The content's size in pixels (a negative one counts as 0). The map mode, page and line sizes are
  // taken for the callers' sake and not used. A position beyond the new
  // limits is lowered to them; nothing scrolls or repaints, callers
  // invalidate.
  void SetContentSize(int mapMode, SIZE content, SIZE page = SIZE{0, 0}, SIZE line = SIZE{0, 0});
  CSize GetContentSize() const { return content_; }
  CPoint GetScrollPosition() const { return position_; }
  // Scrolls the client area to show the content from `position`, held to
  // [0, content − client] per axis; the system invalidates the uncovered
  // strip.
  void ScrollToPosition(POINT position);
  // Fills the client area right of the content and below it, in client
  // coordinates.
  void FillOutsideRect(CDC* dc, CBrush* brush);

  // Moves the DC's origin by minus the scroll position, unless it prints.
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnDraw(CDC* dc) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  CSCView() = default;

  // The highest position for the current content in a client area of
  // `client` (0 where the content fits).
  CPoint ScrollLimit(CSize client) const;
  CSize ClientSize() const;

  void OnSize(UINT type, int width, int height);

private:
  CSize content_;
  CPoint position_;
};
