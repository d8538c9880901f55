/*
 * Turns X events into calls on an InputSink, using a table from X window to our handle and last
 * known geometry. Translate drops events for windows that are not in the table, then maps keys,
 * buttons, focus and geometry. Requested has to record each geometry sent to the server, because
 * Configure uses its serial to tell stale reports from new ones. A focus loss is only noted during
 * Translate; Settle reports it once the caller has drained the queue, so a move between two of our
 * windows does not look like leaving.
 */
#include "platform/x11/InputTranslator.h"

#include "platform/win/VirtualKeys.h"

#include <X11/keysym.h>

#include <algorithm>
#include <utility>

namespace x11 {

namespace {

// Nothing is checked here: KeyText passes only Latin-1 characters or code points up to 0x10FFFF
// outside the surrogates. 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, unsigned long code)
{
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

} // namespace

WORD VirtualKeyFromKeysym(KeySym keysym)
{
  // Both cases of a letter give the same key, since a virtual key names the key and not the
  // character: XK_c gives 'A' + 2 = 'C'.
  if (keysym >= XK_a && keysym <= XK_z)
    return static_cast<WORD>('A' + (keysym - XK_a));
  // Latin keysyms equal their ASCII codes, and so do the virtual keys for A to Z and 0 to 9, so
  // these pass through unchanged.
  if (keysym >= XK_A && keysym <= XK_Z)
    return static_cast<WORD>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9)
    return static_cast<WORD>(keysym);
  // Both ranges are consecutive: XK_F5 is 4 past XK_F1 and becomes VK_F1 + 4.
  if (keysym >= XK_F1 && keysym <= XK_F12)
    return static_cast<WORD>(VK_F1 + (keysym - XK_F1));
  switch (keysym) {
  case XK_Tab:
  // X commonly gives this symbol for Tab with Shift held.
  case XK_ISO_Left_Tab:
    return VK_TAB;
  case XK_Return:
  case XK_KP_Enter:
    return VK_RETURN;
  case XK_Escape:
    return VK_ESCAPE;
  case XK_space:
    return VK_SPACE;
  case XK_Prior:
    return VK_PRIOR;
  case XK_Next:
    return VK_NEXT;
  case XK_End:
    return VK_END;
  case XK_Home:
    return VK_HOME;
  case XK_Left:
    return VK_LEFT;
  case XK_Up:
    return VK_UP;
  case XK_Right:
    return VK_RIGHT;
  case XK_Down:
    return VK_DOWN;
  case XK_Insert:
    return VK_INSERT;
  case XK_Delete:
    return VK_DELETE;
  case XK_BackSpace:
    return VK_BACK;
  case XK_Shift_L:
  case XK_Shift_R:
    return VK_SHIFT;
  case XK_Control_L:
  case XK_Control_R:
    return VK_CONTROL;
  case XK_Alt_L:
  case XK_Alt_R:
  case XK_Meta_L:
  case XK_Meta_R:
    return VK_MENU;
  default:
    return 0;
  }
}

std::string KeyText(KeySym lookedUp, std::string_view lookedUpBytes)
{
  std::string text;
  if (!lookedUpBytes.empty() && std::all_of(lookedUpBytes.begin(), lookedUpBytes.end(),
                                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(lookedUpBytes);
  // XLookupString gives Latin-1 bytes beyond ASCII; the symbol says which
  // character it is.
  if ((lookedUp >= 0x20 && lookedUp <= 0x7E) || (lookedUp >= 0xA0 && lookedUp <= 0xFF))
    AppendUtf8(text, lookedUp);
  else if ((lookedUp & 0xFF000000UL) == 0x01000000UL) {
    // Unicode keysyms carry the code point in their low 24 bits: 0x010020AC is U+20AC. Surrogates
    // and values beyond 0x10FFFF have no UTF-8 form and leave the text empty.
    const unsigned long code = lookedUp & 0x00FFFFFFUL;
    if (code >= 0x20 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
      AppendUtf8(text, code);
  }
  return text;
}

bool IsAutoRepeatRelease(const XKeyEvent& release, const XEvent* next)
{
  // Without a following event the release counts as real. The window is compared too, so a press
  // that goes to another window does not swallow the release.
  return release.type == KeyRelease && next && next->type == KeyPress && next->xkey.keycode == release.keycode &&
         next->xkey.time == release.time && next->xkey.window == release.window;
}

RECT ClampGeometry(long x, long y, long width, long height)
{
  // Core X carries positions as signed 16-bit numbers and refuses a window of size zero, hence the
  // lower bound of 1 below.
  const auto position = [](long v) { return static_cast<LONG>(std::clamp<long>(v, -32768, 32767)); };
  const auto size = [](long v) { return static_cast<LONG>(std::clamp<long>(v, 1, 16384)); };
  const LONG left = position(x);
  const LONG top = position(y);
  // The size is added after clamping, so the right edge can pass the 16-bit range: at most 32767 +
  // 16384 = 49151, which a LONG holds.
  return {left, top, left + size(width), top + size(height)};
}

InputTranslator::InputTranslator(InputSink& sink, Window root, Atom wmProtocols, Atom wmDeleteWindow)
    : sink_(sink), root_(root), wmProtocols_(wmProtocols), wmDeleteWindow_(wmDeleteWindow)
{
}

void InputTranslator::Add(Window xid, HWND window, const RECT& rect, bool overrideRedirect)
{
  // Replaces an entry that already has this id. The request serial of 0 lets the first configure
  // event through.
  windows_[xid] = Known{window, rect, overrideRedirect, false, 0};
}

void InputTranslator::Remove(Window xid)
{
  windows_.erase(xid);
}

void InputTranslator::Requested(Window xid, const RECT& rect, unsigned long serial)
{
  if (Known* known = Find(xid)) {
    // Stored as though already applied, so the server's echo of our own request compares equal in
    // Configure and is not reported back to the sink.
    known->rect = rect;
    known->requestSerial = serial;
  }
}

HWND InputTranslator::WindowOf(Window xid) const
{
  auto it = windows_.find(xid);
  return it == windows_.end() ? nullptr : it->second.window;
}

// The pointer stays good while other windows are added, but not once this entry is removed.
InputTranslator::Known* InputTranslator::Find(Window xid)
{
  auto it = windows_.find(xid);
  return it == windows_.end() ? nullptr : &it->second;
}

// Serials are compared by their signed difference, which also holds when the counter wraps: an
// event of serial 5 after request 7 gives -2 and is dropped, while serial 7 itself gives 0 and
// passes.
void InputTranslator::Configure(Known& known, const XConfigureEvent& event)
{
  // Events the server made before it saw our latest request describe a
  // geometry we have already replaced.
  if (static_cast<long>(event.serial - known.requestSerial) < 0)
    return;
  // A window manager that reparented the window reports positions in its
  // frame; it sends a synthetic event in root coordinates when it moves us.
  long x = event.x;
  long y = event.y;
  // A real event for a reparented window can therefore change only the size; the position stays
  // the last one known.
  if (known.reparented && !event.send_event) {
    x = known.rect.left;
    y = known.rect.top;
  }
  const RECT rect = ClampGeometry(x, y, event.width, event.height);
  if (EqualRect(&rect, &known.rect))
    return;
  known.rect = rect;
  sink_.Configured(known.window, rect);
}

void InputTranslator::Translate(const XEvent& event, KeySym unshifted, std::string_view text)
{
  // Structure events name the window they report on apart from the one
  // that asked for them.
  const Window subject = event.type == ConfigureNotify  ? event.xconfigure.window
                         : event.type == MapNotify      ? event.xmap.window
                         : event.type == ReparentNotify ? event.xreparent.window
                                                        : event.xany.window;
  Known* known = Find(subject);
  if (!known)
    return;
  switch (event.type) {
  case MotionNotify:
    // Root coordinates are screen coordinates, so the window's own position does not enter into
    // it.
    sink_.MouseMove({static_cast<LONG>(event.xmotion.x_root), static_cast<LONG>(event.xmotion.y_root)});
    break;
  case ButtonPress:
  case ButtonRelease: {
    const bool down = event.type == ButtonPress;
    const unsigned button = event.xbutton.button;
    if (button == Button4 || button == Button5) {
      // The wheel presses and releases at once for each notch.
      if (down) {
        // The move goes first so that the wheel turn lands where the event happened, even if no
        // motion event came before it.
        sink_.MouseMove({static_cast<LONG>(event.xbutton.x_root), static_cast<LONG>(event.xbutton.y_root)});
        sink_.MouseWheel(button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
      }
      break;
    }
    // Only the three main buttons are passed on; the wheel's two were dealt with above.
    if (button < Button1 || button > Button3)
      break;
    sink_.MouseMove({static_cast<LONG>(event.xbutton.x_root), static_cast<LONG>(event.xbutton.y_root)});
    // X numbers the middle button 2 and the right one 3.
    sink_.MouseButton(button == Button1   ? win::MouseButton::Left
                      : button == Button2 ? win::MouseButton::Middle
                                          : win::MouseButton::Right,
                      down);
    break;
  }
  case EnterNotify:
    // A grab taken while the pointer is elsewhere reports the pointer as
    // entering the grab window; it has not moved, and is not inside.
    if (event.xcrossing.mode == NotifyGrab)
      break;
    sink_.PointerInside(true);
    sink_.PointerEntered({static_cast<LONG>(event.xcrossing.x_root), static_cast<LONG>(event.xcrossing.y_root)});
    break;
  case LeaveNotify:
    // With NotifyInferior the pointer went into a child of this window, so it is still inside.
    if (event.xcrossing.detail != NotifyInferior)
      sink_.PointerInside(false);
    break;
  case KeyPress:
  case KeyRelease: {
    // The unshifted symbol names the key whatever modifiers are held, while the text carries the
    // shifted character. A release brings no text, so its symbol is asked for a character instead;
    // otherwise a press sent as kCharacterKey would get no matching release.
    WORD key = VirtualKeyFromKeysym(unshifted);
    // Punctuation and the letters of other layouts have no key code of their
    // own here, but they type a character all the same: they come as the one
    // key that stands for "a character was typed".
    if (!key && (!text.empty() || (event.type == KeyRelease && !KeyText(unshifted, {}).empty())))
      key = kCharacterKey;
    if (key)
      sink_.Key(key, event.type == KeyPress, event.type == KeyPress ? text : std::string_view{});
    break;
  }
  case FocusIn:
    // These details come from the focus resting on the root or on nothing, or following the
    // pointer; the window was not given the focus itself.
    if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyPointerRoot ||
        event.xfocus.detail == NotifyDetailNone)
      break;
    // Cancels a departure noted earlier in the same batch, so Settle stays quiet when the focus
    // only changed windows.
    focusLeaving_ = false;
    sink_.Focused(known->window);
    break;
  case FocusOut:
    if (event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
      focusLeaving_ = true;
    break;
  case ConfigureNotify:
    Configure(*known, event.xconfigure);
    break;
  case ReparentNotify:
    // Back under the root, for instance after the window manager ends, plain configure events
    // carry screen positions again.
    known->reparented = event.xreparent.parent != root_;
    break;
  case Expose: {
    const XExposeEvent& e = event.xexpose;
    const RECT rect = ClampGeometry(e.x, e.y, e.width, e.height);
    sink_.Exposed(known->window, rect);
    break;
  }
  case MapNotify:
    sink_.Mapped(known->window);
    break;
  case ClientMessage:
    // The protocols message serves several requests; its first word says which one is meant.
    if (event.xclient.message_type == wmProtocols_ && event.xclient.format == 32 &&
        static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow_)
      sink_.CloseAsked(known->window);
    break;
  default:
    break;
  }
}

void InputTranslator::Settle()
{
  // The flag is cleared as it is read, so one departure is reported once.
  if (std::exchange(focusLeaving_, false))
    sink_.FocusLeft();
}

} // namespace x11
