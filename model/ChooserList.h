// What the mask and texture lists share: small thumbnails in a chooser that
// neither reorders, deletes nor opens its items. Both are refilled from
// their folder each time a chooser opens.
#pragma once

#include "model/ImageCollection.h"

class ChooserList : public ImageCollection {
public:
  // The loader asks for the thumbnail size: it ends before this part goes.
  ~ChooserList() override { StopLoader(); }

  SIZE GetThumbnailSize() override { return SIZE{80, 60}; }
  bool CanReorder() override { return false; }
  bool MoveItems(std::vector<int>&, int) override { return false; }
  void OpenItem(int) override {}

protected:
  // A frame or mask uses the file as it is stored, whatever its camera said.
  bool TakesCameraOrientations() const override { return false; }
};
