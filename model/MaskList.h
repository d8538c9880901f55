// The pictures the mask page offers: the program's masks folder, shown with
// small thumbnails, neither reordered nor opened.
#pragma once

#include "model/ImageCollection.h"

class MaskList : public ImageCollection {
public:
  SIZE GetThumbnailSize() override { return SIZE{80, 60}; }
  bool CanReorder() override { return false; }
  bool MoveItems(std::vector<int>&, int) override { return false; }
  void OpenItem(int) override {}

  // Empties the list, then adds the folder.
  void Load(const std::string& folder, bool recursive, bool startLoader);
};
