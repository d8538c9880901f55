/*
 * Looks up strings, dialogs, menus, accelerators, pictures and raw data compiled from a test
 * script, and compares them with the values written out here. The fixture registers the script's
 * module before the first test, and the lookups by id then find its tables through a null module
 * handle. Structured resources are read straight from the templates the finders return, while raw
 * data goes through FindResource, LoadResource and LockResource in that order. Two tests also load
 * icons, cursors and bitmaps as real objects, to show that the stored bytes suit their readers.
 */
#include "tests/resources/TestScriptIds.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Icons.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowStyles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

using namespace std::literals;

const ResourceModule& TestScriptResources();

namespace {

// The test script's tables, registered once for every test here.
class CompiledTables : public testing::Test {
protected:
  // GoogleTest runs this before the first test of the suite. A per-test SetUp would register the
  // same module again for each test.
  static void SetUpTestSuite() { RegisterResourceModule(TestScriptResources()); }
  // Kept for the string count, which is read from the module itself and not through a lookup by
  // id.
  const ResourceModule& module = TestScriptResources();
};

// Builds the string from the length LoadStringA returns, so a wrong length shows up as a mismatch,
// and a length of 0 gives an empty string. The buffer size counts the terminator, so test strings
// must stay below 256 bytes.
std::string String(UINT id)
{
  char text[256];
  const int n = LoadStringA(nullptr, id, text, sizeof text);
  return std::string(text, static_cast<std::size_t>(n));
}

TEST_F(CompiledTables, StringEscapesAndUtf8)
{
  EXPECT_EQ(String(IDS_ESCAPES), "Tab\there\nnew line \\ backslash \"quoted\"");
  EXPECT_EQ(String(IDS_QUOTES), "Doubled \"quotes\" too");
  // The literal is split after \x9F because a hexadecimal escape takes in as many hex digits as
  // follow, and the "e" is one. The expected bytes are UTF-8 with sequences of two, three and four
  // bytes, the last for a character above U+FFFF.
  EXPECT_EQ(String(IDS_UNICODE), "Gr\xC3\xB6\xC3\x9F"
                                 "e \xE2\x80\x94 \xE7\x94\xBB\xE5\x83\x8F \xF0\x9F\x98\x80");
  // 0x13A0 is 4096 + 768 + 160 = 5024, the number the text spells out.
  EXPECT_EQ(String(0x13A0), "five thousand and twenty-four") << "hexadecimal ids";
  // Four strings are looked up above, so a fifth in the table, or one lost, fails here.
  EXPECT_EQ(module.stringCount, 4u);
}

TEST_F(CompiledTables, DialogHeaderAndDefaultStylesPerStatement)
{
  const DialogTemplate* dialog = FindDialogTemplate(IDD_EVERYTHING);
  // A fatal check, since the lines below dereference the pointer; the same holds for the other
  // lookups in these tests.
  ASSERT_NE(dialog, nullptr);
  // CAPTION and FONT add their bits to the STYLE the script gives.
  EXPECT_EQ(dialog->style, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
  EXPECT_EQ(dialog->exStyle, WS_EX_TOOLWINDOW);
  EXPECT_EQ(dialog->x, 10);
  EXPECT_EQ(dialog->y, 20);
  EXPECT_EQ(dialog->cx, 200);
  EXPECT_EQ(dialog->cy, 120);
  EXPECT_STREQ(dialog->caption, "Every Control");
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_STREQ(dialog->faceName, "MS Shell Dlg");
  // 400 is the normal font weight and 1 the default character set.
  EXPECT_EQ(dialog->weight, 400);
  EXPECT_EQ(dialog->italic, 0);
  EXPECT_EQ(dialog->charSet, 1);

  // Both bits are expected on each control, so the rows below spell out just what a statement or
  // its style adds.
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // The rows stand in the order of the script's statements, because the loop pairs them with the
  // template's items by index.
  struct Expected {
    const char* className;
    const char* text;
    int id;
    DWORD style;
    DWORD exStyle;
  } expected[] = {
      {"Static", "Left", -1, child | SS_LEFT | WS_GROUP, 0},
      {"Static", "Centre", -1, child | SS_CENTER | WS_GROUP, 0},
      {"Static", "Right", -1, child | SS_RIGHT | WS_GROUP, 0},
      {"Edit", "", IDC_NAME, child | ES_LEFT | WS_BORDER | WS_TABSTOP, 0},
      {"Button", "Push", 100, child | BS_PUSHBUTTON | WS_TABSTOP, 0},
      {"Button", "Default", 1, child | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {"Button", "Check", 101, child | BS_CHECKBOX | WS_TABSTOP, 0},
      {"Button", "Auto check", 102, child | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
      {"Button", "Radio", 103, child | BS_RADIOBUTTON | WS_TABSTOP, 0},
      {"Button", "Auto radio", 104, child | BS_AUTORADIOBUTTON | WS_TABSTOP, 0},
      {"Button", "Group", -1, child | BS_GROUPBOX, 0},
      {"ComboBox", "", 105, child | CBS_SIMPLE | WS_TABSTOP, 0},
      {"ListBox", "", IDC_LIST, child | LBS_NOTIFY | WS_BORDER, 0},
      {"msctls_trackbar32", "Track", 106, child | 0x1, 0},
      {"Static", "No group", 107, child | SS_LEFT, 0},
      {"Edit", "", 108, child | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, WS_EX_STATICEDGE},
      {"Static", "", 109, child | SS_ETCHEDHORZ, WS_EX_STATICEDGE},
      // A kind the style names replaces the statement's; other bits add to it.
      {"ComboBox", "", 110, child | CBS_DROPDOWN | WS_TABSTOP | WS_VSCROLL, 0},
      {"ComboBox", "", 111, child | CBS_DROPDOWNLIST, 0},
      {"ComboBox", "", 112, child | CBS_SIMPLE | WS_TABSTOP | WS_VSCROLL, 0},
      {"Button", "Auto", 113, child | BS_AUTORADIOBUTTON | WS_TABSTOP, 0},
      {"Static", "Plain", 114, child | SS_CENTER | WS_GROUP | SS_NOPREFIX, 0},
  };
  // The counts must agree before the loop, which uses one index for both arrays.
  ASSERT_EQ(dialog->itemCount, std::size(expected));
  for (std::size_t i = 0; i < dialog->itemCount; ++i) {
    SCOPED_TRACE(expected[i].text);
    const DialogItemTemplate& item = dialog->items[i];
    EXPECT_STREQ(item.className, expected[i].className);
    EXPECT_STREQ(item.text, expected[i].text);
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.style, expected[i].style);
    EXPECT_EQ(item.exStyle, expected[i].exStyle);
  }
  // Item 14 is the "No group" label: negative coordinates must keep their sign. Item 15, the
  // multi-line edit, has a width of 358, which would not fit in a single byte.
  EXPECT_EQ(dialog->items[14].x, -5);
  EXPECT_EQ(dialog->items[14].y, -6);
  EXPECT_EQ(dialog->items[15].cx, 358);
  EXPECT_EQ(dialog->items[15].cy, 43);

  const DialogTemplate* bare = FindDialogTemplate(5001);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->style, WS_POPUP | WS_BORDER | WS_SYSMENU) << "a dialog without STYLE";
  EXPECT_EQ(bare->itemCount, 0u);
  // Without a FONT the face name is an empty string and not null, and DS_SETFONT is missing from
  // the style above.
  EXPECT_STREQ(bare->faceName, "");
}

TEST_F(CompiledTables, MenuTreeWithSeparatorsAndShortcuts)
{
  const MenuTemplate* menu = FindMenuTemplate(IDM_POPUP);
  ASSERT_NE(menu, nullptr);
  // Each level's count is asserted before its items are indexed, so a short table ends the test
  // instead of reading past the array.
  ASSERT_EQ(menu->itemCount, 1u);
  const MenuItemTemplate& popup = menu->items[0];
  EXPECT_TRUE(popup.popup);
  EXPECT_STREQ(popup.text, "Popup");
  ASSERT_EQ(popup.itemCount, 5u);
  EXPECT_STREQ(popup.items[0].text, "&Open...\tCtrl+O");
  EXPECT_EQ(popup.items[0].id, static_cast<UINT>(IDM_OPEN));
  EXPECT_TRUE(popup.items[1].separator);
  // A separator has a null text, not an empty one, so code that walks a menu must check the flag
  // before it uses the text.
  EXPECT_EQ(popup.items[1].text, nullptr);
  EXPECT_TRUE(popup.items[2].popup);
  ASSERT_EQ(popup.items[2].itemCount, 1u);
  EXPECT_EQ(popup.items[2].items[0].id, static_cast<UINT>(IDM_NESTED));
  EXPECT_TRUE(popup.items[3].popup) << "an empty popup is still a popup";
  EXPECT_EQ(popup.items[3].itemCount, 0u);
  EXPECT_STREQ(popup.items[4].text, "E&xit");
  // A plain command is what remains when neither flag is set.
  EXPECT_FALSE(popup.items[4].popup || popup.items[4].separator);
}

TEST_F(CompiledTables, AcceleratorFlagsAndKeys)
{
  const AcceleratorTableTemplate* table = FindAcceleratorTable(IDA_KEYS);
  ASSERT_NE(table, nullptr);
  // Compared by index, so the order is the script's. The last two rows lack FVIRTKEY: their key is
  // a character code, and 'a' and 'A' would be different keys.
  const ACCEL expected[] = {
      {FVIRTKEY | FCONTROL, 'O', IDM_OPEN},
      {FVIRTKEY | FCONTROL | FSHIFT, 'F', 1010}, // a virtual key's letter is its capital
      {FVIRTKEY, VK_F1, 1086},
      {FVIRTKEY | FALT, VK_DELETE, 1014},
      {0, 'a', 42}, // a character keeps its case
      {FALT, 'q', IDM_QUIT},
  };
  ASSERT_EQ(table->count, std::size(expected));
  for (std::size_t i = 0; i < table->count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table->entries[i].fVirt, expected[i].fVirt);
    EXPECT_EQ(table->entries[i].key, expected[i].key);
    EXPECT_EQ(table->entries[i].cmd, expected[i].cmd);
  }
}

TEST_F(CompiledTables, IconAndCursorPicturesWithHotSpots)
{
  const IconGroupTemplate* icon = FindIconGroup(IDI_DISC, false);
  const IconGroupTemplate* cursor = FindIconGroup(IDC_POINTER, true);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(icon->imageCount, 2u);
  ASSERT_EQ(cursor->imageCount, 2u);
  // An icon's hot spot is its centre; a cursor's comes from its file.
  const IconImageTemplate& small = icon->images[0];
  // The pictures are expected smallest first. The hot spots below follow from the sizes: 16 / 2 =
  // 8 and 32 / 2 = 16.
  const IconImageTemplate& large = icon->images[1];
  EXPECT_EQ(small.width, 16);
  EXPECT_FALSE(small.png);
  EXPECT_EQ(small.bitCount, 32);
  EXPECT_EQ(small.hotSpotX, 8);
  EXPECT_EQ(large.width, 32);
  EXPECT_TRUE(large.png);
  EXPECT_EQ(large.hotSpotY, 16);
  EXPECT_EQ(cursor->images[0].hotSpotX, 3);
  EXPECT_EQ(cursor->images[0].hotSpotY, 5);
  EXPECT_EQ(cursor->images[1].hotSpotX, 6);
  EXPECT_EQ(cursor->images[1].hotSpotY, 10);
  EXPECT_NE(FindIconGroup(IDC_POINTER, false), nullptr) << "an icon may share a cursor's id";

  // The whole file is stored, for the icon readers.
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(IDI_DISC), RT_GROUP_ICON);
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, found), 1326u);
  // The word at offset 2 of an icon or cursor file is its type: 1 for icons, 2 for cursors.
  EXPECT_EQ(ReadLE16(bytes + 2), 1) << "icon directory";
  found = FindResource(nullptr, MAKEINTRESOURCE(IDC_POINTER), RT_GROUP_CURSOR);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(ReadLE16(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found))) + 2), 2);
}

// The drawing layer reads the stored files back: the icon at its largest
// picture, the cursor with the hot spot its file gives.
TEST_F(CompiledTables, CompiledIconsAndCursorsLoadAsGdiObjects)
{
  ICONINFO info{};
  HICON icon = LoadIcon(nullptr, IDI_DISC);
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 16u);
  EXPECT_EQ(info.yHotspot, 16u);
  // GetIconInfo hands out two new bitmaps that belong to the caller; they are deleted before info
  // is filled again for the cursor.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);

  HCURSOR cursor = LoadCursor(nullptr, IDC_POINTER);
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  // 6 and 10 belong to the cursor's second, larger picture; the first has 3 and 5, so this also
  // shows which one was loaded.
  EXPECT_EQ(info.xHotspot, 6u);
  EXPECT_EQ(info.yHotspot, 10u);
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
}

TEST_F(CompiledTables, PngBitmapAndHtmlThroughTheLookups)
{
  struct Case {
    UINT id;
    LPCSTR type;
    std::size_t size;
    // A string_view with its own length, because the bitmap's first bytes contain zeros at which a
    // C string would end. They are the header size 40 and the width 3, both little-endian.
    std::string_view start;
  } cases[] = {
      {IDP_SWATCH, "PNGImage", 76, "\x89PNG"sv},
      {IDB_PALETTE, RT_BITMAP, 40 + 4 * 4 + 8, "\x28\0\0\0\3\0\0\0"sv}, // no file header, no gap before the pixels
      {IDH_HELP, RT_HTML, 69, "<center>"sv},
      {IDH_EMPTY, RT_HTML, 0, ""sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(static_cast<WORD>(c.id)), c.type);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), c.size);
    // The hook fails a single call: the first load gives null and the next one succeeds. The lock
    // hook below works alike, so nothing carries over into the next case.
    testing_hooks::FailNextResourceLoad();
    EXPECT_EQ(LoadResource(nullptr, found), nullptr);
    HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    testing_hooks::FailNextResourceLock();
    EXPECT_EQ(LockResource(loaded), nullptr);
    const void* bytes = LockResource(loaded);
    // The resource of size 0 must lock to a non-null pointer too, so null can mean failure.
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string_view(static_cast<const char*>(bytes), c.start.size()), c.start);
  }
  // A lookup matches the type as well as the id.
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(IDH_HELP), "PNGImage"), nullptr);
}

TEST_F(CompiledTables, BitmapsBecomePackedDibsThePictureCodeReads)
{
  // Palette.bmp: 3 x 2, 8 bits, four colours; bottom row 1 2 3, top row 3 2 1.
  Image palette;
  ASSERT_EQ(LoadBitmapResource(palette, IDB_PALETTE).GetCode(), 0u);
  ASSERT_EQ(palette.GetWidth(), 3);
  ASSERT_EQ(palette.GetHeight(), 2);
  HRSRC paletteDib = FindResource(nullptr, MAKEINTRESOURCE(IDB_PALETTE), RT_BITMAP);
  // The pixels follow the 40-byte header and four colour entries of 4 bytes, 16 in all.
  const auto* pixels = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, paletteDib))) + 40 + 16;
  // Rows are stored bottom up and padded to a multiple of four bytes, so three pixels take 3 + 1
  // bytes.
  const BYTE rows[8] = {1, 2, 3, 0, 3, 2, 1, 0};
  EXPECT_EQ(std::memcmp(pixels, rows, 8), 0);
  // Core.bmp: a 2 x 1 one-bit picture with a core header and a three-byte
  // colour table, widened to the 40-byte header and four-byte entries.
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(IDB_CORE), RT_BITMAP);
  ASSERT_NE(found, nullptr);
  const auto* dib = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  const BITMAPINFOHEADER header = ReadBitmapInfoHeader(dib);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 2);
  EXPECT_EQ(header.biHeight, 1);
  EXPECT_EQ(header.biBitCount, 1);
  EXPECT_EQ(header.biClrUsed, 2u);
  // Black and white as blue, green, red and a zero byte that the three-byte entries of the file do
  // not have.
  const BYTE table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(dib + 40, table, 8), 0);
  // The pixels start at 40 + 2 * 4 = 48. 0x40 is 01000000 in binary: the left pixel is colour 0
  // and the right one colour 1.
  EXPECT_EQ(dib[48], 0x40);
  // 40 for the header, 8 for the colours and 4 for the single padded row make 52.
  EXPECT_EQ(SizeofResource(nullptr, found), 52u);
  Image core;
  EXPECT_EQ(LoadBitmapResource(core, IDB_CORE).GetCode(), 0u);
  EXPECT_EQ(core.GetWidth(), 2);
}

} // namespace
