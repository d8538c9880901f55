/*
 * Keeps one shared record of the theme module, its entry points and a flag that says whether they
 * may be called. LoadThemeApi fills the record, SetThemesEnabled changes the flag and loads only
 * when no module is held, and DrawThemePart consults both. Until one of the first two has run,
 * DrawThemePart answers false. Turning themes off keeps the module, so turning them on again needs
 * no second load.
 */
#include "ui/toolkit/ThemeAccess.h"

#include "platform/afx/WinApp.h"
#include "platform/base/ModuleTable.h"
#include "platform/win/SystemMetrics.h"

namespace {

struct ThemeApi {
  bool inUse = false;
  HMODULE module = nullptr;
  OpenThemeDataProc open = nullptr;
  CloseThemeDataProc close = nullptr;
  DrawThemeBackgroundProc draw = nullptr;
};

ThemeApi& Api()
{
  static ThemeApi api;
  return api;
}

} // namespace

bool LoadThemeApi()
{
  ThemeApi& api = Api();
  // With a module held, this only reports the flag: it does not undo an earlier
  // SetThemesEnabled(false).
  if (api.module)
    return api.inUse;
  api.module = LoadLibraryA(kThemeModuleName);
  if (!api.module) {
    api.inUse = false;
    return false;
  }
  api.open = reinterpret_cast<OpenThemeDataProc>(GetProcAddress(api.module, "OpenThemeData"));
  api.close = reinterpret_cast<CloseThemeDataProc>(GetProcAddress(api.module, "CloseThemeData"));
  api.draw = reinterpret_cast<DrawThemeBackgroundProc>(GetProcAddress(api.module, "DrawThemeBackground"));
  // A module without all three entries would be called through a null
  // pointer at the first paint: it counts as no visual style at all.
  api.inUse = api.open && api.close && api.draw;
  return api.inUse;
}

void SetThemesEnabled(bool on)
{
  if (!on) {
    Api().inUse = false;
    return;
  }
  // Once loaded, the module's entries decide, as they did at the load.
  ThemeApi& api = Api();
  if (api.module)
    api.inUse = api.open && api.close && api.draw;
  else
    LoadThemeApi();
}

bool ThemesInUse()
{
  return Api().inUse;
}

bool DrawThemePart(HDC dc, LPCSTR themeClass, int part, int state, const RECT& rect)
{
  const ThemeApi& api = Api();
  if (!api.inUse || !api.module)
    return false;
  const CWnd* main = AfxGetMainWnd();
  // The theme is opened and closed around each part, so no theme handle outlives the call.
  HTHEME theme = api.open(main ? main->GetSafeHwnd() : nullptr, themeClass);
  if (!theme)
    return false;
  api.draw(theme, dc, part, state, &rect, nullptr);
  api.close(theme);
  return true;
}

void GetDesktopWorkArea(RECT* out)
{
  if (!out)
    return;
  if (GetSystemMetrics(SM_CMONITORS) == 1) {
    SystemParametersInfo(SPI_GETWORKAREA, 0, out, 0);
    return;
  }
  *out = RECT{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

void ResetThemeAccessForTesting()
{
  ThemeApi& api = Api();
  // Freed before the reset, which drops the record's handle to the module.
  if (api.module)
    FreeLibrary(api.module);
  api = ThemeApi{};
}
