// A visual-styles module of the tests' own: while a RecordingTheme lives,
// "UxTheme.dll" is built in with the three entries the toolkit takes, which
// record every call and paint each part as one flat colour of its state, so
// a picture shows that the themed branch ran, and in which state. Theme
// access starts and ends the object's life as the program starts: nothing
// loaded, themes not in use (the numeric edit's drop button is what turns
// them on, through SetThemesEnabled).
#pragma once

#include "platform/base/ModuleTable.h"
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/ThemeAccess.h"

#include <set>
#include <string>
#include <vector>

namespace theme_double {

struct DrawCall {
  std::string themeClass;
  // The window the data was opened for.
  HWND window;
  int part;
  int state;
  RECT rect;
  bool clipped;
};

struct ThemeLog {
  // The class of each OpenThemeData, refused ones included.
  std::vector<std::string> opened;
  std::vector<DrawCall> drawn;
  // Handles opened and not yet closed.
  int open = 0;
  // Classes the style has no data for.
  std::set<std::string> refused;
};

inline ThemeLog& Log()
{
  static ThemeLog log;
  return log;
}

// The flat colour a part is painted in, one per state.
inline COLORREF FillOf(int state)
{
  return RGB(static_cast<BYTE>(30 * state), 120, static_cast<BYTE>(250 - 30 * state));
}

struct ThemeData {
  std::string themeClass;
  HWND window;
};

inline HTHEME OpenThemeData(HWND window, LPCSTR classList)
{
  const std::string name = classList ? classList : "";
  Log().opened.push_back(name);
  if (Log().refused.count(name))
    return nullptr;
  ++Log().open;
  return reinterpret_cast<HTHEME>(new ThemeData{name, window});
}

inline HRESULT CloseThemeData(HTHEME theme)
{
  --Log().open;
  delete reinterpret_cast<ThemeData*>(theme);
  return 0;
}

inline HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip)
{
  const auto* data = reinterpret_cast<const ThemeData*>(theme);
  Log().drawn.push_back({data->themeClass, data->window, part, state, *rect, clip != nullptr});
  HBRUSH brush = CreateSolidBrush(FillOf(state));
  FillRect(dc, rect, brush);
  DeleteObject(brush);
  return 0;
}

class RecordingTheme {
public:
  // `complete` false leaves DrawThemeBackground out of the module.
  explicit RecordingTheme(bool complete = true)
  {
    ResetThemeAccessForTesting();
    Log() = ThemeLog{};
    if (complete)
      RegisterBuiltInModule(kThemeModuleName,
                            {{"OpenThemeData", reinterpret_cast<FARPROC>(&OpenThemeData)},
                             {"CloseThemeData", reinterpret_cast<FARPROC>(&CloseThemeData)},
                             {"DrawThemeBackground", reinterpret_cast<FARPROC>(&DrawThemeBackground)}});
    else
      RegisterBuiltInModule(kThemeModuleName, {{"OpenThemeData", reinterpret_cast<FARPROC>(&OpenThemeData)},
                                               {"CloseThemeData", reinterpret_cast<FARPROC>(&CloseThemeData)}});
  }
  ~RecordingTheme()
  {
    ResetThemeAccessForTesting();
    UnregisterBuiltInModule(kThemeModuleName);
    Log() = ThemeLog{};
  }
  RecordingTheme(const RecordingTheme&) = delete;
  RecordingTheme& operator=(const RecordingTheme&) = delete;
};

} // namespace theme_double
