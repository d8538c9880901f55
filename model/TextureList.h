// The pictures the frame page offers as textures: first "No Texture", then
// the program's textures folder.
#pragma once

#include "model/ChooserList.h"

class TextureList : public ChooserList {
public:
  // Empties the list, appends "No Texture" (empty path, loaded, the program's
  // picture 162), then adds the folder.
  void Load(const std::string& folder, bool recursive, bool startLoader);
};
