/*
 * Runs the imaging library's and resources' set-up once before the tests, and gives them a window
 * that gathers posted TVM_ITEMLOADED messages. The window class is registered when the first
 * window is made. Pump empties the calling thread's queue, keeps this window's messages in order
 * of arrival and dispatches the rest.
 */
#include "tests/model/ModelTestSupport.h"

#include "imaging/pixel/LibraryTables.h"

namespace model_test {

namespace {

// What the application's start-up does before the model exists: the imaging
// library's tables (flattening blends through them) and the program's
// resources.
class ProgramStartUp : public testing::Environment {
public:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    RegisterProgramResources();
  }
};

const testing::Environment* const gStartUp = testing::AddGlobalTestEnvironment(new ProgramStartUp);

const char* NotifyClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      return DefWindowProc(window, message, wParam, lParam);
    };
    wc.lpszClassName = "ModelTestNotify";
    RegisterClass(&wc);
    return "ModelTestNotify";
  }();
  return name;
}

} // namespace

NotifyWindow::NotifyWindow()
{
  window_ = CreateWindowEx(0, NotifyClass(), "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(window_, nullptr);
}

NotifyWindow::~NotifyWindow()
{
  Destroy();
}

void NotifyWindow::Destroy()
{
  if (window_)
    DestroyWindow(window_);
  window_ = nullptr;
}

const std::vector<NotifyWindow::Loaded>& NotifyWindow::Pump()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Caught here and not in the window procedure, so a message that is sent instead of posted is
    // not collected.
    if (msg.message == TVM_ITEMLOADED && msg.hwnd == window_) {
      const Loaded loaded{static_cast<int>(msg.wParam), msg.lParam};
      loaded_.push_back(loaded);
      if (onLoaded)
        onLoaded(loaded);
      continue;
    }
    DispatchMessage(&msg);
  }
  // The list is not cleared between calls, so it holds earlier arrivals too.
  return loaded_;
}

} // namespace model_test
