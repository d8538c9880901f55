// Frames of the window layer's paint benchmarks: a captioned window whose 40
// children paint a face, an edge and a label, updated whole per frame, and
// an owner-drawn list of 1,000 items scrolled by a row per frame or
// repainted whole. Each frame ends with `present`: nothing headless, the
// presenter's wait until the X server has the frame in bench/paint_presented.
#pragma once

#include "OwnerDrawnList.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

namespace bench_support {

inline void Present(void (*present)())
{
  if (present)
    present();
}

// Paints a face, a raised edge and its label.
inline LRESULT FaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT)
    return DefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1)));
  RECT edge = client;
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
  DrawText(dc, "Label", 5, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  EndPaint(window, &paint);
  return 0;
}

inline const char* FaceClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = FaceProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "BenchFaceWindow";
    RegisterClass(&wc);
    return "BenchFaceWindow";
  }();
  return name;
}

// A captioned window with 40 painting children, all invalidated and updated
// once per frame.
inline void FramePaintedWithFortyChildren(benchmark::State& state, void (*present)())
{
  HWND top = CreateWindowEx(0, FaceClass(), "Bench", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 820, 560,
                            nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 40; ++i)
    CreateWindowEx(0, FaceClass(), "", WS_CHILD | WS_VISIBLE, 10 + (i % 8) * 100, 10 + (i / 8) * 100, 90, 90, top,
                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(100 + i)), nullptr, nullptr);
  UpdateWindow(top);
  Present(present);
  for (auto _ : state) {
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Present(present);
  }
  DestroyWindow(top);
}

// The 1,000-item owner-drawn list as a child window that paints only the rows
// its update region touches.
inline constexpr int kRowHeight = 16;
inline bench_support::OwnerDrawnList* benchList = nullptr;
inline int benchListTop = 0;

inline LRESULT ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT || !benchList)
    return DefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  for (int row = paint.rcPaint.top / kRowHeight; row * kRowHeight < paint.rcPaint.bottom; ++row) {
    benchList->SetTop(benchListTop + row);
    SetViewportOrgEx(dc, 0, row * kRowHeight, nullptr);
    benchList->Paint(dc, client.right, kRowHeight);
  }
  EndPaint(window, &paint);
  return 0;
}

inline HWND MakeList()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ListProc;
    wc.lpszClassName = "BenchListWindow";
    RegisterClass(&wc);
    return "BenchListWindow";
  }();
  HWND top = CreateWindowEx(0, FaceClass(), "List", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 420, 520, nullptr,
                            nullptr, nullptr, nullptr);
  CreateWindowEx(0, name, "", WS_CHILD | WS_VISIBLE, 10, 10, 400, 30 * kRowHeight, top, nullptr, nullptr, nullptr);
  UpdateWindow(top);
  return top;
}

// One row further down per frame: the list either scrolls its pixels and
// paints the new row, or repaints whole.
inline void OwnerDrawnListFrames(benchmark::State& state, void (*present)(), bool scroll)
{
  bench_support::OwnerDrawnList list(1000, kRowHeight);
  benchList = &list;
  HWND top = MakeList();
  HWND child = GetWindow(top, GW_CHILD);
  Present(present);
  for (auto _ : state) {
    benchListTop = (benchListTop + 1) % (list.Count() - 30);
    if (scroll) {
      ScrollWindow(child, 0, -kRowHeight, nullptr, nullptr);
      UpdateWindow(child);
    } else {
      RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    Present(present);
  }
  DestroyWindow(top);
  benchList = nullptr;
}

inline void OwnerDrawnListScrolledByARow(benchmark::State& state, void (*present)())
{
  OwnerDrawnListFrames(state, present, true);
}

inline void OwnerDrawnListRepaintedWhole(benchmark::State& state, void (*present)())
{
  OwnerDrawnListFrames(state, present, false);
}

} // namespace bench_support
