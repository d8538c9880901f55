// The batch chain end to end: pictures written to a folder are loaded, turned,
// fitted, watermarked, given a drop shadow, flattened and saved through the
// job runner, as a batch run does, in each output format. The files are read
// back and checked at spots whose colour the chain decides: the background
// where nothing else reaches, the watermark where it was placed, the red
// corner of each picture where its turn put it, the shadow where it falls.
#include "commands/FlattenCommand.h"
#include "commands/JobRunner.h"
#include "commands/LoadCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ProcessingContext.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/TempFolder.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FakeModelServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using commands_test::FakeModelServices;
using commands_test::SettingsStore;

struct Rgb {
  int r;
  int g;
  int b;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb kSlate{90, 120, 150};
constexpr Rgb kRed{230, 20, 20};
constexpr Rgb kMagenta{255, 0, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kCream{250, 240, 200};
constexpr COLORREF kCreamColorRef = RGB(250, 240, 200);

// The pictures are 320 x 240 and the chain fits them into 160 x 160, so every
// picture is halved. The red square is the turned pictures' landmark.
constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 240;
constexpr int kBox = 160;
constexpr int kRedSide = 32;
// The watermark: its left half opaque green, its right half fully
// transparent magenta, placed bottom right, 4 pixels in from the right and
// 2 up from the bottom, at full opacity.
constexpr int kMarkerWidth = 40;
constexpr int kMarkerHeight = 20;
constexpr int kMarkerRightInset = 4;
constexpr int kMarkerBottomInset = 2;
// The shadow: 45 degrees, 8 pixels away, blurred over 8, at 75 %; that
// offsets it by 6 pixels each way and adds a 10-pixel margin on every side.
constexpr int kMargin = 10;

class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("chain") {}
};

void Put(std::uint8_t* pixel, const Rgb& c, int alpha, bool withAlpha)
{
  pixel[0] = static_cast<std::uint8_t>(c.b);
  pixel[1] = static_cast<std::uint8_t>(c.g);
  pixel[2] = static_cast<std::uint8_t>(c.r);
  if (withAlpha)
    pixel[3] = static_cast<std::uint8_t>(alpha);
}

// Slate with a red square in the top-left corner. With `transparentBottom`
// the lower half is transparent, magenta underneath, which must never show.
Image MakePicture(bool transparentBottom)
{
  Image picture;
  const ErrorResult made = transparentBottom ? picture.CreateBgra32(kSourceWidth, kSourceHeight, nullptr)
                                             : picture.CreateBgr24(kSourceWidth, kSourceHeight, nullptr);
  if (made.GetCode() != 0)
    throw std::runtime_error("cannot make a test picture");
  const int bytes = transparentBottom ? 4 : 3;
  for (int y = 0; y < kSourceHeight; ++y) {
    std::uint8_t* row = nullptr;
    if (picture.GetRow(&row, y).GetCode() != 0)
      throw std::runtime_error("cannot write a test picture");
    for (int x = 0; x < kSourceWidth; ++x) {
      const bool hidden = transparentBottom && y >= kSourceHeight / 2;
      const Rgb colour = hidden ? kMagenta : x < kRedSide && y < kRedSide ? kRed : kSlate;
      Put(row + x * bytes, colour, hidden ? 0 : 255, transparentBottom);
    }
    picture.ReleaseRow(y);
  }
  return picture;
}

Image MakeMarker()
{
  Image marker;
  if (marker.CreateBgra32(kMarkerWidth, kMarkerHeight, nullptr).GetCode() != 0)
    throw std::runtime_error("cannot make the marker");
  for (int y = 0; y < kMarkerHeight; ++y) {
    std::uint8_t* row = nullptr;
    if (marker.GetRow(&row, y).GetCode() != 0)
      throw std::runtime_error("cannot write the marker");
    for (int x = 0; x < kMarkerWidth; ++x) {
      const bool opaque = x < kMarkerWidth / 2;
      Put(row + x * 4, opaque ? kGreen : kMagenta, opaque ? 255 : 0, true);
    }
    marker.ReleaseRow(y);
  }
  return marker;
}

void SavePng(const fs::path& path, Image& image)
{
  if (SavePngFile(nullptr, path.c_str(), image, false).GetCode() != 0)
    throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start-of-frame marker of a JPEG file (0xC0 baseline, 0xC2 progressive),
// found by walking its segments; 0 when there is none.
int FrameMarker(const std::vector<std::uint8_t>& file)
{
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8)
    return 0;
  std::size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const int marker = file[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return marker;
    at += 2 + (static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3]);
  }
  return 0;
}

// A written file read back as 24-bit colour.
Image LoadResult(const fs::path& path)
{
  Image image;
  if (LoadImageFile(nullptr, path.string(), image, nullptr, false, 0) != 0)
    throw std::runtime_error("cannot read " + path.string());
  if (image.GetViewFormat() != PixelFormat::Bgr24 && image.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly).GetCode())
    throw std::runtime_error("cannot view " + path.string() + " as 24-bit colour");
  return image;
}

Rgb PixelAt(Image& image, int x, int y)
{
  std::uint8_t* row = nullptr;
  if (image.GetRow(&row, y).GetCode() != 0)
    throw std::runtime_error("cannot read a row");
  const std::uint8_t* pixel = row + x * 3;
  const Rgb colour{pixel[2], pixel[1], pixel[0]};
  image.ReleaseRow(y);
  return colour;
}

testing::AssertionResult Near(const char* actualText, const char* expectedText, const char*, const Rgb& actual,
                              const Rgb& expected, int tolerance)
{
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << actualText << " is " << actual << ", " << expectedText << " " << expected
                                     << " within " << tolerance;
}

CGenericParameter& Parameter(ProcessingStyle& style, const std::string& command, const std::string& name)
{
  ParameterSet* set = style.Find(command);
  CGenericParameter* parameter = set ? set->FindParameter(name) : nullptr;
  if (!parameter)
    throw std::runtime_error(command + " has no parameter " + name);
  return *parameter;
}

struct OutputFormat {
  const char* name;
  int value;
  const char* extension;
  // Lossy output may move a colour by this much.
  int tolerance;
};

void PrintTo(const OutputFormat& format, std::ostream* out)
{
  *out << format.name;
}

const OutputFormat kFormats[] = {
    {"Bmp", SaveCommand::kFormatBmp, ".bmp", 0},
    {"Jpeg", SaveCommand::kFormatJpeg, ".jpg", 16},
    {"Tiff", SaveCommand::kFormatTiff, ".tif", 0},
    {"Png", SaveCommand::kFormatPng, ".png", 0},
};

class CommandChainTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    fs::create_directories(In(""));
    fs::create_directories(Out(""));
    Image turned = MakePicture(false);
    SavePng(In("turned.png"), turned);
    JpegOptions options;
    options.quality = 95;
    ASSERT_EQ(SaveJpegFile(nullptr, In("upright.jpg").c_str(), turned, &options).GetCode(), 0u);
    Image halfClear = MakePicture(true);
    SavePng(In("half-clear.png"), halfClear);
    Image marker = MakeMarker();
    SavePng(folder_.Path() / "marker.png", marker);

    for (GenericCommand* command : chain_)
      style_[command->GetName()] = command->GetParameters();
    Parameter(style_, "ResizeCommand", "EnableResize").SetBool(true, true);
    Parameter(style_, "ResizeCommand", "ResizeMode").SetInt(ResizeCommand::kFit);
    Parameter(style_, "ResizeCommand", "ThumbnailWidth").SetInt(kBox);
    Parameter(style_, "ResizeCommand", "ThumbnailHeight").SetInt(kBox);
    Parameter(style_, "MarkerCommand", "EnableMarker").SetBool(true, true);
    // Found through the program folder, as the installed watermarks are.
    Parameter(style_, "MarkerCommand", "MarkerFilePath").SetString("{APP_PATH}/marker.png");
    Parameter(style_, "MarkerCommand", "MarkerPlacement").SetInt(8);
    Parameter(style_, "MarkerCommand", "MarkerHorizontalOffset").SetInt(kMarkerRightInset);
    Parameter(style_, "MarkerCommand", "MarkerVerticalOffset").SetInt(kMarkerBottomInset);
    Parameter(style_, "MarkerCommand", "MarkerOpacity").SetInt(100);
    Parameter(style_, "ShadowCommand", "EnableShadow").SetBool(true, true);
    Parameter(style_, "ShadowCommand", "ScreenAngle").SetInt(45);
    Parameter(style_, "ShadowCommand", "Distance").SetInt(8);
    Parameter(style_, "ShadowCommand", "Focus").SetInt(8);
    Parameter(style_, "ShadowCommand", "Intensity").SetInt(75);
    Parameter(style_, "FlattenCommand", "Transparent").SetBool(false, true);
    Parameter(style_, "FlattenCommand", "BackgroundColor").SetColor(kCreamColorRef, true);
  }

  fs::path In(const std::string& name) const { return folder_.Path() / "in" / name; }
  fs::path Out(const std::string& name) const { return folder_.Path() / "out" / name; }

  // A job as the batch builds it: its own file names and turn.
  ImageJob Job(const fs::path& input, int angle, const fs::path& output, const ParameterSet* save = nullptr)
  {
    ProcessingStyle own;
    own["LoadCommand"] = load_.GetParameters();
    Parameter(own, "LoadCommand", "LoadFileName").SetString(input.string());
    own["RotateCommand"] = rotate_.GetParameters();
    Parameter(own, "RotateCommand", "RotationAngle").SetInt(angle);
    own["SaveCommand"] = save ? *save : *style_.Find("SaveCommand");
    Parameter(own, "SaveCommand", "SaveFileName").SetString(output.string());
    return ImageJob(nullptr, std::move(own));
  }

  void RunBatch(std::vector<ImageJob> jobs)
  {
    auto context = std::make_shared<ProcessingContext>();
    context->style = style_;
    context->jobs = std::move(jobs);
    EXPECT_EQ(runner_.Run(context, chain_, false), 0);
    EXPECT_EQ(runner_.WaitAll(), 0);
    EXPECT_FALSE(runner_.IsRunning());
  }

  win_test::Watchdog watchdog_{"a command chain test"};
  SettingsStore settings_;
  TempFolder folder_;
  FakeModelServices services_{folder_.Path().string()};
  LoadCommand load_;
  RotateCommand rotate_;
  ResizeCommand resize_;
  MarkerCommand marker_;
  ShadowCommand shadow_;
  FlattenCommand flatten_;
  SaveCommand save_;
  const CommandChain chain_{&load_, &rotate_, &resize_, &marker_, &shadow_, &flatten_, &save_};
  ProcessingStyle style_;
  // Last, so that its workers have stopped before anything they use goes.
  JobRunner runner_;
};

// What one picture of the batch must look like once written.
struct Expected {
  const char* input;
  int angle;
  // Size of the fitted picture, before the shadow's margins.
  int width;
  int height;
  // Centre of the red square in the fitted picture.
  int redX;
  int redY;
  // Picture spots away from the square: slate where the picture is opaque,
  // the background where it was transparent.
  std::vector<std::pair<std::pair<int, int>, Rgb>> spots;
  // What the marker's transparent half lets through: the picture there.
  Rgb underMarker;
  // The right edge of the picture is opaque and casts a shadow.
  bool shadowOnTheRight;
  // The input was lossy, so its flat colours are not exact either.
  bool lossyInput;
};

std::vector<Expected> BatchExpectations()
{
  using Spots = std::vector<std::pair<std::pair<int, int>, Rgb>>;
  // Turned a quarter clockwise, the square goes to the top right; turned
  // back a quarter, to the bottom left, with the transparent half to the
  // right.
  const Spots turned = {{{8, 8}, kSlate}, {{8, 152}, kSlate}};
  const Spots upright = {{{152, 8}, kSlate}, {{8, 112}, kSlate}};
  const Spots halfClear = {{{8, 8}, kSlate}, {{112, 8}, kCream}, {{100, 80}, kCream}};
  return {
      {"turned.png", 90, 120, 160, 112, 8, turned, kSlate, true, false},
      {"upright.jpg", 0, 160, 120, 8, 8, upright, kSlate, true, true},
      {"half-clear.png", -90, 120, 160, 8, 152, halfClear, kCream, false, false},
  };
}

class CommandChainFormatTest : public CommandChainTest, public testing::WithParamInterface<OutputFormat> {};

TEST_P(CommandChainFormatTest, WritesEveryPictureFinished)
{
  const OutputFormat& format = GetParam();
  Parameter(style_, "SaveCommand", "OutputFormat").SetInt(format.value);
  // Run-length encoding exists only for palette depths; 24-bit output must
  // come out uncompressed whatever the setting says.
  Parameter(style_, "SaveCommand", "BMPCompression").SetInt(1);
  const std::vector<Expected> expectations = BatchExpectations();
  std::vector<ImageJob> jobs;
  for (const Expected& e : expectations)
    jobs.push_back(Job(In(e.input), e.angle, Out(fs::path(e.input).stem().string() + format.extension)));
  RunBatch(std::move(jobs));

  std::vector<std::pair<int, int>> sizes;
  for (const Expected& e : expectations) {
    SCOPED_TRACE(e.input);
    const fs::path written = Out(fs::path(e.input).stem().string() + format.extension);
    ASSERT_TRUE(fs::exists(written));
    const std::vector<std::uint8_t> bytes = ReadBytes(written);
    ASSERT_GE(bytes.size(), 32u);
    switch (format.value) {
    case SaveCommand::kFormatBmp:
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "BM");
      EXPECT_EQ(bytes[28], 24) << "bits per pixel";
      EXPECT_EQ(bytes[30] | bytes[31] << 8, 0) << "compression";
      break;
    case SaveCommand::kFormatJpeg:
      EXPECT_EQ(FrameMarker(bytes), 0xC0);
      break;
    case SaveCommand::kFormatTiff:
      EXPECT_TRUE(std::string(bytes.begin(), bytes.begin() + 4) == std::string("II*\0", 4) ||
                  std::string(bytes.begin(), bytes.begin() + 4) == std::string("MM\0*", 4));
      break;
    default:
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "\x89PNG");
      break;
    }

    Image result = LoadResult(written);
    const int width = e.width + 2 * kMargin;
    const int height = e.height + 2 * kMargin;
    ASSERT_EQ(result.GetWidth(), width);
    ASSERT_EQ(result.GetHeight(), height);
    sizes.emplace_back(width, height);

    // Exact where only the flatten and the marker decide (in lossless
    // files); resized flat colour may be a level off, a lossy input more.
    const int exact = format.tolerance;
    const int resized = std::max(format.tolerance, e.lossyInput ? 6 : 2);
    const auto toleranceFor = [&](const Rgb& c) {
      return c.r == kCream.r && c.g == kCream.g && c.b == kCream.b ? exact : resized;
    };
    const auto at = [&](int x, int y) { return PixelAt(result, kMargin + x, kMargin + y); };

    // The shadow falls to the lower right: the other corners of the canvas
    // are background.
    EXPECT_PRED_FORMAT3(Near, PixelAt(result, 1, 1), kCream, exact);
    EXPECT_PRED_FORMAT3(Near, PixelAt(result, width - 2, 1), kCream, exact);
    EXPECT_PRED_FORMAT3(Near, PixelAt(result, 1, height - 2), kCream, exact);

    EXPECT_PRED_FORMAT3(Near, at(e.redX, e.redY), kRed, resized) << "the turned landmark";
    for (const auto& [spot, colour] : e.spots)
      EXPECT_PRED_FORMAT3(Near, at(spot.first, spot.second), colour, toleranceFor(colour))
          << "at " << spot.first << ", " << spot.second;

    // The marker's transparent half is read near its right end: on a
    // transparent picture the opaque half casts a shadow of its own.
    const int markerLeft = e.width - kMarkerRightInset - kMarkerWidth;
    const int markerTop = e.height - kMarkerBottomInset - kMarkerHeight;
    const int markerMiddle = markerTop + kMarkerHeight / 2;
    EXPECT_PRED_FORMAT3(Near, at(markerLeft + kMarkerWidth / 4, markerMiddle), kGreen, exact) << "the marker";
    if (format.tolerance == 0) {
      // Its exact place: lossy files blur the edges.
      EXPECT_PRED_FORMAT3(Near, at(markerLeft, markerTop), kGreen, 0);
      EXPECT_PRED_FORMAT3(Near, at(markerLeft + kMarkerWidth / 2 - 1, markerTop + kMarkerHeight - 1), kGreen, 0);
      for (const Rgb outside :
           {at(markerLeft - 1, markerMiddle), at(markerLeft + 4, markerTop - 1),
            at(markerLeft + 4, markerTop + kMarkerHeight), at(markerLeft + kMarkerWidth / 2, markerMiddle)})
        EXPECT_FALSE(Near("", "", "", outside, kGreen, 100)) << "the marker reaches " << outside;
    }
    EXPECT_PRED_FORMAT3(Near, at(markerLeft + kMarkerWidth - 2, markerMiddle), e.underMarker,
                        toleranceFor(e.underMarker))
        << "under the marker's transparent half";

    // 2 pixels right of the picture, halfway down: well inside the strip
    // the shadow shows beside the picture.
    const Rgb strip = at(e.width + 2, e.height / 2);
    if (e.shadowOnTheRight) {
      const std::pair<int, int> channels[] = {{strip.r, kCream.r}, {strip.g, kCream.g}, {strip.b, kCream.b}};
      for (const auto& [channel, background] : channels) {
        EXPECT_LT(channel, background * 6 / 10) << "the shadow darkens the background " << strip;
        EXPECT_GT(channel, 20) << "but is soft and not at full strength " << strip;
      }
    } else {
      EXPECT_PRED_FORMAT3(Near, strip, kCream, exact) << "transparent parts cast no shadow";
    }
  }
  EXPECT_EQ(services_.SavedSizes(), sizes);
}

INSTANTIATE_TEST_SUITE_P(Formats, CommandChainFormatTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<OutputFormat>& info) { return info.param.name; });

// The JPEG settings reach the file: progressive scans, optimised tables
// (the same picture in fewer bytes) and the quality.
TEST_F(CommandChainTest, JpegOutputFollowsItsOptions)
{
  struct Variant {
    const char* name;
    int jpegFormat;
    int quality;
  };
  const Variant variants[] = {{"standard", 0, 90}, {"optimized", 1, 90}, {"progressive", 2, 90}, {"rough", 0, 30}};
  std::vector<ImageJob> jobs;
  for (const Variant& v : variants) {
    ParameterSet save = *style_.Find("SaveCommand");
    save.FindParameter("OutputFormat")->SetInt(SaveCommand::kFormatJpeg);
    save.FindParameter("JPEGFormat")->SetInt(v.jpegFormat);
    save.FindParameter("OutputJPEGQuality")->SetInt(v.quality);
    jobs.push_back(Job(In("turned.png"), 90, Out(std::string(v.name) + ".jpg"), &save));
  }
  RunBatch(std::move(jobs));

  const std::vector<std::uint8_t> standard = ReadBytes(Out("standard.jpg"));
  const std::vector<std::uint8_t> optimized = ReadBytes(Out("optimized.jpg"));
  const std::vector<std::uint8_t> progressive = ReadBytes(Out("progressive.jpg"));
  const std::vector<std::uint8_t> rough = ReadBytes(Out("rough.jpg"));
  EXPECT_EQ(FrameMarker(standard), 0xC0);
  EXPECT_EQ(FrameMarker(optimized), 0xC0);
  EXPECT_EQ(FrameMarker(progressive), 0xC2);
  EXPECT_EQ(FrameMarker(rough), 0xC0);
  EXPECT_LT(optimized.size(), standard.size());
  EXPECT_LT(rough.size(), standard.size());

  // Optimised tables and progressive scans code the same coefficients: the
  // pictures decode alike, pixel for pixel.
  Image plain = LoadResult(Out("standard.jpg"));
  for (const char* name : {"optimized.jpg", "progressive.jpg"}) {
    Image other = LoadResult(Out(name));
    ASSERT_EQ(other.GetWidth(), plain.GetWidth());
    ASSERT_EQ(other.GetHeight(), plain.GetHeight());
    int differing = 0;
    for (int y = 0; y < plain.GetHeight(); ++y)
      for (int x = 0; x < plain.GetWidth(); ++x) {
        const Rgb a = PixelAt(plain, x, y);
        const Rgb b = PixelAt(other, x, y);
        differing += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    EXPECT_EQ(differing, 0) << name;
  }
}

// A picture that cannot be read costs only its own output: every later step
// of it fails quietly, nothing is written or reported for it, and the
// pictures after it are done as usual.
TEST_F(CommandChainTest, AnUnreadablePictureCostsOnlyItsOwnFile)
{
  Parameter(style_, "SaveCommand", "OutputFormat").SetInt(SaveCommand::kFormatPng);
  std::ofstream(In("broken.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture after all";
  std::vector<ImageJob> jobs;
  jobs.push_back(Job(In("missing.png"), 90, Out("missing.png")));
  jobs.push_back(Job(In("turned.png"), 90, Out("turned.png")));
  jobs.push_back(Job(In("broken.jpg"), 0, Out("broken.png")));
  jobs.push_back(Job(In("upright.jpg"), 0, Out("upright.png")));
  RunBatch(std::move(jobs));

  EXPECT_FALSE(fs::exists(Out("missing.png")));
  EXPECT_FALSE(fs::exists(Out("broken.png")));
  Image turned = LoadResult(Out("turned.png"));
  EXPECT_EQ(turned.GetWidth(), 120 + 2 * kMargin);
  EXPECT_PRED_FORMAT3(Near, PixelAt(turned, kMargin + 112, kMargin + 8), kRed, 2);
  Image upright = LoadResult(Out("upright.png"));
  EXPECT_EQ(upright.GetWidth(), 160 + 2 * kMargin);
  EXPECT_EQ(services_.SavedSizes(), (std::vector<std::pair<int, int>>{{120 + 2 * kMargin, 160 + 2 * kMargin},
                                                                      {160 + 2 * kMargin, 120 + 2 * kMargin}}));
  EXPECT_EQ(services_.SavedIndexes(), (std::vector<std::size_t>{1, 3})) << "recorded at the written jobs' places";
  // No temporary file of a failed or finished write is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Out("")))
    ++files;
  EXPECT_EQ(files, 2);
}

} // namespace
