// The frame page: each control writes its parameters with the page as
// sender (an edit change all six numbers and the shadow's angle); values
// announced from elsewhere show without a notification; the mode enables
// what it uses; showing the page copies its light angle into the shadow's;
// colours through the real picker, and picks with a high byte change
// nothing.
#include "ChooserScenes.h"

#include "commands/ShadowCommand.h"
#include "platform/win/ColorDialog.h"
#include "ui/toolkit/ColorPickerPopup.h"

#include <gtest/gtest.h>

namespace {

using namespace option_pages_test;
using namespace chooser_scene;
using Page = Counted<CFramePage>;

class FramePageTest : public OptionPagesTest {
public:
  void Open()
  {
    dialog_ = ShowOptionsDialog(MakeStylePages(), 0);
    ASSERT_NE(dialog_, nullptr);
    page_ = &dialog_->PageOf<Page>();
    shadow_ = &dialog_->PageOf<Counted<CShadowPage>>();
    ShowFrame();
  }
  void Show(CPropertyPage* page)
  {
    ASSERT_TRUE(dialog_->sheet.SetActivePage(page));
    Pump();
    page_->Take();
    shadow_->Take();
    preview_.Take();
  }
  void ShowFrame() { Show(page_); }
  void ShowShadow() { Show(shadow_); }
  void TearDown() override
  {
    SetColorDialogHandler({});
    if (dialog_)
      dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
    OptionPagesTest::TearDown();
  }

  HWND Item(int id) const { return ::GetDlgItem(page_->m_hWnd, id); }
  CNumericEdit& Edit(int id) const { return *static_cast<CNumericEdit*>(CWnd::FromHandlePermanent(Item(id))); }
  CNumericEdit& ShadowEdit(int id) const
  {
    return *static_cast<CNumericEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(shadow_->m_hWnd, id)));
  }
  CColorButton& Button() const { return *static_cast<CColorButton*>(CWnd::FromHandlePermanent(Item(IDC_FRAME_COLOR))); }
  // Opens the picker with a click on the colour button.
  CColorPickerPopup* OpenPicker()
  {
    Click(Item(IDC_FRAME_COLOR));
    return dynamic_cast<CColorPickerPopup*>(CWnd::FromHandlePermanent(::GetCapture()));
  }
  static void ClickBox(CColorPickerPopup* popup, int position)
  {
    const RECT box = popup->PositionRect(position);
    POINT at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    ::ClientToScreen(popup->m_hWnd, &at);
    ClickAt(at);
  }
  static ParameterSet& Frame() { return SetOf("FrameCommand"); }
  static ParameterSet& Shadow() { return SetOf("ShadowCommand"); }

  CountingObserver preview_;
  std::unique_ptr<COptionsTestDialog> dialog_;
  Page* page_ = nullptr;
  Counted<CShadowPage>* shadow_ = nullptr;
};

TEST_F(FramePageTest, EachControlWritesItsParametersAsThePage)
{
  struct Row {
    const char* what;
    int mode; // stored before, so that the control is enabled
    std::function<void(FramePageTest&)> act;
    std::vector<std::string> changed;
  };
  const Row rows[] = {
      {"None", 1, [](FramePageTest& t) { Click(t.Item(IDC_FRAME_NONE)); }, {"FrameCommand.Mode"}},
      {"Styled Frame", 0, [](FramePageTest& t) { Click(t.Item(IDC_FRAME_STYLED)); }, {"FrameCommand.Mode"}},
      {"Bevel", 1, [](FramePageTest& t) { Click(t.Item(IDC_FRAME_BEVEL)); }, {"FrameCommand.Mode"}},
      {"width", 1, [](FramePageTest& t) { TypeInto(t.Edit(IDC_FRAME_WIDTH), "7"); }, {"FrameCommand.Width"}},
      {"roundness",
       1,
       [](FramePageTest& t) { TypeInto(t.Edit(IDC_FRAME_ROUNDNESS), "7"); },
       {"FrameCommand.Roundness"}},
      {"thickness",
       2,
       [](FramePageTest& t) { TypeInto(t.Edit(IDC_FRAME_THICKNESS), "7"); },
       {"FrameCommand.FrameThickness"}},
      // The light angle is the shadow's angle too.
      {"light angle",
       2,
       [](FramePageTest& t) { TypeInto(t.Edit(IDC_LIGHT_ANGLE), "7"); },
       {"FrameCommand.LightAngle", "ShadowCommand.ScreenAngle"}},
      {"light altitude",
       1,
       [](FramePageTest& t) { TypeInto(t.Edit(IDC_LIGHT_ALTITUDE), "7"); },
       {"FrameCommand.LightAltitude"}},
      {"3D strength", 1, [](FramePageTest& t) { TypeInto(t.Edit(IDC_3D_STRENGTH), "7"); }, {"FrameCommand.3DStrength"}},
      {"Keep Texture Color",
       1,
       [](FramePageTest& t) { Click(t.Item(IDC_KEEP_TEXTURE_COLOR)); },
       {"FrameCommand.KeepTextureColour"}},
      {"picked colour",
       1,
       [](FramePageTest& t) { t.page_->SendMessage(CPM_PICKCOLOR, RGB(1, 2, 3), 0); },
       {"FrameCommand.FrameColor"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    Frame().At(FrameCommand::kMode)->SetInt(row.mode);
    Open();
    const auto before = StyleValues();
    row.act(*this);
    EXPECT_EQ(ChangedNames(before, StyleValues()), row.changed);
    // The page is the sender: everyone else is told once, the page not.
    EXPECT_EQ(page_->Take(), 0);
    EXPECT_EQ(preview_.Take(), 1);
    dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
}

TEST_F(FramePageTest, AnEditChangeWritesAllSixEditsClamped)
{
  // Stored outside the edits' ranges: the first edit change writes every
  // edit's value, so these come back clamped (as a frame edit change does).
  Frame().At(FrameCommand::kMode)->SetInt(1);
  Frame().At(FrameCommand::kRoundness)->SetInt(5000);
  Frame().At(FrameCommand::kLightAltitude)->SetInt(-9);
  Open();
  TypeInto(Edit(IDC_FRAME_WIDTH), "12");
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kWidth), 12);
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kRoundness), 100);
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kLightAltitude), 1);
}

TEST_F(FramePageTest, ValuesFromElsewhereShowWithoutANotification)
{
  Open();
  ParameterSet& frame = Frame();
  frame.At(FrameCommand::kMode)->SetInt(1);
  frame.At(FrameCommand::kWidth)->SetInt(33);
  frame.At(FrameCommand::kRoundness)->SetInt(44);
  frame.At(FrameCommand::kFrameThickness)->SetInt(55);
  frame.At(FrameCommand::kLightAngle)->SetInt(66);
  frame.At(FrameCommand::kLightAltitude)->SetInt(17);
  frame.At(FrameCommand::k3DStrength)->SetInt(88);
  frame.At(FrameCommand::kFrameColor)->SetColor(RGB(10, 20, 30), true);
  frame.At(FrameCommand::kKeepTextureColour)->SetBool(false, true);
  const auto before = StyleValues();
  Announce();
  EXPECT_EQ(page_->Take(), 1);
  EXPECT_EQ(preview_.Take(), 1) << "the refresh told someone";
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
  EXPECT_EQ(Edit(IDC_FRAME_WIDTH).GetPos(), 33);
  EXPECT_EQ(Edit(IDC_FRAME_ROUNDNESS).GetPos(), 44);
  EXPECT_EQ(Edit(IDC_FRAME_THICKNESS).GetPos(), 55);
  EXPECT_EQ(Edit(IDC_LIGHT_ANGLE).GetPos(), 66);
  EXPECT_EQ(Edit(IDC_LIGHT_ALTITUDE).GetPos(), 17);
  EXPECT_EQ(Edit(IDC_3D_STRENGTH).GetPos(), 88);
  EXPECT_EQ(Button().GetColor(), RGB(10, 20, 30));
  EXPECT_FALSE(IsChecked(Item(IDC_KEEP_TEXTURE_COLOR)));
  EXPECT_TRUE(IsChecked(Item(IDC_FRAME_STYLED)));
  EXPECT_FALSE(IsChecked(Item(IDC_FRAME_BEVEL)));
}

TEST_F(FramePageTest, TheModeEnablesWhatItUses)
{
  const int styledOnly[] = {IDC_TEXTURE_GROUP, IDC_3D_STRENGTH_LABEL,  IDC_TEXTURE_SETTINGS,
                            IDC_3D_STRENGTH,   IDC_KEEP_TEXTURE_COLOR, IDC_FRAME_COLOR};
  const int framed[] = {IDC_FRAME_WIDTH, IDC_FRAME_ROUNDNESS, IDC_FRAME_THICKNESS, IDC_LIGHT_ANGLE, IDC_LIGHT_ALTITUDE};
  struct Row {
    int mode;
    int selected;
    bool styled;
    bool framed;
  };
  // Any mode but 0 and 1 shows as a bevel; only 1 and 2 enable the frame's
  // numbers.
  const Row rows[] = {{0, IDC_FRAME_NONE, false, false},
                      {1, IDC_FRAME_STYLED, true, true},
                      {2, IDC_FRAME_BEVEL, false, true},
                      {7, IDC_FRAME_BEVEL, false, false},
                      {-1, IDC_FRAME_BEVEL, false, false}};
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    Frame().At(FrameCommand::kMode)->SetInt(row.mode);
    Announce();
    for (const int id : {IDC_FRAME_NONE, IDC_FRAME_STYLED, IDC_FRAME_BEVEL}) {
      EXPECT_EQ(IsChecked(Item(id)), id == row.selected) << id;
      EXPECT_TRUE(::IsWindowEnabled(Item(id))) << id;
    }
    for (const int id : styledOnly)
      EXPECT_EQ(::IsWindowEnabled(Item(id)) != FALSE, row.styled) << id;
    for (const int id : framed)
      EXPECT_EQ(::IsWindowEnabled(Item(id)) != FALSE, row.framed) << id;
  }
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kMode), -1) << "a refresh wrote the mode";
  // A click enables at once.
  Frame().At(FrameCommand::kMode)->SetInt(0);
  Announce();
  Click(Item(IDC_FRAME_STYLED));
  for (const int id : styledOnly)
    EXPECT_TRUE(::IsWindowEnabled(Item(id))) << id;
}

TEST_F(FramePageTest, ShowingThePageCopiesItsLightAngleIntoTheShadows)
{
  Frame().At(FrameCommand::kLightAngle)->SetInt(80);
  Shadow().At(ShadowCommand::kScreenAngle)->SetInt(10);
  auto before = StyleValues();
  Open();
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 80);
  EXPECT_EQ(Edit(IDC_LIGHT_ANGLE).GetPos(), 80);
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{"ShadowCommand.ScreenAngle"});

  // The edit already shows the light angle while the shadow's differs: the
  // copy is still made and announced, with the page as sender.
  Show(&dialog_->PageOf<Counted<CResizePage>>());
  Shadow().At(ShadowCommand::kScreenAngle)->SetInt(300);
  before = StyleValues();
  ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
  Pump();
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 80);
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{"ShadowCommand.ScreenAngle"});
  EXPECT_EQ(preview_.Take(), 1);
  EXPECT_EQ(page_->Take(), 0);

  // Both equal already: showing the page tells nobody.
  Show(&dialog_->PageOf<Counted<CResizePage>>());
  ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
  Pump();
  EXPECT_EQ(preview_.Take(), 0);
}

TEST_F(FramePageTest, FrameAndShadowAnglesMoveTogether)
{
  Frame().At(FrameCommand::kMode)->SetInt(1);
  Shadow().At(ShadowCommand::kEnableShadow)->SetBool(true, true);
  Open();
  // Typing 200 on the frame page puts 200 into both.
  TypeInto(Edit(IDC_LIGHT_ANGLE), "200");
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kLightAngle), 200);
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 200);
  // The shadow page shows it once shown.
  ShowShadow();
  EXPECT_EQ(ShadowEdit(IDC_SHADOW_ANGLE).GetPos(), 200);

  // Typed on the shadow page while the frame page's window exists: both
  // parameters, and the frame page's edit catches up when shown, changing
  // nothing else.
  TypeInto(ShadowEdit(IDC_SHADOW_ANGLE), "120");
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kLightAngle), 120);
  EXPECT_EQ(IntOf(Shadow(), ShadowCommand::kScreenAngle), 120);
  const auto before = StyleValues();
  ShowFrame();
  EXPECT_EQ(Edit(IDC_LIGHT_ANGLE).GetPos(), 120);
  EXPECT_EQ(TextOf(InnerEdit(Edit(IDC_LIGHT_ANGLE))), "120");
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
}

TEST_F(FramePageTest, ColoursThroughTheRealPicker)
{
  Frame().At(FrameCommand::kMode)->SetInt(1);
  Frame().At(FrameCommand::kFrameColor)->SetColor(RGB(1, 2, 3), true);
  Open();

  // A box of the table.
  CColorPickerPopup* popup = OpenPicker();
  ASSERT_NE(popup, nullptr) << "no picker opened";
  ClickBox(popup, 0);
  EXPECT_EQ(::GetCapture(), nullptr);
  const COLORREF first = ColorOf(Frame(), FrameCommand::kFrameColor);
  EXPECT_NE(first, RGB(1, 2, 3));
  EXPECT_EQ(Button().GetColor(), first);
  EXPECT_EQ(preview_.Take(), 1);
  EXPECT_EQ(page_->Take(), 0);

  // "More Colors..." answered with a colour.
  COLORREF asked = 0;
  SetColorDialogHandler([&](const ColorDialogRequest& request) -> std::optional<COLORREF> {
    asked = request.initial;
    return RGB(200, 100, 50);
  });
  popup = OpenPicker();
  ASSERT_NE(popup, nullptr);
  ClickBox(popup, kPickerMoreBox);
  Pump();
  EXPECT_EQ(asked, first);
  EXPECT_EQ(ColorOf(Frame(), FrameCommand::kFrameColor), RGB(200, 100, 50));
  EXPECT_EQ(Button().GetColor(), RGB(200, 100, 50));
  EXPECT_EQ(preview_.Take(), 1);

  // Cancelled: nothing written, nobody told.
  SetColorDialogHandler([](const ColorDialogRequest&) -> std::optional<COLORREF> { return std::nullopt; });
  popup = OpenPicker();
  ASSERT_NE(popup, nullptr);
  const auto before = StyleValues();
  ClickBox(popup, kPickerMoreBox);
  Pump();
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
  EXPECT_EQ(Button().GetColor(), RGB(200, 100, 50));
  EXPECT_EQ(preview_.Take(), 0);
}

TEST_F(FramePageTest, PicksWithAHighByteChangeNothing)
{
  Frame().At(FrameCommand::kMode)->SetInt(1);
  Frame().At(FrameCommand::kFrameColor)->SetColor(RGB(1, 2, 3), true);
  Open();
  for (COLORREF pick : {COLORREF{0xFF000000}, COLORREF{0xFFFFFFFF}, COLORREF{0x01000000}}) {
    SCOPED_TRACE(pick);
    const auto before = StyleValues();
    page_->SendMessage(CPM_PICKCOLOR, pick, 0);
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
    EXPECT_EQ(Button().GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(preview_.Take(), 0);
  }
}

} // namespace
