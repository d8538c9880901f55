// The option page frame: the sheet over a placeholder, pages in the tabs'
// display area, side pictures (loaded, missing, broken) in a Wizard97 sheet,
// and numeric edits made from parameters.
#include "OptionPagesTestSupport.h"
#include "StylePages.h"

#include "commands/FlattenCommand.h"
#include "commands/ResizeCommand.h"
#include "commands/ShadowCommand.h"
#include "platform/win/Surfaces.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

namespace {

using namespace option_pages_test;

// A wizard page showing `picture` down its left side; it notes its size at
// the end of its own OnInitDialog.
class CPicturePage : public CPropertyPagePlus {
public:
  CPicturePage(UINT templateId, UINT picture, UINT header, UINT subTitle)
      : CPropertyPagePlus(templateId, 0, header, subTitle), picture_(picture)
  {
  }

  UINT GetSideImageId() const override { return picture_; }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CPropertyPagePlus::ClassMessageMap(), {PlainEntry(WM_PAINT, &CPicturePage::OnPaint)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    const BOOL answer = CPropertyPagePlus::OnInitDialog();
    GetClientRect(&clientAfterInit);
    GetWindowRect(&windowAfterInit);
    ::GetWindowRect(::GetDlgItem(m_hWnd, kSidePictureControl), &frameAfterInit);
    ScreenToClient(&frameAfterInit);
    return answer;
  }

  RECT clientAfterInit{};
  RECT windowAfterInit{};
  RECT frameAfterInit{};
  int paints = 0;

private:
  void OnPaint()
  {
    ++paints;
    PaintSideImage();
  }

  UINT picture_;
};

// A style page over a template of the tests: its check box 9521 is the
// placeholder of a numeric edit; it counts the changes the edit tells it of.
class CEditPage : public COptionsPage {
public:
  CEditPage() : COptionsPage(kNoPicturePage, "ResizeCommand") {}

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{COptionsPage::ClassMessageMap(), {EnChangeEntry(9521, &CEditPage::OnChange)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    COptionsPage::OnInitDialog();
    made = CreateParameterEdit(this, edit, ResizeCommand::kThumbnailWidth, 9521);
    OnStyleChanged();
    return TRUE;
  }
  int OnStyleChanged() override
  {
    ++refreshes;
    if (edit.m_hWnd)
      ShowParameterValue(this, edit, ResizeCommand::kThumbnailWidth);
    return 0;
  }

  CNumericEdit edit;
  bool made = false;
  int changes = 0;
  int refreshes = 0;

private:
  void OnChange() { ++changes; }
};

class OptionsFrame : public OptionPagesTest {};

TEST_F(OptionsFrame, SheetTakesThePlaceholdersIdRectangleAndNavigation)
{
  std::vector<std::unique_ptr<CPropertyPage>> pages;
  for (int i = 0; i < 3; ++i)
    pages.push_back(std::make_unique<CEditPage>());
  auto dialog = ShowOptionsDialog(std::move(pages));
  ASSERT_NE(dialog, nullptr);
  COptionsSheet& sheet = dialog->sheet;

  // The placeholder is gone; the sheet has its id, place and size (205 x 144
  // dialog units).
  EXPECT_EQ(::GetDlgItem(dialog->m_hWnd, kPlaceholder), sheet.m_hWnd);
  EXPECT_EQ(sheet.GetDlgCtrlID(), kPlaceholder);
  RECT expected{7, 24, 7 + 205, 24 + 144};
  ::MapDialogRect(dialog->m_hWnd, &expected);
  const RECT placed = RectIn(dialog->m_hWnd, sheet.m_hWnd);
  EXPECT_TRUE(::EqualRect(&placed, &expected))
      << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
  EXPECT_TRUE(sheet.GetExStyle() & WS_EX_CONTROLPARENT);
  EXPECT_TRUE(sheet.GetStyle() & WS_TABSTOP);

  // The tabs cover the whole sheet; the page lies in their display area.
  CTabCtrl* tabs = sheet.GetTabControl();
  ASSERT_NE(tabs, nullptr);
  RECT client{};
  sheet.GetClientRect(&client);
  const RECT tabsRect = RectIn(sheet.m_hWnd, tabs->m_hWnd);
  EXPECT_TRUE(::EqualRect(&tabsRect, &client));

  // The sheet comes last in the dialog's tab order (it is made after the
  // dialog's controls); Tab from the control before it enters the active
  // page.
  HWND cancel = ::GetDlgItem(dialog->m_hWnd, IDCANCEL);
  ::SetFocus(cancel);
  Pump();
  Key(VK_TAB);
  HWND focus = ::GetFocus();
  CPropertyPage* active = sheet.GetActivePage();
  ASSERT_NE(active, nullptr);
  EXPECT_TRUE(::IsChild(active->m_hWnd, focus)) << "the focus went to " << ::GetDlgCtrlID(focus);
  dialog->DestroyWindow();
  Pump();
}

TEST_F(OptionsFrame, EveryPageLiesInTheTabsDisplayArea)
{
  std::vector<std::unique_ptr<CPropertyPage>> pages;
  for (int i = 0; i < 3; ++i)
    pages.push_back(std::make_unique<CEditPage>());
  auto dialog = ShowOptionsDialog(std::move(pages), 1);
  ASSERT_NE(dialog, nullptr);
  COptionsSheet& sheet = dialog->sheet;
  CTabCtrl* tabs = sheet.GetTabControl();
  RECT display{};
  tabs->GetWindowRect(&display);
  tabs->AdjustRect(FALSE, &display);
  ASSERT_GT(display.right - display.left, 100);
  ASSERT_GT(display.bottom - display.top, 100);

  // The start page was placed with the sheet; the others are made later.
  EXPECT_EQ(sheet.GetPage(0)->m_hWnd, nullptr);
  for (int index : {1, 0, 2}) {
    ASSERT_TRUE(sheet.SetActivePage(index));
    Pump();
    CPropertyPage* page = sheet.GetPage(index);
    ASSERT_NE(page->m_hWnd, nullptr);
    RECT shown{};
    page->GetWindowRect(&shown);
    EXPECT_TRUE(::EqualRect(&shown, &display)) << index;
    EXPECT_TRUE(::IsWindowVisible(page->m_hWnd));
  }
  dialog->DestroyWindow();
  Pump();
}

TEST_F(OptionsFrame, SidePictureSizesThePageAndPaintsOverTheFace)
{
  CPicturePage picture(kSidePicturePage, kTestSidePicture, kFirstHeader, kFirstSubTitle);
  CPicturePage none(kNoPicturePage, 0, kSecondHeader, kSecondSubTitle);
  bool looked = false;
  CTestWizard wizard({&picture, &none}, [&](CPropertySheet& sheet) {
    looked = true;
    ASSERT_EQ(sheet.GetActivePage(), &picture);
    EXPECT_EQ(picture.GetSideImage().GetWidth(), kPictureWidth);
    EXPECT_EQ(picture.GetSideImage().GetHeight(), kPictureHeight);

    // After its own OnInitDialog: the frame at (5, 5) in the picture's size
    // and a client height of 317, the width kept.
    const RECT frame{5, 5, 5 + kPictureWidth, 5 + kPictureHeight};
    EXPECT_TRUE(::EqualRect(&picture.frameAfterInit, &frame));
    EXPECT_EQ(picture.clientAfterInit.bottom, kPictureHeight + 5);

    // And as the wizard shows it: its largest template is 181 dialog units,
    // 317 pixels.
    RECT client{};
    picture.GetClientRect(&client);
    EXPECT_EQ(client.bottom, kPictureHeight + 5);
    const RECT now = RectIn(picture.m_hWnd, ::GetDlgItem(picture.m_hWnd, kSidePictureControl));
    EXPECT_TRUE(::EqualRect(&now, &frame));

    // The picture is painted there; its transparent window shows the face.
    const win::Picture shot = win::RenderWindow(sheet.m_hWnd);
    const PictureReader read(shot, sheet.m_hWnd);
    EXPECT_GT(picture.paints, 0);
    for (int row : {0, 60, 200, kPictureHeight - 1})
      EXPECT_EQ(read.At(picture.m_hWnd, 5 + 20, 5 + row), TestSidePictureColour(row)) << row;
    EXPECT_EQ(read.At(picture.m_hWnd, 5 + kPictureWidth - 1, 5 + 100), TestSidePictureColour(100));
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(read.At(picture.m_hWnd, 5 + 80, 5 + 150), face);
    EXPECT_EQ(read.At(picture.m_hWnd, 5 + kPictureHole.left, 5 + kPictureHole.top), face);
    EXPECT_EQ(read.At(picture.m_hWnd, 5 + kPictureHole.left - 1, 5 + kPictureHole.top),
              TestSidePictureColour(kPictureHole.top));
    // Beside the picture, the page's own face.
    EXPECT_EQ(read.At(picture.m_hWnd, 5 + kPictureWidth + 2, 5 + 300), face);
  });
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  EXPECT_TRUE(looked);
}

TEST_F(OptionsFrame, PageWithoutPictureKeepsItsTemplateAndPaintsNothing)
{
  // Side picture 0, and pictures that are missing or do not decode: the page
  // keeps its template's size, the frame stays where the template put it and
  // nothing is painted there.
  for (UINT id : {0u, 9599u, static_cast<UINT>(kTruncatedPicture), static_cast<UINT>(kCorruptPicture)}) {
    SCOPED_TRACE(id);
    CPicturePage page(kNoPicturePage, id, kFirstHeader, kFirstSubTitle);
    bool looked = false;
    CTestWizard wizard({&page}, [&](CPropertySheet& sheet) {
      looked = true;
      EXPECT_FALSE(page.GetSideImage().HasPixels());
      // The template: 317 x 150 dialog units, the frame at (7, 7, 98, 130).
      RECT templateClient{0, 0, 317, 150};
      ::MapDialogRect(page.m_hWnd, &templateClient);
      EXPECT_EQ(page.clientAfterInit.bottom, templateClient.bottom);
      EXPECT_EQ(page.clientAfterInit.right, templateClient.right);
      RECT frame{7, 7, 7 + 98, 7 + 130};
      ::MapDialogRect(page.m_hWnd, &frame);
      EXPECT_TRUE(::EqualRect(&page.frameAfterInit, &frame));

      const win::Picture shot = win::RenderWindow(sheet.m_hWnd);
      const PictureReader read(shot, sheet.m_hWnd);
      EXPECT_FALSE(read.Marked(page.m_hWnd, frame, ::GetSysColor(COLOR_BTNFACE)));
      // Painting was asked for and answered: nothing is left to paint.
      page.Invalidate();
      Pump();
      EXPECT_FALSE(::GetUpdateRect(page.m_hWnd, nullptr, FALSE));
    });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_TRUE(looked);
  }
}

TEST_F(OptionsFrame, ParameterEditTakesRangeAndValueWithoutNotifying)
{
  SetOf("ResizeCommand").At(ResizeCommand::kThumbnailWidth)->SetInt(1234);
  CountingObserver preview;
  std::vector<std::unique_ptr<CPropertyPage>> pages;
  pages.push_back(std::make_unique<CEditPage>());
  auto dialog = ShowOptionsDialog(std::move(pages));
  ASSERT_NE(dialog, nullptr);
  auto& page = dialog->PageOf<CEditPage>();
  ASSERT_TRUE(page.made);
  int minimum = -1;
  int maximum = -1;
  page.edit.SendMessage(NEM_GETRANGE, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 4096);
  EXPECT_EQ(page.edit.GetPos(), 1234);
  EXPECT_EQ(TextOf(InnerEdit(page.edit)), "1234");
  EXPECT_EQ(page.changes, 0);
  EXPECT_EQ(preview.Take(), 0);

  // A value announced from elsewhere shows without a notification; one
  // beyond the range shows as the bound and is not written back.
  SetOf("ResizeCommand").At(ResizeCommand::kThumbnailWidth)->SetInt(99999);
  Announce();
  EXPECT_EQ(page.edit.GetPos(), 4096);
  EXPECT_EQ(IntOf(SetOf("ResizeCommand"), ResizeCommand::kThumbnailWidth), 99999);
  EXPECT_EQ(page.changes, 0);
  dialog->DestroyWindow();
  Pump();
}

TEST_F(OptionsFrame, ChangesReachEveryOtherPageWithAWindowAndTheObserver)
{
  CountingObserver preview;
  auto dialog = ShowOptionsDialog(MakeStylePages(), 0);
  ASSERT_NE(dialog, nullptr);
  auto& resize = dialog->PageOf<Counted<CResizePage>>();
  auto& shadow = dialog->PageOf<Counted<CShadowPage>>();
  auto& background = dialog->PageOf<Counted<CBackgroundPage>>();
  // The resize and shadow pages have been shown; the background page never.
  ASSERT_TRUE(dialog->sheet.SetActivePage(&shadow));
  Pump();
  ASSERT_TRUE(dialog->sheet.SetActivePage(&resize));
  Pump();
  ASSERT_EQ(background.m_hWnd, nullptr);
  resize.Take();
  shadow.Take();
  preview.Take();

  // A check box of the resize page: the shadow page and the observer are
  // told, the sender is not, the page without a window observes nothing.
  Click(resize.GetDlgItem(IDC_SHARPEN)->m_hWnd);
  EXPECT_TRUE(BoolOf(SetOf("ResizeCommand"), ResizeCommand::kSharpen));
  EXPECT_EQ(preview.Take(), 1);
  EXPECT_EQ(shadow.Take(), 1);
  EXPECT_EQ(resize.Take(), 0);
  EXPECT_EQ(background.Take(), 0);

  // The same from the shadow page.
  ASSERT_TRUE(dialog->sheet.SetActivePage(&shadow));
  Pump();
  resize.Take();
  shadow.Take();
  preview.Take();
  Click(shadow.GetDlgItem(IDC_ENABLE_SHADOW)->m_hWnd);
  EXPECT_TRUE(BoolOf(SetOf("ShadowCommand"), ShadowCommand::kEnableShadow));
  EXPECT_EQ(preview.Take(), 1);
  EXPECT_EQ(resize.Take(), 1);
  EXPECT_EQ(shadow.Take(), 0);
  EXPECT_EQ(background.Take(), 0);

  // Values changed meanwhile show when the page is first shown.
  SetOf("FlattenCommand").At(FlattenCommand::kTransparent)->SetBool(true, true);
  Announce();
  EXPECT_EQ(background.Take(), 0);
  ASSERT_TRUE(dialog->sheet.SetActivePage(&background));
  Pump();
  EXPECT_TRUE(IsChecked(background.GetDlgItem(IDC_TRANSPARENT_BACKGROUND)->m_hWnd));
  EXPECT_FALSE(::IsWindowEnabled(background.GetDlgItem(IDC_BACKGROUND_COLOR)->m_hWnd));

  // Once the sheet is gone, only the observer hears of changes.
  const std::size_t observers = Model().GetStyle().GetObservers().size();
  EXPECT_GE(observers, 4u);
  dialog->DestroyWindow();
  Pump();
  EXPECT_EQ(Model().GetStyle().GetObservers().size(), observers - 3);
  resize.Take();
  shadow.Take();
  background.Take();
  preview.Take();
  Announce();
  EXPECT_EQ(preview.Take(), 1);
  EXPECT_EQ(resize.Take() + shadow.Take() + background.Take(), 0);
}

} // namespace
