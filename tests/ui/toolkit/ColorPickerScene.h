// What the colour picker's tests, its look and its X server twin share: an
// owner dialog that records the picker's messages, opening a picker, where
// its boxes lie on the screen, and a window of one colour for the eyedropper
// to sample.
#pragma once

#include "platform/afx/Dialog.h"
#include "platform/afx/MessageMap.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "ui/toolkit/ColorPickerPopup.h"

#include <functional>
#include <vector>

namespace picker_scene {

// Not in the table, so the more-colours box tracks it and it can be told
// from every table colour.
constexpr COLORREF kOffTable = RGB(1, 2, 3);
constexpr LPARAM kCallerValue = 77;
// Where the pickers open on the screen, and the owner's place.
constexpr POINT kPickerAt{300, 200};

inline const DialogTemplate kOwnerTemplate{0,       WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 10, 10, 120, 60, "Frame", 8,
                                           FW_NORMAL, 0, 0, "MS Shell Dlg", nullptr, 0};

struct Heard {
  UINT message;
  COLORREF colour;
  LPARAM value;
};

// The page that opens the picker: it records what it hears.
class PickerOwner : public CDialog {
public:
  PickerOwner() { m_lpDialogTemplate = &kOwnerTemplate; }

  std::vector<Heard> heard;
  std::function<void(const Heard&)> onHeard;

  std::vector<Heard> Finals() const
  {
    std::vector<Heard> finals;
    for (const Heard& h : heard)
      if (h.message != CPM_TRACKCOLOR)
        finals.push_back(h);
    return finals;
  }
  std::vector<COLORREF> Tracked() const
  {
    std::vector<COLORREF> tracked;
    for (const Heard& h : heard)
      if (h.message == CPM_TRACKCOLOR)
        tracked.push_back(h.colour);
    return tracked;
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CDialog::ClassMessageMap(),
        {
            MessageEntry(CPM_TRACKCOLOR, &PickerOwner::OnTrack),
            MessageEntry(CPM_PICKCOLOR, &PickerOwner::OnPick),
            MessageEntry(CPM_CANCEL, &PickerOwner::OnCancelColour),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  LRESULT Record(UINT message, WPARAM wParam, LPARAM lParam)
  {
    heard.push_back({message, static_cast<COLORREF>(wParam), lParam});
    if (onHeard)
      onHeard(heard.back());
    return 0;
  }
  LRESULT OnTrack(WPARAM wParam, LPARAM lParam) { return Record(CPM_TRACKCOLOR, wParam, lParam); }
  LRESULT OnPick(WPARAM wParam, LPARAM lParam) { return Record(CPM_PICKCOLOR, wParam, lParam); }
  LRESULT OnCancelColour(WPARAM wParam, LPARAM lParam) { return Record(CPM_CANCEL, wParam, lParam); }
};

// The picker's window, or null when it could not be made.
inline HWND OpenPicker(CWnd* owner, COLORREF initial, POINT at = kPickerAt, LPARAM value = kCallerValue)
{
  auto* popup = new CColorPickerPopup;
  if (!popup->Create(at.x, at.y, initial, owner, "Click to pick from screen", "More Colors...", value)) {
    delete popup;
    return nullptr;
  }
  return popup->m_hWnd;
}

inline CColorPickerPopup* PickerOf(HWND window)
{
  return static_cast<CColorPickerPopup*>(CWnd::FromHandlePermanent(window));
}

// The middle of a position (a table index or a box) on the screen.
inline POINT ScreenPoint(HWND picker, int position)
{
  const RECT r = PickerOf(picker)->PositionRect(position);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(picker, &p);
  return p;
}

// A point of the picker's frame, over no box.
inline POINT FramePoint(HWND picker)
{
  POINT p{0, 0};
  ClientToScreen(picker, &p);
  return p;
}

inline void MoveTo(POINT at)
{
  win::InjectMouseMove(at);
}

inline void Press(bool down)
{
  win::InjectMouseButton(win::MouseButton::Left, down);
}

// A top-level window filled with one colour, for the eyedropper.
class SolidWindow {
public:
  SolidWindow(COLORREF colour, const RECT& r)
  {
    static const char* name = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = &SolidWindow::Proc;
      wc.lpszClassName = "PickerTestSolid";
      RegisterClass(&wc);
      return "PickerTestSolid";
    }();
    window_ = CreateWindowEx(0, name, "", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(window_, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
  }
  ~SolidWindow()
  {
    if (IsWindow(window_))
      DestroyWindow(window_);
  }
  SolidWindow(const SolidWindow&) = delete;
  SolidWindow& operator=(const SolidWindow&) = delete;
  HWND Handle() const { return window_; }

private:
  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
  {
    if (message == WM_ERASEBKGND) {
      RECT client{};
      GetClientRect(window, &client);
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(window, GWLP_USERDATA)));
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      DeleteObject(brush);
      return 1;
    }
    return DefWindowProc(window, message, wParam, lParam);
  }
  HWND window_ = nullptr;
};

} // namespace picker_scene
