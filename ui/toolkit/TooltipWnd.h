// Small bordered popups that show a short text next to the mouse in the
// system's tooltip colours. The client decides when: Create once, then for
// each tip set the text and Show, and Hide when the tip ends.
#pragma once

#include "platform/afx/Wnd.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <functional>

class CTooltipWnd : public CWnd {
public:
  CTooltipWnd() = default;
  ~CTooltipWnd() override;
  CTooltipWnd(const CTooltipWnd&) = delete;
  CTooltipWnd& operator=(const CTooltipWnd&) = delete;

  // A hidden tool window owned by `owner` (may be null); FALSE when it
  // cannot be made or this object already has a window.
  BOOL Create(CWnd* owner);
  // Brings the tip to the top of the topmost band at its rectangle without
  // taking the activation.
  void Show();
  // Hides the tip behind its owner and forgets its text and place.
  void Hide();

  // A tip speaks of what the pointer rests on; once the user acts, that is
  // stale. Every tip of a thread is dismissed when a key goes down on the
  // thread, or when a top-level window of the thread other than a tip is
  // shown or activated: a dialog or popup opening over a tip would
  // otherwise sit under it. `dismiss` stops the client's pending and shown
  // tip at once (timers included); without one the tip is only hidden.
  void SetDismissHandler(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
  // Dismisses every tip of the calling thread.
  static void DismissAll();

  const CString& GetText() const { return m_text; }
  // In screen coordinates.
  const RECT& GetWindowRectangle() const { return m_windowRect; }
  // In client coordinates.
  const RECT& GetTextRectangle() const { return m_textRect; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
  void OnPaint();

  // Pixels between the border and the text.
  int m_margin = 2;
  RECT m_windowRect{};
  RECT m_textRect{};
  CString m_text;
  // Kept as a handle: the owner may go before the tip does.
  HWND m_owner = nullptr;
  UINT m_drawTextFormat = 0;

private:
  void Dismiss();

  std::function<void()> m_dismiss;
};

// A tooltip whose text is the program's HTML-like markup.
class CHtmlTooltipWnd : public CTooltipWnd {
public:
  // Lines end at `br` only, as the help texts are written; a client whose
  // texts end lines with newlines switches them on again.
  CHtmlTooltipWnd() { m_drawer.EnableLineBreakChars(false); }

  // Stores the text and places the tip 8 pixels right of and below the
  // screen point, pulled back inside the virtual screen at the right and at
  // the bottom; does not show it.
  void SetTextAt(int x, int y, const CString& text);

  CHtmlDrawer& GetDrawer() { return m_drawer; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnPaint();

  CHtmlDrawer m_drawer;
};
