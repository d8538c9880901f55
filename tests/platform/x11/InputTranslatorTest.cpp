// X events turned into the window layer's input without a server: crafted
// events go through the translator into a recorder.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "platform/x11/InputTranslator.h"

#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowManager.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// Builds XEvent structures by hand, passes them to an x11::InputTranslator and compares the sink
// calls it makes, written as text lines, with an expected list. Free functions for keysyms, key
// text, repeat detection and geometry are checked on their own, mostly by tables. The fixture
// registers two windows; the translator then carries state from event to event: the last request's
// serial, the known position, whether a window is reparented, and a focus loss that waits for
// Settle. The order of events inside a test is therefore part of the test. Window and atom numbers
// are arbitrary and need only differ from one another.
const Window kRoot = 0x100;
const Window kMain = 0x200;
const Window kPopup = 0x300;
const Atom kProtocols = 50;
const Atom kDelete = 51;
// No window is created for these handles; the tests use them as identities to compare.
HWND const kMainWindow = reinterpret_cast<HWND>(0x10);
HWND const kPopupWindow = reinterpret_cast<HWND>(0x20);

// Each call as one line, so a sequence reads as a list.
class Recorder : public x11::InputSink {
public:
  // Tests compare the whole vector, so an extra, missing or swapped call fails as surely as a
  // wrong one.
  std::vector<std::string> calls;

  void MouseMove(POINT p) override { Add("move " + Xy(p.x, p.y)); }
  void MouseButton(win::MouseButton b, bool down) override
  {
    Add(std::string(down ? "down " : "up ") + (b == win::MouseButton::Left    ? "left"
                                               : b == win::MouseButton::Right ? "right"
                                                                              : "middle"));
  }
  void MouseWheel(int delta) override { Add("wheel " + std::to_string(delta)); }
  void Key(WORD key, bool down, std::string_view text) override
  {
    // The key prints in decimal and the text follows in quotes when there is some: VK_SHIFT alone
    // gives "key down 16", A with its character "key down 65 'A'".
    Add(std::string(down ? "key down " : "key up ") + std::to_string(key) +
        (text.empty() ? "" : " '" + std::string(text) + "'"));
  }
  void Configured(HWND w, const RECT& r) override { Add(Name(w) + " at " + Rect(r)); }
  void Exposed(HWND w, const RECT& r) override { Add(Name(w) + " exposed " + Rect(r)); }
  void Mapped(HWND w) override { Add(Name(w) + " mapped"); }
  void Focused(HWND w) override { Add(Name(w) + " focus"); }
  void FocusLeft() override { Add("focus left"); }
  void PointerInside(bool inside) override { Add(inside ? "inside" : "outside"); }
  void PointerEntered(POINT p) override { Add("entered " + Xy(p.x, p.y)); }
  void CloseAsked(HWND w) override { Add(Name(w) + " close"); }

private:
  void Add(std::string s) { calls.push_back(std::move(s)); }
  static std::string Xy(long x, long y) { return std::to_string(x) + "," + std::to_string(y); }
  // RECT holds edges, the line shows corner and size: {10, 20, 40, 60} reads "10,20 30,40", the
  // same form an X event uses.
  static std::string Rect(const RECT& r) { return Xy(r.left, r.top) + " " + Xy(r.right - r.left, r.bottom - r.top); }
  // A handle that is neither window becomes "?", so a wrong one shows up as a mismatch in the
  // list.
  static std::string Name(HWND w) { return w == kMainWindow ? "main" : w == kPopupWindow ? "popup" : "?"; }
};

class Translation : public ::testing::Test {
protected:
  Translation() : translator(recorder, kRoot, kProtocols, kDelete)
  {
    // The rectangles are edges: the main window is 400 by 300 at 100,50 and the popup 50 by 30 at
    // 10,10.
    translator.Add(kMain, kMainWindow, {100, 50, 500, 350}, false);
    translator.Add(kPopup, kPopupWindow, {10, 10, 60, 40}, true);
  }

  // Only the root coordinates are filled. The window-relative x and y stay 0, so a translation
  // that read those would report "move 0,0".
  static XEvent Button(int type, unsigned button, int x, int y, Window on = kMain)
  {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = on;
    e.xbutton.button = button;
    e.xbutton.x_root = x;
    e.xbutton.y_root = y;
    return e;
  }
  // There is no keyboard mapping here: the keysym and the text go to Translate beside the event,
  // so the keycode alone does not choose the virtual key.
  static XEvent KeyEvent(int type, unsigned keycode, Time time, Window on = kMain)
  {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.window = on;
    e.xkey.keycode = keycode;
    e.xkey.time = time;
    return e;
  }
  // The serial places the event before or after our own request, and synthetic sets send_event,
  // which marks an event sent by a client instead of produced by the server.
  static XEvent Configure(long x, long y, long w, long h, unsigned long serial, bool synthetic = false)
  {
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.window = kMain;
    e.xconfigure.event = kMain;
    e.xconfigure.x = static_cast<int>(x);
    e.xconfigure.y = static_cast<int>(y);
    e.xconfigure.width = static_cast<int>(w);
    e.xconfigure.height = static_cast<int>(h);
    e.xconfigure.serial = serial;
    e.xconfigure.send_event = synthetic;
    return e;
  }
  static XEvent Focus(int type, int detail, Window on = kMain)
  {
    XEvent e{};
    e.xfocus.type = type;
    e.xfocus.window = on;
    e.xfocus.mode = NotifyNormal;
    e.xfocus.detail = detail;
    return e;
  }

  // Must stay declared before the translator: members are built in declaration order, and the
  // translator's constructor is handed this object.
  Recorder recorder;
  x11::InputTranslator translator;
};

TEST(X11Keys, KeysymsMapToVirtualKeys)
{
  struct Case {
    KeySym keysym;
    WORD key;
  };
  // Letters give the code of their capital in either case, left and right modifiers share one
  // code, and a keysym without a virtual key gives 0.
  const Case cases[] = {
      {XK_Tab, VK_TAB},
      {XK_ISO_Left_Tab, VK_TAB},
      {XK_Return, VK_RETURN},
      {XK_KP_Enter, VK_RETURN},
      {XK_Escape, VK_ESCAPE},
      {XK_space, VK_SPACE},
      {XK_Prior, VK_PRIOR},
      {XK_Next, VK_NEXT},
      {XK_End, VK_END},
      {XK_Home, VK_HOME},
      {XK_Left, VK_LEFT},
      {XK_Up, VK_UP},
      {XK_Right, VK_RIGHT},
      {XK_Down, VK_DOWN},
      {XK_Delete, VK_DELETE},
      {XK_BackSpace, VK_BACK},
      {XK_F1, VK_F1},
      {XK_F12, VK_F12},
      {XK_a, 'A'},
      {XK_z, 'Z'},
      {XK_A, 'A'},
      {XK_0, '0'},
      {XK_9, '9'},
      {XK_Shift_L, VK_SHIFT},
      {XK_Shift_R, VK_SHIFT},
      {XK_Control_L, VK_CONTROL},
      {XK_Control_R, VK_CONTROL},
      {XK_Alt_L, VK_MENU},
      {XK_Alt_R, VK_MENU},
      {XK_F13, 0},
      {XK_exclam, 0},
      {NoSymbol, 0},
      {XK_eacute, 0},
      {0x1000263A, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(x11::VirtualKeyFromKeysym(c.keysym), c.key) << std::hex << c.keysym;
}

TEST(X11Keys, TextComesAsUtf8)
{
  struct Case {
    KeySym keysym;
    std::string bytes;
    std::string text;
  };
  // A keysym from 0x01000000 up carries its code point in the low bits: 0x010020AC is U+20AC,
  // three bytes in UTF-8. 0x01200000 would be 0x200000, beyond the last code point 0x10FFFF, so it
  // gives no text. The byte E9 splits into C3 (its top two bits) and A9 (its low six).
  const Case cases[] = {
      {XK_A, "A", "A"},
      {XK_c, "\x03", "\x03"}, // Ctrl+C as XLookupString gives it
      {XK_Return, "\r", "\r"},
      {XK_eacute, "\xE9", "\xC3\xA9"},  // Latin-1 byte to UTF-8
      {XK_EuroSign, "", ""},            // a symbol outside both ranges without bytes
      {0x010020AC, "", "\xE2\x82\xAC"}, // the Unicode range
      {0x0101F600, "", "\xF0\x9F\x98\x80"},
      {0x0100D800, "", ""}, // a surrogate is no character
      {0x01200000, "", ""}, // past Unicode
      {XK_F1, "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(x11::KeyText(c.keysym, c.bytes), c.text) << std::hex << c.keysym;
}

TEST(X11Keys, AutoRepeatReleasesAreRecognised)
{
  XEvent release{};
  // Filled by position in XKeyEvent's field order: 1000 is the time and 38 the keycode, the two
  // values varied below.
  release.xkey = {KeyRelease, 0, False, nullptr, kMain, kRoot, 0, 1000, 0, 0, 0, 0, 0, 38, True};
  XEvent press = release;
  press.xkey.type = KeyPress;
  EXPECT_TRUE(x11::IsAutoRepeatRelease(release.xkey, &press));
  press.xkey.time = 1001;
  EXPECT_FALSE(x11::IsAutoRepeatRelease(release.xkey, &press)) << "a later press is the user's";
  press.xkey.time = 1000;
  press.xkey.keycode = 39;
  EXPECT_FALSE(x11::IsAutoRepeatRelease(release.xkey, &press)) << "another key";
  // Null stands for no event following the release, which then counts as a real one.
  EXPECT_FALSE(x11::IsAutoRepeatRelease(release.xkey, nullptr));
}

TEST(X11Geometry, ServerSizesAreClamped)
{
  struct Case {
    long x, y, w, h;
    RECT rect;
  };
  // Positions are held to -32768..32767 and sizes to 1..16384, each on its own. Width 0 at x = -5
  // becomes 1, so right is -4; a huge width at 32767 puts right at 49151, past the position limit.
  // The shifts by 40 need a 64-bit long.
  const Case cases[] = {
      {10, 20, 300, 200, {10, 20, 310, 220}},
      {-5, -7, 0, -3, {-5, -7, -4, -6}},
      {1L << 40, -(1L << 40), 1L << 40, 1L << 40, {32767, -32768, 32767 + 16384, -32768 + 16384}},
  };
  for (const Case& c : cases) {
    const RECT r = x11::ClampGeometry(c.x, c.y, c.w, c.h);
    EXPECT_TRUE(EqualRect(&r, &c.rect)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST_F(Translation, ButtonsAndWheel)
{
  // A button event reports its position first and then the button, so a click lands where the
  // pointer is even without a motion event before it.
  translator.Translate(Button(ButtonPress, Button1, 150, 80));
  translator.Translate(Button(ButtonRelease, Button1, 151, 80));
  translator.Translate(Button(ButtonPress, Button2, 152, 80));
  translator.Translate(Button(ButtonPress, Button3, 153, 80));
  translator.Translate(Button(ButtonRelease, Button3, 153, 80));
  translator.Translate(Button(ButtonPress, Button4, 154, 81));
  // X sends a wheel notch as press and release; the press alone counts, or one notch would scroll
  // twice.
  translator.Translate(Button(ButtonRelease, Button4, 154, 81));
  translator.Translate(Button(ButtonPress, Button5, 155, 82));
  translator.Translate(Button(ButtonPress, 8, 155, 82)); // a side button we do not use
  XEvent motion{};
  motion.xmotion.type = MotionNotify;
  motion.xmotion.window = kPopup;
  motion.xmotion.x_root = -20; // outside, as a grab reports it
  motion.xmotion.y_root = 5;
  translator.Translate(motion);
  const std::vector<std::string> expected{"move 150,80", "down left",   "move 151,80", "up left",     "move 152,80",
                                          "down middle", "move 153,80", "down right",  "move 153,80", "up right",
                                          "move 154,81", "wheel 120",   "move 155,82", "wheel -120",  "move -20,5"};
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(Translation, KeysWithTextModifiersAndRepeat)
{
  translator.Translate(KeyEvent(KeyPress, 50, 1), XK_Shift_L);
  translator.Translate(KeyEvent(KeyPress, 38, 2), XK_a, "A");
  // Auto-repeat with detectable repeat: presses without releases.
  translator.Translate(KeyEvent(KeyPress, 38, 3), XK_a, "A");
  // The release comes with no text, and two presses of the same key still end in a single "key
  // up".
  translator.Translate(KeyEvent(KeyRelease, 38, 4), XK_a);
  translator.Translate(KeyEvent(KeyRelease, 50, 5), XK_Shift_L);
  translator.Translate(KeyEvent(KeyPress, 37, 6), XK_Control_L);
  translator.Translate(KeyEvent(KeyPress, 54, 7), XK_c, "\x03");
  translator.Translate(KeyEvent(KeyPress, 191, 8), XK_F13); // unmapped: nothing
  const std::vector<std::string> expected{"key down 16", "key down 65 'A'", "key down 65 'A'",   "key up 65",
                                          "key up 16",   "key down 17",     "key down 67 '\x03'"};
  EXPECT_EQ(recorder.calls, expected);
}

// Punctuation and foreign letters type their characters though they have no
// key code of their own: a path or a host name can be typed whole.
TEST_F(Translation, KeysWithoutAKeyCodeStillTypeTheirCharacters)
{
  // A key without a virtual key reports kCharacterKey together with its character. Its release
  // brings no text and must still give the matching "key up", while F13 gives nothing either way.
  translator.Translate(KeyEvent(KeyPress, 61, 1), XK_slash, "/");
  translator.Translate(KeyEvent(KeyRelease, 61, 2), XK_slash);
  translator.Translate(KeyEvent(KeyPress, 60, 3), XK_period, ".");
  translator.Translate(KeyEvent(KeyRelease, 60, 4), XK_period);
  translator.Translate(KeyEvent(KeyPress, 26, 5), XK_eacute, "\xC3\xA9");
  translator.Translate(KeyEvent(KeyPress, 191, 6), XK_F13); // no character, no code: nothing
  translator.Translate(KeyEvent(KeyRelease, 191, 7), XK_F13);
  const std::string key = std::to_string(x11::kCharacterKey);
  const std::vector<std::string> expected{"key down " + key + " '/'", "key up " + key, "key down " + key + " '.'",
                                          "key up " + key, "key down " + key + " '\xC3\xA9'"};
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(Translation, ConfigureFollowsTheServerButNotStaleEchoes)
{
  // Our own request, numbered 100: what the server said before it is stale.
  translator.Requested(kMain, {200, 100, 600, 400}, 100);
  // Serial 99 is below 100, so this is dropped although its position differs from the requested
  // one.
  translator.Translate(Configure(120, 60, 400, 300, 99));
  // The server confirms what we asked: nothing new.
  translator.Translate(Configure(200, 100, 400, 300, 100));
  // Another client moves us.
  translator.Translate(Configure(250, 90, 400, 300, 104));
  // Absurd sizes are clamped before they reach a surface.
  translator.Translate(Configure(0, 0, 100000, 0, 105));
  // Once reparented, real events give the frame's offsets; synthetic ones
  // the root position.
  XEvent reparent{};
  reparent.xreparent.type = ReparentNotify;
  reparent.xreparent.window = kMain;
  reparent.xreparent.event = kMain;
  // A parent other than kRoot, as when a window manager puts the window in a frame.
  reparent.xreparent.parent = 0x999;
  translator.Translate(reparent);
  // 3,25 is the offset inside the frame, so the window keeps its last known position 0,0 and takes
  // just the new size.
  translator.Translate(Configure(3, 25, 500, 300, 106));
  translator.Translate(Configure(40, 70, 500, 300, 107, true));
  const std::vector<std::string> expected{"main at 250,90 400,300", "main at 0,0 16384,1", "main at 0,0 500,300",
                                          "main at 40,70 500,300"};
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(Translation, ExposeFocusCrossingAndClose)
{
  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.window = kMain;
  expose.xexpose.x = 10;
  expose.xexpose.y = 20;
  expose.xexpose.width = 30;
  expose.xexpose.height = 40;
  translator.Translate(expose);
  // Expose sizes meet the same upper limit as geometry: the width comes out as 16384.
  expose.xexpose.width = 1 << 30;
  translator.Translate(expose);

  // Focus moving between two of ours is no deactivation; leaving both is.
  translator.Translate(Focus(FocusOut, NotifyNonlinear, kMain));
  translator.Translate(Focus(FocusIn, NotifyNonlinear, kPopup));
  // A FocusOut is held back until here, so the FocusIn between them cancels it. Settling between
  // the two would report "focus left" for a move inside our own windows.
  translator.Settle();
  translator.Translate(Focus(FocusIn, NotifyPointer, kMain)); // the pointer's, not ours
  // NotifyInferior means the focus went to a child of the popup, so this round adds no line.
  translator.Translate(Focus(FocusOut, NotifyInferior, kPopup));
  translator.Settle();
  translator.Translate(Focus(FocusOut, NotifyNonlinear, kPopup));
  translator.Settle();

  XEvent crossing{};
  crossing.xcrossing.type = EnterNotify;
  crossing.xcrossing.window = kPopup;
  crossing.xcrossing.x_root = 12;
  crossing.xcrossing.y_root = 13;
  translator.Translate(crossing);
  crossing.xcrossing.type = LeaveNotify;
  // Moving onto a child window is not leaving; only the NotifyNonlinear leave after it gives
  // "outside".
  crossing.xcrossing.detail = NotifyInferior;
  translator.Translate(crossing);
  crossing.xcrossing.detail = NotifyNonlinear;
  translator.Translate(crossing);
  // A capture's grab taken with the pointer far away: no move, not inside.
  crossing.xcrossing.type = EnterNotify;
  // The event is reused, so the mode is what sets this enter apart from the first one, which gave
  // "inside" and "entered".
  crossing.xcrossing.mode = NotifyGrab;
  crossing.xcrossing.x_root = 1790;
  crossing.xcrossing.y_root = 1130;
  translator.Translate(crossing);

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = kMain;
  close.xclient.message_type = kProtocols;
  close.xclient.format = 32;
  // A close needs both the protocols message type and the delete atom in the first data slot.
  close.xclient.data.l[0] = static_cast<long>(kDelete);
  translator.Translate(close);
  close.xclient.data.l[0] = 77; // another protocol
  translator.Translate(close);

  XEvent map{};
  map.xmap.type = MapNotify;
  // The event field stays 0, so the window must be found through xmap.window.
  map.xmap.window = kPopup;
  translator.Translate(map);

  const std::vector<std::string> expected{"main exposed 10,20 30,40",
                                          "main exposed 10,20 16384,40",
                                          "popup focus",
                                          "focus left",
                                          "inside",
                                          "entered 12,13",
                                          "outside",
                                          "main close",
                                          "popup mapped"};
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(Translation, WindowsWeDoNotKnowAreIgnored)
{
  translator.Translate(Button(ButtonPress, Button1, 1, 1, 0x777));
  translator.Translate(KeyEvent(KeyPress, 38, 1, 0x777), XK_a, "a");
  translator.Translate(Focus(FocusIn, NotifyNonlinear, 0x777));
  XEvent configure = Configure(1, 2, 3, 4, 500);
  // The event field still says kMain; the lookup must go by the window field, or the main window
  // would be moved.
  configure.xconfigure.window = 0x777;
  translator.Translate(configure);
  // After removal, late events for the popup are dropped like a stranger's, and its lookup gives
  // null while the main window's still works.
  translator.Remove(kPopup);
  translator.Translate(Button(ButtonPress, Button1, 1, 1, kPopup));
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(translator.WindowOf(kMain), kMainWindow);
  EXPECT_EQ(translator.WindowOf(kPopup), nullptr);
}

} // namespace
