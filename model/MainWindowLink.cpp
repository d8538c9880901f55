#include "model/MainWindowLink.h"

#include <atomic>

namespace {

// Set on the UI thread; atomic so that a read from any other thread is
// at worst stale, never torn.
std::atomic<MainWindowLink*> gLink{nullptr};

} // namespace

void SetMainWindowLink(MainWindowLink* link)
{
  gLink.store(link);
}

MainWindowLink* GetMainWindowLink()
{
  return gLink.load();
}

HWND GetMainWindow()
{
  MainWindowLink* link = gLink.load();
  return link ? link->GetWindow() : nullptr;
}
