/*
 * Works out which windows a modal window must block, disables them while a ModalOwner lives, and
 * places the modal window over its owner.
 */
#include "platform/win/ModalOwner.h"

#include "platform/win/User.h"

#include <algorithm>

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

void PlaceOverOwner(HWND window, HWND owner, int width, int height)
{
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  RECT over = work;
  if (owner && IsWindow(owner))
    GetWindowRect(owner, &over);
  // The work area's left edge is applied last, so a window wider than the work area sticks out on
  // the right. An owner spanning 100 to 500 and a width of 600 give 100 + (400 - 600) / 2 = 0.
  const int left =
      std::max<int>(work.left, std::min<int>(over.left + (over.right - over.left - width) / 2, work.right - width));
  const int top =
      std::max<int>(work.top, std::min<int>(over.top + (over.bottom - over.top - height) / 2, work.bottom - height));
  SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

ModalOwner::ModalOwner(HWND owner) : owner_(owner && IsWindow(owner) ? TopLevelWindowOf(owner) : nullptr)
{
  HWND root = owner_;
  while (HWND up = root ? GetParent(root) : nullptr)
    root = up;
  for (HWND window : {owner_, root}) {
    // When the owner is itself the root, the second round finds it disabled and does not list it
    // twice.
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
