// What the numeric edit's windows share with each other and with callers
// that hold only a window handle: the style bits of the composite, its
// registered messages, and the colour that shows the value in the bar and
// the popup slider.
//
// The messages are registered once for the process, on first use: before the
// first numeric edit is made or anyone asks for one of their ids. Every user
// gets the same ids.
//
//   NEM_GETPOS                      the value
//   NEM_SETPOS          lParam      sets the value, notifying the parent;
//                       wParam      kNumericEditTyped from the composite's own
//                                   edit, 0 from anyone else
//   NEM_GETRANGE        wParam, lParam: int* for the minimum and maximum, or null
//   NEM_SETRANGE        wParam, lParam: the minimum and the maximum
//   NEM_GETREADONLY                 1 when the edit is read-only
//   NEM_SETREADONLY     wParam      EM_SETREADONLY to the edit
//   NEM_SHOWPOPUP                   the drop button asks for the popup slider
//   NEM_POPUPSTATECHANGE wParam     the popup opened (0) or closed (1)
//   NEN_CHANGED                     registered only; nothing sends it
#pragma once

#include "platform/win/User.h"

// Style bits in the low word of the composite's window style.
constexpr DWORD NES_SPIN = 0x1;
constexpr DWORD NES_DROPBUTTON = 0x2;
// Four pixel rows under the edit show where the value lies; they can be
// clicked and dragged.
constexpr DWORD NES_INPLACEBAR = 0x4;
// Change notifications also while the popup is open or the bar is dragged.
constexpr DWORD NES_NOTIFYWHILETRACKING = 0x8;
// The style a caller gets by passing 0.
constexpr DWORD kNumericEditDefaultStyle = WS_VISIBLE | WS_TABSTOP | NES_SPIN | NES_DROPBUTTON;

// The part of the range up to the value. The selection colour: the light
// caption colour of our scheme would hardly stand out from the button face.
constexpr int kNumericEditFillColour = COLOR_HIGHLIGHT;

// NEM_SETPOS's wParam for what the user typed: held to the range, it is
// still a change the parent hears of. A value that callers set from what
// they store is held quietly, so their stored value stays as it was.
constexpr WPARAM kNumericEditTyped = 1;

struct NumericEditMessageIds {
  UINT getPos;
  UINT setPos;
  UINT getRange;
  UINT setRange;
  UINT getReadOnly;
  UINT setReadOnly;
  UINT showPopup;
  UINT popupStateChange;
  UINT changed;
};

const NumericEditMessageIds& NumericEditMessages();

#define NEM_GETPOS (NumericEditMessages().getPos)
#define NEM_SETPOS (NumericEditMessages().setPos)
#define NEM_GETRANGE (NumericEditMessages().getRange)
#define NEM_SETRANGE (NumericEditMessages().setRange)
#define NEM_GETREADONLY (NumericEditMessages().getReadOnly)
#define NEM_SETREADONLY (NumericEditMessages().setReadOnly)
#define NEM_SHOWPOPUP (NumericEditMessages().showPopup)
#define NEM_POPUPSTATECHANGE (NumericEditMessages().popupStateChange)
#define NEN_CHANGED (NumericEditMessages().changed)
