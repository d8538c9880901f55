// The colour dialog: the seam that answers instead of it, its colour
// arithmetic, and the real dialog driven by keys and clicks from a timer in
// its own loop: typing, the basic colours, the field and the lightness bar,
// what it starts with, and every way out.
#include "ColorDialogScene.h"
#include "Goldens.h"
#include "WinTestSupport.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Surfaces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace win_test;
using namespace win_test::colour_layout;

namespace {

// The fixture for tests that show the real dialog. They go through Choose, which blocks in
// ChooseColor while a callback works the dialog from inside its loop, one numbered tick at a time.
// Input injected on one tick is read back on a later one, after the loop has handled it. Results
// are collected in locals and mostly checked once the dialog has closed. The seam and arithmetic
// tests are plain TESTs, as they open no dialog.
class ColourDialog : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
};

// The colour is kept even when ok is false, so that a test can see that a cancel left it alone.
struct Chosen {
  BOOL ok;
  COLORREF colour;
};

// Returns when the dialog closes, so act has to close it on one of its ticks. The initial colour
// counts only with CC_RGBINIT in flags; without it the dialog starts at black.
Chosen Choose(COLORREF initial, DWORD flags, HWND owner, std::function<void(HWND, int)> act)
{
  return WithColourDialog(
      [&] {
        CHOOSECOLOR choose;
        choose.hwndOwner = owner;
        choose.rgbResult = initial;
        choose.Flags = flags;
        const BOOL ok = ChooseColor(&choose);
        return Chosen{ok, choose.rgbResult};
      },
      std::move(act));
}

// The buffer starts empty, so a failed read gives an empty string and not stray bytes.
std::string Text(HWND dialog, int id)
{
  char text[32] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// Sends a key down and up for each character, to whichever control has the focus.
void Type(const std::string& text)
{
  for (char c : text) {
    // Virtual key codes of letters are their capitals and those of digits are the digits
    // themselves, so 'a' goes as 'A' and '7' as '7'. '#' goes as the 3 key; the character itself
    // travels beside the key as text.
    const WORD key = c == '#' ? '3' : static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    win::InjectKey(key, true, std::string(1, c));
    win::InjectKey(key, false);
  }
}

// Gives the colour shown at a client point, read from a fresh rendering of the whole window.
COLORREF PixelAt(HWND dialog, POINT client)
{
  // Carries out any pending paint first, or the picture could show the state before the last
  // change.
  UpdateWindow(dialog);
  const win::Picture picture = win::RenderWindow(dialog);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  // The picture starts at the window's corner, not the client area's. If the client area begins 4
  // pixels right of the frame's left edge, client x 59 is column 63.
  const std::size_t x = static_cast<std::size_t>(client.x + origin.x - frame.left);
  const std::size_t y = static_cast<std::size_t>(client.y + origin.y - frame.top);
  // Rows are stored one after another, and at() throws for a point outside the picture instead of
  // reading past it.
  const std::uint32_t p = picture.pixels.at(y * static_cast<std::size_t>(picture.width) + x);
  // The picture has red in the high byte and COLORREF has it in the low one: 0xC86432 becomes
  // RGB(200, 100, 50), which is 0x3264C8.
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

TEST(ColourDialogSeam, AHandlerAnswersInsteadOfTheDialog)
{
  std::vector<ColorDialogRequest> asked;
  ColorDialogHandler previous =
      SetColorDialogHandler([&](const ColorDialogRequest& request) -> std::optional<COLORREF> {
        asked.push_back(request);
        // The first request is answered with a colour; the later ones get no value, which stands
        // for a cancel.
        if (asked.size() == 1)
          return RGB(1, 2, 3);
        return std::nullopt;
      });
  CHOOSECOLOR choose;
  choose.rgbResult = 0xFF123456; // the picker's pick-from-screen value carries a high byte
  choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  EXPECT_TRUE(ChooseColor(&choose));
  EXPECT_EQ(choose.rgbResult, RGB(1, 2, 3));
  choose.Flags = CC_FULLOPEN;
  EXPECT_FALSE(ChooseColor(&choose));
  EXPECT_EQ(choose.rgbResult, RGB(1, 2, 3)) << "a cancel leaves the colour";
  // ASSERT, because the lines below index both entries.
  ASSERT_EQ(asked.size(), 2u);
  // The high byte of 0xFF123456 is gone by the time the handler sees it.
  EXPECT_EQ(asked[0].initial, 0x123456u);
  EXPECT_EQ(asked[0].flags, CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR);
  EXPECT_EQ(asked[1].initial, RGB(0, 0, 0)) << "without CC_RGBINIT the dialog starts at black";
  EXPECT_FALSE(ChooseColor(nullptr));
  // The handler refers to the local asked and must not outlive this test.
  SetColorDialogHandler(previous);
}

// Hue runs in degrees, with green at 120 and blue at 240, while saturation and lightness run from
// 0 to 240.
TEST(ColourArithmetic, HslAndHtmlForms)
{
  struct Case {
    COLORREF rgb;
    win::Hsl hsl;
  } cases[] = {
      {RGB(255, 0, 0), {0, 240, 120}},    {RGB(0, 255, 0), {120, 240, 120}}, {RGB(0, 0, 255), {240, 240, 120}},
      {RGB(255, 255, 255), {77, 0, 240}}, {RGB(0, 0, 0), {77, 0, 0}},        {RGB(128, 128, 128), {77, 0, 120}},
  };
  for (const Case& c : cases) {
    // Greys have no hue of their own, so they take the 77 passed in; the coloured cases must
    // ignore it.
    const win::Hsl hsl = win::RgbToHsl(c.rgb, 77);
    EXPECT_EQ(hsl.hue, c.hsl.hue) << std::hex << c.rgb;
    EXPECT_EQ(hsl.saturation, c.hsl.saturation) << std::hex << c.rgb;
    EXPECT_EQ(hsl.lightness, c.hsl.lightness) << std::hex << c.rgb;
    // Grey 128 is the tight case: lightness 120 of 240 is 127.5 of 255, which has to come back as
    // 128.
    EXPECT_EQ(win::HslToRgb(hsl), c.rgb) << std::hex << c.rgb;
  }
  // Any colour goes through the field's arithmetic within a step of itself.
  for (COLORREF c : {RGB(16, 160, 255), RGB(3, 250, 7), RGB(200, 100, 50), RGB(1, 1, 2)}) {
    const COLORREF back = win::HslToRgb(win::RgbToHsl(c, 0));
    // The steps of 240 are coarser than those of 255, so an exact return can't be asked for. The
    // byte values widen to int before the subtraction, so a negative difference is fine.
    EXPECT_LE(std::abs(GetRValue(back) - GetRValue(c)), 2) << std::hex << c;
    EXPECT_LE(std::abs(GetGValue(back) - GetGValue(c)), 2) << std::hex << c;
    EXPECT_LE(std::abs(GetBValue(back) - GetBValue(c)), 2) << std::hex << c;
  }
  EXPECT_EQ(win::ParseHtmlColour("#10A0FF"), RGB(16, 160, 255));
  EXPECT_EQ(win::ParseHtmlColour("10a0ff"), RGB(16, 160, 255));
  // Exactly six hex digits are taken, after at most one '#'. The list has no digits, five, seven,
  // a letter past F, a space and a doubled '#'.
  for (const char* bad : {"", "#", "#10A0F", "#10A0FFF", "#10A0FG", "# 10A0FF", "##10A0FF"})
    EXPECT_FALSE(win::ParseHtmlColour(bad)) << bad;
  EXPECT_FALSE(win::ParseHtmlColour(nullptr));
}

TEST_F(ColourDialog, TypingAnHtmlColourAndOk)
{
  std::string red, green, blue;
  const Chosen chosen =
      Choose(RGB(1, 2, 3), CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR, nullptr, [&](HWND dialog, int tick) {
        if (tick == 0) {
          // The HTML edit has the focus with its text selected.
          Type("#10A0FF");
        } else if (tick == 1) {
          // Read a tick after the typing, when the loop has handled the keys. The three number
          // boxes must follow the HTML box: 10, A0 and FF are 16, 160 and 255.
          red = Text(dialog, kRedId);
          green = Text(dialog, kGreenId);
          blue = Text(dialog, kBlueId);
          ClickScreen(ControlCentre(dialog, IDOK));
        }
      });
  EXPECT_EQ(red, "16");
  EXPECT_EQ(green, "160");
  EXPECT_EQ(blue, "255");
  EXPECT_TRUE(chosen.ok);
  EXPECT_EQ(chosen.colour, RGB(16, 160, 255));
}

TEST_F(ColourDialog, TheStartingColourIsShownAndKeptBesideTheNewOne)
{
  const COLORREF start = RGB(200, 100, 50);
  std::string html, red;
  COLORREF newBefore = 0, oldBefore = 0, newAfter = 0, oldAfter = 0;
  const Chosen chosen = Choose(start, CC_RGBINIT | CC_FULLOPEN, nullptr, [&](HWND dialog, int tick) {
    if (tick == 0) {
      html = Text(dialog, kHtmlId);
      red = Text(dialog, kRedId);
      // Both swatches are sampled before the click, while new and old colour are still the same.
      newBefore = PixelAt(dialog, kNewSwatch);
      oldBefore = PixelAt(dialog, kOldSwatch);
      // The basic colour in the third row, fourth column.
      ClickScreen(ClientPoint(dialog, kFirstSwatch.x + 3 * kSwatchPitchX, kFirstSwatch.y + 2 * kSwatchPitchY));
    } else if (tick == 1) {
      newAfter = PixelAt(dialog, kNewSwatch);
      oldAfter = PixelAt(dialog, kOldSwatch);
      ClickScreen(ControlCentre(dialog, IDOK));
    }
  });
  // 200, 100 and 50 are C8, 64 and 32 in hex.
  EXPECT_EQ(html, "#C86432");
  EXPECT_EQ(red, "200");
  EXPECT_EQ(newBefore, start);
  EXPECT_EQ(oldBefore, start);
  // Full saturation at middle lightness and hue 120 is pure green. The old swatch must stay at the
  // start colour for comparison.
  EXPECT_EQ(newAfter, win::HslToRgb({120, 240, 120}));
  EXPECT_EQ(oldAfter, start);
  EXPECT_EQ(chosen.colour, win::HslToRgb({120, 240, 120}));
}

TEST_F(ColourDialog, TheFieldAndTheLightnessBar)
{
  std::vector<std::string> seen;
  // Without CC_RGBINIT the colour passed in is ignored and the dialog starts at black. Each tick
  // reads what the previous one did and then acts again, so the order of the cases matters.
  const Chosen chosen = Choose(RGB(0, 0, 0), 0, nullptr, [&](HWND dialog, int tick) {
    switch (tick) {
    case 0:
      // Top of the field a third across: a saturated green at middle
      // lightness, although black had none.
      ClickScreen(ClientPoint(dialog, kField.left + 64, kField.top));
      break;
    case 1:
      // The field is 192 pixels wide, so 64 pixels in is 120 of 360 degrees.
      seen.push_back(Text(dialog, kHtmlId));
      // The top of the bar is white.
      ClickScreen(ClientPoint(dialog, kBar.left + 5, kBar.top));
      break;
    case 2:
      seen.push_back(Text(dialog, kHtmlId));
      // Dragged down the bar to its bottom and past it: black.
      win::InjectMouseMove(ClientPoint(dialog, kBar.left + 5, kBar.top + 40));
      win::InjectMouseButton(win::MouseButton::Left, true);
      // The move ends 30 pixels below the bar, so the drag has to go on outside it and stop at the
      // lowest lightness.
      win::InjectMouseMove(ClientPoint(dialog, kBar.left + 5, kBar.bottom + 30));
      win::InjectMouseButton(win::MouseButton::Left, false);
      break;
    case 3:
      seen.push_back(Text(dialog, kHtmlId));
      // A number past 255 reads as 255.
      SetFocus(GetDlgItem(dialog, kRedId));
      // Selects all the text, so that typing replaces the number instead of adding to it.
      SendDlgItemMessage(dialog, kRedId, EM_SETSEL, 0, -1);
      Type("300");
      break;
    case 4:
      // The box itself must be rewritten to 255, not just the colour. Green and blue are still 0
      // from the black before.
      seen.push_back(Text(dialog, kRedId));
      seen.push_back(Text(dialog, kHtmlId));
      win::InjectKey(VK_RETURN, true, "\r");
      win::InjectKey(VK_RETURN, false);
      break;
    default:
      break;
    }
  });
  // One entry each from ticks 1 to 3 and two from tick 4; the indexing below relies on it.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], "#00FF00");
  EXPECT_EQ(seen[1], "#FFFFFF");
  EXPECT_EQ(seen[2], "#000000");
  EXPECT_EQ(seen[3], "255");
  EXPECT_EQ(seen[4], "#FF0000");
  EXPECT_TRUE(chosen.ok) << "Enter is OK";
  EXPECT_EQ(chosen.colour, RGB(255, 0, 0));
}

// Moving to another colour leaves one pointer beside the lightness bar, at
// the colour's lightness, and no frame round the basic colour it left: the
// dialog paints without erasing, so the old marks must be painted over.
TEST_F(ColourDialog, OnlyTheCurrentColourIsMarked)
{
  // The darkest red of the basic colours: framed, its pointer low on the bar.
  const COLORREF start = win::HslToRgb({0, 240, 49});
  // First column, fifth row: y is 41 + 4 * 22 = 129.
  const POINT startSwatch{kFirstSwatch.x, kFirstSwatch.y + 4 * kSwatchPitchY};
  const struct {
    const char* what;
    std::function<void(HWND)> act;
    int lightness; // where the pointer belongs
    const char* look;
  } cases[] = {
      {"typed", [](HWND) { Type("#FFE080"); }, win::RgbToHsl(RGB(0xFF, 0xE0, 0x80), 0).lightness, "typed"},
      {"dragged on the bar",
       [](HWND dialog) {
         win::InjectMouseMove(ClientPoint(dialog, kBar.left + 5, kBar.bottom - 2));
         win::InjectMouseButton(win::MouseButton::Left, true);
         win::InjectMouseMove(ClientPoint(dialog, kBar.left + 5, kBar.top + 20));
         win::InjectMouseButton(win::MouseButton::Left, false);
       },
       win::kHslTop - 20 * win::kHslTop / (kBar.bottom - kBar.top - 1), "dragged"},
  };
  // The pointer and the frame are looked for by this colour.
  const COLORREF mark = GetSysColor(COLOR_WINDOWTEXT);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> pointerRows;
    COLORREF startFrame = 0;
    // The result is dropped, since this test is about the marks and not the colour chosen.
    Choose(start, CC_RGBINIT | CC_FULLOPEN, nullptr, [&](HWND dialog, int tick) {
      if (tick == 0) {
        c.act(dialog);
      } else if (tick == 1) {
        // The pointer's widest column, over the whole height it may take.
        for (int y = kBar.top - 4; y < kBar.bottom + 5; ++y) {
          // Collects every marked row, not just the expected ones, so an old pointer left on the
          // dialog shows up as extra rows.
          if (PixelAt(dialog, {kBar.right + 3, y}) == mark)
            pointerRows.push_back(y);
        }
        // 11 pixels up is half the 22 pixel pitch, between this swatch and the one above, where
        // the frame runs.
        startFrame = PixelAt(dialog, {startSwatch.x, startSwatch.y - 11});
        WriteLook(std::string("colour-") + c.look, win::RenderWindow(dialog));
        ClickScreen(ControlCentre(dialog, IDOK));
      }
    });
    // Lightness falls from the top of the bar down, and the division truncates. Taking kHslTop as
    // 240, the lightness of white above, #FFE080 has 180, which gives 32 + 60 * 159 / 240 = 71 and
    // a pointer over rows 67 to 75.
    const int at = kBar.top + (win::kHslTop - c.lightness) * (kBar.bottom - kBar.top - 1) / win::kHslTop;
    std::vector<int> expected;
    for (int y = at - 4; y < at + 5; ++y)
      expected.push_back(y);
    EXPECT_EQ(pointerRows, expected);
    EXPECT_NE(startFrame, mark) << "the frame of the basic colour left";
  }
}

TEST_F(ColourDialog, CancelEscTheCloseBoxAndQuitGiveFalse)
{
  Recorder log;
  HWND owner = CreateRecorded(log, WS_POPUP | WS_CAPTION | WS_VISIBLE);
  using Act = std::function<void(HWND)>;
  // The quit case has to stay last: its WM_QUIT is still in the queue afterwards and would end the
  // loop of any dialog opened next.
  const std::pair<const char*, Act> cases[] = {
      {"Cancel", [](HWND dialog) { ClickScreen(ControlCentre(dialog, IDCANCEL)); }},
      {"Esc",
       [](HWND) {
         win::InjectKey(VK_ESCAPE, true);
         win::InjectKey(VK_ESCAPE, false);
       }},
      {"close box", [](HWND dialog) { SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"quit", [](HWND) { PostQuitMessage(4); }},
  };
  for (const auto& [what, action] : cases) {
    // A lambda can't portably capture a structured binding before C++20, hence the copy.
    const Act act = action;
    // Starts as true so that a dialog on which the action never ran fails the check below.
    bool ownerEnabled = true;
    int ticks = 0;
    const Chosen chosen = Choose(RGB(9, 9, 9), CC_RGBINIT, owner, [&](HWND dialog, int tick) {
      ++ticks;
      // Acts once, even if the timer fires again before the dialog has closed.
      if (tick == 0) {
        ownerEnabled = IsWindowEnabled(owner) != FALSE;
        // Changes the colour first, so that getting RGB(9, 9, 9) back shows that the edit was
        // thrown away.
        SetDlgItemText(dialog, kHtmlId, "#ABCDEF");
        act(dialog);
      }
    });
    EXPECT_GE(ticks, 1) << what;
    EXPECT_FALSE(chosen.ok) << what;
    EXPECT_EQ(chosen.colour, RGB(9, 9, 9)) << what;
    EXPECT_FALSE(ownerEnabled) << what;
    // The owner must be usable again after every way out, the quit included.
    EXPECT_TRUE(IsWindowEnabled(owner)) << what;
  }
  MSG msg;
  // The dialog's loop must leave the quit for the program's outer loop. Taking it out here also
  // keeps it from ending a later test's loop.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  DestroyWindow(owner);
  PumpAll();
}

} // namespace
