// The shadow page: each control writes its parameters with the page as
// sender, the angle also into the frame's light angle; values announced from
// elsewhere show without a notification; "Enable Shadow" enables the edits;
// showing the page copies the light angle into the shadow's angle, also when
// the angle edit already showed it. The frame and shadow angles move
// together, also when a change typed on another page left this page's edit
// behind.
#include "StylePages.h"

#include "commands/FrameCommand.h"
#include "commands/ShadowCommand.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

namespace {

using namespace option_pages_test;
using Page = Counted<CShadowPage>;

// Stands in for the frame page: an angle edit over the tests' control 9521
// whose change writes the light angle and the shadow's angle and tells the
// others with the page as sender, from inside the edit's notification, as
// the frame page does.
class CLightAnglePage : public COptionsPage {
public:
  CLightAnglePage() : COptionsPage(kNoPicturePage, "FrameCommand") {}

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{COptionsPage::ClassMessageMap(), {EnChangeEntry(9521, &CLightAnglePage::OnChange)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    COptionsPage::OnInitDialog();
    CreateParameterEdit(this, angle, FrameCommand::kLightAngle, 9521);
    return TRUE;
  }
  int OnStyleChanged() override
  {
    ShowParameterValue(this, angle, FrameCommand::kLightAngle);
    return 0;
  }

  CNumericEdit angle;

private:
  void OnChange()
  {
    GetParameters().At(FrameCommand::kLightAngle)->SetInt(angle.GetPos());
    GetParametersOf("ShadowCommand")->At(ShadowCommand::kScreenAngle)->SetInt(angle.GetPos());
    NotifyStyleChanged(this);
  }
};

class ShadowPageTest : public OptionPagesTest {
public:
  void Open(bool withLightAnglePage = false)
  {
    auto pages = MakeStylePages();
    if (withLightAnglePage)
      pages.push_back(std::make_unique<CLightAnglePage>());
    dialog_ = ShowOptionsDialog(std::move(pages), 0);
    ASSERT_NE(dialog_, nullptr);
    page_ = &dialog_->PageOf<Page>();
    ShowShadow();
  }
  void ShowShadow()
  {
    ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
    Pump();
    ASSERT_NE(page_->m_hWnd, nullptr);
    page_->Take();
    preview_.Take();
  }
  void ShowFirst()
  {
    ASSERT_TRUE(dialog_->sheet.SetActivePage(0));
    Pump();
    page_->Take();
    preview_.Take();
  }
  void TearDown() override
  {
    if (dialog_)
      dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
    OptionPagesTest::TearDown();
  }

  HWND Item(int id) const { return ::GetDlgItem(page_->m_hWnd, id); }
  CNumericEdit& Edit(int id) const { return *static_cast<CNumericEdit*>(CWnd::FromHandlePermanent(Item(id))); }
  static ParameterSet& Shadow() { return SetOf("ShadowCommand"); }
  static ParameterSet& Frame() { return SetOf("FrameCommand"); }

  CountingObserver preview_;
  std::unique_ptr<COptionsTestDialog> dialog_;
  Page* page_ = nullptr;
};

TEST_F(ShadowPageTest, EachControlWritesItsParameterAsThePage)
{
  struct Row {
    const char* what;
    std::function<void(ShadowPageTest&)> act;
    std::vector<std::string> changed;
    int index;
    int expected;
  };
  const Row rows[] = {
      {"Enable Shadow",
       [](ShadowPageTest& t) { Click(t.Item(IDC_ENABLE_SHADOW)); },
       {"ShadowCommand.EnableShadow"},
       ShadowCommand::kEnableShadow,
       0},
      {"angle",
       [](ShadowPageTest& t) { TypeInto(t.Edit(IDC_SHADOW_ANGLE), "7"); },
       {"FrameCommand.LightAngle", "ShadowCommand.ScreenAngle"},
       ShadowCommand::kScreenAngle,
       7},
      {"distance",
       [](ShadowPageTest& t) { TypeInto(t.Edit(IDC_SHADOW_DISTANCE), "3"); },
       {"ShadowCommand.Distance"},
       ShadowCommand::kDistance,
       3},
      {"focus",
       [](ShadowPageTest& t) { TypeInto(t.Edit(IDC_SHADOW_FOCUS), "4"); },
       {"ShadowCommand.Focus"},
       ShadowCommand::kFocus,
       4},
      {"intensity",
       [](ShadowPageTest& t) { TypeInto(t.Edit(IDC_SHADOW_INTENSITY), "5"); },
       {"ShadowCommand.Intensity"},
       ShadowCommand::kIntensity,
       5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    Shadow().At(ShadowCommand::kEnableShadow)->SetBool(true, true);
    Open();
    const auto before = StyleValues();
    row.act(*this);
    EXPECT_EQ(IntOf(Shadow(), row.index), row.expected);
    EXPECT_EQ(ChangedNames(before, StyleValues()), row.changed);
    EXPECT_EQ(preview_.Take(), 1);
    EXPECT_EQ(page_->Take(), 0);
    dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kLightAngle), IntOf(Shadow(), ShadowCommand::kScreenAngle));
}

TEST_F(ShadowPageTest, ValuesFromElsewhereShowAndEnableTheEdits)
{
  Open();
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Shadow().At(ShadowCommand::kEnableShadow)->SetBool(enabled, true);
    Shadow().At(ShadowCommand::kScreenAngle)->SetInt(enabled ? 120 : 121);
    Shadow().At(ShadowCommand::kDistance)->SetInt(enabled ? 30 : 31);
    Shadow().At(ShadowCommand::kFocus)->SetInt(enabled ? 12 : 13);
    Shadow().At(ShadowCommand::kIntensity)->SetInt(enabled ? 60 : 61);
    const auto before = StyleValues();
    Announce();
    EXPECT_EQ(preview_.Take(), 1);
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
    EXPECT_EQ(IsChecked(Item(IDC_ENABLE_SHADOW)), enabled);
    const int expected[] = {enabled ? 120 : 121, enabled ? 30 : 31, enabled ? 12 : 13, enabled ? 60 : 61};
    const int ids[] = {IDC_SHADOW_ANGLE, IDC_SHADOW_DISTANCE, IDC_SHADOW_FOCUS, IDC_SHADOW_INTENSITY};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Edit(ids[i]).GetPos(), expected[i]) << ids[i];
      EXPECT_EQ(::IsWindowEnabled(Item(ids[i])) != FALSE, enabled) << ids[i];
    }
  }
  // The check box enables the edits at once.
  Click(Item(IDC_ENABLE_SHADOW));
  EXPECT_TRUE(BoolOf(Shadow(), ShadowCommand::kEnableShadow));
  for (int id : {IDC_SHADOW_ANGLE, IDC_SHADOW_DISTANCE, IDC_SHADOW_FOCUS, IDC_SHADOW_INTENSITY})
    EXPECT_TRUE(::IsWindowEnabled(Item(id))) << id;
}

TEST_F(ShadowPageTest, ShowingThePageCopiesTheLightAngle)
{
  Open();
  ShowFirst();
  // The frame's light angle changed elsewhere; the shadow page is hidden.
  Frame().At(FrameCommand::kLightAngle)->SetInt(100);
  ShowShadow();
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 100);
  EXPECT_EQ(Edit(IDC_SHADOW_ANGLE).GetPos(), 100);
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kLightAngle), 100);

  // The edit already shows the light angle while the stored shadow angle
  // differs: the copy is still announced.
  ShowFirst();
  Shadow().At(ShadowCommand::kScreenAngle)->SetInt(300);
  const auto before = StyleValues();
  ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
  Pump();
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 100);
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{"ShadowCommand.ScreenAngle"});
  EXPECT_EQ(preview_.Take(), 1);
  EXPECT_EQ(page_->Take(), 0);

  // Both equal already: showing the page tells nobody.
  ShowFirst();
  ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
  Pump();
  EXPECT_EQ(preview_.Take(), 0);
}

TEST_F(ShadowPageTest, FrameAndShadowAnglesMoveTogether)
{
  Shadow().At(ShadowCommand::kEnableShadow)->SetBool(true, true);
  Open(true);
  // Typing 200 here puts 200 into both.
  TypeInto(Edit(IDC_SHADOW_ANGLE), "200");
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 200);
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kLightAngle), 200);

  // A light angle typed on the other page while this one's window exists:
  // this page's edit cannot follow inside that edit's notification, and
  // catches up when shown.
  const int other = IndexOf<CLightAnglePage>(*dialog_);
  ASSERT_TRUE(dialog_->sheet.SetActivePage(other));
  Pump();
  auto& light = dialog_->PageOf<CLightAnglePage>();
  TypeInto(light.angle, "35");
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kLightAngle), 35);
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 35);
  EXPECT_NE(Edit(IDC_SHADOW_ANGLE).GetPos(), 35);
  const auto before = StyleValues();
  ShowShadow();
  EXPECT_EQ(Edit(IDC_SHADOW_ANGLE).GetPos(), 35);
  EXPECT_EQ(TextOf(InnerEdit(Edit(IDC_SHADOW_ANGLE))), "35");
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
}

} // namespace
