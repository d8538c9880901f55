#include "model/ApplicationModel.h"

#include "commands/FrameCommand.h"
#include "commands/ProgressWorker.h"
#include "commands/ResizeCommand.h"
#include "imaging/core/ImageFile.h"
#include "model/JobReportText.h"
#include "model/MainWindowLink.h"
#include "platform/win/MessageBox.h"
#include "tests/InjectedFileFaults.h"
#include "tests/TempFolder.h"
#include "tests/imaging/DamagedPictureFiles.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using model_test::ModelEnvironment;

using model_test::QuietSink;

class Selection : public MainWindowLink {
public:
  explicit Selection(std::set<int> selected) : selected_(std::move(selected)) { SetMainWindowLink(this); }
  ~Selection() override { SetMainWindowLink(nullptr); }
  HWND GetWindow() override { return nullptr; }
  Image* GetPreviewImage() override { return nullptr; }
  bool IsThumbnailSelected(int index) override { return selected_.contains(index); }

private:
  std::set<int> selected_;
};

class BatchJob : public ::testing::Test {
protected:
  BatchJob()
  {
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      messages_.push_back(request.text);
      return IDOK;
    });
  }
  // The job runner tells the sink of a run's end through posted messages:
  // they must reach it while it lives.
  ~BatchJob() override
  {
    win_test::PumpAll();
    SetMessageBoxHandler(previous_);
  }

  std::string Jpeg(const std::string& relative, int width = 40, int height = 30)
  {
    const fs::path path = pictures_.Path() / relative;
    fs::create_directories(path.parent_path());
    model_test::WriteJpeg(path.string(), width, height);
    return path.string();
  }
  std::string Out() const { return output_.Path().string() + "/"; }

  ModelEnvironment environment_;
  test_support::TempFolder pictures_{"batch-in"};
  test_support::TempFolder output_{"batch-out"};
  std::vector<std::string> messages_;
  MessageBoxHandler previous_;
  QuietSink sink_;
  const std::string duplicates_ =
      "Some files in list have identical names.\nDuplicate names wil be supplied with numeric suffix.";
  const std::string nothing_ = "You have selected \"Leave Existing\" files option.\nAll the files with names from "
                               "list already exist, have nothing to process.";
};

TEST_F(BatchJob, NothingSelectedOrEverythingPresentBuildsNoJob)
{
  ApplicationModel model;
  model.GetImageList().AddFile(Jpeg("a.jpg"), "", 0);
  model.GetImageList().AddFile(Jpeg("b.jpg"), "", 0);
  {
    Selection none({});
    EXPECT_EQ(model.StartBatchJob(&sink_, Out(), true, true, false).GetCode(), kErrNothingToProcess);
  }
  EXPECT_EQ(messages_, std::vector<std::string>{nothing_});
  EXPECT_TRUE(model.GetThumbnailNames().empty());

  messages_.clear();
  model_test::WriteText(Out() + "a.jpg", "old");
  model_test::WriteText(Out() + "b.jpg", "old");
  EXPECT_EQ(model.StartBatchJob(&sink_, Out(), false, false, false).GetCode(), kErrNothingToProcess);
  EXPECT_EQ(messages_, std::vector<std::string>{nothing_});
  EXPECT_EQ(model.GetThumbnailNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(model.GetCreationTimes().size(), 2u);
}

TEST_F(BatchJob, RunsToItsEndWithUniqueNames)
{
  ApplicationModel model;
  // The style saves JPEG (format 1).
  model.GetCommandParameters("SaveCommand").GetParameter(1)->SetInt(1);
  model.GetImageList().AddFile(Jpeg("one/a.jpg"), "", 0);
  model.GetImageList().AddFile(Jpeg("two/a.jpg"), "", 0);
  model.GetImageList().AddFile(Jpeg("two/c.jpg"), "", 0);
  Selection selection({0, 1});
  ASSERT_EQ(model.StartBatchJob(&sink_, Out(), true, true, false).GetCode(), 0u);
  model.GetJobRunner().WaitAll();
  win_test::PumpAll();
  EXPECT_EQ(messages_, std::vector<std::string>{duplicates_});
  EXPECT_EQ(model.GetThumbnailNames(), (std::vector<std::string>{"a.jpg", "a(1).jpg"}));
  EXPECT_TRUE(fs::is_regular_file(Out() + "a.jpg"));
  EXPECT_TRUE(fs::is_regular_file(Out() + "a(1).jpg"));
  EXPECT_FALSE(fs::exists(Out() + "c.jpg"));
  EXPECT_EQ(model.GetSavedImageSizeCount(), 2);
}

// A photo the reader could read only in part is written with what it holds
// and named at the end among those written; a mask the user agreed to go
// without before the run (the file is gone) is not named again.
TEST_F(BatchJob, APhotoReadInPartIsNamedAmongThoseWritten)
{
  const fs::path cut = pictures_.Path() / "cut";
  fs::create_directories(cut);
  Image grain = imaging_test::GrainyGrey8(600, 300, 40, 120);
  imaging_test::WritePictureFiles(cut.string(), grain);
  ApplicationModel model;
  model.GetCommandParameters("SaveCommand").GetParameter(1)->SetInt(1);
  ParameterSet& frame = model.GetCommandParameters("FrameCommand");
  frame.GetParameter(FrameCommand::kMode)->SetInt(FrameCommand::kModeNone);
  frame.GetParameter(FrameCommand::kEnableMask)->SetBool(true, true);
  frame.GetParameter(FrameCommand::kMaskPathName)->SetString((pictures_.Path() / "gone.png").string());
  model.GetImageList().AddFile(Jpeg("a.jpg"), "", 0);
  model.GetImageList().AddFile((cut / "jpeg-half.jpg").string(), "", 0);
  model.GetImageList().AddFile((cut / "gif-flipped.gif").string(), "", 0);
  ASSERT_EQ(model.StartBatchJob(&sink_, Out(), false, true, false).GetCode(), 0u);
  model.GetJobRunner().WaitAll();
  win_test::PumpAll();
  EXPECT_EQ(model.GetBatchReport().GetWrittenCount(), 3u);
  EXPECT_EQ(DescribeJobReport(model.GetBatchReport()), "These were written with something missing:\n\n"
                                                       "jpeg-half.jpg: the end of the file is missing\n"
                                                       "gif-flipped.gif: the picture is damaged");
}

TEST_F(BatchJob, JpegNamingAndCreationTimes)
{
  ApplicationModel model;
  model.GetCommandParameters("SaveCommand").GetParameter(1)->SetInt(3);
  auto& settings = model.GetApplicationSettings();
  settings.GetParameter(14)->AssignBool(true); // a running number, which JPEG naming ignores

  // One picture with an EXIF date, one with only its file time; neither
  // loaded by the list's loader.
  const std::string plain = Jpeg("Photo.tif");
  const std::time_t modified = 1'000'000'000;
  model_test::SetModified(plain, modified);
  std::ifstream in(Jpeg("exif.jpg"), std::ios::binary);
  model_test::Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  model_test::Bytes withExif(jpeg.begin(), jpeg.begin() + 2);
  const model_test::Bytes exif = model_test::ExifSegment("Model X", "2020:01:02 03:04:05");
  withExif.insert(withExif.end(), exif.begin(), exif.end());
  withExif.insert(withExif.end(), jpeg.begin() + 2, jpeg.end());
  const std::string camera = (pictures_.Path() / "camera.jpeg").string();
  std::ofstream(camera, std::ios::binary)
      .write(reinterpret_cast<const char*>(withExif.data()), static_cast<std::streamsize>(withExif.size()));

  model.GetImageList().AddFile(plain, "", 0);
  model.GetImageList().AddFile(camera, "", 0);
  ASSERT_EQ(model.StartBatchJob(&sink_, Out(), false, true, true).GetCode(), 0u);
  model.GetJobRunner().WaitAll();
  win_test::PumpAll();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(model.GetThumbnailNames(), (std::vector<std::string>{"Photo.jpg", "camera.jpg"}));
  std::tm taken{};
  taken.tm_year = 120, taken.tm_mon = 0, taken.tm_mday = 2, taken.tm_hour = 3, taken.tm_min = 4, taken.tm_sec = 5;
  taken.tm_isdst = -1;
  EXPECT_EQ(model.GetCreationTimes(), (std::vector<std::time_t>{modified, std::mktime(&taken)}));
  EXPECT_TRUE(fs::is_regular_file(Out() + "Photo.jpg"));
}

// The run goes on past a picture it cannot read or write; at its end every
// picture is either written whole or counted with its reason, and nothing
// half written is left. A folder that itself refuses new files (a read-only
// mount, no permission) stops the run at the first picture it refuses, as
// does a disk left with no room for another picture, and the rest are
// counted as not tried; a name that refuses only its own picture (a link
// into a read-only folder) costs only that picture.
TEST_F(BatchJob, APictureThatCannotBeWrittenIsCountedWithItsReason)
{
  struct Case {
    const char* what;
    int createError;
    int replaceError;
    // The disk fills after the first picture.
    bool fills;
    // The disk has no room from the start.
    bool full;
    // Every target is there before the run, holding "old".
    bool present;
    // a.jpg is a link to a file in another folder, which refuses new files
    // with createError; the run's folder takes them.
    bool linked;
    std::vector<std::string> written;
    std::string told;
  };
  const std::string gone = "gone.jpg: no such file or directory";
  const std::string untried = "\nb.jpg: not tried\ngone.jpg: not tried\nc.jpg: not tried";
  const std::vector<Case> cases = {
      {"a good folder",
       0,
       0,
       false,
       false,
       false,
       false,
       {"a.jpg", "b.jpg", "c.jpg"},
       "3 of 4 pictures were written. This one was not:\n\n" + gone},
      {"a read-only mount",
       EROFS,
       0,
       false,
       false,
       false,
       false,
       {},
       "The run stopped: the folder takes no pictures (read-only file system).\n3 of the 4 pictures were not "
       "tried.\n\na.jpg: read-only file system" +
           untried},
      {"a folder the user may not write",
       EACCES,
       0,
       false,
       false,
       false,
       false,
       {},
       "The run stopped: the folder takes no pictures (permission denied).\n3 of the 4 pictures were not "
       "tried.\n\na.jpg: permission denied" +
           untried},
      {"a disk with no room",
       0,
       0,
       false,
       true,
       false,
       false,
       {},
       "The run stopped: no room is left for another picture (no space left on device).\n3 of the 4 "
       "pictures were not tried.\n\na.jpg: no space left on device" +
           untried},
      // What is left after the first picture holds no other of its size.
      {"a disk that fills",
       0,
       0,
       true,
       false,
       false,
       false,
       {"a.jpg"},
       "The run stopped: no room is left for another picture (no space left on device).\n1 of the 4 "
       "pictures was written, 2 were not tried.\n\nb.jpg: no space left on device\ngone.jpg: not tried\nc.jpg: not "
       "tried"},
      {"a name that links into a read-only folder",
       EACCES,
       0,
       false,
       false,
       false,
       true,
       {"b.jpg", "c.jpg"},
       "2 of 4 pictures were written. These were not:\n\na.jpg: permission denied\n" + gone},
      {"immutable files with Overwrite",
       0,
       EPERM,
       false,
       false,
       true,
       false,
       {},
       "None of the 4 pictures could be written:\n\na.jpg: operation not permitted\nb.jpg: operation not "
       "permitted\n" +
           gone + "\nc.jpg: operation not permitted"},
  };
  ApplicationModel model;
  model.GetCommandParameters("SaveCommand").GetParameter(1)->SetInt(1);
  for (const char* name : {"a.jpg", "b.jpg", "gone.jpg", "c.jpg"})
    model.GetImageList().AddFile(Jpeg(name), "", 0);
  fs::remove(pictures_.Path() / "gone.jpg");
  std::uintmax_t firstSize = 0;
  int number = 0;
  for (const Case& run : cases) {
    SCOPED_TRACE(run.what);
    const std::string folder = Out() + std::to_string(number++) + "/";
    fs::create_directories(folder);
    const std::vector<std::string> targets = {"a.jpg", "b.jpg", "c.jpg"};
    if (run.present) {
      for (const std::string& name : targets)
        model_test::WriteText(folder + name, "old");
    }
    const std::string elsewhere = Out() + "elsewhere" + std::to_string(number) + "/";
    if (run.linked) {
      fs::create_directories(elsewhere);
      model_test::WriteText(elsewhere + "a.jpg", "old");
      fs::create_symlink(elsewhere + "a.jpg", folder + "a.jpg");
    }
    {
      InjectedFileFaults faults(run.linked ? elsewhere : folder);
      faults.createError = run.createError;
      faults.replaceError = run.replaceError;
      if (run.fills)
        faults.FillAfter(firstSize);
      if (run.full)
        faults.FillAfter(0);
      ASSERT_EQ(model.StartBatchJob(&sink_, folder, false, true, false).GetCode(), 0u);
      model.GetJobRunner().WaitAll();
      win_test::PumpAll();
    }
    const JobReport& report = model.GetBatchReport();
    EXPECT_EQ(report.GetJobCount(), 4u);
    EXPECT_EQ(report.GetWrittenCount(), run.written.size());
    EXPECT_EQ(DescribeJobReport(report), run.told);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> kept = run.written;
    if (run.linked) {
      kept.insert(kept.begin(), "a.jpg");
      EXPECT_TRUE(fs::is_symlink(folder + "a.jpg"));
      EXPECT_EQ(model_test::ReadText(elsewhere + "a.jpg"), "old");
    }
    EXPECT_EQ(names, run.present ? targets : kept);
    for (const std::string& name : run.written) {
      Image image;
      EXPECT_EQ(LoadImageFile(nullptr, folder + name, image, nullptr, false, 0), 0) << name;
    }
    if (run.present) {
      for (const std::string& name : targets)
        EXPECT_EQ(model_test::ReadText(folder + name), "old") << name;
    }
    if (firstSize == 0)
      firstSize = fs::file_size(folder + "a.jpg");
  }
}

// No room for one picture is no refusal of the folder: the run goes on while
// the disk may still hold a picture, so smaller ones after large ones are
// written, whatever it has written before; it stops once the disk, or the
// user's quota, which the disk's free space does not show, takes no file at
// all, counting the rest as not tried.
TEST_F(BatchJob, ANearlyFullDiskTakesWhatItHasRoomFor)
{
  struct Case {
    const char* what;
    // Picture sizes in pixels, in the list's order.
    std::vector<std::pair<int, int>> pictures;
    // The room is that of these pictures' files (by index) together, plus
    // half the file of the one after them when `half`.
    std::size_t roomFor;
    bool half;
    // What a write that finds no room is told: a full disk or a quota.
    int error;
    std::size_t written;
    std::string told;
  };
  const std::vector<std::pair<int, int>> twenty(20, {40, 30});
  const std::pair<int, int> large{320, 240}, small{40, 30};
  const Case cases[] = {
      {"one large, then four small",
       {large, small, small, small, small},
       0,
       false,
       ENOSPC,
       4,
       "4 of 5 pictures were written. This one was not:\n\np00.jpg: no space left on device"},
      {"three large, then three small, with room for two and a half large",
       {large, large, large, small, small, small},
       2,
       true,
       ENOSPC,
       5,
       "5 of 6 pictures were written. This one was not:\n\np02.jpg: no space left on device"},
      {"a disk that fills after four of twenty", twenty, 4, false, ENOSPC, 4,
       "The run stopped: no room is left for another picture (no space left on device).\n4 of the 20 "
       "pictures were written, 15 were not tried.\n\np04.jpg: no space left on device\np05.jpg: not "
       "tried\np06.jpg: not tried\np07.jpg: not tried\np08.jpg: not tried\n... and 11 more"},
      {"a quota spent after four of twenty", twenty, 4, false, EDQUOT, 4,
       "The run stopped: no room is left for another picture (disk quota exceeded).\n4 of the 20 "
       "pictures were written, 15 were not tried.\n\np04.jpg: disk quota exceeded\np05.jpg: not "
       "tried\np06.jpg: not tried\np07.jpg: not tried\np08.jpg: not tried\n... and 11 more"},
  };
  int number = 0;
  for (const Case& run : cases) {
    SCOPED_TRACE(run.what);
    ApplicationModel model;
    // BMP of the pictures' own sizes: a file's size is its picture's.
    model.GetCommandParameters("SaveCommand").GetParameter(1)->SetInt(0);
    model.GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetInt(0);
    for (std::size_t i = 0; i < run.pictures.size(); ++i) {
      const std::string name = std::to_string(number) + "/p" + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
      model.GetImageList().AddFile(Jpeg(name, run.pictures[i].first, run.pictures[i].second), "", 0);
    }
    // The files' sizes, from a run onto a disk with room to spare.
    const std::string measured = Out() + "measured" + std::to_string(number) + "/";
    fs::create_directories(measured);
    ASSERT_EQ(model.StartBatchJob(&sink_, measured, false, true, false).GetCode(), 0u);
    model.GetJobRunner().WaitAll();
    win_test::PumpAll();
    std::vector<std::uintmax_t> sizes;
    for (const std::string& name : model.GetThumbnailNames())
      sizes.push_back(fs::file_size(measured + name));
    ASSERT_EQ(sizes.size(), run.pictures.size());
    std::uintmax_t room = run.half ? sizes[run.roomFor] / 2 : 0;
    for (std::size_t i = 0; i < run.roomFor; ++i)
      room += sizes[i];
    if (run.roomFor == 0) {
      // Room for the small ones together, not for the large one.
      room = sizes[1] + sizes[2] + sizes[3] + sizes[4];
      ASSERT_GT(sizes[0], room);
    }

    const std::string folder = Out() + std::to_string(number++) + "/";
    fs::create_directories(folder);
    {
      InjectedFileFaults faults(folder);
      faults.FillAfter(room, run.error);
      ASSERT_EQ(model.StartBatchJob(&sink_, folder, false, true, false).GetCode(), 0u);
      model.GetJobRunner().WaitAll();
      win_test::PumpAll();
    }
    EXPECT_EQ(model.GetBatchReport().GetWrittenCount(), run.written);
    EXPECT_EQ(DescribeJobReport(model.GetBatchReport()), run.told);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      ++files;
      EXPECT_EQ(entry.file_size(), fs::file_size(measured + entry.path().filename().string()));
    }
    EXPECT_EQ(files, run.written);
  }
}

} // namespace
