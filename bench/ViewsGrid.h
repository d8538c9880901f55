// The thumbnail grid: a full repaint of an 800 x 600 grid (invalidate and
// UpdateWindow) and one smooth-scroll step of the wheel (OnScrollBy of 1, 3
// and 5 pixels: ScrollWindow and the paint of the uncovered strip), over
// lists of 1,000 and 10,000 loaded items whose 85 x 85 pictures (Bgr24 and
// Bgra32) are shared from a few dozen synthetic photos, with a multiple
// selection and the focus. Against the floor in the same run: one
// StretchDIBits of an 800 x 600 picture into the same window DC, and for the
// step ScrollWindow plus StretchDIBits of the uncovered strip. Nothing in a
// paint may grow with the list: the two list sizes should time alike.
#pragma once

#include "SyntheticPhoto.h"

#include "model/ThumbnailListModel.h"
#include "platform/gdi/DibTransfer.h"
#include "platform/win/User.h"
#include "ui/ThumbnailView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace views_grid {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kPictures = 36;

// A loaded list whose items share kPictures synthetic photos fitted into
// 85 x 85, every third one with a soft transparent corner.
class BenchList : public ThumbnailListModel {
public:
  explicit BenchList(int count) : count_(count)
  {
    static const int kAspects[4][2] = {{85, 64}, {64, 85}, {85, 85}, {85, 48}};
    for (int k = 0; k < kPictures; ++k) {
      auto picture = std::make_unique<Image>();
      const int* size = kAspects[k % 4];
      Image photo;
      MakeSyntheticPhoto(photo, size[0] + k, size[1] + k).GetCode();
      Image fitted;
      fitted.CreateBgr24(size[0], size[1], nullptr).GetCode();
      // The photo's top-left part, shifted per picture so none are alike.
      for (int y = 0; y < size[1]; ++y) {
        std::uint8_t* to = nullptr;
        std::uint8_t* from = nullptr;
        fitted.GetRow(&to, y).GetCode();
        photo.GetRow(&from, y + k % 7).GetCode();
        for (int x = 0; x < size[0] * 3; ++x)
          to[x] = from[x + (k % 5) * 3];
      }
      if (k % 3 == 2) {
        picture->CreateBgra32(size[0], size[1], nullptr).GetCode();
        for (int y = 0; y < size[1]; ++y) {
          std::uint8_t* to = nullptr;
          std::uint8_t* from = nullptr;
          picture->GetRow(&to, y).GetCode();
          fitted.GetRow(&from, y).GetCode();
          for (int x = 0; x < size[0]; ++x) {
            to[x * 4] = from[x * 3];
            to[x * 4 + 1] = from[x * 3 + 1];
            to[x * 4 + 2] = from[x * 3 + 2];
            const int d = x + y;
            to[x * 4 + 3] = static_cast<std::uint8_t>(d < 30 ? 0 : d > 60 ? 255 : (d - 30) * 255 / 30);
          }
        }
      } else {
        picture->TakeOver(fitted);
      }
      pictures_.push_back(std::move(picture));
    }
  }

  int Count() override { return count_; }
  std::string GetCaption(int i) override { return "Photo " + std::to_string(i) + ".jpg"; }
  Image* GetImage(int i) override
  {
    return i >= 0 && i < count_ ? pictures_[static_cast<std::size_t>(i % kPictures)].get() : nullptr;
  }
  std::string GetInfoText(int i) override { return GetCaption(i); }
  SIZE GetThumbnailSize() override { return SIZE{85, 85}; }
  SIZE GetImageSize(int) override { return SIZE{4000, 3000}; }
  HICON GetIcon(int) override { return nullptr; }
  std::string GetPath(int i) override { return "/photos/" + GetCaption(i); }
  std::string GetTitle(int i) override { return GetCaption(i); }
  bool LoadCachedItem(int) override { return false; }
  Image* GetCachedImage(int) override { return nullptr; }
  void RequestLoad(int) override {}
  void StopLoader() override {}
  void SetNotifyWindow(HWND) override {}
  void Lock() override { lock_.lock(); }
  void Unlock() override { lock_.unlock(); }
  bool CanReorder() override { return true; }
  bool ShowsTooltips() override { return true; }
  bool MoveItems(std::vector<int>&, int) override { return false; }
  void OpenItem(int) override {}
  int LoadItem(int) override { return 0; }

private:
  int count_;
  std::vector<std::unique_ptr<Image>> pictures_;
  std::recursive_mutex lock_;
};

inline LPCSTR HostClass()
{
  return AfxRegisterWndClass(0);
}

// A host with the grid filling it, a multiple selection and the focus.
struct Grid {
  explicit Grid(int count) : list(count)
  {
    host.CreateEx(0, HostClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr);
    view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CThumbnailView);
    view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &host, 1, &context);
    view->SetModel(&list);
    view->OnInitialUpdate();
    for (int i : {2, 3, 4, 9, 17, 18, 30})
      view->SelectItem(i);
    view->SetFocus();
    view->UpdateWindow();
  }
  ~Grid() { host.DestroyWindow(); }

  BenchList list;
  CWnd host;
  CThumbnailView* view = nullptr;
};

inline void GridRepaint(benchmark::State& state)
{
  Grid grid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    grid.view->Invalidate(TRUE);
    grid.view->UpdateWindow();
  }
}
BENCHMARK(GridRepaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

inline void GridScrollStep(benchmark::State& state)
{
  Grid grid(static_cast<int>(state.range(0)));
  const int step = static_cast<int>(state.range(1));
  // From the middle of the list, so neither end is near.
  grid.view->ScrollToPosition(CPoint(0, grid.view->GetCellSize().cy * 50));
  grid.view->UpdateWindow();
  int direction = 1;
  int moved = 0;
  for (auto _ : state) {
    grid.view->OnScrollBy(CSize(0, direction * step), TRUE);
    grid.view->UpdateWindow();
    // Back and forth over a few rows.
    if (++moved * step >= 2000) {
      moved = 0;
      direction = -direction;
    }
  }
}
BENCHMARK(GridScrollStep)
    ->Args({1000, 1})
    ->Args({1000, 3})
    ->Args({1000, 5})
    ->Args({10000, 1})
    ->Args({10000, 3})
    ->Args({10000, 5})
    ->Unit(benchmark::kMicrosecond);

// The floor: an 800 x 600 picture as one DIB.
struct FloorPicture {
  FloorPicture()
  {
    MakeSyntheticPhoto(photo, kWidth, kHeight).GetCode();
    photo.GetBitmapInfoHeader(&info.bmiHeader);
    photo.GetDibBits(&bits).GetCode();
  }
  Image photo;
  BITMAPINFO info{};
  std::uint8_t* bits = nullptr;
};

inline void GridFloorRepaint(benchmark::State& state)
{
  Grid grid(1000);
  FloorPicture picture;
  HDC dc = GetDC(grid.view->m_hWnd);
  for (auto _ : state)
    StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, picture.bits, &picture.info, DIB_RGB_COLORS,
                  SRCCOPY);
  ReleaseDC(grid.view->m_hWnd, dc);
}
BENCHMARK(GridFloorRepaint)->Unit(benchmark::kMicrosecond);

inline void GridFloorScrollStep(benchmark::State& state)
{
  Grid grid(1000);
  FloorPicture picture;
  const int step = static_cast<int>(state.range(0));
  const HWND window = grid.view->m_hWnd;
  RECT client{};
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  for (auto _ : state) {
    ::ScrollWindow(window, 0, -step, nullptr, nullptr);
    ValidateRect(window, nullptr);
    StretchDIBits(dc, 0, client.bottom - step, client.right, step, 0, 0, client.right, step, picture.bits,
                  &picture.info, DIB_RGB_COLORS, SRCCOPY);
  }
  ReleaseDC(window, dc);
}
BENCHMARK(GridFloorScrollStep)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace views_grid
