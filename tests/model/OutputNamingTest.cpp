/*
 * Checks how an output path is built from the source path and the naming settings, and how a taken
 * name gets a free number. The first test runs a table: each case writes its naming settings into
 * the model, asks for a name and compares the whole string. One model serves the whole table, so a
 * case has to overwrite what the one before it left. The other two tests pass their input as
 * arguments and need no settings.
 */
#include "model/ApplicationModel.h"

#include "model/OutputNaming.h"
#include "model/SettingsSets.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace {

struct Naming {
  bool prefix = false; // prefix or suffix text in use
  int mode = 0;        // 0 in front, 1 after
  std::string text;
  bool number = false;
  // The number written is start plus the case's index: start 5 with index 12 gives 17.
  int start = 0;
  int padding = 0;
  // Drops the source's own name, but with neither text nor number in use the name stays.
  bool ignore = false;
};

struct NamingCase {
  const char* source;
  const char* target;
  int index;
  // True bypasses the naming settings: /pics/a.bmp becomes /pics/a.jpg, with just the extension
  // changed.
  bool keepName;
  Naming naming;
  const char* expected;
};

// Writes all seven settings, unused ones included, so that nothing carries over from the previous
// case.
void Apply(ParameterSet& settings, const Naming& naming)
{
  settings.GetParameter(AppSetting::NamePrefixSuffixUsage)->AssignBool(naming.prefix);
  settings.GetParameter(AppSetting::NamePrefixSuffixMode)->AssignInt(naming.mode);
  settings.GetParameter(AppSetting::NamePrefixSuffix)->SetString(naming.text);
  settings.GetParameter(AppSetting::NameAutoincrementUsage)->AssignBool(naming.number);
  // As the settings store may hold it: no range check.
  settings.GetParameter(AppSetting::NameAutoincrementStart)->SetInt(naming.start);
  settings.GetParameter(AppSetting::NamePaddingZeroes)->SetInt(naming.padding);
  settings.GetParameter(AppSetting::NameIgnoreFilename)->AssignBool(naming.ignore);
}

const Naming None{false, 0, "", false, 0, 0, false};
Naming Prefix(const char* text)
{
  return {true, 0, text, false, 0, 0, false};
}
Naming Suffix(const char* text)
{
  return {true, 1, text, false, 0, 0, false};
}
Naming Number(int start, int padding)
{
  return {false, 0, "", true, start, padding, false};
}
Naming Suffixed(const char* text, int start, int padding, bool ignore = false)
{
  return {true, 1, text, true, start, padding, ignore};
}

TEST(OutputNaming, MakeOutputFileNameFollowsTheNamingSettings)
{
  model_test::ModelEnvironment environment;
  ApplicationModel model;
  const std::string zeros254(254, '0');
  // An extension that already fits the target format keeps its spelling, as .jpeg and .JIF do for
  // .jpg; otherwise it is replaced, as .tiff is by .png. A number of 0 without padding is left out
  // after a name, but written when it is the whole name. INT_MAX as start with index 1 must give
  // 2147483648, so the sum needs more than 32 bits. Mode 2, neither in front nor after, adds no
  // text.
  const NamingCase cases[] = {
      {"Beach.JPG", ".jpg", 7, false, None, "Beach.JPG"},
      {"/pics/Beach.JPG", ".jpg", 7, false, None, "/pics/Beach.JPG"},
      {"/pics/Beach.JPG", ".jpg", 7, false, Prefix("web_"), "/pics/web_Beach.JPG"},
      {"pics/2004/Beach.JPG", ".jpg", 7, false, Prefix("web_"), "pics/2004/web_Beach.JPG"},
      // Only '/' separates folders: a backslash is part of the name.
      {"04 back\\slash.jpg", ".jpg", 7, false, None, "04 back\\slash.jpg"},
      {"x\\.jpg", ".jpg", 7, false, None, "x\\.jpg"},
      {"pics/04 back\\slash.jpg", ".jpg", 7, false, Prefix("web_"), "pics/web_04 back\\slash.jpg"},
      {"x\\.jpg", ".png", 2, false, Suffixed("_s", 1, 2), "x\\_s03.png"},
      {"D:\\pics\\Beach.JPG", ".jpg", 7, false, Prefix("web_"), "web_D:\\pics\\Beach.JPG"},
      {"Beach.jpeg", ".jpg", 7, false, None, "Beach.jpeg"},
      {"Beach.JIF", ".jpg", 7, false, None, "Beach.JIF"},
      {"Scan.TIFF", ".tif", 7, false, None, "Scan.TIFF"},
      {"Scan.tiff", ".png", 7, false, None, "Scan.png"},
      {"/pics/a.bmp", ".jpg", 7, true, Suffixed("_s", 1, 3), "/pics/a.jpg"},
      {"Beach.jpg", ".jpg", 0, false, Suffixed("_s", 1, 3), "Beach_s001.jpg"},
      {"Beach.jpg", ".jpg", 4, false, Suffixed("_s", 1, 3), "Beach_s005.jpg"},
      {"Beach.jpg", ".jpg", 0, false, Number(0, 0), "Beach.jpg"},
      {"Beach.jpg", ".jpg", 1, false, Number(0, 0), "Beach1.jpg"},
      {"Beach.jpg", ".jpg", 12, false, Number(5, 0), "Beach17.jpg"},
      {"Beach.jpg", ".jpg", 0, false, {false, 0, "", true, 0, 0, true}, "0.jpg"},
      {"Beach.jpg", ".jpg", 3, false, Suffixed("x", 10, 2, true), "13x.jpg"},
      {"Beach.jpg", ".jpg", 3, false, {true, 0, "x", true, 10, 2, true}, "x13.jpg"},
      {"Beach.jpg", ".jpg", 7, false, {false, 0, "", false, 0, 0, true}, "Beach.jpg"},
      {"README", ".jpg", 7, false, None, ".jpg"},
      // Settings as stored, never range-checked.
      {"Beach.jpg", ".jpg", 1, false, Number(0, INT_MAX), nullptr},
      {"Beach.jpg", ".jpg", 1, false, Number(0, -5), "Beach1.jpg"},
      {"Beach.jpg", ".jpg", 1, false, Number(INT_MAX, 0), "Beach2147483648.jpg"},
      // A separator typed into the text stays in the name.
      {"out/Beach.jpg", ".jpg", 0, false, Prefix("../"), "out/.._Beach.jpg"},
      {"out/Beach.jpg", ".jpg", 0, false, Suffix("a/b\\c"), "out/Beacha_b_c.jpg"},
      {"Beach.jpg", ".jpg", 0, false, {true, 2, "x", false, 0, 0, false}, "Beach.jpg"},
  };
  for (const NamingCase& c : cases) {
    Apply(model.GetApplicationSettings(), c.naming);
    // Null stands for the longest padding: INT_MAX is held to 255 digits, here 254 zeros and the
    // 1.
    const std::string expected = c.expected ? c.expected : "Beach" + zeros254 + "1.jpg";
    EXPECT_EQ(model.MakeOutputFileName(c.source, c.target, c.index, c.keepName), expected)
        << c.source << " -> " << c.target << " index " << c.index;
  }
}

// Each separator becomes one underscore, so slash, backslash, slash gives three, while dots stay.
// Padding is clamped to 0 to 255.
TEST(OutputNaming, SafeNamePartsReplaceSeparatorsAndHoldThePadding)
{
  struct Case {
    const char* affix;
    int padding;
    const char* safeAffix;
    int safePadding;
  };
  const Case cases[] = {
      {"web_", 3, "web_", 3},
      {"", 0, "", 0},
      {"../x", 5, ".._x", 5},
      {"a\\b", 6, "a_b", 6},
      {"/\\/", 32, "___", 32},
      // Bytes of other letters pass as they are.
      {"Gr\u00f6\u00dfe/", 33, "Gr\u00f6\u00dfe_", 33},
      // No file name holds more digits.
      {"x", 255, "x", 255},
      {"x", 256, "x", 255},
      {"x", INT_MAX, "x", 255},
      {"x", -1, "x", 0},
      {"x", INT_MIN, "x", 0},
  };
  for (const Case& c : cases) {
    const OutputNameParts parts = MakeSafeOutputNameParts(c.affix, c.padding);
    EXPECT_EQ(parts.affix, c.safeAffix) << c.affix;
    EXPECT_EQ(parts.padding, c.safePadding) << c.padding;
  }
}

// The name is changed in place, and true means that it was taken and now carries a number. A free
// name comes back untouched with false.
TEST(OutputNaming, MakeUniqueFileNameInsertsTheFirstFreeNumber)
{
  std::string name = "a.jpg";
  EXPECT_TRUE(ApplicationModel::MakeUniqueFileName({"a.jpg", "a(1).jpg"}, name));
  EXPECT_EQ(name, "a(2).jpg");

  name = "b.jpg";
  EXPECT_FALSE(ApplicationModel::MakeUniqueFileName({"a.jpg", "a(1).jpg"}, name));
  EXPECT_EQ(name, "b.jpg");

  name = "a.jpg";
  // The comparison is case-sensitive: A.jpg does not clash with a.jpg.
  EXPECT_FALSE(ApplicationModel::MakeUniqueFileName({"A.jpg"}, name));
  EXPECT_EQ(name, "a.jpg");

  // Without a dot the whole name is the extension.
  name = "README";
  EXPECT_TRUE(ApplicationModel::MakeUniqueFileName({"README"}, name));
  EXPECT_EQ(name, "(1)README");
}

} // namespace
