#include "model/ApplicationModel.h"

#include "model/CurrentPreset.h"
#include "model/MainWindowLink.h"
#include "model/SettingsSets.h"
#include "platform/afx/FileDialog.h"
#include "tests/TempFolder.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using model_test::ModelEnvironment;
using model_test::ReadText;
using model_test::WriteText;

// A thumbnail view reduced to its selection.
class SelectingWindow : public MainWindowLink {
public:
  HWND GetWindow() override { return nullptr; }
  Image* GetPreviewImage() override { return nullptr; }
  // The set is the whole selection: saving asks here which entries were selected, and loading puts
  // them back through SelectThumbnail. A test can therefore set the selection beforehand and
  // compare it afterwards without a real window.
  bool IsThumbnailSelected(int index) override { return selected.count(index) != 0; }
  void SelectThumbnail(int index) override { selected.insert(index); }
  bool RemoveAllThumbnails() override
  {
    // Counted apart from the clearing, so that a test can tell how many loads emptied the view
    // even when nothing was selected.
    ++emptied;
    selected.clear();
    return false;
  }
  void EnsureSelection() override { ++ensured; }
  std::set<int> selected;
  int emptied = 0;
  int ensured = 0;
};

// A copy of one list entry that stays valid after the list is unlocked or emptied. The defaulted
// comparison takes path, title and rotation together, so one EXPECT_EQ on vectors checks content,
// count and order.
struct Item {
  std::string path;
  std::string title;
  int rotation;
  bool operator==(const Item&) const = default;
};

class GalleryProject : public ::testing::Test {
protected:
  GalleryProject()
  {
    // The copy has to be complete before LoadTemplates runs, as the tests look templates up by
    // name and count on Classic and Filmstrip being there.
    fs::copy(std::string(QUILLIX_APP_RESOURCES) + "/Templates", model_.GetTemplatesFolder(),
             fs::copy_options::recursive);
    model_.LoadTemplates();
    SetMainWindowLink(&window_);
    // The handler captures this and writes to boxes_, so it may not outlive the fixture. It
    // answers IDOK at once, which keeps a message from stopping the run.
    previousBox_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return IDOK;
    });
  }
  ~GalleryProject() override
  {
    // The loader is stopped first, while the window link and the box handler are still in place.
    // The link points at window_, which is destroyed before model_ because it is declared after
    // it, so it has to be cleared here and not left to the members' destructors.
    model_.GetImageList().StopLoader();
    SetMessageBoxHandler(previousBox_);
    SetMainWindowLink(nullptr);
    // The current preset is one instance for the process. Without this a name set by one test
    // would still be there in the next.
    CurrentPreset::Instance().SetName("");
  }

  std::string Picture(const std::string& name)
  {
    const std::string path = pictures_.File(name);
    model_test::WriteJpeg(path, 16, 12);
    return path;
  }
  // Gives the first template of that name, or -1 when there is none. Tests that depend on the
  // position ask for it by name, so the order in which the folder was read does not matter.
  int TemplateIndex(const std::string& name)
  {
    for (int i = 0; i < model_.GetTemplateCount(); ++i)
      if (model_.GetTemplate(i)->GetName() == name)
        return i;
    return -1;
  }
  // The list is locked across both the count and the reads, so the indexes stay valid. The title
  // comes from GetTitle and not from the item: an entry without a title then reads as its file
  // name, as with "a.jpg" further down.
  std::vector<Item> Items()
  {
    std::vector<Item> items;
    ImageCollection& list = model_.GetImageList();
    list.Lock();
    for (int i = 0; i < list.Count(); ++i)
      items.push_back({list.GetItem(i)->path, list.GetTitle(i), list.GetItem(i)->rotation});
    list.Unlock();
    return items;
  }
  // The body goes in as raw XML, so the caller escapes what needs it. Each call overwrites the
  // same p.qxgal, so a project has to be loaded before the next one is made.
  std::string Project(const std::string& body)
  {
    const std::string path = projects_.File("p.qxgal");
    WriteText(path, "<?xml version=\"1.0\"?>\n<QuillixGalleryProject>" + body + "</QuillixGalleryProject>\n");
    return path;
  }
  // Inside the fixture a plain WebSetting(...) calls this method, while WebSetting:: still finds
  // the scope of the setting numbers, because a name before :: is looked up among types and
  // namespaces only. Booleans can be read this way too: a set one gives 1.
  int WebSetting(int index)
  {
    int value = 0;
    model_.GetWebGallerySettings().GetParameter(index)->GetInt(&value);
    return value;
  }

  // Declared first, so it is built before the model and destroyed after it. The same order keeps
  // both temporary folders in existence for as long as the model.
  ModelEnvironment environment_;
  test_support::TempFolder pictures_{"project-pictures"};
  test_support::TempFolder projects_{"projects"};
  ApplicationModel model_;
  SelectingWindow window_;
  std::vector<std::string> boxes_;

private:
  MessageBoxHandler previousBox_;
};

TEST_F(GalleryProject, SavedThenLoadedEverythingComesBack)
{
  ImageCollection& list = model_.GetImageList();
  // The file name holds all five characters for which XML has predefined entities, so the path
  // attribute has to be escaped and read back correctly, not just the title.
  const std::string odd = Picture("Tom & Jerry <\"'>.jpg");
  list.AddFile(Picture("b.jpg"), "Été à la mer & <plage> \"chaude\" 'oui'", 90);
  list.AddFile(odd, "", 0);
  list.AddFile(Picture("a.jpg"), "Ünïcødé", 270);
  // The middle entry is left out on purpose. It is also the one with an empty title and no
  // rotation, so it must be written as selected="false" followed directly by path, which the text
  // check below looks for.
  window_.selected = {0, 2};

  model_.GetStyle().Find("ResizeCommand")->GetParameter(0)->SetInt(333);
  model_.GetStyle().Find("FrameCommand")->GetParameter(6)->SetString("{APP_PATH}/Textures/oak & ash.png");
  CurrentPreset::Instance().SetName("Portrait & <Co>.qxst");
  const int classic = TemplateIndex("Classic");
  ASSERT_GE(classic, 0);
  model_.SetCurrentTemplateIndex(classic);
  TemplateDescription* current = model_.GetCurrentTemplate();
  current->SelectCss(1);
  current->GetParameter("NumColumns")->FromText("6");
  current->GetParameter("Title")->FromText("Summer & <friends> \"2004\"");
  ParameterSet& web = model_.GetWebGallerySettings();
  const int numbers[] = {WebSetting::WebThumbJPEGQuality, WebSetting::WebThumbJPEGFormat,
                         WebSetting::WebLargeImageWidth,  WebSetting::WebLargeImageHeight,
                         WebSetting::WebLargeJPEGQuality, WebSetting::WebLargeJPEGFormat};
  // Each its own, inside its range.
  const int values[] = {41, 2, 640, 480, 77, 1};
  // The two arrays are paired by position: 41 goes to WebThumbJPEGQuality, 640 to
  // WebLargeImageWidth. As the six values differ, two settings swapped on saving or loading would
  // show.
  for (int i = 0; i < 6; ++i)
    web.GetParameter(numbers[i])->SetInt(values[i]);
  web.GetParameter(WebSetting::WebResizeImages)->SetBool(true, true);
  web.GetParameter(WebSetting::LastOutputWebDir)->SetString("/srv/web & co/");

  const std::vector<Item> items = Items();
  // Taken by value, like the items, before anything is changed. A reference would follow the
  // model, and the comparison after loading would then compare the style with itself.
  const ProcessingStyle style = model_.GetStyle();
  const std::string path = projects_.File("trip.qxgal");
  ASSERT_EQ(model_.SaveGalleryProject(path).GetCode(), 0u);

  const std::string text = ReadText(path);
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // test: the comment comes before the XML declaration, and both lines end in CR LF.
  EXPECT_EQ(text.rfind("<!--Quillix Gallery Project File Definition-->\r\n<?xml version=\"1.0\"?>\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\t<version software_version=\"1.8T Build 20\">1.83</version>\r\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t<file selected=\"false\" path=\""), std::string::npos) << "no title, no angle";
  EXPECT_NE(text.find("<Style Name=\""), std::string::npos);
  EXPECT_NE(text.find("\tThumbnailWidth : 333\r\n"), std::string::npos);
  // The pattern is a line end followed by three empty lines, which must not occur anywhere in the
  // file.
  EXPECT_EQ(text.find("\n\r\n\r\n\r\n"), std::string::npos);

  // Everything changed before loading.
  model_.GetImageList().RemoveAll();
  window_.selected.clear();
  model_.GetStyle().Find("ResizeCommand")->GetParameter(0)->SetInt(1);
  model_.GetStyle().Find("FrameCommand")->GetParameter(6)->SetString("");
  CurrentPreset::Instance().SetName("");
  model_.SetCurrentTemplateIndex(TemplateIndex("Filmstrip"));
  // current still points at Classic although Filmstrip is now the selected template. Loading
  // therefore has to switch the template back and also restore Classic's own variant and
  // parameters.
  current->SelectCss(0);
  current->GetParameter("NumColumns")->FromText("2");
  current->GetParameter("Title")->FromText("");
  // 50 is none of the six saved values, so a setting that loading passed over cannot look
  // restored.
  for (int setting : numbers)
    web.GetParameter(setting)->SetInt(50);
  web.GetParameter(WebSetting::WebResizeImages)->SetBool(false, true);
  web.GetParameter(WebSetting::LastOutputWebDir)->SetString("");

  ASSERT_EQ(model_.LoadGalleryProject(path).GetCode(), 0u);
  EXPECT_EQ(Items(), items);
  EXPECT_EQ(window_.selected, (std::set<int>{0, 2}));
  // Loading asks for a selection once, and saving does not ask at all, or the count would be
  // higher.
  EXPECT_EQ(window_.ensured, 1);
  for (const auto& [name, set] : style.GetSets())
    EXPECT_TRUE(set.Equals(*model_.GetStyle().Find(name))) << name;
  EXPECT_EQ(CurrentPreset::Instance().GetName(), "Portrait & <Co>.qxst");
  EXPECT_EQ(model_.GetCurrentTemplateIndex(), classic);
  EXPECT_EQ(current->GetCurrentCssIndex(), 1);
  EXPECT_EQ(current->GetParameter("NumColumns")->ToText(), "6");
  EXPECT_EQ(current->GetParameter("Title")->ToText(), "Summer & <friends> \"2004\"");
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(WebSetting(numbers[i]), values[i]) << numbers[i];
  EXPECT_EQ(WebSetting(WebSetting::WebResizeImages), 1);
  std::string folder;
  web.GetParameter(WebSetting::LastOutputWebDir)->GetString(folder);
  EXPECT_EQ(folder, "/srv/web & co/");
}

// Every text comes back as it was typed, whatever line ends, blanks or
// markup characters it holds, and saving what was loaded writes the same
// file again: nothing grows from one round trip to the next.
TEST_F(GalleryProject, TextsComeBackExactlyAndSaveAgainIsTheSameFile)
{
  // XML has a parser turn a literal CR LF or lone CR into LF, so these texts survive only if the
  // writer and the reader take care of line ends themselves. The sequence ]]> would end a CDATA
  // section, and the single blank must not be trimmed away. Empty text is not in the list, since
  // an empty title reads back as the file name.
  const std::string kTexts[] = {
      "First line\r\nSecond line",
      "ends with a line end\r\n",
      "\r\n\r\n",
      "lone\nLF and lone\rCR, CR CR LF\r\r\n",
      "\ttabs\tin  it ",
      "Tom & Jerry <b>\"bold\"</b> 'x' ]]>",
      "\xc3\x89t\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac",
      " ",
  };
  const char* kParameters[] = {"Title", "Copyright Message", "Description", "Home URL"};
  model_.SetCurrentTemplateIndex(TemplateIndex("Classic"));
  TemplateDescription* current = model_.GetCurrentTemplate();
  ASSERT_NE(current, nullptr);
  // This pointer and current are fetched once and read again after every load. Loading must
  // therefore fill the existing parameters and not replace them with new ones.
  CGenericParameter* folder = model_.GetWebGallerySettings().GetParameter(WebSetting::LastOutputWebDir);
  const std::string picture = Picture("a.jpg");
  const std::string first = projects_.File("first.qxgal");
  const std::string second = projects_.File("second.qxgal");
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    ImageCollection& list = model_.GetImageList();
    list.RemoveAll();
    list.AddFile(picture, text, 0);
    for (const char* name : kParameters)
      current->GetParameter(name)->FromText(text);
    folder->SetString(text);
    ASSERT_EQ(model_.SaveGalleryProject(first).GetCode(), 0u);

    // Cleared between saving and loading, so that a text which loading failed to set shows up as
    // empty and not as the value left from before.
    for (const char* name : kParameters)
      current->GetParameter(name)->FromText("");
    folder->SetString("");
    ASSERT_EQ(model_.LoadGalleryProject(first).GetCode(), 0u);
    ASSERT_EQ(Items(), (std::vector<Item>{{picture, text, 0}}));
    for (const char* name : kParameters)
      EXPECT_EQ(current->GetParameter(name)->ToText(), text) << name;
    std::string loaded;
    folder->GetString(loaded);
    EXPECT_EQ(loaded, text);

    ASSERT_EQ(model_.SaveGalleryProject(second).GetCode(), 0u);
    EXPECT_EQ(ReadText(second), ReadText(first));
  }
}

// Earlier versions wrote a text's CR LF as CR CR LF, one CR more with every
// save; such a project loads with one line break for each.
TEST_F(GalleryProject, DoubledCarriageReturnsOfOlderFilesAreSingleLineBreaks)
{
  const std::string path = projects_.File("old.qxgal");
  // Any run of CRs before an LF counts as one break: "one" is followed by two CRs and "two" by
  // three, and each gives a single line end. After "three" there are two such groups, so the empty
  // line between them must be kept.
  WriteText(path, "<?xml version=\"1.0\"?>\r\n<QuillixGalleryProject>\r\n\t<template>\r\n"
                  "\t\t<name>Classic</name>\r\n\t\t<parameters>\r\n"
                  "\t\t\t<param name=\"Description\">one\r\r\ntwo\r\r\r\nthree\r\r\n\r\r\nfive</param>\r\n"
                  "\t\t</parameters>\r\n\t</template>\r\n</QuillixGalleryProject>\r\n\r\n");
  ASSERT_EQ(model_.LoadGalleryProject(path).GetCode(), 0u);
  ASSERT_NE(model_.GetCurrentTemplate(), nullptr);
  EXPECT_EQ(model_.GetCurrentTemplate()->GetParameter("Description")->ToText(), "one\ntwo\nthree\n\nfive");
}

// Checks which state loading leaves alone and which it replaces. Variant, title and image width
// are first given recognisable values, then a project that names them wrongly or not at all is
// loaded.
TEST_F(GalleryProject, WhatTheFileLacksOrNamesWrongly)
{
  const std::string a = Picture("a.jpg"), b = Picture("b.jpg");
  const int classic = TemplateIndex("Classic");
  TemplateDescription* description = model_.GetTemplate(classic);
  model_.SetCurrentTemplateIndex(classic);
  description->SelectCss(1);
  description->GetParameter("Title")->FromText("Kept");
  model_.GetWebGallerySettings().GetParameter(WebSetting::WebLargeImageWidth)->SetInt(640);

  // Angles other than quarter turns are no turn; turns are held to 0..270.
  const std::string path = Project("<FileList>"
                                   "<file selected=\"yes\" angle=\"45\" path=\"" +
                                   a +
                                   "\"/>"
                                   "<file selected=\"1\" path=\"" +
                                   pictures_.File("gone.jpg") +
                                   "\"/>"
                                   "<file selected=\"false\" angle=\"-90\" title=\"\" path=\"" +
                                   b +
                                   "\"/>"
                                   "<file angle=\"450\" path=\"" +
                                   a +
                                   "\"/>"
                                   "</FileList>"
                                   "<template><name>Classic</name><style>Sepia</style><parameters>"
                                   "<param name=\"NumColumns\">3</param><param name=\"Unknown\">9</param>"
                                   "</parameters></template>");
  ASSERT_EQ(model_.LoadGalleryProject(path).GetCode(), 0u);
  // Traced through the four entries: 45 is no quarter turn and becomes 0; gone.jpg was never
  // created; -90 plus a full turn is 270, and b's empty title reads as its file name; the last
  // entry names a again, so its 450 never shows.
  EXPECT_EQ(Items(), (std::vector<Item>{{a, "a.jpg", 0}, {b, "b.jpg", 270}})) << "missing files and repeats dropped";
  // "yes" counts as selected. Indexes are those of the resulting list, so the dropped second
  // entry, which was marked too, selects nothing.
  EXPECT_EQ(window_.selected, (std::set<int>{0}));
  EXPECT_EQ(description->GetCurrentCssIndex(), 1) << "an unknown variant leaves the current one";
  EXPECT_EQ(description->GetParameter("NumColumns")->ToText(), "3");
  EXPECT_EQ(description->GetParameter("Title")->ToText(), "Kept");
  EXPECT_EQ(WebSetting(WebSetting::WebLargeImageWidth), 640) << "no settings: left as they were";

  // An unknown template name picks the first; numbers are held to an int,
  // then to their ranges, as the images page shows them and the run uses
  // them.
  ASSERT_EQ(model_
                .LoadGalleryProject(Project("<template><name>Gone</name></template><settings>"
                                            "<large_image_width>99999999999</large_image_width>"
                                            "<large_image_height>tall</large_image_height>"
                                            "<large_jpeg_quality>-1</large_jpeg_quality>"
                                            "<thumb_jpeg_quality>4294967295</thumb_jpeg_quality>"
                                            "<thumb_jpeg_format>99</thumb_jpeg_format></settings>"))
                .GetCode(),
            0u);
  EXPECT_EQ(model_.GetCurrentTemplateIndex(), 0);
  // The text is beyond an int, so it is held to the largest int and then to the upper bound of the
  // width. Text that is no number, like "tall" for the height, ends at the lower bound, 1.
  EXPECT_EQ(WebSetting(WebSetting::WebLargeImageWidth), 8192);
  EXPECT_EQ(WebSetting(WebSetting::WebLargeImageHeight), 1);
  EXPECT_EQ(WebSetting(WebSetting::WebLargeJPEGQuality), 0);
  // This value tells holding from wrapping: cut to 32 bits, 4294967295 would be -1 and end at 0
  // like the quality above. Only holding it to the largest int first gives 100.
  EXPECT_EQ(WebSetting(WebSetting::WebThumbJPEGQuality), 100);
  EXPECT_EQ(WebSetting(WebSetting::WebThumbJPEGFormat), 3);
  // A project without a file list still replaces the list: the two entries of the first load are
  // gone.
  EXPECT_TRUE(Items().empty());
}

// Projects saved before the templates took the wizard's parameter names
// still load: the old names are passed over and every parameter the file
// does not name keeps its default, in both templates.
TEST_F(GalleryProject, OldParameterNamesLoadWithTheNewDefaults)
{
  // The two qualities differ, so the second pass cannot succeed on the value that the first one
  // left in the settings.
  const struct {
    const char* name;
    const char* parameters;
    int quality;
  } projects[] = {
      {"Classic", "<param name=\"Columns\">7</param><param name=\"Gallery title\">Old &amp; gone</param>", 55},
      {"Filmstrip",
       "<param name=\"Strip height\">90</param><param name=\"Gallery title\">Old</param>"
       "<param name=\"Footer\">Made with Quillix</param>",
       56},
  };
  const std::pair<const char*, const char*> defaults[] = {
      {"Title", "My Photographs"}, {"Copyright Message", ""}, {"Description", ""},     {"Home URL", ""},
      {"NumColumns", "4"},         {"NumRows", "5"},          {"ImagesPerPage", "20"},
  };
  const std::string a = Picture("a.jpg");
  for (const auto& p : projects) {
    SCOPED_TRACE(p.name);
    const std::string path = Project(std::string("<FileList><file selected=\"true\" path=\"") + a +
                                     "\"/></FileList><template><name>" + p.name + "</name><parameters>" + p.parameters +
                                     "</parameters></template><settings><thumb_jpeg_quality>" +
                                     std::to_string(p.quality) + "</thumb_jpeg_quality></settings>");
    ASSERT_EQ(model_.LoadGalleryProject(path).GetCode(), 0u);
    EXPECT_EQ(model_.GetCurrentTemplateIndex(), TemplateIndex(p.name));
    const TemplateDescription* current = model_.GetCurrentTemplate();
    ASSERT_NE(current, nullptr);
    // The count together with the lookups below pins the set exactly: both templates have these
    // seven parameters and no others.
    EXPECT_EQ(current->GetParameters().size(), std::size(defaults));
    for (const auto& [name, value] : defaults) {
      const TemplateParameter* parameter = current->GetParameter(name);
      ASSERT_NE(parameter, nullptr) << name;
      EXPECT_EQ(parameter->ToText(), value) << name;
    }
    // All four old names are looked up in both templates, not just those in the file at hand, so
    // loading must not have added one as a new parameter.
    for (const char* old : {"Columns", "Gallery title", "Strip height", "Footer"})
      EXPECT_EQ(current->GetParameter(old), nullptr) << old;
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_EQ(WebSetting(WebSetting::WebThumbJPEGQuality), p.quality) << "the rest of the file still applies";
  }
}

TEST_F(GalleryProject, AFileThatIsNotAProjectEmptiesTheListAndFails)
{
  model_.GetImageList().AddFile(Picture("a.jpg"), "", 0);
  const std::string path = projects_.File("bad.qxgal");
  // The last string needs its length spelled out, as the constructor would otherwise stop at the
  // zero byte: three characters for the opening tag, one zero, four for the closing tag make 8.
  for (const std::string& bytes : {std::string("not XML at all"), std::string(), std::string("<a>\0</a>", 8)}) {
    // Filled again in each pass, because the load before has emptied the list and a count of 0
    // would prove nothing. The picture itself was written once, above.
    model_.GetImageList().AddFile(pictures_.File("a.jpg"), "", 0);
    WriteText(path, bytes);
    EXPECT_EQ(model_.LoadGalleryProject(path).GetCode(), kErrProjectFile);
    EXPECT_EQ(model_.GetImageList().Count(), 0);
  }
  EXPECT_EQ(model_.LoadGalleryProject(projects_.File("missing.qxgal")).GetCode(), kErrProjectFile);
  // Three unreadable contents and one missing file: the view is emptied once for each load, even
  // when there is no file to open.
  EXPECT_EQ(window_.emptied, 4);
}

TEST_F(GalleryProject, AFailedSaveLeavesThePreviousFile)
{
  const std::string path = projects_.File("kept.qxgal");
  WriteText(path, "previous project");
  // Fifty entries with their paths take the project past the 2000 bytes allowed below, so the save
  // starts but cannot finish.
  for (int i = 0; i < 50; ++i)
    model_.GetImageList().AddFile(Picture("p" + std::to_string(i) + ".jpg"), "", 0);
  // The code is carried out of the limited call and checked afterwards, so the limit covers
  // nothing but the save.
  const unsigned code = model_test::WithFileSizeLimit(2000, [&] { return model_.SaveGalleryProject(path).GetCode(); });
  EXPECT_EQ(code, 200u);
  EXPECT_EQ(ReadText(path), "previous project");
  // Folders missing from the path are not created; the save fails with the same code as one that
  // ran out of room.
  EXPECT_EQ(model_.SaveGalleryProject(projects_.File("no/such/folder.qxgal")).GetCode(), 200u);
}

TEST_F(GalleryProject, TheFileDialogs)
{
  std::vector<FileDialogRequest> requests;
  FileDialogAnswer answer;
  // answer is captured by reference, so assigning to it decides what the next dialog returns. As
  // first constructed it stands for a cancelled dialog.
  const FileDialogHandler previous = SetFileDialogHandler([&](const FileDialogRequest& request) {
    requests.push_back(request);
    return answer;
  });
  ParameterSet& settings = model_.GetApplicationSettings();
  settings.GetParameter(AppSetting::LastGalleryProjectDirectory)->SetString("");
  model_.GetImageList().AddFile(Picture("a.jpg"), "Title", 0);
  const DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING;
  const fs::path folderBefore = fs::current_path();

  EXPECT_FALSE(model_.OpenGalleryProject()) << "cancelled";
  answer = {IDOK, projects_.File("saved.qxgal")};
  model_.SaveGalleryProjectAs();
  EXPECT_TRUE(fs::exists(projects_.File("saved.qxgal")));
  model_.GetImageList().RemoveAll();
  EXPECT_TRUE(model_.OpenGalleryProject());
  EXPECT_EQ(model_.GetImageList().Count(), 1);

  // One request each for the cancelled open, the save and the second open, in that order; the
  // indexes below rely on it.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].open);
  EXPECT_FALSE(requests[1].open);
  for (const FileDialogRequest& request : requests) {
    EXPECT_EQ(request.defaultExtension, "qxgal");
    EXPECT_EQ(request.filter, "(*.qxgal) Quillix Gallery Project|*.qxgal||");
    EXPECT_EQ(request.flags, flags);
    EXPECT_TRUE(request.fileName.empty());
  }
  EXPECT_EQ(requests[0].initialFolder, "") << "no folder remembered yet";
  // The folder was remembered by the save, so opening and saving share one setting.
  EXPECT_EQ(requests[2].initialFolder, projects_.Path().string());
  std::string remembered;
  settings.GetParameter(AppSetting::LastGalleryProjectDirectory)->GetString(remembered);
  EXPECT_EQ(remembered, projects_.Path().string());
  EXPECT_EQ(fs::current_path(), folderBefore) << "the process's folder is left alone";

  // A project that cannot be created is told, with its path.
  answer = {IDOK, projects_.File("none/x.qxgal")};
  model_.SaveGalleryProjectAs();
  // Exactly one box in the whole test also shows that the cancelled dialog and the successful save
  // and open reported nothing.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Can't create " + projects_.File("none/x.qxgal") + " file");
  // The handler refers to requests and answer, which end with this function, so the previous one
  // is put back here.
  SetFileDialogHandler(previous);
}

} // namespace
