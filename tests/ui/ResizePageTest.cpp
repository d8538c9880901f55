// The resize page: each control writes its parameter (and no other) and
// tells the observers with the sender its row gives; values announced from
// elsewhere show without a notification; the mode table enables the edits;
// stored modes outside the list, typing the stored value and a preset that
// changes only "Sharpen".
#include "StylePages.h"

#include "commands/ResizeCommand.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

namespace {

using namespace option_pages_test;
using Page = Counted<CResizePage>;

class ResizePageTest : public OptionPagesTest {
public:
  void Open()
  {
    dialog_ = ShowOptionsDialog(MakeStylePages(), 0);
    ASSERT_NE(dialog_, nullptr);
    page_ = &dialog_->PageOf<Page>();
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
  CNumericEdit& Edit(int id) const { return *static_cast<CNumericEdit*>(CWnd::FromHandlePermanent(Item(id))); }
  static ParameterSet& Resize() { return SetOf("ResizeCommand"); }
  void Store(int index, int value) { Resize().At(index)->SetInt(value); }

  CountingObserver preview_;
  std::unique_ptr<COptionsTestDialog> dialog_;
  Page* page_ = nullptr;
};

TEST_F(ResizePageTest, EachControlWritesItsParameterWithItsSender)
{
  struct Row {
    const char* what;
    int mode; // stored before, so the control is enabled
    std::function<void(ResizePageTest&)> act;
    int index;      // the parameter written
    int expected;   // its value afterwards
    bool pageSends; // the page itself is the sender (not told)
  };
  const Row rows[] = {
      {"Enable Resize", 0, [](ResizePageTest& t) { Click(t.Item(IDC_ENABLE_RESIZE)); }, ResizeCommand::kEnableResize, 0,
       false},
      {"width", 0, [](ResizePageTest& t) { TypeInto(t.Edit(IDC_RESIZE_WIDTH), "5"); }, ResizeCommand::kThumbnailWidth,
       5, true},
      {"height", 1, [](ResizePageTest& t) { TypeInto(t.Edit(IDC_RESIZE_HEIGHT), "7"); },
       ResizeCommand::kThumbnailHeight, 7, true},
      {"percents", 4, [](ResizePageTest& t) { TypeInto(t.Edit(IDC_RESIZE_PERCENTS), "9"); }, ResizeCommand::kPercents,
       9, true},
      {"mode list", 2, [](ResizePageTest& t) { StepList(t.Item(IDC_RESIZE_MODE), 1); }, ResizeCommand::kResizeMode, 3,
       false},
      {"mode list back to Fit", 1, [](ResizePageTest& t) { StepList(t.Item(IDC_RESIZE_MODE), -1); },
       ResizeCommand::kResizeMode, 0, false},
      {"Sharpen", 0, [](ResizePageTest& t) { Click(t.Item(IDC_SHARPEN)); }, ResizeCommand::kSharpen, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    Store(ResizeCommand::kResizeMode, row.mode);
    Open();
    Announce();
    page_->Take();
    preview_.Take();
    const auto before = StyleValues();

    row.act(*this);
    EXPECT_EQ(IntOf(Resize(), row.index), row.expected);
    EXPECT_EQ(ChangedNames(before, StyleValues()),
              std::vector<std::string>{"ResizeCommand." + Resize().At(row.index)->GetName()});
    EXPECT_EQ(preview_.Take(), 1);
    EXPECT_EQ(page_->Take(), row.pageSends ? 0 : 1);
    dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
}

TEST_F(ResizePageTest, ValuesFromElsewhereShowWithoutANotification)
{
  Open();
  HWND list = Item(IDC_RESIZE_MODE);
  Store(ResizeCommand::kThumbnailWidth, 1024);
  Store(ResizeCommand::kThumbnailHeight, 768);
  Store(ResizeCommand::kPercents, 250);
  Store(ResizeCommand::kResizeMode, 6);
  Resize().At(ResizeCommand::kSharpen)->SetBool(true, true);
  Resize().At(ResizeCommand::kEnableResize)->SetBool(false, true);
  const auto before = StyleValues();
  Announce();
  // The announcement itself, and nothing the page sent.
  EXPECT_EQ(preview_.Take(), 1);
  EXPECT_EQ(page_->Take(), 1);
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
  EXPECT_EQ(Edit(IDC_RESIZE_WIDTH).GetPos(), 1024);
  EXPECT_EQ(TextOf(InnerEdit(Edit(IDC_RESIZE_WIDTH))), "1024");
  EXPECT_EQ(Edit(IDC_RESIZE_HEIGHT).GetPos(), 768);
  EXPECT_EQ(Edit(IDC_RESIZE_PERCENTS).GetPos(), 250);
  EXPECT_EQ(::SendMessage(list, CB_GETCURSEL, 0, 0), 6);
  EXPECT_TRUE(IsChecked(Item(IDC_SHARPEN)));
  EXPECT_FALSE(IsChecked(Item(IDC_ENABLE_RESIZE)));

  // A preset that changes only "Sharpen" shows at the next refresh.
  Resize().At(ResizeCommand::kSharpen)->SetBool(false, true);
  Announce();
  EXPECT_FALSE(IsChecked(Item(IDC_SHARPEN)));
  EXPECT_EQ(Edit(IDC_RESIZE_WIDTH).GetPos(), 1024);
  EXPECT_EQ(preview_.Take(), 1);
}

TEST_F(ResizePageTest, ModeTableEnablesTheEdits)
{
  struct Uses {
    bool width, height, percents;
  };
  const Uses table[8] = {{true, true, false},  {false, true, false}, {true, false, false}, {true, true, false},
                         {false, false, true}, {true, true, false},  {true, true, false},  {true, true, false}};
  Open();
  for (int mode = 0; mode < 8; ++mode) {
    for (bool enabled : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (enabled ? " on" : " off"));
      Store(ResizeCommand::kResizeMode, mode);
      Resize().At(ResizeCommand::kEnableResize)->SetBool(enabled, true);
      Announce();
      EXPECT_EQ(::SendMessage(Item(IDC_RESIZE_MODE), CB_GETCURSEL, 0, 0), mode);
      EXPECT_EQ(::IsWindowEnabled(Item(IDC_RESIZE_WIDTH)) != FALSE, table[mode].width && enabled);
      EXPECT_EQ(::IsWindowEnabled(Item(IDC_RESIZE_HEIGHT)) != FALSE, table[mode].height && enabled);
      EXPECT_EQ(::IsWindowEnabled(Item(IDC_RESIZE_PERCENTS)) != FALSE, table[mode].percents && enabled);
      EXPECT_EQ(::IsWindowEnabled(Item(IDC_RESIZE_MODE)) != FALSE, enabled);
      EXPECT_EQ(::IsWindowEnabled(Item(IDC_SHARPEN)) != FALSE, enabled);
      EXPECT_EQ(IsChecked(Item(IDC_ENABLE_RESIZE)), enabled);
    }
  }
  // Choosing "Percents" in the list disables width and height at once.
  Resize().At(ResizeCommand::kEnableResize)->SetBool(true, true);
  Store(ResizeCommand::kResizeMode, 3);
  Announce();
  StepList(Item(IDC_RESIZE_MODE), 1);
  EXPECT_EQ(IntOf(Resize(), ResizeCommand::kResizeMode), 4);
  EXPECT_FALSE(::IsWindowEnabled(Item(IDC_RESIZE_WIDTH)));
  EXPECT_FALSE(::IsWindowEnabled(Item(IDC_RESIZE_HEIGHT)));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDC_RESIZE_PERCENTS)));
}

TEST_F(ResizePageTest, StoredModesOutsideTheListLeaveListAndEdits)
{
  // 8 is the command's fit-or-stretch, reached only through stored values.
  for (int stored : {8, 9, -1}) {
    SCOPED_TRACE(stored);
    Store(ResizeCommand::kResizeMode, 4);
    Resize().At(ResizeCommand::kEnableResize)->SetBool(true, true);
    Open();
    Store(ResizeCommand::kResizeMode, stored);
    const auto before = StyleValues();
    Announce();
    EXPECT_EQ(::SendMessage(Item(IDC_RESIZE_MODE), CB_GETCURSEL, 0, 0), 4);
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_RESIZE_WIDTH)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_RESIZE_HEIGHT)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_RESIZE_PERCENTS)));
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
    // Choosing the entry the list still shows is a change of mode.
    preview_.Take();
    page_->Take();
    StepList(Item(IDC_RESIZE_MODE), -1);
    StepList(Item(IDC_RESIZE_MODE), 1);
    EXPECT_EQ(IntOf(Resize(), ResizeCommand::kResizeMode), 4);
    dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
}

TEST_F(ResizePageTest, TypingTheStoredValueNotifiesNothing)
{
  Store(ResizeCommand::kThumbnailWidth, 5);
  Open();
  TypeInto(Edit(IDC_RESIZE_WIDTH), "5");
  EXPECT_EQ(preview_.Take(), 0);
  EXPECT_EQ(IntOf(Resize(), ResizeCommand::kThumbnailWidth), 5);
  // A different value is one notification per keystroke that changes it.
  TypeInto(Edit(IDC_RESIZE_WIDTH), "64");
  EXPECT_EQ(IntOf(Resize(), ResizeCommand::kThumbnailWidth), 64);
  EXPECT_EQ(preview_.Take(), 2);
  EXPECT_EQ(page_->Take(), 0);
}

// Typed past the maximum (4096), the width is the maximum in the style and
// the field shows it once the focus leaves; the style never keeps a value
// typed on the way.
TEST_F(ResizePageTest, WidthTypedPastTheMaximumIsTheMaximum)
{
  const struct {
    const char* typed;
    int stored;        // in the style while the text stands
    const char* shown; // once the focus has left
  } cases[] = {
      {"4999", 4096, "4096"}, {"20000", 4096, "4096"}, {"99999", 4096, "4096"},
      {"4096", 4096, "4096"}, {"640", 640, "640"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Store(ResizeCommand::kThumbnailWidth, 1024);
    Open();
    TypeInto(Edit(IDC_RESIZE_WIDTH), c.typed);
    EXPECT_EQ(IntOf(Resize(), ResizeCommand::kThumbnailWidth), c.stored);
    EXPECT_EQ(Edit(IDC_RESIZE_WIDTH).GetPos(), c.stored);
    EXPECT_EQ(TextOf(InnerEdit(Edit(IDC_RESIZE_WIDTH))), c.typed);
    ::SetFocus(Item(IDC_SHARPEN));
    Pump();
    EXPECT_EQ(TextOf(InnerEdit(Edit(IDC_RESIZE_WIDTH))), c.shown);
    EXPECT_EQ(IntOf(Resize(), ResizeCommand::kThumbnailWidth), c.stored);
    dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
}

} // namespace
