/*
 * Holds the program's own resources to what its windows rely on: exact texts, dialog layouts,
 * picture sizes and pixels, the icon, and the folders shipped beside the program. The fixture
 * registers the resources once, and the tests then only look them up. Small dialogs are compared
 * control by control, while the larger pages are checked by rules on margins and overlap, with
 * positions converted to pixels where a picture sets the limit. Pictures are loaded, viewed as
 * 32-bit BGRA and read row by row, each row being unlocked after use.
 */
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/WindowStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ProgramResourcesTest : public testing::Test {
protected:
  // Must run before any lookup here, since they pass a null module and search what has been
  // registered.
  static void SetUpTestSuite() { RegisterProgramResources(); }
};

TEST_F(ProgramResourcesTest, StringsAsTheProgramShowsThem)
{
  // The rows may stand in any order, because each is looked up by its id, but an id may be listed
  // only once or the count at the end no longer matches.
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
      {1098, "Click to pick from screen"},
      {1100, "More Colors..."},
      {1206, "Step 1 of 3"},
      {1208, "Set the images naming rules."},
      {1223, "Batch Processing Wizard"},
      {1196, "Select Directory"},
      {1204, "Batch Process Wizard"},
      {1210, "Step 2 of 3"},
      {1213, "Select the output image file format."},
      {1216, "Step 3 of 3"},
      {1221, "Select the output directory and start batch processing."},
      {1178, "Step 1 of 5"},
      {1181, "Select Gallery Template"},
      {1231, "Generate Web Gallery Wizard"},
      {1233, "Step 2 of 5"},
      {1235, "Specify Gallery Settings"},
      {1225, "Step 3 of 5"},
      {1227, "Set Thumbnails Options"},
      {1190, "Step 4 of 5"},
      {1192, "Select Images Options"},
      {1229, "All images for the gallery will be converted to JPEG format. If the images are already in JPEG, the "
             "lossless rotation will be performed if needed, unless you specify to reduce the image sizes. For this "
             "case, you have to specify JPEG quality, as well as for initially non-JPEG images."},
      {1255, "Can't load MAPI32.DLL"},
      {1257, "Can't find MAPISendMail function in MAPI32.DLL"},
      {1259, "Error sending files."},
      {1261, "Can't find files on disk to attach to the email."},
      {2431, "The images could not be handed to a mail program; they are in %s"},
      {2404, "https://quillix.example/"},
      {1184, "Click to pick from screen"},
      {1187, "More Colors..."},
      {1237, "Step 5 of 5"},
      {1239, "Specify Output Settings"},
      {1264, "Please set the output directory for the gallery files first."},
      {1266, "The gallery was successfully uploaded"},
      {1267, "Can't connect to the server. Check address/port"},
      {1268, "Error while logging to server (check Login/Password). The server returned:\n"},
      {1269, "Error reply from the server:\n"},
      {1270, "Connecting"},
      {1271, "Logging in as %s"},
      {1272, "Disconnected."},
      {1273, "Uploading %s (%i out of %i)"},
      {2300, "%d of %d pictures were %s. These were not:"},
      {2314, "%d of %d pictures was %s. These were not:"},
      {2340, "%d of %d pictures were %s. This one was not:"},
      {2341, "%d of %d pictures was %s. This one was not:"},
      {2342, "The run was aborted."},
      {2343, "These files were in the folder before and are kept as they were; the gallery does not use them:"},
      {2344, "This file was in the folder before and is kept as it was; the gallery does not use it:"},
      {2301, "None of the %d pictures could be %s:"},
      {2302, "The picture could not be %s:"},
      {2319, "written"},
      {2320, "prepared for the message"},
      {2303, "... and %d more"},
      {2304, "the picture could not be read"},
      {2310, "The run stopped: the folder takes no pictures (%s)."},
      {2311, "%d of the %d pictures were not tried."},
      {2315, "%d of the %d pictures was not tried."},
      {2312, "The run stopped: no room is left for another picture (%s)."},
      {2313, "%d of the %d pictures were %s, %d were not tried."},
      {2316, "%d of the %d pictures was %s, %d were not tried."},
      {2317, "%d of the %d pictures were %s, %d was not tried."},
      {2318, "%d of the %d pictures was %s, %d was not tried."},
      {2305, "the file could not be written"},
      {2306, "%d of %d pictures were made."},
      {2308, "%d of %d pictures was made."},
      {2307, "None of the %d pictures could be made."},
      {2331, "not tried"},
      {2332, "the picture could not be made"},
      {2333, "These pictures could not be made and are left out of the gallery:"},
      {2334, "This picture could not be made and is left out of the gallery:"},
      {2335, "The picture could not be made and is left out of the gallery:"},
      {2405, "Files not uploaded: %d of %d."},
      {2406, "and %d more files."},
      {2440, "and one more file."},
      {2441, "and %d more folders and files."},
      {2472, "while the file was being read on this computer"},
      {2473, "when the transfer was to start"},
      {2474, "while the file was being sent"},
      {2475, "when the transfer was to be confirmed"},
      {2476, "the server closed the connection"},
      {2477, "no answer for %d s"},
      {2478, "the server refused the connection"},
      {2479, "the server answered \"%s\""},
      {2480, "the transfer did not complete"},
      {2481, "It is left partly written on the server; Resume completes it."},
      {2482, "the server refused to make the folder %s"},
      {2483, "the server refused to open the folder %s"},
      {2442, "the server refused to leave the folder %s"},
      {2443, "Every file arrived; the server refused only the last step, leaving the folder %s"},
      {2484, "the folder %s could not be read on this computer"},
      {2485, "the server closed the connection after the last file was sent"},
      {2486, "The upload did not complete:"},
      {2407, "The %s field may not hold a line break or another control character."},
      {101, "&About Quillix..."},
      {1146, "Quillix 1.8T"},
      {1241, "Quillix Startup Wizard"},
      {1243, "Step 1 of 2"},
      {1245, "Choose Quillix Mode"},
      {1247, "Set 2 of 2"},
      {1249, "Select Startup Images Set"},
      {1147, "Result Size:"},
      {1145, "program.chm"},
      {1263, "Can't save temporary image to attach it to the email.\nThe system disk may be full."},
      {2408, "Please type a name for the style."},
      {2409, "Please type a style name without \"/\"."},
      {2490, "Handing the image to the mail program..."},
      {2491, "Could not open %s\n%s"},
      {2492, "Could not save %s\n%s"},
      {2530, "Waiting for the server to take the rest of %s"},
      {2531, "all of it was sent and the server's system took it, but the server had not confirmed it after %d s; "
             "its copy may be incomplete; Resume completes it."},
      {2532, "the server confirmed it, but its copy has %d bytes where the file has %d."},
      {2533, "Uploading it again replaces it."},
      {2534, "Waiting for the server to take the rest of %s: %d s of at most %d s"},
      {2535, "Waiting for the server to take the rest of %s: %d s of at most %d min"},
      {2536, "Waiting for the server to finish the earlier transfer of %s"},
      {2537, "an earlier transfer was still writing the server's copy after %d s, so nothing was sent; Resume "
             "completes it once that transfer has ended."},
      {2538, "the server's copy has %d bytes, more than the file's %d; it was left as it is, and Overwrite "
             "replaces it."},
      {2741, "The picture cannot be read: %s"},
      {2742, "Its preview has not been made yet."},
      {2743, "Could not mail %s\n%s"},
      {2744, "Can't save temporary image to attach it to the email.\n%s"},
      {2745, "There is not enough memory for it"},
      {2780, "Making the preview..."},
      {2781, "Saving %s..."},
      {2790, "Waiting for the work under way to stop..."},
      {2760, "The style names pictures that cannot be read:\n\n%s\n\nGo on without them?"},
      {2761, "Cannot read %s: %s"},
      {2762, "Marker picture"},
      {2763, "Texture picture"},
      {2764, "Mask picture"},
      {2765, "16-bit PNG files are not read"},
      {2766, "PNG files of this colour depth are not read"},
      {2767, "Not a picture this program reads"},
      {2768, "The picture is damaged"},
      {2769, "It is not a regular file"},
      {2770, "There is not enough memory to read it"},
      {2830, "These were %s with something missing:"},
      {2831, "The end of the file is missing"},
      {2832, "%s %s could not be read and was left out"},
      {2833, "made"},
      {2834, "(file cut short)"},
      {2835, "(file damaged)"},
      {2470, "The settings file %s is damaged (%s).\nIt was kept as %s; the settings that could not be read take "
             "their default values."},
      {2471, "The settings could not be saved to %s: %s.\nChanges to the settings made in this session are lost."},
      {2520, "The settings file %s was found damaged (%s) when the settings were saved.\nIt was kept as %s, and the "
             "settings of this session were saved in its place."},
      {2521, "The settings file %s cannot be read (%s).\nThe default settings are used, and changes to the settings "
             "made in this session will not be saved."},
      {2522, "The settings file %s is damaged (%s) and could not be moved aside.\nThe settings that could not be read "
             "take their default values, and changes to the settings made in this session will not be saved."},
      {2539, "Waiting for an earlier transfer of %s: %d s of at most %d s"},
      {2540, "Waiting for an earlier transfer of %s: %d s of at most %d min"},
      {2541, "Cancelling the upload..."},
      {2746, "Its preview is made once the save under way has ended."},
      {2747, "The save was given up before it ended; the file there was left as it was."},
      {57344, "Quillix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The size passed on includes the terminator, so a text of 512 bytes or more would come back
    // shortened and fail the comparison.
    char text[512];
    const int length = LoadString(nullptr, c.id, text, sizeof text);
    // The returned length sets the string's end, so the length is tested together with the
    // characters.
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), c.text);
  }
  // With each row found above and no id repeated, equal counts mean that the table has no string
  // without a row here. A string added to the program therefore needs a row too.
  EXPECT_EQ(ProgramResources().stringCount, std::size(cases));
}

// One control as the template should hold it. The style leaves out WS_CHILD and WS_VISIBLE, which
// ExpectDialog adds, and the rectangle is in dialog units, not pixels.
struct Control {
  const char* className;
  const char* text;
  int id;
  DWORD style;
  int x, y, cx, cy;
};

// Compares a whole dialog with a list of controls in template order, which is also the order in
// which the Tab key visits them. A fatal failure leaves just this function, so a caller that
// checks two dialogs still goes on to the second.
void ExpectDialog(UINT id, const char* caption, int cx, int cy, std::initializer_list<Control> controls)
{
  SCOPED_TRACE(caption);
  const DialogTemplate* dialog = FindDialogTemplate(id);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->caption, caption);
  // An exact match, not a test for single bits: a dialog with any other style, such as a wizard
  // page, cannot be checked with this function.
  EXPECT_EQ(dialog->style, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(dialog->cx, cx);
  EXPECT_EQ(dialog->cy, cy);
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_STREQ(dialog->faceName, "MS Shell Dlg");
  // The counts must agree before the walk, because the item pointer moves on once for each listed
  // control with no bound of its own.
  ASSERT_EQ(dialog->itemCount, controls.size());
  const DialogItemTemplate* item = dialog->items;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(item->className, c.className);
    EXPECT_STREQ(item->text, c.text);
    EXPECT_EQ(item->id, c.id);
    // Compared whole, so an extra bit such as an unexpected WS_TABSTOP fails as well as a missing
    // one.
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
  // The layout keeps 7 units free at the edges. The edit ends at 60 + 186 = 246 and Cancel at 196
  // + 50 = 246, both 253 - 7; the buttons end at 34 + 14 = 48, which is 55 - 7.
  ExpectDialog(IDD_SAVE_STYLE, "Save Style", 253, 55,
               {
                   {"Static", "Style Name:", -1, SS_LEFT | WS_GROUP, 7, 15, 39, 8},
                   {"Edit", "", 1056, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 12, 186, 14},
                   {"Button", "OK", 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 138, 34, 50, 14},
                   {"Button", "Cancel", 2, BS_PUSHBUTTON | WS_TABSTOP, 196, 34, 50, 14},
               });
  // The same margin at this size: the wide controls end at 7 + 358 = 365 and OK at 315 + 50 = 365,
  // both 372 - 7. The lower edge of the buttons is 97 + 14 = 111, or 118 - 7. The edit is
  // read-only but still takes the Tab key.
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

TEST_F(ProgramResourcesTest, AboutBox)
{
  // The two frames have no text and no WS_GROUP. The right one ends at 142 + 182 = 324, in line
  // with the OK button at 274 + 50, so both leave 7 of the 331 units.
  ExpectDialog(IDD_ABOUT, "About Quillix", 331, 172,
               {
                   {"Button", "OK", 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 274, 151, 50, 14},
                   {"Static", "", 1134, SS_BLACKFRAME, 7, 7, 126, 113},
                   {"Static", "", 1135, SS_BLACKFRAME, 142, 7, 182, 53},
               });
  // The text names the program and its version in the heading.
  ResourceBytes text{};
  // Fatal on failure, because the pointer and size filled in here are used straight away.
  ASSERT_TRUE(FindResourceBytes(RT_HTML, IDH_ABOUT, &text));
  // Built from pointer and size, so the stored markup needs no terminating zero.
  const std::string markup(static_cast<const char*>(text.data), text.size);
  EXPECT_NE(markup.find("<center><h2>Quillix 1.8T</h2></center>"), std::string::npos);
  // The bare word is searched for, so it may not appear in the page's visible text either.
  EXPECT_EQ(markup.find("href"), std::string::npos) << "no address that is not ours";
}

TEST_F(ProgramResourcesTest, NoTexturePicture)
{
  Image picture;
  // A code of 0 is success. The check is fatal because the size of a picture that did not load
  // says nothing.
  ASSERT_EQ(LoadPngResource(picture, IDP_NO_TEXTURE).GetCode(), 0u);
  EXPECT_EQ(picture.GetWidth(), 80);
  EXPECT_EQ(picture.GetHeight(), 60);
}

// Returns the first item with the id, or null if there is none. Labels can share the id -1, so
// this is meant for controls with an id of their own. The pointer leads into the template's own
// array and nothing has to be freed.
const DialogItemTemplate* FindItem(const DialogTemplate& dialog, int id)
{
  for (std::size_t i = 0; i < dialog.itemCount; ++i)
    if (dialog.items[i].id == id)
      return &dialog.items[i];
  return nullptr;
}

// The template's rectangle of an item in pixels of the template's font.
RECT ItemPixels(const DialogTemplate& dialog, const DialogItemTemplate& item)
{
  // Dialog units depend on the font: a horizontal unit is a quarter of the base width and a
  // vertical one an eighth of the base height. The template's own font therefore has to be
  // measured before anything is converted.
  const LOGFONT lf = gdi::TemplateFont(dialog.pointSize, dialog.faceName);
  HFONT font = CreateFontIndirect(&lf);
  gdi::DialogBaseUnits units;
  // Not a fatal check, since ASSERT_TRUE returns without a value and cannot be used in a function
  // that returns a RECT.
  EXPECT_TRUE(gdi::FontBaseUnits(font, &units));
  // The font is needed for the measurement alone; the conversion below works from the numbers in
  // units.
  DeleteObject(font);
  // The right and lower edges are passed as positions, x + cx and y + cy, so a width in pixels is
  // the difference between two converted edges.
  return gdi::DialogRectToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, units);
}

// Row by row from the top left, as the marker page lays them out.
constexpr int kPlacementButtons[9] = {1079, 1085, 1091, 1081, 1087, 1094, 1083, 1089, 1097};
// Paired by index with the buttons above. The ids are not one unbroken run, as 172 stands where
// 166 would be, so they cannot be computed from the first.
constexpr UINT kPlacementPictures[9] = {163, 164, 165, 172, 167, 168, 169, 170, 171};

TEST_F(ProgramResourcesTest, MarkerPageFitsTheSheetAndItsGridHoldsThePictures)
{
  const DialogTemplate* dialog = FindDialogTemplate(IDD_MARKER);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->caption, "Marker");
  // Just these two bits are compared: the page has to be a child window and not a popup, and its
  // other styles are left open.
  EXPECT_EQ(dialog->style & (WS_CHILD | WS_POPUP), static_cast<DWORD>(WS_CHILD));
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_STREQ(dialog->faceName, "MS Shell Dlg");
  // The main dialog's sheet is 205 x 144 units with its tabs; every control
  // keeps a 7-unit margin inside what is left for the page.
  for (std::size_t i = 0; i < dialog->itemCount; ++i) {
    const DialogItemTemplate& item = dialog->items[i];
    SCOPED_TRACE(item.id);
    EXPECT_GE(item.x, 7);
    EXPECT_GE(item.y, 7);
    // A control may reach 200 - 7 = 193 units across.
    EXPECT_LE(item.x + item.cx, 200 - 7);
    EXPECT_LE(item.y + item.cy, 126);
  }
  for (const int id : {1080, 1060, 1077, 1022, 1078, 1075, 1043})
    EXPECT_NE(FindItem(*dialog, id), nullptr) << id;

  // Each button becomes its picture's size plus 4 pixels at its top-left
  // corner: the grid must leave that room without overlapping a neighbour.
  RECT cells[9];
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(kPlacementButtons[i]);
    // A null here ends the test, so the grid comparison further down runs only when each of the
    // nine cells has been filled in.
    const DialogItemTemplate* item = FindItem(*dialog, kPlacementButtons[i]);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->className, "Button");
    // A check box, so that the image button keeps its checked state.
    EXPECT_EQ(item->style & 0xF, static_cast<DWORD>(BS_AUTOCHECKBOX));
    Image picture;
    ASSERT_EQ(LoadPngResource(picture, kPlacementPictures[i]).GetCode(), 0u);
    const RECT r = ItemPixels(*dialog, *item);
    // The cell takes its corner from the template but its size from the picture, since that is the
    // size the button ends up with.
    cells[i] = RECT{r.left, r.top, r.left + picture.GetWidth() + 4, r.top + picture.GetHeight() + 4};
    // The template's rectangle must be large enough as well, so the button shrinks or stays as it
    // is and does not grow over what is next to it.
    EXPECT_GE(r.right - r.left, picture.GetWidth() + 4);
    EXPECT_GE(r.bottom - r.top, picture.GetHeight() + 4);
  }
  // Each cell is compared with its right and lower neighbours for a gap, and with its left and
  // upper ones for a common edge. Cell 4, in the middle, is held against 5, 7, 3 and 1. The
  // conditions leave out neighbours beyond the grid: cell 2 ends its row, and cell 3 already
  // belongs to the next.
  for (int i = 0; i < 9; ++i) {
    const int column = i % 3, row = i / 3;
    if (column < 2) {
      // Strictly less, so at least one pixel column stays free between two buttons.
      EXPECT_LT(cells[i].right, cells[i + 1].left) << i;
    }
    if (row < 2) {
      EXPECT_LT(cells[i].bottom, cells[i + 3].top) << i;
    }
    if (column > 0) {
      // Equal in pixels and not just in dialog units, so that a row does not look stepped.
      EXPECT_EQ(cells[i].top, cells[i - 1].top) << i;
    }
    if (row > 0) {
      EXPECT_EQ(cells[i].left, cells[i - 3].left) << i;
    }
  }
}

TEST_F(ProgramResourcesTest, PlacementPicturesMarkTheirOwnCell)
{
  // Taken from the first picture and then required of the other eight, so the pictures may be
  // redrawn at another size if all nine change together.
  int width = 0;
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(kPlacementPictures[i]);
    Image picture;
    ASSERT_EQ(LoadPngResource(picture, kPlacementPictures[i]).GetCode(), 0u);
    if (i == 0)
      width = picture.GetWidth();
    // One size for all nine, square.
    EXPECT_EQ(picture.GetWidth(), width);
    EXPECT_EQ(picture.GetHeight(), width);
    // Gives the pixels as four bytes each in the order blue, green, red, alpha, whatever the
    // file's own format is. It has to come before PixelAddress for the offsets below to hold.
    ASSERT_EQ(picture.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly).GetCode(), 0u);
    // The centre of each third of the picture: only the picture's own cell
    // is filled with the mark's blue.
    for (int cell = 0; cell < 9; ++cell) {
      // The middle of third k lies at (2k + 1) / 6 of the width. For a width of 24 that gives 4,
      // 12 and 20. The cell number splits into a column, cell % 3, and a row, cell / 3.
      const int x = (2 * (cell % 3) + 1) * width / 6;
      const int y = (2 * (cell / 3) + 1) * width / 6;
      // The address is that of the row's first pixel, so x is added as 4 * x bytes.
      const std::uint8_t* p = picture.PixelAddress(y, 0, width) + 4 * x;
      // Blue must be high and red low. Testing blue alone would also accept white or a light grey.
      const bool marked = p[2] < 100 && p[0] > 200;
      // The row is unlocked once the result has been copied into a bool, and the pointer is not
      // used after this.
      picture.UnlockRow(y);
      // Checks both ways: the picture's own cell must be marked, and the other eight must not be.
      EXPECT_EQ(marked, cell == i) << "cell " << cell;
    }
  }
}

TEST_F(ProgramResourcesTest, NamingPageHoldsTheSidePicture)
{
  const DialogTemplate* dialog = FindDialogTemplate(IDD_NAMING);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->caption, "Image Naming Rules");
  EXPECT_EQ(dialog->cx, 317);
  EXPECT_EQ(dialog->cy, 181);
  const DialogItemTemplate* frame = FindItem(*dialog, 1260);
  ASSERT_NE(frame, nullptr);
  // The frame is in the template but has no WS_VISIBLE, and the layout checks below pass over it.
  EXPECT_EQ(frame->style & WS_VISIBLE, 0u);
  for (const int id : {1128, 1035, 1073, 1130, 1025, 1059, 1143, 1122})
    EXPECT_NE(FindItem(*dialog, id), nullptr) << id;

  // The page is 181 units high so that the wizard makes it the picture's
  // 312 pixels plus the 5 above it.
  const LOGFONT lf = gdi::TemplateFont(dialog->pointSize, dialog->faceName);
  // Measures the font as ItemPixels does, because this check needs the base units themselves and
  // not a converted rectangle.
  HFONT font = CreateFontIndirect(&lf);
  gdi::DialogBaseUnits units;
  ASSERT_TRUE(gdi::FontBaseUnits(font, &units));
  DeleteObject(font);
  // MulDiv rounds to the nearest whole number, where a plain division would cut off. With a base
  // height of 14, 181 * 14 / 8 is 316.75 and becomes 317, which is 312 + 5. A base height of 13 or
  // 15 would give 294 or 339, so the check also depends on the font.
  EXPECT_EQ(MulDiv(dialog->cy, units.y, 8), 317);
  // The controls stay right of the picture (5 + 173 pixels) and inside the
  // page.
  Image picture;
  // Loaded before the loop, because the picture's width sets the left limit for the controls.
  ASSERT_EQ(LoadPngResource(picture, IDP_NAMING_SIDE).GetCode(), 0u);
  EXPECT_EQ(picture.GetWidth(), 173);
  EXPECT_EQ(picture.GetHeight(), 312);
  for (std::size_t i = 0; i < dialog->itemCount; ++i) {
    const DialogItemTemplate& item = dialog->items[i];
    // The frame does not have to keep clear of the picture, so it is left out.
    if (item.id == 1260)
      continue;
    SCOPED_TRACE(item.id);
    const RECT r = ItemPixels(*dialog, item);
    // The left limit is in pixels because the picture is not scaled with the font: a control must
    // start beyond 5 + 173 = 178. The other two limits are margins in dialog units, 317 - 7 = 310
    // across and 181 - 7 = 174 down.
    EXPECT_GT(r.left, 5 + picture.GetWidth());
    EXPECT_LE(item.x + item.cx, dialog->cx - 7);
    EXPECT_LE(item.y + item.cy, dialog->cy - 7);
  }
  // Its corners are transparent: the page's face shows through.
  ASSERT_EQ(picture.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly).GetCode(), 0u);
  // Byte 3 of a pixel is its alpha, and 0 is fully transparent.
  EXPECT_EQ(picture.PixelAddress(0, 0, 173)[3], 0);
  picture.UnlockRow(0);
  // Row 156 of 312 and column 86 of 173 are the middle of the picture, where the panel must be
  // opaque.
  EXPECT_EQ(picture.PixelAddress(156, 0, 173)[4 * 86 + 3], 255);
  // The same row number as in the PixelAddress call, as each row is unlocked by itself.
  picture.UnlockRow(156);
}

// The other wizard pages' side pictures fit the same frame as the naming
// page's, and each is a drawing of its own: an entry naming another page's
// file would show the wrong step.
TEST_F(ProgramResourcesTest, WizardSidePicturesShareTheNamingPicturesFrame)
{
  const UINT ids[] = {IDP_NAMING_SIDE,           IDP_BATCH_FORMAT_SIDE,    IDP_BATCH_RUN_SIDE,
                      IDP_GALLERY_TEMPLATE_SIDE, IDP_GALLERY_CONTENT_SIDE, IDP_GALLERY_THUMBNAILS_SIDE,
                      IDP_GALLERY_IMAGES_SIDE,   IDP_GALLERY_OUTPUT_SIDE,  IDP_STARTUP_IMAGES_SIDE};
  // The pixels of the pictures already seen, in the order of ids. Each pass adds one entry or ends
  // the test, so drawn[other] belongs to ids[other].
  std::vector<std::vector<std::uint8_t>> drawn;
  for (const UINT id : ids) {
    SCOPED_TRACE(id);
    Image picture;
    ASSERT_EQ(LoadPngResource(picture, id).GetCode(), 0u);
    ASSERT_EQ(picture.GetWidth(), 173);
    ASSERT_EQ(picture.GetHeight(), 312);
    ASSERT_EQ(picture.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly).GetCode(), 0u);
    // Filled without gaps between the rows, so the pixel at x, y starts at byte 4 * (y * 173 + x).
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 312; ++y) {
      // The address is asked for anew for each row, so nothing is assumed about how the rows lie
      // in memory.
      const std::uint8_t* row = picture.PixelAddress(y, 0, 173);
      pixels.insert(pixels.end(), row, row + 4 * 173);
      picture.UnlockRow(y);
    }
    // Rounded, transparent corners round an opaque panel.
    for (const int corner : {0, 172, 311 * 173, 311 * 173 + 172})
      EXPECT_EQ(pixels[4 * corner + 3], 0) << corner;
    // Four points inside the panel: the top edge, the left edge, the middle, and a point near the
    // bottom right corner. Row 307 and column 168 are each 4 pixels from the end, so the
    // transparent corner must be smaller than that.
    for (const int inside : {4 * 173 + 86, 156 * 173 + 4, 156 * 173 + 86, 307 * 173 + 168})
      EXPECT_EQ(pixels[4 * inside + 3], 255) << inside;
    // Runs before the picture is added to the list, as it would otherwise be found equal to
    // itself.
    for (std::size_t other = 0; other < drawn.size(); ++other)
      EXPECT_NE(pixels, drawn[other]) << "same as " << ids[other];
    // Moved, since the pixels are not used again in this pass.
    drawn.push_back(std::move(pixels));
  }
}

// A picture's pixels as straight BGRA, row after row.
std::vector<std::uint8_t> BgraPixels(Image& picture)
{
  std::vector<std::uint8_t> pixels;
  // A failed view gives an empty vector and no failure message. Callers have to check the size
  // before they index into the result.
  if (picture.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly).GetCode() != 0)
    return pixels;
  const int width = picture.GetWidth();
  for (int y = 0; y < picture.GetHeight(); ++y) {
    const std::uint8_t* row = picture.PixelAddress(y, 0, width);
    // Only the 4 * width bytes of the pixels are copied, so padding at a row's end would not get
    // into the comparison.
    pixels.insert(pixels.end(), row, row + 4 * width);
    picture.UnlockRow(y);
  }
  return pixels;
}

// The main window's button pictures fit its 14-unit buttons and the menus'
// 16-pixel image column; the startup wizard's mode pictures are the 220 x
// 160 its page makes room for. Each is drawn on a transparent ground, has
// something opaque on it, and is a drawing of its own: an entry naming
// another button's file would show the wrong command.
TEST_F(ProgramResourcesTest, MainWindowAndStartupPictures)
{
  // Each case names its own two test pixels, because the drawings differ in which spots they leave
  // free and which they cover. Both must lie inside the given size.
  struct Case {
    UINT id;
    int width;
    int height;
    int transparentX, transparentY; // a pixel of the ground
    int opaqueX, opaqueY;           // a pixel of the drawing
  };
  // The position in this list matters for the messages: the comparison below names an equal
  // picture by its index. The point 219, 159 is the last pixel of a 220 x 160 picture.
  const Case cases[] = {
      {IDP_SAVE_STYLE, 16, 16, 0, 0, 3, 3},
      {IDP_ROTATE_CCW, 16, 16, 0, 0, 3, 8},
      {IDP_ROTATE_CW, 16, 16, 0, 0, 12, 8},
      {IDP_DELETE_STYLE, 16, 16, 0, 8, 8, 8},
      {IDP_HELP, 16, 16, 0, 0, 8, 8},
      {IDP_SAVE_AS, 16, 16, 0, 0, 3, 3},
      {IDP_MOVE_UP, 16, 16, 0, 15, 8, 8},
      {IDP_MOVE_DOWN, 16, 16, 0, 0, 8, 8},
      {IDP_WEB, 16, 16, 0, 0, 8, 8},
      {IDP_BATCH_WIZARD, 16, 16, 0, 0, 3, 8},
      {IDP_GALLERY_WIZARD, 16, 16, 0, 0, 8, 8},
      {IDP_MAIL, 16, 16, 0, 0, 8, 8},
      {IDP_REMOVE_ALL, 16, 16, 15, 0, 3, 3},
      {IDP_STARTUP_GALLERY, 220, 160, 0, 0, 110, 80},
      {IDP_STARTUP_BATCH, 220, 160, 219, 159, 110, 80},
  };
  std::vector<std::vector<std::uint8_t>> drawn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Image picture;
    ASSERT_EQ(LoadPngResource(picture, c.id).GetCode(), 0u);
    ASSERT_EQ(picture.GetWidth(), c.width);
    ASSERT_EQ(picture.GetHeight(), c.height);
    const std::vector<std::uint8_t> pixels = BgraPixels(picture);
    // Also catches the empty result of a failed view before the pixels are indexed. A 16 x 16
    // picture has 1024 bytes and a 220 x 160 one 140800.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(4 * c.width * c.height));
    // The pixel's index is y * width + x, with four bytes each and alpha last. For 0, 8 in a
    // 16-pixel picture that is 4 * 128 + 3 = 515.
    EXPECT_EQ(pixels[4 * (c.transparentY * c.width + c.transparentX) + 3], 0);
    EXPECT_EQ(pixels[4 * (c.opaqueY * c.width + c.opaqueX) + 3], 255);
    // Vectors of different length are unequal, so in effect the buttons are compared with one
    // another and the two startup pictures with each other.
    for (std::size_t other = 0; other < drawn.size(); ++other)
      EXPECT_NE(pixels, drawn[other]) << "same as " << cases[other].id;
    drawn.push_back(pixels);
  }
}

// The icon holds a picture of each size the window asks for: 16 x 16 for the
// caption and 32 x 32 for the task switcher, each drawn at its size (not one
// scaled), with a transparent ground.
TEST_F(ProgramResourcesTest, ProgramIconAtBothSizes)
{
  // The second argument asks for an icon and not for a cursor.
  const IconGroupTemplate* group = FindIconGroup(IDI_QUILLIX, false);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->imageCount, 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The order is fixed, the 16-pixel picture first and then the 32-pixel one.
    EXPECT_EQ(group->images[i].width, i == 0 ? 16 : 32);
    EXPECT_EQ(group->images[i].height, group->images[i].width);
    EXPECT_EQ(group->images[i].bitCount, 32);
  }
  for (const int size : {16, 32}) {
    SCOPED_TRACE(size);
    // The id travels as a pointer value, as LoadImage expects for a numbered resource. The size
    // asked for decides which picture is taken, and the flags are 0, so the icon belongs to the
    // test and is destroyed below.
    HICON icon = static_cast<HICON>(
        LoadImage(nullptr, reinterpret_cast<LPCSTR>(std::uintptr_t{IDI_QUILLIX}), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // Hands over copies of the colour and mask bitmaps, which are deleted below apart from the
    // icon itself.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObject(info.hbmColor, sizeof colour, &colour);
    // The colour bitmap has the width of the picture that was really loaded.
    EXPECT_EQ(colour.bmWidth, size);
    HDC dc = CreateCompatibleDC(nullptr);
    // The mask can be read with GetPixel once it is selected into a memory context. The bitmap it
    // replaces is kept so that it can be put back.
    HGDIOBJ old = SelectObject(dc, info.hbmMask);
    // In an icon's mask white stands for transparent and black for opaque.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "the top-left corner is transparent";
    // The point grows with the picture: 2, 6 at size 16 and 4, 12 at size 32, the same spot of the
    // drawing in both.
    EXPECT_EQ(GetPixel(dc, size / 8, size * 3 / 8), RGB(0, 0, 0)) << "the photograph is opaque";
    // Puts the first bitmap back, because a bitmap cannot be deleted while it is selected into a
    // context.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

// The About box's picture is a plain bitmap without alpha: its corners are
// the dialogs' face colour, so its rounded panel sits on the box's face.
TEST_F(ProgramResourcesTest, AboutPictureBlendsWithTheDialogFace)
{
  Image picture;
  ASSERT_EQ(LoadBitmapResource(picture, IDB_ABOUT).GetCode(), 0u);
  ASSERT_EQ(picture.GetWidth(), 182);
  ASSERT_EQ(picture.GetHeight(), 182);
  const std::vector<std::uint8_t> pixels = BgraPixels(picture);
  // 4 * 182 * 182 is 132496 bytes. A failed view would give 0, and the test ends here before it
  // indexes anything.
  ASSERT_EQ(pixels.size(), 4u * 182 * 182);
  // Read from the system colours when the test runs, while the picture has its corners painted in.
  // If the face colour changes, the picture has to be redrawn with it.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The pixel indexes of the four corners: top left, top right, bottom left at 181 * 182 = 32942,
  // and bottom right at 33123.
  for (const int at : {0, 181, 181 * 182, 182 * 182 - 1}) {
    SCOPED_TRACE(at);
    // The bytes stand as blue, green, red, and RGB takes red first, so they are read backwards.
    // Alpha is left out of the comparison.
    EXPECT_EQ(RGB(pixels[4 * at + 2], pixels[4 * at + 1], pixels[4 * at]), face);
  }
  const int middle = 91 * 182 + 91;
  // The middle must differ from the face colour, so a picture of nothing but background does not
  // pass.
  EXPECT_NE(RGB(pixels[4 * middle + 2], pixels[4 * middle + 1], pixels[4 * middle]), face);
}

// The pictures beside the program: textures in colour, masks in grey, all
// readable.
TEST_F(ProgramResourcesTest, ShippedTexturesAndMasks)
{
  // A folder beside the program, and whether its pictures have to be stored in grey.
  struct Folder {
    const char* name;
    bool grey;
  };
  for (const Folder folder : {Folder{"Textures", false}, Folder{"Masks", true}}) {
    SCOPED_TRACE(folder.name);
    // Collected first, so that the number of files is checked even if one of them cannot be read.
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUILLIX_APP_RESOURCES) + "/" + folder.name))
      files.push_back(entry.path().string());
    // An exact count: a texture or mask that is added or removed changes this number. Anything
    // else put into the folder is counted too, and must then load as a PNG.
    EXPECT_EQ(files.size(), 6u);
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      Image picture;
      ASSERT_EQ(LoadPngFile(nullptr, file.c_str(), picture).GetCode(), 0u);
      EXPECT_GE(picture.GetWidth(), 64);
      // Tests both directions: a mask has to be stored as 8-bit grey, and a texture must not be.
      EXPECT_EQ(picture.GetStorageFormat() == PixelFormat::Grey8, folder.grey);
    }
  }
}

// The help pages beside the program, opened in a browser from index.html:
// every link and style sheet names a file of the folder, every fragment an
// id of its page, and every page can be reached from the index.
TEST_F(ProgramResourcesTest, ShippedHelpPagesLinkOnlyToEachOther)
{
  const std::filesystem::path folder = std::filesystem::path(QUILLIX_APP_RESOURCES) / "help";
  ASSERT_TRUE(std::filesystem::is_regular_file(folder / "index.html"));
  // Reads a whole file as bytes. A file that cannot be opened gives an empty string and no error,
  // so the checks on the text are what fail.
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The values of one attribute, in order.
  auto values = [](const std::string& text, const std::string& attribute) {
    std::vector<std::string> found;
    // The space in front keeps out longer names that end alike, such as data-href. Only values in
    // double quotes are found, so the pages have to be written that way.
    const std::string opening = " " + attribute + "=\"";
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
      const std::size_t start = at + opening.size();
      // The value runs from behind the opening quote to the next one. For href="a.html#b" it is
      // a.html#b. Without a closing quote it would run on to the end of the text.
      found.push_back(text.substr(start, text.find('"', start) - start));
    }
    return found;
  };
  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".html")
      pages.push_back(entry.path().filename().string());
  EXPECT_GE(pages.size(), 5u);
  // The files that index.html links to, gathered while the pages are checked and used only after
  // the loop.
  std::vector<std::string> fromIndex;
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    const std::string text = read(folder / page);
    EXPECT_NE(text.find("<title>"), std::string::npos);
    for (const std::string& link : values(text, "href")) {
      SCOPED_TRACE(link);
      // Ends the test at an empty link, which names no file.
      ASSERT_FALSE(link.empty());
      // A colon gives away an address with a scheme, such as http: or mailto:, and file names in
      // the folder may not contain one.
      EXPECT_EQ(link.find(':'), std::string::npos) << "a link out of the folder";
      const std::size_t hash = link.find('#');
      // Splits "page.html#part" into the file "page.html" and the fragment "part". A link of a
      // fragment alone leaves the file name empty and fails the next check, so a page has to name
      // itself even in links within it.
      const std::string file = hash == std::string::npos ? link : link.substr(0, hash);
      ASSERT_TRUE(std::filesystem::is_regular_file(folder / file));
      if (hash != std::string::npos) {
        // The target page must carry the fragment as an id, with a space before it and in double
        // quotes. Upper and lower case count.
        EXPECT_NE(read(folder / file).find(" id=\"" + link.substr(hash + 1) + "\""), std::string::npos);
      }
      // Only links on the index itself are gathered, so a page linked just from another page does
      // not count as reached.
      if (page == "index.html")
        fromIndex.push_back(file);
    }
  }
  // A loop of its own, because a directory is listed in no fixed order and the index may have come
  // last.
  for (const std::string& page : pages) {
    if (page != "index.html") {
      EXPECT_NE(std::find(fromIndex.begin(), fromIndex.end(), page), fromIndex.end()) << page;
    }
  }
}

} // namespace

// The batch wizard's output format and process pages: the naming page's
// size and side-picture frame, each control of its kind, right of the
// picture and inside the page; the progress bar starts hidden.
TEST_F(ProgramResourcesTest, BatchWizardPages)
{
  // A control that must be on the page. Its place is not given, as the rules at the end of the
  // test cover that.
  struct Item {
    int id;
    const char* className;
    const char* text;
  };
  // The page's dialog id, its caption, the id of its side picture and the controls it cannot do
  // without. Further controls are allowed, but they too must keep to the margins.
  const struct Page {
    UINT id;
    const char* caption;
    UINT picture;
    std::vector<Item> items;
  } pages[] = {
      {217, "Set the Output File Format", 246, {{1036, "ComboBox", ""}, {1007, "Button", "Options..."}}},
      {216,
       "Batch Process Options",
       247,
       {{1037, "Edit", ""},
        {1003, "Button", "..."},
        {1117, "Button", "Process Selected Images"},
        {1118, "Button", "Process All Images"},
        {1123, "Button", "Overwrite Existing"},
        {1124, "Button", "Leave Existing"},
        {1234, "Button", "Process"},
        {1120, "msctls_progress32", ""}}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.caption);
    const DialogTemplate* dialog = FindDialogTemplate(page.id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, page.caption);
    EXPECT_EQ(dialog->cx, 317);
    EXPECT_EQ(dialog->cy, 181);
    const DialogItemTemplate* frame = FindItem(*dialog, 1260);
    ASSERT_NE(frame, nullptr);
    // The hidden frame has the same id as on the naming page, 1260.
    EXPECT_EQ(frame->style & WS_VISIBLE, 0u);
    for (const Item& expected : page.items) {
      SCOPED_TRACE(expected.id);
      const DialogItemTemplate* item = FindItem(*dialog, expected.id);
      ASSERT_NE(item, nullptr);
      EXPECT_STREQ(item->className, expected.className);
      EXPECT_STREQ(item->text, expected.text);
      // The comparison covers both cases: the progress bar, 1120, must lack WS_VISIBLE, and the
      // other listed controls must have it.
      EXPECT_EQ((item->style & WS_VISIBLE) != 0, expected.id != 1120);
    }
    Image picture;
    ASSERT_EQ(LoadPngResource(picture, page.picture).GetCode(), 0u);
    EXPECT_EQ(picture.GetWidth(), 173);
    EXPECT_EQ(picture.GetHeight(), 312);
    // Goes through the template's own items and not the list above, so labels are checked as well.
    for (std::size_t i = 0; i < dialog->itemCount; ++i) {
      const DialogItemTemplate& item = dialog->items[i];
      if (item.id == 1260)
        continue;
      SCOPED_TRACE(item.id);
      const RECT r = ItemPixels(*dialog, item);
      // As on the naming page, the left limit is in pixels, 5 + 173 = 178, and the right and lower
      // ones are in dialog units, 310 and 174.
      EXPECT_GT(r.left, 5 + picture.GetWidth());
      EXPECT_LE(item.x + item.cx, dialog->cx - 7);
      EXPECT_LE(item.y + item.cy, dialog->cy - 7);
    }
  }
}
