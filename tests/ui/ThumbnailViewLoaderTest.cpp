// The grid and the list's loader: removals the loader posts keep the
// selection, the current item and the anchor on the same items; a change of
// the list by index first takes what is waiting; and a real image list of
// 300 files, a third of them unreadable, loading while the grid paints,
// scrolls, selects, deletes and drags.
#include "GridScenes.h"
#include "../TempFolder.h"

#include "imaging/core/PngFile.h"
#include "model/ImageCollection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using grid_scene::GridWindow;
using ui_test::TestThumbnailList;
using win_test::PumpAll;

// The host forwards the loader's messages to its grid, as the main dialog
// does.
void ForwardLoads(GridWindow& grid)
{
  grid.log.handler = [&grid](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != TVM_ITEMLOADED || !grid.view)
      return std::nullopt;
    return SendMessage(grid.View(), message, wParam, lParam);
  };
}

class ThumbnailViewRemovals : public ::testing::Test {
protected:
  void SetUp() override
  {
    win_test::ResetInput();
    grid_ = std::make_unique<GridWindow>(list_, POINT{0, 0}, SIZE{400, 300});
    ASSERT_NE(grid_->view, nullptr);
    ForwardLoads(*grid_);
    list_.SetNotifyWindow(grid_->host);
  }
  void TearDown() override
  {
    grid_.reset();
    win_test::ResetInput();
  }

  // As the loader removes an item it cannot read: gone under the lock, and
  // told by a posted message.
  void LoaderRemoves(int i)
  {
    ThumbnailListLock lock(list_);
    list_.RemoveSilently(i);
    PostMessage(grid_->host, TVM_ITEMLOADED, static_cast<WPARAM>(i), -1);
  }
  // A click on `anchor` sets the anchor; the rest are selected as owners
  // select, `current` last.
  void Select(std::initializer_list<int> items, int current, int anchor)
  {
    Press(anchor);
    for (int i : items)
      grid_->view->SelectItem(i);
    grid_->view->SelectItem(current);
  }
  void Press(int i)
  {
    win_test::ClickApart(grid_->CellCentre(i));
    PumpAll();
  }
  std::set<std::string> SelectedCaptions()
  {
    std::set<std::string> names;
    for (int i : grid_->view->GetSelection())
      names.insert(list_.GetCaption(i));
    return names;
  }

  win_test::TestClock clock_;
  TestThumbnailList list_{30};
  std::unique_ptr<GridWindow> grid_;
};

TEST_F(ThumbnailViewRemovals, IndicesAboveARemovalMoveDownWithTheirItems)
{
  Select({9, 5}, 5, 2);
  ASSERT_EQ(grid_->view->GetAnchor(), 2);
  const std::string current = list_.GetCaption(5);
  const std::set<std::string> selected = SelectedCaptions();
  const std::size_t told = grid_->Sent(TVM_SELCHANGE).size();
  LoaderRemoves(3);
  PumpAll();
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{2, 4, 8}));
  EXPECT_EQ(SelectedCaptions(), selected);
  EXPECT_EQ(list_.GetCaption(grid_->view->GetCurrent()), current);
  EXPECT_EQ(grid_->view->GetAnchor(), 2);
  // The current item stayed: nothing to tell.
  EXPECT_EQ(grid_->Sent(TVM_SELCHANGE).size(), told);
  // A removal above every index changes none.
  LoaderRemoves(20);
  PumpAll();
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{2, 4, 8}));
  EXPECT_EQ(grid_->view->GetCurrent(), 4);
}

TEST_F(ThumbnailViewRemovals, ARemovedCurrentItemHandsOnToTheItemAtItsPlace)
{
  Select({2, 9}, 5, 5);
  LoaderRemoves(5);
  PumpAll();
  EXPECT_EQ(grid_->view->GetCurrent(), 5);
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{2, 8}));
  EXPECT_EQ(grid_->Sent(TVM_SELCHANGE).back(), 5);

  // Alone in the selection: the item after it is current and selected.
  Press(7);
  LoaderRemoves(7);
  PumpAll();
  EXPECT_EQ(grid_->view->GetCurrent(), 7);
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{7});
  EXPECT_EQ(grid_->view->GetAnchor(), 7);
  EXPECT_EQ(grid_->Sent(TVM_SELCHANGE).back(), 7);

  // At the end: the new last item.
  grid_->view->SendMessage(WM_KEYDOWN, VK_END, 0);
  const int last = list_.Count() - 1;
  ASSERT_EQ(grid_->view->GetCurrent(), last);
  LoaderRemoves(last);
  PumpAll();
  EXPECT_EQ(grid_->view->GetCurrent(), last - 1);
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{last - 1});

  // Nothing left: no current item.
  while (list_.Count() > 0)
    LoaderRemoves(0);
  PumpAll();
  EXPECT_EQ(grid_->view->GetCurrent(), -1);
  EXPECT_EQ(grid_->view->GetAnchor(), -1);
  EXPECT_TRUE(grid_->view->GetSelection().empty());
  EXPECT_EQ(grid_->Sent(TVM_SELCHANGE).back(), -1);
}

TEST_F(ThumbnailViewRemovals, DeleteFirstTakesTheRemovalsWaitingInTheQueue)
{
  Press(4);
  grid_->view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  win::InjectKey(VK_SHIFT, true);
  PumpAll();
  grid_->view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  win::InjectKey(VK_SHIFT, false);
  PumpAll();
  const std::set<std::string> selected = SelectedCaptions();
  ASSERT_EQ(selected.size(), 2u);
  std::vector<std::string> expected = list_.Captions();
  // The loader takes two items before them while the user presses Delete.
  LoaderRemoves(1);
  LoaderRemoves(0);
  expected.erase(expected.begin() + 1);
  expected.erase(expected.begin());
  grid_->view->RemoveSelected();
  for (const std::string& name : selected)
    expected.erase(std::find(expected.begin(), expected.end(), name));
  EXPECT_EQ(list_.Captions(), expected);
  EXPECT_EQ(grid_->view->GetCurrent(), 3);
}

TEST_F(ThumbnailViewRemovals, StaleAndUnknownIndicesDoNothingHarmful)
{
  Press(3);
  for (WPARAM i : {WPARAM{29}, WPARAM{30}, WPARAM{1000}, static_cast<WPARAM>(-1), static_cast<WPARAM>(1) << 40})
    grid_->view->SendMessage(TVM_ITEMLOADED, i, 0);
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{3});
  // A removal told twice moves the indices twice; they stay in the list.
  LoaderRemoves(0);
  grid_->view->SendMessage(TVM_ITEMLOADED, 0, -1);
  PumpAll();
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{1});
  for (int i = 0; i < 40; ++i)
    grid_->view->SendMessage(TVM_ITEMLOADED, 0, -1);
  const int count = list_.Count();
  for (int i : grid_->view->GetSelection())
    EXPECT_LT(i, count);
  EXPECT_LT(grid_->view->GetCurrent(), count);
  EXPECT_LT(grid_->view->GetAnchor(), count);
}

// A folder of 300 PNG files, every third unreadable.
struct Folder {
  Folder() : folder("grid-race")
  {
    Image picture;
    picture.CreateBgr24(48, 32, nullptr).GetCode();
    for (int y = 0; y < 32; ++y) {
      std::uint8_t* row = nullptr;
      picture.GetRow(&row, y).GetCode();
      for (int x = 0; x < 48 * 3; ++x)
        row[x] = static_cast<std::uint8_t>(x * 5 + y * 7);
    }
    for (int i = 0; i < 300; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo %03d.png", i);
      const std::string path = folder.File(name);
      if (i % 3 == 2) {
        std::ofstream(path, std::ios::binary) << "not a picture at all";
        unreadable.insert(path);
      } else {
        EXPECT_EQ(SavePngFile(nullptr, path.c_str(), picture, false).GetCode(), 0u);
      }
    }
  }
  test_support::TempFolder folder;
  std::set<std::string> unreadable;
};

class ThumbnailViewLoaderRace : public ::testing::Test {
protected:
  void SetUp() override { win_test::ResetInput(); }
  void TearDown() override { win_test::ResetInput(); }

  // The paths of the grid's selection, taken when its indices are the
  // list's: under the lock, with what waits handled.
  std::set<std::string> SelectedPaths(GridWindow& grid, ImageCollection& list)
  {
    ThumbnailListLock lock(list);
    DispatchWaitingLoads();
    std::set<std::string> paths;
    for (int i : grid.view->GetSelection()) {
      EXPECT_LT(i, list.Count());
      paths.insert(list.GetPath(i));
    }
    return paths;
  }
  static void DispatchWaitingLoads()
  {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, TVM_ITEMLOADED, TVM_ITEMLOADED, PM_REMOVE))
      DispatchMessage(&msg);
  }
  static std::set<std::string> Paths(ImageCollection& list)
  {
    ThumbnailListLock lock(list);
    std::set<std::string> paths;
    for (int i = 0; i < list.Count(); ++i)
      paths.insert(list.GetPath(i));
    return paths;
  }
  // What a selection named before, less what left the list since.
  static std::set<std::string> Remaining(const std::set<std::string>& named, const std::set<std::string>& inList)
  {
    std::set<std::string> left;
    for (const std::string& path : named)
      if (inList.count(path))
        left.insert(path);
    return left;
  }

  win_test::TestClock clock_;
};

TEST_F(ThumbnailViewLoaderRace, SelectionDeletesAndDropsNameTheSameFilesWhileTheListLoads)
{
  win_test::Watchdog watchdog("the loader race");
  Folder files;
  ImageCollection list;
  GridWindow grid(list, {0, 0}, {800, 600});
  ASSERT_NE(grid.view, nullptr);
  SetFocus(grid.View());
  std::set<std::string> named;
  // The current item's file when `named` was taken, empty for none.
  std::string namedCurrent;
  // What the selection should name now: what it named, less what went; when
  // the current item went and took the whole selection with it, the item
  // now at its place is current and selected alone.
  const auto expectedSelection = [&] {
    const std::set<std::string> inList = Paths(list);
    std::set<std::string> expected = Remaining(named, inList);
    const int current = grid.view->GetCurrent();
    if (expected.empty() && !namedCurrent.empty() && !inList.count(namedCurrent) && current >= 0 &&
        current < list.Count())
      expected.insert(list.GetPath(current));
    return expected;
  };
  const auto takeNamed = [&] {
    named = SelectedPaths(grid, list);
    const int current = grid.view->GetCurrent();
    namedCurrent = current >= 0 && current < list.Count() ? list.GetPath(current) : std::string();
  };
  // The user acted since `named` was taken: the selection may differ.
  bool acted = false;
  int removalsChecked = 0;
  // After each removal the selection names what it named, less what went:
  // checked once the removals waiting behind it are handled too (under the
  // lock, so the loader adds none), when the list and the grid agree.
  int depth = 0;
  grid.log.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != TVM_ITEMLOADED)
      return std::nullopt;
    ++depth;
    const LRESULT result = SendMessage(grid.View(), message, wParam, lParam);
    if (lParam != 0 && !acted && depth == 1) {
      ThumbnailListLock lock(list);
      DispatchWaitingLoads();
      std::set<std::string> now;
      for (int i : grid.view->GetSelection())
        now.insert(list.GetPath(i));
      EXPECT_EQ(now, expectedSelection());
      takeNamed();
      ++removalsChecked;
    }
    --depth;
    return result;
  };
  list.SetNotifyWindow(grid.host);
  list.AddFolder(files.folder.Path().string(), false, true);
  // The loader starts with the folder and may already have removed some of
  // the unreadable third; every readable file is in.
  ASSERT_LE(list.Count(), 300);
  ASSERT_GE(list.Count(), 300 - static_cast<int>(files.unreadable.size()));
  grid.view->RecalcLayout();

  // The loader removes an unreadable file early (a third of them are): one
  // removal is checked before the user acts, however the threads run.
  {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
    while (removalsChecked == 0 && list.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
      PumpAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(removalsChecked, 0);
  }

  std::uint32_t random = 12345;
  const auto next = [&random](std::uint32_t below) {
    random = random * 1664525u + 1013904223u;
    return (random >> 8) % below;
  };
  for (int round = 0; round < 160; ++round) {
    const int count = list.Count();
    if (count == 0)
      break;
    // Wheel turns and plain pumping leave the selection as it is and let
    // the loader remove what it cannot read; the user's other acts run with
    // the list locked, after what was waiting, so the loader removes nothing
    // meanwhile and the selection they leave is known.
    std::optional<ThumbnailListLock> hold;
    if (round % 8 != 0 && round % 8 != 4 && round % 8 != 7) {
      hold.emplace(list);
      DispatchWaitingLoads();
      acted = true;
    }
    switch (round % 8) {
    case 0:
    case 4:
      // A third of a notch: the grid scrolls a pixel at a time on the test
      // clock, and each step paints, which the sanitizer build makes slow.
      win::InjectMouseWheel(next(2) ? -40 : 40);
      PumpAll();
      break;
    case 1:
    case 5: {
      // A click on a visible cell, Ctrl or Shift held now and then.
      const int first = grid.view->HitTest(1, 1);
      const int item = first + static_cast<int>(next(16));
      if (first < 0 || item >= count)
        break;
      const WORD held = next(3) == 0 ? VK_CONTROL : (next(3) == 0 ? VK_SHIFT : 0);
      if (held)
        win::InjectKey(held, true);
      win_test::ClickApart(grid.CellCentre(item));
      if (held)
        win::InjectKey(held, false);
      PumpAll();
      break;
    }
    case 2:
      win_test::Press(next(2) ? VK_DOWN : VK_RIGHT, {VK_SHIFT});
      break;
    case 3:
      if (round % 24 == 3) {
        // Delete removes exactly what the selection names.
        ThumbnailListLock lock(list);
        DispatchWaitingLoads();
        const std::set<std::string> before = Paths(list);
        const std::set<std::string> selected = SelectedPaths(grid, list);
        win_test::Press(VK_DELETE);
        std::set<std::string> expected;
        for (const std::string& path : before)
          if (!selected.count(path))
            expected.insert(path);
        EXPECT_EQ(Paths(list), expected) << round;
      }
      break;
    case 6:
      if (round % 24 == 6) {
        // A drop moves the selection and keeps it selected.
        ThumbnailListLock lock(list);
        DispatchWaitingLoads();
        const std::set<std::string> selected = SelectedPaths(grid, list);
        const std::set<std::string> before = Paths(list);
        const int first = grid.view->HitTest(1, 1);
        if (selected.empty() || first < 0)
          break;
        const int from = *grid.view->GetSelection().begin();
        if (!grid.view->IsCellVisible(from))
          break;
        AdvanceTestClock(1000);
        const POINT press = grid.CellCentre(from);
        win::InjectMouseMove(press);
        win::InjectMouseButton(win::MouseButton::Left, true);
        {
          loop_script::LoopScript script({
              [&] {
                win::InjectMouseMove(POINT{press.x + 30, press.y + 30});
                return true;
              },
              [&] {
                win::InjectMouseMove(grid.CellPoint(std::min(first + 17, list.Count() - 1), 10, 40));
                return true;
              },
              [] {
                win::InjectMouseButton(win::MouseButton::Left, false);
                return true;
              },
          });
          grid_scene::RunScript(script);
        }
        PumpAll();
        EXPECT_EQ(Paths(list), before) << round;
        EXPECT_EQ(SelectedPaths(grid, list), selected) << round;
      }
      break;
    default:
      PumpAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      break;
    }
    if (hold) {
      takeNamed();
      acted = false;
    }
  }
  // Let the loader finish, within the bound.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
  while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
    PumpAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  list.StopLoader();
  PumpAll();
  EXPECT_EQ(SelectedPaths(grid, list), expectedSelection());
  // No unreadable file is left, and the grid's indices lie in the list.
  for (const std::string& path : Paths(list))
    EXPECT_FALSE(files.unreadable.count(path)) << path;
  EXPECT_LT(grid.view->GetCurrent(), list.Count());
  EXPECT_LT(grid.view->GetAnchor(), list.Count());
  EXPECT_GT(removalsChecked, 0);
}

} // namespace
