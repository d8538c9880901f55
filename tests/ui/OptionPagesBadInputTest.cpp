// Stored values the settings store may hold, since it keeps them unchecked:
// every page opens over them without a fault, and writes back only what its
// handlers write, never a value outside its control's range.
#include "StylePages.h"

#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/ResizeCommand.h"
#include "commands/ShadowCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace option_pages_test;

class OptionPagesBadInput : public OptionPagesTest {};

TEST_F(OptionPagesBadInput, StoredValuesOpenEveryPage)
{
  struct Row {
    const char* command;
    int index;
    int value;
    // Whether opening the pages may write anything (the frame and shadow
    // pages copy the light angle into the shadow's when shown).
    bool writes;
  };
  const Row rows[] = {
      {"ResizeCommand", ResizeCommand::kResizeMode, 9, false},
      {"ResizeCommand", ResizeCommand::kResizeMode, -1, false},
      {"ResizeCommand", ResizeCommand::kThumbnailWidth, 0, false},
      {"ResizeCommand", ResizeCommand::kThumbnailHeight, 100000, false},
      {"ResizeCommand", ResizeCommand::kPercents, -8192, false},
      {"ShadowCommand", ShadowCommand::kScreenAngle, -90, true},
      {"ShadowCommand", ShadowCommand::kDistance, 100000, false},
      {"ShadowCommand", ShadowCommand::kFocus, -100000, false},
      {"ShadowCommand", ShadowCommand::kIntensity, 8192, false},
      {"FrameCommand", FrameCommand::kLightAngle, 100000, true},
      {"FrameCommand", FrameCommand::kLightAngle, -8192, true},
      {"FlattenCommand", FlattenCommand::kBackgroundColor, -1, false},
  };
  const std::set<std::string> writable = {"ShadowCommand.ScreenAngle", "ShadowCommand.Distance", "ShadowCommand.Focus",
                                          "ShadowCommand.Intensity", "FrameCommand.LightAngle"};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.command << " " << row.index << " = " << row.value);
    ResetModel();
    CGenericParameter* stored = SetOf(row.command).At(row.index);
    if (stored->GetKind() == 2)
      stored->SetColor(static_cast<COLORREF>(row.value), true);
    else
      stored->SetInt(row.value);
    const auto before = StyleValues();
    {
      auto dialog = ShowOptionsDialog(MakeStylePages(), 0);
      ASSERT_NE(dialog, nullptr);
      for (int i = 0; i < dialog->sheet.GetPageCount(); ++i) {
        ASSERT_TRUE(dialog->sheet.SetActivePage(i));
        Pump();
        ASSERT_NE(dialog->sheet.GetPage(i)->m_hWnd, nullptr);
      }
      Announce();
      dialog->DestroyWindow();
      Pump();
    }
    const std::vector<std::string> changed = ChangedNames(before, StyleValues());
    if (!row.writes) {
      EXPECT_EQ(changed, std::vector<std::string>{});
    }
    for (const std::string& name : changed) {
      EXPECT_TRUE(writable.count(name)) << name << " written";
      const auto dot = name.find('.');
      CGenericParameter* parameter = SetOf(name.substr(0, dot)).FindParameter(name.substr(dot + 1));
      const auto* number = dynamic_cast<const CIntegerParameter*>(parameter);
      ASSERT_NE(number, nullptr) << name;
      int value = 0;
      number->GetInt(&value);
      EXPECT_GE(value, number->GetMinimum()) << name;
      EXPECT_LE(value, number->GetMaximum()) << name;
    }
    // After the frame and shadow pages were shown, the shadow's angle is the
    // light angle as both angle edits show it, held to their range. A light
    // angle stored outside it stays stored: the frame page is shown first
    // and its edit already shows the held angle, so nothing is typed and
    // nothing writes it back.
    const auto* light = dynamic_cast<const CIntegerParameter*>(SetOf("FrameCommand").At(FrameCommand::kLightAngle));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(IntOf(SetOf("ShadowCommand"), ShadowCommand::kScreenAngle),
              std::clamp(IntOf(SetOf("FrameCommand"), FrameCommand::kLightAngle), light->GetMinimum(),
                         light->GetMaximum()));
  }
}

} // namespace
