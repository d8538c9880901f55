// What the edit control shows: its pixels (password stars, the control
// colours), the caret (blinking on the test clock, counted hiding, hidden
// while painting), scrolling with the caret and by the bar and the wheel,
// word wrap, the mouse selection and EM_CHARFROMPOS.
#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace win_test;

namespace {

constexpr int kId = 1162;

// Points taken from the helpers are in an edit's client area, while injected mouse input and
// WM_NCHITTEST need screen points, so tests convert between the two. Make gives the edits one
// font, which lets a test compare two of them by pixel or by line count.
class EditView : public ControlTest {
protected:
  HWND Make(DWORD style, int width, int height, const char* text = "", bool focus = true, int top = kTop)
  {
    // For a child window the menu argument carries the control's id, hence the cast of kId to
    // HMENU.
    HWND edit = CreateWindowEx(0, "Edit", text, WS_CHILD | WS_VISIBLE | style, kLeft, top, width, height, parent_,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kId)), nullptr, nullptr);
    EXPECT_NE(edit, nullptr);
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    if (focus)
      SetFocus(edit);
    PumpAll();
    // Cleared after the pump, so that messages from creating, setting the font and focusing are
    // not taken for the ones a test causes.
    log_.log.clear();
    return edit;
  }

  // The edit's client pixels as they show.
  static win::Picture Pixels(HWND edit)
  {
    // Paints whatever is still invalid at once, so a change made just before is in the picture
    // without pumping messages.
    UpdateWindow(edit);
    return win::RenderWindow(edit);
  }
  static COLORREF At(const win::Picture& p, int x, int y)
  {
    // A pixel holds red in bits 16 to 23, while a COLORREF holds it in the lowest byte, so the
    // channels are packed anew: 0xFAC8C8 becomes RGB(250, 200, 200). An x beyond the width would
    // read from the next row; only an index past the whole buffer throws.
    const std::uint32_t v = p.pixels.at(static_cast<std::size_t>(y) * p.width + x);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  static int Darkest(const win::Picture& p)
  {
    // The lowest single channel counts, not the brightness: plain pink (250, 200, 200) gives 200.
    // A result under 128 over such a background therefore means that something darker, the text,
    // was drawn.
    int darkest = 255;
    for (std::uint32_t v : p.pixels)
      darkest = std::min(
          {darkest, static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
    return darkest;
  }
  static std::pair<WORD, WORD> CharFromPos(HWND edit, int x, int y)
  {
    // The point travels as two 16-bit halves, so x = -20 is sent as 0xFFEC and the edit has to
    // read it back as signed. The answer has the byte offset in its low word and the line in its
    // high word.
    const auto packed = static_cast<DWORD>(SendMessage(
        edit, EM_CHARFROMPOS, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)))));
    return {LOWORD(packed), HIWORD(packed)};
  }
  static POINT Caret()
  {
    // A thread has one caret, so the position is in the client area of the window that owns it
    // now. The edit in question must have the focus before this is called.
    POINT p{};
    GetCaretPos(&p);
    return p;
  }
  static int ClientWidth(HWND edit)
  {
    RECT r{};
    GetClientRect(edit, &r);
    return r.right;
  }

  static constexpr int kLeft = 10;
  static constexpr int kTop = 10;
  TestClock clock_;
};

} // namespace

TEST_F(EditView, PasswordShowsOneStarPerCharacterAndGivesItsText)
{
  // Neither edit gets the focus, so no caret can make the two pictures differ.
  HWND password = Make(ES_PASSWORD | ES_AUTOHSCROLL, 120, 22, "", false);
  // The literal is split because "c" is a hex digit and would be read as part of the \xA9 escape.
  // The accented letter takes two bytes, so counting bytes would show seven stars.
  SetWindowText(password, "s\xC3\xA9"
                          "cret"); // six characters, seven bytes
  HWND stars = Make(ES_AUTOHSCROLL, 120, 22, "******", false, 60);
  const win::Picture shown = Pixels(password);
  // Comparing with a plain edit of the same size holding six stars needs no knowledge of the font.
  // Two blank pictures would be equal too, which the darkness check below rules out.
  EXPECT_EQ(shown.pixels, Pixels(stars).pixels);
  EXPECT_LT(Darkest(shown), 128) << "the stars are drawn";
  char buffer[16];
  GetWindowText(password, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "s\xC3\xA9"
                       "cret");
}

TEST_F(EditView, ControlColourAnswers)
{
  const COLORREF pink = RGB(250, 200, 200);
  HBRUSH brush = CreateSolidBrush(pink);
  struct Case {
    const char* what;
    DWORD style;
    // A read-only edit asks its parent with WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT, so its
    // rows expect another message and, when the answer is 0, another default colour.
    UINT expectedMessage;
    bool answer;
    bool transparent;
    COLORREF background;
  } cases[] = {
      {"a brush fills", ES_AUTOHSCROLL, WM_CTLCOLOREDIT, true, false, pink},
      {"transparent text over the brush", ES_AUTOHSCROLL, WM_CTLCOLOREDIT, true, true, pink},
      {"0 keeps the window colour", ES_AUTOHSCROLL, WM_CTLCOLOREDIT, false, false, GetSysColor(COLOR_WINDOW)},
      {"read-only on the button face", ES_AUTOHSCROLL | ES_READONLY, WM_CTLCOLORSTATIC, false, false,
       GetSysColor(COLOR_BTNFACE)},
      {"read-only with a brush", ES_READONLY, WM_CTLCOLORSTATIC, true, false, pink},
  };
  for (const Case& c : cases) {
    std::vector<UINT> asked;
    log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC)
        return std::nullopt;
      asked.push_back(message);
      // Zero is a real answer that offers no brush, unlike the empty optional above, which gives
      // no answer.
      if (!c.answer)
        return 0;
      // The message's wParam is the device context the edit draws with, so the mode and colour set
      // here reach its text. The returned brush fills the area around it.
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, c.transparent ? TRANSPARENT : OPAQUE);
      SetBkColor(dc, pink);
      return reinterpret_cast<LRESULT>(brush);
    };
    HWND edit = Make(c.style, 120, 22, "", false);
    SetWindowText(edit, "Ab");
    const win::Picture p = Pixels(edit);
    // The handler refers to `asked` and `c`, which end with this round of the loop, so it has to
    // go before they do.
    log_.handler = nullptr;
    ASSERT_FALSE(asked.empty()) << c.what;
    // Painting may ask more than once, so only the last message is compared.
    EXPECT_EQ(asked.back(), c.expectedMessage) << c.what;
    // The far corner lies clear of the two letters and shows the fill alone. The next check looks
    // beside the letters, where the text's own background could differ from it.
    EXPECT_EQ(At(p, p.width - 2, p.height - 2), c.background) << c.what;
    // Behind the letters the background stays the same colour either way.
    EXPECT_EQ(At(p, 2, 1), c.background) << c.what;
    EXPECT_LT(Darkest(p), 128) << c.what;
    DestroyWindow(edit);
  }
  // Returning the brush does not hand it over. The test still owns it and deletes it once the
  // edits that painted with it are destroyed.
  DeleteObject(brush);
}

TEST_F(EditView, CaretBlinksOnTheClockAndHidesWhilePainting)
{
  HWND edit = Make(ES_AUTOHSCROLL, 120, 22);
  const POINT at = Caret();
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // The caret inverts what lies beneath it, so over an empty edit it shows the complement of the
  // window colour: a channel of 255 turns to 0.
  const COLORREF inverted = RGB(255 - GetRValue(window), 255 - GetGValue(window), 255 - GetBValue(window));
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), inverted) << "a new caret shows at once";
  // One blink time switches the caret off and the next switches it on again. Sampling two pixels
  // below its top stays inside the bar.
  AdvanceTestClock(GetCaretBlinkTime());
  PumpAll();
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), window);
  AdvanceTestClock(GetCaretBlinkTime());
  PumpAll();
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), inverted);

  // A repaint leaves the caret as it was, never doubled or lost.
  InvalidateRect(edit, nullptr, TRUE);
  // Inverting twice restores the background, so a paint that ignored a visible caret could wipe it
  // out or leave it inverted the wrong way.
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), inverted);

  // Hiding is counted: two hides need two shows.
  EXPECT_TRUE(HideCaret(edit));
  // A null window means whichever window of this thread owns the caret, so this adds a second hide
  // to the first. The one show after it leaves the count at one and the caret hidden.
  EXPECT_TRUE(HideCaret(nullptr));
  EXPECT_TRUE(ShowCaret(edit));
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), window);
  AdvanceTestClock(GetCaretBlinkTime());
  PumpAll();
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), window) << "a hidden caret does not blink";
  EXPECT_TRUE(ShowCaret(edit));
  // The last matching show draws the caret at once, without waiting for the next blink.
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), inverted);
  EXPECT_FALSE(ShowCaret(parent_)) << "only the owner shows it";

  // The focus leaving takes the caret away.
  SetFocus(parent_);
  EXPECT_EQ(At(Pixels(edit), at.x, at.y + 2), window);
  // With the focus gone the caret is destroyed, so there is none left to hide.
  EXPECT_FALSE(HideCaret(nullptr));
}

TEST_F(EditView, SingleLineScrollsWithTheCaret)
{
  HWND edit = Make(ES_AUTOHSCROLL, 60, 22);
  const std::string text = "a line of text far wider than this little edit";
  // Replacing the empty selection inserts the 46 bytes and leaves the caret after them, as typing
  // would.
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
  EXPECT_GE(Caret().x, 0);
  EXPECT_LT(Caret().x, ClientWidth(edit)) << "typing keeps the caret in view";
  // Asking for the character at the caret's own point must give 46 back. This ties the scroll
  // offset used for drawing the caret to the one used for hit testing.
  EXPECT_EQ(CharFromPos(edit, Caret().x, Caret().y).first, text.size());
  Press(VK_HOME);
  // The text starts one pixel in from the left edge. Right-aligned text keeps the same pixel at
  // the right, hence the width minus one further down.
  EXPECT_EQ(Caret().x, 1) << "Home scrolls back to the start";

  // EM_SETSEL alone leaves the view; EM_SCROLLCARET brings the caret in.
  const auto length = static_cast<WPARAM>(text.size());
  SendMessage(edit, EM_SETSEL, length, static_cast<LPARAM>(length));
  // The view still starts at the first character after Home, so the caret's position lies beyond
  // the right edge until it is scrolled in.
  EXPECT_GE(Caret().x, ClientWidth(edit));
  SendMessage(edit, EM_SCROLLCARET, 0, 0);
  EXPECT_LT(Caret().x, ClientWidth(edit));
  EXPECT_EQ(CharFromPos(edit, Caret().x, Caret().y).first, text.size());

  // Centred and right-aligned text that fits sits in the middle and at the
  // right edge.
  HWND centred = Make(ES_CENTER, 100, 22, "ab");
  // Read before the next edit takes the focus and the caret with it. The caret stands before "ab",
  // so it is somewhat left of 50, the middle of the edit.
  const int middle = Caret().x;
  HWND right = Make(ES_RIGHT, 100, 22, "ab");
  SendMessage(right, EM_SETSEL, 2, 2);
  EXPECT_EQ(Caret().x, ClientWidth(right) - 1);
  SetFocus(centred);
  EXPECT_GT(middle, 30);
  EXPECT_LT(middle, 50);
}

TEST_F(EditView, CharFromPosAgreesWithTheCaret)
{
  HWND edit = Make(ES_AUTOHSCROLL, 200, 22,
                   "ab\xE2\x82\xAC"
                   "cd");
  // Before the text, inside it at every boundary, and after it.
  EXPECT_EQ(CharFromPos(edit, -20, 5), (std::pair<WORD, WORD>{0, 0}));
  EXPECT_EQ(CharFromPos(edit, 190, 5), (std::pair<WORD, WORD>{7, 0}));
  // The euro sign fills bytes 2 to 4, so 3 and 4 are no caret positions and the list goes from 2
  // straight to 5.
  for (WPARAM pos : {0, 1, 2, 5, 6, 7}) {
    SendMessage(edit, EM_SETSEL, pos, static_cast<LPARAM>(pos));
    EXPECT_EQ(CharFromPos(edit, Caret().x, Caret().y).first, pos);
  }
}

TEST_F(EditView, MultiLineWrapsAtWordsUnlessItScrollsSideways)
{
  const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
  const auto length = static_cast<WPARAM>(text.size());
  // Without ES_AUTOHSCROLL a multi-line edit breaks lines at its width. With it, as in the second
  // edit below, only line breaks in the text would start a new line.
  HWND wrapped = Make(ES_MULTILINE, 80, 200, text.c_str());
  SendMessage(wrapped, EM_SETSEL, length, static_cast<LPARAM>(length));
  const POINT end = Caret();
  // A point at the left edge gives the first character of the caret's line. The offset counts from
  // the start of the whole text, so the byte before it is the last one of the line above.
  const auto [lineStart, line] = CharFromPos(wrapped, 0, end.y + 1);
  EXPECT_GT(line, 1);
  EXPECT_EQ(text[lineStart - 1], ' ') << "a wrapped line starts at a word";
  EXPECT_EQ(CharFromPos(wrapped, 79, 199), (std::pair<WORD, WORD>{static_cast<WORD>(length), line}))
      << "below and right of the text: its end";

  HWND sideways = Make(ES_MULTILINE | ES_AUTOHSCROLL, 80, 200, text.c_str());
  SendMessage(sideways, EM_SETSEL, length, static_cast<LPARAM>(length));
  EXPECT_EQ(CharFromPos(sideways, 0, Caret().y + 1).second, 0) << "one line";
  DestroyWindow(sideways);

  // Up and Down go from line to line, keeping the caret's x.
  SetFocus(wrapped);
  SendMessage(wrapped, EM_SETSEL, 2, 2);
  const int x = Caret().x;
  Press(VK_DOWN);
  EXPECT_EQ(CharFromPos(wrapped, Caret().x, Caret().y + 1).second, 1);
  // Letters differ in width, so the nearest character boundary on the next line may be a few
  // pixels off.
  EXPECT_NEAR(Caret().x, x, 8);
  DWORD below = 0;
  // The selection is empty here, so its end is the caret. It becomes the fixed end once Shift+Up
  // extends the selection.
  SendMessage(wrapped, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&below));
  Press(VK_UP, {VK_SHIFT});
  DWORD start = 0, stop = 0;
  SendMessage(wrapped, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&stop));
  // The caret started at 2; rounding to the nearest boundary on the way down and back may land it
  // one further on.
  EXPECT_LE(start, 3u);
  EXPECT_EQ(stop, below) << "Shift+Up selects back to the line above";
  EXPECT_EQ(CharFromPos(wrapped, Caret().x, Caret().y + 1).second, 0);
}

TEST_F(EditView, TheBarAndTheWheelScrollTheLines)
{
  // Twelve lines in an edit that shows about three: the bar and the wheel
  // move the view, not the caret.
  std::string text;
  // The last line gets no break, since a break there would add an empty thirteenth line.
  for (int i = 0; i < 12; ++i)
    text += "line " + std::to_string(i) + (i < 11 ? "\r\n" : "");
  HWND edit = Make(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 120, 46, text.c_str());
  const auto topLine = [&] { return CharFromPos(edit, 2, 2).second; };
  EXPECT_EQ(topLine(), 0);
  SendMessage(edit, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(topLine(), 1);
  SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(topLine(), 1);
  // More pages than the text has, so the view must stop at its end. The height of a page depends
  // on the font, so only the end position is checked.
  SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  const WORD last = topLine();
  EXPECT_EQ(CharFromPos(edit, 2, 40).second, 11) << "the last page stays full";
  SendMessage(edit, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(topLine(), last - 1);
  // Starts at a value that would fail the check, so a message that writes nothing is noticed.
  DWORD caret = 1;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  EXPECT_EQ(caret, 0u) << "the caret stayed";

  SetFocus(edit);
  SendMessage(edit, WM_VSCROLL, SB_TOP, 0);
  // The edit has both the focus and the pointer, so the wheel reaches it whichever of the two
  // decides.
  win::InjectMouseMove({kLeft + 20, kTop + 20});
  win::InjectMouseWheel(-WHEEL_DELTA);
  PumpAll();
  EXPECT_EQ(topLine(), 3) << "a notch scrolls three lines";

  // Typing at the end brings the view down to the caret.
  Press(VK_END, {VK_CONTROL});
  SendMessage(edit, WM_VSCROLL, SB_TOP, 0);
  // The key adds a letter but no line, so the view has to return to the same top line as after the
  // last page.
  Press('X', {}, "x");
  EXPECT_EQ(topLine(), last);
}

// A wrapping edit made empty, as a dialog makes it, gets its text later: the
// bar comes with the lines that do not fit, goes with them and comes back,
// and the text wraps for the width the bar leaves.
TEST_F(EditView, TheBarComesAndGoesWithTheTextAndTheLinesWrapBesideIt)
{
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "word" + std::to_string(i) + " and more words ";
  HWND edit = Make(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 120, 46, "", false);
  const auto lines = [&] {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    // nMax is the index of the last line, so the count is one more.
    return GetScrollInfo(edit, SB_VERT, &info) ? info.nMax + 1 : 0;
  };
  // The style bit follows the bar as it comes and goes, so it tells whether the bar shows now and
  // not whether the edit was created with one.
  const auto barShown = [&] { return (GetWindowLong(edit, GWL_STYLE) & WS_VSCROLL) != 0; };
  EXPECT_FALSE(barShown()) << "nothing to scroll";
  const struct {
    const char* text;
    bool bar;
  } steps[] = {{text.c_str(), true}, {"short", false}, {text.c_str(), true}};
  for (const auto& step : steps) {
    SetWindowText(edit, step.text);
    PumpAll();
    EXPECT_EQ(barShown(), step.bar) << step.text;
  }
  // The same text in an edit as wide as the bar leaves, without a bar,
  // breaks into as many lines.
  const int narrowed = ClientWidth(edit);
  EXPECT_LT(narrowed, 120);
  // Tall enough for all the lines, so the point in its far corner lies below the text and gives
  // the last line's index.
  HWND reference = Make(ES_MULTILINE, narrowed, 400, text.c_str(), false);
  EXPECT_EQ(lines(), CharFromPos(reference, narrowed - 1, 399).second + 1);
}

TEST_F(EditView, TheWindowBarFollowsTheViewAndAClickOnItsArrowScrolls)
{
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += "line " + std::to_string(i) + (i < 11 ? "\r\n" : "");
  HWND edit = Make(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 120, 46, text.c_str());
  const auto topLine = [&] { return CharFromPos(edit, 2, 2).second; };
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 11) << "one unit a line";
  EXPECT_GT(info.nPage, 1u);
  EXPECT_LT(info.nPage, 12u);
  EXPECT_EQ(info.nPos, 0);
  EXPECT_NE(GetWindowLong(edit, GWL_STYLE) & WS_VSCROLL, 0) << "the bar shows while lines are hidden";

  SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
  EXPECT_EQ(info.nPos, topLine()) << "the bar's position is the top line";

  // A click on the bar's down arrow, at the bottom of the right edge.
  SendMessage(edit, WM_VSCROLL, SB_TOP, 0);
  RECT window{};
  GetWindowRect(edit, &window);
  // The window rectangle is in screen coordinates and its right and bottom edges lie just outside,
  // so four pixels in from the corner falls on the arrow.
  const POINT arrow{window.right - 4, window.bottom - 4};
  // Checked before the click, so that a misplaced point fails here and not as a view that did not
  // scroll.
  ASSERT_EQ(SendMessage(edit, WM_NCHITTEST, 0,
                        static_cast<LPARAM>(MAKELONG(static_cast<WORD>(arrow.x), static_cast<WORD>(arrow.y)))),
            HTVSCROLL);
  win::InjectMouseMove(arrow);
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(topLine(), 1);
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
  EXPECT_EQ(info.nPos, 1);
}

TEST_F(EditView, MouseSelects)
{
  HWND edit = Make(ES_AUTOHSCROLL, 200, 22, "one two three", false);
  SendMessage(edit, EM_SETSEL, 4, 4);
  POINT two{};
  GetCaretPos(&two);
  SendMessage(edit, EM_SETSEL, 7, 7);
  // Finds where a byte offset is on the screen by putting the caret there. That needs the focus,
  // which is why the parent takes it back before the press is tried.
  const auto screenOf = [&](WPARAM pos) {
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, pos, static_cast<LPARAM>(pos));
    POINT p = Caret();
    ClientToScreen(edit, &p);
    p.y += 3;
    return p;
  };
  const POINT from = screenOf(4);
  const POINT to = screenOf(13);
  SetFocus(parent_);
  PumpAll();

  // A press gives the focus and puts the caret; a drag, captured, selects,
  // even past the edge.
  win::InjectMouseMove(from);
  win::InjectMouseButton(win::MouseButton::Left, true);
  PumpAll();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetCapture(), edit);
  // The pointer leaves the edit, so the move arrives only through the capture, and the selection
  // stops at the end of the text, 13.
  win::InjectMouseMove({to.x + 200, to.y});
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(GetCapture(), nullptr);
  DWORD start = 0, end = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 4u);
  EXPECT_EQ(end, 13u);

  // A double click selects the word under the pointer.
  AdvanceTestClock(2000);
  // Four pixels into the "t" of "two", so the word runs from 4 to 7, without the blanks on either
  // side.
  const POINT inside{from.x + 4, from.y};
  win::InjectMouseMove(inside);
  for (int i = 0; i < 2; ++i) {
    win::InjectMouseButton(win::MouseButton::Left, true);
    win::InjectMouseButton(win::MouseButton::Left, false);
  }
  PumpAll();
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 4u);
  EXPECT_EQ(end, 7u);
}
