// What the popup and chooser tests, their look and their X server twin
// share: an owner dialog with an anchor button that records what the popups
// tell it, the texture chooser's test bar (numeric edits and "Done", doing
// with the chooser what the frame page does), and the three popups of
// look/thumbnail-popups.png, each opened next to its anchor button.
#pragma once

#include "TestThumbnailList.h"

#include "platform/afx/Dialog.h"
#include "platform/afx/MessageMap.h"
#include "platform/base/ResourceModule.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"
#include "ui/ThumbnailChooserWnd.h"
#include "ui/ThumbnailPopup.h"
#include "ui/ThumbnailView.h"
#include "ui/toolkit/NeTrackPopup.h"
#include "ui/toolkit/NumericEdit.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace popup_scene {

constexpr UINT kViewId = 888;
constexpr UINT kAnchorId = 1051;
constexpr UINT kBarId = 112;
constexpr UINT kDoneId = 1005;
// The bar's numeric edits, over placeholders of these ids.
constexpr UINT kFirstEditId = 1200;
constexpr int kEditCount = 3;

// Pumps this thread's messages as the framework's loops do.
inline int Pump()
{
  int count = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return count;
}

// --- The owner -------------------------------------------------------------------

inline const DialogItemTemplate kOwnerItems[] = {
    {"Button", "Pick Up a Style...", static_cast<int>(kAnchorId), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
     8, 8, 80, 14},
};
inline const DialogTemplate kOwnerTemplate{0,         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                                           0,         0,
                                           0,         180,
                                           40,        "Owner",
                                           8,         FW_NORMAL,
                                           0,         0,
                                           "MS Shell Dlg", kOwnerItems,
                                           std::size(kOwnerItems)};

struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // TVM_ENDPOPUP: whether the window named in wParam (a chooser) or the
  // popup's frame still stood when the owner handled it.
  bool windowStood;
  // TVM_POPUPDESTROYING and the chooser's TVM_ENDPOPUP: the window
  // rectangle as the owner could read it.
  RECT rect;
};

// The window that opens the popups: it records what they tell it.
class OwnerDialog : public CDialog {
public:
  OwnerDialog() { m_lpDialogTemplate = &kOwnerTemplate; }

  // Makes the dialog at (x, y) on the screen and shows it.
  void Open(int x, int y)
  {
    CreateIndirect(&kOwnerTemplate);
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(SW_SHOW);
    Pump();
  }
  // The anchor button's screen rectangle, widened as the pages widen it.
  RECT Anchor(int inflate = 0) const
  {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, static_cast<int>(kAnchorId)), &r);
    r = RECT{r.left - inflate, r.top - inflate, r.right + inflate, r.bottom + inflate};
    return r;
  }
  std::vector<Heard> Of(UINT message) const
  {
    std::vector<Heard> of;
    for (const Heard& h : heard)
      if (h.message == message)
        of.push_back(h);
    return of;
  }

  std::vector<Heard> heard;
  // The frame of the popup under test, to tell whether it stood.
  HWND popupFrame = nullptr;
  std::function<void(const Heard&)> onHeard;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CDialog::ClassMessageMap(),
        {
            RegisteredMessageEntry(TVM_ENDPOPUP, &OwnerDialog::OnEndPopup),
            RegisteredMessageEntry(TVM_POPUPDESTROYING, &OwnerDialog::OnPopupDestroying),
            RegisteredMessageEntry(TVM_SELCHANGE, &OwnerDialog::OnSelChange),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  LRESULT Record(UINT message, WPARAM wParam, LPARAM lParam, HWND window)
  {
    Heard h{message, wParam, lParam, window && ::IsWindow(window), RECT{}};
    if (h.windowStood)
      ::GetWindowRect(window, &h.rect);
    heard.push_back(h);
    if (onHeard)
      onHeard(heard.back());
    return 0;
  }
  LRESULT OnEndPopup(WPARAM wParam, LPARAM lParam)
  {
    // A chooser names its window; a popup only itself, which nobody may
    // reach: its frame is what the test watches.
    HWND window = lParam == -1 && ::IsWindow(reinterpret_cast<HWND>(wParam)) ? reinterpret_cast<HWND>(wParam)
                                                                              : popupFrame;
    return Record(TVM_ENDPOPUP, wParam, lParam, window);
  }
  LRESULT OnPopupDestroying(WPARAM wParam, LPARAM lParam)
  {
    return Record(TVM_POPUPDESTROYING, wParam, lParam, reinterpret_cast<HWND>(wParam));
  }
  LRESULT OnSelChange(WPARAM wParam, LPARAM lParam) { return Record(TVM_SELCHANGE, wParam, lParam, nullptr); }
};

// --- The chooser's bar -----------------------------------------------------------

// Placeholders for the numeric edits and the "Done" button, in the manner of
// the texture properties.
inline const DialogItemTemplate kBarItems[] = {
    {"Static", "Angle", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 6, 8, 30, 8},
    {"Static", "", static_cast<int>(kFirstEditId), WS_CHILD, 0, 38, 6, 40, 12},
    {"Static", "Scale", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 86, 8, 30, 8},
    {"Static", "", static_cast<int>(kFirstEditId + 1), WS_CHILD, 0, 118, 6, 40, 12},
    {"Static", "Opacity", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 6, 24, 30, 8},
    {"Static", "", static_cast<int>(kFirstEditId + 2), WS_CHILD, 0, 38, 22, 40, 12},
    {"Button", "Done", static_cast<int>(kDoneId), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 118, 22, 40,
     14},
};
inline const DialogTemplate kBarTemplate{kBarId,       WS_CHILD | DS_CONTROL | DS_SETFONT,
                                         WS_EX_CONTROLPARENT, 0,
                                         0,            166,
                                         42,           "",
                                         8,            FW_NORMAL,
                                         0,            0,
                                         "MS Shell Dlg", kBarItems,
                                         std::size(kBarItems)};

// Counts the bars alive, so tests see each deleted once.
inline int& LiveBars()
{
  static int live = 0;
  return live;
}

// What the texture properties do with the chooser: the relayed selection
// is recorded, and "Done" and a double click destroy the chooser's window.
class TestBar : public CDialog {
public:
  TestBar() : values_{45, 100, 80}
  {
    m_lpDialogTemplate = &kBarTemplate;
    ++LiveBars();
  }
  ~TestBar() override { --LiveBars(); }

  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    for (int i = 0; i < kEditCount; ++i)
      edits_[i].CreateOverPlaceholder(kFirstEditId + static_cast<UINT>(i), this, 0, 500, values_[i]);
    return TRUE;
  }

  CNumericEdit& Edit(int i) { return edits_[i]; }
  std::vector<Heard> heard;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CDialog::ClassMessageMap(),
        {
            RegisteredMessageEntry(TVM_SELCHANGE, &TestBar::OnSelChange),
            RegisteredMessageEntry(TVM_SELDBLCLK, &TestBar::OnSelDblClk),
            BnClickedEntry(kDoneId, &TestBar::OnDone),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  LRESULT OnSelChange(WPARAM wParam, LPARAM lParam)
  {
    heard.push_back({TVM_SELCHANGE, wParam, lParam, true, RECT{}});
    return 0;
  }
  LRESULT OnSelDblClk(WPARAM wParam, LPARAM lParam)
  {
    heard.push_back({TVM_SELDBLCLK, wParam, lParam, true, RECT{}});
    ::DestroyWindow(::GetParent(m_hWnd));
    return 0;
  }
  void OnDone() { ::DestroyWindow(::GetParent(m_hWnd)); }

  int values_[kEditCount];
  CNumericEdit edits_[kEditCount];
};

// --- Geometry ----------------------------------------------------------------------

// The middle of item i's cell on the screen.
inline POINT CellPoint(CThumbnailView& view, int i)
{
  CRect cell = view.GetCellRect(i);
  const CPoint scroll = view.GetScrollPosition();
  POINT p{(cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y};
  ::ClientToScreen(view.m_hWnd, &p);
  return p;
}

inline void Click(POINT at, bool twice = false)
{
  win::InjectMouseMove(at);
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
  if (twice) {
    win::InjectMouseButton(win::MouseButton::Left, true);
    win::InjectMouseButton(win::MouseButton::Left, false);
  }
  Pump();
}

inline RECT Union(const RECT& a, const RECT& b)
{
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

} // namespace popup_scene
