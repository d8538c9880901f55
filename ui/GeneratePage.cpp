#include "ui/GeneratePage.h"
#include "commands/JobRunner.h"
#include "commands/ProgressCollectorWnd.h"
#include "platform/win/CommonControls.h"
#include "platform/win/MessageQueue.h"

#include "model/ApplicationModel.h"
#include "template/TemplateDescription.h"
#include "ui/toolkit/NumericEdit.h"

IMPLEMENT_DYNAMIC(CGeneratePage, CPropertyPagePlus)

namespace {
// A multi-line edit holds its line ends as CR LF, as the user types them. A
// value read from a project has LF line ends, and one may hold a CR alone;
// each becomes CR LF, so the box shows and edits the text as typed text.
std::string WithEditLineEnds(const std::string& text)
{
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines += "\r\n";
      ++i;
    } else if (c == '\r' || c == '\n') {
      lines += "\r\n";
    } else {
      lines += c;
    }
  }
  return lines;
}
} // namespace

void EnableSheetCancel(CWnd* sheet, bool enable)
{
  if (!sheet || !sheet->GetSafeHwnd())
    return;
  if (HWND cancel = ::GetDlgItem(sheet->GetSafeHwnd(), IDCANCEL))
    ::EnableWindow(cancel, enable ? TRUE : FALSE);
}

void DisableForRun(HWND page, std::span<const int> ids, HWND runButton)
{
  HWND focus = ::GetFocus();
  for (const int id : ids) {
    HWND control = ::GetDlgItem(page, id);
    if (control && control == focus)
      ::SetFocus(runButton);
    ::EnableWindow(control, FALSE);
  }
}

void ShowRunProgress(HWND page, HWND runButton, int progressBar)
{
  ::SetWindowText(runButton, "Abort");
  ::SendDlgItemMessage(page, progressBar, PBM_SETPOS, 0, 0);
  ::ShowWindow(::GetDlgItem(page, progressBar), SW_SHOW);
}

void HideRunProgress(HWND page, HWND runButton, const char* caption, int progressBar)
{
  ::SetWindowText(runButton, caption);
  ::ShowWindow(::GetDlgItem(page, progressBar), SW_HIDE);
}

void StopAbandonedRun()
{
  JobRunner& runner = JobRunner::GetInstance();
  runner.Stop();
  HWND collector = runner.GetCollector().GetWindow();
  MSG msg;
  while (collector && ::PeekMessage(&msg, collector, 0, 0, PM_REMOVE))
    ::DispatchMessage(&msg);
}

CGeneratePage::CGeneratePage(UINT templateId, UINT captionId, UINT headerTitleId, UINT subTitleId)
    : CPropertyPagePlus(templateId, captionId, headerTitleId, subTitleId)
{
}

const MessageMap& CGeneratePage::ClassMessageMap()
{
  static const MessageMap map{CPropertyPagePlus::ClassMessageMap(), {DestroyEntry(&CGeneratePage::OnDestroy)}};
  return map;
}

BOOL CGeneratePage::OnInitDialog()
{
  CPropertyPagePlus::OnInitDialog();
  Load();
  return TRUE;
}

BOOL CGeneratePage::OnSetActive()
{
  Load();
  return CPropertyPagePlus::OnSetActive();
}

BOOL CGeneratePage::OnKillActive()
{
  Save();
  return CPropertyPagePlus::OnKillActive();
}

void CGeneratePage::OnDestroy()
{
  Save();
  Default();
}

void CGeneratePage::SetWizardButtons(DWORD flags)
{
  if (CWnd* sheet = GetParent())
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

void CGeneratePage::Load()
{
  m_template = GetApplicationModel()->GetCurrentTemplate();
  LoadParameters();
}

void CGeneratePage::Save()
{
  if (!m_template)
    return;
  // A list loaded anew since the page loaded holds other objects: the old
  // one is gone and nothing may be written.
  ApplicationModel* model = GetApplicationModel();
  for (int i = 0; i < model->GetTemplateCount(); ++i) {
    if (model->GetTemplate(i) == m_template) {
      SaveParameters();
      return;
    }
  }
  m_template = nullptr;
}

bool CGeneratePage::HasTemplateParameter(const std::string& name, int type) const
{
  const TemplateParameter* parameter = GetTemplateParameter(name);
  return parameter && parameter->type == type;
}

TemplateParameter* CGeneratePage::GetTemplateParameter(const std::string& name) const
{
  return m_template ? m_template->GetParameter(name) : nullptr;
}

void CGeneratePage::LoadTextParameter(UINT id, const std::string& name)
{
  HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
  if (!control)
    return;
  const auto* parameter = HasTemplateParameter(name, kTemplateString)
                              ? dynamic_cast<const TemplateStringParameter*>(GetTemplateParameter(name))
                              : nullptr;
  if (!parameter) {
    // Whatever an earlier template put there is no value of this one.
    ::SetWindowText(control, "");
    // Disabling hands a focus it held on to the next usable control.
    ::EnableWindow(control, FALSE);
    return;
  }
  const bool lines = (::GetWindowLong(control, GWL_STYLE) & ES_MULTILINE) != 0;
  ::SetWindowText(control, (lines ? WithEditLineEnds(parameter->value) : parameter->value).c_str());
  ::EnableWindow(control, TRUE);
}

void CGeneratePage::SaveTextParameter(UINT id, const std::string& name)
{
  HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
  auto* parameter = HasTemplateParameter(name, kTemplateString)
                        ? dynamic_cast<TemplateStringParameter*>(GetTemplateParameter(name))
                        : nullptr;
  if (!control || !parameter)
    return;
  const int length = ::GetWindowTextLength(control);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  const int read = ::GetWindowText(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(read > 0 ? read : 0));
  parameter->value = text;
}

void CGeneratePage::LoadNumberParameter(CNumericEdit& edit, UINT id, const std::string& name)
{
  const auto* parameter = HasTemplateParameter(name, kTemplateInteger)
                              ? dynamic_cast<const TemplateIntegerParameter*>(GetTemplateParameter(name))
                              : nullptr;
  // The sheet gives the page's first tab stop the focus before the page
  // loads; an edit made anew takes it over from the one it replaces.
  bool hadFocus = false;
  if (edit.GetSafeHwnd()) {
    HWND focus = ::GetFocus();
    hadFocus = focus && (focus == edit.GetSafeHwnd() || ::IsChild(edit.GetSafeHwnd(), focus));
    // The edit of the last load is put back to a plain box in its place, so
    // that a template without the parameter leaves no numeric edit there and
    // one with it gets an edit made anew over the box.
    RECT rect{};
    edit.GetWindowRect(&rect);
    ScreenToClient(&rect);
    HWND previous = ::GetWindow(edit.GetSafeHwnd(), GW_HWNDPREV);
    edit.DestroyWindow();
    HWND box = ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (box) {
      ::SendMessage(box, WM_SETFONT, ::SendMessage(m_hWnd, WM_GETFONT, 0, 0), FALSE);
      ::SetWindowPos(box, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  if (parameter && edit.CreateOverPlaceholder(id, this, parameter->minimum, parameter->maximum, parameter->value)) {
    if (hadFocus)
      edit.SetFocus();
    return;
  }
  HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
  if (control)
    ::EnableWindow(control, FALSE);
  if (hadFocus)
    HandFocusOn(control);
}

void CGeneratePage::HandFocusOn(HWND disabled)
{
  // On to the page's next usable box, else to the sheet, which still takes
  // Tab and Enter; never left on a box the keyboard cannot use.
  HWND next = ::GetNextDlgTabItem(m_hWnd, disabled, FALSE);
  if (next && next != disabled && ::IsWindowEnabled(next))
    ::SetFocus(next);
  else if (CWnd* sheet = GetParent())
    ::SetFocus(sheet->GetSafeHwnd());
}

void CGeneratePage::SaveNumberParameter(CNumericEdit& edit, const std::string& name)
{
  auto* parameter = HasTemplateParameter(name, kTemplateInteger)
                        ? dynamic_cast<TemplateIntegerParameter*>(GetTemplateParameter(name))
                        : nullptr;
  if (parameter && edit.GetSafeHwnd())
    parameter->value = edit.GetPos();
}
