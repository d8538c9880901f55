/*
 * Shows HTML text in a browser view that stands in for a dialog's placeholder. Creation navigates
 * to a blank page; text set before that page is complete waits in text_, and OnDocumentComplete
 * writes it. From then on SetHtmlText writes at once. Links pass through OnBeforeNavigate2, which
 * sends app: addresses to OnAppCommand and most others to the desktop.
 */
#include "ui/toolkit/HtmlCtrl.h"

#include "platform/afx/NamedEntries.h"
#include "platform/base/ResourceTable.h"
#include "ui/toolkit/DesktopOpen.h"

#include <cstring>

namespace {

// The ten accented lower-case vowels as their UTF-8 bytes, in the order
// they are replaced.
const struct {
  const char* letter;
  const char* entity;
} kAccented[] = {
    {"\xC3\xA0", "&agrave;"}, {"\xC3\xA1", "&aacute;"}, {"\xC3\xA8", "&egrave;"}, {"\xC3\xA9", "&eacute;"},
    {"\xC3\xAC", "&igrave;"}, {"\xC3\xAD", "&iacute;"}, {"\xC3\xB2", "&ograve;"}, {"\xC3\xB3", "&oacute;"},
    {"\xC3\xB9", "&ugrave;"}, {"\xC3\xBA", "&uacute;"},
};

constexpr char kAppPrefix[] = "app:";

} // namespace

IMPLEMENT_DYNAMIC(CHTMLCtrl, CHtmlView)

const MessageMap& CHTMLCtrl::ClassMessageMap()
{
  static const MessageMap map{
      CHtmlView::ClassMessageMap(),
      {
          DestroyEntry(&CHTMLCtrl::OnDestroy),
          MessageEntry(WM_MOUSEACTIVATE, &CHTMLCtrl::OnMouseActivateMessage),
      },
  };
  return map;
}

BOOL CHTMLCtrl::CreateOverPlaceholder(UINT id, CWnd* parent)
{
  CWnd placeholder;
  if (!placeholder.SubclassDlgItem(id, parent))
    return FALSE;
  // Style and rectangle are read before the placeholder goes, and it goes before Create so that
  // its id is free.
  const DWORD style = placeholder.GetStyle();
  CRect rect;
  placeholder.GetWindowRect(&rect);
  parent->ScreenToClient(&rect);
  placeholder.DestroyWindow();
  const BOOL created = Create(nullptr, nullptr, style, rect, parent, id, nullptr);
  Navigate2("About:Blank");
  return created;
}

void CHTMLCtrl::SetHtmlText(LPCSTR text, bool replaceAccented)
{
  text_ = text;
  if (replaceAccented) {
    // The entities are plain ASCII, so no later replacement touches an earlier one. Accented
    // capitals and markup stay as they are.
    for (const auto& accented : kAccented)
      text_.Replace(accented.letter, accented.entity);
  }
  if (documentReady_)
    WriteDocument(text_);
}

void CHTMLCtrl::OnAppCommand(LPCSTR) {}

void CHTMLCtrl::OnBeforeNavigate2(LPCSTR url, BOOL* cancel)
{
  const std::size_t prefix = std::strlen(kAppPrefix);
  // The prefix matches in any case: "APP:close" calls OnAppCommand with "close", and "app:" alone
  // with an empty string.
  if (url && std::strlen(url) >= prefix && CString(url).Left(static_cast<int>(prefix)).CompareNoCase(kAppPrefix) == 0) {
    OnAppCommand(url + prefix);
    *cancel = TRUE;
    return;
  }
  // Other addresses go to the desktop as the view would hand them, but an
  // opener that fails is told.
  const CString target(url);
  // These stay in the view. The blank page has to load here, as its completion is what lets the
  // text be written.
  if (target.IsEmpty() || target[0] == '#' || target.CompareNoCase("about:blank") == 0)
    return;
  *cancel = TRUE;
  OpenOrTell(target.GetString());
}

void CHTMLCtrl::OnDocumentComplete(LPCSTR url)
{
  CHtmlView::OnDocumentComplete(url);
  documentReady_ = true;
  WriteDocument(text_);
}

void CHTMLCtrl::OnDestroy()
{
  ReleaseBrowser();
  Default();
}

LRESULT CHTMLCtrl::OnMouseActivateMessage(WPARAM, LPARAM)
{
  // No frame to activate: the plain default.
  return Default();
}

bool LoadHtmlResourceText(UINT id, CString& text, bool checkOnly)
{
  HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id)), RT_HTML);
  // With checkOnly, or without a resource, the caller's text is left unchanged.
  if (checkOnly || !resource)
    return resource != nullptr;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded)
    return false;
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  if (!bytes)
    return false;
  const std::size_t size = SizeofResource(nullptr, resource);
  // Resource data need not end in a zero, so the length stops at the first zero or at the
  // resource's size.
  text = CString(std::string(bytes, strnlen(bytes, size)));
  return true;
}
