// A window with placeholders that host windows replace, as the About box and
// the wizards have them: a parent that counts the erases it is asked for,
// pictures made in code, and the look of both hosts at the three alignments
// with one link hovered (look/host-windows.png, read back from an X server
// into look/host-windows-x11.png).
#pragma once

#include "imaging/core/Image.h"
#include "platform/afx/Dc.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "ui/toolkit/HtmlHostWnd.h"
#include "ui/toolkit/PictureHostWnd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host_scene {

// A parent in the button face colour that counts the erases it does.
class CHostParent : public CWnd {
public:
  int erases = 0;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            EraseBkgndEntry(&CHostParent::OnEraseBkgnd),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnEraseBkgnd(CDC* dc)
  {
    ++erases;
    RECT clip{};
    dc->GetClipBox(&clip);
    dc->FillSolidRect(&clip, GetSysColor(COLOR_BTNFACE));
    return TRUE;
  }
};

// A picture whose every pixel says where it is: blue is x, green is y (both
// below 256), red a constant.
inline void MakeCoordinatePicture(Image& image, int width, int height)
{
  image.CreateBgr24(width, height, nullptr).GetCode();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, -1).GetCode() != 0)
      return;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x);
      row[3 * x + 1] = static_cast<std::uint8_t>(y);
      row[3 * x + 2] = 77;
    }
    image.UnlockRow(y);
  }
}

// A small landscape: a sky that lightens towards the horizon, a sun and a
// green hill.
inline void MakeLandscape(Image& image, int width, int height)
{
  image.CreateBgr24(width, height, nullptr).GetCode();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, -1).GetCode() != 0)
      return;
    for (int x = 0; x < width; ++x) {
      const int hill = height * 2 / 3 - (x - width / 3) * (x - width / 3) * height / (4 * width * width / 3 + 1);
      const int sx = x - width * 3 / 4;
      const int sy = y - height / 4;
      std::uint8_t* p = row + 3 * x;
      if (y > hill) {
        p[0] = 40;
        p[1] = static_cast<std::uint8_t>(150 - (y - hill));
        p[2] = 60;
      } else if (sx * sx + sy * sy < height * height / 25) {
        p[0] = 80;
        p[1] = 210;
        p[2] = 250;
      } else {
        p[0] = static_cast<std::uint8_t>(230);
        p[1] = static_cast<std::uint8_t>(150 + y * 80 / height);
        p[2] = static_cast<std::uint8_t>(90 + y * 120 / height);
      }
    }
    image.UnlockRow(y);
  }
}

// A placeholder control of a dialog template.
inline HWND MakePlaceholder(HWND parent, int id, const RECT& r, DWORD style = SS_BLACKFRAME)
{
  return CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                        nullptr);
}

constexpr char kHelpText[] = "<b>Quillix</b> 1.8T<br><i>Photos in bulk</i><br>"
                             "<a href=\"http://quillix.example/\">Web site</a>";

// The parent as a top-level window at (40, 40).
inline void CreateParent(CHostParent& parent, int width, int height, const char* caption)
{
  LPCSTR windowClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_SIZEWE),
                                           reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
  parent.CreateEx(WS_EX_DLGMODALFRAME, windowClass, caption, WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, width, height,
                  nullptr, nullptr);
}

// Three picture hosts above three HTML hosts, alignments 0, 1 and 2 from the
// left; the last HTML host's link hovered.
struct HostWindowsScene {
  static constexpr int kCell = 150;
  static constexpr int kHeight = 96;

  CWinApp app;
  CHostParent parent;
  Image picture;
  CPictureHostWnd pictures[3];
  CHtmlHostWnd texts[3];

  HostWindowsScene()
  {
    CreateParent(parent, 3 * (kCell + 12) + 18, 2 * (kHeight + 12) + 40, "Host windows");
    app.m_pMainWnd = &parent;
    MakeLandscape(picture, 96, 60);
    for (int i = 0; i < 3; ++i) {
      const int x = 12 + i * (kCell + 12);
      MakePlaceholder(parent.m_hWnd, 1100 + i, RECT{x, 12, x + kCell, 12 + kHeight});
      MakePlaceholder(parent.m_hWnd, 1110 + i, RECT{x, 24 + kHeight, x + kCell, 24 + 2 * kHeight});
    }
    // The parent paints first, as a dialog does before its hosts take their
    // content: a later erase of it would cover a picture already painted.
    Pump();
    for (int i = 0; i < 3; ++i) {
      pictures[i].SetAlignment(i);
      pictures[i].CreateOverPlaceholder(1100 + i, &parent, 0, WS_EX_STATICEDGE);
      pictures[i].SetImage(picture).GetCode();
      texts[i].SetAlignment(i);
      texts[i].SetText(kHelpText);
      texts[i].CreateOverPlaceholder(1110 + i, &parent, 0, WS_EX_STATICEDGE);
    }
    SetActiveWindow(parent.m_hWnd);
    Pump();
    // The pointer on the last host's link; the hover shows at its next
    // paint.
    CHtmlHostWnd& last = texts[2];
    const RECT link = last.GetDrawer().HotSpots().at(0).rect;
    POINT at{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    ClientToScreen(last.m_hWnd, &at);
    win::InjectMouseMove(at);
    Pump();
    last.Invalidate(FALSE);
    last.UpdateWindow();
  }
  ~HostWindowsScene()
  {
    win::InjectMouseMove({5000, 5000});
    parent.DestroyWindow();
    Pump();
    app.m_pMainWnd = nullptr;
  }
  HostWindowsScene(const HostWindowsScene&) = delete;
  HostWindowsScene& operator=(const HostWindowsScene&) = delete;

  static void Pump()
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
};

} // namespace host_scene
