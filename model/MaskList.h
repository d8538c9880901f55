// The pictures the mask page offers: the program's masks folder.
#pragma once

#include "model/ChooserList.h"

class MaskList : public ChooserList {
public:
  // Empties the list, then adds the folder.
  void Load(const std::string& folder, bool recursive, bool startLoader);
};
