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

  // The file's icon as the shell shows it (open state), or null; the caller
  // destroys it.
  HICON GetIcon() const;

  // The user's turn by `degrees` (90 clockwise, 270 counter-clockwise): from
  // then on the rotation is the user's, and the file's camera orientation is
  // no longer taken.
  void Turn(int degrees);
  // Called where the file is read for the first time: while the camera's
  // orientation is still to be taken, the rotation becomes the one the EXIF
  // orientation in `info` asks for. Once only.
  void TakeCameraOrientation(const ImageFileInfo& info);
  // The clockwise rotation that shows a picture with this EXIF orientation
  // upright: 3 half a turn, 6 a quarter, 8 three quarters. 0 for 1, for 0 (no
  // tag) and for the mirrored orientations, which a rotation cannot express.
  static int RotationOfOrientation(int orientation);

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
  // Degrees clockwise, a multiple of 90. The user's turns go through Turn.
  int rotation = 0;
  // The rotation is to come from the file's camera orientation when the file
  // is first read: set for pictures added from the file system, until the
  // orientation is taken or the user turns the item.
  bool cameraOrientationPending = false;
  ImageFileInfo fileInfo;

private:
  std::uint64_t serial_;
};
