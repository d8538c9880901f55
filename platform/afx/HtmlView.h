// CHtmlView: a scroll view that shows a web page. The page is laid out and
// drawn by litehtml through a document container of ours
// (HtmlDocumentContainer.h); the program's pages are its own text, so
// nothing is ever fetched.
//
// A view has no document until its first navigation to "about:blank"
// completes: the navigation posts the view a message, and only when that is
// handled is the empty document made and OnDocumentComplete called. Text
// written before then is refused (WriteDocument answers FALSE).
//
// Every navigation, a click on one of the page's links included, asks
// OnBeforeNavigate2 first. A link to a fragment of the page ("#...") goes
// nowhere; other addresses open in the desktop's browser.
//
// The pointer hovering an element sets its :hover style and shows the hand
// over one styled `cursor: pointer`; a press and its release set :active and
// click.
#pragma once

#include "platform/afx/View.h"

#include <memory>

class HtmlDocumentContainer;

class CHtmlView : public CScrollView {
public:
  DECLARE_DYNAMIC(CHtmlView)

  ~CHtmlView() override;

  void Navigate2(LPCSTR url);
  // FALSE without a document. Otherwise the page becomes `text` (up to a
  // NUL), laid out at the client width, shown from its top; TRUE.
  BOOL WriteDocument(const CString& text);
  // Drops the document; the view shows nothing until it has one again.
  void ReleaseBrowser();

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  CHtmlView();

  // Before every navigation; setting *cancel stops it.
  virtual void OnBeforeNavigate2(LPCSTR url, BOOL* cancel);
  // A navigation to "about:blank" has made its empty document.
  virtual void OnDocumentComplete(LPCSTR url);

  void OnDraw(CDC* dc) override;

private:
  LRESULT OnBlankDocument(WPARAM wParam, LPARAM lParam);
  void OnSize(UINT type, int width, int height);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnCaptureChanged(CWnd* taker);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnTimer(UINT_PTR id);

  // Lays the page out for the client area, leaving room for the vertical
  // bar when the page needs it, and sets the scroll sizes.
  void Relayout();
  void ShowCursor();
  // The point in page coordinates.
  CPoint PagePoint(CPoint client) const;

  std::unique_ptr<HtmlDocumentContainer> page_;
  // The address the pending "about:blank" completions report.
  CString blankUrl_;
  // Our own bar changes resize the client area; that is no new layout.
  bool layingOut_ = false;
  // The last layout left room for the vertical bar.
  bool besideBar_ = false;
  bool pressed_ = false;
  // While the pointer hovers the page, a timer watches for it to leave.
  bool watchingLeave_ = false;
};
