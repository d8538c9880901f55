// The windows a modal window disables while it runs: its owner (the
// top-level window of a child given as owner) and, when that is still
// enabled, the window at the top of the owner chain. Only what was disabled
// here is enabled again, in the reverse order, and only while it exists.
#pragma once

#include "platform/win/UserTypes.h"

#include <vector>

namespace win {

// The top-level window a window is in (itself when it is not a child).
HWND TopLevelWindowOf(HWND window);

// Sizes `window` to `width` x `height` and centres it over `owner`'s window
// rectangle (the work area without an owner), kept inside the work area.
void PlaceOverOwner(HWND window, HWND owner, int width, int height);

class ModalOwner {
public:
  // `owner` may be null (nothing is disabled) or a child.
  explicit ModalOwner(HWND owner);
  ~ModalOwner() { Release(); }
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;

  // The top-level owner the modal window is made over.
  HWND Owner() const { return owner_; }
  // Enables again what was disabled; later calls do nothing.
  void Release();

private:
  HWND owner_ = nullptr;
  std::vector<HWND> disabled_;
};

} // namespace win
