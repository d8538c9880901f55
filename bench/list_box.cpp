// The list box with its bar: 10,000 entries added one by one and painted
// once, then scrolled a page at a time; 1,000 entries scrolled a line per
// frame. Each frame is painted through the paint cycle, bar included.
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The list is a child of top, so destroying top destroys both windows.
struct Lists {
  HWND top;
  HWND list;
};

Lists Make()
{
  HWND top = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
  // Without LBS_SORT, LB_ADDSTRING appends, so filling measures no sorted insertion.
  HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 10, 10,
                             300, 360, top, nullptr, nullptr, nullptr);
  SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return {top, list};
}

void Fill(HWND list, int count)
{
  for (int i = 0; i < count; ++i) {
    // Counting from 10000 keeps every name at five digits: IMG_10000.jpg for 0, IMG_19999.jpg for
    // 9999.
    const std::string item = "IMG_" + std::to_string(10000 + i) + ".jpg";
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
}

// Returns once no message is waiting, since PeekMessage does not block; paints still queued after
// UpdateWindow thus count towards the frame.
void Frame(HWND top)
{
  UpdateWindow(top);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&msg);
}

void TenThousandAddedAndPainted(benchmark::State& state)
{
  for (auto _ : state) {
    const Lists lists = Make();
    Fill(lists.list, 10000);
    Frame(lists.top);
    // Creating, filling and painting are timed; only the teardown is left out.
    state.PauseTiming();
    DestroyWindow(lists.top);
    state.ResumeTiming();
  }
}
BENCHMARK(TenThousandAddedAndPainted)->Unit(benchmark::kMillisecond);

void TenThousandScrolledByPages(benchmark::State& state)
{
  const Lists lists = Make();
  Fill(lists.list, 10000);
  Frame(lists.top);
  for (auto _ : state) {
    SendMessage(lists.list, WM_VSCROLL, SB_PAGEDOWN, 0);
    // Back to the top before the end, where a page down would move nothing and leave little to
    // paint. The last top index is 10,000 less the rows shown, so 9900 is passed only while fewer
    // than 100 rows fit.
    if (SendMessage(lists.list, LB_GETTOPINDEX, 0, 0) > 9900)
      SendMessage(lists.list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    Frame(lists.top);
  }
  DestroyWindow(lists.top);
}
BENCHMARK(TenThousandScrolledByPages)->Unit(benchmark::kMicrosecond);

void ThousandScrolledByLines(benchmark::State& state)
{
  const Lists lists = Make();
  Fill(lists.list, 1000);
  Frame(lists.top);
  for (auto _ : state) {
    SendMessage(lists.list, WM_VSCROLL, SB_LINEDOWN, 0);
    // From 0, the 951st line down reaches 951 and returns the list to 0.
    if (SendMessage(lists.list, LB_GETTOPINDEX, 0, 0) > 950)
      SendMessage(lists.list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    Frame(lists.top);
  }
  DestroyWindow(lists.top);
}
BENCHMARK(ThousandScrolledByLines)->Unit(benchmark::kMicrosecond);

} // namespace
