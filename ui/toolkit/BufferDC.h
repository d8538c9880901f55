// A DC that draws off-screen and shows the result in one blit when it goes:
// a memory DC in the target's coordinates over a bitmap of the rectangle, so
// that only the rectangle is drawn. Every drawing call of the object, the
// text calls included, lands in the bitmap.
#pragma once

#include "platform/afx/Dc.h"

class CBufferDC : public CDC {
public:
  // An empty rectangle stands for the target's clip box.
  CBufferDC(HDC target, const RECT& rect);
  // Copies the rectangle to the same place of the target.
  ~CBufferDC() override;

  const RECT& GetRect() const { return m_rect; }

private:
  HDC m_target;
  RECT m_rect{};
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
};
