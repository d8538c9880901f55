// Property sheet scenes that the sheet tests check and the tests on the X
// server show: a wizard page with a side picture, and a dialog with a child
// sheet of six tab pages over a placeholder, as the program builds them.
#pragma once

#include "platform/afx/PropertySheet.h"
#include "platform/base/ResourceModule.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Paint.h"

#include <functional>
#include <memory>
#include <vector>

const ResourceModule& SheetTestResources();

namespace sheet_scene {

constexpr UINT kWizardCaption = 9201;
constexpr UINT kPageCaption = 9208;
constexpr UINT kModePage = 9301;
constexpr UINT kOutputPage = 9302;
constexpr UINT kResultsPage = 9303;
constexpr int kSidePicture = 1260;
constexpr int kPictureWidth = 173;
constexpr int kPictureHeight = 312;

constexpr UINT kOptionsDialog = 9400;
constexpr int kStyleName = 9401;
constexpr int kPlaceholder = 1009;
constexpr UINT kFirstTabPage = 9411;
constexpr int kTabPages = 6;

// The side picture: a sky from deep to pale blue, row by row.
inline COLORREF SidePictureColour(int row)
{
  const int t = row * 255 / (kPictureHeight - 1);
  return RGB(40 + (130 * t) / 255, 90 + (115 * t) / 255, 160 + (75 * t) / 255);
}

// A wizard page that shows the side picture in control 1260, moved to (5, 5)
// at the picture's size, and shrinks itself to the picture's height plus 5,
// as the program's wizard pages do; it sets its wizard buttons when shown.
class CPicturePage : public CPropertyPageEx {
public:
  CPicturePage(UINT templateId, UINT caption, UINT headerTitle, UINT headerSubTitle, DWORD buttons)
      : CPropertyPageEx(templateId, caption, headerTitle, headerSubTitle), buttons_(buttons)
  {
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CPropertyPageEx::ClassMessageMap(), {PlainEntry(WM_PAINT, &CPicturePage::OnPaint)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    CPropertyPageEx::OnInitDialog();
    CWnd* frame = GetDlgItem(kSidePicture);
    if (!frame)
      return TRUE;
    frame->SetWindowPos(nullptr, 5, 5, kPictureWidth, kPictureHeight, SWP_NOZORDER | SWP_NOREDRAW);
    RECT window{};
    RECT client{};
    GetWindowRect(&window);
    GetClientRect(&client);
    SetWindowPos(nullptr, 0, 0, window.right - window.left,
                 kPictureHeight + (window.bottom - window.top) - client.bottom + 5, SWP_NOMOVE | SWP_NOZORDER);
    return TRUE;
  }
  BOOL OnSetActive() override
  {
    if (buttons_ != kNoButtons)
      GetParent()->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons_));
    return CPropertyPageEx::OnSetActive();
  }

  // The page sets no wizard buttons of its own.
  static constexpr DWORD kNoButtons = 0xFFFFFFFF;

private:
  void OnPaint()
  {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (CWnd* frame = GetDlgItem(kSidePicture)) {
      RECT r{};
      frame->GetWindowRect(&r);
      ScreenToClient(&r);
      for (int y = 0; y < r.bottom - r.top && y < kPictureHeight; ++y) {
        HBRUSH brush = ::CreateSolidBrush(SidePictureColour(y));
        RECT row{r.left, r.top + y, r.right, r.top + y + 1};
        ::FillRect(dc, &row, brush);
        ::DeleteObject(brush);
      }
    }
    ::EndPaint(m_hWnd, &paint);
  }

  DWORD buttons_;
};

// The steps the program takes to put a sheet where a placeholder control
// stood: same id and rectangle, the placeholder destroyed first, the tabs
// over the whole sheet and the active page in their display area.
inline BOOL CreateSheetOverPlaceholder(CPropertySheet& sheet, int id, CWnd* parent)
{
  CWnd* placeholder = parent->GetDlgItem(id);
  if (!placeholder)
    return FALSE;
  RECT r{};
  placeholder->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  placeholder->DestroyWindow();
  if (!sheet.Create(parent, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0))
    return FALSE;
  ::SetWindowLong(sheet.m_hWnd, GWL_ID, id);
  sheet.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  sheet.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  CTabCtrl* tabs = sheet.GetTabControl();
  RECT client{};
  sheet.GetClientRect(&client);
  tabs->SetWindowPos(nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  if (CPropertyPage* page = sheet.GetActivePage(); page && page->m_hWnd) {
    RECT area{};
    tabs->GetWindowRect(&area);
    tabs->AdjustRect(FALSE, &area);
    sheet.ScreenToClient(&area);
    page->MoveWindow(&area);
  }
  return TRUE;
}

// The options dialog: a style name, the child sheet over placeholder 1009,
// OK and Cancel. `MakePage` gives the tab pages.
class COptionsDialog : public CDialog {
public:
  explicit COptionsDialog(std::function<std::unique_ptr<CPropertyPage>(UINT templateId)> makePage = {})
      : CDialog(kOptionsDialog)
  {
    for (int i = 0; i < kTabPages; ++i) {
      const UINT id = kFirstTabPage + static_cast<UINT>(i);
      pages.push_back(makePage ? makePage(id) : std::make_unique<CPropertyPage>(id));
    }
  }

  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    for (auto& page : pages)
      sheet.AddPage(page.get());
    sheet.SetActivePage(startPage);
    made = CreateSheetOverPlaceholder(sheet, kPlaceholder, this);
    return TRUE;
  }

  int startPage = 0;
  BOOL made = FALSE;
  // The pages outlive the sheet.
  std::vector<std::unique_ptr<CPropertyPage>> pages;
  CPropertySheet sheet;
};

} // namespace sheet_scene

namespace sheet_scene {

// The wizard of the look: its output page is up, with its header, its side
// picture, Back, a disabled Finish and Cancel. `look` runs once it is shown;
// the wizard then ends.
class CLookWizard : public CPropertySheetEx {
public:
  explicit CLookWizard(std::function<void(CPropertySheet&)> look)
      : CPropertySheetEx(kWizardCaption), look_(std::move(look))
  {
    m_psh.dwFlags |= PSH_WIZARD97;
    m_psh.nStartPage = 1;
    AddPage(&mode_);
    AddPage(&output_);
    AddPage(&results_);
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CPropertySheetEx::ClassMessageMap(), {MessageEntry(WM_USER + 7, &CLookWizard::OnLook)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    const BOOL answer = CPropertySheetEx::OnInitDialog();
    // After the page's own wizard buttons.
    PostMessage(WM_USER + 7);
    return answer;
  }

private:
  LRESULT OnLook(WPARAM, LPARAM)
  {
    look_(*this);
    EndDialog(IDCANCEL);
    return 0;
  }

  CPicturePage mode_{kModePage, kPageCaption, 9202, 9203, PSWIZB_NEXT};
  CPicturePage output_{kOutputPage, kPageCaption, 9204, 9205, PSWIZB_BACK | PSWIZB_DISABLEDFINISH};
  CPicturePage results_{kResultsPage, kPageCaption, 9206, 9207, PSWIZB_BACK | PSWIZB_FINISH};
  std::function<void(CPropertySheet&)> look_;
};

// The options dialog of the look, modeless at (40, 40), its second tab up.
inline std::unique_ptr<COptionsDialog> ShowOptionsDialog()
{
  auto dialog = std::make_unique<COptionsDialog>();
  dialog->startPage = 1;
  if (!dialog->Create(kOptionsDialog) || !dialog->made)
    return nullptr;
  dialog->SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dialog->ShowWindow(SW_SHOW);
  return dialog;
}

} // namespace sheet_scene
