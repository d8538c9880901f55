// Where the program's controls sit in their top-level windows, read from
// the same compiled dialog templates laid out by the same window classes in
// this process, headless. A driver that clicks the real program under X adds
// a window's position on the server to a place read here, so no pixel
// position is ever written in a test.
//
// Only the parts of each window that a driver clicks are laid out as the
// program lays them out: the main window's template as a plain dialog with
// the option sheet over its placeholder (so the Resize page's fields are
// where the program has them at the template's size), and the startup and
// batch wizards as wizard sheets of plain pages with the program's templates
// and string ids. Controls that the program sizes to a picture keep their
// top-left corner, so those are clicked just inside it.
//
// The main window is laid out at the template's size. A first start opens
// it at its least size, a pixel or two inside that, and the layout moves the
// controls by as much: the click points keep far enough inside a control to
// land on it either way.
#pragma once

#include "platform/base/WinTypes.h"

#include <map>
#include <optional>

namespace scripted_run {

enum class Surface {
  Main,
  StartupMode,
  StartupImages,
  BatchNaming,
  BatchOutput,
  BatchProcess,
};

class ControlMap {
public:
  // Lays every surface out once, on first use; the program's resources must
  // be registered before.
  static const ControlMap& Get();

  // A visible control's rectangle on `surface` relative to the top-left
  // corner of its top-level window (frame included, as the X window is);
  // nothing when the surface shows no control `id`. The wizards' own
  // buttons (Back, Next, Finish, Cancel) are on every page's surface.
  std::optional<RECT> Find(Surface surface, int id) const;
  // As Find; a control that is not there throws std::out_of_range.
  RECT Place(Surface surface, int id) const;
  // The size of the surface's top-level window, frame included.
  SIZE WindowSize(Surface surface) const;
  // The middle of the main window's close box, relative to the window.
  POINT CloseBox() const { return closeBox_; }

  ControlMap(const ControlMap&) = delete;
  ControlMap& operator=(const ControlMap&) = delete;

private:
  ControlMap();

  struct Layout {
    SIZE size{};
    std::map<int, RECT> controls;
  };
  friend class MapBuilder;

  std::map<Surface, Layout> layouts_;
  POINT closeBox_{};
};

// Where to click: just inside the top-left corner (picture buttons, which
// keep it whatever size their picture gives them), near the left edge in
// the middle of the height (fields and buttons with text), or the middle.
POINT InsideTopLeft(const RECT& r);
POINT NearLeftEdge(const RECT& r);
POINT Middle(const RECT& r);

} // namespace scripted_run
