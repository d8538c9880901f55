/*
 * Builds small images in memory and checks two questions asked of them: whether they count as
 * grey, and which palette index lies nearest a given colour. Null and empty images come first,
 * since they have answers of their own.
 */
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"

#include <gtest/gtest.h>

namespace {
RGBQUAD Rgb(int r, int g, int b)
{
  // RGBQUAD stores blue first, so the arguments are turned round: Rgb(255, 0, 0) becomes the bytes
  // 0, 0, 255, 0.
  return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0};
}
} // namespace

TEST(ImagePalette, GreyImagesAreThoseSeenAsGrey)
{
  EXPECT_FALSE(IsGreyImage(nullptr));
  Image empty;
  EXPECT_FALSE(IsGreyImage(&empty));
  for (std::int32_t format = 0; format <= 8; ++format) {
    Image image;
    ASSERT_TRUE(image.Create(4, 2, format, nullptr, nullptr, 0).Is(0)) << format;
    EXPECT_EQ(IsGreyImage(&image), format == PixelFormat::Grey8 || format == PixelFormat::GreyAlpha16) << format;
  }
  // The visible format decides, not the storage.
  Image colour;
  ASSERT_TRUE(colour.CreateBgr24(4, 2, nullptr).Is(0));
  ASSERT_TRUE(colour.ViewAsFormat(PixelFormat::Grey8, kViewReadOnly).Is(0));
  EXPECT_TRUE(IsGreyImage(&colour));
}

TEST(ImagePalette, NearestIndexComesFromTheImagesOwnPalette)
{
  // 101 is the failure and also a valid index: callers ask HasPixels first.
  EXPECT_EQ(FindNearestImagePaletteIndex(nullptr, 1, 2, 3), 101);
  Image empty;
  EXPECT_EQ(FindNearestImagePaletteIndex(&empty, 1, 2, 3), 101);

  Image bgr;
  ASSERT_TRUE(bgr.CreateBgr24(4, 2, nullptr).Is(0));
  // An image with pixels but no palette gives -1, which no palette index can equal.
  EXPECT_EQ(FindNearestImagePaletteIndex(&bgr, 1, 2, 3), -1);

  for (std::int32_t format : {PixelFormat::Grey8, PixelFormat::GreyAlpha16}) {
    Image grey;
    ASSERT_TRUE(grey.Create(4, 2, format, nullptr, nullptr, 0).Is(0));
    // 20 is the plain mean of 10, 20 and 30; a luma weighted 77:151:28 would give 18.
    EXPECT_EQ(FindNearestImagePaletteIndex(&grey, 10, 20, 30), 20) << format;
  }

  const RGBQUAD three[3] = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255)};
  Image indexed;
  ASSERT_TRUE(indexed.Create(4, 2, PixelFormat::Indexed8, nullptr, three, 3).Is(0));
  EXPECT_EQ(FindNearestImagePaletteIndex(&indexed, 200, 0, 10), 1);
  EXPECT_EQ(FindNearestImagePaletteIndex(&indexed, 10, 0, 200), 2);

  Image mono;
  ASSERT_TRUE(mono.Create(9, 2, PixelFormat::Indexed1, nullptr, nullptr, 0).Is(0));
  // The default palette is black, then white: 200 is 55 from white but 200 from black.
  EXPECT_EQ(FindNearestImagePaletteIndex(&mono, 200, 200, 200), 1);
  EXPECT_EQ(FindNearestImagePaletteIndex(&mono, 20, 20, 20), 0);
}
