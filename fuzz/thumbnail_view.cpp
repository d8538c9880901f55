// Random clicks, drags (released, cancelled with Esc, or ended by a quit),
// keys, wheel turns of any size, the loader's TVM_ITEMLOADED with real
// removals and with stale or unknown indices, items added and removed,
// resizes down to 0 x 0, captions of random bytes under ShowTexts, the
// context menu, and EllipsizeText on invalid UTF-8, 64 KB captions and
// bands narrower than "......", on a grid over a test list, pumped after
// every step. Nothing may crash, hang or read out of bounds; after every
// step each selected index, the current item and the anchor are -1 or in
// the list.
#include "platform/afx/Menu.h"
#include "platform/base/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "tests/ui/TestThumbnailList.h"
#include "ui/ThumbnailView.h"

#include "WindowFuzzSupport.h"

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

using fuzz_support::DrainQueue;
using fuzz_support::Reader;
using ui_test::TestThumbnailList;

// The boxes of the image list, the masks and textures, and the presets,
// and one of a single pixel.
const SIZE kBoxes[] = {{85, 85}, {80, 60}, {120, 120}, {1, 1}};

LPCSTR HostClass()
{
  static const LPCSTR name = AfxRegisterWndClass(0);
  return name;
}

CThumbnailView* MakeView(HWND host, int width, int height)
{
  auto* view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CThumbnailView);
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, width, height},
                    CWnd::FromHandle(host), 100, &context))
    return nullptr;
  return view;
}

void Check(CThumbnailView& view, TestThumbnailList& list)
{
  const int count = list.Count();
  const auto inside = [count](int i) { return i >= -1 && i < count; };
  if (!inside(view.GetCurrent()) || !inside(view.GetAnchor()))
    std::abort();
  for (int i : view.GetSelection())
    if (i < 0 || i >= count)
      std::abort();
}

POINT OnScreen(HWND window, int x, int y)
{
  POINT at{x, y};
  ClientToScreen(window, &at);
  return at;
}

// A thread timer's one tick: Esc for whatever loop takes it.
void PressEscape(HWND, UINT, UINT_PTR timer, DWORD)
{
  KillTimer(nullptr, timer);
  win::InjectKey(VK_ESCAPE, true);
  win::InjectKey(VK_ESCAPE, false);
}

void Hold(WORD key, bool down)
{
  if (key)
    win::InjectKey(key, down);
}

} // namespace

// fontconfig keeps part of its configuration unreachable for the process's
// life once the first face is looked up: that happens here, with the leak
// checker told to let it be.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  UseTestClock(true);
  RegisterProgramResources();
  __lsan::ScopedDisabler fontconfigSetUp;
  TestThumbnailList list(4);
  HWND host = CreateWindowEx(0, HostClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
  if (CThumbnailView* view = MakeView(host, 300, 200)) {
    view->ShowTexts = true;
    view->SetModel(&list);
    view->OnInitialUpdate();
    UpdateWindow(view->m_hWnd);
  }
  DestroyWindow(host);
  DrainQueue();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Reader in(data, size);
  const std::uint8_t setup = in.Byte();
  TestThumbnailList list(in.Byte() % 41, kBoxes[setup % std::size(kBoxes)], in.Byte() % 5, (setup & 4) != 0);
  list.canReorder = (setup & 8) == 0;
  list.showsTooltips = (setup & 16) == 0;
  HWND host = CreateWindowEx(0, HostClass(), "", WS_POPUP | WS_VISIBLE, 50, 50, 420, 320, nullptr, nullptr, nullptr,
                             nullptr);
  CThumbnailView* view = MakeView(host, 420, 320);
  if (!view) {
    DestroyWindow(host);
    DrainQueue();
    return 0;
  }
  const HWND window = view->m_hWnd;
  view->MultiSelect = (setup & 32) == 0;
  view->TintSelection = (setup & 64) != 0;
  view->ShowTexts = (setup & 128) != 0;
  view->SetModel(&list);
  list.SetNotifyWindow(window);
  view->OnInitialUpdate();
  SetFocus(window);
  CMenu menu;
  menu.CreatePopupMenu();
  CMenu sub;
  sub.CreatePopupMenu();
  sub.AppendMenu(MF_STRING, 4711, "Rotate");
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "Items");
  view->SetContextMenu(&menu);
  DrainQueue();

  static const WORD kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP,     VK_DOWN, VK_HOME,   VK_END, VK_PRIOR, VK_NEXT,
                               VK_SPACE, VK_DELETE, VK_TAB, VK_ESCAPE, 'A',    VK_RETURN};
  static const WORD kHeld[] = {0, VK_CONTROL, VK_SHIFT, 0};
  RECT client{};
  for (int step = 0; step < 120 && in.More(); ++step) {
    GetClientRect(window, &client);
    const auto anywhere = [&] {
      return OnScreen(window, in.Small() * (client.right / 16 + 1), in.Small() * (client.bottom / 16 + 1));
    };
    const auto inside = [&] {
      return OnScreen(window, client.right > 0 ? in.Byte() * client.right / 256 : 0,
                      client.bottom > 0 ? in.Byte() * client.bottom / 256 : 0);
    };
    switch (in.Byte() % 12) {
    case 0: {
      const WORD held = kHeld[in.Byte() % std::size(kHeld)];
      Hold(held, true);
      win::InjectMouseMove(inside());
      win::InjectMouseButton(win::MouseButton::Left, true);
      win::InjectMouseButton(win::MouseButton::Left, false);
      Hold(held, false);
      AdvanceTestClock(in.Byte() * 4);
      break;
    }
    case 1: {
      // A drag ends by a release, by Esc or by a quit; queued whole, so the
      // drag loop takes every part of it.
      win::InjectMouseMove(inside());
      win::InjectMouseButton(win::MouseButton::Left, true);
      for (int moves = in.Byte() % 5; moves > 0; --moves)
        win::InjectMouseMove(in.Byte() & 1 ? inside() : anywhere());
      switch (in.Byte() % 3) {
      case 0:
        win::InjectMouseButton(win::MouseButton::Left, false);
        break;
      case 1:
        win::InjectKey(VK_ESCAPE, true);
        win::InjectKey(VK_ESCAPE, false);
        win::InjectMouseButton(win::MouseButton::Left, false);
        break;
      default:
        PostQuitMessage(0);
        win::InjectMouseButton(win::MouseButton::Left, false);
        break;
      }
      AdvanceTestClock(1000);
      break;
    }
    case 2: {
      const WORD held = kHeld[in.Byte() % std::size(kHeld)];
      Hold(held, true);
      const WORD key = kKeys[in.Byte() % std::size(kKeys)];
      win::InjectKey(key, true);
      win::InjectKey(key, false);
      Hold(held, false);
      break;
    }
    case 3: {
      const int notches = in.Small();
      const int delta = in.Byte() & 1 ? notches * 120 : static_cast<std::int16_t>(in.Byte() << 8 | in.Byte());
      win::InjectMouseMove(inside());
      win::InjectMouseWheel(delta);
      break;
    }
    case 4: {
      // The loader: a real removal, told; or a message naming anything.
      const int count = list.Count();
      if (in.Byte() & 1 && count > 0) {
        const int i = in.Byte() % count;
        ThumbnailListLock lock(list);
        list.RemoveSilently(i);
        PostMessage(window, TVM_ITEMLOADED, static_cast<WPARAM>(i), -1);
      } else {
        const WPARAM index = in.Byte() & 1 ? static_cast<WPARAM>(in.Small()) : static_cast<WPARAM>(in.Byte()) << 32;
        const LPARAM result = in.Byte() & 1 ? -1 : 0;
        if (result == 0 && count > 0)
          list.Load(static_cast<int>(index % static_cast<WPARAM>(count)));
        PostMessage(window, TVM_ITEMLOADED, index, result);
      }
      break;
    }
    case 5: {
      // Items the owner adds, loaded or not.
      ThumbnailListLock lock(list);
      for (int added = in.Byte() % 4; added > 0; --added)
        list.items.push_back(list.MakeItem(static_cast<int>(list.items.size()) + step, in.Byte() & 1));
      view->RecalcLayout();
      break;
    }
    case 6: {
      const int width = in.Byte() & 1 ? 0 : in.Byte() * 3;
      const int height = in.Byte() & 1 ? 0 : in.Byte() * 3;
      MoveWindow(host, 50, 50, width, height, TRUE);
      MoveWindow(window, 0, 0, width, height, TRUE);
      view->RecalcLayout();
      break;
    }
    case 7: {
      // Captions of any bytes, long ones too, shown or not.
      const int count = list.Count();
      if (count > 0) {
        std::string caption = in.Text();
        if (in.Byte() % 8 == 0)
          caption = std::string(static_cast<std::size_t>(in.Byte()) * 64, caption.empty() ? '\xE2' : caption[0]);
        ThumbnailListLock lock(list);
        list.items[static_cast<std::size_t>(in.Byte() % count)].caption = caption;
      }
      if (in.Byte() % 4 == 0) {
        view->ShowTexts = !view->ShowTexts;
        view->UpdateCellSize();
        view->RecalcLayout();
      }
      InvalidateRect(window, nullptr, TRUE);
      break;
    }
    case 8:
      AdvanceTestClock(in.Byte() * 40);
      break;
    case 9:
      win::InjectMouseMove(in.Byte() & 1 ? inside() : anywhere());
      break;
    case 10:
      // The context menu, closed with Esc from inside its loop.
      win::InjectMouseMove(inside());
      win::InjectMouseButton(win::MouseButton::Right, true);
      win::InjectMouseButton(win::MouseButton::Right, false);
      SetTimer(nullptr, 0, USER_TIMER_MINIMUM, PressEscape);
      AdvanceTestClock(USER_TIMER_MINIMUM);
      break;
    default: {
      // Shortening ends on any text and any band.
      std::string text = in.Text();
      if (in.Byte() % 4 == 0) {
        const std::string unit = text.empty() ? std::string("\xF0\x9F\x93\xB7") : text;
        while (text.size() < 65536)
          text += unit;
      }
      const RECT band{0, 0, in.Small() * 4, 14};
      HDC dc = GetDC(window);
      if (dc) {
        CDC* wrapped = CDC::FromHandle(dc);
        const std::string shortened = CThumbnailView::EllipsizeText(wrapped, text, band);
        // The text itself, or its middle between two ellipses.
        if (shortened != text && (shortened.size() < 6 || shortened.compare(0, 3, "...") != 0 ||
                                  shortened.compare(shortened.size() - 3, 3, "...") != 0))
          std::abort();
        ReleaseDC(window, dc);
      }
      break;
    }
    }
    DrainQueue();
    UpdateWindow(window);
    Check(*view, list);
  }
  // The right button is never left down: its release would open the menu.
  win::InjectMouseButton(win::MouseButton::Left, false);
  for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    win::InjectKey(key, false);
  DrainQueue();
  DestroyWindow(host);
  DrainQueue();
  return 0;
}
