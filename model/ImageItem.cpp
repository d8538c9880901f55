#include "model/ImageItem.h"

#include <atomic>
#include <utility>

namespace {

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
  return nullptr;
}
