// Template descriptions: every field read from a description, the messages
// for each problem with their exact texts, entries that would reach outside
// their folders, and finding templates in a folder tree.
#include "template/TemplateDescription.h"
#include "template/TemplateList.h"

#include "imaging/core/Image.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Creates the parent folders, so callers can name nested paths. The temporary stream closes at the
// end of its statement, so the file is complete on return.
void WriteText(const fs::path& path, const std::string& text)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Writes a PNG 8 pixels wide and 6 high, the sizes the tests expect back from loaded screenshots.
// A failing ASSERT leaves only this helper, not the calling test.
void WritePicture(const fs::path& path)
{
  fs::create_directories(path.parent_path());
  Image picture;
  ASSERT_EQ(picture.CreateBgr24(8, 6, nullptr).GetCode(), 0u);
  ASSERT_EQ(SavePngFile(nullptr, path.string().c_str(), picture, false).GetCode(), 0u);
}

// A description with a script file, a screenshot and a background, so that
// only what `extra` adds can raise a message.
std::string Description(const std::string& extra)
{
  return "<?xml version=\"1.0\"?>\n<template>\n <name>Test</name>\n <scriptfile>script.qxt</scriptfile>\n"
         " <screenshot>shot.png</screenshot>\n <defaultbackground>#102030</defaultbackground>\n" +
         extra + "</template>\n";
}

// Collects the texts of message boxes in messages_ instead of showing them, so a test can compare
// wording, number and order.
class TemplateDescriptionTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The tests write pictures and the descriptions load them, so the imaging library is set up
    // first.
    ASSERT_EQ(InitImagingLibrary(), 0);
    RegisterProgramResources();
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      messages_.push_back(request.text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }

  // Writes the description (and a screenshot beside it) and loads it.
  std::uint32_t Load(TemplateDescription& description, const std::string& text, const std::string& name = "t.qxm")
  {
    const fs::path path = folder_.Path() / name;
    WriteText(path, text);
    // The screenshot is written on every load, whether or not the description names it, so a
    // missing file is never the cause of an unexpected message.
    WritePicture(path.parent_path() / "shot.png");
    // Kept for Prefixed, which builds the expected text from the path of the latest load and so
    // must be called after it.
    path_ = path.string();
    return description.Load(path_).GetCode();
  }
  std::string Prefixed(const std::string& text) const { return "Error in template file: " + path_ + "\n" + text; }

  TempFolder folder_{"template"};
  std::string path_;
  std::vector<std::string> messages_;
  MessageBoxHandler previous_;
};

TEST_F(TemplateDescriptionTest, ReadsEveryField)
{
  // The css entries load their screenshots during Load, so this picture has to exist beforehand.
  WritePicture(folder_.Path() / "css" / "dark.png");
  TemplateDescription description;
  ASSERT_EQ(Load(description, Description(R"(
 <contentversion>2.5</contentversion>
 <description>Plain pages</description>
 <directory> \Misc\ </directory>
 <directory>Images/large/</directory>
 <file><src>style.css</src><dst></dst></file>
 <file src="pics\*.gif" dst="Misc\"/>
 <file><src>a.js</src><dst> scripts/b.js </dst></file>
 <css name="Dark" screenshot="css/dark.png" thumb_back="#000000">
  <file src="css/dark.css" dst="theme.css"/>
 </css>
 <css name="Plain" screenshot="css/dark.png"/>
 <parameter><type>integer</type><name>Columns</name><scriptvariable>columns</scriptvariable>
  <min>1</min><max>9</max><default>4</default></parameter>
 <parameter><type>String</type><name>Title</name><scriptvariable>title$</scriptvariable>
  <default>"My pictures"</default></parameter>
 <parameter><type>String</type><name>Quote</name><scriptvariable>quote$</scriptvariable>
  <default>"</default></parameter>
)")),
            0u);
  // gtest evaluates the streamed part only on failure, that is when the list is not empty, so
  // front() has an element to return.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  const std::string folder = folder_.Path().string() + "/";
  EXPECT_EQ(description.GetName(), "Test");
  EXPECT_EQ(description.GetScriptFile(), folder + "script.qxt");
  EXPECT_EQ(description.GetScreenshotFile(), folder + "shot.png");
  EXPECT_EQ(description.GetScreenshot().GetWidth(), 8);
  EXPECT_DOUBLE_EQ(description.GetContentVersion(), 2.5);
  EXPECT_EQ(description.GetDescription(), "Plain pages");
  EXPECT_EQ(description.GetDefaultBackground(), RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(description.GetDirectories(), (std::vector<std::string>{"Misc", "Images/large"}));
  EXPECT_EQ(description.GetFiles(), (TemplateFileMap{{folder + "style.css", "style.css"},
                                                     {folder + "pics/*.gif", "Misc/*.gif"},
                                                     {folder + "a.js", "scripts/b.js"}}));
  ASSERT_EQ(description.GetCssCount(), 2);
  EXPECT_EQ(description.GetCss(0)->name, "Dark");
  EXPECT_EQ(description.GetCss(0)->screenshot.GetHeight(), 6);
  EXPECT_EQ(description.GetCss(0)->thumbnailBackground, 0u);
  EXPECT_EQ(description.GetCss(0)->files, (TemplateFileMap{{folder + "css/dark.css", "theme.css"}}));
  // The second style gives no thumb_back and falls back to the template's default background,
  // while the first keeps its own black.
  EXPECT_EQ(description.GetCss(1)->thumbnailBackground, RGB(0x10, 0x20, 0x30));
  EXPECT_TRUE(description.GetCss(1)->files.empty());
  description.SelectCss(1);
  EXPECT_EQ(description.GetCurrentCss()->name, "Plain");

  ASSERT_EQ(description.GetParameters().size(), 3u);
  // GetParameter returns a pointer to the base type. The cast gives null for a parameter of
  // another kind, so the ASSERT below checks both that it exists and that it is an integer.
  const auto* columns = dynamic_cast<TemplateIntegerParameter*>(description.GetParameter("Columns"));
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->scriptVariable, "columns");
  EXPECT_EQ(columns->type, kTemplateInteger);
  EXPECT_EQ(columns->minimum, 1);
  EXPECT_EQ(columns->maximum, 9);
  EXPECT_EQ(columns->value, 4);
  EXPECT_EQ(columns->ToText(), "4");
  const auto* title = dynamic_cast<TemplateStringParameter*>(description.GetParameter("Title"));
  ASSERT_NE(title, nullptr);
  // The quotes around the default belong to the notation and are removed from the value.
  EXPECT_EQ(title->value, "My pictures");
  EXPECT_EQ(title->scriptVariable, "title$");
  // A default of one lone quote has no closing partner and must end as an empty text.
  EXPECT_EQ(dynamic_cast<TemplateStringParameter*>(description.GetParameter("Quote"))->value, "");
  EXPECT_TRUE(description.HasParameter("Title"));
  // Parameter names are compared with their case.
  EXPECT_FALSE(description.HasParameter("title"));
}

TEST_F(TemplateDescriptionTest, IntegerTextsSaturateAndTrim)
{
  TemplateDescription description;
  // The parameter has no <type> and is still read as an integer. Its limits lie beyond 32 bits and
  // are clamped to INT_MIN and INT_MAX rather than wrapping, and "12abc" keeps its leading digits.
  ASSERT_EQ(Load(description, Description(R"(
 <parameter><name>N</name><scriptvariable>n</scriptvariable>
  <min>-99999999999</min><max>99999999999</max><default>12abc</default></parameter>)")),
            0u);
  auto* n = dynamic_cast<TemplateIntegerParameter*>(description.GetParameter("N"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->minimum, INT_MIN);
  EXPECT_EQ(n->maximum, INT_MAX);
  EXPECT_EQ(n->value, 12);
  // Blanks around the number are skipped and the sign is kept; a text with no leading number, as
  // below, gives 0.
  n->FromText("  -7  ");
  EXPECT_EQ(n->value, -7);
  n->FromText("seven");
  EXPECT_EQ(n->value, 0);
}

TEST_F(TemplateDescriptionTest, EachProblemShowsItsMessage)
{
  struct Case {
    std::string extra;
    std::string message;
  };
  // Each case adds one faulty entry to an otherwise complete description. The last two hold script
  // variables that would read as further statements if placed in a script, so anything but a plain
  // name is refused.
  const Case cases[] = {
      {"<parameter><type>String</type><scriptvariable>x$</scriptvariable></parameter>",
       "Parameter with no name found in template file, ignored."},
      {"<parameter><name>P</name></parameter>", "Parameter <P> has no <scriptvariable> field, ignored."},
      {"<parameter><type>String</type><name>S</name><scriptvariable>s</scriptvariable></parameter>",
       "String parameter <S> does not have '$' symbol at the end of script variable, ignoring."},
      {"<file><dst>x</dst></file>", "<file> entry does not have an <src> field, ignoring."},
      {"<css name=\"c\" screenshot=\"missing.png\"/>",
       "Unable to load screenshot file: " + folder_.Path().string() + "/missing.png"},
      {"<parameter><name>I</name><scriptvariable>a=1:b</scriptvariable></parameter>",
       "Parameter <I> has a script variable that is not a plain name, ignored."},
      {"<parameter><type>string</type><name>T</name><scriptvariable>t\" : system(\"x\") : t$</scriptvariable>"
       "</parameter>",
       "Parameter <T> has a script variable that is not a plain name, ignored."},
  };
  for (const Case& c : cases) {
    // The fixture lives through the whole loop, so the messages of the previous case have to go
    // before the next load.
    messages_.clear();
    TemplateDescription description;
    EXPECT_EQ(Load(description, Description(c.extra)), 0u) << c.extra;
    ASSERT_EQ(messages_.size(), 1u) << c.extra;
    EXPECT_EQ(messages_[0], Prefixed(c.message));
    // The faulty entry is dropped while the load still returns 0. Both lists are empty in all
    // cases because nothing else in the description would fill them.
    EXPECT_TRUE(description.GetParameters().empty());
    EXPECT_TRUE(description.GetFiles().empty());
  }
}

TEST_F(TemplateDescriptionTest, BackgroundAndScreenshotProblemsKeepTheTemplate)
{
  TemplateDescription threeDigits;
  EXPECT_EQ(Load(threeDigits, "<template><scriptfile>s</scriptfile><screenshot>shot.png</screenshot>"
                              "<defaultbackground>#FFF</defaultbackground></template>"),
            0u);
  // White is the fallback for a colour that cannot be read, so the value alone does not show that
  // #FFF was refused; the message does.
  EXPECT_EQ(threeDigits.GetDefaultBackground(), 0xFFFFFFu);
  EXPECT_EQ(messages_,
            (std::vector<std::string>{
                Prefixed("<defaultbackground> field - bad format. Should be in HTML format, #FFFFFF for instance.")}));

  messages_.clear();
  TemplateDescription bare;
  EXPECT_EQ(Load(bare, "<template><scriptfile>s</scriptfile></template>"), 0u);
  EXPECT_EQ(bare.GetDefaultBackground(), 0xFFFFFFu);
  // Both problems are reported in one load, the background first, and neither ends it.
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           Prefixed("HTML template does not have <defaultbackground> field. Assuming white."),
                           Prefixed("<screenshot> field is missing.")}));
}

TEST_F(TemplateDescriptionTest, FailingDescriptions)
{
  TemplateDescription noScript;
  // The description also lacks a background and a screenshot, yet only one message appears: a
  // missing script file ends the load before those are reported.
  EXPECT_EQ(Load(noScript, "<template><name>x</name></template>"), 579u);
  EXPECT_EQ(messages_, (std::vector<std::string>{Prefixed("HTML template does not have <scriptfile> field.")}));

  // No class for colours, fonts and lists: the template goes, silently.
  for (const char* type : {"Color", "Font", "Combobox"}) {
    messages_.clear();
    TemplateDescription description;
    // The description is otherwise complete, so the parameter's type alone causes the failure.
    EXPECT_EQ(Load(description, Description(std::string("<parameter><type>") + type +
                                            "</type><name>C</name><scriptvariable>c$</scriptvariable></parameter>")),
              1560u);
    EXPECT_TRUE(messages_.empty());
  }

  messages_.clear();
  TemplateDescription notXml;
  EXPECT_EQ(Load(notXml, ""), 1560u);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(TemplateDescriptionTest, EntriesOutsideTheirFoldersAreIgnored)
{
  TemplateDescription description;
  // Paths are followed part by part: "ok\..\..\x.txt" enters ok, returns, and then climbs above
  // the template folder. Source and destination are checked separately, so an acceptable source
  // does not save an entry whose destination leaves the gallery.
  ASSERT_EQ(Load(description, Description(R"(
 <file src="../secret.txt"/>
 <file src="/etc/passwd" dst="p.txt"/>
 <file src="C:\boot.ini" dst="b.txt"/>
 <file src="ok\..\..\x.txt"/>
 <file src="a.txt" dst="../../a.txt"/>
 <file src="a.txt" dst="/tmp/a.txt"/>
 <file src="a.txt" dst="x\..\..\a.txt"/>
 <file src="..."/>
 <file src="folder/"/>
 <directory>../up</directory>
 <directory>\\server\share</directory>
 <directory>a/../../b</directory>
 <directory>fine</directory>
)")),
            0u);
  // Three dots are an ordinary file name; only ".." climbs. With no dst given, the name serves as
  // destination too.
  EXPECT_EQ(description.GetFiles(), (TemplateFileMap{{folder_.Path().string() + "/...", "..."}}));
  EXPECT_EQ(description.GetDirectories(), (std::vector<std::string>{"fine"}));
  // Eight of the nine files and three of the four directories are refused, one message each. The
  // files come first, so index 8 is the first directory.
  ASSERT_EQ(messages_.size(), 11u);
  EXPECT_EQ(messages_[0], Prefixed("<file> entry <../secret.txt> leaves the template or gallery folder, ignoring."));
  // A source ending in a separator names no file and gets the same message as one that climbs out.
  EXPECT_EQ(messages_[7], Prefixed("<file> entry <folder/> leaves the template or gallery folder, ignoring."));
  EXPECT_EQ(messages_[8], Prefixed("<directory> entry <../up> leaves the gallery folder, ignoring."));
}

class TemplateListTest : public TemplateDescriptionTest {
protected:
  // Writes a description that loads without any message, with the screenshot it names in the same
  // folder.
  void Put(const std::string& relative, const std::string& name)
  {
    WriteText(folder_.Path() / relative, "<template><name>" + name +
                                             "</name><scriptfile>s</scriptfile><screenshot>shot.png</screenshot>"
                                             "<defaultbackground>#FFFFFF</defaultbackground></template>");
    WritePicture((folder_.Path() / relative).parent_path() / "shot.png");
  }
  // Keeps the order of the list, so comparing the result checks the sorting as well.
  std::vector<std::string> Names(const TemplateList& list) const
  {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
      names.push_back(list.GetTemplate(i)->GetName());
    return names;
  }
};

TEST_F(TemplateListTest, FindsDescriptionsInNameOrderAtAnyDepth)
{
  // B is written before A, so the order found below does not come from the order of creation.
  Put("b/b.qxm", "B");
  // The extension matches in any case, here four folders down.
  Put("a/deep/er/still/a.QXM", "A");
  // The extension has to end the name, so neither .qxm.bak nor .qxmx counts.
  Put("c/c.qxm.bak", "not a description");
  Put("c/c.qxmx", "nor this");
  Put("d/d.qxm", "D");
  // Without a script file this description fails to load. It is left out of the list, but the walk
  // goes on and still returns 0.
  WriteText(folder_.Path() / "e" / "broken.qxm", "<template><name>E</name></template>");
  TemplateList list;
  EXPECT_EQ(list.LoadFolder(folder_.Path().string(), true).GetCode(), 0u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "D"}));
  // An index just past the end gives null.
  EXPECT_EQ(list.GetTemplate(3), nullptr);

  // Without clearing, a second walk adds; with clearing, it replaces.
  EXPECT_EQ(list.LoadFolder(folder_.File("b"), false).GetCode(), 0u);
  // Three templates and one more make 4: B is now listed twice, as adding does not look for
  // duplicates.
  EXPECT_EQ(list.GetCount(), 4);
  // A trailing slash on the folder is accepted.
  EXPECT_EQ(list.LoadFolder(folder_.File("d") + "/", true).GetCode(), 0u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"D"}));
}

TEST_F(TemplateListTest, SymbolicLinkLoopsEnd)
{
  Put("t/t.qxm", "T");
  // This link leads back to the root, so a walk that followed it blindly would go through
  // t/up/t/up without end. The link below offers a second way into t, which must not list T twice.
  fs::create_directory_symlink(folder_.Path(), folder_.Path() / "t" / "up");
  fs::create_directory_symlink(folder_.Path() / "t", folder_.Path() / "again");
  TemplateList list;
  EXPECT_EQ(list.LoadFolder(folder_.Path().string(), true).GetCode(), 0u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"T"}));
}

// A FIFO named like a description would block the walk in its open.
TEST_F(TemplateListTest, OnlyRegularFilesAreDescriptions)
{
  Put("a.qxm", "A");
  ASSERT_EQ(::mkfifo((folder_.Path() / "pipe.qxm").c_str(), 0600), 0);
  // The type that counts is that of the link's target: this link is passed over like the pipe
  // itself, while the link to a.qxm is loaded.
  fs::create_symlink(folder_.Path() / "pipe.qxm", folder_.Path() / "link to pipe.qxm");
  fs::create_symlink(folder_.Path() / "a.qxm", folder_.Path() / "link to a.QXM");
  TemplateList list;
  EXPECT_EQ(list.LoadFolder(folder_.Path().string(), true).GetCode(), 0u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "A"})) << "a link to a description is one";
}

} // namespace
