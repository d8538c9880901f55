// A host that shows a picture at its natural size: centred (alignment 2) or
// at the top-left corner (0 and 1), cut by the window's edges.
#pragma once

#include "imaging/core/Image.h"
#include "ui/toolkit/HostWnd.h"

class CPictureHostWnd : public CHostWnd {
public:
  // Loads the bitmap resource into the picture and answers the loader's
  // result; nothing is repainted. A failure leaves the picture empty.
  ErrorResult LoadBitmapResource(UINT id);
  // Shares the image's pixels; when the window exists the parent repaints
  // under it and the host repaints at once. Always succeeds.
  ErrorResult SetImage(const Image& image);
  const Image& GetImage() const { return m_image; }

  void Draw(CDC* dc) override;

private:
  Image m_image;
};
