// System values: the metrics of the classic look at 96 DPI, the screen and its
// work area. Headless the screen is 1280 x 1024 with one monitor until a test
// (or the display back end) says otherwise.
#pragma once

#include "platform/win/UserTypes.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

// 0 for an index it does not know.
int GetSystemMetrics(int index);

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETKEYBOARDCUES = 0x100A;

// SPI_GETWORKAREA fills the RECT at `param`; SPI_GETKEYBOARDCUES stores TRUE
// in the BOOL at `param`, since mnemonics and focus rectangles are always
// shown. FALSE for anything else or a null `param`.
BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID param, UINT winIni);

// In milliseconds.
UINT GetDoubleClickTime();

namespace win {

// The screen's size in pixels (at least 1 x 1). The work area becomes the
// whole screen unless one was set and still fits.
void SetScreenSize(int width, int height);
// The part of the screen that panels leave free; clipped to the screen. An
// empty rectangle resets it to the whole screen.
void SetWorkArea(const RECT& area);
// At least 1.
void SetMonitorCount(int count);

} // namespace win
