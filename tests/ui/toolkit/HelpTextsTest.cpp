// The program's help texts as the hover help shows them: one for each
// control that has one, in the shape the tips are written in, each fitting
// the screen; and their looks. Writes look/html-help.png, every help text in
// its tip as the paint cycle draws it, and look/html-hover.png, the stand-in
// main window with the tip at the cursor.
#include "../../platform/LookPng.h"
#include "HoverScene.h"
#include "TooltipSupport.h"

#include "platform/base/ResourceTable.h"
#include "platform/win/Surfaces.h"
#include "resources/ProgramResources.h"
#include "ui/toolkit/HoverHelp.h"
#include "ui/toolkit/TooltipWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int kHelpIds[] = {1001, 1002, 1004, 1007, 1010, 1013, 1014, 1016, 1018, 1042, 1045, 1046,
                        1047, 1048, 1049, 1051, 1086, 1136, 1166, 1171, 1244, 1246, 1262};

std::string HelpText(int id)
{
  CString text;
  if (!CHoverHelp::LoadHelpText(id, text, false))
    return {};
  return text.str();
}

std::string LookDir()
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

// The tags of a text: (name, the rest of the tag).
std::vector<std::pair<std::string, std::string>> TagsOf(const std::string& text)
{
  std::vector<std::pair<std::string, std::string>> tags;
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const size_t end = text.find('>', at);
    if (end == std::string::npos) {
      tags.emplace_back("(unterminated)", "");
      break;
    }
    const std::string tag = text.substr(at + 1, end - at - 1);
    size_t nameEnd = tag.find(' ');
    if (nameEnd == std::string::npos)
      nameEnd = tag.size();
    tags.emplace_back(tag.substr(0, nameEnd), tag.substr(std::min(nameEnd + 1, tag.size())));
  }
  return tags;
}

TEST(HelpTexts, EveryListedControlHasAWellShapedTextThatFitsTheScreen)
{
  RegisterProgramResources();
  tooltip_test::SmallScreen screen;
  tooltip_test::Canvas page(8, 8, RGB(255, 255, 255));
  for (int id : kHelpIds) {
    SCOPED_TRACE(id);
    const std::string text = HelpText(id);
    ASSERT_FALSE(text.empty());
    bool heading = false;
    bool rule = false;
    for (const auto& [name, rest] : TagsOf(text)) {
      const bool allowed = name == "center" || name == "/center" || name == "h4" || name == "/h4" || name == "br" ||
                           (name == "hr" && rest.rfind("color=", 0) == 0);
      EXPECT_TRUE(allowed) << "<" << name << " " << rest << ">";
      heading |= name == "h4";
      rule |= name == "hr";
    }
    EXPECT_TRUE(heading && rule);
    // Line ends are dropped in a tip, so a source line may break only next
    // to a tag, never between two words.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      EXPECT_TRUE(at == 0 || text[at - 1] == '>' || at + 1 == text.size() || text[at + 1] == '<')
          << "a line break between words at " << at;

    CHtmlDrawer drawer;
    drawer.EnableLineBreakChars(false);
    const SIZE size = drawer.Measure(page.dc, text.c_str());
    EXPECT_LE(size.cx + 6, 1024);
    EXPECT_LE(size.cy + 6, 768);
    EXPECT_GT(size.cy, 40) << "a heading, a rule and a sentence";
  }
  // No control of the program has id 1017.
  EXPECT_EQ(HelpText(1017), "");
}

TEST(HelpTexts, LookInTheirTips)
{
  RegisterProgramResources();
  tooltip_test::SmallScreen screen;
  CHtmlTooltipWnd tip;
  ASSERT_TRUE(tip.Create(nullptr));

  // A grid of tips, three to a row, each in a cell as large as the largest.
  std::vector<win::Picture> tips;
  int cellWidth = 0;
  int cellHeight = 0;
  for (int id : kHelpIds) {
    tip.SetTextAt(0, 0, HelpText(id).c_str());
    tip.Show();
    tip.Invalidate();
    tip.UpdateWindow();
    tips.push_back(win::RenderWindow(tip.m_hWnd));
    ASSERT_GT(tips.back().width, 0);
    cellWidth = std::max(cellWidth, tips.back().width + 12);
    cellHeight = std::max(cellHeight, tips.back().height + 12);
    tip.Hide();
  }
  tip.DestroyWindow();
  const int columns = 3;
  const int rows = static_cast<int>((tips.size() + columns - 1) / columns);
  const int width = columns * cellWidth + 12;
  const int height = rows * cellHeight + 12;
  std::vector<std::uint32_t> grid(static_cast<size_t>(width) * height,
                                  tooltip_test::Word(GetSysColor(COLOR_BTNFACE)));
  for (size_t i = 0; i < tips.size(); ++i) {
    const int left = 12 + static_cast<int>(i % columns) * cellWidth;
    const int top = 12 + static_cast<int>(i / columns) * cellHeight;
    for (int y = 0; y < tips[i].height; ++y)
      for (int x = 0; x < tips[i].width; ++x)
        grid[static_cast<size_t>(top + y) * width + left + x] =
            tips[i].pixels[static_cast<size_t>(y) * tips[i].width + x] & 0xFFFFFF;
  }
  EXPECT_TRUE(WriteLookPng(LookDir() + "/html-help.png", width, height, grid));
}

TEST(HelpTexts, HoverTipOverTheMainWindowLook)
{
  tooltip_test::SmallScreen screen;
  UseTestClock(true);
  win::InjectMouseMove({1023, 767});
  AdvanceTestClock(10000);
  {
    hover_scene::HoverScene scene;
    scene.ShowTip();
    CHoverHelp& help = CHoverHelp::Instance();
    ASSERT_TRUE(IsWindowVisible(help.m_hWnd));
    EXPECT_EQ(help.GetText(), HelpText(1010).c_str());
    RECT tipRect{};
    help.GetWindowRect(&tipRect);
    const POINT rest = scene.RestPoint();
    EXPECT_EQ(tipRect.left, rest.x + 8);
    EXPECT_EQ(tipRect.top, rest.y + 8);
    const RECT area = hover_scene::HoverScene::kLookArea;
    RECT inside{};
    EXPECT_TRUE(IntersectRect(&inside, &tipRect, &area) && EqualRect(&inside, &tipRect)) << "the look shows the tip";

    const win::Picture screenPicture = win::RenderScreen();
    std::vector<std::uint32_t> pixels;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        pixels.push_back(screenPicture.pixels[static_cast<size_t>(y) * screenPicture.width + x] & 0xFFFFFF);
    EXPECT_TRUE(WriteLookPng(LookDir() + "/html-hover.png", area.right - area.left, area.bottom - area.top, pixels));
  }
  UseTestClock(false);
}

} // namespace
