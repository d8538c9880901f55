/*
 * Checks that the application and web gallery settings sets take their values from the registry
 * store under Software\Quillix, and what they fall back to when values are missing, out of range
 * or damaged. Defining a set also reads its stored values, so each test first prepares the store
 * and only then defines a fresh set to look at. Stored values get there through the sets' own
 * saving, through raw registry calls, or by editing the settings file. Values are read in the
 * order of their ids, which is why a single missing or unreadable one also affects those after it.
 */
#include "model/SettingsSets.h"
#include "commands/GenericParameter.h"
#include "commands/ParameterSet.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using model_test::ModelEnvironment;

// The id must belong to a parameter of the set, since the pointer is used without a check.
int IntOf(ParameterSet& set, int id)
{
  // A number no test expects, so a GetInt that leaves the variable untouched shows up as a
  // mismatch instead of passing for a default of 0.
  int value = -12345;
  set.GetParameter(id)->GetInt(&value);
  return value;
}

std::string TextOf(ParameterSet& set, int id)
{
  std::string value;
  set.GetParameter(id)->GetString(value);
  return value;
}

// Creates the key when it is missing and otherwise opens it with its values intact, so single
// values can be changed in a set already saved. The caller closes the key.
HKEY OpenSet(const char* name)
{
  HKEY key = nullptr;
  const std::string path = std::string("Software\\Quillix\\") + name;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

// Writes past the parameter classes, so numbers outside a parameter's range reach the store
// unchanged.
void PutDword(HKEY key, const char* name, DWORD value)
{
  EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
}

void PutText(HKEY key, const char* name, const std::string& value)
{
  // The size counts the terminating null, which belongs to the data of a REG_SZ value.
  EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
}

// Nothing is stored between making the environment and defining the sets, so what is read here are
// the defaults.
TEST(SettingsSets, FirstStartGivesEveryDefault)
{
  ModelEnvironment environment;
  ParameterSet app;
  DefineApplicationSettingsSet(app);
  ParameterSet web;
  DefineWebGallerySettingsSet(web);
  EXPECT_EQ(app.GetName(), "ApplicationSettings");
  EXPECT_EQ(web.GetName(), "WebGallerySettings");

  EXPECT_EQ(IntOf(app, AppSetting::ExecutionMode), 2);
  EXPECT_EQ(IntOf(app, AppSetting::StartImageMode), 1);
  EXPECT_EQ(IntOf(app, AppSetting::FTPServerPort), 21);
  EXPECT_EQ(IntOf(app, AppSetting::FTPConnectionTimeout), 20000);
  EXPECT_EQ(IntOf(app, AppSetting::NamePaddingZeroes), 0);
  EXPECT_EQ(IntOf(app, AppSetting::AddDirectoryRecursive), 0);
  EXPECT_EQ(TextOf(app, AppSetting::LastOutputDirectory), "");
  EXPECT_EQ(IntOf(web, WebSetting::WebLargeImageWidth), 800);
  EXPECT_EQ(IntOf(web, WebSetting::WebLargeImageHeight), 600);
  EXPECT_EQ(IntOf(web, WebSetting::WebLargeJPEGQuality), 85);
  EXPECT_EQ(IntOf(web, WebSetting::WebThumbJPEGQuality), 80);
  EXPECT_EQ(IntOf(web, WebSetting::ShowGalleryAfterGenerate), 1);
  COLORREF background = 0;
  // The variable starts out black, so white can only have come from GetColor.
  web.GetParameter(WebSetting::WebBackgroundColor)->GetColor(&background);
  EXPECT_EQ(background, 0xFFFFFFu);
  // An id without a parameter gives null; code that walks over a range of ids has to allow for
  // that.
  EXPECT_EQ(web.GetParameter(8), nullptr);

  // The bounds are reached through the concrete class only. The maximum of 5 is not the limit for
  // stored numbers: a stored 9 is still read as 9, as the range test below shows.
  auto* padding = dynamic_cast<CIntegerParameter*>(app.GetParameter(AppSetting::NamePaddingZeroes));
  ASSERT_NE(padding, nullptr);
  EXPECT_EQ(padding->GetMinimum(), 0);
  EXPECT_EQ(padding->GetMaximum(), 5);
}

TEST(SettingsSets, ReadingStopsAtTheFirstMissingValue)
{
  ModelEnvironment environment;
  {
    ParameterSet full;
    DefineApplicationSettingsSet(full);
    full.GetParameter(AppSetting::NamePaddingZeroes)->SetInt(3);
    full.GetParameter(AppSetting::FTPServerPort)->SetInt(2121);
    full.GetParameter(AppSetting::FTPLogin)->SetString("anna");
    // Every value but "FTPServerAddress".
    HKEY key = OpenSet("ApplicationSettings");
    // Values are written one by one so that a single one can be left out. Ids without a parameter
    // are skipped.
    for (int id = 0; id <= AppSetting::FTPConnectionTimeout; ++id) {
      if (id != AppSetting::FTPServerAddress && full.GetParameter(id)) {
        ASSERT_EQ(full.GetParameter(id)->WriteRegistry(key), 0) << id;
      }
    }
    RegCloseKey(key);
  }

  ParameterSet app;
  DefineApplicationSettingsSet(app);
  // The padding's id comes before the gap, so the stored 3 is read. The port 2121 and the login
  // "anna" are in the store too, but come after the gap and fall back to 21 and an empty text.
  EXPECT_EQ(IntOf(app, AppSetting::NamePaddingZeroes), 3);
  EXPECT_EQ(IntOf(app, AppSetting::FTPServerPort), 21);
  EXPECT_EQ(TextOf(app, AppSetting::FTPLogin), "");
  EXPECT_EQ(IntOf(app, AppSetting::FTPConnectionTimeout), 20000);
}

// Numbers stored outside their ranges (a settings file edited by hand, or
// 0xffffffff left by another program) are read as the nearer end of the
// range: the value the pages show is the one the runs use. The window
// placements are coordinates of a desktop that may reach left of or above
// the main screen, and are read as stored. The digits of output names are
// read as stored up to the most a file name can hold; only the naming page's
// control limits them further. A port or a time-out that is none reads as
// its default.
TEST(SettingsSets, NumbersStoredOutOfRangeAreReadHeldInRange)
{
  ModelEnvironment environment;
  {
    // Both sets are saved whole first. With values missing, reading would stop before it reached
    // the one a case changes, and the case would see a default.
    ParameterSet app;
    DefineApplicationSettingsSet(app);
    ASSERT_EQ(app.SaveToRegistry(), 0);
    ParameterSet web;
    DefineWebGallerySettingsSet(web);
    ASSERT_EQ(web.SaveToRegistry(), 0);
  }
  // The set's name picks both the registry key and the function that defines the set; name and id
  // must mean the same parameter. The stored number is unsigned and the expected one signed:
  // 0xfffffc18 is read as -1000.
  struct Case {
    const char* set;
    const char* name;
    int id;
    DWORD stored;
    int read;
  };
  // As a signed number 0xffffffff is -1, so a value held in its range ends at the lower end: 0 for
  // the padding, 1 for the image width. 0x7fffffff is positive and ends at the upper end, 255 for
  // the padding.
  const Case cases[] = {
      // Any number of digits that can make a file name, whatever the page offers.
      {"ApplicationSettings", "NamePaddingZeroes", AppSetting::NamePaddingZeroes, 9, 9},
      {"ApplicationSettings", "NamePaddingZeroes", AppSetting::NamePaddingZeroes, 255, 255},
      {"ApplicationSettings", "NamePaddingZeroes", AppSetting::NamePaddingZeroes, 256, 255},
      {"ApplicationSettings", "NamePaddingZeroes", AppSetting::NamePaddingZeroes, 0x7fffffff, 255},
      {"ApplicationSettings", "NamePaddingZeroes", AppSetting::NamePaddingZeroes, 0xffffffff, 0},
      {"ApplicationSettings", "NameAutoincrementStart", AppSetting::NameAutoincrementStart, 0xffffffff, 0},
      {"ApplicationSettings", "NameAutoincrementStart", AppSetting::NameAutoincrementStart, 4096, 2048},
      // The page offers a prefix and a suffix only.
      {"ApplicationSettings", "NamePrefixSuffixMode", AppSetting::NamePrefixSuffixMode, 5, 1},
      {"ApplicationSettings", "ExecutionMode", AppSetting::ExecutionMode, 7, 2},
      {"ApplicationSettings", "StartImageMode", AppSetting::StartImageMode, 0xffffffff, 0},
      // No port at all: the standard one.
      {"ApplicationSettings", "FTPServerPort", AppSetting::FTPServerPort, 0xffffffff, 21},
      {"ApplicationSettings", "FTPServerPort", AppSetting::FTPServerPort, 70000, 21},
      {"ApplicationSettings", "FTPServerPort", AppSetting::FTPServerPort, 65535, 65535},
      {"ApplicationSettings", "FTPServerPort", AppSetting::FTPServerPort, 2121, 2121},
      {"ApplicationSettings", "FTPConnectionTimeout", AppSetting::FTPConnectionTimeout, 0xffffffff, 20000},
      {"ApplicationSettings", "FTPConnectionTimeout", AppSetting::FTPConnectionTimeout, 0x80000000, 20000},
      {"ApplicationSettings", "FTPConnectionTimeout", AppSetting::FTPConnectionTimeout, 0x7fffffff, 0x7fffffff},
      {"ApplicationSettings", "FTPConnectionTimeout", AppSetting::FTPConnectionTimeout, 5000, 5000},
      {"ApplicationSettings", "WindowLeft", AppSetting::WindowLeft, 0xfffffc18, -1000},
      {"ApplicationSettings", "WindowTop", AppSetting::WindowTop, 0x80000000, INT_MIN},
      {"ApplicationSettings", "StylesWndTop", AppSetting::StylesWndTop, 0xffffff38, -200},
      {"ApplicationSettings", "MaskWndRight", AppSetting::MaskWndRight, 0xfffffff6, -10},
      {"ApplicationSettings", "TextureWndBottom", AppSetting::TextureWndBottom, 0xfffffff0, -16},
      {"WebGallerySettings", "WebLargeImageWidth", WebSetting::WebLargeImageWidth, 0xffffffff, 1},
      {"WebGallerySettings", "WebLargeImageHeight", WebSetting::WebLargeImageHeight, 100000, 8192},
      {"WebGallerySettings", "WebLargeJPEGQuality", WebSetting::WebLargeJPEGQuality, 0xffffffff, 0},
      {"WebGallerySettings", "WebThumbJPEGQuality", WebSetting::WebThumbJPEGQuality, 101, 100},
      // The JPEG format codes end at 3, lossless.
      {"WebGallerySettings", "WebLargeJPEGFormat", WebSetting::WebLargeJPEGFormat, 99, 3},
      {"WebGallerySettings", "WebThumbJPEGFormat", WebSetting::WebThumbJPEGFormat, 0xffffffff, 0},
      // In range: as stored.
      {"ApplicationSettings", "NamePaddingZeroes", AppSetting::NamePaddingZeroes, 3, 3},
      {"WebGallerySettings", "WebLargeImageWidth", WebSetting::WebLargeImageWidth, 8192, 8192},
  };
  // The rows share one store, and each overwrites its own value before reading, so an earlier row
  // for the same name has no effect on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
    HKEY key = OpenSet(c.set);
    PutDword(key, c.name, c.stored);
    RegCloseKey(key);
    ParameterSet set;
    // Compared as a std::string because two char pointers would be compared by address.
    if (std::string(c.set) == "ApplicationSettings")
      DefineApplicationSettingsSet(set);
    else
      DefineWebGallerySettingsSet(set);
    EXPECT_EQ(IntOf(set, c.id), c.read);
  }
  // Texts stay as they are.
  HKEY key = OpenSet("ApplicationSettings");
  // The key still holds out-of-range numbers from the rows, such as 7 for ExecutionMode; the text
  // must be read all the same.
  PutText(key, "LastOutputDirectory", "/srv/out");
  RegCloseKey(key);
  ParameterSet app;
  DefineApplicationSettingsSet(app);
  EXPECT_EQ(TextOf(app, AppSetting::LastOutputDirectory), "/srv/out");
}

// A line of the settings file that cannot be read costs what a missing
// value costs: that value and the higher ids of its set take their defaults;
// the lower ids, the other set and the commands' settings are read.
TEST(SettingsSets, ADamagedLineCostsWhatAMissingValueCosts)
{
  ModelEnvironment environment;
  {
    ParameterSet app;
    DefineApplicationSettingsSet(app);
    app.GetParameter(AppSetting::FTPLogin)->SetString("anna");
    app.GetParameter(AppSetting::NamePaddingZeroes)->SetInt(3);
    ASSERT_EQ(app.SaveToRegistry(), 0);
    ParameterSet web;
    DefineWebGallerySettingsSet(web);
    // 2 differs from the defaults of all three, 800, 80 and 0, so a stored value can be told from
    // a default afterwards.
    for (int id : {WebSetting::WebLargeImageWidth, WebSetting::WebThumbJPEGQuality, WebSetting::WebThumbJPEGFormat})
      web.GetParameter(id)->SetInt(2);
    web.GetParameter(WebSetting::LastOutputWebDir)->SetString("/srv/web");
    ASSERT_EQ(web.SaveToRegistry(), 0);
    // A command's key outside both sets, to show that the damage stays within one set.
    HKEY key = OpenSet("ResizeCommand");
    PutDword(key, "Width", 640);
    RegCloseKey(key);
    // Brings the values into the settings file, which is edited as text below.
    ASSERT_EQ(FlushSettingsStore(), ERROR_SUCCESS);
  }
  const std::string file = SettingsStorePath();
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string line = "\"WebThumbJPEGQuality\"=dword:00000002\n";
  const std::size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  // Twelve digits are more than the eight hex digits a DWORD can have, so the line cannot be read
  // as a value.
  text.replace(at, line.size(), "\"WebThumbJPEGQuality\"=dword:999999999999\n");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // store is reloaded.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  ReloadSettingsStore();

  ParameterSet app;
  DefineApplicationSettingsSet(app);
  ParameterSet web;
  DefineWebGallerySettingsSet(web);
  EXPECT_EQ(TextOf(app, AppSetting::FTPLogin), "anna");
  EXPECT_EQ(IntOf(app, AppSetting::NamePaddingZeroes), 3);
  // The width comes before the damaged line and keeps its 2. The quality itself, the format stored
  // as 2 and the folder "/srv/web" take their defaults.
  EXPECT_EQ(IntOf(web, WebSetting::WebLargeImageWidth), 2);
  EXPECT_EQ(IntOf(web, WebSetting::WebThumbJPEGQuality), 80);
  EXPECT_EQ(IntOf(web, WebSetting::WebThumbJPEGFormat), 0);
  EXPECT_EQ(TextOf(web, WebSetting::LastOutputWebDir), "");
  HKEY key = nullptr;
  // Opened without creating, unlike OpenSet, so a key lost in the reload fails here.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\ResizeCommand", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD width = 0;
  DWORD size = sizeof width;
  EXPECT_EQ(RegQueryValueExA(key, "Width", nullptr, nullptr, reinterpret_cast<BYTE*>(&width), &size), ERROR_SUCCESS);
  EXPECT_EQ(width, 640u);
  RegCloseKey(key);
  // Told as a damaged file is.
  const std::vector<SettingsStoreNotice> notices = TakeSettingsStoreNotices();
  // Stops the test unless there is exactly one notice, since the first is read next.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, SettingsStoreNotice::Kind::SetAside);
  EXPECT_NE(notices[0].reason.find("not a key or value line"), std::string::npos) << notices[0].reason;
}

} // namespace
