// Photographs a camera stored sideways, with an EXIF orientation saying how to
// show them: the list's pictures, the batch output and the web images come
// out upright, and no output carries an orientation that would turn it again.
#include "model/ApplicationModel.h"

#include "commands/FrameCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ResizeCommand.h"
#include "commands/SaveCommand.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegSections.h"
#include "model/MaskList.h"
#include "model/SettledRotation.h"
#include "model/SettingsSets.h"
#include "tests/TempFolder.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using model_test::ModelEnvironment;
using model_test::NotifyWindow;
using model_test::QuietSink;
using test_support::TempFolder;

// The upright scene: portrait, with the corners of CornerPicture.
constexpr int kWidth = 48;
constexpr int kHeight = 64;

using Bgr = std::vector<int>;
const Bgr kRed = {0, 0, 255}, kGreen = {0, 255, 0};

struct Case {
  const char* name;
  int orientation; // 0: no EXIF block
  int rotation;    // what the item takes
  bool mirrored;   // stored mirrored, which no rotation undoes
};

const Case kCases[] = {
    {"none.jpg", 0, 0, false}, {"one.jpg", 1, 0, false},     {"three.jpg", 3, 180, false},
    {"six.jpg", 6, 90, false}, {"eight.jpg", 8, 270, false}, {"two.jpg", 2, 0, true},
};

void WaitForLoader(ImageCollection& list, NotifyWindow* window)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
  while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
    if (window)
      window->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(list.IsLoaderRunning());
  list.StopLoader();
}

Bgr PixelAt(Image& image, int x, int y)
{
  const std::uint8_t* p = image.PixelAddress(y, x, 1);
  Bgr bgr = {p[0], p[1], p[2]};
  image.UnlockRow(y);
  return bgr;
}

bool Near(const Bgr& bgr, const Bgr& expected)
{
  for (int c = 0; c < 3; ++c) {
    if (std::abs(bgr[c] - expected[c]) > 40)
      return false;
  }
  return true;
}

// Shown upright: red at the top left, green at the top right, and portrait;
// or, for the mirrored case, the two top corners exchanged.
void ExpectUpright(Image& image, const Case& c, const std::string& what)
{
  ASSERT_TRUE(image.HasPixels()) << what;
  EXPECT_LT(image.GetWidth(), image.GetHeight()) << what;
  const Bgr left = PixelAt(image, 1, 1);
  const Bgr right = PixelAt(image, image.GetWidth() - 2, 1);
  EXPECT_TRUE(Near(left, c.mirrored ? kGreen : kRed)) << what << " top left";
  EXPECT_TRUE(Near(right, c.mirrored ? kRed : kGreen)) << what << " top right";
}

void ExpectFileUpright(const std::string& path, const Case& c)
{
  Image image;
  ASSERT_EQ(LoadImageFile(nullptr, path, image, nullptr, true, 0xFFFFFF), 0) << path;
  ExpectUpright(image, c, path);
}

// The EXIF orientation of a file; 0 when it has none.
int OrientationOf(const std::string& path)
{
  FileStream stream(path.c_str());
  stream.Open(kStreamRead);
  JpegSections sections;
  const bool exif = ReadJpegSections(stream, sections);
  stream.Close();
  return exif ? sections.GetInfo().orientation : 0;
}

class CameraOrientation : public ::testing::Test {
protected:
  CameraOrientation()
  {
    for (const Case& c : kCases)
      model_test::WriteCameraJpeg(pictures_.File(c.name), kWidth, kHeight, c.orientation);
  }
  ~CameraOrientation() override { win_test::PumpAll(); }

  std::string Path(const Case& c) const { return pictures_.File(c.name); }
  std::string Out() const { return output_.Path().string() + "/"; }

  // The style's other commands off, so the batch output is the turned file.
  void PlainStyle(ApplicationModel& model)
  {
    model.GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetInt(0);
    model.GetCommandParameters("FrameCommand").GetParameter(FrameCommand::kMode)->SetInt(FrameCommand::kModeNone);
    model.GetCommandParameters("ShadowCommand").GetParameter(ShadowCommand::kEnableShadow)->SetInt(0);
    model.GetCommandParameters("MarkerCommand").GetParameter(MarkerCommand::kEnableMarker)->SetInt(0);
    ParameterSet& save = model.GetCommandParameters("SaveCommand");
    save.GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
    save.GetParameter(SaveCommand::kOutputJpegQuality)->SetInt(95);
  }

  int RotationOf(ImageCollection& list, int i)
  {
    list.Lock();
    const int rotation = list.GetItem(i)->rotation;
    list.Unlock();
    return rotation;
  }

  ModelEnvironment environment_;
  TempFolder pictures_{"camera-in"};
  TempFolder output_{"camera-out"};
  QuietSink sink_;
};

TEST_F(CameraOrientation, TheLoadersFirstReadTakesTheRotationAndShowsThePictureUpright)
{
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  for (const Case& c : kCases)
    list.AddFile(Path(c), "", 0);
  list.StartLoader();
  WaitForLoader(list, &window);
  ASSERT_EQ(list.Count(), static_cast<int>(std::size(kCases)));
  for (int i = 0; i < list.Count(); ++i) {
    const Case& c = kCases[i];
    EXPECT_EQ(RotationOf(list, i), c.rotation) << c.name;
    list.Lock();
    Image* picture = list.GetImage(i);
    EXPECT_NE(picture, nullptr) << c.name;
    if (picture) {
      ExpectUpright(*picture, c, c.name);
    }
    list.Unlock();
  }
}

// A caller that works on the file before the loader has read it (the first
// preview) settles the rotation from the file's header; the loader coming
// after turns the thumbnail by it once, and a rotation of the user's or of a
// project stays.
TEST_F(CameraOrientation, ARotationSettledBeforeTheLoaderIsTheCamerasAndTheThumbnailFollowsIt)
{
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  for (const Case& c : kCases)
    list.AddFile(Path(c), "", 0);
  const std::string turned = pictures_.File("turned.jpg");
  std::filesystem::copy_file(Path(kCases[3]), turned);
  list.AddFile(turned, "", 0);
  list.Lock();
  list.GetItem(static_cast<int>(std::size(kCases)))->Turn(270);
  list.Unlock();
  const std::string stored = pictures_.File("stored.jpg");
  std::filesystem::copy_file(Path(kCases[3]), stored);
  list.AddFile(stored, "", 180, ImageCollection::RotationSource::Stored);

  for (std::size_t i = 0; i < std::size(kCases); ++i)
    EXPECT_EQ(SettleRotation(list, static_cast<int>(i)), kCases[i].rotation) << kCases[i].name;
  EXPECT_EQ(SettleRotation(list, static_cast<int>(std::size(kCases))), 270) << "the user's turn";
  EXPECT_EQ(SettleRotation(list, static_cast<int>(std::size(kCases)) + 1), 180) << "a project's angle";
  EXPECT_EQ(SettleRotation(list, list.Count()), 0) << "no such item";

  list.StartLoader();
  WaitForLoader(list, &window);
  ASSERT_EQ(list.Count(), static_cast<int>(std::size(kCases)) + 2);
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    EXPECT_EQ(RotationOf(list, static_cast<int>(i)), c.rotation) << c.name;
    list.Lock();
    Image* picture = list.GetImage(static_cast<int>(i));
    EXPECT_NE(picture, nullptr) << c.name;
    if (picture)
      ExpectUpright(*picture, c, c.name);
    list.Unlock();
  }
}

// A file that cannot be read yet leaves the camera's orientation to the
// loader's first read.
TEST_F(CameraOrientation, AFileThatCannotBeReadLeavesTheRotationToTheLoader)
{
  ImageCollection list;
  const std::string later = pictures_.File("later.jpg");
  list.AddFile(later, "", 0);
  EXPECT_EQ(SettleRotation(list, 0), 0);
  std::filesystem::copy_file(Path(kCases[3]), later);
  EXPECT_EQ(SettleRotation(list, 0), 90) << "still to be taken";
  EXPECT_EQ(SettleRotation(list, 0), 90);
}

TEST_F(CameraOrientation, ARotationChosenBeforeTheFirstReadStays)
{
  const Case& six = kCases[3];
  ASSERT_EQ(six.orientation, 6);
  struct Chosen {
    const char* how;
    int rotation;
  };
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  for (const char* how : {"turned by the user", "stored at 0", "stored at 180", "given 180"}) {
    const std::string path = pictures_.File(std::string(how) + ".jpg");
    std::filesystem::copy_file(Path(six), path);
  }
  list.AddFile(pictures_.File("turned by the user.jpg"), "", 0);
  list.Lock();
  list.GetItem(0)->Turn(270);
  list.Unlock();
  list.AddFile(pictures_.File("stored at 0.jpg"), "", 0, ImageCollection::RotationSource::Stored);
  list.AddFile(pictures_.File("stored at 180.jpg"), "", 180, ImageCollection::RotationSource::Stored);
  list.AddFile(pictures_.File("given 180.jpg"), "", 180);
  list.StartLoader();
  WaitForLoader(list, &window);
  ASSERT_EQ(list.Count(), 4);
  int i = 0;
  for (const Chosen& chosen : {Chosen{"turned by the user", 270}, Chosen{"stored at 0", 0},
                               Chosen{"stored at 180", 180}, Chosen{"given 180", 180}}) {
    EXPECT_EQ(RotationOf(list, i), chosen.rotation) << chosen.how;
    // The stored picture is landscape: a quarter turn makes it portrait.
    list.Lock();
    const Image* picture = list.GetImage(i);
    EXPECT_TRUE(picture && picture->HasPixels()) << chosen.how;
    if (picture) {
      EXPECT_EQ(picture->GetWidth() < picture->GetHeight(), chosen.rotation % 180 != 0) << chosen.how;
    }
    list.Unlock();
    ++i;
  }

  // A mask is used as its file is stored, and shown so.
  MaskList masks;
  masks.Load(pictures_.Path().string(), false, true);
  WaitForLoader(masks, nullptr);
  ASSERT_EQ(masks.Count(), 10);
  for (int m = 0; m < masks.Count(); ++m)
    EXPECT_EQ(RotationOf(masks, m), 0) << masks.GetCaption(m);
}

TEST_F(CameraOrientation, AProjectFilesAngleWins)
{
  const std::string six = Path(kCases[3]);
  const std::string eight = Path(kCases[4]);
  const std::string project = output_.File("p.qxgal");
  model_test::WriteText(project, "<?xml version=\"1.0\"?>\n<QuillixGalleryProject><FileList>"
                                 "<file selected=\"false\" angle=\"180\" path=\"" +
                                     six + "\"/><file selected=\"false\" path=\"" + eight +
                                     "\"/></FileList></QuillixGalleryProject>\n");
  ApplicationModel model;
  ASSERT_EQ(model.LoadGalleryProject(project).GetCode(), 0u);
  ImageCollection& list = model.GetImageList();
  WaitForLoader(list, nullptr);
  ASSERT_EQ(list.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    list.Lock();
    EXPECT_TRUE(list.GetImage(i) != nullptr && list.GetImage(i)->HasPixels()) << i;
    list.Unlock();
  }
  EXPECT_EQ(RotationOf(list, 0), 180);
  EXPECT_EQ(RotationOf(list, 1), 0);
}

// The loader never ran: the job's own read of each file takes the rotation,
// into the item too.
TEST_F(CameraOrientation, BatchOutputOfItemsNotLoadedYetComesOutUpright)
{
  ApplicationModel model;
  PlainStyle(model);
  ImageCollection& list = model.GetImageList();
  for (const Case& c : kCases)
    list.AddFile(Path(c), "", 0);
  ASSERT_EQ(model.StartBatchJob(&sink_, Out(), false, true, false).GetCode(), 0u);
  model.GetJobRunner().WaitAll();
  win_test::PumpAll();
  for (int i = 0; i < list.Count(); ++i) {
    const Case& c = kCases[i];
    EXPECT_EQ(RotationOf(list, i), c.rotation) << c.name;
    ExpectFileUpright(Out() + c.name, c);
    EXPECT_EQ(OrientationOf(Out() + c.name), 0) << c.name;
  }
}

// Whole files are copied or turned losslessly; fitted ones re-encoded. A
// turned file says it is upright; a copy keeps what its source said.
TEST_F(CameraOrientation, WebImagesOfLoadedItemsComeOutUpright)
{
  ApplicationModel model;
  ImageCollection& list = model.GetImageList();
  for (const Case& c : kCases)
    list.AddFile(Path(c), "", 0);
  list.StartLoader();
  WaitForLoader(list, nullptr);
  ASSERT_EQ(list.Count(), static_cast<int>(std::size(kCases)));
  ParameterSet& web = model.GetWebGallerySettings();
  web.GetParameter(WebSetting::WebLargeJPEGQuality)->SetInt(95);
  web.GetParameter(WebSetting::WebResizeImages)->SetBool(true, true);
  for (const int box : {kHeight, kHeight * 3 / 4}) {
    const bool whole = box >= kHeight;
    web.GetParameter(WebSetting::WebLargeImageWidth)->SetInt(box);
    web.GetParameter(WebSetting::WebLargeImageHeight)->SetInt(box);
    ASSERT_EQ(model.StartWebImageJob(&sink_, Out(), false).GetCode(), 0u);
    model.GetJobRunner().WaitAll();
    win_test::PumpAll();
    for (const Case& c : kCases) {
      const std::string out = Out() + c.name;
      ExpectFileUpright(out, c);
      const int copied = c.rotation == 0 ? c.orientation : 1;
      EXPECT_EQ(OrientationOf(out), whole ? copied : 0) << c.name << " in a box of " << box;
    }
  }
}

} // namespace
