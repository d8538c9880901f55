/*
 * Turns dialog templates into the pages of a property sheet. The constructors store string ids in
 * m_psp, which Caption and HeaderText resolve to text when asked, and TemplateSize measures a page
 * that has no window yet, so that the sheet can be laid out first. CreatePage makes the window
 * later, as a child of the sheet. The virtual handlers are defaults that let the sheet move on,
 * except that OnKillActive holds it when UpdateData fails.
 */
#include "platform/afx/PropertySheet.h"

#include "platform/base/ResourceTable.h"
#include "platform/gdi/DialogUnits.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertyPageEx, CPropertyPage)

namespace {

// A string id or a text.
CString TextOf(LPCSTR idOrText)
{
  CString text;
  if (!idOrText)
    return text;
  // An id travels as a pointer whose value fits in 16 bits, so it must be told apart before
  // anything reads it as text.
  if (IS_INTRESOURCE(idOrText))
    text.LoadString(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(idOrText)));
  else
    text = idOrText;
  return text;
}

LPCSTR IdOrNull(UINT id)
{
  return id ? MAKEINTRESOURCE(static_cast<WORD>(id)) : nullptr;
}

} // namespace

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId)
{
  m_psp.pszTemplate = m_lpszTemplateName;
  if (captionId) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = IdOrNull(captionId);
  }
}

CPropertyPageEx::CPropertyPageEx(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId)
    : CPropertyPage(templateId, captionId)
{
  if (headerTitleId) {
    m_psp.dwFlags |= PSP_USEHEADERTITLE;
    m_psp.pszHeaderTitle = IdOrNull(headerTitleId);
  }
  if (headerSubTitleId) {
    m_psp.dwFlags |= PSP_USEHEADERSUBTITLE;
    m_psp.pszHeaderSubTitle = IdOrNull(headerSubTitleId);
  }
}

const MessageMap& CPropertyPage::ClassMessageMap()
{
  static const MessageMap map{CDialog::ClassMessageMap(), {}};
  return map;
}

BOOL CPropertyPage::OnSetActive()
{
  return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
  return UpdateData(TRUE);
}

// The sheet's GoTo reads the answer: 0 moves one page, -1 stays, any other value is the template
// id of the page to show.
LRESULT CPropertyPage::OnWizardBack()
{
  return 0;
}

LRESULT CPropertyPage::OnWizardNext()
{
  return 0;
}

BOOL CPropertyPage::OnWizardFinish()
{
  return TRUE;
}

// A page runs no modal loop of its own, so ending it ends the sheet; without a sheet nothing
// happens.
void CPropertyPage::EndDialog(int result)
{
  if (sheet_)
    sheet_->EndDialog(result);
}

BOOL CPropertyPage::PreTranslateMessage(MSG*)
{
  return FALSE;
}

CString CPropertyPage::Caption() const
{
  if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle) {
    CString text = TextOf(m_psp.pszTitle);
    // An empty title falls through to the template's caption.
    if (!text.IsEmpty())
      return text;
  }
  const DialogTemplate* tmpl = win::TemplateNamed(m_lpszTemplateName);
  return CString(tmpl && tmpl->caption ? tmpl->caption : "");
}

CString CPropertyPage::HeaderText(DWORD flag, LPCSTR text) const
{
  return (m_psp.dwFlags & flag) ? TextOf(text) : CString();
}

SIZE CPropertyPage::TemplateSize() const
{
  const DialogTemplate* tmpl = win::TemplateNamed(m_lpszTemplateName);
  if (!tmpl)
    return {0, 0};
  // Dialog units scale with the font, so the template's own font is made just for measuring;
  // without one the system font serves.
  HFONT font = nullptr;
  if (tmpl->pointSize > 0 && tmpl->faceName && *tmpl->faceName) {
    const LOGFONT lf = gdi::TemplateFont(tmpl->pointSize, tmpl->faceName, tmpl->weight, tmpl->italic != 0);
    font = CreateFontIndirect(&lf);
  }
  gdi::DialogBaseUnits units{};
  gdi::FontBaseUnits(font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &units);
  if (font)
    DeleteObject(font);
  const RECT r = gdi::DialogRectToPixels(RECT{0, 0, tmpl->cx, tmpl->cy}, units);
  return {r.right - r.left, r.bottom - r.top};
}

BOOL CPropertyPage::CreatePage(CPropertySheet* sheet)
{
  const DialogTemplate* tmpl = win::TemplateNamed(m_lpszTemplateName);
  if (!tmpl || m_hWnd)
    return FALSE;
  // The page's own template, as a hidden child without a frame that the
  // dialog manager's navigation enters.
  DialogTemplate child = *tmpl;
  child.style = (tmpl->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_BORDER | WS_VISIBLE |
                                 WS_DISABLED | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_MODALFRAME | DS_CENTER)) |
                WS_CHILD | DS_CONTROL;
  child.exStyle = (tmpl->exStyle & ~WS_EX_DLGMODALFRAME) | WS_EX_CONTROLPARENT;
  child.x = 0;
  child.y = 0;
  // Set before the window exists, because messages sent during creation may already need the
  // sheet; undone on failure.
  sheet_ = sheet;
  if (!CreateIndirect(&child, sheet)) {
    sheet_ = nullptr;
    return FALSE;
  }
  return TRUE;
}
