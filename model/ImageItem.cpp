/*
 * Gives each picture item its serial number, shell icon and rotation; a pending flag decides
 * whether the camera's orientation may still set the rotation.
 */
#include "model/ImageItem.h"

#include "platform/gdi/Icons.h"

#include <atomic>
#include <utility>

namespace {

// Relaxed order is enough, as only uniqueness matters.
std::atomic<std::uint64_t> gNextSerial{1};

} // namespace

ImageItem::ImageItem(std::string itemPath, std::string itemCaption, std::string itemTitle, int itemRotation)
    : path(std::move(itemPath)), caption(std::move(itemCaption)), title(std::move(itemTitle)), rotation(itemRotation),
      serial_(gNextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

ImageItem::~ImageItem() = default;

HICON ImageItem::GetIcon() const
{
  SHFILEINFO info{};
  if (!SHGetFileInfo(path.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_OPENICON))
    return nullptr;
  return info.hIcon;
}

void ImageItem::Turn(int degrees)
{
  // The second step brings a negative remainder into 0 to 359: 0 turned by -90 gives 270.
  rotation = ((rotation + degrees) % 360 + 360) % 360;
  cameraOrientationPending = false;
}

void ImageItem::TakeCameraOrientation(const ImageFileInfo& info)
{
  if (!cameraOrientationPending)
    return;
  cameraOrientationPending = false;
  // Without sections the orientation counts as 0, so the rotation becomes 0.
  rotation = RotationOfOrientation(info.sections ? info.sections->GetInfo().orientation : 0);
}

int ImageItem::RotationOfOrientation(int orientation)
{
  switch (orientation) {
  case 3:
    return 180;
  case 6:
    return 90;
  case 8:
    return 270;
  default:
    return 0;
  }
}
