// A host that shows a text in the program's markup, with links that follow
// a click and show the link cursor. The text is measured at the first paint
// after it changes; lines end only at `br`. Alignment 0 puts it at the left
// edge, centred in height; 1 at the top-left corner; 2 centres it.
#pragma once

#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/HtmlDrawer.h"

class CHtmlHostWnd : public CHostWnd {
public:
  CHtmlHostWnd() { m_drawer.EnableLineBreakChars(false); }

  // Takes the text; the window, when there is one, repaints with erasing.
  void SetText(const CString& text);
  const CString& GetText() const { return m_text; }
  // Takes the bytes of the help text resource `id`; false, with the text
  // kept, when it is missing or cannot be loaded. Nothing is repainted.
  bool LoadHtmlResource(UINT id);

  bool IsMeasured() const { return m_measured; }
  SIZE GetMeasuredSize() const { return SIZE{m_measuredWidth, m_measuredHeight}; }
  CHtmlDrawer& GetDrawer() { return m_drawer; }

  void Draw(CDC* dc) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);

private:
  bool m_measured = false;
  int m_measuredWidth = 0;
  int m_measuredHeight = 0;
  CString m_text;
  CHtmlDrawer m_drawer;
};
