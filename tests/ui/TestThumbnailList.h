// A picture list for the grid's tests: any number of items that share a few
// dozen generated pictures (Bgr24 photos and Bgra32 pictures with soft-edged
// transparency, landscape and portrait, each fitted into the list's box),
// some of them not loaded, and a record of what the grid asked of it:
// RequestLoad, MoveItems and OpenItem. MoveItems moves and deletes as the
// image list does. The lock is a real recursive one, and the list counts
// pictures handed out while nobody held it.
#pragma once

#include "imaging/core/Image.h"
#include "model/ThumbnailListModel.h"
#include "platform/gdi/Icons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace ui_test {

// Pictures generated once per thumbnail box and shared by every list of
// that box.
class TestPictures {
public:
  static constexpr int kCount = 36;

  // Colour pictures, or with `masks` grey masks as the mask list shows.
  static const std::vector<std::unique_ptr<Image>>& For(SIZE box, bool masks = false)
  {
    static std::mutex guard;
    static std::map<std::tuple<int, int, bool>, std::vector<std::unique_ptr<Image>>> made;
    std::lock_guard<std::mutex> hold(guard);
    auto& pictures = made[{box.cx, box.cy, masks}];
    if (pictures.empty()) {
      for (int k = 0; k < kCount; ++k)
        pictures.push_back(masks ? MakeMask(box, k) : Make(box, k));
    }
    return pictures;
  }

  // Mask k: a Grey8 picture of the box's size, white shapes with soft edges
  // on black: an ellipse, a rounded window, a soft vignette, by turns.
  static std::unique_ptr<Image> MakeMask(SIZE box, int k)
  {
    auto image = std::make_unique<Image>();
    image->CreateGrey8(box.cx, box.cy, nullptr).GetCode();
    const double w = box.cx;
    const double h = box.cy;
    for (int y = 0; y < box.cy; ++y) {
      std::uint8_t* row = nullptr;
      image->GetRow(&row, y).GetCode();
      for (int x = 0; x < box.cx; ++x) {
        const double u = (x + 0.5) / w * 2 - 1;
        const double v = (y + 0.5) / h * 2 - 1;
        double value = 0;
        switch (k % 3) {
        case 0: // ellipse
          value = (0.85 - std::sqrt(u * u + v * v)) * 20;
          break;
        case 1: { // rounded window
          const double dx = std::max(std::abs(u) - 0.55, 0.0);
          const double dy = std::max(std::abs(v) - 0.5, 0.0);
          value = (0.25 - std::sqrt(dx * dx + dy * dy)) * 25;
          break;
        }
        default: // vignette
          value = 1.2 - (u * u + v * v);
          break;
        }
        row[x] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 1.0) * 255);
      }
    }
    return image;
  }

  // Picture k: every fourth one Bgra32 with a transparent, soft-edged
  // corner; the others Bgr24. Their aspects run from 2:1 to 1:2.
  static std::unique_ptr<Image> Make(SIZE box, int k)
  {
    static const int kAspects[6][2] = {{4, 3}, {3, 4}, {1, 1}, {16, 9}, {2, 1}, {1, 2}};
    const int* aspect = kAspects[k % 6];
    int width = box.cx;
    int height = box.cx * aspect[1] / aspect[0];
    if (height > box.cy) {
      height = box.cy;
      width = std::max(1, box.cy * aspect[0] / aspect[1]);
    }
    auto image = std::make_unique<Image>();
    const bool alpha = k % 4 == 3;
    if (alpha)
      image->CreateBgra32(width, height, nullptr).GetCode();
    else
      image->CreateBgr24(width, height, nullptr).GetCode();
    const int channels = alpha ? 4 : 3;
    // A hue per picture, shaded across, with a disc.
    const double hue = k * 0.61;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = nullptr;
      image->GetRow(&row, y).GetCode();
      for (int x = 0; x < width; ++x) {
        const double u = static_cast<double>(x) / width;
        const double v = static_cast<double>(y) / height;
        const double dx = u - 0.6;
        const double dy = v - 0.4;
        const bool disc = dx * dx + dy * dy < 0.05;
        for (int c = 0; c < 3; ++c) {
          double value = 128 + 90 * std::sin(hue + c * 2.1 + u * 2.5) * (1.0 - 0.5 * v);
          if (disc)
            value = 240 - c * 50;
          row[x * channels + c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
        }
        if (alpha) {
          // Opaque but for a soft-edged hole around the top-left corner.
          const double r = std::sqrt(u * u + v * v);
          row[x * 4 + 3] = static_cast<std::uint8_t>(std::clamp((r - 0.35) * 1000.0, 0.0, 255.0));
        }
      }
    }
    return image;
  }
};

class TestThumbnailList : public ThumbnailListModel {
public:
  struct Item {
    // Which shared picture; -1 for an item whose picture never loads.
    int picture = 0;
    bool loaded = true;
    std::string caption;
    std::string path;
    std::string info;
    SIZE size{};
  };

  // `count` items; item i shows picture i mod kCount; every `unloadedEvery`
  // th item (from item unloadedEvery - 1 on; 0 for none) is not loaded.
  explicit TestThumbnailList(int count, SIZE box = {85, 85}, int unloadedEvery = 0, bool masks = false)
      : box_(box), masks_(masks)
  {
    for (int i = 0; i < count; ++i)
      items.push_back(MakeItem(i, unloadedEvery > 0 && i % unloadedEvery == unloadedEvery - 1));
  }

  Item MakeItem(int i, bool unloaded) const
  {
    Item item;
    item.picture = i % TestPictures::kCount;
    item.loaded = !unloaded;
    char name[64];
    std::snprintf(name, sizeof name, "Photo %04d.jpg", i);
    item.caption = name;
    item.path = std::string("/photos/") + name;
    const Image& picture = *TestPictures::For(box_, masks_)[static_cast<std::size_t>(item.picture)];
    item.size = SIZE{picture.GetWidth() * 40, picture.GetHeight() * 40};
    item.info = "<b>" + item.caption + "</b>\n" + std::to_string(item.size.cx) + "x" + std::to_string(item.size.cy) +
                " - True Color\nJPEG file";
    return item;
  }

  // Loads item i now, as a loader would have.
  void Load(int i)
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (i >= 0 && i < static_cast<int>(items.size()))
      items[static_cast<std::size_t>(i)].loaded = true;
  }

  int Count() override
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return static_cast<int>(items.size());
  }
  std::string GetCaption(int i) override { return Valid(i) ? items[static_cast<std::size_t>(i)].caption : ""; }
  Image* GetImage(int i) override
  {
    if (lockDepth_ == 0)
      ++unlockedPictureReads;
    if (!Valid(i) || !items[static_cast<std::size_t>(i)].loaded)
      return nullptr;
    const int picture = items[static_cast<std::size_t>(i)].picture;
    return picture < 0 ? &empty_ : TestPictures::For(box_, masks_)[static_cast<std::size_t>(picture)].get();
  }
  std::string GetInfoText(int i) override { return Valid(i) ? items[static_cast<std::size_t>(i)].info : ""; }
  SIZE GetThumbnailSize() override { return box_; }
  SIZE GetImageSize(int i) override { return Valid(i) ? items[static_cast<std::size_t>(i)].size : SIZE{}; }
  HICON GetIcon(int) override
  {
    ++iconsHandedOut;
    SHFILEINFO info{};
    SHGetFileInfo("/photos/any.jpg", 0, &info, sizeof info, SHGFI_ICON | SHGFI_OPENICON);
    return info.hIcon;
  }
  std::string GetPath(int i) override { return Valid(i) ? items[static_cast<std::size_t>(i)].path : ""; }
  std::string GetTitle(int i) override { return GetCaption(i); }
  bool LoadCachedItem(int) override { return false; }
  Image* GetCachedImage(int) override
  {
    if (lockDepth_ == 0)
      ++unlockedPictureReads;
    return nullptr;
  }
  void RequestLoad(int i) override { loadRequests.push_back(i); }
  void StopLoader() override { ++stops; }
  void SetNotifyWindow(HWND window) override { notifyWindow = window; }
  void Lock() override
  {
    lock_.lock();
    ++lockDepth_;
  }
  void Unlock() override
  {
    --lockDepth_;
    lock_.unlock();
  }
  bool CanReorder() override { return canReorder; }
  bool ShowsTooltips() override { return showsTooltips; }
  bool MoveItems(std::vector<int>& indices, int target) override
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    moves.emplace_back(indices, target);
    if (!canReorder)
      return false;
    const int count = static_cast<int>(items.size());
    std::vector<int> valid;
    for (int index : indices) {
      if (index >= 0 && index < count && (valid.empty() || index > valid.back()))
        valid.push_back(index);
    }
    if (target == -1) {
      for (auto index = valid.rbegin(); index != valid.rend(); ++index)
        items.erase(items.begin() + *index);
      return !indices.empty();
    }
    target = std::clamp(target, 0, count);
    std::vector<Item> moving;
    for (auto index = valid.rbegin(); index != valid.rend(); ++index) {
      moving.insert(moving.begin(), items[static_cast<std::size_t>(*index)]);
      items.erase(items.begin() + *index);
    }
    target -= static_cast<int>(std::count_if(valid.begin(), valid.end(), [target](int i) { return i < target; }));
    items.insert(items.begin() + target, moving.begin(), moving.end());
    indices.clear();
    for (std::size_t k = 0; k < moving.size(); ++k)
      indices.push_back(target + static_cast<int>(k));
    return true;
  }
  void OpenItem(int i) override { opened.push_back(i); }
  int LoadItem(int i) override
  {
    Load(i);
    return 0;
  }

  // Removes item i as the loader does with a file it cannot read, without
  // telling anyone.
  void RemoveSilently(int i)
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Valid(i))
      items.erase(items.begin() + i);
  }

  // The captions in order, to tell which items moved where.
  std::vector<std::string> Captions()
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<std::string> captions;
    for (const Item& item : items)
      captions.push_back(item.caption);
    return captions;
  }

  std::vector<Item> items;
  bool canReorder = true;
  bool showsTooltips = true;
  HWND notifyWindow = nullptr;

  std::vector<int> loadRequests;
  std::vector<std::pair<std::vector<int>, int>> moves;
  std::vector<int> opened;
  int stops = 0;
  int iconsHandedOut = 0;
  // GetImage or GetCachedImage answered while the lock was not held.
  int unlockedPictureReads = 0;

private:
  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(items.size()); }

  SIZE box_;
  bool masks_;
  std::recursive_mutex lock_;
  int lockDepth_ = 0;
  // What an item whose load failed shows: a picture object without pixels.
  Image empty_;
};

} // namespace ui_test
