// Property sheets: pages, each a child dialog made from its own template when
// it is first shown, of which the sheet shows one at a time.
//
// A sheet made with Create is a child control: a row of tabs over the
// active page, without buttons. A sheet run with DoModal and PSH_WIZARD97 in
// m_psh.dwFlags is a wizard: a white header band with the page's title and
// subtitle, the page under it, and Back, Next or Finish, and Cancel below.
//
// Whatever size a page gives itself, the sheet sizes it to the page area
// each time it shows it: the largest page template in a wizard, the tabs'
// display area in a child sheet. Showing a page shows its window, gives the
// focus to its first tab stop and then calls OnSetActive; leaving it, by
// any road, first asks its OnKillActive, whose FALSE keeps it. Ending the
// sheet destroys every page window it made.
//
// Pages belong to their owner, which keeps them alive as long as the sheet.
// A page's handler may run a nested message loop: the sheet ended meanwhile
// keeps its windows until that handler has returned, as dialogs do.
#pragma once

#include "platform/afx/CommonControlWrappers.h"
#include "platform/afx/Dialog.h"
#include "platform/win/CommonControls.h"

#include <vector>

constexpr DWORD PSH_WIZARD97 = 0x01000000;

constexpr DWORD PSP_USETITLE = 0x00000008;
constexpr DWORD PSP_HIDEHEADER = 0x00000800;
constexpr DWORD PSP_USEHEADERTITLE = 0x00001000;
constexpr DWORD PSP_USEHEADERSUBTITLE = 0x00002000;

// Posted to a wizard by its pages, with the PSWIZB_ flags in lParam.
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr DWORD PSWIZB_BACK = 1;
constexpr DWORD PSWIZB_NEXT = 2;
constexpr DWORD PSWIZB_FINISH = 4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 8;

// The wizard's buttons; a wizard ended with Finish answers ID_WIZFINISH.
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

// What a page says of itself. The texts are string ids (MAKEINTRESOURCE)
// or text; each counts only with its flag.
struct PROPSHEETPAGE {
  DWORD dwSize = sizeof(PROPSHEETPAGE);
  DWORD dwFlags = 0;
  LPCSTR pszTemplate = nullptr;
  LPCSTR pszTitle = nullptr;
  LPCSTR pszHeaderTitle = nullptr;
  LPCSTR pszHeaderSubTitle = nullptr;
};

struct PROPSHEETHEADER {
  DWORD dwSize = sizeof(PROPSHEETHEADER);
  DWORD dwFlags = 0;
  HWND hwndParent = nullptr;
  LPCSTR pszCaption = nullptr;
  UINT nStartPage = 0;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
  DECLARE_DYNAMIC(CPropertyPage)

  CPropertyPage() = default;
  // A caption id of 0 leaves the tab or wizard caption to the template's
  // title.
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);

  // The page has been shown; FALSE is not acted on.
  virtual BOOL OnSetActive();
  // The page is about to be left; FALSE keeps it. The default takes the
  // controls' values (UpdateData).
  virtual BOOL OnKillActive();
  // Back and Next: 0 goes to the page before or after, -1 stays, anything
  // else is the template id of the page to go to.
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  // FALSE keeps the wizard open.
  virtual BOOL OnWizardFinish();

  // Ends the sheet this page is in (a modal one's loop ends once the
  // running handler has returned).
  void EndDialog(int result);
  // The sheet does the keyboard handling for its pages.
  BOOL PreTranslateMessage(MSG* msg) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  PROPSHEETPAGE m_psp;

protected:
  // A page has no OK or Cancel of its own: the sheet's buttons end it.
  void OnOK() override {}
  void OnCancel() override {}

private:
  friend class CPropertySheet;

  // The tab or wizard caption, the header title and subtitle; empty when
  // there is none.
  CString Caption() const;
  CString HeaderText(DWORD flag, LPCSTR text) const;
  // The page's template, as pixels of its own font; empty when it has none.
  SIZE TemplateSize() const;
  BOOL CreatePage(CPropertySheet* sheet);

  CPropertySheet* sheet_ = nullptr;
};

class CPropertyPageEx : public CPropertyPage {
public:
  DECLARE_DYNAMIC(CPropertyPageEx)

  CPropertyPageEx() = default;
  // Ids of 0 mean none.
  explicit CPropertyPageEx(UINT templateId, UINT captionId = 0, UINT headerTitleId = 0, UINT headerSubTitleId = 0);
};

class CPropertySheet : public CDialog {
public:
  DECLARE_DYNAMIC(CPropertySheet)

  CPropertySheet() = default;
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  // Pages may be added and removed while the sheet is up: removing the
  // active page activates the first one, anything else keeps the active
  // page. A removed page's window is destroyed.
  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  // Leaves the active page (unless its OnKillActive keeps it) for `index`.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  // The tabs of a child sheet; null for a wizard.
  CTabCtrl* GetTabControl() const;

  // A sheet with tabs and no buttons; with WS_CHILD in `style` a child of
  // `parent`, at its client origin and sized for the largest page.
  BOOL Create(CWnd* parent = nullptr, DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, DWORD exStyle = 0);
  // Runs the sheet as a wizard (PSH_WIZARD97): ID_WIZFINISH or IDCANCEL, -1
  // when it cannot be made, has no pages or is not a wizard, and when the
  // loop took WM_QUIT.
  INT_PTR DoModal() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  PROPSHEETHEADER m_psh;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  // Cancel, Esc, the close box and Alt+F4: only while Cancel is enabled.
  void OnCancel() override;

private:
  struct Layout {
    RECT header{};  // the white band, empty without one
    RECT pages{};   // where pages go under the band
    RECT whole{};   // where a page without a header goes
    RECT buttons{}; // the row under the lower line
  };

  bool IsWizard() const { return wizard_; }
  // Shows page `index`, making its window first; no page is asked. The
  // page takes the focus in a wizard, or when it had gone to the page left.
  bool ShowPage(int index, bool takeFocus = false);
  bool LeaveActive();
  RECT PageRect(const CPropertyPage& page) const;
  // A tab added or taken away may change the rows of tabs, and with them
  // the display area the active page fills.
  void FitActivePage();
  SIZE LargestPage() const;
  void SetUpWizard();
  void SetUpTabs();
  void SetWizardButtons(DWORD flags);
  void GoTo(LRESULT answer, int step);
  bool PressEnter(MSG* msg);
  void PaintWizard();

  void OnBack();
  void OnNext();
  void OnFinish();
  void OnPaint();
  void OnDestroy();
  LRESULT OnSetWizButtons(WPARAM, LPARAM flags);
  LRESULT OnTabNotify(WPARAM, LPARAM header);

  CString caption_;
  std::vector<CPropertyPage*> pages_;
  int active_ = -1;
  // Run as a wizard (DoModal), else made with tabs (Create).
  bool wizard_ = false;
  CTabCtrl tabs_;
  Layout layout_;
  HWND back_ = nullptr;
  HWND next_ = nullptr;
  HWND finish_ = nullptr;
  HWND cancel_ = nullptr;
  // The header title's bold face, made from the sheet's font.
  HFONT titleFont_ = nullptr;
  DialogTemplate frame_{};
};

class CPropertySheetEx : public CPropertySheet {
public:
  DECLARE_DYNAMIC(CPropertySheetEx)

  CPropertySheetEx() = default;
  // The wizard draws no watermark or header picture: those given are not
  // used.
  explicit CPropertySheetEx(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0, HBITMAP watermark = nullptr,
                            HPALETTE palette = nullptr, HBITMAP header = nullptr);
  explicit CPropertySheetEx(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0, HBITMAP watermark = nullptr,
                            HPALETTE palette = nullptr, HBITMAP header = nullptr);
};
