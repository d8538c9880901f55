/*
 * Runs a set of pages either as a tabbed child sheet (Create) or as a modal wizard (DoModal). Both
 * go through OnInitDialog, which builds the tabs or the wizard's band and buttons around the
 * largest page and shows the start page. Page windows are made on first showing. User moves ask
 * the active page through LeaveActive before ShowPage swaps the windows, and active_ is the index
 * that painting, buttons and keys all work from. Page code may destroy windows, so handles are
 * kept in locals and checked after it has run.
 */
#include "platform/afx/PropertySheet.h"

#include "platform/base/ResourceTable.h"
#include "platform/base/Threads.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/ModalOwner.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Paint.h"

#include <algorithm>
#include <cstdint>

IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheetEx, CPropertySheet)

namespace {

constexpr int kTabControlId = 0x3020;

// The wizard's frame in pixels: the header band's text places, the gaps
// around the buttons and their size.
constexpr int kTitleLeft = 16;
constexpr int kSubTitleLeft = 32;
constexpr int kBandTop = 10;
constexpr int kBandGap = 3;
constexpr int kBandBottom = 12;
constexpr int kLineHeight = 2;
constexpr int kMargin = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// The wizard frame: its size and its controls come from the pages.
constexpr DWORD kWizardStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// IsWindowVisible also looks at the ancestors, so a button on a hidden page does not count; null
// gives false.
bool Usable(HWND window)
{
  return window && ::IsWindowVisible(window) && ::IsWindowEnabled(window);
}

// With a message the control can answer for that very key; with null it describes itself in
// general.
LRESULT CodeOf(HWND control, MSG* msg)
{
  return ::SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Sends the command a real click would send, to the button's own parent: the page for a page's
// button, the sheet for Back, Next, Finish and Cancel.
void Click(HWND button)
{
  ::SendMessage(::GetParent(button), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(button)), BN_CLICKED),
                reinterpret_cast<LPARAM>(button));
}

int TextHeight(HWND window, HFONT font)
{
  HDC dc = ::GetDC(window);
  HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRIC tm{};
  ::GetTextMetrics(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return tm.tmHeight;
}

// A page's default push button: the one its dialog manager knows, else one
// it was given the default look (BM_SETSTYLE) before it was first shown.
HWND DefaultButtonOf(HWND page)
{
  // The high word tells whether there is a default at all; only then is the low word its id.
  const LRESULT def = ::SendMessage(page, DM_GETDEFID, 0, 0);
  if (HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID)
    return ::GetDlgItem(page, LOWORD(static_cast<std::uintptr_t>(def)));
  return nullptr;
}

// Records the first direct child that reports the default look as the page's default id, where
// PressEnter finds it. A page that already has a default is left as it is.
void AdoptDefaultButton(HWND page)
{
  if (DefaultButtonOf(page))
    return;
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (CodeOf(child, nullptr) & DLGC_DEFPUSHBUTTON) {
      ::SendMessage(page, DM_SETDEFID, static_cast<WPARAM>(::GetDlgCtrlID(child)), 0);
      return;
    }
  }
}

} // namespace

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
{
  // m_psh.pszCaption points into caption_, so the text has to stay in the member.
  caption_.LoadString(captionId);
  m_pParentWnd = parent;
  m_psh.pszCaption = caption_;
  m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
{
  caption_ = caption ? caption : "";
  m_pParentWnd = parent;
  m_psh.pszCaption = caption_;
  m_psh.nStartPage = selectPage;
}

// Windows lets only the thread that created a window destroy it, hence the check. The pages
// themselves are not deleted.
CPropertySheet::~CPropertySheet()
{
  // While this is still a whole sheet, so that its pages' last messages can
  // reach it.
  if (m_hWnd && OwnerThread() == ::GetCurrentThreadId())
    DestroyWindow();
  if (titleFont_)
    ::DeleteObject(titleFont_);
}

CPropertySheetEx::CPropertySheetEx(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP, HPALETTE, HBITMAP)
    : CPropertySheet(captionId, parent, selectPage)
{
}

CPropertySheetEx::CPropertySheetEx(LPCSTR caption, CWnd* parent, UINT selectPage, HBITMAP, HPALETTE, HBITMAP)
    : CPropertySheet(caption, parent, selectPage)
{
}

const MessageMap& CPropertySheet::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          CommandEntry(ID_WIZBACK, &CPropertySheet::OnBack),
          CommandEntry(ID_WIZNEXT, &CPropertySheet::OnNext),
          CommandEntry(ID_WIZFINISH, &CPropertySheet::OnFinish),
          MessageEntry(PSM_SETWIZBUTTONS, &CPropertySheet::OnSetWizButtons),
          MessageEntry(WM_NOTIFY, &CPropertySheet::OnTabNotify),
          PlainEntry(WM_PAINT, &CPropertySheet::OnPaint),
          DestroyEntry(&CPropertySheet::OnDestroy),
      },
  };
  return map;
}

// The sheet keeps a bare pointer, so the page must outlive its time in the list. Null and pages
// already present are ignored. Before the window exists only the list grows; OnInitDialog makes
// the tabs later.
void CPropertySheet::AddPage(CPropertyPage* page)
{
  if (!page || GetPageIndex(page) >= 0)
    return;
  pages_.push_back(page);
  page->sheet_ = this;
  if (!m_hWnd)
    return;
  if (tabs_.m_hWnd) {
    const CString text = page->Caption();
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(text.GetString());
    tabs_.SendMessage(TCM_INSERTITEM, pages_.size() - 1, reinterpret_cast<LPARAM>(&item));
    // Inserting a tab may change the selection or add a row of tabs, so the active tab is set
    // again and the page fitted to the new area. TCM_SETCURSEL sends no TCN_SELCHANGE, so this
    // does not come back through OnTabNotify.
    if (active_ >= 0)
      tabs_.SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(active_));
    FitActivePage();
  }
  // The first page added to an empty sheet that is already open is shown at once.
  if (active_ < 0)
    ShowPage(0);
}

void CPropertySheet::RemovePage(CPropertyPage* page)
{
  RemovePage(GetPageIndex(page));
}

// Takes the page out without asking its OnKillActive. An unknown page arrives here as -1 and is
// dropped by the range check.
void CPropertySheet::RemovePage(int index)
{
  if (index < 0 || index >= GetPageCount())
    return;
  CPropertyPage* page = pages_[static_cast<std::size_t>(index)];
  pages_.erase(pages_.begin() + index);
  // active_ must keep naming the same page: with page 2 active, removing page 0 makes it 1,
  // removing page 2 makes it -1, and removing page 3 leaves it.
  const bool wasActive = index == active_;
  if (wasActive)
    active_ = -1;
  else if (index < active_)
    --active_;
  if (tabs_.m_hWnd)
    tabs_.SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index));
  // Read before the page window is destroyed, since the focus goes with it and ShowPage could no
  // longer tell that the page had it.
  HWND focus = ::GetFocus();
  const bool hadFocus = page->m_hWnd && (focus == page->m_hWnd || ::IsChild(page->m_hWnd, focus));
  if (page->m_hWnd)
    page->DestroyWindow();
  // Cleared only after the window is gone, so that the page's last messages still find their
  // sheet.
  page->sheet_ = nullptr;
  if (!m_hWnd)
    return;
  if (wasActive && !pages_.empty()) {
    ShowPage(0, hadFocus);
  } else if (tabs_.m_hWnd && active_ >= 0) {
    tabs_.SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(active_));
    FitActivePage();
  }
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const
{
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
  return GetPage(active_);
}

CTabCtrl* CPropertySheet::GetTabControl() const
{
  return tabs_.m_hWnd ? const_cast<CTabCtrl*>(&tabs_) : nullptr;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page)
{
  return SetActivePage(GetPageIndex(page));
}

// Before the window exists this only chooses the start page. Choosing the active page again
// succeeds without calling OnKillActive.
BOOL CPropertySheet::SetActivePage(int index)
{
  if (index < 0 || index >= GetPageCount())
    return FALSE;
  if (!m_hWnd) {
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  if (index == active_)
    return TRUE;
  if (!LeaveActive())
    return FALSE;
  return ShowPage(index) ? TRUE : FALSE;
}

// False means the active page refuses to go, and callers must then leave everything as it is. A
// page without a window has nothing to check and lets go.
bool CPropertySheet::LeaveActive()
{
  CPropertyPage* page = GetActivePage();
  if (!page || !page->m_hWnd)
    return true;
  return page->OnKillActive() != FALSE;
}

// Width and height are taken separately: pages of 300 by 100 and 200 by 150 give 300 by 150.
SIZE CPropertySheet::LargestPage() const
{
  SIZE largest{0, 0};
  for (const CPropertyPage* page : pages_) {
    const SIZE size = page->TemplateSize();
    largest.cx = std::max(largest.cx, size.cx);
    largest.cy = std::max(largest.cy, size.cy);
  }
  return largest;
}

// In sheet client coordinates. A wizard page that hides the header gets the band's area as well;
// on a tabbed sheet AdjustRect cuts the tab control's rectangle down to its display area. Empty
// when there are no tabs.
RECT CPropertySheet::PageRect(const CPropertyPage& page) const
{
  if (IsWizard())
    return (page.m_psp.dwFlags & PSP_HIDEHEADER) ? layout_.whole : layout_.pages;
  RECT area{};
  if (tabs_.m_hWnd) {
    tabs_.GetWindowRect(&area);
    ScreenToClient(&area);
    const_cast<CTabCtrl&>(tabs_).AdjustRect(FALSE, &area);
  }
  return area;
}

// A wizard's layout is fixed when it is set up, so only tabbed pages need fitting again.
void CPropertySheet::FitActivePage()
{
  CPropertyPage* page = GetActivePage();
  if (IsWizard() || !page || !page->m_hWnd)
    return;
  const RECT area = PageRect(*page);
  ::SetWindowPos(page->m_hWnd, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes the page's window if needed, hides the old page, then places, shows and focuses the new
// one and calls OnSetActive. It does not ask the old page, so callers that need its consent call
// LeaveActive first. False when there is no such page, or a window was lost on the way.
bool CPropertySheet::ShowPage(int index, bool takeFocus)
{
  CPropertyPage* page = GetPage(index);
  if (!page || !m_hWnd)
    return false;
  // Taken now because creating the page runs its code, after which the sheet may be gone and its
  // members unreadable.
  HWND self = m_hWnd;
  if (!page->m_hWnd) {
    if (!page->CreatePage(this) || !StillAttached(self, this))
      return false;
    // Before the focus comes in, which gives push buttons the default look
    // in turn.
    AdoptDefaultButton(page->m_hWnd);
  }
  CPropertyPage* old = GetActivePage();
  // Read before the old page is hidden, since hiding can move the focus away from it.
  HWND focus = ::GetFocus();
  // A wizard's page always takes the focus; in a child sheet it follows
  // only from the page it left, so that the tabs or the rest of the dialog
  // keep it.
  takeFocus =
      takeFocus || IsWizard() || (old && old->m_hWnd && (focus == old->m_hWnd || ::IsChild(old->m_hWnd, focus)));
  // Changed before any window is hidden or shown, so that handlers running meanwhile already see
  // the new page as active.
  active_ = index;
  if (old && old != page && old->m_hWnd)
    old->ShowWindow(SW_HIDE);
  if (tabs_.m_hWnd)
    tabs_.SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index));
  // The title bar follows the page, with the sheet's caption for pages that have none, and the
  // band is repainted for the new page's header.
  if (IsWizard()) {
    const CString title = page->Caption();
    SetWindowText(title.IsEmpty() ? caption_.GetString() : title.GetString());
    InvalidateRect(&layout_.header, TRUE);
  }
  // Pages lie over the tabs and come first in the tab order.
  const RECT area = PageRect(*page);
  ::SetWindowPos(page->m_hWnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOACTIVATE);
  // Showing the page and moving the focus run its handlers, which may destroy it; this copy is
  // what the checks below compare against.
  HWND pageWindow = page->m_hWnd;
  page->ShowWindow(SW_SHOW);
  if (!::IsWindow(pageWindow))
    return false;
  if (HWND first = takeFocus ? ::GetNextDlgTabItem(pageWindow, nullptr, FALSE) : nullptr)
    ::SetFocus(first);
  if (!StillAttached(pageWindow, page))
    return false;
  // Comes once the page is visible, so it can set the wizard buttons or its own controls.
  page->OnSetActive();
  // OnSetActive may have changed the page's buttons, so the default is looked for again if there
  // is none yet.
  if (StillAttached(pageWindow, page))
    AdoptDefaultButton(pageWindow);
  return true;
}

// Makes a modeless tabbed sheet. WS_VISIBLE is held back until the tabs and the first page are in
// place; SW_SHOWNA then shows the sheet without activating it.
BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle)
{
  if (m_hWnd)
    return FALSE;
  wizard_ = false;
  frame_ = DialogTemplate{0, style & ~WS_VISIBLE, exStyle, 0, 0, 0, 0, m_psh.pszCaption, 8, FW_NORMAL, 0,
                          0, "MS Shell Dlg",      nullptr, 0};
  if (!CreateIndirect(&frame_, parent))
    return FALSE;
  if (style & WS_VISIBLE)
    ShowWindow(SW_SHOWNA);
  return TRUE;
}

// Runs the pages as a wizard. -1 without opening anything when the sheet already has a window,
// PSH_WIZARD97 is not set or there are no pages.
INT_PTR CPropertySheet::DoModal()
{
  if (m_hWnd || !(m_psh.dwFlags & PSH_WIZARD97) || pages_.empty())
    return -1;
  wizard_ = true;
  frame_ =
      DialogTemplate{0, kWizardStyle, 0, 0, 0, 0, 0, m_psh.pszCaption, 8, FW_NORMAL, 0, 0, "MS Shell Dlg", nullptr, 0};
  // CDialog::DoModal builds the window from this frame, which is set only for the length of the
  // run.
  m_lpDialogTemplate = &frame_;
  const INT_PTR result = CDialog::DoModal();
  m_lpDialogTemplate = nullptr;
  return result;
}

BOOL CPropertySheet::OnInitDialog()
{
  // Tells ShowPage that there is no old page to hide.
  active_ = -1;
  if (IsWizard())
    SetUpWizard();
  else
    SetUpTabs();
  if (!pages_.empty()) {
    // A start index past the end falls back to the last page: 5 with three pages becomes 2.
    const int start = std::min(static_cast<int>(m_psh.nStartPage), GetPageCount() - 1);
    ShowPage(start);
  }
  // The first page has the focus already.
  return FALSE;
}

void CPropertySheet::SetUpTabs()
{
  const SIZE page = LargestPage();
  RECT size{0, 0, page.cx, page.cy};
  HWND tabs = ::CreateWindowEx(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0,
                               page.cx, page.cy, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kTabControlId)), nullptr, nullptr);
  if (!tabs)
    return;
  tabs_.SubclassWindow(tabs);
  // The font sets the height of the tabs, so it has to be in place before AdjustRect works out the
  // size.
  tabs_.SendMessage(WM_SETFONT, static_cast<WPARAM>(SendMessage(WM_GETFONT)), FALSE);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const CString text = pages_[i]->Caption();
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(text.GetString());
    tabs_.SendMessage(TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
  }
  // The tabs around the largest page, and the sheet around the tabs.
  tabs_.AdjustRect(TRUE, &size);
  // AdjustRect grows the rectangle outwards, which makes its left and top negative. For example
  // {0, 0, 300, 200} might become {-4, -24, 304, 204}; shifted to the origin it is 308 by 228.
  OffsetRect(&size, -size.left, -size.top);
  tabs_.MoveWindow(&size, FALSE);
  RECT window = size;
  CalcWindowRect(&window);
  SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Works from the fonts and the largest page to the layout, then sizes the window and makes the
// buttons. The rectangles in layout_ are client coordinates that ShowPage and PaintWizard rely on.
void CPropertySheet::SetUpWizard()
{
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  LOGFONT lf{};
  ::GetObject(font, sizeof lf, &lf);
  // The title uses the dialog's own font in bold; if that cannot be made, the plain font is used
  // here and when painting.
  lf.lfWeight = FW_BOLD;
  titleFont_ = ::CreateFontIndirect(&lf);
  const int title = TextHeight(m_hWnd, titleFont_ ? titleFont_ : font);
  const int text = TextHeight(m_hWnd, font);

  const SIZE page = LargestPage();
  // Three buttons, the gap before Cancel and a margin at each side: 225 + 10 + 20 = 255 pixels,
  // the least width a wizard can have.
  const int buttonsWidth = 3 * kButtonWidth + kMargin + 2 * kMargin;
  const int width = std::max<int>(page.cx, buttonsWidth);
  // With a title 16 high and text 13 high the band is 10 + 16 + 3 + 13 + 12 = 54. Pages 200 high
  // then lie from 56 to 256, and the button row runs from 258 to 301.
  const int band = kBandTop + title + kBandGap + text + kBandBottom;
  layout_.header = {0, 0, width, band};
  layout_.pages = {0, band + kLineHeight, width, band + kLineHeight + page.cy};
  layout_.whole = {0, 0, width, layout_.pages.bottom};
  const int row = layout_.pages.bottom + kLineHeight;
  layout_.buttons = {0, row, width, row + kMargin + kButtonHeight + kMargin};

  RECT window{0, 0, width, layout_.buttons.bottom};
  CalcWindowRect(&window);
  const int cx = window.right - window.left;
  const int cy = window.bottom - window.top;
  // Over the middle of the owner, else of the work area, and inside that.
  HWND owner = ::GetParent(m_hWnd);
  win::PlaceOverOwner(m_hWnd, owner && ::IsWindowVisible(owner) ? owner : nullptr, cx, cy);

  // Cancel at the right; Back and Next side by side before it, Finish in
  // Next's place.
  const int top = row + kMargin;
  // At a width of 300, Cancel starts at 215, Next and Finish at 130 and Back at 55, where it ends
  // exactly at Next's left edge.
  const int cancelLeft = width - kMargin - kButtonWidth;
  const int nextLeft = cancelLeft - kMargin - kButtonWidth;
  const int backLeft = nextLeft - kButtonWidth;
  auto make = [&](LPCSTR label, int id, int left, DWORD extra) {
    HWND button = ::CreateWindowEx(0, "Button", label, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | extra, left, top,
                                   kButtonWidth, kButtonHeight, m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    ::SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return button;
  };
  // The order of creation is the tab order among the buttons. Finish starts hidden, since it
  // shares Next's place.
  back_ = make("< Back", ID_WIZBACK, backLeft, WS_VISIBLE);
  next_ = make("Next >", ID_WIZNEXT, nextLeft, WS_VISIBLE);
  finish_ = make("Finish", ID_WIZFINISH, nextLeft, 0);
  cancel_ = make("Cancel", IDCANCEL, cancelLeft, WS_VISIBLE);
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

// Takes PSWIZB_ flags; a button whose flag is missing is disabled. Without buttons, as on a tabbed
// sheet or after OnDestroy, it does nothing.
void CPropertySheet::SetWizardButtons(DWORD flags)
{
  if (!back_)
    return;
  // Read first, because disabling or hiding a button can take the focus from it.
  HWND focus = ::GetFocus();
  // Either flag puts Finish in Next's place, but only PSWIZB_FINISH enables it.
  const bool finishShown = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  ::EnableWindow(back_, (flags & PSWIZB_BACK) ? TRUE : FALSE);
  ::EnableWindow(next_, (flags & PSWIZB_NEXT) ? TRUE : FALSE);
  ::EnableWindow(finish_, (flags & PSWIZB_FINISH) ? TRUE : FALSE);
  ::ShowWindow(next_, finishShown ? SW_HIDE : SW_SHOWNA);
  ::ShowWindow(finish_, finishShown ? SW_SHOWNA : SW_HIDE);
  HWND forward = finishShown ? finish_ : next_;
  // A disabled button does not look like the default.
  SendMessage(DM_SETDEFID, ::IsWindowEnabled(forward) ? static_cast<WPARAM>(::GetDlgCtrlID(forward)) : 0);
  // A button that lost the focus by going away hands it on.
  if ((focus == back_ || focus == next_ || focus == finish_) && !Usable(focus)) {
    // If Next had the focus when Finish replaced it, Finish gets it; if that is disabled, Cancel
    // does.
    if (Usable(forward))
      ::SetFocus(forward);
    else if (Usable(cancel_))
      ::SetFocus(cancel_);
  }
}

LRESULT CPropertySheet::OnSetWizButtons(WPARAM, LPARAM flags)
{
  SetWizardButtons(static_cast<DWORD>(flags));
  return 0;
}

// Acts on a page's answer to Back or Next: -1 stays, 0 moves by step, and any other value is
// looked up as a template id. Pages whose template is named by text cannot be reached that way.
void CPropertySheet::GoTo(LRESULT answer, int step)
{
  if (answer == -1)
    return;
  int target = active_ + step;
  if (answer != 0) {
    target = -1;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      LPCSTR name = pages_[i]->m_lpszTemplateName;
      if (name && IS_INTRESOURCE(name) && reinterpret_cast<std::uintptr_t>(name) == static_cast<std::uintptr_t>(answer))
        target = static_cast<int>(i);
    }
  }
  // Checked before LeaveActive, so that the page is not asked to leave when there is nowhere to
  // go: Back on the first page gives -1 and ends here.
  if (target < 0 || target >= GetPageCount() || target == active_)
    return;
  if (!LeaveActive())
    return;
  ShowPage(target);
}

void CPropertySheet::OnBack()
{
  CPropertyPage* page = GetActivePage();
  // A command can arrive without a click on the button, so its state is checked here too.
  if (!page || !page->m_hWnd || !::IsWindowEnabled(back_))
    return;
  HWND self = m_hWnd;
  const LRESULT answer = page->OnWizardBack();
  if (StillAttached(self, this))
    GoTo(answer, -1);
}

void CPropertySheet::OnNext()
{
  CPropertyPage* page = GetActivePage();
  // Next can be hidden behind Finish, so being enabled is not enough.
  if (!page || !page->m_hWnd || !Usable(next_))
    return;
  HWND self = m_hWnd;
  const LRESULT answer = page->OnWizardNext();
  if (StillAttached(self, this))
    GoTo(answer, 1);
}

// Closes the wizard when the page agrees. OnKillActive is not called here, so a page that has to
// save its controls must do it in OnWizardFinish.
void CPropertySheet::OnFinish()
{
  CPropertyPage* page = GetActivePage();
  if (!page || !page->m_hWnd || !Usable(finish_))
    return;
  HWND self = m_hWnd;
  if (page->OnWizardFinish() && StillAttached(self, this))
    EndDialog(ID_WIZFINISH);
}

// Esc also arrives as IDCANCEL, so a disabled Cancel button holds that back too. A tabbed sheet
// has no such button and goes straight on.
void CPropertySheet::OnCancel()
{
  if (cancel_ && !::IsWindowEnabled(cancel_))
    return;
  EndDialog(IDCANCEL);
}

// The tab control asks before it changes and reports afterwards. TRUE for TCN_SELCHANGING forbids
// the change; by TCN_SELCHANGE the old page has agreed, so ShowPage is called directly.
LRESULT CPropertySheet::OnTabNotify(WPARAM, LPARAM lParam)
{
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || !tabs_.m_hWnd || header->hwndFrom != tabs_.m_hWnd)
    return Default();
  if (header->code == TCN_SELCHANGING)
    return LeaveActive() ? FALSE : TRUE;
  if (header->code == TCN_SELCHANGE) {
    const int chosen = tabs_.GetCurSel();
    if (chosen != active_)
      ShowPage(chosen);
  }
  return 0;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg)
{
  // A child sheet is part of the dialog it is in, whose keyboard handling
  // covers the pages too.
  if (!m_hWnd || !IsWizard())
    return FALSE;
  // Messages for windows outside the wizard are not its to translate.
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
    return FALSE;
  // Left to normal dispatch, where DefWindowProc turns F1 into WM_HELP.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1)
    return FALSE;
  // Handled before IsDialogMessage, which is given the sheet and so would go by the sheet's
  // default button, not the page's.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && PressEnter(msg))
    return TRUE;
  return ::IsDialogMessage(m_hWnd, msg);
}

// Enter presses the focused push button, else the page's default button,
// else Next or Finish. Controls that take Enter themselves keep it.
bool CPropertySheet::PressEnter(MSG* msg)
{
  HWND focus = ::GetFocus();
  if (focus && ::IsChild(m_hWnd, focus)) {
    const LRESULT code = CodeOf(focus, msg);
    // False passes the key on to IsDialogMessage, which lets the control have it.
    if (code & DLGC_WANTALLKEYS)
      return false;
    // A disabled button with the focus still uses Enter up, so that no other button is pressed in
    // its stead.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      if (::IsWindowEnabled(focus))
        Click(focus);
      return true;
    }
  }
  if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd) {
    if (HWND button = DefaultButtonOf(page->m_hWnd); Usable(button)) {
      Click(button);
      return true;
    }
  }
  if (Usable(next_))
    Click(next_);
  else if (Usable(finish_))
    Click(finish_);
  // Enter is used up even if there was nothing to press.
  return true;
}

void CPropertySheet::OnPaint()
{
  if (!IsWizard()) {
    Default();
    return;
  }
  PaintWizard();
}

void CPropertySheet::PaintWizard()
{
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (!dc)
    return;
  const CPropertyPage* page = GetActivePage();
  // A page with PSP_HIDEHEADER covers the band's area itself, so nothing is drawn there.
  const bool band = page && !(page->m_psp.dwFlags & PSP_HIDEHEADER);
  if (band) {
    ::FillRect(dc, &layout_.header, ::GetSysColorBrush(COLOR_WINDOW));
    // The etched line fills the two pixels that the layout leaves between the band and the page.
    RECT line{0, layout_.header.bottom, layout_.header.right, layout_.header.bottom + kLineHeight};
    ::DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);

    // Title in bold, the subtitle under it and further in.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    const CString title = page->HeaderText(PSP_USEHEADERTITLE, page->m_psp.pszHeaderTitle);
    const CString subTitle = page->HeaderText(PSP_USEHEADERSUBTITLE, page->m_psp.pszHeaderSubTitle);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    // The first font selected out is kept, to be put back before EndPaint; the second
    // SelectObject's result is not needed.
    HGDIOBJ old = ::SelectObject(dc, titleFont_ ? titleFont_ : font);
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    RECT at{kTitleLeft, kBandTop, layout_.header.right - kMargin, kBandTop + tm.tmHeight};
    ::DrawText(dc, title, title.GetLength(), &at, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, font);
    // The subtitle starts below the title as measured: 10 + 16 + 3 = 29 for a title 16 high.
    at = {kSubTitleLeft, at.bottom + kBandGap, layout_.header.right - kMargin, layout_.header.bottom};
    ::DrawText(dc, subTitle, subTitle.GetLength(), &at, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
  }
  RECT line{0, layout_.buttons.top - kLineHeight, layout_.buttons.right, layout_.buttons.top};
  ::DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  ::EndPaint(m_hWnd, &paint);
}

void CPropertySheet::OnDestroy()
{
  // The page windows go with this one; the pages stay their owner's.
  active_ = -1;
  // With these null, SetWizardButtons does nothing. Together with the other resets it leaves the
  // sheet ready to be opened again.
  back_ = next_ = finish_ = cancel_ = nullptr;
  if (titleFont_) {
    ::DeleteObject(titleFont_);
    titleFont_ = nullptr;
  }
  layout_ = {};
  Default();
}
