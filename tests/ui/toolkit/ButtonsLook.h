// The look of the owner-drawn buttons, as look/toolkit-buttons.png shows it:
// each kind (themed with a caption, image, colour with a template caption,
// drop list with a style name) normal, hot, pressed, disabled and focused
// over the striped panel, and the two classic painters. Each state is made
// with injected input and taken as it shows, then the tiles are set out on a
// labelled sheet. Rendered headless by the toolkit's tests and read back from
// an X server by the presenter's.
#pragma once

#include "ButtonsScene.h"
#include "TooltipSupport.h"

#include "platform/afx/Dc.h"
#include "platform/base/Clock.h"
#include "platform/base/DibHeaders.h"
#include "platform/win/Surfaces.h"
#include "ui/toolkit/ColorButton.h"
#include "ui/toolkit/DropListButton.h"
#include "ui/toolkit/ImageButton.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace buttons_scene {

enum Kind { kThemed, kImage, kColour, kDropList, kKindCount };
enum State { kNormal, kHot, kPressed, kDisabled, kFocused, kStateCount };
inline constexpr std::array<const char*, kKindCount> kKindNames{"Themed", "Image", "Colour", "Drop list"};
inline constexpr std::array<const char*, kStateCount> kStateNames{"normal", "hot", "pressed", "disabled", "focused"};

// Paints the classic painters.
class CPainterStrip : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CWnd::ClassMessageMap(), {PaintEntry(&CPainterStrip::OnPaint)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnPaint()
  {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    DrawPainterStrip(dc, 0, 0);
  }
};

// The panel with one button of each kind, at (40, 40) on the screen.
class ButtonsLookScene {
public:
  static constexpr POINT kAway{700, 600};

  ButtonsLookScene()
  {
    RegisterPictures();
    panel.Create(40, 40, 560, 84);
    MakeButton(themed, panel, "Caption", BS_PUSHBUTTON, 101, RECT{10, 10, 94, 36});
    image.LoadPngResource(kPicture).IsNot(0);
    MakeButton(image, panel, "I", BS_PUSHBUTTON, 102, RECT{110, 10, 150, 50});
    image.SizeToImage(true);
    MakeButton(colour, panel, "Pick", BS_PUSHBUTTON, 103, RECT{150, 12, 214, 36});
    colour.SetColor(RGB(40, 130, 70));
    MakeButton(dropList, panel, "Soft Shadow", BS_PUSHBUTTON, 104, RECT{230, 13, 360, 35});
    painters.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, RECT{10, 50, 10 + kPainterStripWidth, 72},
                      &panel, 105);
    ::SetFocus(panel.m_hWnd);
    Pump();
  }
  ~ButtonsLookScene() { panel.DestroyWindow(); }
  ButtonsLookScene(const ButtonsLookScene&) = delete;
  ButtonsLookScene& operator=(const ButtonsLookScene&) = delete;

  CThemedButton& Button(int kind)
  {
    switch (kind) {
    case kImage:
      return image;
    case kColour:
      return colour;
    case kDropList:
      return dropList;
    default:
      return themed;
    }
  }

  // The button and the stripes 4 pixels around it, on the screen.
  RECT TileArea(int kind)
  {
    RECT r{};
    ::GetWindowRect(Button(kind).m_hWnd, &r);
    return RECT{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4};
  }
  RECT PainterArea()
  {
    RECT r{};
    ::GetWindowRect(painters.m_hWnd, &r);
    return r;
  }

  // Puts a button into a state as a user would.
  void Enter(int kind, int state)
  {
    CThemedButton& button = Button(kind);
    RECT r{};
    ::GetWindowRect(button.m_hWnd, &r);
    const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    switch (state) {
    case kHot:
      movePointer(middle);
      break;
    case kPressed:
      movePointer(middle);
      pressLeft(true);
      break;
    case kDisabled:
      button.EnableWindow(FALSE);
      break;
    case kFocused:
      ::SetFocus(button.m_hWnd);
      break;
    default:
      break;
    }
    Pump();
  }
  // And back to normal, without a click.
  void Leave(int kind, int state)
  {
    movePointer(kAway);
    if (state == kPressed)
      pressLeft(false);
    if (state == kDisabled)
      Button(kind).EnableWindow(TRUE);
    ::SetFocus(panel.m_hWnd);
    Pump();
    AdvanceTestClock(1000);
  }

  // Each state of each button, then the painters, handed to `take` with the
  // screen rectangle to take while it shows.
  void Play(const std::function<void(int kind, int state, const RECT& area)>& take)
  {
    movePointer(kAway);
    Pump();
    for (int kind = 0; kind < kKindCount; ++kind) {
      for (int state = 0; state < kStateCount; ++state) {
        Enter(kind, state);
        take(kind, state, TileArea(kind));
        Leave(kind, state);
      }
    }
    take(kKindCount, 0, PainterArea());
  }

  // How the pointer moves and the left button goes: injected here, through
  // the display on a real one.
  std::function<void(POINT)> movePointer = [](POINT at) { win::InjectMouseMove(at); };
  std::function<void(bool)> pressLeft = [](bool down) { win::InjectMouseButton(win::MouseButton::Left, down); };

  CStripedPanel panel;
  CThemedButton themed;
  CImageButton image;
  CColorButton colour;
  CDropListButton dropList;
  CPainterStrip painters;

private:
  static void Pump()
  {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
};

// The tiles on a sheet: a row a kind under the states' names, the painters
// below, each row named at its left.
class ButtonsSheet {
public:
  static constexpr int kLabelWidth = 70;
  static constexpr int kCell = 146;
  static constexpr int kHeader = 22;
  static constexpr int kRow = 44;
  static constexpr int kWidth = 8 + kLabelWidth + kStateCount * kCell;
  static constexpr int kHeight = kHeader + kKindCount * kRow + 40;

  ButtonsSheet() : canvas_(kWidth, kHeight, GetSysColor(COLOR_BTNFACE))
  {
    font_ = SelectObject(canvas_.dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(canvas_.dc, TRANSPARENT);
    SetTextColor(canvas_.dc, GetSysColor(COLOR_BTNTEXT));
    for (int state = 0; state < kStateCount; ++state)
      Label(8 + kLabelWidth + state * kCell, 4, kStateNames[state]);
    for (int kind = 0; kind < kKindCount; ++kind)
      Label(8, kHeader + kind * kRow + 10, kKindNames[kind]);
    Label(8, kHeader + kKindCount * kRow + 4, "Painters");
  }
  ~ButtonsSheet() { SelectObject(canvas_.dc, font_); }
  ButtonsSheet(const ButtonsSheet&) = delete;
  ButtonsSheet& operator=(const ButtonsSheet&) = delete;

  // A tile of a kind in a state, or the painters for kKindCount.
  void Put(int kind, int state, const win::Picture& tile)
  {
    const int x = kind == kKindCount ? 8 + kLabelWidth : 8 + kLabelWidth + state * kCell;
    const int y = kind == kKindCount ? kHeader + kKindCount * kRow + 2 : kHeader + kind * kRow;
    const BITMAPINFO info = TopDown32BitInfo(tile.width, tile.height);
    StretchDIBits(canvas_.dc, x, y, tile.width, tile.height, 0, 0, tile.width, tile.height, tile.pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }

  win::Picture Picture() const { return win::Picture{kWidth, kHeight, canvas_.Pixels()}; }

private:
  void Label(int x, int y, const char* text)
  {
    TextOut(canvas_.dc, x, y, text, static_cast<int>(std::string(text).size()));
  }

  tooltip_test::Canvas canvas_;
  HGDIOBJ font_ = nullptr;
};

// The pixels of a screen rectangle in a picture of the whole screen.
inline win::Picture CropScreen(const win::Picture& screen, const RECT& r)
{
  win::Picture out{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), {}};
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      out.pixels.push_back(screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x) & 0xFFFFFF);
  return out;
}

} // namespace buttons_scene
