// The dialog layer's frames, headless: the sample dialog grown to 40
// controls repainted whole; a list box filled with 10,000 entries and painted,
// then paged; a 1,000-entry list box scrolled a line per frame; the 1,000-row
// owner-drawn list placed in the dialog and repainted per frame; and one
// character typed into a multi-line edit of 1,000 lines.
#include "OwnerDrawnList.h"
#include "tests/platform/win/SampleDialog.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The sample's controls and nine more, of the kinds a dialog has most.
std::vector<DialogItemTemplate> GrownItems()
{
  // The loop below is bounded by the size of the vector, not by i, so the total comes to 40
  // however many items the sample holds; with 40 or more there, nothing is added.
  std::vector<DialogItemTemplate> items(std::begin(sample_dialog::kItems), std::end(sample_dialog::kItems));
  for (int i = 0; items.size() < 40; ++i) {
    // A grid three controls wide, in dialog units: i = 4 falls in row 1, column 1, so y = 7 + 20 =
    // 27 and x = 332 + 60 = 392. The pitch of 60 leaves 6 units between controls 54 wide.
    const int y = 7 + 20 * (i / 3);
    const int x = 332 + 60 * (i % 3);
    switch (i % 3) {
    case 0:
      items.push_back({"Button", "&More", 600 + i, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, x, y, 54, 14});
      break;
    case 1:
      items.push_back(
          {"Edit", "Some text", 600 + i, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, x, y, 54, 12});
      break;
    default:
      items.push_back({"Static", "A label", 600 + i, SS_LEFT | WS_VISIBLE, 0, x, y, 54, 8});
      break;
    }
  }
  return items;
}

HWND MakeDialog(const std::vector<DialogItemTemplate>& items)
{
  static DialogTemplate grown;
  grown = sample_dialog::kTemplate;
  // Room for the added columns: the third starts at 332 + 120 = 452 and ends at 506.
  grown.cx = 520;
  // The template holds just the address of the caller's items, so the vector has to stay alive and
  // unchanged while the template is in use. Both callers keep it in a local that lives past
  // DestroyWindow.
  grown.items = items.data();
  grown.itemCount = items.size();
  HWND dialog = CreateDialogIndirectParam(nullptr, &grown, nullptr, sample_dialog::Procedure, 0);
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
  return dialog;
}

void Repaint(HWND window)
{
  // RDW_UPDATENOW paints before the call returns, which puts the painting inside the timed
  // iteration instead of leaving it to a later WM_PAINT.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void DialogOf40ControlsRepainted(benchmark::State& state)
{
  const std::vector<DialogItemTemplate> items = GrownItems();
  HWND dialog = MakeDialog(items);
  for (auto _ : state)
    Repaint(dialog);
  state.SetLabel(std::to_string(items.size()) + " controls");
  DestroyWindow(dialog);
}
BENCHMARK(DialogOf40ControlsRepainted)->Unit(benchmark::kMillisecond);

HWND MakeList(HWND parent, int count)
{
  HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 10, 10,
                             300, 400, parent, nullptr, nullptr, nullptr);
  SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  for (int i = 0; i < count; ++i) {
    const std::string entry = "Folder " + std::to_string(i);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  return list;
}

HWND MakeHolder()
{
  HWND holder = CreateWindowEx(0, "#32770", "Holder", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 340, 440, nullptr,
                               nullptr, nullptr, nullptr);
  return holder;
}

void ListOf10000FilledAndPainted(benchmark::State& state)
{
  HWND holder = MakeHolder();
  for (auto _ : state) {
    HWND list = MakeList(holder, 10000);
    UpdateWindow(list);
    // The list must go before the next one is made, or full lists would pile up in the holder, but
    // its destruction is kept off the clock.
    state.PauseTiming();
    DestroyWindow(list);
    state.ResumeTiming();
  }
  DestroyWindow(holder);
}
BENCHMARK(ListOf10000FilledAndPainted)->Unit(benchmark::kMillisecond);

void ListOf10000PagedDown(benchmark::State& state)
{
  HWND holder = MakeHolder();
  HWND list = MakeList(holder, 10000);
  UpdateWindow(list);
  int page = 0;
  for (auto _ : state) {
    // SB_TOP comes on each 400th message, after 399 pages down; without it the list would reach
    // its end and stay there, with nothing left to scroll.
    SendMessage(list, WM_VSCROLL, (++page % 400) ? SB_PAGEDOWN : SB_TOP, 0);
    UpdateWindow(list);
  }
  DestroyWindow(holder);
}
BENCHMARK(ListOf10000PagedDown)->Unit(benchmark::kMicrosecond);

void ListOf1000ScrolledByALine(benchmark::State& state)
{
  HWND holder = MakeHolder();
  HWND list = MakeList(holder, 1000);
  UpdateWindow(list);
  int line = 0;
  for (auto _ : state) {
    // After 899 lines down, 101 entries remain from the top one on, so a step still moves the list
    // as long as fewer than that fit in its 400 pixels.
    SendMessage(list, WM_VSCROLL, (++line % 900) ? SB_LINEDOWN : SB_TOP, 0);
    UpdateWindow(list);
  }
  DestroyWindow(holder);
}
BENCHMARK(ListOf1000ScrolledByALine)->Unit(benchmark::kMicrosecond);

// Borrowed from the running benchmark's local rows, and null outside it.
bench_support::OwnerDrawnList* gList = nullptr;

LRESULT OwnerListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT || !gList)
    return DefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  // BeginPaint validates the update region; without it the window would be sent WM_PAINT again and
  // again.
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  gList->Paint(dc, client.right, client.bottom);
  EndPaint(window, &paint);
  return 0;
}

void OwnerDrawnListInTheDialogRepainted(benchmark::State& state)
{
  // The benchmark library may call this function several times while it settles the iteration
  // count, and a window class can be registered once, so the registration sits in a static's
  // initialiser.
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerListProc;
    wc.lpszClassName = "BenchOwnerList";
    RegisterClass(&wc);
    return "BenchOwnerList";
  }();
  bench_support::OwnerDrawnList rows(1000, 18);
  rows.SetSelection(3);
  // Set before the window exists, so that its first WM_PAINT already finds the rows.
  gList = &rows;
  const std::vector<DialogItemTemplate> items = GrownItems();
  HWND dialog = MakeDialog(items);
  HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, name, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 260, dialog, nullptr,
                             nullptr, nullptr);
  UpdateWindow(list);
  int top = 0;
  for (auto _ : state) {
    rows.SetTop(++top % 900);
    InvalidateRect(list, nullptr, FALSE);
    UpdateWindow(list);
  }
  // Cleared before the window is destroyed and before rows goes out of scope; a later paint then
  // falls through to DefWindowProc.
  gList = nullptr;
  DestroyWindow(dialog);
}
BENCHMARK(OwnerDrawnListInTheDialogRepainted)->Unit(benchmark::kMicrosecond);

void CharacterTypedIntoAThousandLines(benchmark::State& state)
{
  HWND holder = MakeHolder();
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "Line " + std::to_string(i) + " of a caption written over many lines\r\n";
  HWND edit = CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", text.c_str(),
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 10, 10, 300, 400,
                             holder, nullptr, nullptr, nullptr);
  SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  SetFocus(edit);
  // Equal start and end make an empty selection, a caret in the middle of the text; EM_SCROLLCARET
  // then brings it into view so that the typing shows.
  SendMessage(edit, EM_SETSEL, text.size() / 2, static_cast<LPARAM>(text.size() / 2));
  SendMessage(edit, EM_SCROLLCARET, 0, 0);
  UpdateWindow(edit);
  bool typed = false;
  for (auto _ : state) {
    // A letter, then Backspace, so the text stays as long.
    SendMessage(edit, WM_CHAR, typed ? '\b' : 'x', 0);
    typed = !typed;
    UpdateWindow(edit);
  }
  DestroyWindow(holder);
}
BENCHMARK(CharacterTypedIntoAThousandLines)->Unit(benchmark::kMicrosecond);

} // namespace
