// A dialog of numeric edits in each of their looks: normal, out of range,
// disabled, the in-place bar at 0, 50 and 100 %, and one whose popup slider
// is open. Rendered headless into look/numeric-edit.png and read back from an
// X server into look/numeric-edit-x11.png; the goldens are cut from it. The
// test that makes it runs the test clock.
#pragma once

#include "platform/base/ResourceModule.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "ui/toolkit/NeTrackPopup.h"
#include "ui/toolkit/NumericEdit.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace numeric_edit_scene {

// Sizes in pixels: an edit with the default style, one with the in-place
// bar (four rows more under its text).
constexpr int kWidth = 64;
constexpr int kHeight = 20;
constexpr int kBarHeight = 24;

inline const DialogTemplate kDialog{
    0, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 10, 10, "Numeric edits", 8, FW_NORMAL, 0, 0,
    "MS Shell Dlg", nullptr, 0};

inline INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM)
{
  return FALSE;
}

struct NumericEditScene {
  enum Edit { Normal, OutOfRange, Disabled, BarEmpty, BarHalf, BarFull, WithPopup, kEditCount };

  HWND dialog = nullptr;
  CNumericEdit edits[kEditCount];

  NumericEditScene()
  {
    dialog = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, &QuietProc, 0);
    SetWindowPos(dialog, nullptr, 40, 40, 380, 180, SWP_NOZORDER | SWP_NOACTIVATE);
    struct Row {
      const char* label;
      int x;
      int y;
      int height;
      int value;
      DWORD style;
    };
    const Row rows[kEditCount] = {
        {"Normal", 10, 12, kHeight, 42, 0},
        {"Out of range", 10, 42, kHeight, 100, 0},
        {"Disabled", 10, 72, kHeight, 7, 0},
        {"Bar at 0 %", 190, 12, kBarHeight, 0, WS_VISIBLE | WS_TABSTOP | NES_SPIN | NES_INPLACEBAR},
        {"Bar at 50 %", 190, 44, kBarHeight, 50, WS_VISIBLE | WS_TABSTOP | NES_SPIN | NES_INPLACEBAR},
        {"Bar at 100 %", 190, 76, kBarHeight, 100, WS_VISIBLE | WS_TABSTOP | NES_SPIN | NES_INPLACEBAR},
        {"Slider", 10, 108, kHeight, 60, 0},
    };
    const auto font = static_cast<WPARAM>(SendMessage(dialog, WM_GETFONT, 0, 0));
    for (int i = 0; i < kEditCount; ++i) {
      const Row& row = rows[i];
      HWND label = CreateWindowEx(0, "Static", row.label, WS_CHILD | WS_VISIBLE | SS_LEFT, row.x, row.y + 3, 80, 16,
                                  dialog, nullptr, nullptr, nullptr);
      SendMessage(label, WM_SETFONT, font, FALSE);
      const int id = 100 + i;
      CreateWindowEx(0, "Static", "", WS_CHILD, row.x + 86, row.y, kWidth, row.height, dialog,
                     reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
      edits[i].CreateOverPlaceholder(static_cast<UINT>(id), CWnd::FromHandle(dialog), 0, 100, row.value, row.style);
    }
    // Typed past the maximum: the bound is kept, the entry shows on red.
    SetWindowText(TextOf(edits[OutOfRange]), "150");
    edits[Disabled].EnableWindow(FALSE);
    ShowWindow(dialog, SW_SHOW);
    Pump();
  }
  ~NumericEditScene()
  {
    win::InjectMouseButton(win::MouseButton::Left, false);
    Pump();
    DestroyWindow(dialog);
    Pump();
  }
  NumericEditScene(const NumericEditScene&) = delete;
  NumericEditScene& operator=(const NumericEditScene&) = delete;

  // The edit of a numeric edit: its child with the composite's own id.
  static HWND TextOf(const CNumericEdit& edit) { return GetDlgItem(edit.m_hWnd, GetDlgCtrlID(edit.m_hWnd)); }

  // The middle of the slider edit's drop button, on the screen.
  POINT DropPoint() const
  {
    RECT r{};
    GetWindowRect(GetDlgItem(edits[WithPopup].m_hWnd, 1), &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The pointer presses the drop button and holds it: the popup opens with
  // the value under the pointer. Null when it did not open.
  CNeTrackPopup* PressDropButton() const
  {
    win::InjectMouseMove(DropPoint());
    win::InjectMouseButton(win::MouseButton::Left, true);
    Pump();
    return Popup();
  }

  // The popup holding the capture, known by its run-time class.
  static CNeTrackPopup* Popup()
  {
    CWnd* holder = CWnd::FromHandlePermanent(GetCapture());
    return holder && holder->IsKindOf(RUNTIME_CLASS(CNeTrackPopup)) ? static_cast<CNeTrackPopup*>(holder) : nullptr;
  }

  // The pointer presses the button and is dragged `drag` pixels to the
  // right; the look drags it this far.
  static constexpr int kDrag = 30;
  CNeTrackPopup* OpenPopup(int drag) const
  {
    if (!PressDropButton())
      return nullptr;
    const POINT at = DropPoint();
    win::InjectMouseMove({at.x + drag, at.y});
    Pump();
    return Popup();
  }

  // The dialog, and the popup when it is open, with a margin.
  RECT LookArea() const
  {
    RECT area{};
    GetWindowRect(dialog, &area);
    if (HWND popup = GetCapture()) {
      RECT r{};
      GetWindowRect(popup, &r);
      area = RECT{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                  std::max(area.bottom, r.bottom)};
    }
    return RECT{area.left - 10, area.top - 10, area.right + 10, area.bottom + 10};
  }

  static void Pump()
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
};

} // namespace numeric_edit_scene
