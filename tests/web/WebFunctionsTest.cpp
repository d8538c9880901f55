/*
 * Checks colours written to and read from "#RRGGBB" text, then the choice of browser command, the
 * opening of targets and the charset name. The colour tests are plain calls. The browser tests use
 * a fixture that points the settings store at a temporary folder and records shell actions: a test
 * writes registry values, calls a helper and compares the returned text or the recorded argument
 * lists.
 */
#include "web/WebFunctions.h"

#include "platform/base/Registry.h"
#include "platform/base/Shell.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(ColorToHtmlTest, RedGreenBlueInCapitals)
{
  EXPECT_EQ(ColorToHtml(RGB(0x99, 0x66, 0x33)), "#996633");
  // 0x0C has to keep its leading zero: without padding the text would be "#ABCEF", one character
  // short.
  EXPECT_EQ(ColorToHtml(RGB(0xAB, 0x0C, 0xEF)), "#AB0CEF");
  // The byte above blue is no colour.
  EXPECT_EQ(ColorToHtml(0xFF000000u | RGB(1, 2, 3)), "#010203");
  // Red sits in the lowest byte, so 0x123456 goes through "#563412" and must come back unchanged.
  for (const COLORREF color : {0x000000u, 0xFFFFFFu, 0x123456u}) {
    bool success = false;
    EXPECT_EQ(HtmlToColor(ColorToHtml(color), success), color);
    EXPECT_TRUE(success);
  }
}

TEST(HtmlToColorTest, ReadsRedGreenBlueInEitherCase)
{
  bool success = false;
  EXPECT_EQ(HtmlToColor("#996633", success), RGB(0x99, 0x66, 0x33));
  EXPECT_TRUE(success);
  EXPECT_EQ(HtmlToColor("#aBcDeF", success), RGB(0xAB, 0xCD, 0xEF));
  EXPECT_TRUE(success);
  EXPECT_EQ(HtmlToColor("#FFFFFF", success), 0xFFFFFFu);
  EXPECT_TRUE(success);
}

TEST(HtmlToColorTest, RefusesEverythingElse)
{
  const std::string cases[] = {
      "996633",   // no "#"
      "#FFF",     // 4 characters
      "#FFFFFFF", // 8 characters
      "#12G456",  // a non-hexadecimal pair
      "#-1-1-1",  // signs that a number reader would take
      "#+1+1+1",  //
      "# 1 1 1",  // blanks
      "#0x1122",  // "0x" inside a pair
      "",         //
      std::string("#11\0"
                  "233",
                  7),
  };
  for (const std::string& text : cases) {
    // Starts as true so that a refusal has to clear it; the 0 alone proves nothing, because
    // "#000000" reads as 0 too.
    bool success = true;
    EXPECT_EQ(HtmlToColor(text, success), 0u) << text;
    EXPECT_FALSE(success) << text;
  }
}

// A settings store of the test's own, and the shell's actions recorded.
class BrowserTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ::setenv("QUILLIX_CONFIG_DIR", config_.Path().c_str(), 1);
    ReloadSettingsStore();
    previous_ = SetShellActionRecorder([this](const ShellAction& action) { actions_.push_back(action.command); });
  }
  void TearDown() override
  {
    // The recorder's lambda holds this fixture's address, so it must be replaced before the
    // fixture is destroyed.
    SetShellActionRecorder(previous_);
    ReloadSettingsStore();
    ::unsetenv("QUILLIX_CONFIG_DIR");
  }
  static void SetString(HKEY root, const char* path, const char* name, const std::string& text)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The size counts the closing NUL, so an empty text is stored as one byte.
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void SetBrowser(const std::string& text)
  {
    SetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", text);
  }

  test_support::TempFolder config_{"web-config"};
  std::vector<std::vector<std::string>> actions_;

private:
  ShellActionRecorder previous_;
};

TEST_F(BrowserTest, CommandFromTheDesktopsHttpHandler)
{
  std::string command;
  EXPECT_EQ(FindBrowserCommand(command), "xdg-open");
  // A text already there is a cache: no lookup.
  command = "kept as it is";
  EXPECT_EQ(FindBrowserCommand(command), "kept as it is");

  struct Case {
    const char* stored;
    const char* command;
  };
  // Unquoted text is cut at the first blank after the last separator: "C:\Program
  // Files\Web\web.exe -nohome" loses " -nohome" but keeps the blank in "Program Files". A stored
  // empty text gives an empty command, not xdg-open.
  const Case cases[] = {
      {"\"/opt/my browser/run\" -url \"%1\"", "/opt/my browser/run\" -url \"%1"}, // first to last quote
      {"  \t\"/usr/bin/firefox\" %1", "/usr/bin/firefox"},                        // leading blanks go
      {"\"/usr/bin/firefox -new-window %1", "\"/usr/bin/firefox -new-window %1"}, // a lone quote
      {"/usr/lib/firefox/firefox -url %1", "/usr/lib/firefox/firefox"},
      {"C:\\Program Files\\Web\\web.exe -nohome", "C:\\Program Files\\Web\\web.exe"},
      {"/opt/my browser/run", "/opt/my browser/run"}, // no blank after the last '/'
      {"firefox %1", "firefox %1"},                   // no separator: as read
      {"", ""},
  };
  for (const Case& c : cases) {
    SetBrowser(c.stored);
    std::string fresh;
    EXPECT_EQ(FindBrowserCommand(fresh), c.command) << c.stored;
  }
}

TEST_F(BrowserTest, OpenUrlHandsTheTargetOverWhole)
{
  // The first call fills this text and the next two reuse it, so it is still xdg-open after
  // SetBrowser; the new command shows only through a fresh string.
  std::string command;
  OpenUrl(command, "MAILTO:a@b", true);
  OpenUrl(command, "/tmp/my gallery/index.html?a=\"b\";c", true);
  OpenUrl(command, "/tmp/my gallery/index.html", false);
  SetBrowser("\"/usr/bin/firefox\" -osint -url %1");
  std::string fresh;
  OpenUrl(fresh, "https://example.org/a b", true);
  // Each target is one argument, with its blanks, quotes and semicolon untouched. "-osint -url %1"
  // is absent because only the quoted part became the command.
  const std::vector<std::vector<std::string>> expected = {
      {"xdg-open", "MAILTO:a@b"},
      {"xdg-open", "/tmp/my gallery/index.html?a=\"b\";c"},
      {"xdg-open", "/tmp/my gallery/index.html"},
      {"/usr/bin/firefox", "https://example.org/a b"},
  };
  EXPECT_EQ(actions_, expected);
  EXPECT_EQ(command, "xdg-open");
}

TEST_F(BrowserTest, WebCharsetOfTheCodePage)
{
  EXPECT_EQ(GetWebCharset(), "utf-8");
  // The store's own value stands over the desktop's; an empty one names none.
  SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\MIME\\Database\\Codepage\\65001", "WebCharset", "");
  EXPECT_EQ(GetWebCharset(), "");
  // Capitals tell the stored name from the "utf-8" returned while nothing was stored.
  SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\MIME\\Database\\Codepage\\65001", "WebCharset", "UTF-8");
  EXPECT_EQ(GetWebCharset(), "UTF-8");
}

} // namespace
