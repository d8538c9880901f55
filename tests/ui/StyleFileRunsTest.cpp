// A batch run whose style names a picture that cannot be read (a 16-bit PNG
// marker, a marker, texture or mask that is gone, a texture that is not a
// picture, a folder in the mask's place) asks before it starts, naming the
// picture and the reason. Going on writes every photo as a run without that
// picture does; stopping makes nothing, not even the folder.
#include "BatchWizardTestSupport.h"

#include "commands/FrameCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ResizeCommand.h"
#include "model/StyleFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace batch_wizard_test;
using loop_script::LoopScript;
using Step = LoopScript::Step;

Step When(std::function<bool()> ready, std::function<void()> act)
{
  return [ready = std::move(ready), act = std::move(act)] {
    if (!ready())
      return false;
    act();
    return true;
  };
}

// The style names `path` as the picture of `file`, with its step on.
void Name(StyleFile file, const std::string& path)
{
  switch (file) {
  case StyleFile::kMarker:
    SetOf("MarkerCommand").At(MarkerCommand::kEnableMarker)->SetBool(true, true);
    SetOf("MarkerCommand").At(MarkerCommand::kMarkerFilePath)->SetString(path);
    break;
  case StyleFile::kTexture:
    SetOf("FrameCommand").At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
    SetOf("FrameCommand").At(FrameCommand::kTextureName)->SetString(path);
    break;
  case StyleFile::kMask:
    SetOf("FrameCommand").At(FrameCommand::kEnableMask)->SetBool(true, true);
    SetOf("FrameCommand").At(FrameCommand::kMaskPathName)->SetString(path);
    break;
  }
}

class StyleFileRuns : public BatchWizardTest {
protected:
  // Runs the wizard to its Process button into `folder`. After the press the
  // wizard is finished once a run has ended, or cancelled when none starts.
  void RunInto(const fs::path& folder)
  {
    CBatchWizardSheet sheet;
    CBatchPageProcess& process = sheet.GetProcessPage();
    bool pressed = false;
    std::vector<Step> steps = {
        When([&] { return Showing(sheet, sheet.GetNamingPage()); }, [] { loop_script::Key(VK_RETURN); }),
        When([&] { return Showing(sheet, sheet.GetOutputPage()); },
             [&] { loop_script::Click(::GetDlgItem(sheet.m_hWnd, ID_WIZNEXT)); }),
        When([&] { return Showing(sheet, process); }, [&] { TypeFolder(process, folder.string()); }),
        When([] { return true; },
             [&] {
               loop_script::Click(Item(process, IDC_PROCESS));
               pressed = true;
             }),
        When([&] { return pressed && !process.IsRunning() && ReadButtons(sheet.m_hWnd).cancel; },
             [&] {
               const bool finished = process.IsFinished();
               loop_script::Click(::GetDlgItem(sheet.m_hWnd, finished ? ID_WIZFINISH : IDCANCEL));
             }),
    };
    LoopScript script(std::move(steps));
    OpenBatchWizard(sheet);
    EXPECT_TRUE(script.Finished());
  }
};

TEST_F(StyleFileRuns, ARunAsksFirstAndGoesOnWithoutThePictureOrMakesNothing)
{
  const std::string files = Photos().string() + "/style";
  fs::create_directories(files);
  model_test::WritePng16(files + "/m16.png", 64, 64);
  model_test::WriteText(files + "/notes.png", "not a picture at all, only words");
  fs::create_directories(files + "/folder.png");
  AddJpeg("beach.jpg", 48, 32);

  struct Case {
    const char* what;
    StyleFile file;
    std::string path;
    std::string line;
    // Mode of the frame for a mask: without a frame the mask is all the
    // step does.
    int mode = FrameCommand::kModeBevel;
  };
  const Case cases[] = {
      {"16-bit PNG marker", StyleFile::kMarker, files + "/m16.png",
       "Marker picture " + files + "/m16.png: 16-bit PNG files are not read"},
      {"missing marker", StyleFile::kMarker, files + "/none.png",
       "Marker picture " + files + "/none.png: No such file or directory"},
      {"texture gone", StyleFile::kTexture, files + "/gone.png",
       "Texture picture " + files + "/gone.png: No such file or directory", FrameCommand::kModeStyled},
      {"mask gone", StyleFile::kMask, files + "/gone.png",
       "Mask picture " + files + "/gone.png: No such file or directory"},
      {"texture that is not a picture", StyleFile::kTexture, files + "/notes.png",
       "Texture picture " + files + "/notes.png: Not a picture this program reads",
       FrameCommand::kModeStyled},
      {"a folder in the place of the mask of no frame", StyleFile::kMask, files + "/folder.png",
       "Mask picture " + files + "/folder.png: Is a directory", FrameCommand::kModeNone},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetModel();
    SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatPng);
    SetOf("ResizeCommand").At(ResizeCommand::kEnableResize)->SetInt(0);
    SetOf("FrameCommand").At(FrameCommand::kMode)->SetInt(c.mode);
    const fs::path base = Output() / ("case" + std::to_string(number++));

    // The run without the picture, for comparison: nothing to ask.
    Name(c.file, "");
    messages.clear();
    RunInto(base / "without");
    EXPECT_EQ(messages, std::vector<std::string>{kCreateQuestion});
    const std::string expected = ReadBytes(base / "without" / "beach.png");
    ASSERT_FALSE(expected.empty());

    Name(c.file, c.path);
    const std::string question = "The style names pictures that cannot be read:\n\n" + c.line + "\n\nGo on without them?";

    // Stop: asked once, and nothing is made.
    messages.clear();
    questionAnswer = IDNO;
    RunInto(base / "stopped");
    EXPECT_EQ(messages, std::vector<std::string>{question});
    EXPECT_FALSE(fs::exists(base / "stopped"));

    // Go on: asked before the folder is, and the photo is written as without
    // the picture.
    messages.clear();
    questionAnswer = IDYES;
    RunInto(base / "went on");
    EXPECT_EQ(messages, (std::vector<std::string>{question, kCreateQuestion}));
    EXPECT_EQ(NamesIn(base / "went on"), std::vector<std::string>{"beach.png"});
    EXPECT_TRUE(ReadBytes(base / "went on" / "beach.png") == expected) << "differs from the run without the picture";
  }
}

} // namespace
