// The background colour page: the colour picked through the real picker and
// "Transparent Background" write their parameters with the page as sender;
// values announced from elsewhere show without a notification; the colour
// button is enabled exactly when the background is not transparent and
// keeps showing the stored colour; picks whose colour has a high byte (the
// pick-from-screen box before a sample, a sample off the screen) change
// nothing.
#include "StylePages.h"

#include "commands/FlattenCommand.h"
#include "resources/ResourceIds.h"
#include "ui/toolkit/ColorPickerPopup.h"

#include <gtest/gtest.h>

namespace {

using namespace option_pages_test;
using Page = Counted<CBackgroundPage>;

class BackgroundPageTest : public OptionPagesTest {
public:
  void Open()
  {
    dialog_ = ShowOptionsDialog(MakeStylePages(), 0);
    ASSERT_NE(dialog_, nullptr);
    page_ = &dialog_->PageOf<Page>();
    ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
    Pump();
    ASSERT_NE(page_->m_hWnd, nullptr);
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
  CColorButton& Button() const
  {
    return *static_cast<CColorButton*>(CWnd::FromHandlePermanent(Item(IDC_BACKGROUND_COLOR)));
  }
  // Opens the picker with a click on the colour button and clicks the
  // table's colour `index`.
  void PickFromTable(int index)
  {
    Click(Item(IDC_BACKGROUND_COLOR));
    auto* popup = dynamic_cast<CColorPickerPopup*>(CWnd::FromHandlePermanent(::GetCapture()));
    ASSERT_NE(popup, nullptr) << "no picker opened";
    const RECT box = popup->PositionRect(index);
    POINT at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    ::ClientToScreen(popup->m_hWnd, &at);
    ClickAt(at);
    EXPECT_EQ(::GetCapture(), nullptr);
  }
  static ParameterSet& Flatten() { return SetOf("FlattenCommand"); }

  CountingObserver preview_;
  std::unique_ptr<COptionsTestDialog> dialog_;
  Page* page_ = nullptr;
};

TEST_F(BackgroundPageTest, EachControlWritesItsParameterAsThePage)
{
  struct Row {
    const char* what;
    std::function<void(BackgroundPageTest&)> act;
    const char* changed;
  };
  const Row rows[] = {
      {"colour from the picker", [](BackgroundPageTest& t) { t.PickFromTable(16); }, "FlattenCommand.BackgroundColor"},
      {"Transparent Background", [](BackgroundPageTest& t) { Click(t.Item(IDC_TRANSPARENT_BACKGROUND)); },
       "FlattenCommand.Transparent"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    Open();
    const auto before = StyleValues();
    row.act(*this);
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{row.changed});
    // The preview hears of it; the page, which sent it, is not re-read.
    EXPECT_EQ(preview_.Take(), 1);
    EXPECT_EQ(page_->Take(), 0);
    dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
}

TEST_F(BackgroundPageTest, PickedColourShowsAndTransparencyDisablesTheButton)
{
  Open();
  PickFromTable(16);
  EXPECT_EQ(ColorOf(Flatten(), FlattenCommand::kBackgroundColor), RGB(255, 0, 0));
  EXPECT_EQ(Button().GetColor(), RGB(255, 0, 0));

  Click(Item(IDC_TRANSPARENT_BACKGROUND));
  EXPECT_TRUE(BoolOf(Flatten(), FlattenCommand::kTransparent));
  EXPECT_FALSE(::IsWindowEnabled(Item(IDC_BACKGROUND_COLOR)));
  EXPECT_EQ(Button().GetColor(), RGB(255, 0, 0));
  Click(Item(IDC_TRANSPARENT_BACKGROUND));
  EXPECT_FALSE(BoolOf(Flatten(), FlattenCommand::kTransparent));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDC_BACKGROUND_COLOR)));
}

TEST_F(BackgroundPageTest, ValuesFromElsewhereShowWithoutANotification)
{
  Open();
  for (bool transparent : {true, false}) {
    SCOPED_TRACE(transparent);
    const COLORREF colour = transparent ? RGB(10, 20, 30) : RGB(200, 100, 50);
    Flatten().At(FlattenCommand::kBackgroundColor)->SetColor(colour, true);
    Flatten().At(FlattenCommand::kTransparent)->SetBool(transparent, true);
    const auto before = StyleValues();
    Announce();
    EXPECT_EQ(preview_.Take(), 1);
    EXPECT_EQ(page_->Take(), 1);
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
    EXPECT_EQ(Button().GetColor(), colour);
    EXPECT_EQ(IsChecked(Item(IDC_TRANSPARENT_BACKGROUND)), transparent);
    EXPECT_EQ(::IsWindowEnabled(Item(IDC_BACKGROUND_COLOR)) != FALSE, !transparent);
  }
}

TEST_F(BackgroundPageTest, PicksWithAHighByteChangeNothing)
{
  Flatten().At(FlattenCommand::kBackgroundColor)->SetColor(RGB(1, 2, 3), true);
  Open();
  for (COLORREF pick : {COLORREF{0xFF000000}, COLORREF{0xFFFFFFFF}, COLORREF{0x01000000}}) {
    SCOPED_TRACE(pick);
    const auto before = StyleValues();
    page_->SendMessage(CPM_PICKCOLOR, pick, 0);
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
    EXPECT_EQ(Button().GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(preview_.Take(), 0);
  }
  // Through the picker: Enter on the pick-from-screen box before the
  // eyedropper sampled anything.
  Click(Item(IDC_BACKGROUND_COLOR));
  ASSERT_NE(dynamic_cast<CColorPickerPopup*>(CWnd::FromHandlePermanent(::GetCapture())), nullptr);
  Key(VK_LEFT);
  Key(VK_RETURN);
  EXPECT_EQ(::GetCapture(), nullptr) << "the picker is still open";
  EXPECT_EQ(ColorOf(Flatten(), FlattenCommand::kBackgroundColor), RGB(1, 2, 3));
  EXPECT_EQ(Button().GetColor(), RGB(1, 2, 3));
  EXPECT_EQ(preview_.Take(), 0);

  // A plain colour from the same message is taken.
  page_->SendMessage(CPM_PICKCOLOR, RGB(9, 8, 7), 0);
  EXPECT_EQ(ColorOf(Flatten(), FlattenCommand::kBackgroundColor), RGB(9, 8, 7));
  EXPECT_EQ(preview_.Take(), 1);
}

} // namespace
