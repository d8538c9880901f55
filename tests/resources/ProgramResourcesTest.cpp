#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "platform/win/WindowStyles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ProgramResourcesTest : public testing::Test {
protected:
  static void SetUpTestSuite() { RegisterProgramResources(); }
};

TEST_F(ProgramResourcesTest, StringsAsTheProgramShowsThem)
{
  struct Case {
    UINT id;
    const char* text;
  } cases[] = {
      {1090, "Some files in list have identical names.\nDuplicate names wil be supplied with numeric suffix."},
      {1093, "You have selected \"Leave Existing\" files option.\nAll the files with names from list already exist, "
             "have nothing to process."},
      {1096, "File already exists.\nOverwrite?"},
      {1102, "Can't create directory"},
      {1155, "No HTML template files (*.qxm) could be found in /Templates directory. Please re-install the program."},
      {1157, "Error reading HTML script file: "},
      {1159, "Parameter with no name found in template file, ignored."},
      {1161, "Parameter <%s> has no %s field, ignored."},
      {1163, "Error in template file: %s\n"},
      {1167, "HTML template does not have <scriptfile> field."},
      {1170, "<file> entry does not have an <src> field, ignoring."},
      {1173, "Copy file error: can't open %s for read.\nMake sure this file exists."},
      {1174, "Unable to load screenshot file: %s"},
      {1176, "<screenshot> field is missing."},
      {1194, "String parameter <%s> does not have '$' symbol at the end of script variable, ignoring."},
      {1198, "Directory does not exist.\nWould you like to create it ?"},
      {1200, "Invalid directory name"},
      {1251, "HTML template does not have <defaultbackground> field. Assuming white."},
      {1253, "<defaultbackground> field - bad format. Should be in HTML format, #FFFFFF for instance."},
      {1265, "1.8T Build 20"},
      {2401, "Parameter <%s> has a script variable that is not a plain name, ignored."},
      {2402, "<file> entry <%s> leaves the template or gallery folder, ignoring."},
      {2403, "<directory> entry <%s> leaves the gallery folder, ignoring."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char text[512];
    const int length = LoadString(nullptr, c.id, text, sizeof text);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), c.text);
  }
  EXPECT_EQ(ProgramResources().stringCount, std::size(cases));
}

struct Control {
  const char* className;
  const char* text;
  int id;
  DWORD style;
  int x, y, cx, cy;
};

void ExpectDialog(UINT id, const char* caption, int cx, int cy, std::initializer_list<Control> controls)
{
  SCOPED_TRACE(caption);
  const DialogTemplate* dialog = FindDialogTemplate(id);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->caption, caption);
  EXPECT_EQ(dialog->style, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(dialog->cx, cx);
  EXPECT_EQ(dialog->cy, cy);
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_STREQ(dialog->faceName, "MS Shell Dlg");
  ASSERT_EQ(dialog->itemCount, controls.size());
  const DialogItemTemplate* item = dialog->items;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(item->className, c.className);
    EXPECT_STREQ(item->text, c.text);
    EXPECT_EQ(item->id, c.id);
    EXPECT_EQ(item->style, WS_CHILD | WS_VISIBLE | c.style);
    EXPECT_EQ(item->x, c.x);
    EXPECT_EQ(item->y, c.y);
    EXPECT_EQ(item->cx, c.cx);
    EXPECT_EQ(item->cy, c.cy);
    ++item;
  }
}

TEST_F(ProgramResourcesTest, SaveStyleAndScriptErrorDialogs)
{
  ExpectDialog(IDD_SAVE_STYLE, "Save Style", 253, 55,
               {
                   {"Static", "Style Name:", -1, SS_LEFT | WS_GROUP, 7, 15, 39, 8},
                   {"Edit", "", 1056, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 12, 186, 14},
                   {"Button", "OK", 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 138, 34, 50, 14},
                   {"Button", "Cancel", 2, BS_PUSHBUTTON | WS_TABSTOP, 196, 34, 50, 14},
               });
  ExpectDialog(
      IDD_SCRIPT_ERROR, "Script Error Information", 372, 118,
      {
          {"Static", "", 1272, SS_LEFT | WS_GROUP, 7, 7, 358, 25},
          {"Static", "Script Line:", -1, SS_LEFT | WS_GROUP, 7, 36, 50, 8},
          {"Edit", "", 1162, ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP, 7, 46, 358, 43},
          {"Button", "View Script", 1275, BS_PUSHBUTTON | WS_TABSTOP, 7, 97, 60, 14},
          {"Button", "OK", 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 315, 97, 50, 14},
      });
}

TEST_F(ProgramResourcesTest, NoTexturePicture)
{
  Image picture;
  ASSERT_EQ(LoadPngResource(picture, IDP_NO_TEXTURE).GetCode(), 0u);
  EXPECT_EQ(picture.GetWidth(), 80);
  EXPECT_EQ(picture.GetHeight(), 60);
}

} // namespace
