// The thumbnail grid's scenes, shared by the headless tests and the X server
// twin: a grid window over a test list, the states the look picture and the
// goldens show (a selection with the focus, a hover tip, a drag with its
// insert marker, the style popup's and the mask chooser's settings), and the
// picture sheet they make together.
#pragma once

#include "platform/win/Dialogs.h"

#include "../platform/afx/LoopScript.h"
#include "../platform/win/PictureCrop.h"
#include "../platform/win/WinTestSupport.h"
#include "TestThumbnailList.h"

#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/User.h"
#include "ui/ThumbnailView.h"

#include <functional>
#include <string>
#include <vector>

namespace grid_scene {

constexpr int kGridWidth = 800;
constexpr int kGridHeight = 600;
constexpr UINT kViewId = 100;
// The grid of the look picture and the goldens: 1,000 items, every 7th not
// loaded yet.
constexpr int kItems = 1000;
constexpr int kUnloadedEvery = 7;

// A grid over `list` as a child of `parent`, with the settings made before
// the list is set, as owners do; null when it cannot be made.
inline CThumbnailView* CreateGrid(HWND parent, const RECT& rect, ThumbnailListModel& list,
                                  const std::function<void(CThumbnailView&)>& settings = {})
{
  auto* made = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CThumbnailView);
  if (!made->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, CWnd::FromHandle(parent), kViewId,
                    &context))
    return nullptr;
  if (settings)
    settings(*made);
  made->SetModel(&list);
  made->OnInitialUpdate();
  UpdateWindow(made->m_hWnd);
  return made;
}

// A top-level window recording what the view tells it, with a grid filling
// its client area.
class GridWindow {
public:
  GridWindow(ThumbnailListModel& list, POINT origin, SIZE size,
             const std::function<void(CThumbnailView&)>& settings = {})
  {
    host = CreateWindowEx(0, win_test::RecorderClass(), "", WS_POPUP | WS_VISIBLE, origin.x, origin.y, size.cx, size.cy,
                          nullptr, nullptr, nullptr, &log);
    if (!host)
      return;
    view = CreateGrid(host, RECT{0, 0, size.cx, size.cy}, list, settings);
  }
  ~GridWindow()
  {
    if (host)
      DestroyWindow(host);
    win_test::PumpAll();
  }
  GridWindow(const GridWindow&) = delete;
  GridWindow& operator=(const GridWindow&) = delete;

  HWND View() const { return view ? view->m_hWnd : nullptr; }

  // A point of item i's cell on the screen, (dx, dy) from its top left;
  // the cell as it lies now, scrolled.
  POINT CellPoint(int i, int dx, int dy) const
  {
    const CRect cell = view->GetCellRect(i);
    const CPoint at = view->GetScrollPosition();
    POINT point{cell.left - at.x + dx, cell.top - at.y + dy};
    ClientToScreen(View(), &point);
    return point;
  }
  POINT CellCentre(int i) const
  {
    const CSize size = view->GetCellSize();
    return CellPoint(i, size.cx / 2, size.cy / 2);
  }

  // The current index of every TVM_SELCHANGE the view sent, in order, and
  // the same for TVM_SELDBLCLK.
  std::vector<int> Sent(UINT message) const
  {
    std::vector<int> sent;
    for (const win_test::Received& r : log.log) {
      if (r.message == message && r.wParam == reinterpret_cast<WPARAM>(view))
        sent.push_back(static_cast<int>(r.lParam));
    }
    return sent;
  }

  win_test::Recorder log;
  HWND host = nullptr;
  // Deletes itself with its window.
  CThumbnailView* view = nullptr;
};

// The screen the scenes run on, wide enough for two grids side by side.
struct WideScreen {
  WideScreen() { win::SetScreenSize(1700, 700); }
  ~WideScreen() { win::SetScreenSize(1280, 1024); }
  WideScreen(const WideScreen&) = delete;
  WideScreen& operator=(const WideScreen&) = delete;
};

// The top of the grid: items 3 to 5 and 11 selected, 12 current with the
// focus and selected too.
inline void ArrangeTop(GridWindow& grid)
{
  for (int i : {3, 4, 5, 11, 12})
    grid.view->SelectItem(i);
  SetFocus(grid.View());
  // Selecting does not repaint: the owner shows the view afterwards.
  InvalidateRect(grid.View(), nullptr, FALSE);
  win_test::PumpAll();
  UpdateWindow(grid.View());
}

// The end of the grid: scrolled to the bottom, the last three items
// selected, the one before them current.
inline void ArrangeEnd(GridWindow& grid)
{
  for (int i : {kItems - 3, kItems - 2, kItems - 1, kItems - 5})
    grid.view->SelectItem(i);
  SetFocus(grid.View());
  grid.view->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  InvalidateRect(grid.View(), nullptr, FALSE);
  win_test::PumpAll();
  UpdateWindow(grid.View());
}

// The mouse resting over item `item` until its tip shows: the tip's text
// and its screen rectangle.
inline RECT ShowTip(GridWindow& grid, int item)
{
  win::InjectMouseMove(grid.CellPoint(item, 30, 40));
  win_test::PumpAll();
  AdvanceTestClock(800);
  win_test::PumpAll();
  return grid.view->GetTooltip().GetWindowRectangle();
}

// Handles messages until the script has played, so that its timer, which
// keeps the test clock going, stops with it.
inline void RunScript(const loop_script::LoopScript& script)
{
  MSG msg{};
  while (!script.Finished() && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  EXPECT_TRUE(script.Finished());
}

// Where a drag of the scenes drops: before a cell, after one, and after the
// last of a row.
enum DragMarker { kBefore, kAfter, kRowEnd, kMarkerCount };
inline const char* const kDragNames[kMarkerCount] = {"grid-drag-before", "grid-drag-after", "grid-drag-row-end"};

// Presses on item `from`, drags to the marker's place and calls `shown`
// with the marker drawn, from inside the drag loop, with the cell the marker
// stands at; then Esc ends the drag. `movePointer`, when given, moves the
// pointer instead of an injected move (the X server's twin moves the
// server's own, whose place the layer reports when the drag takes the
// capture).
inline void PlayDrag(GridWindow& grid, int from, int target, DragMarker marker,
                     const std::function<void(int cell)>& shown, const std::function<void(POINT)>& movePointer = {})
{
  const auto move = [&](POINT at) {
    if (movePointer)
      movePointer(at);
    else
      win::InjectMouseMove(at);
  };
  const CSize cell = grid.view->GetCellSize();
  POINT to = grid.CellPoint(target, marker == kBefore ? 10 : cell.cx - 10, cell.cy / 2);
  if (marker == kRowEnd) {
    // Right of the grid's last column, in the target's row.
    RECT client{};
    GetClientRect(grid.View(), &client);
    to = grid.CellPoint(target, cell.cx + 2, cell.cy / 2);
    POINT edge{client.right - 2, 0};
    ClientToScreen(grid.View(), &edge);
    to.x = std::max(to.x, edge.x);
  }
  // Long enough after any earlier click that this press is no double click.
  AdvanceTestClock(1000);
  move(grid.CellCentre(from));
  win::InjectMouseButton(win::MouseButton::Left, true);
  {
    loop_script::LoopScript script({
        [&] {
          POINT away = grid.CellCentre(from);
          away.x += 20;
          move(away);
          return true;
        },
        [&] {
          move(to);
          return true;
        },
        [&] {
          if (!grid.view->IsDragging())
            return false;
          shown(target);
          return true;
        },
        [&] {
          loop_script::Key(VK_ESCAPE);
          return true;
        },
    });
    RunScript(script);
  }
  win::InjectMouseButton(win::MouseButton::Left, false);
  win_test::PumpAll();
}

// The style popup's settings: one choice, captions and sizes shown.
inline void StylePopupSettings(CThumbnailView& view)
{
  view.MultiSelect = false;
  view.ShowTexts = true;
  view.UpdateCellSize();
}

// The mask chooser's: selected grey masks light on dark blue, black cells.
inline void MaskChooserSettings(CThumbnailView& view)
{
  view.NormalFillColor = 0;
  view.SelectedFillColor = 0x804040;
  view.TintSelection = true;
  view.MultiSelect = false;
}

// Captions of the style popup's scene: long names the cells shorten, and
// two-character ones kept whole even where they would not fit.
inline const char* const kStyleCaptions[] = {
    "Holiday prints with a wide white frame",
    "Sepia",
    "Web gallery - small and sharp",
    "Ab",
    "Black frame, soft shadow and a watermark in the corner",
    "Mono",
    "Zz",
    "Postcards",
};

// Pictures laid side by side with a gap, on the window colour.
inline win::Picture SideBySide(const std::vector<win::Picture>& tiles, int gap = 20)
{
  win::Picture sheet;
  for (const win::Picture& tile : tiles) {
    sheet.width += tile.width + (sheet.width ? gap : 0);
    sheet.height = std::max(sheet.height, tile.height);
  }
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 0xFFFFFF);
  int x0 = 0;
  for (const win::Picture& tile : tiles) {
    for (int y = 0; y < tile.height; ++y)
      for (int x = 0; x < tile.width; ++x)
        sheet.pixels[static_cast<std::size_t>(y) * sheet.width + x0 + x] =
            tile.pixels[static_cast<std::size_t>(y) * tile.width + x];
    x0 += tile.width + gap;
  }
  return sheet;
}

} // namespace grid_scene
