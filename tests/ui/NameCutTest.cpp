// One name, cut where it does not fit, reads the same in every window that
// shows it: the status line and the preview's notice keep the same start and
// end of it at the same width.
#include "platform/afx/Dc.h"
#include "platform/afx/GdiObjects.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Messages.h"
#include "platform/win/User.h"
#include "platform/win/WindowManager.h"
#include "ui/NameFitting.h"
#include "ui/PreviewWnd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameCut, TheStatusLineAndThePreviewCutANameAlike)
{
  HWND line = ::CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  HGDIOBJ font = ::GetStockObject(DEFAULT_GUI_FONT);
  ::SendMessage(line, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), font);

  int cut = 0;
  for (const std::string name : {"IMG_20240817_holiday_0042.jpg", "\xC3\xA9t\xC3\xA9_\xC3\xA0_la_montagne_0042.jpg"}) {
    for (int width = 20; width < 160; ++width) {
      ::SetWindowPos(line, nullptr, 0, 0, width, 20, SWP_NOZORDER | SWP_NOACTIVATE);
      // The status line takes a text as wide as its client; the preview
      // one narrower than its room.
      const std::string status = FitNameInLine(line, name, [](const std::string& shown) { return shown; });
      const std::string preview = CImageZoomView::CutInTheMiddle(&dc, name, width + 1);
      EXPECT_EQ(status, preview) << name << " in " << width << " pixels";
      cut += status != name;
    }
  }
  EXPECT_GT(cut, 100) << "the widths tried left the names whole";
  ::SelectObject(dc.GetSafeHdc(), old);
  ::DestroyWindow(line);
}

} // namespace
