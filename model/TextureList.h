// The pictures the frame page offers as textures: first "No Texture", then
// the program's textures folder, shown with small thumbnails, neither
// reordered nor opened.
#pragma once

#include "model/ImageCollection.h"

class TextureList : public ImageCollection {
public:
  SIZE GetThumbnailSize() override { return SIZE{80, 60}; }
  bool CanReorder() override { return false; }
  bool MoveItems(std::vector<int>&, int) override { return false; }
  void OpenItem(int) override {}

  // Empties the list, appends "No Texture" (empty path, loaded, the program's
  // picture 162), then adds the folder.
  void Load(const std::string& folder, bool recursive, bool startLoader);
};
