// Random sequences of zooms of any double (NaN, infinities, 0, negatives,
// subnormals, huge values), zoom steps about any anchor, wheel turns and pans
// at random points, scroll positions of any ints, client areas from 0 x 0,
// pictures from 1 x 1 to 65,535 x 2 in every pixel format, progress reports
// and paints, on a preview over a placeholder, pumped after every step.
// Nothing may convert a non-finite or out-of-range double to int, overflow,
// read out of bounds or hang; after every step the zoom is a finite number
// the blits can draw and the scroll position lies inside the content.
#include "imaging/core/Image.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "ui/PreviewWnd.h"

#include "WindowFuzzSupport.h"

#include <sanitizer/lsan_interface.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace {

using fuzz_support::DrainQueue;
using fuzz_support::Reader;

constexpr UINT kPlaceholder = 1000;

double AnyDouble(Reader& in)
{
  static const double kEdges[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  1e-300,
                                  0.0001,
                                  0.00009999,
                                  10000.0,
                                  10000.0001,
                                  1e9,
                                  1e308,
                                  -1.0,
                                  0.1,
                                  10.0,
                                  1.0 / 3,
                                  0.3,
                                  1.5};
  if (in.Byte() & 1)
    return kEdges[in.Byte() % std::size(kEdges)];
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits = bits << 8 | in.Byte();
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int AnyInt(Reader& in)
{
  static const int kEdges[] = {INT_MIN, INT_MIN + 1, -70000, -2, -1, 0, 1, 5, 100, 32767, 65535, INT_MAX - 1, INT_MAX};
  return in.AnyInt(kEdges);
}

// A client point, inside the view mostly, outside it sometimes; the two
// anchors of their own now and then.
POINT AnyPoint(Reader& in)
{
  switch (in.Byte() % 8) {
  case 0:
    return CImageZoomView::kAnchorCenter;
  case 1:
    return CImageZoomView::kNoAnchor;
  case 2:
    return POINT{AnyInt(in), AnyInt(in)};
  default:
    return POINT{in.Byte() * 3 - 60, in.Byte() * 3 - 60};
  }
}

std::unique_ptr<Image> AnyPicture(Reader& in)
{
  static const SIZE kSizes[] = {{1, 1}, {2, 1}, {1, 2}, {7, 5}, {300, 200}, {65535, 2}, {2, 4000}, {640, 3}};
  const SIZE size = kSizes[in.Byte() % std::size(kSizes)];
  const std::int32_t format = in.Byte() % 9;
  auto image = std::make_unique<Image>();
  ErrorResult made = image->Create(size.cx, size.cy, format, nullptr, nullptr, 0);
  if (made.IsNot(0))
    return image;
  // A few pixels of their own, so that the blits have something to carry.
  std::uint8_t* row = nullptr;
  if (image->LockRow(&row, 0, 0, size.cx).Is(0)) {
    const std::size_t bytes = (static_cast<std::size_t>(size.cx) * image->GetBitsPerPixel() + 7) / 8;
    for (std::size_t i = 0; i < bytes && i < 64; ++i)
      row[i] = in.Byte();
    image->UnlockRow(0);
  }
  return image;
}

struct Scene {
  CWnd host;
  CPreviewWnd* view = nullptr;

  Scene()
  {
    host.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 20, 20, 400, 300, nullptr, nullptr);
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 202, 152, host.m_hWnd,
                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kPlaceholder)), nullptr, nullptr);
    view = CPreviewWnd::CreateOverPlaceholder(&host, kPlaceholder);
    if (view)
      view->OnInitialUpdate();
    DrainQueue();
  }
  ~Scene()
  {
    host.DestroyWindow();
    DrainQueue();
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  POINT Screen(POINT client) const
  {
    ClientToScreen(view->m_hWnd, &client);
    return client;
  }
};

void Check(const CPreviewWnd& view)
{
  const double zoom = view.GetZoom();
  if (!std::isfinite(zoom) || zoom < CImageZoomView::kMinZoom || zoom > CImageZoomView::kMaxZoom)
    std::abort();
  RECT client{};
  GetClientRect(view.m_hWnd, &client);
  const CSize content = view.GetContentSize();
  const CPoint at = view.GetScrollPosition();
  const long long maxX = std::max<long long>(0, static_cast<long long>(content.cx) - client.right);
  const long long maxY = std::max<long long>(0, static_cast<long long>(content.cy) - client.bottom);
  if (at.x < 0 || at.y < 0 || at.x > maxX || at.y > maxY)
    std::abort();
}

} // namespace

// fontconfig keeps part of its configuration unreachable for the process's
// life once the first window draws: that happens here, with the leak
// checker told to let it be.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  UseTestClock(true);
  InitImagingLibrary();
  RegisterProgramResources();
  __lsan::ScopedDisabler fontconfigSetUp;
  Scene warm;
  warm.view->UpdateWindow();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Reader in(data, size);
  Scene scene;
  if (!scene.view)
    return 0;
  CPreviewWnd& view = *scene.view;
  // Owned here: the preview only points at it.
  std::unique_ptr<Image> picture;
  for (int step = 0; step < 64 && in.More(); ++step) {
    switch (in.Byte() % 12) {
    case 0:
      view.SetZoom(AnyDouble(in), AnyPoint(in));
      break;
    case 1:
      view.ZoomStep(in.Byte() & 1, AnyPoint(in));
      break;
    case 2: {
      const POINT at = AnyPoint(in);
      view.SetFocus();
      win::InjectMouseMove(scene.Screen(POINT{at.x % 4096, at.y % 4096}));
      win::InjectMouseWheel(in.Small() * 40);
      break;
    }
    case 3: {
      // A press, a few moves and always the release, queued together: the
      // pan loop takes them.
      const POINT from = AnyPoint(in);
      win::InjectMouseMove(scene.Screen(POINT{from.x % 4096, from.y % 4096}));
      win::InjectMouseButton(win::MouseButton::Left, true);
      for (int moves = in.Byte() % 5; moves > 0; --moves) {
        const POINT to = AnyPoint(in);
        win::InjectMouseMove(scene.Screen(POINT{to.x % 40000, to.y % 40000}));
      }
      win::InjectMouseButton(win::MouseButton::Left, false);
      break;
    }
    case 4:
      view.SetWindowPos(nullptr, 0, 0, in.Byte() % 4 == 0 ? 0 : in.Byte() * 4, in.Byte() % 4 == 0 ? 0 : in.Byte() * 3,
                        SWP_NOMOVE | SWP_NOZORDER);
      break;
    case 5:
      if (in.Byte() % 8 == 0) {
        view.SetImage(nullptr);
        picture.reset();
      } else {
        std::unique_ptr<Image> next = AnyPicture(in);
        view.SetImage(next.get());
        picture = std::move(next);
      }
      break;
    case 6:
      view.Invalidate();
      view.UpdateWindow();
      break;
    case 7:
      if (in.Byte() & 1)
        view.SetCenterImage(in.Byte() & 1);
      else
        view.SetReady(in.Byte() % 4 != 0);
      break;
    case 8:
      view.ScrollToPosition(POINT{AnyInt(in), AnyInt(in)});
      break;
    case 9:
      switch (in.Byte() % 3) {
      case 0:
        view.OnBegin();
        break;
      case 1:
        AdvanceTestClock(in.Byte() * 8);
        view.OnProgress(in.Byte() % 8 == 0 ? AnyInt(in) : in.Byte() % 101);
        break;
      default:
        view.OnEnd();
        break;
      }
      break;
    case 10: {
      const POINT p = AnyPoint(in);
      (void)view.ClientToImage(p);
      (void)view.ImageToClient(p);
      (void)CImageZoomView::FormatZoom(AnyDouble(in));
      (void)CImageZoomView::ClampZoom(AnyDouble(in));
      break;
    }
    default:
      view.SetZoom(view.GetFitZoom(), AnyPoint(in));
      break;
    }
    DrainQueue();
    if (!IsWindow(view.m_hWnd))
      break;
    Check(view);
  }
  view.Invalidate();
  view.UpdateWindow();
  return 0;
}
