// The frame page's texture chooser: the list reloaded with "No Texture"
// first, the current texture selected, the number of rows by the list's
// length, a selection stored in its program-folder form, the bar's five
// numbers and "Reset", and the page's end steps run once for each chooser on
// every road out, with the rectangle kept for the next opening.
#include "ChooserScenes.h"

#include "model/SettingsSets.h"

#include <gtest/gtest.h>

namespace {

using namespace option_pages_test;
using namespace chooser_scene;
using Page = Counted<CFramePage>;

class TextureChooserTest : public OptionPagesTest {
public:
  void Open()
  {
    Frame().At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
    dialog_ = ShowPage<CFramePage>();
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
  CThumbnailChooserWnd* OpenChooser()
  {
    CThumbnailChooserWnd* chooser = OpenTextureChooser(*page_);
    preview_.Take();
    page_->Take();
    return chooser;
  }
  CNumericEdit& BarEdit(CThumbnailChooserWnd& chooser, int id) const
  {
    return *static_cast<CNumericEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(chooser.GetBar()->m_hWnd, id)));
  }
  static ParameterSet& Frame() { return SetOf("FrameCommand"); }
  static TextureList& List() { return GetApplicationModel()->GetTextureList(); }

  // The stored chooser rectangle.
  static RECT StoredRect()
  {
    ParameterSet& s = Settings();
    return RECT{IntOf(s, AppSetting::TextureWndLeft), IntOf(s, AppSetting::TextureWndTop),
                IntOf(s, AppSetting::TextureWndRight), IntOf(s, AppSetting::TextureWndBottom)};
  }
  static void StoreRect(const RECT& r)
  {
    ParameterSet& s = Settings();
    s.At(AppSetting::TextureWndLeft)->SetInt(r.left);
    s.At(AppSetting::TextureWndTop)->SetInt(r.top);
    s.At(AppSetting::TextureWndRight)->SetInt(r.right);
    s.At(AppSetting::TextureWndBottom)->SetInt(r.bottom);
  }

  CountingObserver preview_;
  std::unique_ptr<COptionsTestDialog> dialog_;
  Page* page_ = nullptr;
};

bool operator==(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(TextureChooserTest, TheListIsReloadedAndTheCurrentTextureSelected)
{
  FilesInProgramFolder files;
  const std::vector<std::string> shipped = files.Ship("Textures");
  ASSERT_GE(shipped.size(), 2U);
  struct Row {
    const char* what;
    std::string stored;
    int expected; // the index selected, -1 for none
  };
  const Row rows[] = {
      {"empty", "", 0},
      {"stored form", Stored(shipped[1]), -2},
      {"absolute", shipped[0], -3},
      {"unknown", "{APP_PATH}/Textures/none.png", -1},
  };
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Frame().At(FrameCommand::kTextureName)->SetString(row.stored);
    CThumbnailChooserWnd* chooser = OpenChooser();
    ASSERT_NE(chooser, nullptr);
    CThumbnailView* view = chooser->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetModel(), &List());
    EXPECT_EQ(List().GetCaption(0), "No Texture");
    EXPECT_EQ(List().GetPath(0), "");
    EXPECT_EQ(List().FindByPath(shipped[0]) >= 1, true);
    const int expected = row.expected == -2   ? List().FindByPath(shipped[1])
                         : row.expected == -3 ? List().FindByPath(shipped[0])
                                              : row.expected;
    if (expected < 0) {
      EXPECT_TRUE(view->GetSelection().empty());
    } else {
      EXPECT_EQ(view->GetSelection(), std::set<int>{expected});
      EXPECT_EQ(view->GetCurrent(), expected);
      EXPECT_TRUE(view->IsCellVisible(expected));
    }
    EXPECT_EQ(view->NormalFillColor, ::GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(view->SelectedFillColor, ::GetSysColor(COLOR_WINDOW));
    EXPECT_FALSE(view->MultiSelect);
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
    // Opening told nobody.
    EXPECT_EQ(preview_.Take(), 0);
  }
}

TEST_F(TextureChooserTest, RowsByTheListsLength)
{
  FilesInProgramFolder files;
  const std::string folder = files.Empty("Textures");
  Open();
  // 24 items ("No Texture" and 23 files): up to 2 rows; 25: up to 4.
  int count = 1;
  for (const auto& [items, rows] : {std::pair{24, 2}, std::pair{25, 4}}) {
    SCOPED_TRACE(items);
    for (; count < items; ++count)
      model_test::WritePng(folder + "/extra" + std::to_string(count) + ".png", 40, 30, false);
    CThumbnailChooserWnd* chooser = OpenChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(List().Count(), items);
    CThumbnailView* view = chooser->GetView();
    CRect client;
    view->GetClientRect(&client);
    const int cell = view->GetCellSize().cy;
    ASSERT_GT(cell, 0);
    EXPECT_EQ((client.Height() - 2) / cell, rows);
    // Closed with "Done", so the next one is placed afresh.
    ::SendMessage(chooser->GetBar()->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TEXTURE_DONE, BN_CLICKED), 0);
    Pump();
    StoreRect(RECT{});
  }
}

TEST_F(TextureChooserTest, ASelectionStoresTheTextureAndTellsEveryone)
{
  FilesInProgramFolder files;
  const std::vector<std::string> shipped = files.Ship("Textures");
  Open();
  CThumbnailChooserWnd* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  WaitForLoader(List());
  CThumbnailView* view = chooser->GetView();
  const int index = List().FindByPath(shipped[2]);
  ASSERT_GE(index, 1);
  ClickAt(CellCentre(*view, index));
  EXPECT_EQ(StringOf(Frame(), FrameCommand::kTextureName), Stored(shipped[2]));
  // No sender: the page is told too.
  EXPECT_EQ(preview_.Take(), 1);
  EXPECT_EQ(page_->Take(), 1);
  // The chooser stays open.
  EXPECT_TRUE(::IsWindowVisible(chooser->m_hWnd));

  // "No Texture" stores an empty name.
  ClickAt(CellCentre(*view, 0));
  EXPECT_EQ(StringOf(Frame(), FrameCommand::kTextureName), "");
  EXPECT_EQ(preview_.Take(), 1);
}

TEST_F(TextureChooserTest, TheBarsEditsAndReset)
{
  Open();
  CThumbnailChooserWnd* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  ASSERT_NE(chooser->GetBar(), nullptr);
  struct Row {
    int id;
    int index;
    const char* typed;
    int expected;
  };
  const Row rows[] = {{IDC_TEXTURE_ANGLE, FrameCommand::kTextureAngle, "90", 90},
                      {IDC_TEXTURE_SCALE, FrameCommand::kTextureScale, "250", 250},
                      {IDC_TEXTURE_OFFSET_X, FrameCommand::kTextureOffsetX, "-30", -30},
                      {IDC_TEXTURE_OFFSET_Y, FrameCommand::kTextureOffsetY, "40", 40},
                      {IDC_TEXTURE_OPACITY, FrameCommand::kTextureOpacity, "55", 55}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    CNumericEdit& edit = BarEdit(*chooser, row.id);
    int minimum = 0;
    int maximum = 0;
    edit.SendMessage(NEM_GETRANGE, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
    const auto* parameter = dynamic_cast<const CIntegerParameter*>(Frame().At(row.index));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(minimum, parameter->GetMinimum());
    EXPECT_EQ(maximum, parameter->GetMaximum());
    const auto before = StyleValues();
    TypeInto(edit, row.typed);
    EXPECT_EQ(IntOf(Frame(), row.index), row.expected);
    const std::vector<std::string> changed = ChangedNames(before, StyleValues());
    EXPECT_EQ(changed.size(), 1U);
    // No sender: the page is told too.
    EXPECT_GE(preview_.Take(), 1);
    EXPECT_GE(page_->Take(), 1);
    // The chooser stays while its bar is used.
    EXPECT_NE(chooser->m_hWnd, nullptr);
  }

  // "Reset": each back to its default, written once.
  ::SendMessage(chooser->GetBar()->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TEXTURE_RESET, BN_CLICKED), 0);
  Pump();
  for (const Row& row : rows) {
    const auto* parameter = dynamic_cast<const CIntegerParameter*>(Frame().At(row.index));
    EXPECT_EQ(IntOf(Frame(), row.index), parameter->GetDefault()) << row.typed;
    EXPECT_EQ(BarEdit(*chooser, row.id).GetPos(), parameter->GetDefault()) << row.typed;
  }
  EXPECT_EQ(preview_.Take(), 1);
}

// Each road out of the chooser: the end steps run once, while the window
// stands, and the rectangle it had is stored and used at the next opening.
TEST_F(TextureChooserTest, EndStepsRunOnceOnEveryRoad)
{
  FilesInProgramFolder files;
  const std::vector<std::string> shipped = files.Ship("Textures");
  struct Road {
    const char* what;
    std::function<void(TextureChooserTest&, CThumbnailChooserWnd&)> end;
    bool pageGoes;
  };
  const Road roads[] = {
      {"deactivation",
       [](TextureChooserTest& t, CThumbnailChooserWnd&) {
         ClickAt(CentreOf(::GetDlgItem(t.dialog_->m_hWnd, kStyleNameEdit)));
       },
       false},
      {"Done",
       [](TextureChooserTest&, CThumbnailChooserWnd& chooser) {
         Click(::GetDlgItem(chooser.GetBar()->m_hWnd, IDC_TEXTURE_DONE));
       },
       false},
      {"double click",
       [](TextureChooserTest&, CThumbnailChooserWnd& chooser) {
         const POINT at = CellCentre(*chooser.GetView(), 0);
         win::InjectMouseMove(at);
         Pump();
         for (int i = 0; i < 2; ++i) {
           win::InjectMouseButton(win::MouseButton::Left, true);
           Pump();
           win::InjectMouseButton(win::MouseButton::Left, false);
           Pump();
         }
         win::InjectMouseMove({5000, 5000});
         AdvanceTestClock(1000);
         Pump();
       },
       false},
      {"Settings... again",
       [](TextureChooserTest& t, CThumbnailChooserWnd&) {
         // The old chooser ends as the page deletes it; the new one is left
         // open and ends with the page.
         ::SendMessage(t.page_->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TEXTURE_SETTINGS, BN_CLICKED),
                       reinterpret_cast<LPARAM>(t.Item(IDC_TEXTURE_SETTINGS)));
         Pump();
       },
       false},
      {"the page destroyed", [](TextureChooserTest& t, CThumbnailChooserWnd&) { t.dialog_->DestroyWindow(); }, true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    ResetModel();
    Frame().At(FrameCommand::kTextureName)->SetString(Stored(shipped[0]));
    Open();
    CThumbnailChooserWnd* chooser = OpenChooser();
    ASSERT_NE(chooser, nullptr);
    // Moved where no default placement would put it.
    const RECT moved{300, 220, 300 + 500, 220 + 330};
    chooser->MoveWindow(&moved, TRUE);
    Pump();
    RECT expected{};
    chooser->GetWindowRect(&expected);
    const HWND window = chooser->m_hWnd;
    // "No Texture" chosen: the end disables the two texture controls.
    ClickAt(CellCentre(*chooser->GetView(), 0));
    ASSERT_EQ(StringOf(Frame(), FrameCommand::kTextureName), "");
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_3D_STRENGTH)));

    road.end(*this, *chooser);
    Pump();
    EXPECT_TRUE(StoredRect() == expected) << StoredRect().left << "," << StoredRect().top;
    // The new chooser of a second "Settings..." may take the old handle.
    if (std::string(road.what) != "Settings... again") {
      EXPECT_FALSE(::IsWindow(window));
    }
    if (!road.pageGoes) {
      EXPECT_FALSE(::IsWindowEnabled(Item(IDC_3D_STRENGTH)));
      EXPECT_FALSE(::IsWindowEnabled(Item(IDC_KEEP_TEXTURE_COLOR)));
    }
    // Nothing ends the same chooser again: a sentinel stays.
    const RECT sentinel{1, 2, 3, 4};
    StoreRect(sentinel);
    Pump();
    if (!road.pageGoes && std::string(road.what) != "Settings... again") {
      // The next opening deletes the old chooser object, and is placed at
      // the rectangle stored.
      StoreRect(expected);
      CThumbnailChooserWnd* next = OpenChooser();
      ASSERT_NE(next, nullptr);
      RECT placed{};
      next->GetWindowRect(&placed);
      EXPECT_TRUE(placed == expected);
      StoreRect(sentinel);
      Pump();
    }
    EXPECT_TRUE(StoredRect() == sentinel);
    if (dialog_)
      dialog_->DestroyWindow();
    dialog_.reset();
    Pump();
  }
}

} // namespace
