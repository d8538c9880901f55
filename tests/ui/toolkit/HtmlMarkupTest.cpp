// Cutting markup into runs and tags, and reading tag names and attributes.
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs and tags in order, a tag written in angle brackets.
std::vector<std::string> Tokens(const CHtmlDrawer& drawer, std::string_view text)
{
  // NextToken moves pos on by itself. When one call gives both a run and a tag, the run is stored
  // first, as it stands before the tag in the text.
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t before = pos;
    std::string tag;
    const std::string run = drawer.NextToken(text, pos, tag);
    if (!run.empty())
      tokens.push_back(run);
    if (!tag.empty())
      tokens.push_back("<" + tag + ">");
    // A call may yield nothing, as for the empty tag in "<>x", but it still has to advance. ASSERT
    // cannot be used in a function that returns a value, so the break below is what keeps a
    // stalled position from looping forever.
    EXPECT_GT(pos, before) << text;
    EXPECT_LE(pos, text.size()) << text;
    if (pos <= before)
      break;
  }
  return tokens;
}

using TokenList = std::vector<std::string>;

TEST(HtmlMarkup, CutsRunsAndTags)
{
  CHtmlDrawer on;
  CHtmlDrawer off;
  off.EnableLineBreakChars(false);
  struct Case {
    const char* text;
    TokenList withSwitch;
    TokenList withoutSwitch;
  };
  // With the switch on, a line break or tab character becomes a tag holding just that character;
  // off, it vanishes and the text around it joins into one run. A doubled "<" stands for one
  // literal "<", so "a<<<b>c" gives "a<" and then the tag b. Quotes do not shield a ">", and an
  // unclosed tag runs to the end of the text.
  const Case cases[] = {
      {"a<<b", {"a<b"}, {"a<b"}},
      {"a<", {"a<"}, {"a<"}},
      {"<", {"<"}, {"<"}},
      {"a<<<b>c", {"a<", "<b>", "c"}, {"a<", "<b>", "c"}},
      {"one\ntwo", {"one", "<\n>", "two"}, {"onetwo"}},
      {"one\rtwo", {"one", "<\r>", "two"}, {"onetwo"}},
      {"a\tb", {"a", "<\t>", "b"}, {"ab"}},
      {"x<font color=red", {"x", "<font color=red>"}, {"x", "<font color=red>"}},
      {"<font face=\"a>b\">c", {"<font face=\"a>", "b\">c"}, {"<font face=\"a>", "b\">c"}},
      {"&amp;  two  spaces", {"&amp;  two  spaces"}, {"&amp;  two  spaces"}},
      {"<>x", {"x"}, {"x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens(on, c.text), c.withSwitch) << c.text;
    EXPECT_EQ(Tokens(off, c.text), c.withoutSwitch) << c.text;
  }
}

TEST(HtmlMarkup, ReadsNamesAndValues)
{
  struct Case {
    const char* tag;
    const char* name;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  // Double quotes are stripped but single ones stay in the value. An unclosed double quote gives
  // an empty value, as does a name with no "=". Blanks around "=" and a comma between attributes
  // are skipped.
  const Case cases[] = {
      {" b ", "b", {}},
      {"/b", "/b", {}},
      {"font size = 5 color='red'", "font", {{"size", "5"}, {"color", "'red'"}}},
      {"font face=\"Courier New\" size=+2", "font", {{"face", "Courier New"}, {"size", "+2"}}},
      {"font face=\"a", "font", {{"face", ""}}},
      {"a href", "a", {{"href", ""}}},
      {"png file=/Data/Logo.png", "png", {{"file", "/Data/Logo.png"}}},
      {"hr  width=50%   ,size=2", "hr", {{"width", "50%"}, {"size", "2"}}},
  };
  for (const Case& c : cases) {
    const std::string_view tag(c.tag);
    size_t pos = 0;
    // Leaves pos behind the name, where the attribute loop picks up.
    EXPECT_EQ(CHtmlDrawer::ReadTagName(tag, pos), c.name) << c.tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    while (pos < tag.size()) {
      const size_t before = pos;
      std::string name = CHtmlDrawer::ReadAttributeName(tag, pos);
      if (name.empty())
        break;
      std::string value = CHtmlDrawer::ReadAttributeValue(tag, pos, '=', " ");
      attributes.emplace_back(std::move(name), std::move(value));
      // Stops the test at the first attribute that consumes nothing, which would otherwise repeat
      // without end.
      ASSERT_GT(pos, before) << c.tag;
    }
    EXPECT_EQ(attributes, c.attributes) << c.tag;
  }
}

} // namespace
