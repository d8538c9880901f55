// The framework's colour dialog: the answer of the seam and of the real
// dialog, its owner without a parent, and clicks reaching it although the
// popup that opened it takes the capture back whenever a framework loop
// pre-translates one of its messages.
#include "../win/ColorDialogScene.h"

#include "platform/afx/ColorDialog.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace win_test;
using namespace win_test::colour_layout;

namespace {

// Checks CColorDialog in two ways: one test installs a handler that answers DoModal in place of a
// dialog, and two let DoModal show the dialog itself. In those two, WithColourDialog runs the
// DoModal call and calls back with the shown window and a tick number, so input is keyed to ticks
// and results are checked once DoModal has returned. The windows that own the dialog share one
// plain window class, which is registered on first use.
const char* PopupClass()
{
  // The static's initialiser runs once, so the class is registered by the first call and later
  // calls just return the name.
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ColourTestPopup";
    RegisterClass(&wc);
    return "ColourTestPopup";
  }();
  return name;
}

// Holds the mouse as the colour picker does: whatever a framework loop
// pre-translates for it takes the capture back.
class CCapturingPopup : public CWnd {
public:
  BOOL PreTranslateMessage(MSG*) override
  {
    ++pretranslated;
    if (::GetCapture() != m_hWnd)
      ::SetCapture(m_hWnd);
    // FALSE lets the message go on to normal dispatch; the override only counts it and takes the
    // capture.
    return FALSE;
  }
  int pretranslated = 0;
};

TEST(CColorDialog, TheSeamGetsTheStartAndFlagsAndGetColorTheAnswer)
{
  std::vector<ColorDialogRequest> asked;
  // The handler refers to the local list, so the previous one must be put back before the test
  // returns.
  ColorDialogHandler previous =
      SetColorDialogHandler([&](const ColorDialogRequest& request) -> std::optional<COLORREF> {
        asked.push_back(request);
        // The request is stored before the size is read: the first call sees 1 and answers a
        // colour, the second sees 2 and answers nothing, which DoModal reports as IDCANCEL.
        return asked.size() == 1 ? std::optional<COLORREF>(RGB(7, 8, 9)) : std::nullopt;
      });
  CColorDialog dialog(RGB(100, 110, 120), CC_FULLOPEN | CC_ANYCOLOR);
  // Masked, so other bits in Flags do not matter.
  EXPECT_EQ(dialog.m_cc.Flags & (CC_FULLOPEN | CC_ANYCOLOR), CC_FULLOPEN | CC_ANYCOLOR);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetColor(), RGB(7, 8, 9));
  CColorDialog cancelled(RGB(1, 1, 1));
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.GetColor(), RGB(1, 1, 1));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].initial, RGB(100, 110, 120));
  SetColorDialogHandler(previous);
}

TEST(CColorDialog, ClicksReachItThoughItsOpenerTakesTheCaptureBack)
{
  ResetInput();
  CCapturingPopup popup;
  ASSERT_TRUE(popup.CreateEx(0, PopupClass(), "", WS_POPUP | WS_VISIBLE, 10, 10, 120, 160, nullptr, nullptr));
  ::SetCapture(popup.m_hWnd);
  // As the picker does on "More Colors...".
  ::ReleaseCapture();
  CColorDialog dialog(RGB(50, 60, 70), CC_FULLOPEN | CC_ANYCOLOR, &popup);
  HWND owner = nullptr;
  // The swatch is clicked one tick before OK, so that OK confirms the colour just picked.
  const INT_PTR result = WithColourDialog([&] { return dialog.DoModal(); },
                                          [&](HWND shown, int tick) {
                                            if (tick == 0) {
                                              owner = ::GetWindow(shown, GW_OWNER);
                                              // The first basic colour, then OK.
                                              ClickScreen(ClientPoint(shown, kFirstSwatch.x, kFirstSwatch.y));
                                            } else if (tick == 1) {
                                              ClickScreen(ControlCentre(shown, IDOK));
                                            }
                                          });
  EXPECT_EQ(owner, popup.m_hWnd);
  EXPECT_EQ(result, IDOK);
  EXPECT_NE(dialog.GetColor(), RGB(50, 60, 70)) << "the click on the swatch reached the dialog";
  // The check above only shows that the start colour was replaced; this one pins down which swatch
  // was hit.
  EXPECT_EQ(dialog.GetColor(), win::HslToRgb({0, 240, 196}));
  EXPECT_EQ(popup.pretranslated, 0) << "the dialog's loop pre-translates nothing";
  popup.DestroyWindow();
}

TEST(CColorDialog, WithoutAParentTheWindowTheUserIsInOwnsIt)
{
  ResetInput();
  CWinApp app;
  CWnd main;
  ASSERT_TRUE(
      main.CreateEx(0, PopupClass(), "main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  CWnd inner;
  ASSERT_TRUE(inner.CreateEx(0, PopupClass(), "inner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 200, 100,
                             main.m_hWnd, nullptr));
  ::SetActiveWindow(inner.m_hWnd);
  // The main window and the active one differ, so the owner check below can tell which of them was
  // chosen.
  app.m_pMainWnd = &main;
  HWND owner = nullptr;
  // Starts true, so the check below passes only if the callback ran and found the window disabled.
  bool innerEnabled = true;
  CColorDialog dialog(RGB(1, 2, 3));
  const INT_PTR result = WithColourDialog([&] { return dialog.DoModal(); },
                                          [&](HWND shown, int tick) {
                                            if (tick == 0) {
                                              owner = ::GetWindow(shown, GW_OWNER);
                                              // Read while the dialog is up, because the window is
                                              // enabled again by the time DoModal has returned.
                                              innerEnabled = ::IsWindowEnabled(inner.m_hWnd) != FALSE;
                                              ::SendMessage(shown, WM_COMMAND, IDCANCEL, 0);
                                            }
                                          });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(owner, inner.m_hWnd);
  EXPECT_FALSE(innerEnabled);
  EXPECT_TRUE(::IsWindowEnabled(inner.m_hWnd));
  app.m_pMainWnd = nullptr;
  // The inner window is owned by the main one and would be destroyed along with it, so it goes
  // first.
  inner.DestroyWindow();
  main.DestroyWindow();
}

} // namespace
