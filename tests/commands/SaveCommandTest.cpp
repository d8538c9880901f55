// The save command: each of the four formats written and read back, the
// options it hands each writer (BMP compression by depth, JPEG coding and
// quality, as found in the written files), deleting the image, reporting its
// size, and failures: an output format it has no writer for, a writer that
// fails or is cancelled, which must leave a file already at the path as it
// was and the image with the job that owns it. Last, a whole batch chain
// through the job runner with one save failing.
#include "commands/SaveCommand.h"

#include "commands/JobReport.h"
#include "commands/JobRunner.h"
#include "commands/LoadCommand.h"
#include "commands/ProcessingContext.h"
#include "commands/RotateCommand.h"
#include "imaging/core/ImageFile.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FakeModelServices.h"
#include "tests/commands/FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using file_commands_test::CancellingProgress;
using file_commands_test::ColourAt;
using file_commands_test::IndexAt;
using file_commands_test::MakeColourPicture;
using file_commands_test::MakeIndexedPicture;
using file_commands_test::PixelValue;
using file_commands_test::ReadBytes;
using file_commands_test::TempFolder;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t Le(const Bytes& bytes, std::size_t at, int count)
{
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

// The JPEG segment with marker `wanted` (or, for 0, the first start of
// frame): its marker and the offset of its payload; marker 0 when not found.
std::pair<int, std::size_t> FindJpegSegment(const Bytes& file, int wanted)
{
  std::size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const int marker = file[at + 1];
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (wanted ? marker == wanted : frame)
      return {marker, at + 4};
    if (marker == 0xDA)
      break;
    at += 2 + (static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3]);
  }
  return {0, 0};
}

class SaveCommandTest : public testing::Test {
protected:
  // The context's image: a heap picture the command may delete.
  Image& NewImage()
  {
    delete context_.image;
    context_.image = new Image;
    return *context_.image;
  }

  // Runs the command on the context's image with the given values.
  int Save(const std::string& path, int format, std::vector<std::pair<int, int>> values = {})
  {
    set_ = save_.GetParameters();
    set_.GetParameter(SaveCommand::kSaveFileName)->SetString(path);
    set_.GetParameter(SaveCommand::kOutputFormat)->SetInt(format);
    for (const auto& [index, value] : values)
      set_.GetParameter(index)->SetInt(value);
    context_.parameters = &set_;
    return save_.Execute(&context_);
  }

  void TearDown() override { delete context_.image; }

  commands_test::SettingsStore store_;
  commands_test::FakeModelServices model_;
  TempFolder folder_;
  SaveCommand save_;
  ProcessingContext context_;
  ParameterSet set_;
};

TEST_F(SaveCommandTest, EachFormatIsWrittenAndReadsBack)
{
  struct Case {
    int format;
    const char* name;
  };
  const Case cases[] = {{0, "out.bmp"}, {1, "out.jpg"}, {2, "out.tif"}, {3, "out.png"}};
  int saves = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool lossy = c.format == SaveCommand::kFormatJpeg;
    // JPEG gets two flat halves, split where its colour blocks meet, which it
    // keeps almost exactly.
    Image& picture = NewImage();
    const int width = lossy ? 32 : 7;
    const int height = lossy ? 16 : 5;
    MakeColourPicture(picture, width, height);
    if (lossy)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          std::uint8_t* p = picture.PixelAddress(y, x, 1);
          p[0] = x < 16 ? 200 : 30;
          p[1] = x < 16 ? 60 : 150;
          p[2] = x < 16 ? 20 : 240;
        }
    const std::string path = folder_.File(c.name);
    // Whatever was at the path is replaced.
    file_commands_test::WriteBytes(path, Bytes(5000, 0xEE));

    ASSERT_EQ(Save(path, c.format), 0);
    ++saves;
    EXPECT_EQ(context_.image, nullptr) << "deleted after saving, by default";
    ASSERT_EQ(model_.SavedSizes().size(), static_cast<std::size_t>(saves));
    EXPECT_EQ(model_.SavedSizes().back(), std::make_pair(width, height));

    Image back;
    ASSERT_EQ(LoadImageFile(nullptr, path, back, nullptr, false, 0), 0);
    ASSERT_EQ(back.GetWidth(), width);
    ASSERT_EQ(back.GetHeight(), height);
    ASSERT_EQ(back.GetViewFormat(), PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = back.PixelAddress(y, x, 1);
        if (lossy) {
          // The decoder smooths colour a few pixels either side of the split.
          if (x >= 12 && x < 20)
            continue;
          ASSERT_NEAR(p[0], x < 16 ? 200 : 30, 6) << x << "," << y;
          ASSERT_NEAR(p[1], x < 16 ? 60 : 150, 6) << x << "," << y;
          ASSERT_NEAR(p[2], x < 16 ? 20 : 240, 6) << x << "," << y;
        } else {
          ASSERT_EQ(PixelValue(back, x, y, 3), ColourAt(x, y)) << x << "," << y;
        }
      }
  }
  EXPECT_EQ(folder_.Names().size(), 4u) << "no temporary file is left";
}

// Run-length encoding only for 4- and 8-bit pictures; deeper ones are
// written plain instead of failing. The BMP type goes to the writer as it is.
TEST_F(SaveCommandTest, BmpCompressionFollowsTheDepth)
{
  struct Case {
    std::int32_t format;
    int compression;
    int type;
    std::uint32_t headerBytes;
    std::uint32_t written; // biCompression in the file
  };
  const Case cases[] = {
      {PixelFormat::Indexed8, 1, 0, 40, 1}, {PixelFormat::Grey8, 1, 0, 40, 1},  {PixelFormat::Indexed4, 1, 0, 40, 2},
      {PixelFormat::Bgr24, 1, 0, 40, 0},    {PixelFormat::Bgra32, 1, 0, 40, 0}, {PixelFormat::Indexed8, 0, 0, 40, 0},
      {PixelFormat::Indexed8, 1, 1, 12, 0},
  };
  const int width = 9;
  const int height = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " compression " << c.compression << " type " << c.type);
    Image& picture = NewImage();
    if (c.format == PixelFormat::Bgr24 || c.format == PixelFormat::Bgra32)
      MakeColourPicture(picture, width, height, c.format);
    else
      MakeIndexedPicture(picture, width, height, c.format);
    const std::string path = folder_.File("out.bmp");
    ASSERT_EQ(Save(path, SaveCommand::kFormatBmp,
                   {{SaveCommand::kBmpCompression, c.compression}, {SaveCommand::kBmpType, c.type}}),
              0);
    const Bytes file = ReadBytes(path);
    ASSERT_GE(file.size(), 54u);
    ASSERT_EQ(Le(file, 14, 4), c.headerBytes);
    if (c.headerBytes == 40) {
      EXPECT_EQ(Le(file, 30, 4), c.written);
    }

    Image back;
    ASSERT_EQ(LoadImageFile(nullptr, path, back, nullptr, false, 0), 0);
    ASSERT_EQ(back.GetWidth(), width);
    ASSERT_EQ(back.GetHeight(), height);
    if (PixelFormat::IsIndexed(c.format) || c.format == PixelFormat::Grey8) {
      // Packed pictures are read a byte per pixel.
      if (PixelFormat::GetBitsPerPixel(back.GetStorageFormat()) < 8) {
        ASSERT_EQ(back.ViewAsFormat(PixelFormat::Indexed8, kViewReadOnly).GetCode(), 0u);
      }
      for (int y = 0; y < height; ++y) {
        std::uint8_t* row = nullptr;
        ASSERT_EQ(back.LockRow(&row, y, 0, width).GetCode(), 0u);
        for (int x = 0; x < width; ++x)
          EXPECT_EQ(row[x], IndexAt(x, y, width, c.format)) << x << "," << y;
        back.UnlockRow(y);
      }
      back.FreeRowBuffers();
    }
  }
}

// The coding and quality as the written files carry them: the frame marker
// (baseline or progressive), the size (optimised tables are smaller) and the
// first luminance quantiser (16 at quality 50, the standard table).
TEST_F(SaveCommandTest, JpegOptionsReachTheFile)
{
  struct Case {
    int jpegFormat;
    int quality;
    int frame;
    int dc;
  };
  const Case cases[] = {
      {0, 90, 0xC0, 3}, {1, 90, 0xC0, 3}, {2, 90, 0xC2, 3}, {3, 90, 0xC0, 3}, {0, 50, 0xC0, 16}, {2, 100, 0xC2, 1},
  };
  std::vector<Bytes> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "JPEGFormat " << c.jpegFormat << " quality " << c.quality);
    MakeColourPicture(NewImage(), 64, 48);
    const std::string path = folder_.File("out.jpg");
    ASSERT_EQ(Save(path, SaveCommand::kFormatJpeg,
                   {{SaveCommand::kJpegFormat, c.jpegFormat}, {SaveCommand::kOutputJpegQuality, c.quality}}),
              0);
    files.push_back(ReadBytes(path));
    const Bytes& file = files.back();
    EXPECT_EQ(FindJpegSegment(file, 0).first, c.frame);
    const auto [dqt, at] = FindJpegSegment(file, 0xDB);
    ASSERT_EQ(dqt, 0xDB);
    ASSERT_EQ(file.at(at) >> 4, 0) << "8-bit table";
    EXPECT_EQ(file.at(at + 1), c.dc);
  }
  EXPECT_LT(files[1].size(), files[0].size()) << "optimised Huffman tables";
  EXPECT_EQ(files[3], files[0]) << "the lossless flag changes nothing the encoder writes";
}

TEST_F(SaveCommandTest, DeleteIteratorFalseKeepsTheImage)
{
  MakeColourPicture(NewImage(), 3, 3);
  Image* const image = context_.image;
  ASSERT_EQ(Save(folder_.File("out.png"), SaveCommand::kFormatPng, {{SaveCommand::kDeleteIterator, 0}}), 0);
  ASSERT_EQ(context_.image, image);
  EXPECT_EQ(PixelValue(*image, 2, 1, 3), ColourAt(2, 1));
}

// Nothing is written without a path or an image, or for a format there is
// no writer for; the last is reported as a failure, not a save.
TEST_F(SaveCommandTest, NothingToWriteIsBadInput)
{
  MakeColourPicture(NewImage(), 4, 2);
  EXPECT_EQ(Save("", SaveCommand::kFormatPng), -1);
  EXPECT_TRUE(model_.SavedSizes().empty());

  for (int format : {7, -1, 4}) {
    SCOPED_TRACE(format);
    const std::string path = folder_.File("out");
    EXPECT_EQ(Save(path, format), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_NE(context_.image, nullptr) << "a failed step leaves the image to its job";
    EXPECT_TRUE(context_.image->HasPixels());
  }
  // Nothing was written, so nothing is recorded: the image's place in the
  // run keeps its 0 x 0.
  EXPECT_TRUE(model_.SavedSizes().empty());

  NewImage();
  EXPECT_EQ(Save(folder_.File("out.png"), SaveCommand::kFormatPng), -1) << "an image without pixels";
  delete context_.image;
  context_.image = nullptr;
  EXPECT_EQ(Save(folder_.File("out.png"), SaveCommand::kFormatPng), -1) << "no image";
  EXPECT_TRUE(folder_.Names().empty());
}

// A write that fails or is cancelled leaves the file that was there exactly
// as it was, and no temporary file beside it.
TEST_F(SaveCommandTest, FailedWriteKeepsTheExistingFile)
{
  struct Case {
    const char* what;
    int format;
    bool cancel;
    std::int32_t pixels;
    int result;
  };
  const Case cases[] = {
      {"BMP cancelled", 0, true, PixelFormat::Bgr24, -6},
      {"JPEG cancelled", 1, true, PixelFormat::Bgr24, -6},
      {"TIFF cancelled", 2, true, PixelFormat::Bgr24, -6},
      {"PNG cancelled", 3, true, PixelFormat::Bgr24, -6},
      {"TIFF refuses premultiplied", 2, false, PixelFormat::PremultipliedBgra32, -1},
      {"PNG refuses premultiplied", 3, false, PixelFormat::PremultipliedBgra32, -1},
  };
  const std::string path = folder_.File("kept");
  const Bytes previous(777, 0x42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file_commands_test::WriteBytes(path, previous);
    Image& picture = NewImage();
    if (c.pixels == PixelFormat::Bgr24)
      MakeColourPicture(picture, 300, 200);
    else
      ASSERT_EQ(picture.CreatePremultipliedBgra32(30, 20, nullptr).GetCode(), 0u);
    CancellingProgress cancel;
    context_.progress = c.cancel ? &cancel.root : nullptr;
    EXPECT_EQ(Save(path, c.format), c.result);
    context_.progress = nullptr;
    EXPECT_EQ(ReadBytes(path), previous);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"kept"});
    ASSERT_NE(context_.image, nullptr);
    EXPECT_TRUE(context_.image->HasPixels());
    EXPECT_TRUE(model_.SavedSizes().empty()) << "nothing written, nothing recorded";
  }

  // A folder that does not exist: nothing can be created.
  MakeColourPicture(NewImage(), 4, 4);
  EXPECT_EQ(Save(folder_.File("missing/out.png"), SaveCommand::kFormatPng), -1);
  EXPECT_NE(context_.image, nullptr);
}

// A name too long for a file, as a long prefix from the settings makes it:
// nothing is written and the job's failure carries the reason, so the user
// is told the name is too long rather than only that the file was not
// written.
TEST_F(SaveCommandTest, ANameTooLongIsToldAsSuch)
{
  const std::string cases[] = {
      folder_.File(std::string(1 << 20, 'p') + "a.png"),
      folder_.File(std::string(300, 'p') + "a.png"),
      folder_.File(std::string(600, 'p') + "a.png"),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path.size());
    MakeColourPicture(NewImage(), 4, 4);
    auto report = std::make_shared<JobReport>(std::vector<std::string>{"a.png"});
    context_.report = report;
    context_.jobIndex = 0;
    EXPECT_EQ(Save(path, SaveCommand::kFormatPng), -1);
    context_.report = nullptr;
    const std::vector<JobReport::Failure> failures = report->GetFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].noted);
    EXPECT_FALSE(failures[0].reading);
    EXPECT_EQ(failures[0].error, ENAMETOOLONG);
    EXPECT_TRUE(folder_.Names().empty());
  }
}

// Load, rotate and save over two images, the first save going to a folder
// that does not exist. The runner owns the images it had the load make; a
// save that deleted its image and then failed would leave the job holding a
// deleted image (the sanitizer build watches for that).
TEST_F(SaveCommandTest, BatchChainWithAFailingSave)
{
  win_test::Watchdog watchdog("a batch chain");
  LoadCommand load;
  RotateCommand rotate;
  Image source;
  MakeColourPicture(source, 6, 4);
  const std::string input = folder_.File("in.png");
  {
    // Written through the command, which also shows it keeps a caller's image.
    context_.image = &source;
    ASSERT_EQ(Save(input, SaveCommand::kFormatPng, {{SaveCommand::kDeleteIterator, 0}}), 0);
    context_.image = nullptr;
  }

  JobRunner runner;
  const CommandChain chain{&load, &rotate, &save_};
  auto context = std::make_shared<ProcessingContext>();
  context->style = commands_test::StyleOf(chain);
  context->style.Find("RotateCommand")->GetParameter(RotateCommand::kRotationAngle)->SetInt(90);
  context->style.Find("SaveCommand")->GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatPng);
  const std::string outputs[] = {folder_.File("missing/out1.png"), folder_.File("out2.png")};
  for (const std::string& output : outputs) {
    ProcessingStyle style;
    style["LoadCommand"] = load.GetParameters();
    style["LoadCommand"].GetParameter(LoadCommand::kLoadFileName)->SetString(input);
    style["SaveCommand"] = context->style.Find("SaveCommand")->Clone();
    style["SaveCommand"].GetParameter(SaveCommand::kSaveFileName)->SetString(output);
    context->jobs.emplace_back(nullptr, std::move(style));
  }
  runner.Run(context, chain, true);
  runner.Shutdown();
  win_test::PumpAll();

  EXPECT_FALSE(std::filesystem::exists(outputs[0]));
  Image back;
  ASSERT_EQ(LoadImageFile(nullptr, outputs[1], back, nullptr, false, 0), 0);
  EXPECT_EQ(back.GetWidth(), 4);
  EXPECT_EQ(back.GetHeight(), 6);
  EXPECT_EQ(PixelValue(back, 3, 0, 3), ColourAt(0, 0)) << "turned clockwise";
  // The input's own save, then the second job's: the first wrote nothing.
  EXPECT_EQ(model_.SavedSizes(), (std::vector<std::pair<int, int>>{{6, 4}, {4, 6}}));
  EXPECT_EQ(model_.SavedIndexes(), (std::vector<std::size_t>{0, 1}));
  for (const ImageJob& job : context->jobs)
    EXPECT_EQ(job.image, nullptr);
}

} // namespace
