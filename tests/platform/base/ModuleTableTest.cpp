/*
 * Drives the module table through the Windows loader calls: a name with its entry points is
 * registered, loaded to a handle, searched for an address and freed again. A handle works until it
 * has been freed as often as it was loaded, or until its module is replaced or removed. The table
 * outlives a single test, so the tests unregister what they register.
 */
#include "platform/base/ModuleTable.h"

#include "platform/base/ResourceTable.h"

#include <gtest/gtest.h>

namespace {

// Returns a number of its own, so that a call through a found address shows which registration
// supplied it.
int Seven()
{
  return 7;
}
int Eight()
{
  return 8;
}

TEST(ModuleTable, RegisteredModuleAndEntryAreFoundInAnyCase)
{
  RegisterBuiltInModule("Sample.dll", {{"SampleEntry", reinterpret_cast<FARPROC>(&Seven)}});
  const HMODULE module = LoadLibraryA("sAMPLE.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadLibraryA("Sample.dll"), module);
  for (const char* entry : {"SampleEntry", "sampleentry", "SAMPLEENTRY"}) {
    const FARPROC address = GetProcAddress(module, entry);
    ASSERT_NE(address, nullptr) << entry;
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 7) << entry;
  }
  EXPECT_EQ(GetProcAddress(module, "OtherEntry"), nullptr);
  // An ordinal is a small number in place of a name pointer, so it must not be read as a string.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);

  // Two loads, two frees; then the handle is no loaded module.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_NE(GetProcAddress(module, "SampleEntry"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetProcAddress(module, "SampleEntry"), nullptr);
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_TRUE(UnregisterBuiltInModule("SAMPLE.dll"));
  EXPECT_FALSE(UnregisterBuiltInModule("Sample.dll"));
}

TEST(ModuleTable, AbsentModulesAndUnknownHandles)
{
  for (const char* name : {"UxTheme.dll", "Absent.dll", "", "Sample"})
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "SampleEntry"), nullptr);
}

TEST(ModuleTable, ReplacedOrRemovedModuleLeavesItsHandlesDead)
{
  RegisterBuiltInModule("Swap.dll", {{"Entry", reinterpret_cast<FARPROC>(&Seven)}});
  const HMODULE first = LoadLibraryA("Swap.dll");
  ASSERT_NE(first, nullptr);
  // The name differs only in case, so this replaces the first registration and ends its handle
  // without a free.
  RegisterBuiltInModule("swap.DLL", {{"Entry", reinterpret_cast<FARPROC>(&Eight)}});
  EXPECT_EQ(GetProcAddress(first, "Entry"), nullptr);
  EXPECT_FALSE(FreeLibrary(first));
  const HMODULE second = LoadLibraryA("Swap.dll");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(second, "Entry"))(), 8);
  EXPECT_TRUE(UnregisterBuiltInModule("Swap.dll"));
  EXPECT_EQ(GetProcAddress(second, "Entry"), nullptr);
  EXPECT_FALSE(FreeLibrary(second));
}

} // namespace
