// The web page control as the page font and colour page shows it: the
// program's sample page (resource 219) in a CHTMLCtrl over a placeholder,
// and beside it a page of our own, taller than its control, scrolled by a
// wheel turn with a link under the pointer. Rendered headless into
// look/web-page.png and read back from an X server into
// look/web-page-x11.png.
#pragma once

#include "platform/afx/Wnd.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/toolkit/HtmlCtrl.h"

#include <cstdint>
#include <optional>

namespace web_page_scene {

// Lists, a table, preformatted text and links, taller than 200 pixels at a
// width of 320.
constexpr char kTallPage[] = R"html(<html><head><style>
body { font-family: sans-serif; font-size: 13px; color: #202020; }
h3 { color: #2a4a7a; }
a:link { color: #0000ee; }
a:hover { color: #c00000; }
table { border-collapse: collapse; }
td, th { border: 1px solid #a0a8c0; padding: 2px 6px; }
th { background-color: #dde4f0; }
</style></head><body>
<h3>Before the gallery run</h3>
<ol><li>Choose a template</li><li>Write the titles</li><li>Pick the output folder</li></ol>
<ul><li>Thumbnails of <b>120</b> pixels</li><li>Images of <i>800</i> pixels</li>
<li><a href="#steps">The steps below</a></li></ul>
<table><tr><th>Step</th><th>Time</th></tr><tr><td>Thumbnails</td><td>2 s</td></tr>
<tr><td>Images</td><td>9 s</td></tr></table>
<pre>index.html
Thumbs/
Images/</pre>
<hr>
<p><u>Underlined</u> words and <a href="#more">a link of two words</a>.</p>
</body></html>)html";

// The colours of the tall page's links at rest and hovered.
constexpr COLORREF kLinkColour = RGB(0, 0, 0xEE);
constexpr COLORREF kHoverColour = RGB(0xC0, 0, 0);

inline void Pump()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// A static placeholder of a dialog template, as the control replaces it.
inline HWND MakePlaceholder(HWND dialog, int id, const RECT& r)
{
  return CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, dialog, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                        nullptr);
}

// The first pixel of `colour` in a window's picture, in client coordinates
// of a window without a frame.
inline std::optional<POINT> FindColour(HWND window, COLORREF colour)
{
  const win::Picture picture = win::RenderWindow(window);
  const std::uint32_t word = static_cast<std::uint32_t>(GetRValue(colour)) << 16 |
                             static_cast<std::uint32_t>(GetGValue(colour)) << 8 | GetBValue(colour);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if ((picture.pixels[static_cast<std::size_t>(y) * picture.width + x] & 0xFFFFFF) == word)
        return POINT{x, y};
  return std::nullopt;
}

struct WebPageScene {
  static constexpr int kSampleId = 1238;
  static constexpr int kTallId = 1239;
  static constexpr RECT kSampleRect{12, 12, 332, 212};
  static constexpr RECT kTallRect{344, 12, 664, 212};
  // The dialog's client area, at (40, 40) on the screen.
  static constexpr SIZE kClient{676, 224};
  static constexpr POINT kAt{40, 40};

  CWnd dialog;
  CHTMLCtrl sample;
  CHTMLCtrl tall;

  WebPageScene()
  {
    RegisterProgramResources();
    LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    RECT frame{0, 0, kClient.cx, kClient.cy};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    dialog.CreateEx(WS_EX_DLGMODALFRAME, windowClass, "Page Font and Color", style, kAt.x, kAt.y,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr);
    MakePlaceholder(dialog.m_hWnd, kSampleId, kSampleRect);
    MakePlaceholder(dialog.m_hWnd, kTallId, kTallRect);
    CString text;
    LoadHtmlResourceText(IDH_CSS_SAMPLE, text, false);
    sample.SetHtmlText(text, false);
    sample.CreateOverPlaceholder(kSampleId, &dialog);
    tall.CreateOverPlaceholder(kTallId, &dialog);
    tall.SetHtmlText(kTallPage, false);
    SetActiveWindow(dialog.m_hWnd);
    Pump();
  }
  // The part of the screen the look shows: the window.
  RECT LookArea() const
  {
    RECT area{};
    GetWindowRect(dialog.m_hWnd, &area);
    return area;
  }

  ~WebPageScene()
  {
    dialog.DestroyWindow();
    Pump();
  }
  WebPageScene(const WebPageScene&) = delete;
  WebPageScene& operator=(const WebPageScene&) = delete;

  // One notch of the wheel down the tall page.
  void Scroll()
  {
    tall.SetFocus();
    win::InjectMouseWheel(-WHEEL_DELTA);
    Pump();
    tall.UpdateWindow();
  }

  // A screen point on the first link of the tall page in view.
  std::optional<POINT> LinkPoint() const
  {
    std::optional<POINT> at = FindColour(tall.m_hWnd, kLinkColour);
    if (at)
      ClientToScreen(tall.m_hWnd, &*at);
    return at;
  }

  void Hover(POINT screen)
  {
    win::InjectMouseMove(screen);
    Pump();
    tall.UpdateWindow();
  }
};

} // namespace web_page_scene
