// The web-image command: which sources are copied, turned losslessly or
// re-encoded, the box and turn of the re-encoding, flattening onto the
// template's background, what is reported to the model, and the failures.
#include "commands/WebImageCommand.h"

#include "commands/FlattenCommand.h"
#include "commands/ImageInfoTable.h"
#include "commands/LoadCommand.h"
#include "commands/ProcessingContext.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/win/MessageBox.h"
#include "template/TemplateDescription.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FakeModelServices.h"
#include "tests/commands/FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using commands_test::FakeModelServices;
using commands_test::SettingsStore;
using file_commands_test::ReadBytes;
using file_commands_test::TempFolder;

// Stands in for the rotate command under its name and records the angle it
// was handed before turning as the real one does.
class RecordingRotate : public RotateCommand {
public:
  // The angle is noted before the real turn runs, so a turn that fails is still counted. The call
  // then goes on to RotateCommand, so the picture in the context is really turned.
  int Execute(ProcessingContext* context) const override
  {
    angles.push_back(ReadAngle(*context->parameters));
    return RotateCommand::Execute(context);
  }
  static int ReadAngle(const ParameterSet& set)
  {
    // The start value of -1 matches none of the angles the tests pass, so a parameter that gives
    // no integer would show up as a mismatch.
    int angle = -1;
    set.GetParameter(kRotationAngle)->GetInt(&angle);
    return angle;
  }
  // Mutable because Execute is const. Angles pile up in call order until a test clears them.
  mutable std::vector<int> angles;
};

// Runs the real web-image command against a fake model that holds the fixture's own load, resize,
// rotate, flatten and save commands. Run fills in the parameters and executes; the outcome is then
// read from three places: the file at target_, the sizes and indexes model_ recorded, and the
// angles rotate_ recorded.
class WebImageCommandTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    std::filesystem::create_directory(folder_.File("Images"));
    // The model is given pointers to the fixture's members, among them the recording rotate, which
    // is how a re-encoding's turn becomes visible to the tests.
    for (GenericCommand* command :
         std::initializer_list<GenericCommand*>{&load_, &resize_, &rotate_, &flatten_, &save_})
      model_.Register(command);
  }
  void TearDown() override
  {
    // Records live in a table outside the fixture, so those made through Handle are given back
    // here and do not pile up from test to test.
    for (const std::uint32_t handle : handles_)
      ReleaseImageInfo(handle);
  }

  std::string Jpeg(const std::string& name, int width, int height)
  {
    Image picture;
    file_commands_test::MakeColourPicture(picture, width, height);
    const std::string path = folder_.File(name);
    JpegOptions options;
    EXPECT_EQ(SaveJpegFile(nullptr, path.c_str(), picture, &options).GetCode(), 0u);
    return path;
  }
  // With transparent set, the PNG has an alpha channel and each pixel is fully clear; otherwise it
  // has none.
  std::string Png(const std::string& name, int width, int height, bool transparent)
  {
    Image picture;
    file_commands_test::MakeColourPicture(picture, width, height,
                                          transparent ? PixelFormat::Bgra32 : PixelFormat::Bgr24);
    // Only the alpha byte, at index 3, is zeroed. The colour bytes stay, so a flattening that
    // ignored alpha would show the picture's colours and not the background.
    if (transparent)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          picture.PixelAddress(y, x, 1)[3] = 0;
    const std::string path = folder_.File(name);
    EXPECT_EQ(SavePngFile(nullptr, path.c_str(), picture, false).GetCode(), 0u);
    return path;
  }

  // The record a job builder would register for the source.
  std::uint32_t Handle(int width, int height, int formatCode)
  {
    // Size and format are what the caller claims, not what the file holds. The failure test uses
    // this to pass off a text file as a 10 x 8 JPEG.
    ImageFileInfo info;
    info.width = width;
    info.height = height;
    info.formatCode = formatCode;
    handles_.push_back(RegisterImageInfo(info));
    return handles_.back();
  }

  // Executes the command once for one source and returns its result code. The default box of 800 x
  // 600 is what the expected sizes in the tests are worked out from.
  int Run(const std::string& source, std::uint32_t handle, int angle, bool resizeImages, int boxWidth = 800,
          int boxHeight = 600)
  {
    ParameterSet set = command_.GetParameters();
    set.GetParameter(WebImageCommand::kSrcPath)->SetString(source);
    set.GetParameter(WebImageCommand::kTargetPath)->SetString(target_);
    set.GetParameter(WebImageCommand::kRotationAngle)->SetInt(angle);
    set.GetParameter(WebImageCommand::kResizeImages)->SetBool(resizeImages, true);
    set.GetParameter(WebImageCommand::kTargetWidth)->SetInt(boxWidth);
    set.GetParameter(WebImageCommand::kTargetHeight)->SetInt(boxHeight);
    // The parameter holds a signed int, so the handle is cast on its way in. The made-up handle
    // 0x7FFFFFF0 still fits as a positive value.
    set.GetParameter(WebImageCommand::kImageInfoData)->SetInt(static_cast<int>(handle));
    ProcessingContext context;
    context.parameters = &set;
    context.jobIndex = jobIndex_;
    return command_.Execute(&context);
  }

  // Reads the size back from the written file, so it can be checked apart from the size reported
  // to the model.
  std::pair<int, int> WrittenSize()
  {
    ImageFileInfo info;
    EXPECT_EQ(ReadJpegInfo(target_, info).GetCode(), 0u);
    return {info.width, info.height};
  }

  // The run's index of the job Run executes.
  std::size_t jobIndex_ = 0;
  SettingsStore store_;
  TempFolder folder_;
  // Members are built in the order they are declared: folder_ has to stand before model_ and
  // target_, which both take their paths from it.
  FakeModelServices model_{folder_.Path().string()};
  LoadCommand load_;
  ResizeCommand resize_;
  RecordingRotate rotate_;
  FlattenCommand flatten_;
  SaveCommand save_;
  WebImageCommand command_;
  std::vector<std::uint32_t> handles_;
  std::string target_ = folder_.File("Images/out.jpg");
};

TEST_F(WebImageCommandTest, JpegsThatFitAreCopiedOrTurnedLosslessly)
{
  struct Case {
    int width;
    int height;
    bool resizeImages;
    int angle;
    bool copied;
    std::pair<int, int> size;
  };
  // A 640 x 480 source fits the 800 x 600 box, so only the angle decides, and 360 counts as no
  // turn. The 1600 x 1200 source exceeds the box but has resizing off, so the box does not matter.
  // Turns by 90 and 270 swap the sides; 180 keeps them.
  const Case cases[] = {
      {640, 480, true, 0, true, {640, 480}},      {640, 480, true, 360, true, {640, 480}},
      {640, 480, true, 90, false, {480, 640}},    {640, 480, false, 270, false, {480, 640}},
      {1600, 1200, false, 0, true, {1600, 1200}}, {1600, 1200, false, 180, false, {1600, 1200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " angle " + std::to_string(c.angle));
    // The copy makes the missing folder; the gallery makes it for the rest.
    std::filesystem::remove_all(folder_.File("Images"));
    if (!c.copied)
      std::filesystem::create_directory(folder_.File("Images"));
    const std::string source = Jpeg("source.jpg", c.width, c.height);
    // The model's lists grow over the whole loop, so one new report is checked against the count
    // before the run.
    const std::size_t before = model_.FileSizes().size();
    ASSERT_EQ(Run(source, Handle(c.width, c.height, kImageFormatJpeg), c.angle, c.resizeImages), 0);
    // Checked both ways: a copy must match the source byte for byte, and a turned file must differ
    // from it.
    EXPECT_EQ(ReadBytes(target_) == ReadBytes(source), c.copied);
    EXPECT_EQ(WrittenSize(), c.size);
    EXPECT_EQ(model_.SavedSizes().back(), c.size);
    ASSERT_EQ(model_.FileSizes().size(), before + 1);
    EXPECT_EQ(model_.FileSizes().back(), std::filesystem::file_size(target_));
  }
  // Still empty after the 90, 180 and 270 cases: the lossless turns did not go through the rotate
  // command.
  EXPECT_TRUE(rotate_.angles.empty());
}

TEST_F(WebImageCommandTest, LargeJpegsAndOtherFormatsAreReEncoded)
{
  struct Case {
    std::string source;
    std::uint32_t handle;
    int angle;
    bool resizeImages;
    std::pair<int, int> size;
    std::vector<int> rotations;
  };
  const std::string large = Jpeg("large.jpg", 1600, 1200);
  const std::string png = Png("small.png", 100, 80, false);
  // Halving 1600 x 1200 gives 800 x 600. For the quarter turn the scale is the smaller of 600/1600
  // and 800/1200, which is 0.375; that gives 600 x 450, and 450 x 600 once turned. The 100 x 80
  // PNG keeps its size with resizing on, so small pictures are not enlarged.
  const Case cases[] = {
      {large, Handle(1600, 1200, kImageFormatJpeg), 0, true, {800, 600}, {}},
      // The box turns with the picture: fit into 600 x 800, then turn.
      {large, Handle(1600, 1200, kImageFormatJpeg), 90, true, {450, 600}, {90}},
      {png, Handle(100, 80, kImageFormatPng), 0, false, {100, 80}, {}},
      {png, Handle(100, 80, kImageFormatPng), 0, true, {100, 80}, {}},
      // 360 is no turn to the lossless path, but the rotate command gets it.
      {png, Handle(100, 80, kImageFormatPng), 360, true, {100, 80}, {360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " angle " + std::to_string(c.angle));
    // Each case gets its own index, 1 to 5, so a report carrying a fixed or stale index would not
    // match.
    ++jobIndex_;
    rotate_.angles.clear();
    // Without this, the file of the case before could pass for this one's result.
    std::filesystem::remove(target_);
    const std::size_t reported = model_.SavedSizes().size();
    ASSERT_EQ(Run(c.source, c.handle, c.angle, c.resizeImages), 0);
    ImageFormatCode format = kImageFormatUnknown;
    EXPECT_EQ(SniffImageFormat(target_.c_str(), &format).GetCode(), 0u);
    EXPECT_EQ(format, kImageFormatJpeg);
    EXPECT_EQ(WrittenSize(), c.size);
    EXPECT_EQ(rotate_.angles, c.rotations);
    // The save command reports the size, the web-image command the length.
    ASSERT_EQ(model_.SavedSizes().size(), reported + 1);
    EXPECT_EQ(model_.SavedSizes().back(), c.size);
    EXPECT_EQ(model_.FileSizes().back(), std::filesystem::file_size(target_));
    EXPECT_EQ(model_.SavedIndexes().back(), jobIndex_);
    EXPECT_EQ(model_.FileIndexes().back(), jobIndex_);
  }
}

TEST_F(WebImageCommandTest, TransparencyIsFlattenedOntoTheTemplatesBackground)
{
  const std::string png = Png("clear.png", 32, 24, true);
  const auto centre = [&]() {
    Image written;
    EXPECT_EQ(LoadImageFile(nullptr, target_, written, nullptr, false, 0), 0);
    // Row 12, column 16 is the middle of the 32 x 24 picture. The bytes lie as blue, green, red
    // and are turned round to compare with the template's #RRGGBB order.
    const std::uint8_t* p = written.PixelAddress(12, 16, 1);
    return std::vector<int>{p[2], p[1], p[0]};
  };
  // JPEG is lossy, so each channel may be off by up to 4: 0x20 is 32, and 28 to 36 pass.
  const auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[static_cast<std::size_t>(i)] - want[static_cast<std::size_t>(i)]) > 4)
        return false;
    return true;
  };

  // No current template: white.
  ASSERT_EQ(Run(png, Handle(32, 24, kImageFormatPng), 0, false), 0);
  EXPECT_TRUE(near(centre(), {255, 255, 255}));

  // A template whose background is a dark teal.
  const MessageBoxHandler previous = SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
  const std::string description = folder_.File("t.qxm");
  std::ofstream(description) << "<template><scriptfile>s</scriptfile>"
                                "<defaultbackground>#206070</defaultbackground></template>";
  TemplateDescription teal;
  EXPECT_EQ(teal.Load(description).GetCode(), 0u);
  // The replaced handler goes back as soon as the template is loaded, so the silent one does not
  // linger for later tests.
  SetMessageBoxHandler(previous);
  model_.SetCurrentTemplate(&teal);
  ASSERT_EQ(Run(png, Handle(32, 24, kImageFormatPng), 0, false), 0);
  EXPECT_TRUE(near(centre(), {0x20, 0x60, 0x70}));
  // The model was given the address of a local, which goes before the fixture does.
  model_.SetCurrentTemplate(nullptr);
}

TEST_F(WebImageCommandTest, Failures)
{
  const std::string png = Png("small.png", 10, 8, false);
  // No record: 0, one never registered, one released.
  EXPECT_EQ(Run(png, 0, 0, false), -1);
  EXPECT_EQ(Run(png, 0x7FFFFFF0u, 0, false), -1);
  // Registered directly and not through Handle, so that TearDown does not release it a second
  // time.
  const std::uint32_t released = RegisterImageInfo(ImageFileInfo{});
  ReleaseImageInfo(released);
  EXPECT_EQ(Run(png, released, 0, false), -1);
  EXPECT_FALSE(std::filesystem::exists(target_));

  // The load command's own result for an empty path; nothing reported.
  EXPECT_EQ(Run("", Handle(10, 8, kImageFormatPng), 0, false), -1);
  EXPECT_TRUE(model_.SavedSizes().empty());
  EXPECT_TRUE(model_.FileSizes().empty());

  // A lossless turn that fails leaves an older file of the target's name as
  // it was; that file is not reported as this picture.
  const std::string older = Jpeg("older.jpg", 16, 16);
  std::filesystem::copy_file(older, target_, std::filesystem::copy_options::overwrite_existing);
  const std::string broken = folder_.File("broken.jpg");
  std::ofstream(broken) << "not a JPEG at all";
  // The record says JPEG and the angle is 90, which picks the lossless turn; the content only
  // fails once it is read.
  EXPECT_NE(Run(broken, Handle(10, 8, kImageFormatJpeg), 90, false), 0);
  EXPECT_TRUE(model_.SavedSizes().empty());
  EXPECT_TRUE(model_.FileSizes().empty());
  EXPECT_EQ(ReadBytes(target_), ReadBytes(older));

  // A copy that fails leaves as the library's exception.
  try {
    // A JPEG that fits, with no turn, takes the copy path, and here the source does not exist.
    Run(folder_.File("missing.jpg"), Handle(10, 8, kImageFormatJpeg), 0, false);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), 201u);
  }
}

TEST(ImageInfoTableTest, HandlesAreNeverZeroOrRepeated)
{
  ImageFileInfo info;
  info.width = 12;
  info.height = 34;
  info.formatCode = kImageFormatPng;
  const std::uint32_t first = RegisterImageInfo(info);
  // The same record registered twice must still give two handles.
  const std::uint32_t second = RegisterImageInfo(info);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  ReleaseImageInfo(first);
  // Registered right after a release, when a table that reused freed handles would hand out the
  // first one again.
  const std::uint32_t third = RegisterImageInfo(info);
  EXPECT_NE(third, first);
  ImageFileInfo out;
  EXPECT_FALSE(FindImageInfo(first, out));
  EXPECT_FALSE(FindImageInfo(0, out));
  ASSERT_TRUE(FindImageInfo(third, out));
  EXPECT_EQ(out.width, 12);
  EXPECT_EQ(out.height, 34);
  EXPECT_EQ(out.formatCode, kImageFormatPng);
  ReleaseImageInfo(second);
  ReleaseImageInfo(third);
}

} // namespace
