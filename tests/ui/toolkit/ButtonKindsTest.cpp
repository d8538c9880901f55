// The three kinds of themed button: the image button's picture (its loading,
// sizing and cutting), the colour button's swatch and caption, and every
// kind drawn through a visual style.
#include "../../platform/win/WinTestSupport.h"
#include "ButtonsLook.h"
#include "ThemeDouble.h"

#include "imaging/pixel/LibraryTables.h"
#include "platform/win/SystemMetrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace buttons_scene;
using win_test::PumpAll;

COLORREF At(const win::Picture& p, int x, int y)
{
  const std::uint32_t w = p.pixels.at(static_cast<std::size_t>(y) * p.width + x);
  return RGB((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
}

// The button's own pixels as the screen shows them.
win::Picture Shown(const CWnd& button)
{
  RECT r{};
  ::GetWindowRect(button.m_hWnd, &r);
  return CropScreen(win::RenderScreen(), r);
}

class ButtonKindsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    ResetThemeAccessForTesting();
    win_test::ResetInput();
    RegisterPictures();
    ASSERT_TRUE(panel.Create(40, 40, 300, 120));
    PumpAll();
  }
  void TearDown() override
  {
    panel.DestroyWindow();
    PumpAll();
  }

  void Hover(const CWnd& button)
  {
    RECT r{};
    ::GetWindowRect(button.m_hWnd, &r);
    win::InjectMouseMove({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    PumpAll();
  }

  win_test::TestClock clock;
  CStripedPanel panel;
};

TEST_F(ButtonKindsTest, MissingPictureLeavesAThemedButtonWithItsText)
{
  CImageButton image;
  ASSERT_TRUE(Succeeded(image.LoadPngResource(kPicture)));
  ASSERT_TRUE(image.GetImage().HasPixels());
  const ErrorResult missing = image.LoadPngResource(kMissingPicture);
  EXPECT_EQ(missing.GetCode(), static_cast<std::uint32_t>(kErrInvalidArgument));
  EXPECT_FALSE(image.GetImage().HasPixels()) << "the old picture went with the failed load";

  CThemedButton themed;
  ASSERT_TRUE(MakeButton(image, panel, "Go", BS_PUSHBUTTON, 1, RECT{10, 10, 70, 36}));
  ASSERT_TRUE(MakeButton(themed, panel, "Go", BS_PUSHBUTTON, 2, RECT{80, 10, 140, 36}));
  PumpAll();
  const win::Picture fallback = Shown(image);
  EXPECT_EQ(fallback.pixels, Shown(themed).pixels);
  int ink = 0;
  for (int y = 4; y < 22; ++y)
    for (int x = 4; x < 56; ++x)
      ink += At(fallback, x, y) != GetSysColor(COLOR_BTNFACE);
  EXPECT_GT(ink, 20) << "the text is drawn";
}

TEST_F(ButtonKindsTest, SizeToImage)
{
  CImageButton image;
  ASSERT_TRUE(Succeeded(image.LoadPngResource(kPicture)));
  // No window yet: nothing to size.
  image.SizeToImage(true);
  ASSERT_TRUE(MakeButton(image, panel, "", BS_PUSHBUTTON, 1, RECT{10, 12, 70, 50}));
  RECT r{};
  ::GetWindowRect(image.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 60);
  image.SizeToImage(true);
  ::GetWindowRect(image.m_hWnd, &r);
  ::MapWindowPoints(nullptr, panel.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 12);
  EXPECT_EQ(r.right - r.left, 24 + 4);
  EXPECT_EQ(r.bottom - r.top, 24 + 4);

  // Without a picture nothing changes.
  CImageButton empty;
  ASSERT_TRUE(MakeButton(empty, panel, "", BS_PUSHBUTTON, 2, RECT{100, 10, 150, 40}));
  empty.SizeToImage(true);
  ::GetWindowRect(empty.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(r.bottom - r.top, 30);
}

// A picture larger than its button shows its middle, cut at every side.
TEST_F(ButtonKindsTest, LargerPictureIsCutToTheButton)
{
  constexpr UINT kLarge = 9602;
  std::vector<std::uint32_t> pixels(std::size_t{40} * 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      pixels[static_cast<std::size_t>(y) * 40 + x] =
          0xFF000000u | static_cast<std::uint32_t>(6 * x) << 16 | static_cast<std::uint32_t>(8 * y) << 8 | 100u;
  ASSERT_TRUE(RegisterPngPicture(kLarge, 40, 30, pixels));
  CImageButton image;
  ASSERT_TRUE(Succeeded(image.LoadPngResource(kLarge)));
  ASSERT_TRUE(MakeButton(image, panel, "", BS_PUSHBUTTON, 1, RECT{10, 10, 30, 26}));
  PumpAll();
  // Hot: opaque pixels blend at full opacity, over the whole button.
  Hover(image);
  const win::Picture shown = Shown(image);
  ASSERT_EQ(shown.width, 20);
  ASSERT_EQ(shown.height, 16);
  // (20 - 40) / 2 and (16 - 30) / 2: the picture starts 10 and 7 pixels
  // before the button.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(At(shown, x, y), RGB(static_cast<BYTE>(6 * (x + 10)), static_cast<BYTE>(8 * (y + 7)), 100))
          << x << ", " << y;
  // The stripes around the button are the panel's.
  RECT r{};
  ::GetWindowRect(image.m_hWnd, &r);
  const win::Picture around = CropScreen(win::RenderScreen(), RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
  EXPECT_EQ(At(around, 0, 0), StripeAt(9, 9));
  EXPECT_EQ(At(around, 21, 17), StripeAt(30, 26));
}

TEST_F(ButtonKindsTest, ColourButtonShowsItsSwatchAndNoCaption)
{
  CColorButton colour;
  ASSERT_TRUE(MakeButton(colour, panel, "Pick", BS_PUSHBUTTON, 1, RECT{10, 10, 74, 34}));
  PumpAll();
  EXPECT_EQ(colour.GetWindowTextLength(), 0);
  EXPECT_EQ(colour.GetColor(), RGB(0, 0, 0));
  colour.SetColor(RGB(200, 30, 40));
  EXPECT_EQ(colour.GetColor(), RGB(200, 30, 40));
  // Painted at once. The swatch is (6, 5, 48, 19) in the 64 x 24 button; the
  // arrow's middle pixel is 3 past the separator, 3 past the swatch.
  win::Picture shown = Shown(colour);
  EXPECT_EQ(At(shown, 6, 5), RGB(0, 0, 0));
  EXPECT_EQ(At(shown, 47, 18), RGB(0, 0, 0));
  EXPECT_EQ(At(shown, 20, 10), RGB(200, 30, 40));
  const int x = 48 + 3 + 3;
  const int y = (5 + 19) / 2 - 1;
  for (int dx = 0; dx <= 4; ++dx)
    EXPECT_EQ(At(shown, x + dx, y), RGB(0, 0, 0)) << dx;
  EXPECT_EQ(At(shown, x + 2, y + 1), RGB(0, 0, 0));
  EXPECT_EQ(At(shown, x + 2, y + 2), RGB(0, 0, 0));
  EXPECT_NE(At(shown, x, y + 1), RGB(0, 0, 0));

  // Disabled: an outline in the highlight colour, nothing filled.
  colour.EnableWindow(FALSE);
  PumpAll();
  shown = Shown(colour);
  EXPECT_EQ(At(shown, 6, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(At(shown, 20, 10), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ButtonKindsTest, EveryKindThroughAVisualStyle)
{
  theme_double::RecordingTheme theme;
  SetThemesEnabled(true);
  CThemedButton themed;
  CImageButton pictureless;
  CDropListButton dropList;
  ASSERT_TRUE(MakeButton(themed, panel, "", BS_PUSHBUTTON, 1, RECT{10, 10, 70, 34}));
  ASSERT_TRUE(MakeButton(pictureless, panel, "", BS_PUSHBUTTON, 2, RECT{80, 10, 140, 34}));
  ASSERT_TRUE(MakeButton(dropList, panel, "Style", BS_PUSHBUTTON, 3, RECT{150, 10, 270, 30}));
  PumpAll();
  auto& log = theme_double::Log();

  struct Call {
    std::string themeClass;
    int state;
    RECT rect;
  };
  auto drawnSince = [&](size_t from) {
    std::vector<Call> calls;
    for (size_t i = from; i < log.drawn.size(); ++i) {
      EXPECT_EQ(log.drawn[i].part, 1);
      EXPECT_FALSE(log.drawn[i].clipped);
      calls.push_back({log.drawn[i].themeClass, log.drawn[i].state, log.drawn[i].rect});
    }
    return calls;
  };
  auto paint = [&](CWnd& button) {
    const size_t from = log.drawn.size();
    button.RedrawWindow();
    return drawnSince(from);
  };
  const int hscroll = GetSystemMetrics(SM_CXHSCROLL);

  struct Case {
    const char* what;
    std::function<void()> act;
    CWnd* button;
    std::vector<std::pair<std::string, int>> calls;
  };
  const Case cases[] = {
      {"themed at rest", [] {}, &themed, {{"BUTTON", PBS_NORMAL}}},
      {"themed hot", [&] { Hover(themed); }, &themed, {{"BUTTON", PBS_HOT}}},
      {"image button without a picture", [] {}, &pictureless, {{"BUTTON", PBS_NORMAL}}},
      {"drop list at rest", [] {}, &dropList, {{"EDIT", 1}, {"COMBOBOX", PBS_NORMAL}}},
      // The focused state goes to the style as it is.
      {"drop list focused",
       [&] { ::SetFocus(dropList.m_hWnd); },
       &dropList,
       {{"EDIT", 1}, {"COMBOBOX", PBS_DEFAULTED}}},
      {"drop list disabled",
       [&] { dropList.EnableWindow(FALSE); },
       &dropList,
       {{"EDIT", 1}, {"COMBOBOX", PBS_DISABLED}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    const std::vector<Call> calls = paint(*c.button);
    ASSERT_EQ(calls.size(), c.calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].themeClass, c.calls[i].first);
      EXPECT_EQ(calls[i].state, c.calls[i].second);
    }
    RECT client{};
    c.button->GetClientRect(&client);
    // The face covers the item; the drop list's arrow is the field's right
    // end inside its border, not narrowed again as the classic one is.
    EXPECT_TRUE(EqualRect(&calls[0].rect, &client));
    if (calls.size() == 2) {
      const RECT arrow{client.right - 1 - hscroll, 1, client.right - 1, client.bottom - 1};
      EXPECT_TRUE(EqualRect(&calls[1].rect, &arrow));
    }
    // The style's part, not the classic frame, is what shows at the corner.
    EXPECT_EQ(At(Shown(*c.button), 0, 0), theme_double::FillOf(calls[0].state));
  }
  EXPECT_EQ(log.open, 0);
}

} // namespace
