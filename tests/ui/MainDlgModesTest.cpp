// The two work modes and the system menu: which button and pages each mode
// shows, the flatten values gallery mode forces and gives back, and the
// system menu's items and commands.
#include "MainDlgTestSupport.h"

#include "commands/FlattenCommand.h"
#include "platform/win/Menus.h"
#include "ui/toolkit/XpMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace main_dlg_test;

// Counts the preview refreshes a mode switch asks for.
class RefreshCountingMainDlg : public CMainDlg {
public:
  // The base handler is not called, so a switch is counted without the work the base class would
  // do. The tests compare the count exactly, so a switch that asks for two refreshes fails as
  // surely as one that asks for none.
  int OnStyleChanged() override
  {
    ++refreshes;
    return 0;
  }
  int refreshes = 0;
};

struct Flatten {
  COLORREF colour;
  bool transparent;
};

// Reads the live style held by the model, not the registry, so in gallery mode it returns the
// forced values and after the switch back the user's.
Flatten ReadFlatten()
{
  ParameterSet* set = Model().GetStyle().Find("FlattenCommand");
  Flatten f{};
  set->At(FlattenCommand::kBackgroundColor)->GetColor(&f.colour);
  set->At(FlattenCommand::kTransparent)->GetBool(&f.transparent);
  return f;
}

void WriteFlatten(Flatten f)
{
  ParameterSet* set = Model().GetStyle().Find("FlattenCommand");
  set->At(FlattenCommand::kBackgroundColor)->SetColor(f.colour, true);
  set->At(FlattenCommand::kTransparent)->SetBool(f.transparent, true);
}

// The system menu's command ids after it was made ready to open.
std::vector<UINT> SystemMenuAsOpened(MainDialog& dialog)
{
  HMENU menu = ::GetSystemMenu(dialog.Window(), FALSE);
  // Stands in for opening the menu, which would start a modal menu loop and block the test. The
  // high word TRUE marks the popup as the window's system menu, and the handler has filled it by
  // the time SendMessage returns.
  dialog->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), static_cast<LPARAM>(MAKELONG(0, TRUE)));
  std::vector<UINT> ids;
  // A separator has the id 0 and is kept, so an index into the result is also the item's position
  // in the menu.
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
    ids.push_back(::GetMenuItemID(menu, i));
  return ids;
}

// The item's text: the menu is drawn by the program, which keeps the texts.
std::string MenuText(MainDialog&, UINT id)
{
  CString text;
  if (!CXpMenu::FindText(nullptr, id, &text))
    return {};
  return std::string(text);
}

bool Showing(MainDialog& dialog, int id)
{
  // IsWindowVisible also looks at the parents, so TRUE needs the dialog itself to be on screen,
  // not only the control's own visible style.
  return ::IsWindowVisible(dialog.Control(id)) != FALSE;
}

void SysCommand(MainDialog& dialog, UINT id)
{
  dialog->SendMessage(WM_SYSCOMMAND, id, 0);
}

class MainDlgModesTest : public MainDlgTest {};

// The steps run on one dialog and build on each other. The "opened again" steps send no command:
// they prepare the menu a second time in the same mode, where items added again instead of
// replaced would give a count of 2.
TEST_F(MainDlgModesTest, SystemMenuItemsFollowTheMode)
{
  MainDialog dialog;
  struct Step {
    const char* what;
    UINT command;  // 0: none
    bool gallery;
  } steps[] = {
      {"at first", 0, false},       {"opened again", 0, false}, {"to gallery", CMainDlg::kSysGalleryMode, true},
      {"opened again", 0, true},    {"to batch", CMainDlg::kSysBatchMode, false},
      {"to gallery, a system bit set", CMainDlg::kSysGalleryMode | 0x3, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Windows uses the low four bits of a WM_SYSCOMMAND id for itself, so the dialog has to mask
    // them off before comparing. The last step sets two of them and must still reach gallery mode.
    if (step.command)
      SysCommand(dialog, step.command);
    EXPECT_EQ(dialog->IsGalleryMode(), step.gallery);
    const std::vector<UINT> ids = SystemMenuAsOpened(dialog);
    auto count = [&](UINT id) { return std::count(ids.begin(), ids.end(), id); };
    // Stops before the end-relative lookups below, which would read outside the vector if the menu
    // were nearly empty.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(count(CMainDlg::kSysAbout), 1);
    if (step.gallery) {
      EXPECT_EQ(count(CMainDlg::kSysGalleryMode), 0);
      EXPECT_EQ(count(CMainDlg::kSysBatchMode), 1);
      EXPECT_EQ(count(CMainDlg::kSysLoadGalleryProject), 1);
      EXPECT_EQ(ids[ids.size() - 2], CMainDlg::kSysLoadGalleryProject);
      EXPECT_EQ(ids.back(), CMainDlg::kSysBatchMode);
      EXPECT_EQ(MenuText(dialog, CMainDlg::kSysLoadGalleryProject), "Load Gallery Project...");
      EXPECT_EQ(MenuText(dialog, CMainDlg::kSysBatchMode), "Switch to Batch Mode");
    } else {
      EXPECT_EQ(count(CMainDlg::kSysGalleryMode), 1);
      EXPECT_EQ(count(CMainDlg::kSysBatchMode), 0);
      EXPECT_EQ(count(CMainDlg::kSysLoadGalleryProject), 0);
      EXPECT_EQ(ids.back(), CMainDlg::kSysGalleryMode);
      EXPECT_EQ(MenuText(dialog, CMainDlg::kSysGalleryMode), "Switch to Gallery Mode");
    }
  }
}

// Follows one round trip: user values in, gallery values forced, user values back. The user's
// colour and flag both differ from the forced white and opaque, so a switch that changes nothing
// cannot pass.
TEST_F(MainDlgModesTest, GalleryModeAndBackRestoreTheUsersFlatten)
{
  auto owned = std::make_unique<RefreshCountingMainDlg>();
  // The dialog wrapper takes over the object, so a plain pointer is kept for reading the count; it
  // is good only while the wrapper lives.
  RefreshCountingMainDlg* counting = owned.get();
  MainDialog dialog(std::move(owned));
  const Flatten user{RGB(12, 34, 56), true};
  WriteFlatten(user);
  COptionsSheet& sheet = dialog->GetOptionsSheet();
  const int pages = sheet.GetPageCount();
  ASSERT_EQ(pages, 6);

  dialog->SetGalleryMode();
  EXPECT_TRUE(dialog->IsGalleryMode());
  EXPECT_EQ(counting->refreshes, 1);
  EXPECT_FALSE(Showing(dialog, IDC_GO));
  EXPECT_TRUE(Showing(dialog, IDC_GALLERY_GO));
  EXPECT_EQ(sheet.GetPageCount(), pages - 1);
  Flatten forced = ReadFlatten();
  EXPECT_EQ(forced.colour, RGB(255, 255, 255));
  EXPECT_FALSE(forced.transparent);

  dialog->SetBatchMode();
  EXPECT_FALSE(dialog->IsGalleryMode());
  EXPECT_EQ(counting->refreshes, 2);
  EXPECT_TRUE(Showing(dialog, IDC_GO));
  EXPECT_FALSE(Showing(dialog, IDC_GALLERY_GO));
  EXPECT_EQ(sheet.GetPageCount(), pages);
  // The returned page must be found again at the last index, 5 of 6, so it went back to the end
  // and not in front of the others.
  EXPECT_EQ(sheet.GetPageIndex(sheet.GetPage(pages - 1)), pages - 1);
  const Flatten back = ReadFlatten();
  EXPECT_EQ(back.colour, user.colour);
  EXPECT_EQ(back.transparent, user.transparent);

  // Batch mode twice adds no second Background page.
  dialog->SetBatchMode();
  EXPECT_EQ(sheet.GetPageCount(), pages);
}

TEST_F(MainDlgModesTest, ActivePageAcrossTheSwitch)
{
  MainDialog dialog;
  COptionsSheet& sheet = dialog->GetOptionsSheet();
  struct Case {
    int active;       // before the switch to gallery mode
    int inGallery;    // active in gallery mode
  } cases[] = {
      {5, 0},  // the Background page: the first page instead
      {2, 2},
      {0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    // Each case needs all six pages, because index 5 does not exist in gallery mode. The case
    // before already ended in batch mode, so this also repeats the switch harmlessly.
    dialog->SetBatchMode();
    ASSERT_TRUE(sheet.SetActivePage(c.active));
    CPropertyPage* before = sheet.GetActivePage();
    dialog->SetGalleryMode();
    EXPECT_EQ(sheet.GetActiveIndex(), c.inGallery);
    CPropertyPage* inGallery = sheet.GetActivePage();
    ASSERT_NE(inGallery, nullptr);
    EXPECT_NE(inGallery->GetSafeHwnd(), nullptr);
    // The pages are compared by pointer, not by index. In the first case page 5 gave way to page
    // 0, and page 0 must stay: the switch back does not return to the Background page.
    dialog->SetBatchMode();
    // The page active in gallery mode stays active.
    EXPECT_EQ(sheet.GetActivePage(), inGallery);
    static_cast<void>(before);
  }
}

// The forced gallery values are never written: a store written in gallery
// mode keeps the batch values.
TEST_F(MainDlgModesTest, GalleryValuesNeverReachTheStore)
{
  const Flatten user{RGB(200, 100, 50), true};
  WriteFlatten(user);
  ParameterSet* set = Model().GetStyle().Find("FlattenCommand");
  ASSERT_EQ(set->SaveToRegistry(), 0);
  {
    MainDialog dialog;
    dialog->SetGalleryMode();
    ASSERT_EQ(set->SaveToRegistry(), 0);
    // A third set of values, unlike both the user's and the forced ones. If the load below did
    // nothing, these would remain and the comparison would fail.
    WriteFlatten({RGB(1, 2, 3), false});
    ASSERT_EQ(set->LoadFromRegistry(), 0);
    const Flatten stored = ReadFlatten();
    EXPECT_EQ(stored.colour, user.colour);
    EXPECT_EQ(stored.transparent, user.transparent);
    // Called with gallery mode already on, after the load has put the user's values into the set.
    // They must outlast this call and the dialog's destruction at the end of the block.
    dialog->SetGalleryMode();
  }
  // Quitting in gallery mode leaves the user's batch values to be written.
  const Flatten after = ReadFlatten();
  EXPECT_EQ(after.colour, user.colour);
  EXPECT_EQ(after.transparent, user.transparent);
}

TEST_F(MainDlgModesTest, AboutFromTheSystemMenu)
{
  MainDialog dialog;
  std::string caption;
  // The script must be in place before the command is sent, since SysCommand does not return until
  // the About box has closed. The step reports false while the box is not up yet, and Escape then
  // ends the box.
  loop_script::LoopScript script({[&] {
    HWND about = loop_script::ActiveDialog("About Quillix");
    if (!about)
      return false;
    caption = option_pages_test::TextOf(about);
    loop_script::Key(VK_ESCAPE);
    return true;
  }});
  SysCommand(dialog, CMainDlg::kSysAbout);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(caption, "About Quillix");
  // A modal dialog disables its owner while it runs, so the main window must be enabled again
  // afterwards.
  EXPECT_TRUE(::IsWindowEnabled(dialog.Window()));
}

} // namespace
