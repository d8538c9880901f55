// The naming page: each control writes its setting and tells no observer,
// the enable rules, the example name against the rules of the output names,
// and stored settings the page cannot show.
#include "../platform/LookPng.h"
#include "ChangedParameters.h"
#include "MarkerNamingScenes.h"

#include "model/OutputNaming.h"
#include "model/SettingsSets.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

using namespace option_pages_test;
using marker_naming_scene::RunNamingWizard;

HWND ControlOf(CWnd& page, int id)
{
  return ::GetDlgItem(page.m_hWnd, id);
}

// FromHandlePermanent finds only a window object already attached to the handle, and the cast is
// not checked. The id must therefore belong to a numeric edit of a page that is being shown.
const CNumericEdit& NumericEditOf(CWnd& page, int id)
{
  return *static_cast<const CNumericEdit*>(CWnd::FromHandlePermanent(ControlOf(page, id)));
}

// Replaces the whole text of the edit: 0 to -1 selects everything, so the first character typed
// overwrites it.
void TypeText(HWND edit, std::string_view text)
{
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  Pump();
  // The key code is the same for each character, and the character itself travels as the text. The
  // string is sent byte by byte, so it should be plain ASCII.
  for (char c : text)
    Key('A', {}, std::string_view(&c, 1));
}

// The naming rules of one case. The tables below fill it by position, so a new or moved field
// shifts their values.
struct Rules {
  bool affix = false;
  // 0 puts the text in front of the name and 1 behind it. Other values are used to test settings
  // that the list has no entry for.
  int mode = 0;
  const char* text = "";
  bool number = false;
  int start = 0;
  int width = 0;
  bool ignore = false;
};

// Writes the rules into the settings in memory, with no range check and no notification. Values
// such as -3 or INT_MAX stay as they are, and an open page follows only after Announce.
void Store(const Rules& rules)
{
  ParameterSet& settings = Settings();
  settings.At(AppSetting::NamePrefixSuffixUsage)->SetBool(rules.affix, true);
  settings.At(AppSetting::NamePrefixSuffixMode)->SetInt(rules.mode);
  settings.At(AppSetting::NamePrefixSuffix)->SetString(rules.text);
  settings.At(AppSetting::NameAutoincrementUsage)->SetBool(rules.number, true);
  settings.At(AppSetting::NameAutoincrementStart)->SetInt(rules.start);
  settings.At(AppSetting::NamePaddingZeroes)->SetInt(rules.width);
  settings.At(AppSetting::NameIgnoreFilename)->SetBool(rules.ignore, true);
}

using NamingPageTest = OptionPagesTest;

TEST_F(NamingPageTest, ExampleNames)
{
  struct Case {
    const char* what;
    Rules rules;
    std::string example;
    // Where the example's number rule and the output names' agree, the
    // first file of a batch named "image.jpg" gets the same name.
    bool sameAsFirstOutput;
  };
  // Start 7 with width 3 gives 007. Number 0 of width 0 is left out after a source name, but
  // becomes "0" when nothing else would name the file. INT_MAX is cut to 255 digits, 254 zeros and
  // the 1. Separators turn into underscores, so "../x" becomes ".._x". The sign is not counted in
  // the width: -3 with width 2 gives -03.
  const Case cases[] = {
      {"defaults", {}, "image.jpg", true},
      {"prefix and number", {true, 0, "web_", true, 7, 3, false}, "web_image007.jpg", true},
      {"suffix, number, no source name", {true, 1, "_s", true, 1, 0, true}, "1_s.jpg", false},
      {"number 0 of width 0", {false, 0, "", true, 0, 0, false}, "image.jpg", true},
      {"number 0 of width 0, no source name", {false, 0, "", true, 0, 0, true}, "0.jpg", true},
      // Only the control limits the width; the example shows what the runs do.
      {"width beyond the control", {false, 0, "", true, 1, 9, false}, "image000000001.jpg", true},
      {"width as stored, up to a file name's length",
       {false, 0, "", true, 1, INT_MAX, false},
       "image" + std::string(254, '0') + "1.jpg",
       true},
      {"separators in a prefix", {true, 0, "../x", false, 0, 0, false}, ".._ximage.jpg", true},
      {"separators in a suffix", {true, 1, "a\\b", true, 2, 2, false}, "imagea_b02.jpg", true},
      {"mode 5 adds nothing", {true, 5, "x", true, 3, 1, true}, ".jpg", false},
      {"start below the range", {false, 0, "", true, -3, 2, false}, "image-03.jpg", true},
  };
  CNamingPage page;
  // The page has a window only while the wizard runs, so all checks are made inside the callback.
  RunNamingWizard(page, [&](CPropertySheet&) {
    ASSERT_NE(page.m_hWnd, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Store(c.rules);
      Announce();
      EXPECT_EQ(TextOf(ControlOf(page, IDC_EXAMPLE_NAME)), c.example);
      if (c.sameAsFirstOutput) {
        EXPECT_EQ(Model().MakeOutputFileName("image.jpg", ".jpg", 0, false), c.example);
      }
    }
  });
}

TEST_F(NamingPageTest, EachControlWritesItsSettingAndTellsNobody)
{
  CNamingPage page;
  RunNamingWizard(page, [&](CPropertySheet&) {
    // Created when the page is already up, so notifications from its opening are not counted.
    CountingObserver observer;
    struct Row {
      const char* what;
      std::function<void()> input;
      int setting;
      std::string example;
    };
    // The rows build on each other and must keep their order. The text makes "pre_image", the mode
    // moves it to "imagepre_", and switching the number on changes nothing while start and width
    // are 0. Then 12 is added, width 4 makes it 0012, and dropping the source name leaves
    // "0012pre_".
    const std::vector<Row> rows = {
        {"Use Prefix / Suffix", [&] { Click(ControlOf(page, IDC_USE_AFFIX)); }, AppSetting::NamePrefixSuffixUsage,
         "image.jpg"},
        {"Text", [&] { TypeText(ControlOf(page, IDC_AFFIX_TEXT), "pre_"); }, AppSetting::NamePrefixSuffix,
         "pre_image.jpg"},
        {"Prefix / Suffix", [&] { StepList(ControlOf(page, IDC_AFFIX_MODE), 1); }, AppSetting::NamePrefixSuffixMode,
         "imagepre_.jpg"},
        {"Use Autoincrement", [&] { Click(ControlOf(page, IDC_USE_NUMBER)); }, AppSetting::NameAutoincrementUsage,
         "imagepre_.jpg"},
        {"Autoincrement Start", [&] { TypeInto(NumericEditOf(page, IDC_NUMBER_START), "12"); },
         AppSetting::NameAutoincrementStart, "imagepre_12.jpg"},
        {"Number Width", [&] { TypeInto(NumericEditOf(page, IDC_NUMBER_WIDTH), "4"); }, AppSetting::NamePaddingZeroes,
         "imagepre_0012.jpg"},
        {"Ignore Source Filename", [&] { Click(ControlOf(page, IDC_IGNORE_NAME)); }, AppSetting::NameIgnoreFilename,
         "0012pre_.jpg"},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      const auto before = SnapshotOf(Settings());
      row.input();
      // Exactly one setting per input, so a control that also writes back its neighbours is
      // caught.
      EXPECT_EQ(ChangedIds(before, Settings()), std::vector<int>{row.setting});
      EXPECT_EQ(observer.Take(), 0);
      EXPECT_EQ(TextOf(ControlOf(page, IDC_EXAMPLE_NAME)), row.example);
    }
    EXPECT_EQ(StringOf(Settings(), AppSetting::NamePrefixSuffix), "pre_");
    EXPECT_EQ(IntOf(Settings(), AppSetting::NamePrefixSuffixMode), 1);
    EXPECT_EQ(IntOf(Settings(), AppSetting::NameAutoincrementStart), 12);
    EXPECT_EQ(IntOf(Settings(), AppSetting::NamePaddingZeroes), 4);
  });
}

TEST_F(NamingPageTest, SettingsChangedElsewhereShowWithoutANotification)
{
  CNamingPage page;
  RunNamingWizard(page, [&](CPropertySheet&) {
    CountingObserver observer;
    Store({true, 1, "_s", true, 42, 4, true});
    const auto before = SnapshotOf(Settings());
    Announce();
    // The single notification is the one from Announce. The page adds none while it fills its
    // controls.
    EXPECT_EQ(observer.Take(), 1);
    EXPECT_EQ(ChangedIds(before, Settings()), std::vector<int>{});
    EXPECT_TRUE(IsChecked(ControlOf(page, IDC_USE_AFFIX)));
    EXPECT_EQ(::SendMessage(ControlOf(page, IDC_AFFIX_MODE), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(TextOf(ControlOf(page, IDC_AFFIX_TEXT)), "_s");
    EXPECT_TRUE(IsChecked(ControlOf(page, IDC_USE_NUMBER)));
    EXPECT_EQ(NumericEditOf(page, IDC_NUMBER_START).GetPos(), 42);
    EXPECT_EQ(NumericEditOf(page, IDC_NUMBER_WIDTH).GetPos(), 4);
    EXPECT_TRUE(IsChecked(ControlOf(page, IDC_IGNORE_NAME)));
    // 42 is padded to four digits, the source name is dropped and the suffix follows the number.
    EXPECT_EQ(TextOf(ControlOf(page, IDC_EXAMPLE_NAME)), "0042_s.jpg");
  });
}

TEST_F(NamingPageTest, ControlsFollowTheirCheckBoxes)
{
  CNamingPage page;
  RunNamingWizard(page, [&](CPropertySheet&) {
    for (const bool affix : {false, true}) {
      for (const bool number : {false, true}) {
        SCOPED_TRACE(testing::Message() << "affix " << affix << ", number " << number);
        Store({affix, 0, "", number, 0, 0, false});
        Announce();
        EXPECT_EQ(IsChecked(ControlOf(page, IDC_USE_AFFIX)), affix);
        EXPECT_EQ(IsChecked(ControlOf(page, IDC_USE_NUMBER)), number);
        for (const int id : {IDC_AFFIX_MODE, IDC_AFFIX_TEXT})
          EXPECT_EQ(::IsWindowEnabled(ControlOf(page, id)) != 0, affix) << id;
        // "Ignore Source Filename" belongs to the number's group, so it is usable only while the
        // number is switched on.
        for (const int id : {IDC_NUMBER_START, IDC_NUMBER_WIDTH, IDC_IGNORE_NAME})
          EXPECT_EQ(::IsWindowEnabled(ControlOf(page, id)) != 0, number) << id;
      }
    }
    // Clicking the boxes does the same.
    Click(ControlOf(page, IDC_USE_AFFIX));
    Click(ControlOf(page, IDC_USE_NUMBER));
    // The last round left both boxes checked, so the two clicks cleared them and their controls
    // must now be disabled.
    EXPECT_FALSE(::IsWindowEnabled(ControlOf(page, IDC_AFFIX_TEXT)));
    EXPECT_FALSE(::IsWindowEnabled(ControlOf(page, IDC_IGNORE_NAME)));
  });
}

// Settings in memory the page cannot show: it shows what its controls can
// and writes nothing back.
TEST_F(NamingPageTest, SettingsThePageCannotShowAreNotWrittenBack)
{
  CNamingPage page;
  RunNamingWizard(page, [&](CPropertySheet&) {
    // A selection to keep.
    Store({true, 1, "", false, 0, 0, false});
    Announce();
    // Entry 1 rather than 0, so that a page falling back to the first entry would be noticed
    // below.
    ASSERT_EQ(::SendMessage(ControlOf(page, IDC_AFFIX_MODE), CB_GETCURSEL, 0, 0), 1);

    CountingObserver observer;
    Store({true, 5, "x", true, -3, INT_MAX, false});
    const auto before = ValuesOf(Settings());
    Announce();
    EXPECT_EQ(observer.Take(), 1);
    // Mode 5, start -3 and width INT_MAX must all survive. Filling the edits with limited values
    // must not count as input by the user.
    EXPECT_EQ(ValuesOf(Settings()), before);
    // Mode 5 leaves the list's selection; the edits show their bounds.
    EXPECT_EQ(::SendMessage(ControlOf(page, IDC_AFFIX_MODE), CB_GETCURSEL, 0, 0), 1);
    // The edits limit what they show: -3 becomes 0 and INT_MAX becomes 5, while the settings keep
    // the stored numbers.
    EXPECT_EQ(NumericEditOf(page, IDC_NUMBER_START).GetPos(), 0);
    EXPECT_EQ(NumericEditOf(page, IDC_NUMBER_WIDTH).GetPos(), 5);
  });
}

// Rules stored outside the ranges (a settings file edited by hand) are read
// as the page shows them: its controls, its example and the batch's file
// names all agree. The width is read as stored up to the most digits a file
// name can hold; only its control limits it further, while the example shows
// what the runs do.
TEST_F(NamingPageTest, RulesStoredOutOfRangeAreShownAndUsedAlike)
{
  struct Case {
    const char* what;
    Rules stored;
    int mode;
    int start;
    // The width after reading, which names the files. It can be larger than the width shown in the
    // control, as with 9 against 5.
    int width;
    int shownWidth;
    std::string example;
  };
  // Reading brings the values into range: start 5000 becomes 2048, start -3 and width -1 become 0,
  // and mode 99 becomes 1, the suffix. Width 9 is kept, and INT_MAX becomes 255.
  const Case cases[] = {
      {"width 7fffffff",
       {false, 0, "", true, 1, INT_MAX, false},
       0,
       1,
       255,
       5,
       "image" + std::string(254, '0') + "1.jpg"},
      {"width 9", {false, 0, "", true, 1, 9, false}, 0, 1, 9, 5, "image000000001.jpg"},
      {"start -3, width -1", {false, 0, "", true, -3, -1, false}, 0, 0, 0, 0, "image.jpg"},
      {"start 5000", {false, 0, "", true, 5000, 2, false}, 0, 2048, 2, 2, "image2048.jpg"},
      {"mode 99", {true, 99, "_s", false, 0, 0, false}, 1, 0, 0, 0, "image_s.jpg"},
  };
  CNamingPage page;
  RunNamingWizard(page, [&](CPropertySheet& sheet) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Store(c.stored);
      // The ranges are applied when the settings are read, not when they are set in memory.
      // Without this round trip a start of -3 would stay -3, as it does in ExampleNames.
      ASSERT_EQ(Settings().SaveToRegistry(), 0);
      // As the program reads them when it starts.
      DefineApplicationSettingsSet(Settings());
      Announce();
      EXPECT_EQ(::SendMessage(ControlOf(page, IDC_AFFIX_MODE), CB_GETCURSEL, 0, 0), c.mode);
      EXPECT_EQ(NumericEditOf(page, IDC_NUMBER_START).GetPos(), c.start);
      EXPECT_EQ(NumericEditOf(page, IDC_NUMBER_WIDTH).GetPos(), c.shownWidth);
      EXPECT_EQ(Settings().GetIntAt(AppSetting::NamePrefixSuffixMode), c.mode);
      EXPECT_EQ(Settings().GetIntAt(AppSetting::NameAutoincrementStart), c.start);
      EXPECT_EQ(Settings().GetIntAt(AppSetting::NamePaddingZeroes), c.width);
      EXPECT_EQ(TextOf(ControlOf(page, IDC_EXAMPLE_NAME)), c.example);
      // The same name must come from the model, so the example cannot promise something that a
      // batch does not produce.
      EXPECT_EQ(Model().MakeOutputFileName("image.jpg", ".jpg", 0, false), c.example);
      // Width 9 is the case where the control shows 5 but the example has nine digits, so this
      // state is kept as a picture.
      if (c.width == 9) {
        // Pending messages are handled first, so that the window is drawn with the new values.
        Pump();
        const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
        std::filesystem::create_directories(QUILLIX_LOOK_DIR);
        EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/page-naming-width-9.png", picture.width,
                                 picture.height, picture.pixels));
      }
    }
  });
}

TEST_F(NamingPageTest, AWizardPageWithItsSidePicture)
{
  CNamingPage page;
  // The checks sit in a callback. If it were never called, none of them would run and the test
  // would pass without having looked at anything.
  bool ran = false;
  RunNamingWizard(page, [&](CPropertySheet& sheet) {
    ran = true;
    RECT client{};
    page.GetClientRect(&client);
    EXPECT_EQ(client.bottom, 317);
    EXPECT_EQ(RectIn(page.m_hWnd, ControlOf(page, kSidePictureControl)).left, 5);
    // The same 317 as the client height, so the side picture reaches down to the lower edge of the
    // page.
    EXPECT_EQ(RectIn(page.m_hWnd, ControlOf(page, kSidePictureControl)).bottom, 317);
    // Next only, set by the page when shown.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet.m_hWnd, ID_WIZNEXT)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(sheet.m_hWnd, ID_WIZBACK)));
  });
  EXPECT_TRUE(ran);
}

} // namespace
