// Messages through the framework's modal dialog loop, whose ContinueModal
// updates the command UI of 30 controls after every message, beside a bare
// GetMessage/DispatchMessage loop handling the same mouse moves.
#include "platform/afx/CmdUI.h"
#include "platform/afx/Dialog.h"
#include "platform/base/ResourceModule.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kDialog = 9300;
constexpr int kMoves = 1000;

const std::vector<DialogItemTemplate>& Items()
{
  // Static because the registered template keeps the address of these items. Six buttons to a row:
  // i = 7 gives x = 4 + 1 * 40 = 44, y = 4 + 1 * 16 = 20 and the identifier 9308.
  static const std::vector<DialogItemTemplate> items = [] {
    std::vector<DialogItemTemplate> made;
    for (int i = 0; i < 30; ++i)
      made.push_back({"Button", "Item", 9301 + i, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 4 + (i % 6) * 40,
                      4 + (i / 6) * 16, 36, 14});
    return made;
  }();
  return items;
}

void RegisterTemplate()
{
  static const DialogTemplate dialogs[] = {{kDialog, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 250, 90, "Bench", 8,
                                            400, 0, 0, "MS Shell Dlg", Items().data(), Items().size()}};
  static const ResourceModule module = {nullptr, 0, nullptr, 0, dialogs, std::size(dialogs),
                                        nullptr, 0, nullptr, 0, nullptr, 0};
  // The comma expression turns the registration into an initialiser, which runs once however often
  // the benchmark function is entered.
  static const bool registered = (RegisterResourceModule(module), true);
  (void)registered;
}

class CBenchDialog : public CDialog {
public:
  CBenchDialog() : CDialog(kDialog) {}

  static const MessageMap& ClassMessageMap()
  {
    // Of the 30 buttons just 9301 has an update handler here; for the other 29 the search goes
    // past this map to CDialog's.
    static const MessageMap map{CDialog::ClassMessageMap(),
                                {UpdateCommandUIEntry(9301, &CBenchDialog::OnUpdateFirst),
                                 MouseEntry(WM_MOUSEMOVE, &CBenchDialog::OnMouseMove)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL ContinueModal() override
  {
    // Walks the direct children in sibling order. FALSE in DoUpdate asks that a control without a
    // handler be left as it is, not disabled.
    for (HWND control = ::GetWindow(m_hWnd, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT)) {
      CCmdUI ui;
      ui.m_nID = static_cast<UINT>(::GetDlgCtrlID(control));
      ui.m_pOther = CWnd::FromHandle(control);
      ui.DoUpdate(this, FALSE);
    }
    return CDialog::ContinueModal();
  }

  // A sum of x positions, not a count: 1000 moves are five sweeps of 0 to 199, so it ends at 5 *
  // 19900 = 99500.
  long moves = 0;

protected:
  BOOL OnInitDialog() override
  {
    for (int i = 0; i < kMoves; ++i)
      PostMessage(WM_MOUSEMOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(i % 200), 20)));
    // Posted after the moves, so it is taken from the queue behind them and ends the modal loop
    // once they have been handled.
    PostMessage(WM_CLOSE);
    return CDialog::OnInitDialog();
  }
  void OnUpdateFirst(CCmdUI* ui) { ui->Enable(TRUE); }
  void OnMouseMove(UINT, CPoint point) { moves += point.x; }
};

void DialogLoopMouseMoves(benchmark::State& state)
{
  RegisterTemplate();
  for (auto _ : state) {
    CBenchDialog dialog;
    dialog.DoModal();
    benchmark::DoNotOptimize(dialog.moves);
  }
  state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(DialogLoopMouseMoves)->Unit(benchmark::kMillisecond);

long gBareMoves = 0;

LRESULT BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_MOUSEMOVE) {
    // The low word goes through short because client coordinates are signed. The total runs on
    // across iterations and is not reset.
    gBareMoves += static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void BareLoopMouseMoves(benchmark::State& state)
{
  WNDCLASS wc{};
  wc.lpfnWndProc = BareProc;
  wc.lpszClassName = "BareBench";
  RegisterClass(&wc);
  for (auto _ : state) {
    HWND window = CreateWindowEx(0, "BareBench", "Bench", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 380, 150, nullptr,
                                 nullptr, nullptr, nullptr);
    for (int i = 0; i < kMoves; ++i)
      PostMessage(window, WM_MOUSEMOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(i % 200), 20)));
    PostMessage(window, WM_CLOSE, 0, 0);
    MSG msg;
    // IsWindow has to be asked first: the default handling of WM_CLOSE destroys the window, and as
    // BareProc posts no WM_QUIT, GetMessage would then wait on an empty queue.
    while (IsWindow(window) && GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  benchmark::DoNotOptimize(gBareMoves);
  state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BareLoopMouseMoves)->Unit(benchmark::kMillisecond);

} // namespace
