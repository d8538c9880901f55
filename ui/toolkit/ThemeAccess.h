// The toolkit's look: the visual-styles module, loaded at run time when the
// system has one, and the two painters that draw a push-button face and a
// drop-down arrow button with it or, without it, in the classic 3-D manner.
// The program builds no visual-styles module in, so it always draws the
// classic forms; tests enter one of their own to reach the themed ones.
//
// Everything here belongs to the user-interface thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

// The module and its three entries, as the toolkit calls them. Class names
// are ASCII, as every text of this layer is UTF-8.
inline constexpr char kThemeModuleName[] = "UxTheme.dll";
struct HTHEME__;
using HTHEME = HTHEME__*;
using HRESULT = LONG;
// Null when the style has no data for the class.
using OpenThemeDataProc = HTHEME (*)(HWND window, LPCSTR classList);
using CloseThemeDataProc = HRESULT (*)(HTHEME theme);
using DrawThemeBackgroundProc = HRESULT (*)(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                            const RECT* clip);

// Parts and states of the classes the toolkit draws.
constexpr int BP_PUSHBUTTON = 1;
constexpr int PBS_NORMAL = 1;
constexpr int PBS_HOT = 2;
constexpr int PBS_PRESSED = 3;
constexpr int PBS_DISABLED = 4;
constexpr int PBS_DEFAULTED = 5;
constexpr int CP_DROPDOWNBUTTON = 1;
constexpr int EP_EDITTEXT = 1;
constexpr int ETS_NORMAL = 1;

// Loads the module once (a failed load is tried again next time) and
// answers whether themes are in use.
bool LoadThemeApi();
// On loads the module when it is not loaded yet and puts themes in use
// exactly when it is; off stops using them.
void SetThemesEnabled(bool on);
// The themes-in-use flag.
bool ThemesInUse();

// While themes are in use and the style has data for `themeClass` (opened
// for the application's main window, or for none without one), draws `part`
// in `state` over the rectangle, unclipped, and answers true; otherwise
// draws nothing and answers false, and the caller draws its classic form.
bool DrawThemePart(HDC dc, LPCSTR themeClass, int part, int state, const RECT& rect);

// A push-button face in a PBS_ state; the classic form draws a focus
// rectangle 3 pixels inside when `focus` is set, the themed one none.
void DrawThemedPushButton(HDC dc, int state, const RECT& rect, bool focus);
// A drop-down arrow button in states 1 to 4 (normal, hot, pressed,
// disabled); the classic form draws any other state as normal.
void DrawThemedDropButton(HDC dc, int state, const RECT& rect);

// Where popups may appear: the work area with one monitor, else the whole
// virtual screen from (0, 0).
void GetDesktopWorkArea(RECT* out);

// Tests that entered a module of their own start and end with theme access
// as the program starts: nothing loaded, themes not in use.
void ResetThemeAccessForTesting();
