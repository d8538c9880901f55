// The common controls: progress bar, trackbar, up-down, tooltip and tab
// control, and the image list. Messages, notifications and structures carry
// the Windows values; the classes are registered with the other controls
// under the names templates give them.
//
// Each control tells its parent what the user did, never what the program
// set: TBM_SETPOS, UDM_SETPOS, UDM_SETRANGE and TCM_SETCURSEL send nothing.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Messages.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/UserTypes.h"

constexpr UINT WM_NOTIFY = 0x004E;

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// Codes every common control may send.
constexpr UINT NM_RELEASEDCAPTURE = static_cast<UINT>(-16);

// Progress bar ("msctls_progress32"): a range of 0 .. 100 until told
// otherwise; positions are held to the range.
constexpr UINT PBM_SETPOS = WM_USER + 2;     // answers the previous position
constexpr UINT PBM_SETRANGE32 = WM_USER + 6; // wParam minimum, lParam maximum
constexpr UINT PBM_GETPOS = WM_USER + 8;

// Trackbar ("msctls_trackbar32"), horizontal, range 0 .. 100, line 1, page
// 20. WM_HSCROLL to the parent carries the new position in its high word
// with every code, and TB_ENDTRACK ends every move.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_SETPOS = WM_USER + 5; // wParam: redraw, lParam: position
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// Up-down ("msctls_updown32"), vertical without a buddy. WM_VSCROLL to the
// parent carries the new position, a signed 16-bit value, in its high word.
constexpr UINT UDM_SETRANGE = WM_USER + 101; // lParam: maximum low, minimum high
constexpr UINT UDM_SETPOS = WM_USER + 103;   // lParam: the position (16 bits)
constexpr UINT UDM_GETPOS = WM_USER + 104;   // the position in the low word
constexpr DWORD UDS_ARROWKEYS = 0x0020;

// Tooltip control ("tooltips_class32").
constexpr UINT TTM_ADDTOOL = WM_USER + 4;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7; // lParam: the MSG of a mouse message
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr DWORD TTS_ALWAYSTIP = 0x01;

struct TOOLINFO {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;    // the window the tool is in
  UINT_PTR uId; // not unique: tools are told apart by their rectangles
  RECT rect;    // in the window's client coordinates
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
};

// Tab control ("SysTabControl32"). Tabs that do not fit one row wrap into
// more rows; the chosen tab's row is the one next to the display area.
constexpr UINT TCM_GETITEMCOUNT = 0x1304;
constexpr UINT TCM_INSERTITEM = 0x1307; // wParam: index, lParam: TCITEM
constexpr UINT TCM_DELETEITEM = 0x1308;
constexpr UINT TCM_DELETEALLITEMS = 0x1309;
constexpr UINT TCM_GETCURSEL = 0x130B;
constexpr UINT TCM_SETCURSEL = 0x130C;  // answers the previous one, or -1
constexpr UINT TCM_ADJUSTRECT = 0x1328; // FALSE: window to display area; TRUE: back
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552); // a non-zero answer keeps the tab

struct TCITEM {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

// Image lists. Nothing puts images into one, so no index draws anything.
struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
// FALSE: there is no image at any index.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

namespace win {

// Hover delays of the tooltip control, on the clock.
constexpr UINT kTipInitial = 500;
constexpr UINT kTipReshow = 100;
constexpr UINT kTipAutoPop = 5000;

} // namespace win
