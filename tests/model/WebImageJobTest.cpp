/*
 * Starts web image jobs on a complete ApplicationModel and checks the files written, the names,
 * titles and sizes recorded, and the report of failures. The fixture registers a command that
 * keeps a copy of each job's parameters before doing the real work, and sets a box of 32 x 24. Web
 * image jobs run in the background, so a test starts them, calls Finish and only then reads the
 * results. The CSS job differs: its file is there when the start call returns.
 */
#include "model/ApplicationModel.h"

#include "commands/ProcessingContext.h"
#include "commands/ProgressWorker.h"
#include "commands/WebImageCommand.h"
#include "imaging/core/JpegFile.h"
#include "model/JobReportText.h"
#include "model/SettingsSets.h"
#include "tests/InjectedFileFaults.h"
#include "tests/TempFolder.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using model_test::ModelEnvironment;

using model_test::QuietSink;

// The real command, with each job's set kept by target name.
class RecordingWebImage : public WebImageCommand {
public:
  int Execute(ProcessingContext* context) const override
  {
    if (context->parameters) {
      std::string target;
      context->parameters->GetParameter(kTargetPath)->GetString(target);
      // Jobs may run at the same time, so the map is guarded. The set is copied, since the test
      // reads it after the job is over.
      std::lock_guard<std::mutex> hold(lock_);
      sets_[fs::path(target).filename().string()] = *context->parameters;
    }
    return WebImageCommand::Execute(context);
  }
  std::map<std::string, ParameterSet> Sets() const
  {
    // Returns a copy, so the caller can go through it without holding the lock.
    std::lock_guard<std::mutex> hold(lock_);
    return sets_;
  }

private:
  // Execute is const but has to record, hence mutable here and on the map.
  mutable std::mutex lock_;
  mutable std::map<std::string, ParameterSet> sets_;
};

// Gives 0 when GetInt leaves the value untouched, so a check for 0 cannot tell that case from a
// stored 0.
int IntOf(const ParameterSet& set, int index)
{
  int value = 0;
  set.GetParameter(index)->GetInt(&value);
  return value;
}

class WebImageJob : public ::testing::Test {
protected:
  WebImageJob()
  {
    auto command = std::make_unique<RecordingWebImage>();
    // The model takes ownership of the command. The plain pointer is kept to read the recorded
    // sets and is good only as long as the model keeps the command.
    recorder_ = command.get();
    model_.RegisterCommand(std::move(command), false);
    ParameterSet& web = model_.GetWebGallerySettings();
    web.GetParameter(WebSetting::WebLargeImageWidth)->SetInt(32);
    web.GetParameter(WebSetting::WebLargeImageHeight)->SetInt(24);
    web.GetParameter(WebSetting::WebLargeJPEGQuality)->SetInt(77);
    web.GetParameter(WebSetting::WebResizeImages)->SetBool(true, true);
  }
  // Runs before the members are destroyed, so messages still waiting are handled while the model
  // and the sink exist.
  ~WebImageJob() override { win_test::PumpAll(); }

  // First the jobs have to end, then the messages they posted are handled; pumping first could
  // miss those of a job still at work.
  void Finish()
  {
    model_.GetJobRunner().WaitAll();
    win_test::PumpAll();
  }
  std::string Out() const { return output_.Path().string() + "/"; }
  SIZE JpegSize(const std::string& path)
  {
    ImageFileInfo info;
    // A failed read is reported but does not stop the test; the size then comes from whatever the
    // info holds.
    EXPECT_EQ(ReadJpegInfo(path, info).GetCode(), 0u) << path;
    return {info.width, info.height};
  }

  ModelEnvironment environment_;
  test_support::TempFolder pictures_{"web-in"};
  test_support::TempFolder output_{"web-out"};
  ApplicationModel model_;
  RecordingWebImage* recorder_ = nullptr;
  QuietSink sink_;
};

TEST_F(WebImageJob, NamesTitlesAndEachJobsParameters)
{
  model_test::WritePng(pictures_.File("x.png"), 64, 48, true);
  model_test::WriteJpeg(pictures_.File("x.jpg"), 128, 96);
  model_.GetImageList().AddFile(pictures_.File("x.png"), "", 90);
  model_.GetImageList().AddFile(pictures_.File("x.jpg"), "Harbour", 0);
  ASSERT_EQ(model_.StartWebImageJob(&sink_, Out(), false).GetCode(), 0u);
  Finish();

  // Both sources would be written as x.jpg, so the second gets a number. An item without a title
  // takes the name of its target, not of its source: x.jpg for x.png.
  EXPECT_EQ(model_.GetImageNames(), (std::vector<std::string>{"x.jpg", "x(1).jpg"}));
  EXPECT_EQ(model_.GetImageTitles(), (std::vector<std::string>{"x.jpg", "Harbour"}));
  const auto sets = recorder_->Sets();
  ASSERT_EQ(sets.size(), 2u);
  const ParameterSet& first = sets.at("x.jpg");
  std::string text;
  first.GetParameter(WebImageCommand::kSrcPath)->GetString(text);
  EXPECT_EQ(text, pictures_.File("x.png"));
  first.GetParameter(WebImageCommand::kTargetPath)->GetString(text);
  EXPECT_EQ(text, Out() + "x.jpg");
  EXPECT_EQ(IntOf(first, WebImageCommand::kRotationAngle), 90);
  EXPECT_EQ(IntOf(sets.at("x(1).jpg"), WebImageCommand::kRotationAngle), 0);
  for (const auto& [name, set] : sets) {
    EXPECT_EQ(IntOf(set, WebImageCommand::kTargetWidth), 32) << name;
    EXPECT_EQ(IntOf(set, WebImageCommand::kTargetHeight), 24) << name;
    EXPECT_EQ(IntOf(set, WebImageCommand::kJpegFormat), 0) << name;
    EXPECT_EQ(IntOf(set, WebImageCommand::kJpegQuality), 77) << name;
    EXPECT_EQ(IntOf(set, WebImageCommand::kResizeImages), 1) << name;
    EXPECT_NE(IntOf(set, WebImageCommand::kImageInfoData), 0) << name;
  }
  EXPECT_NE(IntOf(sets.at("x.jpg"), 8), IntOf(sets.at("x(1).jpg"), 8));
  // The PNG was turned a quarter and fitted: 48 x 64 into 32 x 24.
  EXPECT_EQ(JpegSize(Out() + "x.jpg").cy, 24);
  // 128 x 96 is reduced by 4 to 32 x 24. The turned PNG is bound by its height instead: 64 becomes
  // 24, and the width about 18.
  EXPECT_EQ(JpegSize(Out() + "x(1).jpg").cx, 32);

  EXPECT_EQ(model_.StartWebImageJob(&sink_, Out(), true).GetCode(), kErrNothingToProcess);
}

// The items were never loaded, and the list is emptied while the job runs:
// the pictures are still fitted into the box, as loaded ones would be.
TEST_F(WebImageJob, EmptyingTheListOrAnUnloadedItemChangesNothing)
{
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    model_test::WriteJpeg(pictures_.File(name), 160, 120);
    model_.GetImageList().AddFile(pictures_.File(name), "", 0);
  }
  ASSERT_EQ(model_.StartWebImageJob(&sink_, Out(), false).GetCode(), 0u);
  // The job must already hold what it needs from the items, as the list is empty from here on
  // while it may still be reading the files.
  model_.GetImageList().StopLoader();
  model_.GetImageList().RemoveAll();
  Finish();
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    const SIZE size = JpegSize(Out() + name);
    // 160 x 120 divided by 5 fills the box exactly, so both sides can be checked.
    EXPECT_EQ(size.cx, 32) << name;
    EXPECT_EQ(size.cy, 24) << name;
  }
}

// A picture that cannot be read keeps an empty record at its own place, so
// every later size and length still belongs to its name.
TEST_F(WebImageJob, SizesAreRecordedAtTheImagesPlace)
{
  // a is copied as it is, c re-encoded at the box's size.
  model_test::WriteJpeg(pictures_.File("a.jpg"), 24, 16);
  model_test::WriteText(pictures_.File("b.jpg"), "not a picture");
  model_test::WriteJpeg(pictures_.File("c.jpg"), 160, 120);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    model_.GetImageList().AddFile(pictures_.File(name), "", 0);
  ASSERT_EQ(model_.StartWebImageJob(&sink_, Out(), false).GetCode(), 0u);
  Finish();

  // Three records for two written files: b.jpg keeps 0 x 0 and a length of 0 at index 1. Were it
  // skipped, the values of c.jpg would move to b.jpg's place.
  ASSERT_EQ(model_.GetSavedImageSizeCount(), 3);
  EXPECT_EQ(model_.GetSavedImageSize(0), std::make_pair(24, 16));
  EXPECT_EQ(model_.GetSavedImageSize(1), std::make_pair(0, 0));
  EXPECT_EQ(model_.GetSavedImageSize(2), std::make_pair(32, 24));
  const std::vector<std::uint64_t> lengths = model_.GetImageFileSizes();
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_EQ(lengths[0], fs::file_size(Out() + "a.jpg"));
  EXPECT_EQ(lengths[1], 0u);
  EXPECT_EQ(lengths[2], fs::file_size(Out() + "c.jpg"));
}

// Both ways a web image is made, the plain copy and the re-encoding, tell
// why a picture was not written.
TEST_F(WebImageJob, APictureThatCannotBeWrittenIsCountedWithItsReason)
{
  // a is copied as it is, c re-encoded at the box's size.
  model_test::WriteJpeg(pictures_.File("a.jpg"), 24, 16);
  model_test::WriteJpeg(pictures_.File("c.jpg"), 160, 120);
  for (const char* name : {"a.jpg", "c.jpg"})
    model_.GetImageList().AddFile(pictures_.File(name), "", 0);
  // In the first case no file can be created; in the second, files are created but the space runs
  // out after 10 bytes.
  const struct {
    int createError;
    bool fills;
    std::string told;
  } cases[] = {
      {EROFS, false,
       "None of the 2 pictures could be written:\n\na.jpg: read-only file system\nc.jpg: read-only file system"},
      {0, true,
       "None of the 2 pictures could be written:\n\na.jpg: no space left on device\nc.jpg: no space left on "
       "device"},
  };
  for (const auto& run : cases) {
    SCOPED_TRACE(run.told);
    {
      // The block ends the faults before the checks below, and the last run after the loop has
      // none.
      InjectedFileFaults faults(Out());
      faults.createError = run.createError;
      if (run.fills)
        faults.FillAfter(10);
      ASSERT_EQ(model_.StartWebImageJob(&sink_, Out(), false).GetCode(), 0u);
      Finish();
    }
    EXPECT_EQ(model_.GetWebImageReport().GetWrittenCount(), 0u);
    EXPECT_EQ(DescribeJobReport(model_.GetWebImageReport()), run.told);
    // After the full disk this shows that the begun files, too, were taken away again.
    EXPECT_TRUE(fs::is_empty(Out()));
  }
  // A start without faults into the same folder gives a new report: both pictures counted as
  // written and nothing left over from the failed runs.
  ASSERT_EQ(model_.StartWebImageJob(&sink_, Out(), false).GetCode(), 0u);
  Finish();
  EXPECT_EQ(model_.GetWebImageReport().GetWrittenCount(), 2u);
  EXPECT_EQ(DescribeJobReport(model_.GetWebImageReport()), "");
}

TEST_F(WebImageJob, TheCssJobWritesTheStylesSheetAndWaits)
{
  EXPECT_EQ(model_.StartCssJob(Out()).GetCode(), 0u);
  // Looked at without calling Finish, so the sheet must be complete when StartCssJob returns.
  // file_size throws if the file is missing.
  EXPECT_GT(fs::file_size(Out() + "style.css"), 0u);
  std::string path;
  model_.GetCommandParameters("GenerateCSSCommand").GetParameter(0)->GetString(path);
  EXPECT_EQ(path, Out() + "style.css");
}

} // namespace
