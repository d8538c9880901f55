// The main window's button pictures in image buttons on the dialogs' face,
// each normal, hot, pressed and disabled, as look/program-button-pictures.png
// shows them: every picture reads in every state, and its button keeps to
// the place the main window gives it.
#include "ButtonsLook.h"
#include "../../platform/LookPng.h"
#include "../../platform/win/WinTestSupport.h"

#include "imaging/pixel/LibraryTables.h"
#include "platform/gdi/DialogUnits.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace buttons_scene;

// A top-level panel of the dialogs' face colour with their font.
class CFacePanel : public CWnd {
public:
  BOOL Create(int x, int y, int width, int height)
  {
    return CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr);
  }

  // Messages without an entry here go on to CWnd's map, named first. The map is static, so it is
  // built once, at the first call.
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            EraseBkgndEntry(&CFacePanel::OnEraseBkgnd),
            MessageEntry(WM_GETFONT, &CFacePanel::OnGetFont),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // The window class is registered without a background brush, so the face behind the buttons has
  // to be painted here. TRUE tells Windows that the erasing is done.
  BOOL OnEraseBkgnd(CDC* cdc)
  {
    RECT client{};
    GetClientRect(&client);
    FillRect(cdc->GetSafeHdc(), &client, GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
  }
  // A stock font belongs to the system, so nobody has to delete it.
  LRESULT OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)); }
  BOOL OnCommand(WPARAM, LPARAM) override { return TRUE; }
};

// Handles what is queued and returns, where GetMessage would wait for more. Windows hands out
// WM_PAINT only when no other posted message or input is waiting, so the input is handled first
// and the repaint it causes follows before this returns.
void Pump()
{
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

constexpr UINT kPictures[] = {IDP_SAVE_STYLE,  IDP_DELETE_STYLE, IDP_HELP,         IDP_WEB,        IDP_SAVE_AS,
                              IDP_MAIL,        IDP_BATCH_WIZARD, IDP_GALLERY_WIZARD, IDP_MOVE_UP,   IDP_MOVE_DOWN,
                              IDP_ROTATE_CCW,  IDP_ROTATE_CW,    IDP_REMOVE_ALL};
constexpr int kCount = static_cast<int>(std::size(kPictures));
constexpr int kPitch = 28;
// The index is the state number that the capture loop tests and the checks at the end use, so a
// new order here needs the same change there.
constexpr const char* kStates[] = {"normal", "hot", "pressed", "disabled"};
// Well outside the panel, which spans 40 to 412 across and 40 to 76 down, so no button is hot
// while the pointer rests here.
constexpr POINT kAway{700, 600};

TEST(ProgramPicturesLook, ButtonPicturesInEveryState)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  ResetThemeAccessForTesting();
  RegisterProgramResources();
  win_test::TestClock clock;
  win_test::ResetInput();

  CFacePanel panel;
  ASSERT_TRUE(panel.Create(40, 40, 8 + kCount * kPitch, 36));
  // Sized once and never grown: the elements keep their addresses while their windows are alive.
  std::vector<CImageButton> buttons(kCount);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(kPictures[i]);
    ASSERT_EQ(buttons[i].LoadPngResource(kPictures[i]).GetCode(), 0u);
    ASSERT_TRUE(MakeButton(buttons[i], panel, "", BS_PUSHBUTTON, 200 + i,
                           RECT{8 + kPitch * i, 8, 8 + kPitch * i + 24, 8 + 24}));
    // The button is made 24 x 24 and now takes its size from the picture, which must be loaded by
    // then. The size checks below expect 20 x 20.
    buttons[i].SizeToImage(true);
  }
  win::InjectMouseMove(kAway);
  Pump();

  // The main window sets the move and turn buttons 16 dialog units apart in
  // its 8-point template font: a picture with the button's margins must fit.
  const LOGFONT lf = gdi::TemplateFont(8, "MS Shell Dlg");
  HFONT font = CreateFontIndirect(&lf);
  gdi::DialogBaseUnits units;
  ASSERT_TRUE(gdi::FontBaseUnits(font, &units));
  DeleteObject(font);
  // The rectangle starts at 0, 0, so right and bottom are the width and height in pixels. Base
  // units of 6 x 13, for example, give 16 * 6 / 4 = 24 across and 14 * 13 / 8, a little under 23,
  // down.
  const RECT pitch = gdi::DialogRectToPixels(RECT{0, 0, 16, 14}, units);
  for (int i = 0; i < kCount; ++i) {
    RECT r{};
    ::GetWindowRect(buttons[i].m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 20) << kPictures[i];
    EXPECT_EQ(r.bottom - r.top, 20) << kPictures[i];
    EXPECT_LE(r.right - r.left, pitch.right) << "wider than the place between two buttons";
    EXPECT_LE(r.bottom - r.top, pitch.bottom) << "taller than a 14-unit button";
  }

  // Each button in each state, 2 pixels of the face around it.
  std::vector<std::vector<win::Picture>> tiles(std::size(kStates));
  for (std::size_t state = 0; state < std::size(kStates); ++state) {
    for (int i = 0; i < kCount; ++i) {
      RECT r{};
      ::GetWindowRect(buttons[i].m_hWnd, &r);
      const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      // Pressed needs the pointer over the button too, so it is hot first and the press lands on
      // it.
      if (state == 1 || state == 2)
        win::InjectMouseMove(middle);
      if (state == 2)
        win::InjectMouseButton(win::MouseButton::Left, true);
      if (state == 3)
        buttons[i].EnableWindow(FALSE);
      Pump();
      // A 20 x 20 button gives a 24 x 24 tile. Buttons 28 apart leave 8 pixels between them, so
      // the 2 pixels at each side never reach a neighbour.
      tiles[state].push_back(CropScreen(win::RenderScreen(), RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}));
      // The pointer leaves before the mouse button goes up, so the release falls outside the
      // button and does not click it.
      win::InjectMouseMove(kAway);
      if (state == 2)
        win::InjectMouseButton(win::MouseButton::Left, false);
      if (state == 3)
        buttons[i].EnableWindow(TRUE);
      Pump();
      AdvanceTestClock(1000);
    }
  }
  // The tiles hold the pixels by now. The child windows go with the panel while their objects in
  // the vector still exist.
  panel.DestroyWindow();

  // The sheet: a row a state, named at its left.
  constexpr int kLabel = 64;
  // One number serves as width and height of every tile, which holds as long as all buttons are
  // square and equal, as checked above. With 24 the sheet is 8 + 64 + 13 * 30 = 462 wide and 8 + 4
  // * 32 = 136 high.
  const int tileSize = tiles[0][0].width;
  const int width = 8 + kLabel + kCount * (tileSize + 6);
  const int height = 8 + static_cast<int>(std::size(kStates)) * (tileSize + 8);
  tooltip_test::Canvas canvas(width, height, GetSysColor(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(canvas.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(canvas.dc, TRANSPARENT);
  SetTextColor(canvas.dc, GetSysColor(COLOR_BTNTEXT));
  for (std::size_t state = 0; state < std::size(kStates); ++state) {
    const int y = 8 + static_cast<int>(state) * (tileSize + 8);
    TextOut(canvas.dc, 8, y + 4, kStates[state], static_cast<int>(std::string(kStates[state]).size()));
    for (int i = 0; i < kCount; ++i) {
      const win::Picture& tile = tiles[state][i];
      const BITMAPINFO info = TopDown32BitInfo(tile.width, tile.height);
      StretchDIBits(canvas.dc, 8 + kLabel + i * (tileSize + 6), y, tile.width, tile.height, 0, 0, tile.width,
                    tile.height, tile.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
  }
  SelectObject(canvas.dc, oldFont);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  // The sheet is written before the pixels are checked, so it is there to look at when a check
  // below fails.
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/program-button-pictures.png", width, height,
                           canvas.Pixels()));

  const std::uint32_t face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF has red in its low byte, the picture's words have blue there, so red and blue
  // change places: 0xC8D0D4 becomes 0xD4D0C8.
  const std::uint32_t faceWord = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(kPictures[i]);
    const win::Picture& normal = tiles[0][i];
    // Something of the picture shows in the middle of the button.
    int drawn = 0;
    // Leaves out the 2 pixels of face and 4 of the button's edge on each side. In a 24 x 24 tile
    // 12 x 12 = 144 pixels remain, of which more than 20 must differ from the face.
    for (int y = 6; y < normal.height - 6; ++y)
      for (int x = 6; x < normal.width - 6; ++x)
        drawn += normal.pixels[static_cast<std::size_t>(y) * normal.width + x] != faceWord;
    EXPECT_GT(drawn, 20);
    EXPECT_NE(tiles[1][i].pixels, normal.pixels) << "hot looks like normal";
    // Compared with hot, not normal: the pointer is over the button in both, so only the press can
    // make the difference.
    EXPECT_NE(tiles[2][i].pixels, tiles[1][i].pixels) << "pressed looks like hot";
    EXPECT_NE(tiles[3][i].pixels, normal.pixels) << "disabled looks like normal";
    // Disabled keeps only the picture's lightness, faintly: a picture as
    // light as the face would vanish. Enough of it must stand apart.
    int visible = 0;
    for (const std::uint32_t p : tiles[3][i].pixels) {
      const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      // The three channel differences are added up: 10 in each channel is just enough to count, 29
      // in a single one is not.
      visible += std::abs(r - GetRValue(face)) + std::abs(g - GetGValue(face)) + std::abs(b - GetBValue(face)) >= 30;
    }
    EXPECT_GE(visible, 40) << "the disabled picture all but vanishes";
  }
}

} // namespace
