#include "imaging/pixel/QuarterTurn.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using imaging_test::PixelValue;
using imaging_test::SetPixelValue;

using PF = PixelFormat;

class QuarterTurnTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// --- Pixels as values, whatever their size ------------------------------------

// A value for each place, different for neighbours and spread over all bits.
std::uint32_t ValueAt(int x, int y, int bits)
{
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y + 1) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return bits >= 32 ? h : h & ((1u << bits) - 1);
}

Image MakeSource(std::int32_t format, int width, int height, int seed = 0)
{
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixelValue(image, x, y, ValueAt(x + seed, y, image.GetBitsPerPixel()));
  return image;
}

void FillAll(Image& image, std::uint32_t value)
{
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      SetPixelValue(image, x, y, value);
}

// --- The settings and where they send a pixel ---------------------------------

struct Place {
  int x, y;
};

struct Setting {
  const char* name;
  std::function<void(QuarterTurnOperation&)> set;
  // Where source pixel (x, y) of a w x h image lands.
  std::function<Place(int x, int y, int w, int h)> land;
  bool swapsSides;
};

const std::vector<Setting>& Settings()
{
  static const std::vector<Setting> settings = {
      {"angle 0", [](QuarterTurnOperation& q) { q.SetAngle(0); },
       [](int x, int y, int, int) {
         return Place{x, y};
       },
       false},
      {"angle 90 (counter-clockwise)", [](QuarterTurnOperation& q) { q.SetAngle(90); },
       [](int x, int y, int w, int) {
         return Place{y, w - 1 - x};
       },
       true},
      {"angle 180", [](QuarterTurnOperation& q) { q.SetAngle(180); },
       [](int x, int y, int w, int h) {
         return Place{w - 1 - x, h - 1 - y};
       },
       false},
      {"angle 270 (clockwise)", [](QuarterTurnOperation& q) { q.SetAngle(270); },
       [](int x, int y, int, int h) {
         return Place{h - 1 - y, x};
       },
       true},
      {"flip vertical", [](QuarterTurnOperation& q) { q.SetFlipVertical(); },
       [](int x, int y, int, int h) {
         return Place{x, h - 1 - y};
       },
       false},
      {"flip horizontal", [](QuarterTurnOperation& q) { q.SetFlipHorizontal(); },
       [](int x, int y, int w, int) {
         return Place{w - 1 - x, y};
       },
       false},
      {"transpose", [](QuarterTurnOperation& q) { q.SetMatrix(0, 0, 0, 1, 1, 0); },
       [](int x, int y, int, int) {
         return Place{y, x};
       },
       true},
      {"transpose across the other diagonal", [](QuarterTurnOperation& q) { q.SetMatrix(1, 1, 0, -1, -1, 0); },
       [](int x, int y, int w, int h) {
         return Place{h - 1 - y, w - 1 - x};
       },
       true},
  };
  return settings;
}

// Every source pixel is found where the setting sends it.
void ExpectLanded(Image& destination, Image& source, const Setting& s)
{
  const int w = source.GetWidth();
  const int h = source.GetHeight();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Place p = s.land(x, y, w, h);
      ASSERT_EQ(PixelValue(destination, p.x, p.y), PixelValue(source, x, y))
          << s.name << " source pixel " << x << "," << y;
    }
}

// --- Pixel maps ---------------------------------------------------------------

TEST_F(QuarterTurnTest, EverySettingMovesEveryPixelWhereItBelongsInEveryFormat)
{
  struct Case {
    std::int32_t format;
    int width, height;
  };
  const Case cases[] = {
      {PF::Grey8, 5, 3},
      {PF::GreyAlpha16, 4, 3},
      {PF::Bgr24, 3, 2},
      {PF::Bgr24, 7, 4},
      {PF::Bgra32, 4, 3},
      {PF::PremultipliedBgra32, 3, 5},
      {PF::Indexed8, 4, 3},
      {PF::IndexedAlpha16, 3, 4},
      {PF::Indexed1, 13, 5},
      {PF::Indexed1, 5, 11},
      {PF::Indexed1, 1, 9},
      {PF::Indexed4, 5, 3},
      {PF::Indexed4, 3, 7},
      {PF::Indexed4, 1, 1},
      // Larger than the blocks quarter turns work in, with ragged ends.
      {PF::Bgr24, 75, 141},
      {PF::Indexed1, 37, 133},
  };
  for (const Case& c : cases) {
    for (const Setting& s : Settings()) {
      SCOPED_TRACE(std::string(s.name) + " format " + std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                   std::to_string(c.height));
      Image source = MakeSource(c.format, c.width, c.height);
      Image destination;
      QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
      s.set(turn);
      ASSERT_EQ(turn.Run(destination, source).GetCode(), 0u);
      EXPECT_EQ(destination.GetViewFormat(), c.format);
      EXPECT_EQ(destination.GetWidth(), s.swapsSides ? c.height : c.width);
      EXPECT_EQ(destination.GetHeight(), s.swapsSides ? c.width : c.height);
      ExpectLanded(destination, source, s);
    }
  }
}

TEST_F(QuarterTurnTest, NamedCases)
{
  // Clockwise by 90 on 3 x 2: 2 x 3, with the source's bottom-left pixel at
  // the top left.
  Image source = MakeSource(PF::Bgr24, 3, 2);
  Image destination;
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  turn.SetAngleReversed(90);
  ASSERT_EQ(turn.Run(destination, source).GetCode(), 0u);
  EXPECT_EQ(destination.GetWidth(), 2);
  EXPECT_EQ(destination.GetHeight(), 3);
  EXPECT_EQ(PixelValue(destination, 0, 0), PixelValue(source, 0, 1));

  // A single pixel comes through every setting unchanged.
  for (const Setting& s : Settings()) {
    Image one = MakeSource(PF::Bgra32, 1, 1);
    Image out;
    s.set(turn);
    ASSERT_EQ(turn.Run(out, one).GetCode(), 0u) << s.name;
    EXPECT_EQ(PixelValue(out, 0, 0), PixelValue(one, 0, 0)) << s.name;
  }

  // An empty destination takes the turned size.
  Image large;
  ASSERT_EQ(large.Create(640, 480, PF::Grey8, nullptr, nullptr, 0).GetCode(), 0u);
  Image turned;
  turn.SetAngle(90);
  ASSERT_EQ(turn.Run(turned, large).GetCode(), 0u);
  EXPECT_EQ(turned.GetWidth(), 480);
  EXPECT_EQ(turned.GetHeight(), 640);
}

TEST_F(QuarterTurnTest, AnglesAndSettersChooseTheirRows)
{
  const auto matrix = [](const QuarterTurnOperation& q) {
    return std::vector<int>{q.GetReverseX(), q.GetReverseY(), q.GetM00(), q.GetM01(), q.GetM10(), q.GetM11()};
  };
  QuarterTurnOperation a(0, 0, 1, 0, 0, 1), b(0, 0, 1, 0, 0, 1);
  a.SetAngle(-90);
  b.SetAngle(270);
  EXPECT_EQ(matrix(a), matrix(b));
  EXPECT_EQ(matrix(b), (std::vector<int>{0, 1, 0, -1, 1, 0}));
  a.SetAngle(450);
  EXPECT_EQ(matrix(a), (std::vector<int>{1, 0, 0, 1, -1, 0}));
  a.SetAngle(-720);
  EXPECT_EQ(matrix(a), (std::vector<int>{0, 0, 1, 0, 0, 1}));
  a.SetAngleReversed(-180);
  EXPECT_EQ(matrix(a), (std::vector<int>{1, 1, -1, 0, 0, -1}));
  // Angles that are no multiple of 90 leave the setting as it was, the
  // extremes of int included.
  for (int odd : {45, -1, 91, INT_MAX, INT_MIN}) {
    a.SetAngle(odd);
    EXPECT_EQ(matrix(a), (std::vector<int>{1, 1, -1, 0, 0, -1})) << odd;
    a.SetAngleReversed(odd);
    EXPECT_EQ(matrix(a), (std::vector<int>{1, 1, -1, 0, 0, -1})) << odd;
  }
  // Setters replace, they do not combine.
  a.SetFlipVertical();
  a.SetFlipHorizontal();
  EXPECT_EQ(matrix(a), (std::vector<int>{1, 0, -1, 0, 0, 1}));
  // Reverse flags are kept as 0 or 1.
  a.SetMatrix(5, -3, 0, 1, -1, 0);
  EXPECT_EQ(matrix(a), (std::vector<int>{1, 1, 0, 1, -1, 0}));
  EXPECT_EQ(a.GetId(), kQuarterTurnOperationId);
  EXPECT_EQ(a.RequiredImages(), 1);
  EXPECT_EQ(a.GetCostPerPixel(), 60.0);
}

// --- Existing destinations ----------------------------------------------------

TEST_F(QuarterTurnTest, ALargerDestinationGetsTheTopLeftRectangleOnly)
{
  const Setting& turn90 = Settings()[1];
  Image source = MakeSource(PF::Bgr24, 3, 2);
  Image destination;
  ASSERT_EQ(destination.Create(4, 5, PF::Bgr24, nullptr, nullptr, 0).GetCode(), 0u);
  FillAll(destination, 0xABCDEF);
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  turn90.set(turn);
  ASSERT_EQ(turn.Run(destination, source).GetCode(), 0u);
  ExpectLanded(destination, source, turn90);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 4; ++x)
      if (x >= 2 || y >= 3) {
        EXPECT_EQ(PixelValue(destination, x, y), 0xABCDEFu) << x << "," << y;
      }
}

TEST_F(QuarterTurnTest, PackedImagesThatStartMidByteKeepTheirNeighbours)
{
  for (std::int32_t format : {PF::Indexed1, PF::Indexed4}) {
    for (const Setting& s : Settings()) {
      SCOPED_TRACE(std::string(s.name) + " format " + std::to_string(format));
      // The source is part of a wider image, starting at an odd column.
      Image sourceParent = MakeSource(format, 23, 9, 7);
      Image source;
      ASSERT_EQ(source.ShareRect(sourceParent, 3, 1, 14, 7, false).GetCode(), 0u); // 11 x 6
      // So is the destination, in an image whose other pixels must survive.
      Image parent;
      ASSERT_EQ(parent.Create(21, 15, format, nullptr, nullptr, 0).GetCode(), 0u);
      const std::uint32_t marker = format == PF::Indexed1 ? 1 : 9;
      FillAll(parent, marker);
      Image destination;
      const int w = s.swapsSides ? 6 : 11;
      const int h = s.swapsSides ? 11 : 6;
      ASSERT_EQ(destination.ShareRect(parent, 5, 2, 5 + w, 2 + h, false).GetCode(), 0u);
      if (format == PF::Indexed1)
        FillAll(destination, 0); // so that a pixel left unwritten shows

      QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
      s.set(turn);
      ASSERT_EQ(turn.Run(destination, source).GetCode(), 0u);
      ExpectLanded(destination, source, s);
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 21; ++x)
          if (x < 5 || x >= 5 + w || y < 2 || y >= 2 + h) {
            ASSERT_EQ(PixelValue(parent, x, y), marker) << x << "," << y;
          }
    }
  }
}

TEST_F(QuarterTurnTest, SourcesSeenInAnotherFormatAreTurnedAsSeen)
{
  Image source = MakeSource(PF::Bgra32, 5, 3);
  ASSERT_EQ(source.ViewAsFormat(PF::Bgr24, kViewReadOnly).GetCode(), 0u);
  for (const Setting& s : Settings()) {
    Image destination;
    QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
    s.set(turn);
    ASSERT_EQ(turn.Run(destination, source).GetCode(), 0u) << s.name;
    EXPECT_EQ(destination.GetStorageFormat(), PF::Bgra32) << s.name;
    ASSERT_EQ(destination.GetViewFormat(), PF::Bgr24) << s.name;
    ExpectLanded(destination, source, s);
  }
}

TEST_F(QuarterTurnTest, AnImageTurnedIntoItselfIsTurnedFromACopy)
{
  for (const Setting& s : Settings()) {
    Image image = MakeSource(PF::Bgr24, 4, 4);
    Image original = MakeSource(PF::Bgr24, 4, 4);
    QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
    s.set(turn);
    ASSERT_EQ(turn.Run(image, image).GetCode(), 0u) << s.name;
    ExpectLanded(image, original, s);
  }
  // Not square: the turned image does not fit itself.
  Image wide = MakeSource(PF::Grey8, 3, 2);
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  turn.SetAngle(90);
  EXPECT_EQ(turn.Run(wide, wide).GetCode(), kErrInvalidArgument);
}

// --- Refusals -----------------------------------------------------------------

TEST_F(QuarterTurnTest, BadArgumentsGive101AndTouchNothing)
{
  Image source = MakeSource(PF::Bgr24, 3, 2);
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);

  // Settings that are no turn or mirror, including ones whose flags match
  // their signs but whose output would be larger than the source can give.
  const std::vector<std::vector<int>> matrices = {
      {1, 0, 1, 0, 0, 1},  // reverse x with a forward step
      {0, 1, 1, 0, 0, 1},  // reverse y with a forward step
      {0, 0, -1, 0, 0, 1}, // backward step from the first column
      {1, 0, 1, 0, -1, 1}, // a row copy over width + height
      {0, 0, 0, 1, 0, 1},  // a gather over width + height rows
      {0, 0, 1, 1, 0, 0},  // both steps along one source axis
      {0, 0, 0, 0, 0, 0},  // nothing
      {0, 0, 2, 0, -1, 1}, // steps beyond one pixel
      {0, 0, 1, 0, 0, 2},
  };
  for (const std::vector<int>& m : matrices) {
    turn.SetMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    Image destination;
    EXPECT_EQ(turn.Run(destination, source).GetCode(), kErrInvalidArgument)
        << m[0] << m[1] << " " << m[2] << m[3] << m[4] << m[5];
    EXPECT_FALSE(destination.HasPixels());
  }

  turn.SetAngle(90);
  // No source, a source without pixels, no destination.
  {
    Image destination;
    OperationContext context;
    context.destination = &destination;
    EXPECT_EQ(turn.Apply(context), kErrInvalidArgument);
    Image empty;
    context.source = &empty;
    EXPECT_EQ(turn.Apply(context), kErrInvalidArgument);
    context.source = &source;
    context.destination = nullptr;
    EXPECT_EQ(turn.Apply(context), kErrInvalidArgument);
  }
  // Existing destinations in another format, or too small on either side.
  struct Existing {
    std::int32_t format;
    int width, height;
  };
  for (const Existing& e : {Existing{PF::Bgra32, 2, 3}, Existing{PF::Bgr24, 1, 3}, Existing{PF::Bgr24, 2, 2}}) {
    Image destination;
    ASSERT_EQ(destination.Create(e.width, e.height, e.format, nullptr, nullptr, 0).GetCode(), 0u);
    FillAll(destination, 0x55);
    EXPECT_EQ(turn.Run(destination, source).GetCode(), kErrInvalidArgument) << e.format;
    for (int y = 0; y < e.height; ++y)
      for (int x = 0; x < e.width; ++x)
        EXPECT_EQ(PixelValue(destination, x, y), 0x55u);
  }
  // A destination seen in the source's format, whatever its storage, is fine.
  Image viewed;
  ASSERT_EQ(viewed.Create(2, 3, PF::Bgra32, nullptr, nullptr, 0).GetCode(), 0u);
  ASSERT_EQ(viewed.ViewAsFormat(PF::Bgr24, kViewReadWrite).GetCode(), 0u);
  EXPECT_EQ(turn.Run(viewed, source).GetCode(), 0u);
}

// --- Cancelling ---------------------------------------------------------------

struct CancelAt {
  int calls = 0;
  int at = -1;
  static int Callback(ProgressContext& context)
  {
    auto* self = static_cast<CancelAt*>(context.GetUserWord1());
    return self->calls++ == self->at ? 1 : 0;
  }
};

TEST_F(QuarterTurnTest, CancellingKeepsTheRowsWrittenAndStops)
{
  // Tall outputs, so that stopping early leaves rows at the end untouched
  // however many rows are written together.
  for (int setting : {4, 1}) { // rows copied, columns gathered
    const Setting& s = Settings()[static_cast<std::size_t>(setting)];
    SCOPED_TRACE(s.name);
    const bool gathers = s.swapsSides;
    Image source = MakeSource(PF::Bgr24, gathers ? 200 : 3, gathers ? 3 : 200);
    Image destination;
    ASSERT_EQ(destination.Create(3, 200, PF::Bgr24, nullptr, nullptr, 0).GetCode(), 0u);
    FillAll(destination, 0x123456);

    ProgressContext root;
    CancelAt cancel;
    cancel.at = 2;
    root.SetUserWord1(&cancel);
    root.SetProgressCallback(&CancelAt::Callback);
    root.SetCancelCallback(&CancelAt::Callback);
    QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
    s.set(turn);
    turn.SetProgress(&root);
    EXPECT_EQ(turn.Run(destination, source).GetCode(), kErrCancelled);
    EXPECT_EQ(cancel.calls, 3); // asked no more after the cancel

    Image complete;
    turn.SetProgress(nullptr);
    ASSERT_EQ(turn.Run(complete, source).GetCode(), 0u);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 3; ++x) {
        if (y <= 2) {
          ASSERT_EQ(PixelValue(destination, x, y), PixelValue(complete, x, y)) << x << "," << y;
        } else if (!gathers || y == 199) {
          ASSERT_EQ(PixelValue(destination, x, y), 0x123456u) << x << "," << y;
        }
      }
  }
}

} // namespace
