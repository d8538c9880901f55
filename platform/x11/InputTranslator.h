// X events as the window layer's input and geometry. The translator holds no
// connection: the presenter looks up what needs the server (the key's
// symbols and characters) and hands it over with the event, so the whole
// translation runs on crafted events in tests.
#pragma once

#include "platform/win/Input.h"
#include "platform/win/UserTypes.h"

#include <X11/Xlib.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace x11 {

// Where translated input goes: the layer's injection calls in the program, a
// recorder in tests. Points are on the screen.
class InputSink {
public:
  virtual ~InputSink() = default;
  virtual void MouseMove(POINT screen) = 0;
  virtual void MouseButton(win::MouseButton button, bool down) = 0;
  virtual void MouseWheel(int delta) = 0;
  // `text` in UTF-8, empty for keys without characters and for releases.
  virtual void Key(WORD virtualKey, bool down, std::string_view text) = 0;
  // The server (a window manager, another client) moved or sized the window.
  virtual void Configured(HWND top, const RECT& rect) = 0;
  // Part of the window wants its pixels again (window coordinates).
  virtual void Exposed(HWND top, const RECT& rect) = 0;
  virtual void Mapped(HWND top) = 0;
  virtual void Focused(HWND top) = 0;
  // The input focus went to none of our windows.
  virtual void FocusLeft() = 0;
  // The pointer entered one of our windows, or left them all.
  virtual void PointerInside(bool inside) = 0;
  // Where the pointer entered one of our windows: the same point as before
  // when a window of ours appeared under the still pointer.
  virtual void PointerEntered(POINT screen) = 0;
  // The window manager asked the window to close (WM_DELETE_WINDOW).
  virtual void CloseAsked(HWND top) = 0;
};

// The virtual key of a key's unshifted symbol; 0 for keys we do not map.
WORD VirtualKeyFromKeysym(KeySym keysym);
// The key code of a key that only types its character (punctuation, letters
// of other layouts).
constexpr WORD kCharacterKey = 0xE7;
// The characters of a key press in UTF-8: the bytes XLookupString gave when
// they are ASCII (control codes included), else the symbol's own character
// (Latin-1 symbols and the Unicode range); empty when it has none.
std::string KeyText(KeySym lookedUp, std::string_view lookedUpBytes);
// A release the server made up for auto-repeat: the press that follows it
// at once has the same key and time.
bool IsAutoRepeatRelease(const XKeyEvent& release, const XEvent* next);
// Server geometry as ours: sizes from 1 to 16384, positions within 16 bits.
RECT ClampGeometry(long x, long y, long width, long height);

class InputTranslator {
public:
  // The root window, and the atoms the window manager's close request
  // carries.
  InputTranslator(InputSink& sink, Window root, Atom wmProtocols, Atom wmDeleteWindow);

  // A top-level window of ours at its rectangle on the screen.
  void Add(Window xid, HWND window, const RECT& rect, bool overrideRedirect);
  void Remove(Window xid);
  // We asked the server for this geometry with the request numbered
  // `serial`: configure events from before the server saw it are stale.
  void Requested(Window xid, const RECT& rect, unsigned long serial);
  HWND WindowOf(Window xid) const;

  // Key events come with what the presenter looked up: the unshifted symbol
  // and the characters of the user's mapping.
  void Translate(const XEvent& event, KeySym unshifted = NoSymbol, std::string_view text = {});
  // The event queue is empty: a focus that left one of our windows without
  // reaching another has left the program.
  void Settle();

private:
  struct Known {
    HWND window = nullptr;
    RECT rect{};
    bool overrideRedirect = false;
    bool reparented = false;
    unsigned long requestSerial = 0;
  };
  Known* Find(Window xid);
  void Configure(Known& known, const XConfigureEvent& event);

  InputSink& sink_;
  Window root_;
  Atom wmProtocols_;
  Atom wmDeleteWindow_;
  std::unordered_map<Window, Known> windows_;
  bool focusLeaving_ = false;
};

} // namespace x11
