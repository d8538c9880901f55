// An item's icon is the shell's icon of its file, a new one each time, which
// the caller owns and destroys.
#include "model/ImageCollection.h"
#include "model/ImageItem.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Icons.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageItemIcon, EachCallHandsOutAnIconOfItsOwnThatTheCallerDestroys)
{
  ImageCollection list;
  ASSERT_NE(list.AddFile("/photos/beach.jpg", "", 0), nullptr);
  ASSERT_NE(list.AddFile("/photos/no such folder/x.png", "", 0), nullptr);
  for (int i = 0; i < list.Count(); ++i) {
    HICON first = list.GetIcon(i);
    HICON second = list.GetIcon(i);
    ASSERT_NE(first, nullptr) << i;
    ASSERT_NE(second, nullptr) << i;
    EXPECT_NE(first, second) << i;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(first, &info)) << i;
    EXPECT_TRUE(info.fIcon) << i;
    if (info.hbmColor)
      DeleteObject(info.hbmColor);
    if (info.hbmMask)
      DeleteObject(info.hbmMask);
    // Shared icons refuse to be destroyed; these are the caller's.
    EXPECT_TRUE(DestroyIcon(first)) << i;
    EXPECT_FALSE(DestroyIcon(first)) << i;
    EXPECT_TRUE(DestroyIcon(second)) << i;
  }
}

TEST(ImageItemIcon, NoIconOutsideTheList)
{
  ImageCollection list;
  ASSERT_NE(list.AddFile("/photos/beach.jpg", "", 0), nullptr);
  EXPECT_EQ(list.GetIcon(-1), nullptr);
  EXPECT_EQ(list.GetIcon(1), nullptr);
}

} // namespace
