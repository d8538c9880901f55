// The help tip of whatever control the mouse rests on. One window serves
// every window of the user-interface thread: a thread mouse hook sees the
// mouse reach a window, and that window's control id picks the text, an HTML
// resource with that id or else the string with that id.
#pragma once

#include "platform/win/Input.h"
#include "ui/toolkit/TooltipWnd.h"

#include <functional>

class CHoverHelp : public CHtmlTooltipWnd {
public:
  // Timer 102 waits 800 ms before a tip shows and then ticks every 700 ms
  // while it shows.
  static constexpr UINT_PTR kTimerId = 102;
  static constexpr UINT kShowDelay = 800;
  static constexpr UINT kTickInterval = 700;

  static CHoverHelp& Instance();
  // Makes the tip window, owned by the main window, and hooks the calling
  // thread's mouse messages for as long as the thread runs.
  static HHOOK Install();

  // Says whether `control`, whose id is `id`, may show its tip;
  // `htmlText` is true when the text is an HTML resource rather than a
  // string of the string table. Ids are shared between dialogs and message
  // strings, so a program may narrow the tips down to the windows it knows.
  using TipFilter = std::function<bool(HWND control, int id, bool htmlText)>;
  // An empty filter lets every control with a text show it.
  void SetTipFilter(TipFilter filter) { m_filter = std::move(filter); }
  const TipFilter& GetTipFilter() const { return m_filter; }

  static bool HasHtmlText(int id);
  // The help text of a control id into `text`. With `checkOnly` only
  // whether there is one (a string-table text is read all the same).
  static bool LoadHelpText(int id, CString& text, bool checkOnly);
  // Whether the window under the cursor has a help text or is this tip.
  bool IsOverHelpTarget() const;
  // Stops the timer and hides the tip; unless `keepIds`, forgets the
  // controls too.
  void Reset(bool keepIds);
  // From the hook: a mouse message for the window in `info`.
  void OnMouseMove(UINT message, const MOUSEHOOKSTRUCT& info);
  void OnTimer(UINT_PTR id);

  int GetCurrentId() const { return m_currentId; }
  int GetShownId() const { return m_shownId; }
  int GetDisplayCount() const { return m_displayCount; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  // Dismissed, the tip stays away until the pointer reaches another
  // control, as after its time is up.
  CHoverHelp()
  {
    SetDismissHandler([this] { Reset(true); });
  }

  // Whether `window` has a text and the filter lets it show; with `text`,
  // the text is read into it.
  bool HasTip(HWND window, CString* text) const;
  // The control whose tip stands for `window`: the edit field of a combo
  // box is part of the box, and its own id is the box's private affair.
  static HWND TipControl(HWND window);

  TipFilter m_filter;

  int m_currentId = -1;
  int m_shownId = -1;
  // Grows by 100 a tick while the tip shows; past 9999 the tip goes.
  int m_displayCount = 0;
  // Where the last mouse move the hook saw was.
  bool m_moveSeen = false;
  POINT m_lastMove{};
};

LRESULT HoverHelpMouseProc(int code, WPARAM wParam, LPARAM lParam);
