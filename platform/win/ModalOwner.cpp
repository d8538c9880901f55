#include "platform/win/ModalOwner.h"

#include "platform/win/User.h"

namespace win {

HWND TopLevelWindowOf(HWND window)
{
  while (window && (GetWindowLong(window, GWL_STYLE) & WS_CHILD)) {
    HWND parent = GetParent(window);
    if (!parent)
      break;
    window = parent;
  }
  return window;
}

ModalOwner::ModalOwner(HWND owner) : owner_(owner && IsWindow(owner) ? TopLevelWindowOf(owner) : nullptr)
{
  HWND root = owner_;
  while (HWND up = root ? GetParent(root) : nullptr)
    root = up;
  for (HWND window : {owner_, root}) {
    if (window && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      disabled_.push_back(window);
    }
  }
}

void ModalOwner::Release()
{
  for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it) {
    if (IsWindow(*it))
      EnableWindow(*it, TRUE);
  }
  disabled_.clear();
}

} // namespace win
