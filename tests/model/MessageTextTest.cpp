// The one way the program fills the slots of its messages, and the one way a
// reason is made to start a sentence.
#include "model/MessageText.h"

#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

namespace {

TEST(MessageText, SlotsTakeTheValuesInOrderAsTheyAre)
{
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {FillSlots("Cannot read %s: %s", {"a.png", "no such file"}), "Cannot read a.png: no such file"},
      {FillSlots("%d of %d pictures", {3u, std::size_t{6000000000}}), "3 of 6000000000 pictures"},
      {FillSlots("Uploading %s (%i out of %u)", {"x.jpg", -1, 2}), "Uploading x.jpg (-1 out of 2)"},
      // A value is never read for slots of its own.
      {FillSlots("%s and %d", {"100%d %s.jpg", 7}), "100%d %s.jpg and 7"},
      // A percent sign that starts no slot, or a slot left without a value,
      // stays as it stands; "%%" is one percent sign.
      {FillSlots("50% of %d, %d%%", {8}), "50% of 8, %d%"},
      {FillSlots("Scale %", {}), "Scale %"},
      {FillSlots("%x %", {"a"}), "%x %"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

TEST(MessageText, StringTableTextsAreFilledAlike)
{
  EXPECT_EQ(FormatString(IDS_STYLE_FILE_NOT_READ, {"%s.png", "damaged"}), "Cannot read %s.png: damaged");
  EXPECT_EQ(FormatString(IDS_RUN_NOT_TRIED, {2, 5}), "2 of the 5 pictures were not tried.");
}

TEST(MessageText, AReasonStartsWithACapital)
{
  const std::pair<const char*, const char*> cases[] = {
      {"no answer for 30 s", "No answer for 30 s"}, {"Already", "Already"}, {"", ""}, {"3 files", "3 files"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& [reason, expected] : cases)
    EXPECT_EQ(WithCapital(reason), expected);
}

// After a colon a reason goes on in small letters, whatever words it came
// in; a word of capitals stays one.
TEST(MessageText, AReasonAfterAColonStartsSmall)
{
  const std::pair<const char*, const char*> cases[] = {
      {"No such file or directory", "no such file or directory"},
      {"Read-only file system", "read-only file system"},
      {"not a regular file", "not a regular file"},
      {"PNG files of this colour depth are not read", "PNG files of this colour depth are not read"},
      {"16-bit PNG files are not read", "16-bit PNG files are not read"},
      {"A", "a"},
      {"", ""},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
  };
  for (const auto& [reason, expected] : cases)
    EXPECT_EQ(WithoutCapital(reason), expected);
}

} // namespace
