// The pictures a style names besides the photos: which ones its runs read,
// and, for each that cannot be read, the file and the reason in words.
#include "model/StyleFiles.h"

#include "commands/FrameCommand.h"
#include "commands/GenericParameter.h"
#include "commands/MarkerCommand.h"
#include "model/ApplicationModel.h"
#include "tests/TempFolder.h"
#include "tests/imaging/DamagedPictureFiles.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class StyleFiles : public ::testing::Test {
protected:
  ApplicationModel& Model() { return model_; }
  ParameterSet& Marker() { return model_.GetCommandParameters("MarkerCommand"); }
  ParameterSet& Frame() { return model_.GetCommandParameters("FrameCommand"); }
  std::vector<StyleFileProblem> Problems()
  {
    return FindUnreadableStyleFiles(model_.GetStyle(), environment_.ProgramFolder());
  }
  std::string File(const std::string& name) const { return files_.File(name); }

  model_test::ModelEnvironment environment_;
  test_support::TempFolder files_{"style-files"};
  ApplicationModel model_;
};

// Each kind of unreadable file, named by each step: the problem found names
// the step, the expanded path and the reason; a readable picture and a step
// that is off give none.
TEST_F(StyleFiles, EachUnreadablePictureInUseIsNamedWithItsReason)
{
  model_test::WritePng16(File("m16.png"), 64, 64);
  model_test::WriteText(File("notes.png"), "not a picture at all, only words");
  fs::create_directories(File("folder.png"));
  model_test::WritePng(File("good.png"), 16, 12, true);
  ASSERT_EQ(::mkfifo(File("pipe.png").c_str(), 0600), 0);
  fs::create_directories(environment_.ProgramFolder() + "/Masks");
  // jpeg-half.jpg, gif-flipped.gif and their kin: read only in part.
  Image grain = imaging_test::GrainyGrey8(120, 60, 40, 120);
  imaging_test::WritePictureFiles(files_.Path().string(), grain);

  struct Case {
    const char* what;
    StyleFile file;
    std::string stored;
    std::string expanded;
    // Empty: the picture reads, or is not read at all.
    std::string reason;
    // The step that reads it is on.
    bool on = true;
  };
  const std::string program = environment_.ProgramFolder();
  const Case cases[] = {
      {"16-bit PNG marker", StyleFile::kMarker, File("m16.png"), File("m16.png"), "16-bit PNG files are not read"},
      {"missing marker", StyleFile::kMarker, File("none.png"), File("none.png"), "No such file or directory"},
      {"texture gone", StyleFile::kTexture, File("gone.png"), File("gone.png"), "No such file or directory"},
      {"mask gone, in the program folder", StyleFile::kMask, "{APP_PATH}/Masks/gone.png", program + "/Masks/gone.png",
       "No such file or directory"},
      {"texture that is not a picture", StyleFile::kTexture, File("notes.png"), File("notes.png"),
       "Not a picture this program reads"},
      {"a folder in the mask's place", StyleFile::kMask, File("folder.png"), File("folder.png"), "Is a directory"},
      {"a FIFO as marker", StyleFile::kMarker, File("pipe.png"), File("pipe.png"), "It is not a regular file"},
      {"mask cut short", StyleFile::kMask, File("jpeg-half.jpg"), File("jpeg-half.jpg"),
       "The end of the file is missing"},
      {"texture cut short", StyleFile::kTexture, File("bmp-half.bmp"), File("bmp-half.bmp"),
       "The end of the file is missing"},
      {"mask damaged in the middle", StyleFile::kMask, File("gif-flipped.gif"), File("gif-flipped.gif"),
       "The picture is damaged"},
      // A marker read in part is laid on as it is.
      {"marker cut short", StyleFile::kMarker, File("jpeg-half.jpg"), File("jpeg-half.jpg"), ""},
      {"readable marker", StyleFile::kMarker, File("good.png"), File("good.png"), ""},
      {"readable mask", StyleFile::kMask, File("good.png"), File("good.png"), ""},
      {"marker off", StyleFile::kMarker, File("none.png"), "", "", false},
      {"texture of a bevel frame", StyleFile::kTexture, File("none.png"), "", "", false},
      {"mask off", StyleFile::kMask, File("none.png"), "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every step on, with no file named; then the case's one.
    Marker().At(MarkerCommand::kEnableMarker)->SetBool(c.file != StyleFile::kMarker || c.on, true);
    Marker().At(MarkerCommand::kMarkerFilePath)->SetString("");
    Frame()
        .At(FrameCommand::kMode)
        ->SetInt(c.file != StyleFile::kTexture || c.on ? FrameCommand::kModeStyled : FrameCommand::kModeBevel);
    Frame().At(FrameCommand::kTextureName)->SetString("");
    Frame().At(FrameCommand::kEnableMask)->SetBool(c.file != StyleFile::kMask || c.on, true);
    Frame().At(FrameCommand::kMaskPathName)->SetString("");
    const int index = c.file == StyleFile::kMarker    ? MarkerCommand::kMarkerFilePath
                      : c.file == StyleFile::kTexture ? FrameCommand::kTextureName
                                                      : FrameCommand::kMaskPathName;
    (c.file == StyleFile::kMarker ? Marker() : Frame()).At(index)->SetString(c.stored);

    EXPECT_EQ(StyleFileInUse(Model().GetStyle(), c.file, program), c.expanded);
    const std::vector<StyleFileProblem> problems = Problems();
    if (c.reason.empty()) {
      EXPECT_TRUE(problems.empty());
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, c.file);
    EXPECT_EQ(problems[0].path, c.expanded);
    EXPECT_EQ(DescribeImageFileFailure(problems[0].failure), c.reason);
    const char* role = c.file == StyleFile::kMarker    ? "Marker picture "
                       : c.file == StyleFile::kTexture ? "Texture picture "
                                                       : "Mask picture ";
    EXPECT_EQ(DescribeStyleFileProblems(problems), role + c.expanded + ": " + c.reason);
  }
}

// Three at once come in the order the steps run, one a line.
TEST_F(StyleFiles, SeveralAreListedInTheOrderOfTheSteps)
{
  model_test::WritePng16(File("m16.png"), 8, 8);
  Marker().At(MarkerCommand::kEnableMarker)->SetBool(true, true);
  Marker().At(MarkerCommand::kMarkerFilePath)->SetString(File("m16.png"));
  Frame().At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
  Frame().At(FrameCommand::kTextureName)->SetString(File("t.png"));
  Frame().At(FrameCommand::kEnableMask)->SetBool(true, true);
  Frame().At(FrameCommand::kMaskPathName)->SetString(File("m.png"));
  EXPECT_EQ(DescribeStyleFileProblems(Problems()),
            "Marker picture " + File("m16.png") + ": 16-bit PNG files are not read\nTexture picture " + File("t.png") +
                ": No such file or directory\nMask picture " + File("m.png") + ": No such file or directory");
}

} // namespace
