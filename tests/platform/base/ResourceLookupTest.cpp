/*
 * Follows resources from registration to their bytes: entries are registered under a type and a
 * number, found through FindResource, and read back through load, lock and size. Locked joins
 * those reading steps and returns a marker text for the step that failed, so one comparison covers
 * content and failure alike. Registrations are tied to no object in a test, so the first two tests
 * remove theirs again, while the module test uses numbers of its own and leaves its tables in
 * place.
 */
#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The length comes from SizeofResource and not from a closing zero, so an empty resource gives ""
// and is never mistaken for one of the two markers.
std::string Locked(HRSRC found)
{
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (!loaded)
    return "<load failed>";
  const void* bytes = LockResource(loaded);
  if (!bytes)
    return "<lock failed>";
  return std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}

TEST(ResourceLookup, TypesByNumberAndByName)
{
  RegisterResource("PNGImage", 7001, "png!", 4);
  RegisterResource(kBitmapResourceType, 7001, "dib", 3);
  // 0x10000 + 7001 is 72537, whose low 16 bits are 7001 again; the lookup and the removal below
  // both use plain 7001.
  RegisterResource(kHtmlResourceType, 0x10000u + 7001, "<b>x</b>", 8); // only the low 16 bits count

  // Three types share the number 7001, so each hit also proves that the type is part of the key.
  // "#70010" must miss: cut to 16 bits it would wrongly become 4474.
  struct Case {
    LPCSTR name;
    LPCSTR type;
    const char* expected; // null: not found
  } cases[] = {
      {MAKEINTRESOURCE(7001), "PNGImage", "png!"},
      {MAKEINTRESOURCE(7001), "pngimage", "png!"}, // type names ignore letter case
      {"#7001", "PNGImage", "png!"},
      {MAKEINTRESOURCE(7001), RT_BITMAP, "dib"},
      {MAKEINTRESOURCE(7001), "#2", "dib"},
      {MAKEINTRESOURCE(7001), RT_HTML, "<b>x</b>"},
      {MAKEINTRESOURCE(7002), RT_HTML, nullptr},
      {MAKEINTRESOURCE(7001), RT_GROUP_ICON, nullptr},
      {"Banner", "PNGImage", nullptr}, // no resource has a string name
      {"#70010", "PNGImage", nullptr}, // beyond 16 bits
      {"#7x", "PNGImage", nullptr},
  };
  for (const Case& c : cases) {
    // The index works only because c is a reference into cases; a copy would have an unrelated
    // address.
    SCOPED_TRACE(&c - cases);
    HRSRC found = FindResourceA(nullptr, c.name, c.type);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Locked(found), c.expected);
  }
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);

  EXPECT_TRUE(UnregisterResource("PNGImage", 7001));
  EXPECT_TRUE(UnregisterResource(kBitmapResourceType, 7001));
  EXPECT_TRUE(UnregisterResource(kHtmlResourceType, 7001));
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(7001), "PNGImage"), nullptr);
}

TEST(ResourceLookup, FailureSwitchHitsOneCallOnce)
{
  // Size 0 is also what a null handle reports, so only the handle tells an empty resource from a
  // missing one.
  RegisterResource(kHtmlResourceType, 7010, "", 0);
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(7010), RT_HTML);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Locked(found), "") << "an empty resource still loads and locks";

  // Each switch is used up by the next call; the second Locked shows that nothing stays broken.
  testing_hooks::FailNextResourceLoad();
  EXPECT_EQ(Locked(found), "<load failed>");
  EXPECT_EQ(Locked(found), "");
  testing_hooks::FailNextResourceLock();
  EXPECT_EQ(Locked(found), "<lock failed>");
  EXPECT_EQ(Locked(found), "");
  // FreeResource reports success as FALSE, as on Windows.
  EXPECT_FALSE(FreeResource(LoadResource(nullptr, found)));
  UnregisterResource(kHtmlResourceType, 7010);
}

TEST(ResourceLookup, ModuleRegistersEveryTable)
{
  // Static, because lookups hand out pointers into these tables and nothing unregisters them.
  static const ResourceString strings[] = {{7100, "Seven \xE2\x80\x94 one hundred"}};
  static const unsigned char bytes[] = {1, 2, 3};
  static const BinaryResourceTemplate binaries[] = {{kIconGroupResourceType, 7101, bytes, sizeof bytes}};
  static const DialogItemTemplate items[] = {{"Button", "OK", 1, 0x50010001, 0, 1, 2, 50, 14}};
  static const DialogTemplate dialogs[] = {
      {7102, 0x80C800C0, 0, 0, 0, 100, 40, "Box", 8, 400, 0, 1, "MS Shell Dlg", items, 1}};
  static const MenuItemTemplate menuItems[] = {{"&Open\tCtrl+O", 7103, false, false, nullptr, 0}};
  static const MenuTemplate menus[] = {{7104, menuItems, 1}};
  static const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', 7103}};
  static const AcceleratorTableTemplate accelerators[] = {{7105, keys, 1}};
  static const IconImageTemplate images[] = {{16, 16, 32, 8, 8, true}};
  static const IconGroupTemplate groups[] = {{7101, false, images, 1}};
  static const ResourceModule module = {strings, 1, binaries, 1, dialogs, 1, menus, 1, accelerators, 1, groups, 1};
  RegisterResourceModule(module);
  RegisterResourceModule(module); // a second registration changes nothing

  char text[64];
  // 6 bytes for "Seven ", 3 for the dash and 12 for " one hundred" make 21.
  EXPECT_EQ(LoadStringA(nullptr, 7100, text, sizeof text), 21);
  EXPECT_STREQ(text, "Seven \xE2\x80\x94 one hundred");
  // 9 bytes leave 8 for text; "Seven " and the dash would need 9.
  char shortText[9];
  EXPECT_EQ(LoadString(nullptr, 7100, shortText, sizeof shortText), 6) << "the dash is not cut in half";
  EXPECT_STREQ(shortText, "Seven ");

  HRSRC icon = FindResource(nullptr, MAKEINTRESOURCE(7101), RT_GROUP_ICON);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LockResource(LoadResource(nullptr, icon)), bytes) << "compiled bytes are not copied";
  EXPECT_EQ(FindDialogTemplate(7102), &dialogs[0]);
  EXPECT_EQ(FindMenuTemplate(7104), &menus[0]);
  EXPECT_EQ(FindAcceleratorTable(7105), &accelerators[0]);
  EXPECT_EQ(FindIconGroup(7101, false), &groups[0]);
  EXPECT_EQ(FindIconGroup(7101, true), nullptr);
  EXPECT_EQ(FindDialogTemplate(7104), nullptr);
}

} // namespace
