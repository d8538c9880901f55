// A flat tool button showing a PNG picture over its parent's own background:
// the parent paints into the button's buffer, so patterns and gradients run
// on behind the picture. Hot and pressed add a framed warm gradient (pressed
// also multiplies the picture and moves it a pixel down and right); disabled
// shows the picture's luminosity faintly. Without a picture it is a themed
// button with its text.
#pragma once

#include "imaging/core/Image.h"
#include "ui/toolkit/ThemedButton.h"

class CImageButton : public CThemedButton {
public:
  CImageButton() = default;

  // Replaces the picture with the "PNGImage" resource `id`; on failure the
  // button has no picture. Returns the loader's result.
  ErrorResult LoadPngResource(unsigned id);
  // Stores the flag; when the window exists and there is a picture, makes
  // the button the picture plus the margins in size, its top-left corner
  // kept, without repainting.
  void SizeToImage(bool autoSize);

  const Image& GetImage() const { return m_image; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

protected:
  // The outline and, hot or pressed, the gradient inside it.
  void DrawFrame(HDC dc, const RECT& rect, int state, bool focus);
  // Blends the picture, centred, into `bitmap` (selected into `dc`) and
  // draws the result back.
  void DrawImage(HDC dc, HBITMAP bitmap, int state);

  Image m_image;
  bool m_autoSize = false;
  int m_marginX = 4;
  int m_marginY = 4;
};
