// What a window manager, taskbar or pager sends to a client's window, for
// the tests that play one on their own connection.
#pragma once

#include <X11/Xlib.h>

namespace xvfb_test {

// Asks `target` to close, as a close button of a window manager does.
inline void SendDeleteWindow(Display* display, Window target)
{
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, target, False, NoEventMask, &event);
  XSync(display, False);
}

} // namespace xvfb_test
