#include "model/MaskList.h"
#include "model/TextureList.h"

#include "imaging/core/ImageFile.h"
#include "resources/ResourceIds.h"

#include <memory>

void MaskList::Load(const std::string& folder, bool recursive, bool startLoader)
{
  RemoveAll();
  AddFolder(folder, recursive, startLoader);
}

void TextureList::Load(const std::string& folder, bool recursive, bool startLoader)
{
  RemoveAll();
  auto none = std::make_unique<ImageItem>(std::string(), "No Texture", "No Texture", 0);
  // Loaded already, so the loader passes it by: a picture that cannot be had
  // leaves the item empty rather than removed.
  none->loaded = true;
  LoadPngResource(none->picture, IDP_NO_TEXTURE).GetCode();
  AppendItem(std::move(none));
  AddFolder(folder, recursive, startLoader);
}
