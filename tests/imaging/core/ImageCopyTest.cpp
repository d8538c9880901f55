/*
 * Checks pixel copying between images, by CopyImagePixels for whole images and by CopyRawFrom for
 * rectangles, with CanCopyRaw asked beforehand whether the raw route is open. The tests paint
 * stored bytes, copy, and then compare the stored rows, so changes to neighbouring pixels or
 * padding show up as well as wrong pixels. Images made by ShareRect write into their parent, which
 * is why results are read from the parent. Where a format view is set, it is taken off again
 * before stored bytes are compared. Mismatches come back as codes, while a failed row lock arrives
 * as a CBException.
 */
#include "imaging/core/Image.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using imaging_test::Make;
using imaging_test::Row;
using imaging_test::RowOf;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// Unsigned, like the 0u that stands for success in these checks.
constexpr auto k101 = static_cast<std::uint32_t>(kErrInvalidArgument);

// Fills every storage byte of every row (padding included) with `value`, or
// with a pattern that differs per row and column when value is negative.
void Paint(Image& image, int rowBytes, int value)
{
  // Only the first rowBytes bytes of a row are written, so a caller that wants padding covered has
  // to pass the padded size. The pattern wraps at 256; row 1, byte 2 gets 31 + 14 + 1 = 46.
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = Row(image, y);
    for (int i = 0; i < rowBytes; ++i)
      row[i] = static_cast<std::uint8_t>(value >= 0 ? value : 31 * y + 7 * i + 1);
  }
}

// ---------------------------------------------------------------------------
// Sub-byte copies

TEST(ImageCopy, SubByteCopiesChangeExactlyTheImagesBits)
{
  struct Case {
    const char* what;
    std::int32_t format;
    int left;
    int width;
    Bytes changed; // the bits of the first row bytes that belong to the image
  };
  // The leftmost pixel sits in the highest bits. Ten 1-bit pixels from x 3 take the low five bits
  // of byte 0 (0x1F) and the high five of byte 1 (0xF8); two nibbles from x 1 take the low half of
  // byte 0 and the high half of byte 1.
  const Case cases[] = {
      {"10 pixels at x offset 3", PF::Indexed1, 3, 10, {0x1F, 0xF8, 0x00, 0x00}},
      {"10 pixels at x offset 0", PF::Indexed1, 0, 10, {0xFF, 0xC0, 0x00, 0x00}},
      {"3 pixels inside one byte", PF::Indexed1, 1, 3, {0x70, 0x00, 0x00, 0x00}},
      {"ending on a byte boundary", PF::Indexed1, 3, 13, {0x1F, 0xFF, 0x00, 0x00}},
      {"nibbles at x offset 1", PF::Indexed4, 1, 2, {0x0F, 0xF0, 0x00, 0x00}},
      {"nibbles across bytes", PF::Indexed4, 3, 4, {0x00, 0x0F, 0xFF, 0xF0}},
  };
  for (const Case& c : cases) {
    // Both directions are needed: copying ones over zeros would not reveal a copy that can only
    // set bits, and zeros over ones would not reveal one that can only clear them.
    for (int direction = 0; direction < 2; ++direction) {
      SCOPED_TRACE(testing::Message() << c.what << (direction ? ", clearing" : ", setting"));
      const int sourceFill = direction ? 0x00 : 0xFF;
      Image sourceParent = Make(c.format, 16, 2);
      Image destinationParent = Make(c.format, 16, 2);
      Paint(sourceParent, 4, sourceFill);
      Paint(destinationParent, 4, 0xFF - sourceFill);
      Image source, destination;
      // The right edge is exclusive, so left 3 and width 10 share pixels 3 to 12.
      ASSERT_EQ(source.ShareRect(sourceParent, c.left, 0, c.left + c.width, 2, false).GetCode(), 0u);
      ASSERT_EQ(destination.ShareRect(destinationParent, c.left, 0, c.left + c.width, 2, false).GetCode(), 0u);

      EXPECT_TRUE(destination.CanCopyRaw(source, nullptr, nullptr));
      ASSERT_EQ(CopyImagePixels(destination, source).GetCode(), 0u);
      for (int y = 0; y < 2; ++y) {
        // When clearing, the destination starts as all ones and only the masked bits drop to 0,
        // hence the complement: 0x1F becomes 0xE0. Comparing the parent's bytes proves that the
        // bits beside the shared rectangle survived.
        Bytes expected(4);
        for (int i = 0; i < 4; ++i)
          expected[i] = static_cast<std::uint8_t>(direction ? ~c.changed[i] : c.changed[i]);
        EXPECT_EQ(RowOf(destinationParent, y, 4), expected) << "row " << y;
      }
    }
  }
}

TEST(ImageCopy, RectanglesOfSubBytePixelsMustAgreeInsideTheirBytes)
{
  Image source = Make(PF::Indexed1, 32, 2);
  Image destination = Make(PF::Indexed1, 32, 2);
  Paint(source, 4, 0xFF);
  const RECT from{3, 1, 9, 2};
  // Six pixels from x 19 fill the last five bits of byte 2 (0x1F) and the first bit of byte 3
  // (0x80). The rows differ too: source row 1 lands in destination row 0, and row 1 must stay
  // zero.
  const RECT to{19, 0, 25, 1}; // 19 and 3 share their place in a byte
  ASSERT_EQ(destination.CopyRawFrom(source, &from, &to).GetCode(), 0u);
  EXPECT_EQ(RowOf(destination, 0, 4), (Bytes{0x00, 0x00, 0x1F, 0x80}));
  EXPECT_EQ(RowOf(destination, 1, 4), (Bytes{0x00, 0x00, 0x00, 0x00}));

  // Same size as the source rectangle and inside the image, so the only thing wrong is the bit
  // position: 20 % 8 is 4, while 3 % 8 is 3.
  const RECT misplaced{20, 0, 26, 1};
  EXPECT_FALSE(destination.CanCopyRaw(source, &from, &misplaced));
  EXPECT_EQ(destination.CopyRawFrom(source, &from, &misplaced).GetCode(), k101);
}

// ---------------------------------------------------------------------------
// Whole-byte copies

TEST(ImageCopy, WholeBytePixelsOfContiguousAndPaddedRows)
{
  struct Case {
    std::int32_t format;
    int width;
    int rowBytes;
  };
  const Case cases[] = {
      {PF::Bgr24, 4, 12},      // rows follow each other: one block move
      {PF::Bgr24, 5, 15},      // padded rows: row by row
      {PF::GreyAlpha16, 3, 6}, // padded
      {PF::Bgra32, 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " width " << c.width);
    Image source = Make(c.format, c.width, 3);
    Image destination = Make(c.format, c.width, 3);
    Paint(source, c.rowBytes, -1);
    // Rounds the row up to a multiple of four, 15 to 16 and 6 to 8, so that the destination's
    // padding holds 0xEE too. The source's padding is left unpainted; a copy that dragged it along
    // would overwrite the marker.
    Paint(destination, (c.rowBytes + 3) / 4 * 4, 0xEE);
    ASSERT_EQ(CopyImagePixels(destination, source).GetCode(), 0u);
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(RowOf(destination, y, c.rowBytes), RowOf(source, y, c.rowBytes)) << y;
      // Does nothing for the 12-byte rows, which have no padding.
      for (int pad = c.rowBytes; pad < (c.rowBytes + 3) / 4 * 4; ++pad)
        EXPECT_EQ(Row(destination, y)[pad], 0xEE) << "padding is not the image's";
    }
  }
}

TEST(ImageCopy, RawCopyBetweenRectangles)
{
  Image source = Make(PF::Bgr24, 6, 4);
  Image destination = Make(PF::Bgr24, 6, 4);
  Paint(source, 18, -1);
  const RECT from{1, 1, 3, 3};
  const RECT to{3, 0, 5, 2};
  ASSERT_EQ(destination.CopyRawFrom(source, &from, &to).GetCode(), 0u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The copy moves pixels two to the right and one up, so destination (3, 0) must equal source
      // (1, 1), found at bytes 3 to 5 of source row 1. Pixels outside the target keep the zeros
      // they started with.
      const bool inside = x >= 3 && x < 5 && y < 2;
      const Bytes got(Row(destination, y) + 3 * x, Row(destination, y) + 3 * x + 3);
      const Bytes want =
          inside ? Bytes(Row(source, y + 1) + 3 * (x - 2), Row(source, y + 1) + 3 * (x - 1)) : Bytes(3, 0);
      EXPECT_EQ(got, want) << x << "," << y;
    }
  }

  // A missing rectangle is the whole of that image.
  Image small = Make(PF::Bgr24, 2, 2);
  // Works because the 2 by 2 source rectangle matches the whole of the small image; sizes must
  // agree here too.
  ASSERT_EQ(small.CopyRawFrom(source, &from, nullptr).GetCode(), 0u);
  EXPECT_EQ(RowOf(small, 0, 6), Bytes(Row(source, 1) + 3, Row(source, 1) + 9));

  struct Refusal {
    const char* what;
    RECT from;
    RECT to;
  };
  // One rule is broken per entry. The inside-out pair is identical on both sides, so comparing
  // sizes alone would let it through: its width is 0 - 2 = -2.
  const Refusal refusals[] = {
      {"source rectangle leaves the source", {5, 0, 7, 2}, {0, 0, 2, 2}},
      {"destination rectangle leaves the destination", {0, 0, 2, 2}, {0, 3, 2, 5}},
      {"sizes differ", {0, 0, 2, 2}, {0, 0, 3, 2}},
      {"inside out", {2, 0, 0, 2}, {2, 0, 0, 2}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(destination.CanCopyRaw(source, &r.from, &r.to));
    EXPECT_EQ(destination.CopyRawFrom(source, &r.from, &r.to).GetCode(), k101);
  }
}

// ---------------------------------------------------------------------------
// Copies through views and refusals

TEST(ImageCopy, CopyThroughAView)
{
  Image bgr = Make(PF::Bgr24, 2, 2);
  Image bgra = Make(PF::Bgra32, 2, 2);
  Paint(bgra, 8, -1);
  EXPECT_EQ(CopyImagePixels(bgr, bgra).GetCode(), k101) << "visible formats differ";

  // Now both images show Bgra32, so the copy is accepted, yet one still stores three bytes a pixel
  // and the other four. That rules out a raw byte copy, and the pixels have to be converted
  // through the view.
  ASSERT_EQ(bgr.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  EXPECT_FALSE(bgr.CanCopyRaw(bgra, nullptr, nullptr));
  ASSERT_EQ(CopyImagePixels(bgr, bgra).GetCode(), 0u);
  // Without the view the rows are read as stored, three bytes a pixel. The comparison below steps
  // through the source by four and leaves out its alpha byte.
  ASSERT_EQ(bgr.ViewAsFormat(PF::None, kViewReadWrite).GetCode(), 0u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(Bytes(Row(bgr, y) + 3 * x, Row(bgr, y) + 3 * x + 3),
                Bytes(Row(bgra, y) + 4 * x, Row(bgra, y) + 4 * x + 3));
}

TEST(ImageCopy, CopyOntoAnImageSharingTheSamePixelsChangesNothing)
{
  Image original = Make(PF::Bgr24, 5, 3);
  Paint(original, 15, -1);
  const Bytes before = RowOf(original, 1, 15);

  // Assigning an image shares its pixel memory, so source and destination are the same bytes here.
  Image shared = original;
  ASSERT_EQ(CopyImagePixels(shared, original).GetCode(), 0u);
  EXPECT_EQ(RowOf(original, 1, 15), before);

  // With views on both sides the raw path is closed; the shared memory is
  // recognised and left alone.
  ASSERT_EQ(original.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  // The view is set on both images, so the visible formats agree and the copy is not refused for a
  // mismatch.
  ASSERT_EQ(shared.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  ASSERT_EQ(CopyImagePixels(shared, original).GetCode(), 0u);
  ASSERT_EQ(original.ViewAsFormat(PF::None, kViewReadWrite).GetCode(), 0u);
  EXPECT_EQ(RowOf(original, 1, 15), before);
}

TEST(ImageCopy, MismatchedImagesAre101)
{
  Image parent = Make(PF::Indexed1, 32, 4);
  struct Case {
    const char* what;
    Image destination;
    Image source;
  };
  // Both are ten pixels wide and four high in the same format. They differ only in where they
  // start within a byte, 3 against 8 % 8 = 0.
  Image shifted, straight;
  ASSERT_EQ(shifted.ShareRect(parent, 3, 0, 13, 4, false).GetCode(), 0u);
  ASSERT_EQ(straight.ShareRect(parent, 8, 0, 18, 4, false).GetCode(), 0u);
  std::vector<Case> cases;
  cases.push_back({"widths differ", Make(PF::Grey8, 4, 4), Make(PF::Grey8, 5, 4)});
  cases.push_back({"heights differ", Make(PF::Grey8, 4, 4), Make(PF::Grey8, 4, 3)});
  // Both formats take one byte a pixel, so equal storage size does not make them interchangeable.
  cases.push_back({"formats differ", Make(PF::Grey8, 4, 4), Make(PF::Indexed8, 4, 4)});
  cases.push_back({"x offsets differ", straight, shifted});
  cases.push_back({"both empty", Image(), Image()});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CopyImagePixels(c.destination, c.source).GetCode(), k101);
  }
}

TEST(ImageCopy, ALockFailureIsThrownAndGivesTheDestinationRowBack)
{
  Image destination = Make(PF::Bgr24, 4, 2);
  Image source = Make(PF::Bgr24, 4, 2);
  // Views on both sides close the raw path, which forces the copy to lock rows and so to meet the
  // failure set up below.
  ASSERT_EQ(destination.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  ASSERT_EQ(source.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  // The source's row 0 is out over another span, so locking it whole fails.
  std::uint8_t* row = nullptr;
  ASSERT_EQ(source.LockRow(&row, 0, 1, 1).GetCode(), 0u);
  try {
    // Unlike the mismatches above, this failure is thrown and not returned, so reaching the next
    // statement is itself an error.
    CopyImagePixels(destination, source);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), k101);
  }
  // Ends the lock taken by the test itself, since the failed copy did not own it.
  source.UnlockRow(0);
  // Row 0 of the destination is not left locked: another span can be locked.
  EXPECT_EQ(destination.LockRow(&row, 0, 1, 2).GetCode(), 0u);
  destination.UnlockRow(0);
}

} // namespace
