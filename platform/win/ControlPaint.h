// Drawing shared by the layer's controls: the paint cycle with the control's
// font selected, one-pixel frames, and text that greys or embosses when the
// control is disabled.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"

#include <string>

namespace win {

// A control without a font of its own draws in the system font.
HFONT ControlFont(HFONT font);

// BeginPaint with the font selected into the DC; EndPaint when it goes.
class ControlPaint {
public:
  ControlPaint(HWND window, HFONT font);
  ~ControlPaint();
  ControlPaint(const ControlPaint&) = delete;
  ControlPaint& operator=(const ControlPaint&) = delete;

  HDC Dc() const { return paint_.hdc; }
  const RECT& Client() const { return client_; }

private:
  HWND window_;
  PAINTSTRUCT paint_{};
  RECT client_{};
  HGDIOBJ oldFont_ = nullptr;
};

// A one-pixel frame in a system colour just inside `rect`.
void FrameBox(HDC dc, const RECT& rect, int colour);

enum class TextLook { Normal, Grey, Embossed };
// Text over what is there (the caller filled the background), in the DC's
// text colour, or greyed, or embossed in the 3-D highlight and shadow.
void DrawControlText(HDC dc, const std::string& text, RECT rect, UINT format, TextLook look);

// The window's text as WM_GETTEXT gives it.
std::string ControlText(HWND window);

} // namespace win
