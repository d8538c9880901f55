// What the common controls share: WM_NOTIFY to the parent, filling with the
// scheme's colours, and unpacking mouse points.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/win/CommonControls.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"

#include <cstdint>

namespace win {

// WM_NOTIFY with `code` to the parent; its answer, or 0 without a parent.
inline LRESULT NotifyCode(HWND control, UINT code)
{
  HWND parent = GetParent(control);
  if (!parent)
    return 0;
  NMHDR header{control, static_cast<UINT_PTR>(GetDlgCtrlID(control)), code};
  return SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(header.idFrom), reinterpret_cast<LPARAM>(&header));
}

inline void FillWith(HDC dc, const RECT& rect, int colourIndex)
{
  FillRect(dc, &rect, GetSysColorBrush(colourIndex));
}

// A one-pixel outline just inside the rectangle.
inline void FrameWith(HDC dc, const RECT& r, int colourIndex)
{
  FillWith(dc, {r.left, r.top, r.right, r.top + 1}, colourIndex);
  FillWith(dc, {r.left, r.bottom - 1, r.right, r.bottom}, colourIndex);
  FillWith(dc, {r.left, r.top, r.left + 1, r.bottom}, colourIndex);
  FillWith(dc, {r.right - 1, r.top, r.right, r.bottom}, colourIndex);
}

inline RECT Inset(const RECT& r, int dx, int dy)
{
  return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

inline POINT PointOf(LPARAM lParam)
{
  const auto packed = static_cast<std::uintptr_t>(lParam);
  return {static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))};
}

} // namespace win
