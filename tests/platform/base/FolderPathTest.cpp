/*
 * Builds a folder whose links lead inside and outside it, then resolves a table of names against
 * it, comparing an accepted name with its canonical path and a refused one with a false answer.
 * The accepted absolute name is checked after the table, because it depends on the folder's own
 * path.
 */
#include "platform/base/FolderPath.h"

#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(FolderPathTest, KeepsNamesInsideTheFolder)
{
  test_support::TempFolder outside("outside");
  test_support::TempFolder folder("folder");
  fs::create_directory(folder.Path() / "sub");
  fs::create_directory_symlink(outside.Path(), folder.Path() / "out");
  // x.html is not created, so this link's target does not exist; the name must still be refused,
  // because writing through the link would create a file outside the folder.
  fs::create_symlink(outside.Path() / "x.html", folder.Path() / "dangling.html");
  std::ofstream(outside.Path() / "y.html") << "y";
  fs::create_symlink(outside.Path() / "y.html", folder.Path() / "y.html");
  fs::create_symlink(folder.Path() / "sub", folder.Path() / "inner");
  // Expected paths are built on the canonical root, since the temporary folder's own path may
  // contain links that resolving removes.
  const std::string root = fs::canonical(folder.Path()).string();

  struct Case {
    const char* name;
    bool allowAbsolute;
    const char* expected; // relative to the folder; null for a refusal
  };
  const Case cases[] = {
      {"index.html", false, "index.html"},
      {"sub/page.html", false, "sub/page.html"},
      {"sub\\page.html", false, "sub/page.html"},
      {"sub/../page.html", false, "page.html"},
      {"inner/page.html", false, "sub/page.html"},
      {"../page.html", false, nullptr},
      {"sub/../../page.html", false, nullptr},
      {"..\\page.html", false, nullptr},
      {"/tmp/page.html", false, nullptr},
      {"/tmp/page.html", true, nullptr},
      {"out/page.html", false, nullptr},
      {"dangling.html", false, nullptr},
      {"y.html", false, nullptr},
      {"missing/page.html", false, nullptr},
      {"", false, nullptr},
      {".", false, nullptr},
      {"sub/..", false, nullptr},
  };
  for (const Case& c : cases) {
    std::string resolved;
    const bool ok = ResolvePathInFolder(folder.Path().string(), c.name, c.allowAbsolute, &resolved);
    EXPECT_EQ(ok, c.expected != nullptr) << c.name;
    if (ok && c.expected) {
      EXPECT_EQ(resolved, root + "/" + c.expected) << c.name;
    }
  }
  std::string resolved;
  EXPECT_TRUE(ResolvePathInFolder(folder.Path().string(), root + "/sub/a.txt", true, &resolved));
  EXPECT_EQ(resolved, root + "/sub/a.txt");
}

} // namespace
