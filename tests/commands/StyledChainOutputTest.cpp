// The preview's chain (Load, Rotate, Resize, Marker, Frame, Shadow, Flatten)
// over small pictures with the values of the shipped styles and variations of
// them, run as a batch runs it (result cache off) and as the preview does
// (cache on, the style changed between runs, so later runs restart from
// cached results). Every result is compared by a hash of its pixels with the
// result this chain gave before its steps learnt to keep fewer copies of the
// picture: those changes must not move a single byte, in either road.
#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/JobRunner.h"
#include "commands/LoadCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ProcessingContext.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/TempFolder.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FakeModelServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using commands_test::FakeModelServices;
using commands_test::SettingsStore;

// One preset line: command, parameter, value in the preset's text form.
struct Setting {
  const char* command;
  const char* name;
  const char* value;
};

using Settings = std::vector<Setting>;

// The shipped styles, resizing off as a user with a large picture has it.
const Settings kParchment = {{"FrameCommand", "Width", "30"},
                             {"FrameCommand", "Roundness", "12"},
                             {"FrameCommand", "FrameThickness", "25"},
                             {"FrameCommand", "TextureName", "{APP_PATH}/Textures/Parchment.png"},
                             {"FrameCommand", "3DStrength", "20"},
                             {"FrameCommand", "Mode", "1"},
                             {"ResizeCommand", "EnableResize", "False"},
                             {"ShadowCommand", "EnableShadow", "True"},
                             {"ShadowCommand", "ScreenAngle", "30"},
                             {"ShadowCommand", "Distance", "8"},
                             {"ShadowCommand", "Focus", "8"},
                             {"ShadowCommand", "Intensity", "60"}};
const Settings kBevel = {{"FrameCommand", "Width", "20"},
                         {"FrameCommand", "FrameThickness", "30"},
                         {"FrameCommand", "LightAngle", "135"},
                         {"FrameCommand", "Mode", "2"},
                         {"ResizeCommand", "EnableResize", "False"},
                         {"ShadowCommand", "EnableShadow", "False"}};
const Settings kDropShadow = {{"FrameCommand", "Mode", "0"},
                              {"ResizeCommand", "EnableResize", "False"},
                              {"ShadowCommand", "EnableShadow", "True"},
                              {"ShadowCommand", "Distance", "12"},
                              {"ShadowCommand", "Focus", "10"},
                              {"ShadowCommand", "Intensity", "70"}};
// With its resize: the one style whose fit enlarges and sharpens.
const Settings kFramedAlbum = {{"FlattenCommand", "BackgroundColor", "Red 236 Green 232 Blue 224"},
                               {"FrameCommand", "Width", "24"},
                               {"FrameCommand", "FrameThickness", "20"},
                               {"FrameCommand", "3DStrength", "10"},
                               {"FrameCommand", "Mode", "1"},
                               {"ResizeCommand", "ThumbnailWidth", "200"},
                               {"ResizeCommand", "ResizeMode", "2"},
                               {"ResizeCommand", "Sharpen", "True"},
                               {"ShadowCommand", "EnableShadow", "True"},
                               {"ShadowCommand", "Distance", "6"},
                               {"ShadowCommand", "Focus", "6"},
                               {"ShadowCommand", "Intensity", "50"}};
const Settings kWebHalfSize = {{"FrameCommand", "Mode", "0"},
                               {"ResizeCommand", "Percents", "50"},
                               {"ResizeCommand", "ResizeMode", "4"},
                               {"ResizeCommand", "Sharpen", "True"},
                               {"ShadowCommand", "EnableShadow", "False"}};

const Settings kMaskInside = {{"FrameCommand", "EnableMask", "True"},
                              {"FrameCommand", "MaskPathName", "{APP_PATH}/Masks/Oval.png"},
                              {"FrameCommand", "MaskPosition", "0"}};
const Settings kMaskOutside = {{"FrameCommand", "EnableMask", "True"},
                               {"FrameCommand", "MaskPathName", "{APP_PATH}/Masks/SoftEdges.png"},
                               {"FrameCommand", "MaskPosition", "1"}};
// The marker file is made by the test; its path is filled in there.
const Settings kMarker = {{"MarkerCommand", "EnableMarker", "True"},
                          {"MarkerCommand", "MarkerOpacity", "60"},
                          {"MarkerCommand", "MarkerPlacement", "4"}};

struct Case {
  const char* name;
  const char* picture;
  std::vector<Settings> style;
  // Applied before the second preview run and taken back before the third.
  Setting change;
  Setting changeBack;
  // Hashes of the result before and after the change.
  const char* result;
  const char* changed;
};

const Case kCases[] = {
    {"parchment",
     "photo",
     {kParchment},
     {"ShadowCommand", "Intensity", "30"},
     {"ShadowCommand", "Intensity", "60"},
     "5ce95115b050e57a",
     "1e8e731b5a513011"},
    {"parchment cut-out",
     "cutout",
     {kParchment},
     {"FrameCommand", "Width", "12"},
     {"FrameCommand", "Width", "30"},
     "714f917e09e49ceb",
     "d6b2b80c445c5df7"},
    {"parchment grey",
     "grey",
     {kParchment},
     {"FlattenCommand", "BackgroundColor", "Red 10 Green 20 Blue 30"},
     {"FlattenCommand", "BackgroundColor", "Red 255 Green 255 Blue 255"},
     "042b33bb1a561cb4",
     "e043560a296b64e1"},
    {"parchment mask inside",
     "photo",
     {kParchment, kMaskInside},
     {"ShadowCommand", "Focus", "3"},
     {"ShadowCommand", "Focus", "8"},
     "64386f1242518263",
     "cb1c64a075d20cf2"},
    {"parchment mask outside",
     "cutout",
     {kParchment, kMaskOutside},
     {"FrameCommand", "3DStrength", "0"},
     {"FrameCommand", "3DStrength", "20"},
     "b7a8f22f6f9ba2be",
     "96ea9aeebf032018"},
    {"parchment marker",
     "photo",
     {kParchment, kMarker},
     {"MarkerCommand", "MarkerOpacity", "100"},
     {"MarkerCommand", "MarkerOpacity", "60"},
     "e969c6778e5c0f26",
     "a6959bc716d45014"},
    {"bevel",
     "photo",
     {kBevel},
     {"FrameCommand", "LightAngle", "45"},
     {"FrameCommand", "LightAngle", "135"},
     "68e01bb511698e2c",
     "23c36a40838c33a8"},
    {"bevel mask cut-out",
     "cutout",
     {kBevel, kMaskInside},
     {"FrameCommand", "Roundness", "40"},
     {"FrameCommand", "Roundness", "0"},
     "9212636e071e0b6c",
     "8e94763bcd599c6a"},
    {"drop shadow",
     "cutout",
     {kDropShadow},
     {"ShadowCommand", "Distance", "3"},
     {"ShadowCommand", "Distance", "12"},
     "b2a13be4927a6b90",
     "27ffe99ca66ef46e"},
    {"drop shadow masked",
     "cutout",
     {kDropShadow, kMaskInside},
     {"FrameCommand", "MaskPathName", "{APP_PATH}/Masks/Circle.png"},
     {"FrameCommand", "MaskPathName", "{APP_PATH}/Masks/Oval.png"},
     "3b1daa727c14d06a",
     "54f5cb084a83c46b"},
    {"drop shadow masked marker",
     "cutout",
     {kDropShadow, kMaskInside, kMarker},
     {"MarkerCommand", "MarkerOpacity", "100"},
     {"MarkerCommand", "MarkerOpacity", "60"},
     "e7b8c244e1ad5018",
     "bedf1eed47bd8b8e"},
    {"drop shadow grey",
     "grey",
     {kDropShadow},
     {"ShadowCommand", "Intensity", "20"},
     {"ShadowCommand", "Intensity", "70"},
     "d3a7613dbf637afb",
     "921b29e01ba75519"},
    {"framed album",
     "photo",
     {kFramedAlbum},
     {"FlattenCommand", "BackgroundColor", "Red 0 Green 0 Blue 0"},
     {"FlattenCommand", "BackgroundColor", "Red 236 Green 232 Blue 224"},
     "d7a55076b413ceed",
     "cafb77bec85d401c"},
    {"web half size",
     "photo",
     {kWebHalfSize},
     {"ResizeCommand", "Sharpen", "False"},
     {"ResizeCommand", "Sharpen", "True"},
     "4a74e5802de0db28",
     "d25e806d5e614841"},
};

// FNV-1a over the size, the format and the visible bytes of every row.
std::string HashOf(Image& image)
{
  std::uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  const int header[] = {image.GetWidth(), image.GetHeight(), static_cast<int>(image.GetViewFormat())};
  for (int value : header)
    for (int shift = 0; shift < 32; shift += 8)
      add(static_cast<std::uint8_t>(value >> shift));
  const std::size_t rowBytes = (static_cast<std::size_t>(image.GetWidth()) * image.GetBitsPerPixel() + 7) / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    if (image.GetRow(&row, y).GetCode() != 0)
      return "unreadable";
    for (std::size_t i = 0; i < rowBytes; ++i)
      add(row[i]);
    image.ReleaseRow(y);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Smooth colour with fine noise, so that every lighting and blur step moves
// bytes; the cut-out fades to transparent towards its left and bottom.
void WritePicture(const std::string& kind, const std::string& path)
{
  const int width = 83;
  const int height = 61;
  Image picture;
  const std::int32_t format = kind == "grey"     ? PixelFormat::Grey8
                              : kind == "cutout" ? PixelFormat::Bgra32
                                                 : PixelFormat::Bgr24;
  if (picture.Create(width, height, format, nullptr, nullptr, 0).GetCode() != 0)
    throw std::runtime_error("cannot make the picture");
  const int bytes = picture.GetBitsPerPixel() / 8;
  std::uint32_t noise = 2463534242u;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    picture.GetRow(&row, y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < bytes; ++c) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        row[x * bytes + c] =
            static_cast<std::uint8_t>((x * (3 + c) + y * (5 - c) + static_cast<int>(noise % 9)) & 0xFF);
      }
      if (bytes == 4)
        row[x * 4 + 3] = static_cast<std::uint8_t>(std::min(255, x * 6) * std::min(255, (height - 1 - y) * 8) / 255);
    }
    picture.ReleaseRow(y);
  }
  if (SavePngFile(nullptr, path.c_str(), picture, false).GetCode() != 0)
    throw std::runtime_error("cannot write the picture");
}

// A half-transparent plate with an opaque bar.
void WriteMarker(const std::string& path)
{
  Image marker;
  if (marker.CreateBgra32(21, 13, nullptr).GetCode() != 0)
    throw std::runtime_error("cannot make the marker");
  for (int y = 0; y < 13; ++y) {
    std::uint8_t* row = nullptr;
    marker.GetRow(&row, y);
    for (int x = 0; x < 21; ++x) {
      const bool bar = y >= 5 && y < 8;
      row[x * 4 + 0] = bar ? 240 : 30;
      row[x * 4 + 1] = bar ? 230 : 60;
      row[x * 4 + 2] = bar ? 220 : 90;
      row[x * 4 + 3] = static_cast<std::uint8_t>(bar ? 255 : 40 + x * 8);
    }
    marker.ReleaseRow(y);
  }
  if (SavePngFile(nullptr, path.c_str(), marker, false).GetCode() != 0)
    throw std::runtime_error("cannot write the marker");
}

class StyledChainOutputTest : public ::testing::TestWithParam<Case> {
protected:
  static void SetUpTestSuite() { InitImagingLibrary(); }

  void SetUp() override
  {
    for (const char* kind : {"photo", "cutout", "grey"})
      WritePicture(kind, folder_.File(std::string(kind) + ".png"));
    WriteMarker(folder_.File("marker.png"));
    for (GenericCommand* command : chain_)
      if (command != &load_)
        style_[command->GetName()] = command->GetParameters();
    style_.Find("MarkerCommand")->FindParameter("MarkerFilePath")->SetString(folder_.File("marker.png"));
    for (const Settings& settings : GetParam().style)
      for (const Setting& setting : settings)
        Set(style_, setting);
  }

  static void Set(ProcessingStyle& style, const Setting& setting)
  {
    ParameterSet* set = style.Find(setting.command);
    CGenericParameter* parameter = set ? set->FindParameter(setting.name) : nullptr;
    ASSERT_NE(parameter, nullptr) << setting.command << " " << setting.name;
    if (*setting.value) {
      ASSERT_EQ(parameter->Parse(setting.value), 0) << setting.name << " " << setting.value;
    }
  }

  ProcessingStyle JobStyle() const
  {
    ProcessingStyle own;
    own["LoadCommand"] = load_.GetParameters();
    own.Find("LoadCommand")
        ->FindParameter("LoadFileName")
        ->SetString(folder_.File(std::string(GetParam().picture) + ".png"));
    return own;
  }

  // One run over `image`; with the cache on, the preview's context is kept
  // between runs as the main window keeps it.
  void Run(const std::shared_ptr<ProcessingContext>& context)
  {
    context->style = style_;
    EXPECT_EQ(runner_.Run(context, chain_, true), 0);
    EXPECT_FALSE(runner_.IsRunning());
  }

  win_test::Watchdog watchdog_{"a styled chain test"};
  SettingsStore settings_;
  test_support::TempFolder folder_{"styled-chain"};
  FakeModelServices services_{QUILLIX_APP_RESOURCES};
  LoadCommand load_;
  RotateCommand rotate_;
  ResizeCommand resize_;
  MarkerCommand marker_;
  FrameCommand frame_;
  ShadowCommand shadow_;
  FlattenCommand flatten_;
  const CommandChain chain_{&load_, &rotate_, &resize_, &marker_, &frame_, &shadow_, &flatten_};
  ProcessingStyle style_;
  // Last, so that its workers have stopped before anything they use goes.
  JobRunner runner_;
};

TEST_P(StyledChainOutputTest, BatchAndPreviewKeepTheBytes)
{
  const Case& c = GetParam();

  // The batch: nothing cached, the job's picture made by the load.
  Image batchImage;
  {
    auto batch = std::make_shared<ProcessingContext>();
    batch->jobs.emplace_back(&batchImage, JobStyle());
    Run(batch);
  }
  EXPECT_EQ(HashOf(batchImage), c.result) << "batch";

  // The preview: one context for every run, its picture the job's.
  Image shown;
  auto preview = std::make_shared<ProcessingContext>();
  preview->image = &shown;
  preview->cacheEnabled = true;
  preview->lockWhileRunning = true;
  preview->jobs.emplace_back(&shown, JobStyle());
  Run(preview);
  EXPECT_EQ(HashOf(shown), c.result) << "first preview";
  Set(style_, c.change);
  Run(preview);
  EXPECT_EQ(HashOf(shown), c.changed) << "after the change";
  // Back to the first values: the runs restart from results cached by the
  // first run, which the runs between must have left as they were.
  Set(style_, c.changeBack);
  Run(preview);
  EXPECT_EQ(HashOf(shown), c.result) << "after taking the change back";
  Run(preview);
  EXPECT_EQ(HashOf(shown), c.result) << "with nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Styles, StyledChainOutputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += (*p == ' ' || *p == '-') ? '_' : *p;
                           return name;
                         });

} // namespace
