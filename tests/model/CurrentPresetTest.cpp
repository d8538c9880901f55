#include "model/CurrentPreset.h"

#include "commands/CommandParameters.h"
#include "commands/FileListUtilities.h"
#include "commands/FrameCommand.h"
#include "commands/GenericParameter.h"
#include "commands/ResizeCommand.h"
#include "commands/ProcessingStyle.h"
#include "model/ApplicationModel.h"
#include "model/SaveStyleDialog.h"
#include "platform/afx/AfxMessageBox.h"
#include "resources/ResourceIds.h"
#include "tests/TempFolder.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/afx/LoopScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using model_test::ModelEnvironment;
using model_test::ReadText;
using model_test::WriteText;

// Two sets: "ResizeCommand" with the preset integers Sharpen (default 0) and
// Width (default 5), the preset string Title, and Kept, which is not part of
// presets; "ShadowCommand" with the preset integer Size (default 3).
ProcessingStyle SmallStyle()
{
  ProcessingStyle style;
  ParameterSet& resize = style["ResizeCommand"];
  resize.SetName("ResizeCommand");
  AddIntegerParameter(resize, 0, "Sharpen", 0, 100, 0);
  AddIntegerParameter(resize, 1, "Width", 0, 100, 5);
  AddStringParameter(resize, 2, "Title");
  AddIntegerParameter(resize, 3, "Kept", 0, 100, 0)->SetPresetMember(false);
  ParameterSet& shadow = style["ShadowCommand"];
  shadow.SetName("ShadowCommand");
  AddIntegerParameter(shadow, 0, "Size", 0, 100, 3);
  return style;
}

int IntOf(ProcessingStyle& style, const char* set, int index)
{
  int value = -1;
  style.Find(set)->GetParameter(index)->GetInt(&value);
  return value;
}

std::string TextOf(ProcessingStyle& style, const char* set, int index)
{
  std::string value;
  style.Find(set)->GetParameter(index)->GetString(value);
  return value;
}

TEST(PresetText, LinesAreMatchedByNameUnderTheirSection)
{
  struct Case {
    const char* text;
    int sharpen, width, size;
    const char* title;
  };
  // Before each case the style holds Sharpen 9, Width 9, Size 9, Kept 42.
  const Case cases[] = {
      {"ResizeCommand\n\tSharpen:1\n", 0, 5, 3, ""},
      {"ResizeCommand\n\tSharpen 1\n", 1, 5, 3, ""},
      {"ResizeCommand\n\tSharpen : 1\n", 1, 5, 3, ""},
      {"ResizeCommand\r\nSharpen : 7 \t\r\n\tWidth : 8\r\n", 7, 8, 3, ""},
      {"ResizeCommand\n\tTitle : Summer at sea  \n", 0, 5, 3, "Summer at sea"},
      {"ResizeCommand\n\tSharpen :  \n\tWidth\n", 0, 5, 3, ""},
      // A section the style lacks, and its lines, are skipped.
      {"MissingCommand\n\tSharpen : 4\nShadowCommand\n\tSize : 6\n", 0, 5, 6, ""},
      {"\tSharpen : 4\n\n   \nResizeCommand\n\n\tWidth : 11\n", 0, 11, 3, ""},
      // A word that is no parameter of the open section may open another.
      {"ResizeCommand\n\tWidth : 2\nShadowCommand\n\tSize : 1\n\tWidth : 50\n", 0, 2, 1, ""},
      // A number outside its range is taken as the nearer end of it.
      {"ResizeCommand\n\tWidth : many\n\tSharpen : 1000\n", 100, 0, 3, ""},
      {"ResizeCommand\n\tWidth : -7\n\tSharpen : 2147483647\nShadowCommand\n\tSize : 101\n", 100, 0, 100, ""},
      {"", 0, 5, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProcessingStyle style = SmallStyle();
    for (int index : {0, 1})
      style.Find("ResizeCommand")->GetParameter(index)->SetInt(9);
    style.Find("ResizeCommand")->GetParameter(3)->SetInt(42);
    style.Find("ShadowCommand")->GetParameter(0)->SetInt(9);
    std::istringstream in(c.text);
    EXPECT_EQ(CurrentPreset::ParseStream(in, style), 0);
    EXPECT_EQ(IntOf(style, "ResizeCommand", 0), c.sharpen);
    EXPECT_EQ(IntOf(style, "ResizeCommand", 1), c.width);
    EXPECT_EQ(IntOf(style, "ShadowCommand", 0), c.size);
    EXPECT_EQ(TextOf(style, "ResizeCommand", 2), c.title);
    EXPECT_EQ(IntOf(style, "ResizeCommand", 3), 42) << "outside presets: kept";
    EXPECT_EQ(style.GetSets().size(), 2u) << "no set is added";
  }

  // A stream that has failed: the presets are still reset.
  ProcessingStyle style = SmallStyle();
  style.Find("ResizeCommand")->GetParameter(1)->SetInt(9);
  std::istringstream failed("ResizeCommand\n\tWidth : 1\n");
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(CurrentPreset::ParseStream(failed, style), -1);
  EXPECT_EQ(IntOf(style, "ResizeCommand", 1), 5);
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(CurrentPreset::WriteStream(out, style), -2);
}

class Presets : public ::testing::Test {
protected:
  Presets()
  {
    fs::create_directories(model_.GetStylesFolder());
    previousBox_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return boxAnswer_;
    });
    previousDialog_ = SaveStyleDialog::SetHandler([this](SaveStyleDialog& dialog) {
      for (const std::string& typed : typed_)
        if (dialog.OnOK(typed))
          return IDOK;
      return IDCANCEL;
    });
  }
  ~Presets() override
  {
    SaveStyleDialog::SetHandler(previousDialog_);
    SetMessageBoxHandler(previousBox_);
    CurrentPreset::Instance().SetName("");
    CurrentPreset::Instance().SetPath("");
  }

  ModelEnvironment environment_;
  ApplicationModel model_;
  // What the user types, one OK each, until the dialog closes.
  std::vector<std::string> typed_;
  std::vector<std::string> boxes_;
  int boxAnswer_ = IDYES;

private:
  MessageBoxHandler previousBox_;
  SaveStyleDialog::Handler previousDialog_;
};

// Every preset parameter of the program's whole style, set away from its
// default, survives a file written and read back.
TEST_F(Presets, WrittenAndReadBackTheStyleIsTheSame)
{
  ProcessingStyle& style = model_.GetStyle();
  style.Find("ResizeCommand")->GetParameter(0)->SetInt(321);
  style.Find("ResizeCommand")->GetParameter(5)->SetBool(true, true);
  style.Find("FrameCommand")->GetParameter(6)->SetString("{APP_PATH}/Textures/oak wood.png");
  style.Find("FrameCommand")->GetParameter(2)->SetColor(0x00FFDCC8, true);
  style.Find("ShadowCommand")->GetParameter(2)->SetInt(17);
  const ProcessingStyle saved = style;

  typed_ = {"  Portrait  "};
  ASSERT_EQ(CurrentPreset::Instance().SaveAs(style), 0);
  const std::string path = model_.GetStylesFolder() + "Portrait.qxst";
  EXPECT_EQ(CurrentPreset::Instance().GetName(), "Portrait.qxst");
  EXPECT_EQ(CurrentPreset::Instance().GetPath(), path);
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("ResizeCommand\r\n"), std::string::npos);
  EXPECT_NE(text.find("\tThumbnailWidth : 321\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" : Red 200 Green 220 Blue 255\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos);

  ProcessingStyle loaded = saved;
  for (auto& entry : loaded.GetSets())
    entry.second.ResetToDefaults(true);
  ASSERT_EQ(CurrentPreset::ReadFile(path, loaded), 0);
  for (const auto& [name, set] : saved.GetSets())
    EXPECT_TRUE(set.Equals(*loaded.Find(name))) << name;
  EXPECT_EQ(CurrentPreset::ReadFile(path + ".missing", loaded), -1);
}

// The presets that ship beside the program: each line names a set and a
// parameter the program's style has, and after reading the file through the
// model's reader that parameter prints back the very line, so no misspelt
// name or refused value is silently dropped; numbers lie in their ranges and
// the program's own files they name are there. Between them they set the
// resize, frame, shadow and flatten steps; one resizes by width, frames and
// flattens onto a colour.
TEST_F(Presets, ShippedPresetsLoadThroughTheReader)
{
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(QUILLIX_APP_RESOURCES) / "Styles"))
    if (entry.path().extension() == ".qxst")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files.size(), 5u);

  std::set<std::string> setsTouched;
  std::vector<std::string> texts;
  bool widthFrameAndColour = false;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ProcessingStyle& style = model_.GetStyle();
    ASSERT_EQ(CurrentPreset::ReadFile(file.string(), style), 0);
    const std::string text = ReadText(file.string());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), text), texts.end()) << "two presets are the same";
    texts.push_back(text);

    std::istringstream lines(text);
    std::string line;
    ParameterSet* open = nullptr;
    std::map<std::string, std::map<std::string, std::string>> values;
    while (std::getline(lines, line)) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.back(), '\r') << "lines end in CR LF";
      line.pop_back();
      if (line[0] != '\t') {
        open = style.Find(line);
        ASSERT_NE(open, nullptr) << "no set " << line;
        setsTouched.insert(line);
        continue;
      }
      ASSERT_NE(open, nullptr) << "a parameter before any set: " << line;
      const std::size_t colon = line.find(" : ");
      ASSERT_NE(colon, std::string::npos) << line;
      const std::string name = line.substr(1, colon - 1);
      CGenericParameter* parameter = open->FindParameter(name);
      ASSERT_NE(parameter, nullptr) << "no parameter " << name << " in " << open->GetName();
      std::ostringstream printed;
      parameter->Print(printed);
      EXPECT_EQ(printed.str(), line + "\n") << "the value was refused";
      // The reader takes any number; the pages would show one outside the
      // range clamped, and the preview would differ from the preset.
      if (const auto* number = dynamic_cast<const CIntegerParameter*>(parameter)) {
        int value = 0;
        number->GetInt(&value);
        EXPECT_GE(value, number->GetMinimum()) << name;
        EXPECT_LE(value, number->GetMaximum()) << name;
      }
      values[open->GetName()][name] = line.substr(colon + 3);
      // A texture or mask of the program's own is one that ships with it.
      if (line.find("{APP_PATH}") != std::string::npos) {
        EXPECT_TRUE(fs::is_regular_file(ExpandAppPath(QUILLIX_APP_RESOURCES, line.substr(colon + 3)))) << line;
      }
    }
    widthFrameAndColour = widthFrameAndColour ||
                          (values["ResizeCommand"]["ResizeMode"] == std::to_string(ResizeCommand::kFitWidth) &&
                           !values["FrameCommand"]["Mode"].empty() &&
                           values["FrameCommand"]["Mode"] != std::to_string(FrameCommand::kModeNone) &&
                           values["FlattenCommand"]["Transparent"] == "False" &&
                           !values["FlattenCommand"]["BackgroundColor"].empty());
  }
  EXPECT_EQ(setsTouched,
            (std::set<std::string>{"FlattenCommand", "FrameCommand", "ResizeCommand", "ShadowCommand"}));
  EXPECT_TRUE(widthFrameAndColour);
}

TEST_F(Presets, TheNameTypedIntoSaveStyle)
{
  WriteText(model_.GetStylesFolder() + "Existing.qxst", "old");
  const std::string empty = "Please type a name for the style.";
  const std::string separator = "Please type a style name without \"/\".";
  const std::string exists = "File already exists.\nOverwrite?";
  struct Case {
    std::vector<std::string> typed;
    int answer;
    const char* saved;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {{" \tPortrait "}, IDYES, "Portrait.qxst", {}},
      {{"Portrait.QXST"}, IDYES, "Portrait.QXST.qxst", {}},
      {{"Beach.qxst"}, IDYES, "Beach.qxst", {}},
      // Refused, each with the message of its own fault, the dialog staying
      // open for the next try.
      {{"", "Third"}, IDYES, "Third.qxst", {empty}},
      {{"   ", "\t ", ".", "..", ".qxst", " .. ", "a/b", "../x", "/", "x/"},
       IDYES,
       nullptr,
       {empty, empty, empty, empty, empty, empty, separator, separator, separator, separator}},
      // Only "/" separates folders here: a backslash is part of the name.
      {{"b\\ack"}, IDYES, "b\\ack.qxst", {}},
      {{"..\\x"}, IDYES, "..\\x.qxst", {}},
      {{"x\\"}, IDYES, "x\\.qxst", {}},
      {{"\\"}, IDYES, "\\.qxst", {}},
      // Replacing asks; No keeps the dialog open.
      {{"Existing"}, IDNO, nullptr, {exists}},
      {{"Existing", "Other"}, IDNO, "Other.qxst", {exists}},
      {{"Existing"}, IDYES, "Existing.qxst", {exists}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.front());
    typed_ = c.typed;
    boxAnswer_ = c.answer;
    boxes_.clear();
    CurrentPreset::Instance().SetName("Before.qxst");
    const int result = CurrentPreset::Instance().SaveAs(model_.GetStyle());
    EXPECT_EQ(boxes_, c.boxes);
    if (!c.saved) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(CurrentPreset::Instance().GetName(), "Before.qxst");
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CurrentPreset::Instance().GetName(), c.saved);
    EXPECT_EQ(CurrentPreset::Instance().GetPath(), model_.GetStylesFolder() + c.saved);
    EXPECT_TRUE(fs::is_regular_file(model_.GetStylesFolder() + c.saved));
  }
  for (const char* never : {".qxst", "..qxst", "...qxst", "../x.qxst", "x/.qxst"})
    EXPECT_FALSE(fs::exists(model_.GetStylesFolder() + never)) << never;
}

TEST_F(Presets, AFailedSaveKeepsTheOldFileAndThePreset)
{
  const std::string path = model_.GetStylesFolder() + "Big.qxst";
  WriteText(path, "old preset");
  CurrentPreset::Instance().SetName("Before.qxst");
  typed_ = {"Big"};
  const int result =
      model_test::WithFileSizeLimit(64, [&] { return CurrentPreset::Instance().SaveAs(model_.GetStyle()); });
  EXPECT_EQ(result, -2);
  EXPECT_EQ(ReadText(path), "old preset");
  EXPECT_EQ(CurrentPreset::Instance().GetName(), "Before.qxst");

  // A Styles folder that is gone: the file cannot be created.
  typed_ = {"New"};
  fs::remove_all(model_.GetStylesFolder());
  EXPECT_EQ(CurrentPreset::Instance().SaveAs(model_.GetStyle()), -2);
  // Cancelled.
  typed_.clear();
  EXPECT_EQ(CurrentPreset::Instance().SaveAs(model_.GetStyle()), -1);
}

// The dialog itself, with no handler standing in for it, played with keys
// and clicks: a name that exists asks with string 1096, and No keeps the
// dialog open with the text as typed; Yes then replaces the preset. Cancel
// saves nothing.
TEST_F(Presets, TheSaveStyleDialogShown)
{
  using namespace loop_script;
  const std::string path = model_.GetStylesFolder() + "Existing.qxst";
  WriteText(path, "old");
  const SaveStyleDialog::Handler mine = SaveStyleDialog::SetHandler(nullptr);
  HWND dialog = nullptr;
  boxAnswer_ = IDNO;
  {
    LoopScript script({
        [&] {
          dialog = ActiveDialog("Save Style");
          if (!dialog)
            return false;
          EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_STYLE_NAME));
          Type("Existing");
          Key(VK_RETURN);
          return true;
        },
        [&] {
          if (boxes_.empty())
            return false;
          EXPECT_EQ(ActiveDialog("Save Style"), dialog) << "still open after No";
          EXPECT_EQ(ItemText(dialog, IDC_STYLE_NAME), "Existing");
          boxAnswer_ = IDYES;
          Key(VK_RETURN);
          return true;
        },
    });
    CurrentPreset::Instance().SetName("Before.qxst");
    EXPECT_EQ(CurrentPreset::Instance().SaveAs(model_.GetStyle()), 0);
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(boxes_, std::vector<std::string>(2, "File already exists.\nOverwrite?"));
  EXPECT_EQ(CurrentPreset::Instance().GetName(), "Existing.qxst");
  EXPECT_EQ(ReadText(path), CurrentPreset::FileText(model_.GetStyle()));

  boxes_.clear();
  {
    LoopScript script({[&] {
      dialog = ActiveDialog("Save Style");
      if (!dialog)
        return false;
      Type("Other");
      Click(GetDlgItem(dialog, IDCANCEL));
      return true;
    }});
    EXPECT_EQ(CurrentPreset::Instance().SaveAs(model_.GetStyle()), -1);
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(CurrentPreset::Instance().GetName(), "Existing.qxst");
  EXPECT_FALSE(fs::exists(model_.GetStylesFolder() + "Other.qxst"));
  SaveStyleDialog::SetHandler(mine);
}

class PresetDelete : public Presets {
protected:
  PresetDelete()
  {
    const char* old = std::getenv("XDG_DATA_HOME");
    oldData_ = old ? old : "";
    hadData_ = old != nullptr;
    ::setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
  }
  ~PresetDelete() override
  {
    if (hadData_)
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  std::string MakeCurrent(const std::string& name)
  {
    const std::string path = model_.GetStylesFolder() + name;
    WriteText(path, "ResizeCommand\r\n");
    CurrentPreset::Instance().SetName(name);
    CurrentPreset::Instance().SetPath(path);
    return path;
  }

  test_support::TempFolder data_{"preset-data"};
  std::string oldData_;
  bool hadData_ = false;
};

TEST_F(PresetDelete, ToTheTrashOrForGoodAfterAsking)
{
  CurrentPreset& preset = CurrentPreset::Instance();
  EXPECT_FALSE(preset.Delete(true)) << "no current preset";
  EXPECT_TRUE(boxes_.empty());

  const std::string path = MakeCurrent("Portrait.qxst");
  boxAnswer_ = IDNO;
  EXPECT_FALSE(preset.Delete(true));
  ASSERT_EQ(boxes_.size(), 1u) << "the user is asked";
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(preset.GetName(), "Portrait.qxst");
  EXPECT_EQ(preset.GetPath(), path);

  boxAnswer_ = IDYES;
  EXPECT_TRUE(preset.Delete(true));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(data_.Path() / "Trash" / "files" / "Portrait.qxst"));
  EXPECT_TRUE(preset.GetName().empty());
  EXPECT_TRUE(preset.GetPath().empty());

  const std::string other = MakeCurrent("Other.qxst");
  EXPECT_TRUE(preset.Delete(false));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(data_.Path() / "Trash" / "files" / "Other.qxst")) << "gone for good";
}

TEST_F(PresetDelete, AFailedDeleteIsTold)
{
  const std::string path = MakeCurrent("Gone.qxst");
  fs::remove(path);
  EXPECT_FALSE(CurrentPreset::Instance().Delete(true));
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), "Can not delete preset");
  EXPECT_EQ(CurrentPreset::Instance().GetPath(), path);
}

} // namespace
