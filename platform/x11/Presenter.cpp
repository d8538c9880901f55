/*
 * Shows the window layer's top-level windows on an X server and feeds the server's events back to
 * the layer. Calls from other threads leave their news under lock_ and write to an eventfd; the
 * thread in Run takes it in one go and acts on it with the lock released. Reconcile brings the X
 * windows in line with the layer's snapshot, Present copies pixels out, and HandleEvents passes
 * events to the translator, which calls the sink methods on that same thread. Questions to the
 * server travel as queries whose asker sleeps until answered. StartPresenter and StopPresenter
 * bound the life of the connection.
 */
#include "platform/x11/Presenter.h"

#include "platform/base/Threads.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/DisplayBackEnd.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowStyles.h"
#include "platform/win/WindowTree.h"
#include "platform/x11/CursorBits.h"
#include "platform/x11/InputTranslator.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace x11 {

namespace {

// Replaces Xlib's default handler, which ends the process. Errors arrive some time after the
// request that caused them, so the request named here is often not the latest one; Xlib ignores
// the return value.
int OnXError(Display* display, XErrorEvent* error)
{
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "Quillix: X error: %s (request %u.%u, resource 0x%lx)\n", text,
               static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code), error->resourceid);
  return 0;
}

// Xlib would end the process itself if this returned. _Exit runs no static destructors, so
// gPresenter is not torn down with requests on a dead connection; stderr is flushed by hand
// because _Exit need not do it.
[[noreturn]] int OnConnectionLost(Display*)
{
  std::fputs("Quillix: the connection to the X server was lost; the program ends.\n", stderr);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

// How a mask places a channel: the shift of its lowest bit and its width.
struct Channel {
  // Counted from bit 0 of the pixel value.
  int shift = 0;
  int bits = 0;
};

// The mask 0xFF0000 gives shift 16 and 8 bits, 0x07E0 gives shift 5 and 6 bits. An empty mask has
// to leave early, since the first loop would never find a set bit.
Channel ChannelOf(unsigned long mask)
{
  Channel c;
  if (!mask)
    return c;
  while (!(mask & 1)) {
    mask >>= 1;
    ++c.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

// Takes an 8-bit value and keeps its top bits in a narrow channel: 255 in five bits at shift 11 is
// 31 << 11 = 0xF800. In a wider channel the value fills the top: ten bits at shift 20 shift it by
// 22.
unsigned long Pack(unsigned value, const Channel& c)
{
  return c.bits >= 8 ? static_cast<unsigned long>(value) << (c.shift + c.bits - 8)
                     : static_cast<unsigned long>(value >> (8 - c.bits)) << c.shift;
}

// The way back to 8 bits. Narrow channels are scaled, not shifted, so that full stays full: 31 of
// five bits gives 31 * 255 / 31 = 255, and 16 gives 131. Wide channels lose their low bits.
unsigned Unpack(unsigned long pixel, const Channel& c)
{
  if (!c.bits)
    return 0;
  const unsigned long v = (pixel >> c.shift) & ((1ul << c.bits) - 1);
  return c.bits >= 8 ? static_cast<unsigned>(v >> (c.bits - 8))
                     : static_cast<unsigned>(v * 255 / ((1ul << c.bits) - 1));
}

// A top-level window as the server has it.
struct Shown {
  Window xid = 0;
  // The geometry last requested from the server or reported by it; Reconcile sends a request only
  // when the layer's differs.
  RECT rect{};
  bool overrideRedirect = false;
  // Set as soon as we ask for the window to be mapped, which is enough for painting into it.
  bool mapped = false;
  // Set only when the server's MapNotify arrives, which is what the input focus has to wait for.
  bool viewable = false;
  bool topmost = false;
  // This and the handles below are the values last handled by SetProperties, kept so that
  // unchanged ones are not sent again.
  std::string text;
  HWND owner = nullptr;
  HICON smallIcon = nullptr;
  HICON bigIcon = nullptr;
  // A geometry the server gave us, until the window's thread has applied it.
  bool fromDisplay = false;
  // The geometry the layer is expected to reach. Until it does, or until displayUntil passes,
  // Reconcile does not send the layer's older one.
  RECT displayRect{};
  std::chrono::steady_clock::time_point displayUntil{};
};

// A question a window thread waits on.
struct Query {
  // True asks for the screen colour at x and y, false for the pointer position.
  bool pixel = false;
  int x = 0;
  int y = 0;
  // Written and read under lock_; it tells the asker that the other fields are final.
  bool answered = false;
  bool ok = false;
  POINT point{};
  COLORREF colour = 0;
};

// The connection belongs to one thread at a time: the creating thread up to Start, then the
// presenter thread, and the destroying thread once Stop has joined it. The back-end calls
// therefore make no X request themselves unless they already run on the presenter thread.
class Presenter final : public win::DisplayBackEnd, public InputSink {
public:
  Presenter(Display* display, const XVisualInfo& visual);
  ~Presenter() override;

  void Start();
  void Stop();
  void WaitPresented();

  // win::DisplayBackEnd: any thread.
  void TopLevelsChanged() override;
  void SurfaceChanged(HWND top, const RECT& rect) override;
  void CursorChanged(HCURSOR cursor) override;
  void CaptureChanged(HWND window) override;
  void Activated(HWND top) override;
  void Beep() override;
  bool CursorPosition(POINT* point) override;
  bool ScreenPixel(int x, int y, COLORREF* colour) override;

  // InputSink: the presenter thread.
  void MouseMove(POINT screen) override { win::InjectMouseMove(screen); }
  void MouseButton(win::MouseButton button, bool down) override { win::InjectMouseButton(button, down); }
  void MouseWheel(int delta) override { win::InjectMouseWheel(delta); }
  void Key(WORD virtualKey, bool down, std::string_view text) override { win::InjectKey(virtualKey, down, text); }
  void Configured(HWND top, const RECT& rect) override;
  void Exposed(HWND top, const RECT& rect) override;
  void Mapped(HWND top) override;
  void Focused(HWND top) override;
  void FocusLeft() override;
  // The layer routes a pointer over none of our windows to no window, as it
  // does headless; X sends us no motion meanwhile, so there is nothing to do.
  void PointerInside(bool) override {}
  void PointerEntered(POINT screen) override { win::InjectPointerEntered(screen); }
  void CloseAsked(HWND top) override { win::CloseFromDisplay(top); }

private:
  void Wake();
  void Run();
  void GatherPaints();
  void HandleEvents();
  void Reconcile();
  void CreateFor(HWND window, const win::TopLevelState& state, Shown& shown);
  void SetProperties(const win::TopLevelState& state, Shown& shown, bool created);
  void SetIcon(const Shown& shown, HICON icon);
  void Present(HWND top, RECT rect);
  void PutPixels(Window xid, const RECT& at, const std::uint32_t* pixels);
  void ApplyCursor(HCURSOR cursor);
  void ApplyCapture(HWND window);
  void FocusNow(HWND top);
  // Asks the server on the presenter thread; false when it cannot answer.
  bool Ask(Query& query);
  void Answer(Query& query);
  void ReadKeyState();
  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  Display* display_;
  int screen_;
  Window root_;
  Visual* visual_;
  int depth_;
  Colormap colormap_ = 0;
  GC gc_ = nullptr;
  Channel red_, green_, blue_;
  bool nativePixels_ = false;
  int wake_ = -1;
  std::thread thread_;
  // Atomic because Ask reads it from other threads. Until Run sets it, it holds the id that
  // belongs to no thread.
  std::atomic<std::thread::id> threadId_{};

  // Left by other threads, under lock_.
  std::mutex lock_;
  std::condition_variable answered_;
  bool stopping_ = false;
  bool topLevelsDirty_ = true;
  // Rectangles to send for each top-level window, in that window's coordinates.
  std::unordered_map<HWND, std::vector<RECT>> damage_;
  bool cursorDirty_ = false;
  // Null is a real value here, so cursorDirty_ says whether there is news; the capture below works
  // the same way.
  HCURSOR cursor_ = nullptr;
  bool captureDirty_ = false;
  HWND capture_ = nullptr;
  // Only the latest activation before a pass counts, and null means there was none.
  HWND activated_ = nullptr;
  int beeps_ = 0;
  // Tickets handed out by WaitPresented; syncDone_ follows with the highest ticket a finished pass
  // has covered.
  std::uint64_t syncAsked_ = 0;
  std::uint64_t syncDone_ = 0;
  // Shared, because an asker may give up while the presenter still writes its answer.
  std::vector<std::shared_ptr<Query>> queries_;

  // The presenter thread's own.
  InputTranslator translator_;
  std::unordered_map<HWND, Shown> shown_;
  // The mapped windows from top to bottom as last sent, kept so that FocusNow can ask for the same
  // order again.
  std::vector<Window> stacking_;
  // One X cursor for each handle converted so far, kept until the destructor.
  std::unordered_map<HCURSOR, Cursor> cursors_;
  Cursor shownCursor_ = 0;
  bool grabbed_ = false;
  // Which of our windows has the focus as far as we know; it is set when we ask for the focus as
  // well as when the server reports it.
  HWND xFocus_ = nullptr;
  // A window whose focus was asked for before the server showed it; Mapped makes up for it.
  HWND pendingFocus_ = nullptr;
  bool detectableRepeat_ = false;
  // Scratch space reused between paints; its size says nothing about the current rectangle.
  std::vector<std::uint32_t> pixels_;
  std::vector<char> converted_;
  Atom netWmName_, utf8String_, netWmIcon_, netWmState_, netWmStateAbove_, netWmWindowType_, typeNormal_, typeDialog_,
      typeUtility_, motifHints_, wmDeleteWindow_;
};

// Null while no presenter runs. The three functions at the end of the file use it without a lock,
// so they must not run at the same time.
std::unique_ptr<Presenter> gPresenter;

// The translator only stores the reference to this object, so handing it over during construction
// makes no call back.
Presenter::Presenter(Display* display, const XVisualInfo& visual)
    : display_(display), screen_(visual.screen), root_(RootWindow(display, visual.screen)), visual_(visual.visual),
      depth_(visual.depth), red_(ChannelOf(visual.red_mask)), green_(ChannelOf(visual.green_mask)),
      blue_(ChannelOf(visual.blue_mask)),
      translator_(*this, RootWindow(display, visual.screen), XInternAtom(display, "WM_PROTOCOLS", False),
                  XInternAtom(display, "WM_DELETE_WINDOW", False))
{
  // A window whose visual differs from its parent's needs a colormap made for that visual, or the
  // server refuses to create it.
  colormap_ = XCreateColormap(display_, root_, visual_, AllocNone);
  // Our BGRX words are what a 32-bit pixel with these masks holds, so they go
  // out as they are.
  int formats = 0;
  XPixmapFormatValues* list = XListPixmapFormats(display_, &formats);
  int bitsPerPixel = 0;
  for (int i = 0; i < formats; ++i) {
    // The depth does not tell how pixels are stored: 24 bits of colour may take 24 or 32 bits of
    // memory, and only the latter matches our words.
    if (list[i].depth == depth_)
      bitsPerPixel = list[i].bits_per_pixel;
  }
  XFree(list);
  nativePixels_ =
      bitsPerPixel == 32 && visual.red_mask == 0xFF0000 && visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF;
  netWmName_ = Intern("_NET_WM_NAME");
  utf8String_ = Intern("UTF8_STRING");
  netWmIcon_ = Intern("_NET_WM_ICON");
  netWmState_ = Intern("_NET_WM_STATE");
  netWmStateAbove_ = Intern("_NET_WM_STATE_ABOVE");
  netWmWindowType_ = Intern("_NET_WM_WINDOW_TYPE");
  typeNormal_ = Intern("_NET_WM_WINDOW_TYPE_NORMAL");
  typeDialog_ = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
  typeUtility_ = Intern("_NET_WM_WINDOW_TYPE_UTILITY");
  motifHints_ = Intern("_MOTIF_WM_HINTS");
  wmDeleteWindow_ = Intern("WM_DELETE_WINDOW");
  Bool supported = False;
  // With this on, a held key sends repeated presses and one release at the end. Without it,
  // HandleEvents has to drop the releases made up in between.
  detectableRepeat_ = XkbSetDetectableAutoRepeat(display_, True, &supported) && supported;
  // Non-blocking, because Run and GatherPaints also read it when nobody has written.
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// Stop must have run first: the thread would still be using the connection, and destroying a
// joinable std::thread ends the program. Closing the display comes after the resources that need
// it.
Presenter::~Presenter()
{
  for (auto& [window, shown] : shown_)
    XDestroyWindow(display_, shown.xid);
  for (auto& [handle, cursor] : cursors_)
    XFreeCursor(display_, cursor);
  if (gc_)
    XFreeGC(display_, gc_);
  XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
  if (wake_ >= 0)
    close(wake_);
}

void Presenter::Start()
{
  thread_ = std::thread([this] { Run(); });
}

void Presenter::Stop()
{
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  // The flag is set before the wake, so the pass this causes is sure to see it.
  Wake();
  if (thread_.joinable())
    thread_.join();
}

// An eventfd keeps a count, so wakes that come before a read merge into one, and a wake sent
// before poll starts still ends it. A write fails for want of room only when the count is already
// large, and then the descriptor is readable anyway.
void Presenter::Wake()
{
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

// Waits for a pass that began taking work after this call. With tickets 4 and 5 outstanding, one
// pass that reads syncAsked_ as 5 frees both callers. It must not be called on the presenter
// thread, which would be waiting for itself.
void Presenter::WaitPresented()
{
  std::unique_lock<std::mutex> guard(lock_);
  const std::uint64_t ticket = ++syncAsked_;
  guard.unlock();
  Wake();
  guard.lock();
  answered_.wait(guard, [&] { return syncDone_ >= ticket || stopping_; });
}

void Presenter::TopLevelsChanged()
{
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (topLevelsDirty_)
      return;
    topLevelsDirty_ = true;
  }
  Wake();
}

// Keeps each window's list short before the presenter collects it, since every rectangle left in
// it costs a read of the surface and an image sent.
void Presenter::SurfaceChanged(HWND top, const RECT& rect)
{
  {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RECT>& rects = damage_[top];
    // A parent's paint covers its children's: what lies inside another
    // rectangle goes out once.
    const auto inside = [](const RECT& a, const RECT& b) {
      return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    };
    if (std::any_of(rects.begin(), rects.end(), [&](const RECT& r) { return inside(rect, r); }))
      return;
    // The other way round: older rectangles that the new one covers are dropped.
    std::erase_if(rects, [&](const RECT& r) { return inside(r, rect); });
    // Many small paints of one window go out as one rectangle around them.
    if (rects.size() >= 16) {
      // A seventeenth rectangle thus leaves two in the list, the box around the first sixteen and
      // the new one. The box may take in pixels nobody painted, which costs only some extra
      // copying.
      RECT all = rects.front();
      for (const RECT& r : rects)
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
      rects.assign(1, all);
    }
    rects.push_back(rect);
  }
  Wake();
}

void Presenter::CursorChanged(HCURSOR cursor)
{
  {
    std::lock_guard<std::mutex> guard(lock_);
    cursor_ = cursor;
    cursorDirty_ = true;
  }
  Wake();
}

void Presenter::CaptureChanged(HWND window)
{
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Null asks for the grab to be released, so it has to reach the presenter like any other
    // value.
    capture_ = window;
    captureDirty_ = true;
  }
  Wake();
}

void Presenter::Activated(HWND top)
{
  {
    std::lock_guard<std::mutex> guard(lock_);
    activated_ = top;
  }
  Wake();
}

void Presenter::Beep()
{
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted, not flagged, so that two beeps within one pass both ring.
    ++beeps_;
  }
  Wake();
}

// Called on the presenter thread, for instance from within a sink call, it answers on the spot;
// queueing the question would make the thread wait for itself. Elsewhere the query goes into the
// queue before the wake, so the pass that follows finds it.
bool Presenter::Ask(Query& query)
{
  if (std::this_thread::get_id() == threadId_) {
    Answer(query);
    return query.ok;
  }
  // The query outlives a wait that gives up, since the presenter may still
  // hold it.
  auto shared = std::make_shared<Query>(query);
  std::unique_lock<std::mutex> guard(lock_);
  queries_.push_back(shared);
  guard.unlock();
  Wake();
  guard.lock();
  // The two seconds keep a window thread from hanging on a slow server; the caller then learns
  // only that there is no answer.
  if (!answered_.wait_for(guard, std::chrono::seconds(2), [&] { return shared->answered; }))
    return false;
  query = *shared;
  return query.ok;
}

// On failure the caller's point is left as it was.
bool Presenter::CursorPosition(POINT* point)
{
  Query query;
  if (!Ask(query))
    return false;
  *point = query.point;
  return true;
}

bool Presenter::ScreenPixel(int x, int y, COLORREF* colour)
{
  Query query;
  query.pixel = true;
  query.x = x;
  query.y = y;
  if (!Ask(query))
    return false;
  *colour = query.colour;
  return true;
}

// Runs on the presenter thread without lock_, as each request here waits for a reply from the
// server. The asker does not look at the fields until answered is set.
void Presenter::Answer(Query& query)
{
  if (query.pixel) {
    query.ok = false;
    // Asking for a pixel outside the root would raise an X error instead of simply giving no
    // image.
    if (query.x >= 0 && query.y >= 0 && query.x < DisplayWidth(display_, screen_) &&
        query.y < DisplayHeight(display_, screen_)) {
      if (XImage* image = XGetImage(display_, root_, query.x, query.y, 1, 1, AllPlanes, ZPixmap)) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        query.colour = RGB(Unpack(pixel, red_), Unpack(pixel, green_), Unpack(pixel, blue_));
        query.ok = true;
        XDestroyImage(image);
      }
    }
  } else {
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    // False means the pointer is on another screen of the display.
    query.ok = XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) != 0;
    query.point = {rootX, rootY};
  }
}

// Each pass reads events, takes all that other threads left, carries it out, then tells the
// waiters. The order within a pass matters, as noted below.
void Presenter::Run()
{
  threadId_ = std::this_thread::get_id();
  // Made here and first used here, by PutPixels on this thread.
  gc_ = XCreateGC(display_, root_, 0, nullptr);
  const int connection = ConnectionNumber(display_);
  for (;;) {
    // Events that Xlib has already read from the socket no longer make it readable, so poll could
    // sleep over them. XPending also sends out buffered requests before the wait.
    if (!XPending(display_)) {
      pollfd fds[2] = {{connection, POLLIN, 0}, {wake_, POLLIN, 0}};
      poll(fds, 2, -1);
    }
    std::uint64_t count = 0;
    // Resets the count before the shared state is taken: a wake that comes later leaves it
    // non-zero, and the next poll returns at once.
    [[maybe_unused]] const ssize_t got = read(wake_, &count, sizeof count);
    GatherPaints();
    // Comes before the shared state is taken, so what the layer leaves in reply to an event on
    // this thread is dealt with in the same pass.
    HandleEvents();

    bool stopping;
    bool dirty;
    std::unordered_map<HWND, std::vector<RECT>> damage;
    bool cursorDirty, captureDirty;
    HCURSOR cursor;
    HWND capture;
    HWND activated;
    int beeps;
    std::uint64_t sync;
    std::vector<std::shared_ptr<Query>> queries;
    {
      // The lock is held only for these swaps. The work below calls into the window layer, and a
      // call back from there would take lock_ again, which a plain mutex does not allow.
      std::lock_guard<std::mutex> guard(lock_);
      stopping = stopping_;
      dirty = std::exchange(topLevelsDirty_, false);
      damage.swap(damage_);
      cursorDirty = std::exchange(cursorDirty_, false);
      cursor = cursor_;
      captureDirty = std::exchange(captureDirty_, false);
      capture = capture_;
      activated = std::exchange(activated_, nullptr);
      beeps = std::exchange(beeps_, 0);
      sync = syncAsked_;
      queries.swap(queries_);
    }
    if (stopping)
      break;
    // First of the lot, because capture, focus and painting look their windows up in shown_ and
    // need them created and mapped.
    if (dirty)
      Reconcile();
    if (cursorDirty)
      ApplyCursor(cursor);
    if (captureDirty)
      ApplyCapture(capture);
    if (activated)
      FocusNow(activated);
    for (auto& [top, rects] : damage) {
      for (const RECT& r : rects)
        Present(top, r);
    }
    for (int i = 0; i < beeps; ++i)
      XBell(display_, 0);
    // After the painting, so a question about a screen pixel is put to the server behind the
    // pixels this pass has sent.
    for (const std::shared_ptr<Query>& query : queries)
      Answer(*query);
    // This thread alone writes syncDone_, so it can read it here without the lock.
    if (sync > syncDone_) {
      // The server has everything, and what it answered (exposures of
      // windows just shown) is answered in turn.
      XSync(display_, False);
      HandleEvents();
      XSync(display_, False);
    }
    XFlush(display_);
    {
      // The askers read the answers under the lock once they see this.
      std::lock_guard<std::mutex> guard(lock_);
      // Done only now, after the images and the round trips, so a ticket is never reported as
      // covered before its pixels have gone out.
      syncDone_ = std::max(syncDone_, sync);
      for (const std::shared_ptr<Query>& query : queries)
        query->answered = true;
    }
    answered_.notify_all();
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::shared_ptr<Query>& query : queries_)
      query->answered = true;
    // Frees whoever still waits in WaitPresented, although nothing more was presented for them.
    syncDone_ = syncAsked_;
  }
  answered_.notify_all();
}

void Presenter::GatherPaints()
{
  // A window paints in a burst (the parent, then each child): what comes
  // within a couple of milliseconds goes out together, unless someone waits.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (damage_.empty() || syncAsked_ > syncDone_ || !queries_.empty() || stopping_)
        return;
    }
    // Cut to whole milliseconds: 1.9 ms left waits 1 ms, and less than 1 ms left ends the
    // gathering.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return;
    pollfd fd{wake_, POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
    // Eating the wakes here loses nothing, since Run takes the shared state after this returns.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wake_, &count, sizeof count);
  }
}

// Adds what the translator cannot find out by itself, the symbols and characters of a key, which
// depend on the connection's keyboard mapping.
void Presenter::HandleEvents()
{
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      // XPeekEvent blocks on an empty queue, so the count is checked first; this mode reads what
      // has arrived without waiting.
      if (event.type == KeyRelease && !detectableRepeat_ && XEventsQueued(display_, QueuedAfterReading)) {
        XEvent next;
        XPeekEvent(display_, &next);
        // The made-up release is dropped and its press kept, so a held key arrives as press,
        // press, press and one release.
        if (IsAutoRepeatRelease(event.xkey, &next))
          continue;
      }
      char bytes[32] = {};
      KeySym lookedUp = NoSymbol;
      const int length = XLookupString(&event.xkey, bytes, sizeof bytes, &lookedUp, nullptr);
      // Index 0 is the symbol without modifiers, whereas XLookupString above applies Shift and the
      // rest.
      const KeySym unshifted = XLookupKeysym(&event.xkey, 0);
      const std::string text =
          event.type == KeyPress ? KeyText(lookedUp, std::string_view(bytes, std::max(length, 0))) : std::string();
      translator_.Translate(event, unshifted, text);
      continue;
    }
    translator_.Translate(event);
  }
  // Only here is the queue known to be empty, which is what Settle needs to decide that the focus
  // has left.
  translator_.Settle();
}

// Compares the layer's windows with shown_ and sends only the differences. The snapshot has to
// list the windows from the top down, because its order is handed to XRestackWindows, which
// expects the topmost first.
void Presenter::Reconcile()
{
  const std::vector<win::TopLevelState> states = win::SnapshotTopLevels();
  const auto now = std::chrono::steady_clock::now();
  std::unordered_map<HWND, bool> present;
  std::vector<Window> stacking;
  for (const win::TopLevelState& state : states) {
    present[state.window] = true;
    auto it = shown_.find(state.window);
    const bool created = it == shown_.end();
    // Adds an empty entry for a new window. The reference stays valid while further entries are
    // added.
    Shown& shown = shown_[state.window];
    if (created)
      CreateFor(state.window, state, shown);
    SetProperties(state, shown, created);

    const bool visible = (state.style & WS_VISIBLE) != 0;
    const bool iconic = (state.style & WS_MINIMIZE) != 0;
    const RECT rect = ClampGeometry(state.rect.left, state.rect.top, state.rect.right - state.rect.left,
                                    state.rect.bottom - state.rect.top);
    // After the server moved a window, the layer may still report the old place for a moment, and
    // sending that would undo the move. The hold ends when the layer reports the same geometry or
    // its time is up, after which the layer's word counts again.
    if (shown.fromDisplay && (EqualRect(&rect, &shown.displayRect) || now > shown.displayUntil))
      shown.fromDisplay = false;
    // The rectangle of a minimised window is not sent, so the X window keeps the geometry to come
    // back to.
    if (!iconic && !shown.fromDisplay && !EqualRect(&rect, &shown.rect)) {
      XWindowChanges changes{};
      changes.x = rect.left;
      changes.y = rect.top;
      changes.width = rect.right - rect.left;
      changes.height = rect.bottom - rect.top;
      // NextRequest gives the number of the request that follows, so no other X call may come
      // between this line and XConfigureWindow.
      translator_.Requested(shown.xid, rect, NextRequest(display_));
      XConfigureWindow(display_, shown.xid, CWX | CWY | CWWidth | CWHeight, &changes);
      shown.rect = rect;
    }
    // Comes after the geometry, so the window appears in its place and does not jump there.
    if (visible && !iconic && !shown.mapped) {
      XMapWindow(display_, shown.xid);
      shown.mapped = true;
      // What the window shows goes out with it, without waiting for the
      // server to expose it.
      Present(state.window, {0, 0, rect.right - rect.left, rect.bottom - rect.top});
    } else if (shown.mapped && (!visible || iconic)) {
      // Iconifying is a request to the window manager, which does not manage override-redirect
      // windows; those are simply withdrawn.
      if (iconic && !shown.overrideRedirect)
        XIconifyWindow(display_, shown.xid, screen_);
      else
        XWithdrawWindow(display_, shown.xid, screen_);
      shown.mapped = false;
      // A later activation has to wait for the next MapNotify, because the server refuses the
      // focus for a hidden window.
      shown.viewable = false;
    }
    if (shown.mapped)
      stacking.push_back(shown.xid);
  }
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    // Taken out of the translator first, so events still on their way for this window are dropped
    // there.
    translator_.Remove(it->second.xid);
    XDestroyWindow(display_, it->second.xid);
    // A new window may be given the same handle later and must not pass for the one that had the
    // focus.
    if (xFocus_ == it->first)
      xFocus_ = nullptr;
    if (pendingFocus_ == it->first)
      pendingFocus_ = nullptr;
    it = shown_.erase(it);
  }
  // Sent only when the order changed, as this runs on each change to a top-level window.
  if (stacking != stacking_ && !stacking.empty()) {
    XRestackWindows(display_, stacking.data(), static_cast<int>(stacking.size()));
    stacking_ = std::move(stacking);
  }
}

void Presenter::CreateFor(HWND window, const win::TopLevelState& state, Shown& shown)
{
  // WS_CAPTION consists of two bits, so both are tested: a window with just a border does not
  // count as captioned. Windows without a caption bypass the window manager.
  shown.overrideRedirect = (state.style & WS_CAPTION) != WS_CAPTION;
  shown.rect = ClampGeometry(state.rect.left, state.rect.top, state.rect.right - state.rect.left,
                             state.rect.bottom - state.rect.top);
  XSetWindowAttributes attributes{};
  // With no background the server does not clear uncovered areas, so they do not flash before our
  // pixels arrive.
  attributes.background_pixmap = None;
  // Must be given: the default border is copied from the parent, which the server refuses if the
  // depths differ.
  attributes.border_pixel = 0;
  attributes.colormap = colormap_;
  attributes.override_redirect = shown.overrideRedirect ? True : False;
  // Keeps the old contents at the top left when the window is resized; by default the server may
  // discard them.
  attributes.bit_gravity = NorthWestGravity;
  // New windows take the cursor the others already show, as ApplyCursor runs only when it changes.
  attributes.cursor = shownCursor_;
  attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
  shown.xid = XCreateWindow(display_, root_, shown.rect.left, shown.rect.top,
                            static_cast<unsigned>(shown.rect.right - shown.rect.left),
                            static_cast<unsigned>(shown.rect.bottom - shown.rect.top), 0, depth_, InputOutput, visual_,
                            CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWBitGravity |
                                CWEventMask | (shownCursor_ ? CWCursor : 0),
                            &attributes);
  // Has to come before the next HandleEvents, or the window's first events would be dropped as
  // unknown.
  translator_.Add(shown.xid, window, shown.rect, shown.overrideRedirect);

  XClassHint classHint{const_cast<char*>("quillix"), const_cast<char*>("Quillix")};
  XSetClassHint(display_, shown.xid, &classHint);
  XWMHints hints{};
  // Tells the window manager that it may give this window the keyboard focus.
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display_, shown.xid, &hints);
  // We place our windows ourselves; a window manager should keep them where
  // they ask to be.
  XSizeHints size{};
  // Claims the position and size as the user's choice, which window managers tend to respect more
  // than a program's.
  size.flags = USPosition | USSize;
  size.x = shown.rect.left;
  size.y = shown.rect.top;
  size.width = shown.rect.right - shown.rect.left;
  size.height = shown.rect.bottom - shown.rect.top;
  XSetWMNormalHints(display_, shown.xid, &size);
  if (!shown.overrideRedirect) {
    // Our frames are drawn by us: no decorations (flags: decorations).
    const long motif[5] = {2, 0, 0, 0, 0};
    // Xlib takes format 32 data as an array of long whatever the size of a long, so the source
    // must not be an array of 32-bit integers.
    XChangeProperty(display_, shown.xid, motifHints_, motifHints_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    // Without this protocol a window manager closes a window by cutting off the client's
    // connection.
    XSetWMProtocols(display_, shown.xid, &wmDeleteWindow_, 1);
    // The tool window style wins over having an owner.
    const Atom type = (state.exStyle & WS_EX_TOOLWINDOW) ? typeUtility_ : state.owner ? typeDialog_ : typeNormal_;
    XChangeProperty(display_, shown.xid, netWmWindowType_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
  }
}

// Sends the properties that differ from those recorded in shown. With created set, the title goes
// out even when it is empty and equals the fresh record.
void Presenter::SetProperties(const win::TopLevelState& state, Shown& shown, bool created)
{
  if (created || state.text != shown.text) {
    shown.text = state.text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(state.text.data());
    // Titles are cut at 1 << 20 = 1048576 bytes, which also keeps the length within an int.
    const int length = static_cast<int>(std::min<std::size_t>(state.text.size(), 1u << 20));
    XChangeProperty(display_, shown.xid, netWmName_, utf8String_, 8, PropModeReplace, bytes, length);
    // The older property, for window managers that do not read the UTF-8 one.
    XChangeProperty(display_, shown.xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
  }
  if (created || state.owner != shown.owner) {
    shown.owner = state.owner;
    auto owner = shown_.find(state.owner);
    if (owner != shown_.end() && !shown.overrideRedirect)
      XSetTransientForHint(display_, shown.xid, owner->second.xid);
  }
  // Needs no check of created: a fresh record has null icons, so a window without any sends
  // nothing.
  if (state.smallIcon != shown.smallIcon || state.bigIcon != shown.bigIcon) {
    shown.smallIcon = state.smallIcon;
    shown.bigIcon = state.bigIcon;
    SetIcon(shown, state.bigIcon ? state.bigIcon : state.smallIcon);
  }
  const bool topmost = (state.exStyle & WS_EX_TOPMOST) != 0;
  if (created || topmost != shown.topmost) {
    shown.topmost = topmost;
    // No window manager looks after override-redirect windows, so their place comes from the
    // stacking order alone.
    if (!shown.overrideRedirect) {
      // Before mapping, the program sets the state property itself. Afterwards the property is the
      // window manager's, and a change has to be requested by a message to the root window.
      if (!shown.mapped) {
        if (topmost)
          XChangeProperty(display_, shown.xid, netWmState_, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&netWmStateAbove_), 1);
        else
          XDeleteProperty(display_, shown.xid, netWmState_);
      } else {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = shown.xid;
        message.xclient.message_type = netWmState_;
        message.xclient.format = 32;
        // 1 adds the state named in the next word, 0 removes it.
        message.xclient.data.l[0] = topmost ? 1 : 0;
        message.xclient.data.l[1] = static_cast<long>(netWmStateAbove_);
        message.xclient.data.l[3] = 1;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
      }
    }
  }
}

// Publishes one icon as an ARGB picture. An icon that cannot be read or is larger than 256 pixels
// a side leaves the earlier property in place; a null icon removes it.
void Presenter::SetIcon(const Shown& shown, HICON icon)
{
  if (!icon) {
    XDeleteProperty(display_, shown.xid, netWmIcon_);
    return;
  }
  ICONINFO info{};
  if (!GetIconInfo(icon, &info))
    return;
  HDC dc = GetDC(nullptr);
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  if (info.hbmColor && GetDIBits(dc, info.hbmColor, 0, 0, nullptr, &header, DIB_RGB_COLORS)) {
    const int width = header.bmiHeader.biWidth;
    const int height = std::abs(header.bmiHeader.biHeight);
    if (width > 0 && height > 0 && width <= 256 && height <= 256) {
      // A negative height asks for the top row first, the order the property uses.
      header.bmiHeader.biHeight = -height;
      header.bmiHeader.biBitCount = 32;
      header.bmiHeader.biCompression = BI_RGB;
      std::vector<std::uint32_t> colour(static_cast<std::size_t>(width) * height);
      std::vector<std::uint32_t> mask(colour.size());
      if (GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(height), colour.data(), &header, DIB_RGB_COLORS) &&
          GetDIBits(dc, info.hbmMask, 0, static_cast<UINT>(height), mask.data(), &header, DIB_RGB_COLORS)) {
        // Width, height, then ARGB words, each in a long as the property's
        // format 32 wants.
        std::vector<long> data;
        data.reserve(colour.size() + 2);
        data.push_back(width);
        data.push_back(height);
        for (std::size_t i = 0; i < colour.size(); ++i) {
          std::uint32_t p = colour[i];
          std::uint32_t alpha = p >> 24;
          // Icons without an alpha channel have zero alpha throughout; there a mask of 0 marks the
          // opaque pixels, which get full alpha.
          if (alpha == 0 && (mask[i] & 0xFFFFFF) == 0)
            alpha = 0xFF;
          // Premultiplied colour back to plain.
          if (alpha && alpha < 0xFF) {
            // With alpha 128, a stored 64 becomes 64 * 255 / 128 = 127. The limit of 255 catches
            // colours larger than their alpha, which would otherwise spill into the next channel.
            const auto plain = [alpha](std::uint32_t v) { return std::min<std::uint32_t>(255, v * 255 / alpha); };
            p = (plain((p >> 16) & 0xFF) << 16) | (plain((p >> 8) & 0xFF) << 8) | plain(p & 0xFF);
          }
          data.push_back(static_cast<long>((alpha << 24) | (p & 0xFFFFFF)));
        }
        XChangeProperty(display_, shown.xid, netWmIcon_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      }
    }
  }
  ReleaseDC(nullptr, dc);
  // GetIconInfo made these copies for the caller, so they are deleted on each path that gets this
  // far.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

// Copies a rectangle of the window's surface to its X window. Windows that are not mapped are
// skipped, because Reconcile sends the whole contents when it maps them.
void Presenter::Present(HWND top, RECT rect)
{
  auto it = shown_.find(top);
  if (it == shown_.end() || !it->second.mapped || IsRectEmpty(&rect))
    return;
  const auto width = static_cast<std::size_t>(std::max<LONG>(rect.right - rect.left, 0));
  const auto height = static_cast<std::size_t>(std::max<LONG>(rect.bottom - rect.top, 0));
  // The buffer only grows, so repeated paints do not allocate anew.
  if (pixels_.size() < width * height)
    pixels_.resize(width * height);
  if (!win::ReadSurface(top, &rect, pixels_.data(), width))
    return;
  // ReadSurface clipped the rectangle; its rows keep the stride asked for.
  std::vector<std::uint32_t> packed;
  const auto clippedWidth = static_cast<std::size_t>(rect.right - rect.left);
  const std::uint32_t* rows = pixels_.data();
  // PutPixels expects rows without gaps. If 100 columns were asked for and 80 are left, row 2
  // begins at 200 in the buffer and moves to 160 in the packed copy.
  if (clippedWidth != width) {
    packed.resize(clippedWidth * static_cast<std::size_t>(rect.bottom - rect.top));
    for (LONG y = 0; y < rect.bottom - rect.top; ++y)
      std::memcpy(&packed[static_cast<std::size_t>(y) * clippedWidth], &pixels_[static_cast<std::size_t>(y) * width],
                  clippedWidth * sizeof(std::uint32_t));
    rows = packed.data();
  }
  PutPixels(it->second.xid, rect, rows);
}

// Sends tightly packed BGRX rows to the server, as they are when the formats agree and otherwise
// converted pixel by pixel through the channel masks.
void Presenter::PutPixels(Window xid, const RECT& at, const std::uint32_t* pixels)
{
  const int width = at.right - at.left;
  const int height = at.bottom - at.top;
  // Created without data; the last 0 lets Xlib work out the bytes in a row, which the conversion
  // below relies on.
  XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image)
    return;
  if (nativePixels_) {
    // States how our words lie in memory, so Xlib can swap the bytes for a server that wants the
    // other order.
    image->byte_order = LSBFirst;
    image->bytes_per_line = width * 4;
    image->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
  } else {
    // Sized by the image's own row length, which may include padding, and not by the width.
    converted_.resize(static_cast<std::size_t>(image->bytes_per_line) * height);
    image->data = converted_.data();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        XPutPixel(image, x, y, Pack((p >> 16) & 0xFF, red_) | Pack((p >> 8) & 0xFF, green_) | Pack(p & 0xFF, blue_));
      }
    }
  }
  XPutImage(display_, xid, gc_, image, 0, 0, at.left, at.top, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  // XDestroyImage would free the data along with the image, but the pixels belong to the caller or
  // to converted_. XPutImage has already copied them.
  image->data = nullptr;
  XDestroyImage(image);
}

// Applies a cursor to all windows, converting each handle only the first time. A null handle or an
// unreadable shape gives cursor 0, and X then shows the parent window's cursor.
void Presenter::ApplyCursor(HCURSOR cursor)
{
  Cursor made = 0;
  if (cursor) {
    auto it = cursors_.find(cursor);
    if (it != cursors_.end()) {
      made = it->second;
    } else if (std::optional<CursorBits> shape = CursorBitsOf(cursor)) {
      Pixmap source = XCreateBitmapFromData(display_, root_, reinterpret_cast<const char*>(shape->source.data()),
                                            static_cast<unsigned>(shape->width), static_cast<unsigned>(shape->height));
      Pixmap mask = XCreateBitmapFromData(display_, root_, reinterpret_cast<const char*>(shape->mask.data()),
                                          static_cast<unsigned>(shape->width), static_cast<unsigned>(shape->height));
      // The zeroed colour is black and paints the set bits of the source plane; white paints the
      // clear bits where the mask shows.
      XColor black{}, white{};
      white.red = white.green = white.blue = 0xFFFF;
      made = XCreatePixmapCursor(display_, source, mask, &black, &white, static_cast<unsigned>(shape->hotX),
                                 static_cast<unsigned>(shape->hotY));
      // The server keeps what it needs for the cursor, so the bitmaps can go at once.
      XFreePixmap(display_, source);
      XFreePixmap(display_, mask);
      cursors_[cursor] = made;
    }
  }
  // Remembered for the windows CreateFor makes later.
  shownCursor_ = made;
  for (auto& [window, shown] : shown_)
    XDefineCursor(display_, shown.xid, made);
}

void Presenter::ApplyCapture(HWND window)
{
  // The grab goes to the top-level window the capture window shows in.
  HWND top = window;
  // Climbs while the window is a child with a parent other than the desktop; a button inside a
  // dialog leads to the dialog.
  while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD) && GetParent(top) && GetParent(top) != GetDesktopWindow())
    top = GetParent(top);
  auto it = top ? shown_.find(top) : shown_.end();
  if (it != shown_.end() && it->second.mapped) {
    // With owner events on, events over our other windows still name those windows; events
    // elsewhere are reported to the grabbing one.
    const int status =
        XGrabPointer(display_, it->second.xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    grabbed_ = status == GrabSuccess;
    if (!grabbed_)
      std::fprintf(stderr, "Quillix: the X server refused the pointer grab (%d)\n", status);
  } else if (grabbed_) {
    // Reached when the capture ends, and also when it moves to a window that is not mapped.
    XUngrabPointer(display_, CurrentTime);
    grabbed_ = false;
  }
}

// Gives a window the keyboard, or remembers it in pendingFocus_ until Mapped reports it visible. A
// newer request replaces the one remembered.
void Presenter::FocusNow(HWND top)
{
  // The server refuses the focus for a window it does not show yet.
  auto it = shown_.find(top);
  if (it == shown_.end() || !it->second.viewable) {
    pendingFocus_ = top;
    return;
  }
  // Without a window manager (as under Xvfb) no one else raises the window
  // or gives it the keyboard. Our order already has it at the top of its
  // band, below any topmost window, so that order is asked for again.
  pendingFocus_ = nullptr;
  // An activation that began with the server's own focus event may come back through Activated;
  // the focus is already there, and asking again would be pointless.
  if (xFocus_ == top)
    return;
  if (!stacking_.empty())
    XRestackWindows(display_, stacking_.data(), static_cast<int>(stacking_.size()));
  XSetInputFocus(display_, it->second.xid, RevertToParent, CurrentTime);
  xFocus_ = top;
}

// Records the new geometry before passing it to the layer, so a Reconcile that still sees the old
// one does not send it back. The hold lasts at most 500 ms, in case the window's thread settles on
// another geometry.
void Presenter::Configured(HWND top, const RECT& rect)
{
  auto it = shown_.find(top);
  if (it == shown_.end())
    return;
  it->second.rect = rect;
  it->second.fromDisplay = true;
  it->second.displayRect = rect;
  it->second.displayUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  win::MoveFromDisplay(top, rect);
}

void Presenter::Exposed(HWND top, const RECT& rect)
{
  // Sent at once instead of going through damage_, as this already runs on the presenter thread.
  Present(top, rect);
}

void Presenter::Mapped(HWND top)
{
  auto it = shown_.find(top);
  if (it == shown_.end())
    return;
  it->second.viewable = true;
  if (pendingFocus_ == top)
    FocusNow(top);
}

void Presenter::Focused(HWND top)
{
  // Set before the layer is told, so an activation that comes back finds the focus in place.
  xFocus_ = top;
  // Keys may have gone up or down while another program had the keyboard, so the state is
  // refreshed before the window becomes active.
  ReadKeyState();
  win::ActivateFromDisplay(top);
}

void Presenter::FocusLeft()
{
  // Hiding the active window hands the focus to another of ours in two
  // steps; the server knows whether it arrived.
  Window focus = 0;
  int revert = 0;
  // A round trip to the server, so the answer covers the focus requests already sent.
  XGetInputFocus(display_, &focus, &revert);
  // The focus may also be none or follow the pointer; those special values are not in the table
  // and count as having left.
  if (translator_.WindowOf(focus))
    return;
  xFocus_ = nullptr;
  win::InjectAppActivation(false);
}

// Rebuilds the whole table of pressed keys from the server. Keys that share a virtual key, such as
// the two Shifts, only ever set it, so one being up does not hide the other being down.
void Presenter::ReadKeyState()
{
  char keymap[32] = {};
  XQueryKeymap(display_, keymap);
  std::array<bool, 256> down{};
  // X key codes begin at 8. Code 38 is bit 38 % 8 = 6 of byte 38 / 8 = 4.
  for (int code = 8; code < 256; ++code) {
    if (keymap[code / 8] & (1 << (code % 8))) {
      const WORD key = VirtualKeyFromKeysym(XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0));
      if (key)
        down[key] = true;
    }
  }
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  if (XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask)) {
    // As in Translate, X's third button is the right one and its second the middle one.
    down[0x01] = (mask & Button1Mask) != 0;
    down[0x02] = (mask & Button3Mask) != 0;
    down[0x04] = (mask & Button2Mask) != 0;
  }
  win::SetKeysDown(down);
}

// _NET_WORKAREA's first desktop, when the root has it.
bool ReadWorkArea(Display* display, Window root, RECT* area)
{
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Passing True creates no atom: if the name is unknown to the server, no one can have set the
  // property.
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
  if (workArea == None || XGetWindowProperty(display, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                             &after, &data) != Success)
    return false;
  bool ok = false;
  // A missing property also returns Success, with no type and no items, so the contents are
  // checked before use.
  if (data && type == XA_CARDINAL && format == 32 && count >= 4) {
    const auto* values = reinterpret_cast<const long*>(data);
    // The property holds position and size: 0, 27, 1920, 1053 becomes a rectangle ending at 1920,
    // 1080.
    const RECT r = ClampGeometry(values[0], values[1], values[2], values[3]);
    *area = r;
    ok = true;
  }
  if (data)
    XFree(data);
  return ok;
}

} // namespace

// Opens the display, tells the layer about the screen and starts the thread. It returns true
// without further work when a presenter already runs, and a failure leaves gPresenter null.
bool StartPresenter()
{
  if (gPresenter)
    return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    std::fputs("Quillix: no X display is named (DISPLAY is not set).\n", stderr);
    return false;
  }
  Display* display = XOpenDisplay(name);
  if (!display) {
    std::fprintf(stderr, "Quillix: the X display \"%s\" cannot be opened.\n", name);
    return false;
  }
  const int screen = DefaultScreen(display);
  XVisualInfo visual{};
  // Depth 24 is tried first; 32 is taken only when the screen has no such visual.
  if (!XMatchVisualInfo(display, screen, 24, TrueColor, &visual) &&
      !XMatchVisualInfo(display, screen, 32, TrueColor, &visual)) {
    std::fprintf(stderr, "Quillix: the X display \"%s\" has no TrueColor visual of 24 or 32 bits.\n", name);
    XCloseDisplay(display);
    return false;
  }
  // These handlers apply to the whole process, not just this connection.
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnConnectionLost);
  const Window root = RootWindow(display, screen);
  win::SetScreenSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
  RECT area{};
  // Without a work area on the root, the layer is given an empty rectangle.
  win::SetWorkArea(ReadWorkArea(display, root, &area) ? area : RECT{});
  win::SetMonitorCount(1);
  // The presenter now owns the connection and closes it in its destructor.
  gPresenter = std::make_unique<Presenter>(display, visual);
  win::SetDisplayBackEnd(gPresenter.get());
  // From here until Stop has joined the thread, only the presenter thread may use the connection.
  gPresenter->Start();
  // Windows that exist already are shown at the first pass.
  gPresenter->TopLevelsChanged();
  return true;
}

void WaitPresented()
{
  if (gPresenter)
    gPresenter->WaitPresented();
}

void StopPresenter()
{
  if (!gPresenter)
    return;
  // Unhooked first, so the layer is no longer pointed at an object about to go; then the thread is
  // joined, and only after that is the presenter destroyed.
  win::SetDisplayBackEnd(nullptr);
  gPresenter->Stop();
  gPresenter.reset();
}

} // namespace x11
