// One entry of a picture list: a file with its caption, title and rotation,
// and once the list's loader has been at it, its thumbnail-sized picture and
// what the reader reported about the file. Items belong to their list, which
// creates and deletes them; every field is read and written under the list's
// lock.
#pragma once

#include "imaging/core/Image.h"
#include "imaging/core/JpegSections.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <string>

class ImageItem {
public:
  ImageItem(std::string path, std::string caption, std::string title, int rotation);
  virtual ~ImageItem();
  ImageItem(const ImageItem&) = delete;
  ImageItem& operator=(const ImageItem&) = delete;

  // The file's icon from the desktop's file associations; the caller
  // destroys it. The platform offers no file icons yet: always null.
  HICON GetIcon() const;

  // Tells this item from every other item the process ever made, so a
  // background load finds the item it started on even when the list changed
  // meanwhile and a new item took the old one's address.
  std::uint64_t GetSerial() const { return serial_; }

  // The file fitted into the list's thumbnail box and turned by `rotation`;
  // empty until loaded (and after a failed load).
  Image picture;
  // Shown until `picture` is loaded; only preset items fill it.
  Image cachedImage;
  std::string path;
  // The file name, the part of the path after its last separator.
  std::string caption;
  // The caption unless a title was given.
  std::string title;
  // A load was attempted (successful or not).
  bool loaded = false;
  // Degrees, a multiple of 90.
  int rotation = 0;
  ImageFileInfo fileInfo;

private:
  std::uint64_t serial_;
};
