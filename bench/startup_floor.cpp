// The floor under the program's start-up time: the least an X client does to
// put one window of a given size on the screen. It connects, creates the
// window as the program's presenter creates its own (no background, so
// nothing shows before the client draws), names it, maps it and fills it on
// its first Expose; then it waits for its end (SIGTERM).
//
//   startup_floor TITLE X Y WIDTH HEIGHT
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
  if (argc != 6) {
    std::fprintf(stderr, "usage: startup_floor TITLE X Y WIDTH HEIGHT\n");
    return 2;
  }
  const char* title = argv[1];
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "startup_floor: the size must be positive\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startup_floor: no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  Window window = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
  XSizeHints size{};
  size.flags = USPosition | USSize;
  size.x = x;
  size.y = y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(display, window, &size);
  XStoreName(display, window, title);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  GC gc = XCreateGC(display, window, 0, nullptr);
  // The dialog face's grey: neither the root's colour nor black.
  XSetForeground(display, gc, 0xd4d0c8);
  XMapWindow(display, window);
  bool filled = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose && !filled) {
      XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XFlush(display);
      filled = true;
    }
  }
}
