// The mask page: each control writes its parameter with the sender its row
// gives; values announced from elsewhere show without a notification; the
// position buttons need a styled frame, "Enable Mask" and a mask, also after
// a mode change on the frame page; a mask that does not load changes
// nothing; clearing "Enable Mask" empties the preview; the mask popup's
// view settings, a choice applied only when its mask loads, and a popup
// closed without a choice changing only the stored rectangle.
#include "ChooserScenes.h"

#include "model/SettingsSets.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace {

using namespace option_pages_test;
using namespace chooser_scene;
using Page = Counted<CMaskPage>;

// Shows the options dialog with the mask page and counts notifications on two sides: page_ counts
// those that reach the page itself, preview_ those that reach another observer. A test sets
// parameters, calls Open, acts on a control and reads both counts with Take.
class MaskPageTest : public OptionPagesTest {
public:
  void Open()
  {
    dialog_ = ShowPage<CMaskPage>();
    ASSERT_NE(dialog_, nullptr);
    page_ = &dialog_->PageOf<Page>();
    ASSERT_NE(page_->m_hWnd, nullptr);
    // Opening the page may send notifications of its own. Taking both counts here drops them, so a
    // test that expects 0 or 1 counts from its own first input.
    page_->Take();
    preview_.Take();
  }
  void Close()
  {
    // Close runs again from TearDown after a test that has closed the dialog itself, so a missing
    // dialog has to be accepted. page_ points into the dialog and must not be used between Close
    // and the next Open.
    if (dialog_)
      dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
  void TearDown() override
  {
    Close();
    OptionPagesTest::TearDown();
  }

  HWND Item(int id) const { return ::GetDlgItem(page_->m_hWnd, id); }
  // Null when the page has no preview window as well as when the preview holds no picture. Tests
  // compare the pointer itself, so an unchanged result means the same object was kept, not an
  // equal picture loaded again.
  Image* Shown() const { return page_->GetPreview() ? page_->GetPreview()->GetImage() : nullptr; }
  static ParameterSet& Frame() { return SetOf("FrameCommand"); }
  static MaskList& List() { return GetApplicationModel()->GetMaskList(); }
  // The full path, as FindByPath and ShowMaskPreview take it. The parameter holds the form that
  // Stored makes of it, so the two must not be mixed up in comparisons.
  static std::string Mask(int i) { return Environment().ProgramFolder() + "/Masks/mask" + std::to_string(i) + ".jpg"; }
  // Meets all three conditions of the position buttons at once. It writes the parameters without
  // notifying, so a page that is already open shows them only after Announce.
  static void Use(const std::string& stored)
  {
    Frame().At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
    Frame().At(FrameCommand::kEnableMask)->SetBool(true, true);
    Frame().At(FrameCommand::kMaskPathName)->SetString(stored);
  }
  // The four settings are read in the member order of RECT: left, top, right, bottom.
  static RECT StoredRect()
  {
    ParameterSet& s = Settings();
    return RECT{IntOf(s, AppSetting::MaskWndLeft), IntOf(s, AppSetting::MaskWndTop), IntOf(s, AppSetting::MaskWndRight),
                IntOf(s, AppSetting::MaskWndBottom)};
  }

  CountingObserver preview_;
  std::unique_ptr<COptionsTestDialog> dialog_;
  Page* page_ = nullptr;
};

TEST_F(MaskPageTest, EachControlWritesItsParameterWithItsSender)
{
  struct Row {
    const char* what;
    std::string path; // the stored mask
    bool enabled;     // "Enable Mask" before
    int id;
    // Compared as a whole list, so a control that writes a second parameter on the side fails its
    // row.
    std::vector<std::string> changed;
    // A sender is left out of its own notification. 0 here with 1 for the others therefore means
    // that the page named itself as the sender, while 1 and 1 means that it did not.
    int pageTold;   // how often the page itself is told
    int othersTold; // how often the preview's stand-in is
  };
  const std::string mask = Stored(Mask(1));
  const Row rows[] = {
      // With a mask chosen: everyone, the page included.
      {"Enable Mask on", mask, false, IDC_ENABLE_MASK, {"FrameCommand.EnableMask"}, 1, 1},
      {"Enable Mask off", mask, true, IDC_ENABLE_MASK, {"FrameCommand.EnableMask"}, 1, 1},
      // Without one: stored, nobody told.
      {"Enable Mask without a mask", "", false, IDC_ENABLE_MASK, {"FrameCommand.EnableMask"}, 0, 0},
      {"Outside Frame", mask, true, IDC_MASK_OUTSIDE, {"FrameCommand.MaskPosition"}, 0, 1},
      {"Randomize Orientation", mask, true, IDC_MASK_RANDOMIZE, {"FrameCommand.Randomize"}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    Use(row.path);
    // This has to follow Use, which switches "Enable Mask" on whatever the row asks for.
    Frame().At(FrameCommand::kEnableMask)->SetBool(row.enabled, true);
    Open();
    // Taken after Open, so a value written while the page opens is not charged to the click.
    const auto before = StyleValues();
    Click(Item(row.id));
    EXPECT_EQ(ChangedNames(before, StyleValues()), row.changed);
    EXPECT_EQ(page_->Take(), row.pageTold);
    EXPECT_EQ(preview_.Take(), row.othersTold);
    Close();
  }
  // "Inside Frame" back from outside.
  ResetModel();
  Use(mask);
  // Position 1 is outside the frame. Starting from 0, the check for 0 below would pass even if the
  // click did nothing.
  Frame().At(FrameCommand::kMaskPosition)->SetInt(1);
  Open();
  Click(Item(IDC_MASK_INSIDE));
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kMaskPosition), 0);
  EXPECT_EQ(page_->Take(), 0);
  EXPECT_EQ(preview_.Take(), 1);
}

TEST_F(MaskPageTest, ValuesFromElsewhereShowWithoutANotification)
{
  // The page is opened before the parameters change, so its controls can show the new values only
  // by reacting to the announcement.
  Open();
  Use(Stored(Mask(2)));
  Frame().At(FrameCommand::kMaskPosition)->SetInt(1);
  Frame().At(FrameCommand::kRandomize)->SetBool(true, true);
  const auto before = StyleValues();
  Announce();
  // Exactly the one notification that Announce sends. A page that answered it by notifying in turn
  // while setting its check boxes would raise this count.
  EXPECT_EQ(preview_.Take(), 1);
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
  EXPECT_TRUE(IsChecked(Item(IDC_ENABLE_MASK)));
  EXPECT_FALSE(IsChecked(Item(IDC_MASK_INSIDE)));
  EXPECT_TRUE(IsChecked(Item(IDC_MASK_OUTSIDE)));
  EXPECT_TRUE(IsChecked(Item(IDC_MASK_RANDOMIZE)));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDC_MASK_LOAD)));
  ASSERT_NE(Shown(), nullptr);
  // The preview's client size, grey.
  RECT client{};
  page_->GetPreview()->GetClientRect(&client);
  EXPECT_EQ(Shown()->GetWidth(), client.right);
  EXPECT_EQ(Shown()->GetHeight(), client.bottom);
}

TEST_F(MaskPageTest, PositionButtonsNeedAStyledFrameAMaskInUseAndAMask)
{
  struct Row {
    int mode;
    bool enabled;
    bool path;
    bool usable;
  };
  // The first row meets all three conditions and every other row breaks exactly one: the mode with
  // 0, 2 and 7, then the check box, then the path. A rule that forgets a condition thus fails in
  // at least one row.
  const Row rows[] = {{1, true, true, true},   {0, true, true, false},  {2, true, true, false},
                      {1, false, true, false}, {1, true, false, false}, {7, true, true, false}};
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.mode << row.enabled << row.path);
    Frame().At(FrameCommand::kMode)->SetInt(row.mode);
    Frame().At(FrameCommand::kEnableMask)->SetBool(row.enabled, true);
    Frame().At(FrameCommand::kMaskPathName)->SetString(row.path ? Stored(Mask(0)) : "");
    Announce();
    EXPECT_EQ(::IsWindowEnabled(Item(IDC_MASK_INSIDE)) != FALSE, row.usable);
    EXPECT_EQ(::IsWindowEnabled(Item(IDC_MASK_OUTSIDE)) != FALSE, row.usable);
    // The load button follows "Enable Mask" alone. In the row with mode 0 it is usable although
    // both position buttons are not, and without a path it must stay usable so that a mask can be
    // chosen.
    EXPECT_EQ(::IsWindowEnabled(Item(IDC_MASK_LOAD)) != FALSE, row.enabled);
  }

  // A mode change on the frame page shows once the mask page is shown again.
  Use(Stored(Mask(0)));
  Announce();
  CFramePage& frame = FramePageOf(*dialog_);
  ASSERT_TRUE(dialog_->sheet.SetActivePage(&frame));
  Pump();
  Click(::GetDlgItem(frame.m_hWnd, IDC_FRAME_BEVEL));
  EXPECT_EQ(IntOf(Frame(), FrameCommand::kMode), FrameCommand::kModeBevel);
  ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
  Pump();
  EXPECT_FALSE(::IsWindowEnabled(Item(IDC_MASK_INSIDE)));
  // The way back to the styled frame shows that the buttons recover and were not just left
  // disabled.
  ASSERT_TRUE(dialog_->sheet.SetActivePage(&frame));
  Pump();
  Click(::GetDlgItem(frame.m_hWnd, IDC_FRAME_STYLED));
  ASSERT_TRUE(dialog_->sheet.SetActivePage(page_));
  Pump();
  EXPECT_TRUE(::IsWindowEnabled(Item(IDC_MASK_INSIDE)));
}

TEST_F(MaskPageTest, AMaskThatDoesNotLoadChangesNothing)
{
  FilesInProgramFolder files;
  const std::string folder = Environment().ProgramFolder() + "/Masks/afolder.png";
  std::filesystem::create_directories(files.Keep(folder));
  const std::string fifo = files.Keep(Environment().ProgramFolder() + "/fifo.png");
  // Opening a fifo for reading normally waits until a writer appears, so a loader that simply
  // opened this path would hang the test rather than fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string corrupt = files.Keep(Environment().ProgramFolder() + "/corrupt.png");
  {
    std::ofstream out(corrupt, std::ios::binary);
    // The text starts with the PNG signature, so a look at the first bytes accepts the file and
    // the damage shows only when the picture is decoded.
    out << "\x89PNG\r\n\x1a\n not a picture";
  }
  Use(Stored(Mask(3)));
  Open();
  Image* before = Shown();
  ASSERT_NE(before, nullptr);
  for (const std::string& path :
       {std::string(), folder, fifo, corrupt, Environment().ProgramFolder() + "/missing.png"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(page_->ShowMaskPreview(path), 0);
    EXPECT_EQ(Shown(), before);
  }
  // The return value is 1 for a mask that loads, against 0 for the paths above.
  EXPECT_EQ(page_->ShowMaskPreview(Mask(4)), 1);
  EXPECT_NE(Shown(), nullptr);

  // Stored as such and announced: the page opens and keeps what it shows.
  for (const std::string& path : {folder, fifo, corrupt}) {
    SCOPED_TRACE(path);
    Image* shown = Shown();
    Frame().At(FrameCommand::kMaskPathName)->SetString(path);
    Announce();
    EXPECT_EQ(Shown(), shown);
    // The path stays in the parameter even though it cannot be shown. The page must not put back
    // the path of the picture it still displays.
    EXPECT_EQ(StringOf(Frame(), FrameCommand::kMaskPathName), path);
  }
}

TEST_F(MaskPageTest, ClearingEnableMaskEmptiesThePreview)
{
  Use(Stored(Mask(1)));
  Open();
  ASSERT_NE(Shown(), nullptr);
  Click(Item(IDC_ENABLE_MASK));
  EXPECT_FALSE(BoolOf(Frame(), FrameCommand::kEnableMask));
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_FALSE(::IsWindowEnabled(Item(IDC_MASK_LOAD)));
  // Checking it again shows the stored mask.
  Click(Item(IDC_ENABLE_MASK));
  // Clearing the box dropped the picture but not the stored path, which is why no new choice is
  // needed here.
  EXPECT_NE(Shown(), nullptr);
  // Cleared elsewhere and announced: empty too.
  Frame().At(FrameCommand::kEnableMask)->SetBool(false, true);
  Announce();
  EXPECT_EQ(Shown(), nullptr);
}

TEST_F(MaskPageTest, ThePopupShowsTheMasksWithTheCurrentOneSelected)
{
  Use(Stored(Mask(2)));
  Open();
  CThumbnailPopup* popup = OpenMaskPopup(*page_);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->GetModel(), &List());
  EXPECT_EQ(popup->NormalFillColor, COLORREF{0});
  // COLORREF holds blue, green and red from the high byte to the low one, so 0x804040 is red 64,
  // green 64, blue 128.
  EXPECT_EQ(popup->SelectedFillColor, COLORREF{0x804040});
  EXPECT_TRUE(popup->TintSelection);
  EXPECT_FALSE(popup->MultiSelect);
  const int current = List().FindByPath(Mask(2));
  ASSERT_GE(current, 0);
  EXPECT_EQ(popup->GetSelection(), std::set<int>{current});
  // Being selected is not enough: the list must also be scrolled so that the current mask can be
  // seen.
  EXPECT_TRUE(popup->IsCellVisible(current));
  EXPECT_EQ(preview_.Take(), 0);
  Key(VK_ESCAPE);
}

TEST_F(MaskPageTest, AChoiceIsAppliedOnlyWhenItsMaskLoads)
{
  FilesInProgramFolder files;
  const std::string broken = files.Keep(Environment().ProgramFolder() + "/Masks/broken.jpg");
  Use(Stored(Mask(0)));
  Open();
  // A file the loader read before it was spoiled: listed, but it no longer
  // loads when chosen.
  std::filesystem::copy_file(Mask(5), broken);
  CThumbnailPopup* popup = OpenMaskPopup(*page_);
  ASSERT_NE(popup, nullptr);
  // The loader has to finish while the file is still intact. Spoiling it earlier could keep it out
  // of the list, and there would be no cell to click.
  WaitForLoader(List());
  const int bad = List().FindByPath(broken);
  ASSERT_GE(bad, 0);
  {
    std::ofstream out(broken, std::ios::binary | std::ios::trunc);
    out << "spoiled";
  }
  Image* shown = Shown();
  auto before = StyleValues();
  // The user is told which mask did not take, and why.
  std::vector<std::string> boxes;
  // The handler refers to the local list of texts, so the former handler must be put back before
  // this test returns. An ASSERT between here and that call could leave early and keep a handler
  // whose list is gone.
  const MessageBoxHandler guard = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return IDOK;
  });
  ClickAt(CellCentre(*popup, bad));
  Pump();
  SetMessageBoxHandler(guard);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cannot read broken.jpg: The picture is damaged"});
  EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
  EXPECT_EQ(Shown(), shown);
  EXPECT_EQ(preview_.Take(), 0);

  // A good one: stored in its program-folder form, everyone else told.
  popup = OpenMaskPopup(*page_);
  ASSERT_NE(popup, nullptr);
  WaitForLoader(List());
  // The index is looked up again for the reopened popup instead of relying on the earlier state of
  // the list.
  const int good = List().FindByPath(Mask(4));
  ASSERT_GE(good, 0);
  before = StyleValues();
  ClickAt(CellCentre(*popup, good));
  Pump();
  EXPECT_EQ(StringOf(Frame(), FrameCommand::kMaskPathName), Stored(Mask(4)));
  EXPECT_NE(Shown(), shown);
  EXPECT_EQ(preview_.Take(), 1);
  EXPECT_EQ(page_->Take(), 0);
}

TEST_F(MaskPageTest, ClosingWithoutAChoiceKeepsOnlyTheRectangle)
{
  Use(Stored(Mask(0)));
  Open();
  struct Road {
    const char* what;
    std::function<void(MaskPageTest&)> close;
  };
  const Road roads[] = {
      {"Escape", [](MaskPageTest&) { Key(VK_ESCAPE); }},
      {"a click elsewhere",
       [](MaskPageTest& t) { ClickAt(CentreOf(::GetDlgItem(t.dialog_->m_hWnd, kStyleNameEdit))); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    CThumbnailPopup* popup = OpenMaskPopup(*page_);
    ASSERT_NE(popup, nullptr);
    // The handle is copied because the popup object may not be used once it is closed, while
    // IsWindow can still be asked about the handle.
    HWND frame = popup->GetFrame().m_hWnd;
    const RECT moved{250, 200, 250 + 420, 200 + 260};
    ::MoveWindow(frame, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top, TRUE);
    Pump();
    // The rectangle is read back rather than taken from the one requested, since a window may
    // adjust a size it is given.
    RECT expected{};
    ::GetWindowRect(frame, &expected);
    Image* shown = Shown();
    const auto before = StyleValues();
    const auto settings = ValuesOf(Settings());
    road.close(*this);
    Pump();
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(preview_.Take(), 0);
    const RECT stored = StoredRect();
    EXPECT_EQ(stored.left, expected.left);
    EXPECT_EQ(stored.top, expected.top);
    EXPECT_EQ(stored.right, expected.right);
    EXPECT_EQ(stored.bottom, expected.bottom);
    // All four edges must differ from what was stored before, and no other setting may change.
    EXPECT_EQ(ChangedBetween(settings, ValuesOf(Settings())).size(), 4U);
    // The next opening is placed there.
    popup = OpenMaskPopup(*page_);
    ASSERT_NE(popup, nullptr);
    RECT placed{};
    ::GetWindowRect(popup->GetFrame().m_hWnd, &placed);
    EXPECT_EQ(placed.left, expected.left);
    EXPECT_EQ(placed.top, expected.top);
    // The popup is closed before the zeroes are written, because closing stores its rectangle
    // again and would overwrite them.
    Key(VK_ESCAPE);
    Pump();
    // The next road moves its popup to the same place. Without the zeroes the stored edges would
    // already be equal, and the count of changed settings would be 0 instead of 4.
    for (const int id :
         {AppSetting::MaskWndTop, AppSetting::MaskWndLeft, AppSetting::MaskWndRight, AppSetting::MaskWndBottom})
      Settings().At(id)->SetInt(0);
  }
}

} // namespace
