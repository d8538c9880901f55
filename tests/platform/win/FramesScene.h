// The windows of the frames look: an active and an inactive captioned
// sizable window with a small icon, a tool window, a dialog-frame window,
// children with each client edge, and the GDI sampler in a captioned window.
// Rendered headless into look/frames.png and read back from an X server into
// look/frames-x11.png.
#pragma once

#include "WinTestSupport.h"

#include "../GdiSampler.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <string>

namespace win_test {

// A recording class per background colour.
inline const char* BrushClass(int colourIndex)
{
  static std::string names[32];
  std::string& name = names[colourIndex];
  if (name.empty()) {
    name = "FramedWindow" + std::to_string(colourIndex);
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(colourIndex + 1));
    wc.lpszClassName = name.c_str();
    RegisterClass(&wc);
  }
  return name.c_str();
}

// A 16 x 16 icon: a blue square with a white centre.
inline HICON SmallIcon()
{
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(dc, colour);
  RECT all{0, 0, 16, 16};
  HBRUSH blue = CreateSolidBrush(RGB(40, 90, 200));
  FillRect(dc, &all, blue);
  RECT centre{5, 5, 11, 11};
  FillRect(dc, &centre, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  SelectObject(dc, old);
  DeleteObject(blue);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  const std::vector<BYTE> zeros(16 * 4, 0);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, zeros.data());
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

inline HWND Make(Recorder& r, const char* className, const char* title, DWORD style, DWORD exStyle, int x, int y,
                 int cx, int cy, HWND parent = nullptr)
{
  return CreateWindowEx(exStyle, className, title, style, x, y, cx, cy, parent, nullptr, nullptr, &r);
}

// Paints the sampler over its client area.
inline LRESULT SamplerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT)
    return DefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  look::Sampler(dc).Draw();
  EndPaint(window, &paint);
  return 0;
}

inline const char* SamplerClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = SamplerProc;
    wc.lpszClassName = "GdiSamplerWindow";
    RegisterClass(&wc);
    return "GdiSamplerWindow";
  }();
  return name;
}

// The screen the scene needs.
inline constexpr int kFramesScreenWidth = 1800;
inline constexpr int kFramesScreenHeight = 1140;

struct FramesScene {
  HICON icon = nullptr;
  HWND active = nullptr;
  HWND inactive = nullptr;
  HWND tool = nullptr;
  HWND dialog = nullptr;
  HWND children = nullptr;
  HWND bordered = nullptr;
  HWND clientEdge = nullptr;
  HWND staticEdge = nullptr;
  HWND sampler = nullptr;

  // Made on a screen of at least kFramesScreenWidth x kFramesScreenHeight,
  // with `active` activated last.
  explicit FramesScene(Recorder& r)
  {
    RegisterProgramResources();
    constexpr DWORD kSizable = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
    icon = SmallIcon();
    inactive = Make(r, BrushClass(COLOR_BTNFACE), "Inactive window with a rather long title that will not fit",
                    kSizable, 0, 20, 230, 300, 160);
    active = Make(r, BrushClass(COLOR_BTNFACE), "Active window", kSizable, 0, 20, 20, 300, 200);
    for (HWND w : {active, inactive})
      SendMessage(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    tool = Make(r, BrushClass(COLOR_BTNFACE), "Tool window", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                WS_EX_TOOLWINDOW, 340, 20, 200, 120);
    dialog = Make(r, BrushClass(COLOR_BTNFACE), "Dialog frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                  WS_EX_DLGMODALFRAME, 340, 160, 200, 120);
    children = Make(r, BrushClass(COLOR_BTNFACE), "Children",
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN, 0, 340, 300, 240, 190);
    bordered = Make(r, BrushClass(COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 10, 10, 60, 40, children);
    clientEdge =
        Make(r, BrushClass(COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, 80, 10, 60, 40, children);
    staticEdge =
        Make(r, BrushClass(COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE, WS_EX_STATICEDGE, 150, 10, 60, 40, children);
    RECT frame{0, 0, look::kWidth, look::kHeight};
    constexpr DWORD kSamplerStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    AdjustWindowRectEx(&frame, kSamplerStyle, FALSE, 0);
    sampler = CreateWindowEx(0, SamplerClass(), "GDI sampler", kSamplerStyle, 680, 10, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(active);
  }
  ~FramesScene()
  {
    for (HWND w : {active, inactive, tool, dialog, children, sampler})
      DestroyWindow(w);
    DestroyIcon(icon);
  }
  FramesScene(const FramesScene&) = delete;
  FramesScene& operator=(const FramesScene&) = delete;

  // The part of the screen the look shows.
  RECT LookArea() const
  {
    RECT r;
    GetWindowRect(sampler, &r);
    return {0, 0, r.right + 10, std::max<LONG>(560, r.bottom + 10)};
  }
  // The sampler's client area on the screen.
  RECT SamplerArea() const
  {
    RECT client;
    GetClientRect(sampler, &client);
    POINT origin{0, 0};
    ClientToScreen(sampler, &origin);
    OffsetRect(&client, origin.x, origin.y);
    return client;
  }
};

} // namespace win_test
