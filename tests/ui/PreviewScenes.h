// The preview over a dialog's placeholder, with generated pictures: a photo
// (Bgr24, or Bgra32 with a soft-edged transparent hole), a small picture, and
// the sheet of look/preview.png. The preview's tests, its look and the X
// server's twin use it.
#pragma once

#include "../platform/win/PictureCrop.h"

#include "imaging/core/Image.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/afx/Wnd.h"
#include "platform/base/Clock.h"
#include "platform/win/Surfaces.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "ui/PreviewWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace preview_scene {

constexpr UINT kPlaceholderId = 1000;

// Fills an image of `format` (Bgr24 or Bgra32) with `pixel(x, y)` as
// 0xAARRGGBB.
inline Image MakePicture(int width, int height, std::int32_t format,
                         const std::function<std::uint32_t(int, int)>& pixel)
{
  Image image;
  const bool alpha = format == PixelFormat::Bgra32;
  ErrorResult made = alpha ? image.CreateBgra32(width, height, nullptr) : image.CreateBgr24(width, height, nullptr);
  if (made.IsNot(0))
    return Image();
  const int bytes = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, width).IsNot(0))
      return Image();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixel(x, y);
      for (int c = 0; c < bytes; ++c)
        row[bytes * x + c] = static_cast<std::uint8_t>(p >> (8 * c));
    }
    image.UnlockRow(y);
  }
  return image;
}

inline std::uint32_t Rgb(double r, double g, double b)
{
  auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// A landscape: a sky getting lighter towards the horizon, a sun, rolling
// hills with furrows fine enough that every zoom step shows its own detail.
inline std::uint32_t PhotoPixel(int x, int y, int width, int height)
{
  const double u = static_cast<double>(x) / width;
  const double v = static_cast<double>(y) / height;
  const double horizon = 0.58 + 0.07 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
  if (v < horizon) {
    const double sun = std::hypot(u - 0.74, (v - 0.24) * height / width) * width / height;
    if (sun < 0.09)
      return Rgb(252, 222, 96);
    const double t = v / horizon;
    const double glow = std::max(0.0, 1.0 - sun / 0.3) * 40;
    return Rgb(70 + 120 * t + glow, 130 + 90 * t + glow * 0.8, 215 + 30 * t);
  }
  const double depth = (v - horizon) / (1.0 - horizon);
  const bool furrow = ((x + static_cast<int>(depth * 40)) / 4) % 2 == 0;
  const double shade = furrow ? 0.0 : 22.0;
  return Rgb(58 + 40 * depth + shade, 120 + 50 * depth + shade, 50 + 10 * depth);
}

// The photo; as Bgra32 with an oval hole whose edge fades over a tenth of
// its radius.
inline Image MakePhoto(int width, int height, std::int32_t format)
{
  return MakePicture(width, height, format, [=](int x, int y) {
    std::uint32_t alpha = 0xFF;
    if (format == PixelFormat::Bgra32) {
      const double d = std::hypot((x - 0.3 * width) / (0.18 * width), (y - 0.35 * height) / (0.22 * height));
      alpha = static_cast<std::uint32_t>(std::lround(std::clamp((d - 0.9) / 0.2, 0.0, 1.0) * 255));
    }
    return alpha << 24 | PhotoPixel(x, y, width, height);
  });
}

// A small picture with a frame, for the centring.
inline Image MakeBadge(int width, int height)
{
  return MakePicture(width, height, PixelFormat::Bgr24, [=](int x, int y) {
    if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
      return Rgb(40, 60, 90);
    return Rgb(230 - 2 * y, 120 + x, 60 + 3 * y);
  });
}

// A top-level host with a placeholder, and the preview made over it.
class PreviewScene {
public:
  // The preview's window at (x, y) on the screen, `width` by `height` with
  // its border; its client area is 2 pixels smaller each way.
  PreviewScene(int x, int y, int width, int height)
  {
    InitImagingLibrary();
    RegisterProgramResources();
    host.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr);
    ::CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host.m_hWnd,
                     reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kPlaceholderId)), nullptr, nullptr);
    preview = CPreviewWnd::CreateOverPlaceholder(&host, kPlaceholderId);
    if (preview)
      preview->OnInitialUpdate();
    Pump();
  }
  ~PreviewScene() { host.DestroyWindow(); }
  PreviewScene(const PreviewScene&) = delete;
  PreviewScene& operator=(const PreviewScene&) = delete;

  static void Pump()
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  // The client area as it shows once painted.
  win::Picture Shot()
  {
    preview->UpdateWindow();
    RECT window{};
    ::GetWindowRect(preview->m_hWnd, &window);
    POINT origin{0, 0};
    ::ClientToScreen(preview->m_hWnd, &origin);
    RECT client{};
    ::GetClientRect(preview->m_hWnd, &client);
    const LONG left = origin.x - window.left;
    const LONG top = origin.y - window.top;
    return win_test::Crop(win::RenderWindow(preview->m_hWnd),
                          RECT{left, top, left + client.right, top + client.bottom});
  }

  // A client point on the screen.
  POINT Screen(POINT client) const
  {
    ::ClientToScreen(preview->m_hWnd, &client);
    return client;
  }

  CWnd host;
  CPreviewWnd* preview = nullptr;
};

// look/preview.png: the Bgra32 photo at 1/4, 2/3, 1 and 3 (its hole over the
// checkerboard, the last at the hills' edge), a small picture centred, and the photo with the progress
// bar at 40 %, each in a preview of 242 x 182, on a light sheet. `tile`,
// when given, answers the picture laid on the sheet for each preview shown
// (its window and what the layer renders of it), as the X server's twin
// reads the server back there.
inline win::Picture
PreviewSheet(const std::function<win::Picture(HWND preview, const win::Picture& rendered)>& tile = {})
{
  constexpr int kTileWidth = 242;
  constexpr int kTileHeight = 182;
  constexpr int kGap = 12;
  constexpr int kColumns = 3;
  constexpr int kRows = 2;
  win::Picture sheet{kColumns * kTileWidth + (kColumns + 1) * kGap, kRows * kTileHeight + (kRows + 1) * kGap, {}};
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 0xE8E6E3);
  auto put = [&](int index, const win::Picture& tile) {
    const int left = kGap + (index % kColumns) * (kTileWidth + kGap);
    const int top = kGap + (index / kColumns) * (kTileHeight + kGap);
    for (int y = 0; y < tile.height; ++y)
      for (int x = 0; x < tile.width; ++x)
        sheet.pixels[static_cast<std::size_t>(top + y) * sheet.width + left + x] =
            tile.pixels[static_cast<std::size_t>(y) * tile.width + x];
  };

  Image photo = MakePhoto(480, 360, PixelFormat::Bgra32);
  Image badge = MakeBadge(90, 60);
  auto shoot = [&](Image* image, double zoom, int percent, POINT scroll = POINT{-1, -1}) {
    PreviewScene scene(40, 40, kTileWidth, kTileHeight);
    scene.preview->SetCenterImage(true);
    scene.preview->SetImage(image);
    scene.preview->SetZoom(zoom, CImageZoomView::kAnchorCenter);
    if (scroll.x >= 0)
      scene.preview->ScrollToPosition(scroll);
    if (percent >= 0) {
      // A job projected to take 2 s: the bar shows.
      const bool testClock = IsTestClockOn();
      UseTestClock(true);
      scene.preview->OnBegin();
      AdvanceTestClock(800);
      scene.preview->OnProgress(percent);
      UseTestClock(testClock);
    }
    scene.preview->UpdateWindow();
    win::Picture rendered = win::RenderWindow(scene.preview->m_hWnd);
    return tile ? tile(scene.preview->m_hWnd, rendered) : rendered;
  };
  put(0, shoot(&photo, 0.25, -1));
  put(1, shoot(&photo, 2.0 / 3, -1));
  put(2, shoot(&photo, 1.0, -1));
  // Where the furrows meet the sky.
  put(3, shoot(&photo, 3.0, -1, POINT{700, 480}));
  put(4, shoot(&badge, 1.0, -1));
  put(5, shoot(&photo, 0.5, 40));
  return sheet;
}

} // namespace preview_scene
