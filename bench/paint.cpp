// The window layer's hot paths: mouse input routed through a window with 40
// child windows and retrieved, one message at a time, and the same window's
// children painted whole, frame by frame, and an owner-drawn list scrolled
// a row at a time or repainted whole.
#include "OwnerDrawnList.h"

#include "platform/base/Clock.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

namespace {

LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProc(window, message, wParam, lParam);
}

const char* BenchClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = BenchProc;
    wc.lpszClassName = "BenchWindow";
    RegisterClass(&wc);
    return "BenchWindow";
  }();
  return name;
}

// 10,000 moves over a captioned window with 40 children in a grid of 8 by 5,
// each routed (hit tests, WM_SETCURSOR) and retrieved before the next.
void MouseMovesRoutedAndRetrieved(benchmark::State& state)
{
  HWND top = CreateWindowEx(0, BenchClass(), "Bench", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 820, 560,
                            nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 40; ++i)
    CreateWindowEx(0, BenchClass(), "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10 + (i % 8) * 100, 10 + (i / 8) * 100, 90,
                   90, top, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(100 + i)), nullptr, nullptr);
  constexpr int kMoves = 10000;
  MSG msg;
  for (auto _ : state) {
    for (int i = 0; i < kMoves; ++i) {
      win::InjectMouseMove({5 + (i * 7) % 810, 25 + (i * 13) % 530});
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    }
  }
  state.SetItemsProcessed(state.iterations() * kMoves);
  DestroyWindow(top);
}
BENCHMARK(MouseMovesRoutedAndRetrieved)->Unit(benchmark::kMillisecond);

// Paints a face, a raised edge and its label.
LRESULT FaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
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

const char* FaceClass()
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
void FramePaintedWithFortyChildren(benchmark::State& state)
{
  HWND top = CreateWindowEx(0, FaceClass(), "Bench", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 820, 560,
                            nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 40; ++i)
    CreateWindowEx(0, FaceClass(), "", WS_CHILD | WS_VISIBLE, 10 + (i % 8) * 100, 10 + (i / 8) * 100, 90, 90, top,
                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(100 + i)), nullptr, nullptr);
  UpdateWindow(top);
  for (auto _ : state)
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  DestroyWindow(top);
}
BENCHMARK(FramePaintedWithFortyChildren)->Unit(benchmark::kMillisecond);

// The 1,000-item owner-drawn list as a child window that paints only the rows
// its update region touches.
constexpr int kRowHeight = 16;
bench_support::OwnerDrawnList* benchList = nullptr;
int benchListTop = 0;

LRESULT ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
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

HWND MakeList()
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

// One row further down per frame: the pixels scroll and the new row paints.
void OwnerDrawnListScrolledByARow(benchmark::State& state)
{
  bench_support::OwnerDrawnList list(1000, kRowHeight);
  benchList = &list;
  HWND top = MakeList();
  HWND child = GetWindow(top, GW_CHILD);
  for (auto _ : state) {
    benchListTop = (benchListTop + 1) % (list.Count() - 30);
    ScrollWindow(child, 0, -kRowHeight, nullptr, nullptr);
    UpdateWindow(child);
  }
  DestroyWindow(top);
  benchList = nullptr;
}
BENCHMARK(OwnerDrawnListScrolledByARow)->Unit(benchmark::kMillisecond);

void OwnerDrawnListRepaintedWhole(benchmark::State& state)
{
  bench_support::OwnerDrawnList list(1000, kRowHeight);
  benchList = &list;
  HWND top = MakeList();
  HWND child = GetWindow(top, GW_CHILD);
  for (auto _ : state) {
    benchListTop = (benchListTop + 1) % (list.Count() - 30);
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  DestroyWindow(top);
  benchList = nullptr;
}
BENCHMARK(OwnerDrawnListRepaintedWhole)->Unit(benchmark::kMillisecond);

} // namespace
