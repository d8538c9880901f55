// The load command: the formats a load leaves in the current image (indexed
// pictures as 24-bit colour, premultiplied and indexed-alpha ones as straight
// 32-bit colour, the rest as read), and what each kind of failure does to the
// current image: a failed load empties it, a cancelled one leaves it alone.
#include "commands/LoadCommand.h"

#include "commands/JobReport.h"
#include "commands/JobRunner.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/BmpFile.h"
#include "imaging/core/PngFile.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FileCommandsTestSupport.h"
#include "tests/imaging/DamagedPictureFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using file_commands_test::CancellingProgress;
using file_commands_test::ColourAt;
using file_commands_test::IndexAt;
using file_commands_test::MakeColourPicture;
using file_commands_test::MakeIndexedPicture;
using file_commands_test::PixelValue;
using file_commands_test::TempFolder;

// A load command whose reader the test plays.
class ScriptedLoad : public LoadCommand {
public:
  std::function<int(Image&)> reader;

protected:
  int ReadImageFile(ProgressContext*, const std::string&, Image& target) const override { return reader(target); }
};

class LoadCommandTest : public testing::Test {
protected:
  // Runs `command` with "LoadFileName" `path` on the context's image.
  int Load(const LoadCommand& command, const std::string& path)
  {
    set_ = command.GetParameters();
    set_.GetParameter(LoadCommand::kLoadFileName)->SetString(path);
    context_.parameters = &set_;
    return command.Execute(&context_);
  }

  // The context owns what the command made for it.
  void TearDown() override { owned_.reset(context_.image); }

  commands_test::SettingsStore store_;
  TempFolder folder_;
  ProcessingContext context_;
  ParameterSet set_;
  std::unique_ptr<Image> owned_;
};

// The previous picture, a 2 x 2 Bgr24 one, to see whether a load replaced it.
Image* Previous()
{
  auto* image = new Image;
  EXPECT_EQ(image->CreateBgr24(2, 2, nullptr).GetCode(), 0u);
  *image->PixelAddress(0, 0, 1) = 0x5A;
  return image;
}

TEST_F(LoadCommandTest, FilesLoadInTheFormatsTheCommandsTake)
{
  struct Case {
    std::int32_t written;
    bool png;
    std::int32_t loaded;
  };
  const Case cases[] = {
      {PixelFormat::Indexed8, true, PixelFormat::Bgr24}, {PixelFormat::Indexed4, true, PixelFormat::Bgr24},
      {PixelFormat::Indexed1, true, PixelFormat::Bgr24}, {PixelFormat::Indexed8, false, PixelFormat::Bgr24},
      {PixelFormat::Grey8, true, PixelFormat::Grey8},    {PixelFormat::Bgr24, true, PixelFormat::Bgr24},
      {PixelFormat::Bgra32, true, PixelFormat::Bgra32},  {PixelFormat::Bgr24, false, PixelFormat::Bgr24},
  };
  const int width = 7;
  const int height = 5;
  LoadCommand load;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.written << (c.png ? " PNG" : " BMP"));
    Image picture;
    if (c.written == PixelFormat::Bgr24 || c.written == PixelFormat::Bgra32)
      MakeColourPicture(picture, width, height, c.written);
    else
      MakeIndexedPicture(picture, width, height, c.written);
    const std::string path = folder_.File("picture");
    ASSERT_EQ(c.png ? SavePngFile(nullptr, path.c_str(), picture, false).GetCode()
                    : SaveBmpFile(nullptr, path.c_str(), picture, 0, 0).GetCode(),
              0u);

    Image* current = context_.image;
    ASSERT_EQ(Load(load, path), 0);
    ASSERT_NE(context_.image, nullptr);
    if (current) {
      EXPECT_EQ(context_.image, current) << "the image object stays the same";
    }
    Image& loaded = *context_.image;
    ASSERT_EQ(loaded.GetViewFormat(), c.loaded);
    ASSERT_EQ(loaded.GetWidth(), width);
    ASSERT_EQ(loaded.GetHeight(), height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool indexed = PixelFormat::IsIndexed(c.written);
        const int index = IndexAt(x, y, width, c.written);
        switch (c.written) {
        case PixelFormat::Grey8:
          ASSERT_EQ(PixelValue(loaded, x, y, 1), static_cast<std::uint32_t>(index));
          break;
        case PixelFormat::Bgra32:
          ASSERT_EQ(PixelValue(loaded, x, y, 4), ColourAt(x, y) | (static_cast<std::uint32_t>(x * 40 + y) << 24));
          break;
        default:
          ASSERT_EQ(PixelValue(loaded, x, y, 3), indexed ? ColourAt(index, index) : ColourAt(x, y)) << x << "," << y;
        }
      }
  }
}

// No reader delivers these two today, so the reader is played: both arrive
// as straight Bgra32 with their alpha kept.
TEST_F(LoadCommandTest, PremultipliedAndIndexedAlphaBecomeStraightBgra32)
{
  ScriptedLoad load;
  load.reader = [](Image& target) {
    const Color half(200, 100, 40, 128);
    EXPECT_EQ(target.CreatePremultipliedBgra32(3, 2, &half).GetCode(), 0u);
    return 0;
  };
  ASSERT_EQ(Load(load, "premultiplied"), 0);
  ASSERT_EQ(context_.image->GetViewFormat(), PixelFormat::Bgra32);
  ASSERT_EQ(context_.image->GetStorageFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(context_.image->GetWidth(), 3);
  EXPECT_EQ(context_.image->GetHeight(), 2);
  const std::uint8_t* p = context_.image->PixelAddress(1, 2, 1);
  // Blue, green, red back from premultiplied bytes, to within rounding.
  EXPECT_NEAR(p[0], 40, 1);
  EXPECT_NEAR(p[1], 100, 1);
  EXPECT_NEAR(p[2], 200, 1);
  EXPECT_EQ(p[3], 128);

  load.reader = [](Image& target) {
    const RGBQUAD palette[3] = {{1, 2, 3, 0}, {10, 20, 30, 0}, {100, 110, 120, 0}};
    EXPECT_EQ(target.Create(2, 1, PixelFormat::IndexedAlpha16, nullptr, palette, 3).GetCode(), 0u);
    std::uint8_t* row = target.PixelAddress(0, 0, 2);
    row[0] = 2; // index, alpha
    row[1] = 77;
    row[2] = 1;
    row[3] = 255;
    return 0;
  };
  ASSERT_EQ(Load(load, "indexed alpha"), 0);
  ASSERT_EQ(context_.image->GetViewFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(PixelValue(*context_.image, 0, 0, 4), 0x4D786E64u); // 120, 110, 100 at alpha 77
  EXPECT_EQ(PixelValue(*context_.image, 1, 0, 4), 0xFF1E140Au);
}

// A failure empties the current image, so that no holder of it shows the
// previous picture for the file that failed; a cancellation, which a newer
// run follows, leaves it as it was.
TEST_F(LoadCommandTest, FailuresEmptyTheImageAndCancellationKeepsIt)
{
  struct Case {
    const char* what;
    std::function<int(Image&)> reader;
    int result;
    bool keeps;
  };
  const Case cases[] = {
      {"returned failure", [](Image&) { return 318; }, -1, false},
      {"thrown failure", [](Image&) -> int { throw CBException(201); }, -1, false},
      {"out of memory", [](Image&) -> int { throw std::bad_alloc(); }, -1, false},
      {"success without pixels", [](Image&) { return 0; }, -1, false},
      {"returned cancel",
       [](Image& target) {
         MakeColourPicture(target, 4, 4);
         return 100;
       },
       -6, true},
      {"thrown cancel", [](Image&) -> int { throw CBException(100); }, -6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete context_.image;
    context_.image = Previous();
    Image* const previous = context_.image;
    ScriptedLoad load;
    load.reader = c.reader;
    EXPECT_EQ(Load(load, "some file"), c.result);
    ASSERT_EQ(context_.image, previous);
    if (c.keeps) {
      ASSERT_TRUE(previous->HasPixels());
      EXPECT_EQ(previous->GetWidth(), 2);
      EXPECT_EQ(*previous->PixelAddress(0, 0, 1), 0x5A);
    } else {
      EXPECT_FALSE(previous->HasPixels());
      EXPECT_EQ(previous->GetViewFormat(), PixelFormat::None);
    }
  }
}

TEST_F(LoadCommandTest, MissingFileFailsWithAnEmptyImage)
{
  LoadCommand load;
  // With no image, the command makes the one it leaves empty.
  EXPECT_EQ(Load(load, folder_.File("missing.png")), -1);
  ASSERT_NE(context_.image, nullptr);
  EXPECT_FALSE(context_.image->HasPixels());

  delete context_.image;
  context_.image = Previous();
  EXPECT_EQ(Load(load, folder_.File("missing.png")), -1);
  EXPECT_FALSE(context_.image->HasPixels());

  // A file of no known format fails the same way.
  file_commands_test::WriteBytes(folder_.File("notes.txt"), std::vector<std::uint8_t>(64, 'x'));
  delete context_.image;
  context_.image = Previous();
  EXPECT_EQ(Load(load, folder_.File("notes.txt")), -1);
  EXPECT_FALSE(context_.image->HasPixels());
}

TEST_F(LoadCommandTest, CancelledReadKeepsThePreviousPicture)
{
  Image picture;
  MakeColourPicture(picture, 40, 30);
  const std::string path = folder_.File("picture.png");
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), picture, false).GetCode(), 0u);

  CancellingProgress cancel;
  context_.progress = &cancel.root;
  context_.image = Previous();
  LoadCommand load;
  EXPECT_EQ(Load(load, path), -6);
  ASSERT_TRUE(context_.image->HasPixels());
  EXPECT_EQ(context_.image->GetWidth(), 2);
  EXPECT_EQ(*context_.image->PixelAddress(0, 0, 1), 0x5A);
}

TEST_F(LoadCommandTest, EmptyFileNameIsBadInputAndChangesNothing)
{
  LoadCommand load;
  EXPECT_EQ(Load(load, ""), -1);
  EXPECT_EQ(context_.image, nullptr) << "no image is made for nothing";
  context_.image = Previous();
  EXPECT_EQ(Load(load, ""), -1);
  EXPECT_TRUE(context_.image->HasPixels());
}

// The preview's shape: one image the window shows, the cache on. Switching
// to a file that cannot be loaded leaves nothing to show, rather than the
// last file's picture under the new name, and caches nothing for it.
TEST_F(LoadCommandTest, PreviewOfAFileThatFailsShowsNothing)
{
  win_test::Watchdog watchdog("a preview run");
  Image picture;
  MakeColourPicture(picture, 5, 4);
  const std::string good = folder_.File("good.png");
  ASSERT_EQ(SavePngFile(nullptr, good.c_str(), picture, false).GetCode(), 0u);

  LoadCommand load;
  JobRunner runner;
  Image shown;
  auto preview = std::make_shared<ProcessingContext>();
  preview->image = &shown;
  preview->jobs.emplace_back(&shown, ProcessingStyle());
  preview->cacheEnabled = true;
  preview->lockWhileRunning = true;
  const CommandChain chain{&load};
  const auto show = [&](const std::string& path) {
    preview->style["LoadCommand"] = load.GetParameters();
    preview->style["LoadCommand"].GetParameter(LoadCommand::kLoadFileName)->SetString(path);
    runner.Run(preview, chain, true);
  };

  show(good);
  ASSERT_TRUE(shown.HasPixels());
  EXPECT_EQ(PixelValue(shown, 4, 3, 3), ColourAt(4, 3));
  EXPECT_EQ(preview->cache->count("LoadCommand"), 1u);

  show(folder_.File("gone.png"));
  EXPECT_FALSE(shown.HasPixels());
  EXPECT_EQ(preview->cache->count("LoadCommand"), 0u);
  EXPECT_EQ(preview->jobs[0].image, &shown);
  runner.Shutdown();
  win_test::PumpAll();
}

// A photo the reader could read only in part is loaded as it came (it shows
// what it holds), and the load tells the run's report and the last read how
// it falls short; a whole one, read after it, tells nothing.
TEST_F(LoadCommandTest, APhotoReadInPartLoadsAndIsTold)
{
  Image grain = imaging_test::GrainyGrey8(600, 300, 40, 120);
  const std::vector<imaging_test::PictureFile> files = imaging_test::WritePictureFiles(folder_.Path().string(), grain);
  LoadCommand load;
  for (const imaging_test::PictureFile& file : files) {
    SCOPED_TRACE(file.path);
    context_.report = std::make_shared<JobReport>(std::vector<std::string>{"photo"});
    context_.lastRead = std::make_shared<FileRead>();
    context_.lastRead->damage = -7;
    ASSERT_EQ(Load(load, file.path), GenericCommand::kSucceeded);
    ASSERT_NE(context_.image, nullptr);
    EXPECT_EQ(context_.image->GetWidth(), 600);
    EXPECT_EQ(context_.lastRead->damage, file.damage);
    context_.report->NoteWritten(0);
    const std::vector<JobReport::Note> notes = context_.report->GetNotes();
    if (file.damage == kDamageNone) {
      EXPECT_TRUE(notes.empty());
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].damage, file.damage);
    }
  }
}

} // namespace
