// A window whose menus the program draws, as the main dialog has it: it is
// the application's main window, marked for the flat look, and calls CXpMenu
// from its four menu entries. Its popup has 20 items: a bold default item,
// two checked ones (one with a command picture, one with the check mark), a
// checked radio item, four command pictures, a separator, shortcuts, a
// disabled item and a submenu. The menu tests, the look of the menus
// (look/drawn-menus.png and its -x11 twin) and bench/toolkit all open it.
#pragma once

#include "imaging/core/Image.h"
#include "platform/afx/Menu.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"
#include "ui/toolkit/XpMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace drawn_menus {

class CXpMenuOwner : public CWnd {
public:
  // What the tests and the benchmark hear besides the menus' own work.
  std::function<void(HMENU popup, BOOL system)> initPopupHeard;
  std::function<void(const DRAWITEMSTRUCT& item)> itemDrawn;
  std::function<bool(UINT_PTR timer)> timer;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            InitMenuPopupEntry(&CXpMenuOwner::OnInitMenuPopup),
            MeasureItemEntry(&CXpMenuOwner::OnMeasureItem),
            DrawItemEntry(&CXpMenuOwner::OnDrawItem),
            MenuCharEntry(&CXpMenuOwner::OnMenuChar),
            TimerEntry(&CXpMenuOwner::OnTimer),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnInitMenuPopup(CMenu* popup, UINT, BOOL system)
  {
    Default();
    CXpMenu::OnInitMenuPopup(this, popup->GetSafeHmenu(), CXpMenu::IsEnabledForWindow(this), false);
    if (initPopupHeard)
      initPopupHeard(popup->GetSafeHmenu(), system);
  }
  void OnMeasureItem(int, LPMEASUREITEMSTRUCT item) { CXpMenu::OnMeasureItem(item); }
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item)
  {
    if (!CXpMenu::OnDrawItem(item, m_hWnd))
      CWnd::OnDrawItem(id, item);
    if (itemDrawn)
      itemDrawn(*item);
  }
  LRESULT OnMenuChar(UINT character, UINT flags, CMenu* menu)
  {
    if (CXpMenu::IsOwnerDrawMenu(menu->GetSafeHmenu()))
      return CXpMenu::OnMenuChar(menu->GetSafeHmenu(), character, flags);
    return Default();
  }
  void OnTimer(UINT_PTR id)
  {
    if (!timer || !timer(id))
      Default();
  }
};

// A square picture of `side` pixels: a disc of the colour whose edge fades
// out over a pixel and a half, with a lighter spot, on a clear ground.
inline void MakeCommandImage(Image& image, int side, COLORREF colour)
{
  image.CreateBgra32(side, side, nullptr).GetCode();
  const double centre = (side - 1) / 2.0;
  const double radius = side / 2.0 - 0.5;
  for (int y = 0; y < side; ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, -1).GetCode() != 0)
      return;
    for (int x = 0; x < side; ++x) {
      const double dx = x - centre;
      const double dy = y - centre;
      const double distance = dx * dx + dy * dy;
      const double edge = std::clamp((radius - std::sqrt(distance)) / 1.5 + 0.5, 0.0, 1.0);
      const bool spot = (x - centre + 2) * (x - centre + 2) + (y - centre + 2) * (y - centre + 2) < 5;
      std::uint8_t* p = row + 4 * x;
      p[0] = spot ? 255 : GetBValue(colour);
      p[1] = spot ? 255 : GetGValue(colour);
      p[2] = spot ? 255 : GetRValue(colour);
      p[3] = static_cast<std::uint8_t>(edge * 255 + 0.5);
    }
    image.UnlockRow(y);
  }
}

struct DrawnMenusScene {
  // The items of the popup by position.
  static constexpr UINT kDefault = 0;
  static constexpr UINT kSeparator = 3;
  static constexpr UINT kCheckedWithImage = 4;
  static constexpr UINT kChecked = 6;
  static constexpr UINT kRadio = 8;
  static constexpr UINT kTurn = 10;
  static constexpr UINT kDisabled = 11;
  static constexpr UINT kPlain = 12;
  static constexpr UINT kItemCount = 20;
  // Command ids with pictures.
  static constexpr UINT kImageCommands[] = {5001, 5002, 5003, 5005};
  // Where the popup opens on the screen.
  static constexpr POINT kAt{60, 40};

  CWinApp app;
  CXpMenuOwner owner;
  HMENU popup = nullptr;
  HMENU turn = nullptr;
  Image images[4];

  // `flat` false leaves the window unmarked, so its menus keep the
  // platform's own drawing.
  explicit DrawnMenusScene(bool flat = true)
  {
    LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
    owner.CreateEx(WS_EX_DLGMODALFRAME, windowClass, "Drawn menus", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20,
                   20, 420, 300, nullptr, nullptr);
    app.m_pMainWnd = &owner;
    SetActiveWindow(owner.m_hWnd);
    if (flat)
      CXpMenu::EnableForWindow(&owner, true);
    const COLORREF colours[] = {RGB(52, 120, 210), RGB(220, 150, 30), RGB(60, 170, 90), RGB(200, 60, 60)};
    for (int i = 0; i < 4; ++i) {
      MakeCommandImage(images[i], 16, colours[i]);
      CXpMenu::SetCommandImage(kImageCommands[i], &images[i]);
    }
    Build();
  }
  ~DrawnMenusScene()
  {
    for (UINT command : kImageCommands)
      CXpMenu::SetCommandImage(command, nullptr);
    DestroyMenu(popup);
    CXpMenu::EnableForWindow(&owner, false);
    owner.DestroyWindow();
    app.m_pMainWnd = nullptr;
  }
  DrawnMenusScene(const DrawnMenusScene&) = delete;
  DrawnMenusScene& operator=(const DrawnMenusScene&) = delete;

  // A new popup with the items as they are before their first opening.
  void Build()
  {
    if (popup)
      DestroyMenu(popup);
    turn = CreatePopupMenu();
    AppendMenu(turn, MF_STRING, 5101, "&Left\tCtrl+L");
    AppendMenu(turn, MF_STRING, 5102, "&Right\tCtrl+R");
    AppendMenu(turn, MF_STRING | MF_GRAYED | MF_DISABLED, 5103, "&Upside Down");
    popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING | MF_DEFAULT, 5001, "&Open...\tCtrl+O");
    AppendMenu(popup, MF_STRING, 5002, "Add &Folder...\tCtrl+F");
    AppendMenu(popup, MF_STRING, 5003, "&Save As...\tCtrl+S");
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenu(popup, MF_STRING | MF_CHECKED, 5005, "Rotate &Clockwise");
    AppendMenu(popup, MF_STRING, 5006, "Rotate Counter-clock&wise");
    AppendMenu(popup, MF_STRING | MF_CHECKED, 5007, "Show &Names");
    AppendMenu(popup, MF_STRING, 5008, "Show Si&zes");
    AppendMenu(popup, MF_STRING | MF_CHECKED, 5009, "&Large Thumbnails");
    AppendMenu(popup, MF_STRING, 5010, "S&mall Thumbnails");
    AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(turn), "&Turn");
    AppendMenu(popup, MF_STRING | MF_GRAYED | MF_DISABLED, 5012, "Remove Selected\tDel");
    AppendMenu(popup, MF_STRING, 5013, "Select &All\tCtrl+A");
    AppendMenu(popup, MF_STRING, 5014, "&Invert Selection");
    AppendMenu(popup, MF_STRING, 5015, "Sort by Na&me");
    AppendMenu(popup, MF_STRING, 5016, "Sort by &Date");
    AppendMenu(popup, MF_STRING, 5017, "Sort by Siz&e");
    AppendMenu(popup, MF_STRING, 5018, "Re&fresh\tF5");
    AppendMenu(popup, MF_STRING, 5019, "&Properties...\tAlt+Enter");
    AppendMenu(popup, MF_STRING, 5020, "&Help\tF1");
    MENUITEMINFO radio{};
    radio.cbSize = sizeof radio;
    radio.fMask = MIIM_TYPE;
    radio.fType = MFT_RADIOCHECK;
    radio.dwTypeData = const_cast<LPSTR>("&Large Thumbnails");
    SetMenuItemInfo(popup, kRadio, TRUE, &radio);
  }

  BOOL Track() const
  {
    return TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, kAt.x, kAt.y, 0, owner.m_hWnd, nullptr);
  }
};

} // namespace drawn_menus
