/*
 * Edits the style's save parameters on one wizard page and runs the batch job from inside the
 * next. The output page writes the user's choices straight into the current style, so they are in
 * place before the job starts. OnProcess checks the folder, locks the controls, starts the job
 * with the page as its progress worker and stays in WaitForEnd until the run is over.
 * SetRunningState and SetIdleState must be called as a pair, because the second puts back the
 * wizard buttons that the first one saved.
 */
#include "ui/BatchWizard.h"

#include "commands/GenericParameter.h"
#include "commands/SaveCommand.h"
#include "model/ApplicationModel.h"
#include "model/JobReportText.h"
#include "model/OutputFolder.h"
#include "model/SettingsSets.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/MessageQueue.h"
#include "resources/ResourceIds.h"
#include "ui/FolderBrowser.h"
#include "ui/GeneratePage.h"
#include "ui/JpegOptionsDlg.h"
#include "ui/StyleFileNotice.h"

#include <array>

namespace {

// The position in this list is the stored format value, so the order must not change: "JPEG" has
// to stand at index SaveCommand::kFormatJpeg, or the options button is enabled for the wrong
// entry.
constexpr const char* kFormatNames[] = {"BMP", "JPEG", "TIFF", "PNG"};

// What a run disables on the process page.
constexpr std::array<int, 6> kRunLockedControls = {IDC_OUTPUT_FOLDER, IDC_BROWSE_FOLDER,      IDC_PROCESS_SELECTED,
                                                   IDC_PROCESS_ALL,   IDC_OVERWRITE_EXISTING, IDC_LEAVE_EXISTING};

constexpr const char* kProcessText = "Process";
constexpr const char* kProcessAndSendText = "Process and Send";

// A missing set reads as 0, which as a format selects the first entry, "BMP".
int IntOf(const ParameterSet* set, int index)
{
  return set ? set->GetIntAt(index) : 0;
}

int TextWidth(HDC dc, const std::string& text)
{
  SIZE size{};
  ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

} // namespace

// --- The output format page ---

CBatchPageOutput::CBatchPageOutput()
    : COptionsPage(IDD_BATCH_OUTPUT, "", IDS_BATCH_WIZARD, IDS_BATCH_STEP_2, IDS_BATCH_OUTPUT_SUBTITLE)
{
}

UINT CBatchPageOutput::GetSideImageId() const
{
  return IDP_BATCH_FORMAT_SIDE;
}

const MessageMap& CBatchPageOutput::ClassMessageMap()
{
  static const MessageMap map{
      COptionsPage::ClassMessageMap(),
      {
          CbnSelChangeEntry(IDC_OUTPUT_FORMAT, &CBatchPageOutput::OnFormatChanged),
          BnClickedEntry(IDC_FORMAT_OPTIONS, &CBatchPageOutput::OnOptions),
          PaintEntry(&CBatchPageOutput::OnPaint),
      },
  };
  return map;
}

ParameterSet* CBatchPageOutput::SaveParameters()
{
  return GetParametersOf("SaveCommand");
}

BOOL CBatchPageOutput::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  for (const char* name : kFormatNames)
    SendDlgItemMessage(IDC_OUTPUT_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // The entries must be in the list first: a selection made in an empty list would fail.
  OnStyleChanged();
  return TRUE;
}

int CBatchPageOutput::OnStyleChanged()
{
  // The style can change while the page has no window; OnInitDialog calls this again once there is
  // something to update.
  if (!m_hWnd)
    return 0;
  const int format = IntOf(SaveParameters(), SaveCommand::kOutputFormat);
  // A stored value that names no entry selects none.
  SendDlgItemMessage(IDC_OUTPUT_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(format), 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FORMAT_OPTIONS), format == SaveCommand::kFormatJpeg);
  return 0;
}

BOOL CBatchPageOutput::OnSetActive()
{
  // Posted, not sent, because the sheet is still busy activating this page; the buttons are set
  // after it has finished.
  if (CWnd* sheet = GetParent())
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
  return COptionsPage::OnSetActive();
}

void CBatchPageOutput::OnFormatChanged()
{
  // CB_GETCURSEL gives CB_ERR, -1, when nothing is selected, and the stored format then stays as
  // it is.
  const auto chosen = static_cast<int>(SendDlgItemMessage(IDC_OUTPUT_FORMAT, CB_GETCURSEL));
  if (chosen < 0)
    return;
  if (ParameterSet* save = SaveParameters())
    if (CGenericParameter* format = save->GetParameter(SaveCommand::kOutputFormat))
      format->SetInt(chosen);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FORMAT_OPTIONS), chosen == SaveCommand::kFormatJpeg);
}

void CBatchPageOutput::OnOptions()
{
  ParameterSet* save = SaveParameters();
  if (!save)
    return;
  CJpegOptionsDlg dialog(GetParent());
  dialog.SetSourceImage(GetApplicationModel()->GetPreviewImage());
  dialog.SetQuality(IntOf(save, SaveCommand::kOutputJpegQuality));
  dialog.SetFormat(IntOf(save, SaveCommand::kJpegFormat));
  // The style is written only after IDOK, so cancelling the dialog leaves both quality and
  // encoding untouched.
  if (dialog.DoModal() != IDOK)
    return;
  if (CGenericParameter* quality = save->GetParameter(SaveCommand::kOutputJpegQuality))
    quality->SetInt(dialog.GetQuality());
  if (CGenericParameter* format = save->GetParameter(SaveCommand::kJpegFormat))
    format->SetInt(dialog.GetFormat());
}

void CBatchPageOutput::OnPaint()
{
  PaintSideImage();
}

// --- The process page ---

const MessageMap& CProcessButton::ClassMessageMap()
{
  static const MessageMap map{&CWnd::ClassMessageMap(), {MessageEntry(WM_KEYDOWN, &CProcessButton::OnKeyDown)}};
  return map;
}

LRESULT CProcessButton::OnKeyDown(WPARAM key, LPARAM)
{
  // Outside a run, and for other keys, the button keeps its normal key handling.
  if (!running || key != VK_RETURN)
    return Default();
  // Builds the notice a mouse click would produce, with the control id in the low word and
  // BN_CLICKED in the high word. It reaches OnProcess through the page's message map, and as a run
  // is active there, it asks for the abort.
  if (HWND page = ::GetParent(m_hWnd))
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(IDC_PROCESS, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
  return 0;
}

CBatchPageProcess::CBatchPageProcess()
    : CPropertyPagePlus(IDD_BATCH_PROCESS, IDS_BATCH_WIZARD, IDS_BATCH_STEP_3, IDS_BATCH_PROCESS_SUBTITLE)
{
}

CBatchPageProcess::~CBatchPageProcess() = default;

UINT CBatchPageProcess::GetSideImageId() const
{
  return IDP_BATCH_RUN_SIDE;
}

const MessageMap& CBatchPageProcess::ClassMessageMap()
{
  static const MessageMap map{
      CPropertyPagePlus::ClassMessageMap(),
      {
          EnChangeEntry(IDC_OUTPUT_FOLDER, &CBatchPageProcess::OnFolderChanged),
          BnClickedEntry(IDC_BROWSE_FOLDER, &CBatchPageProcess::OnBrowse),
          BnClickedEntry(IDC_PROCESS, &CBatchPageProcess::OnProcess),
          PaintEntry(&CBatchPageProcess::OnPaint),
      },
  };
  return map;
}

std::string CBatchPageProcess::ButtonText() const
{
  return m_sendMode ? kProcessAndSendText : kProcessText;
}

BOOL CBatchPageProcess::OnInitDialog()
{
  CPropertyPagePlus::OnInitDialog();
  SetDlgItemText(IDC_OUTPUT_FOLDER, m_outputFolder.c_str());
  ::CheckRadioButton(m_hWnd, IDC_PROCESS_SELECTED, IDC_PROCESS_ALL,
                     m_selectedOnly ? IDC_PROCESS_SELECTED : IDC_PROCESS_ALL);
  if (m_selectionLocked) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PROCESS_SELECTED), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PROCESS_ALL), FALSE);
  }
  // Stays false, which selects "leave existing", when the setting is missing.
  bool overwrite = false;
  if (const CGenericParameter* parameter =
          GetApplicationModel()->GetApplicationSettings().GetParameter(AppSetting::OverwriteExisting))
    parameter->GetBool(&overwrite);
  ::CheckRadioButton(m_hWnd, IDC_OVERWRITE_EXISTING, IDC_LEAVE_EXISTING,
                     overwrite ? IDC_OVERWRITE_EXISTING : IDC_LEAVE_EXISTING);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_BATCH_PROGRESS), SW_HIDE);
  // Subclassing puts OnKeyDown in front of the button's own key handling, which the abort by Enter
  // depends on.
  m_processButton.SubclassDlgItem(IDC_PROCESS, this);
  HWND process = ::GetDlgItem(m_hWnd, IDC_PROCESS);
  ::SendMessage(process, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);

  // Widens the button by the difference between the two captions and so keeps the margins of the
  // dialog template. If the present caption measures 40 pixels and the long one 96, a button 75
  // wide becomes 131.
  if (m_sendMode && process) {
    HDC dc = ::GetDC(process);
    if (dc) {
      HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessage(process, WM_GETFONT, 0, 0));
      // A new device context holds the system font, so the button's font has to be selected or the
      // widths would be wrong. A null WM_GETFONT answer means the button uses the system font
      // itself.
      HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
      CString current;
      CWnd::FromHandle(process)->GetWindowText(current);
      const int wider = TextWidth(dc, kProcessAndSendText) - TextWidth(dc, current.GetString());
      // The old font goes back before the context is released, so the button's font is not left
      // selected in it.
      if (old)
        ::SelectObject(dc, old);
      ::ReleaseDC(process, dc);
      // Only the size taken from this rectangle matters, as SWP_NOMOVE keeps the position.
      RECT place{};
      ::GetWindowRect(process, &place);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
      ::SetWindowPos(process, nullptr, 0, 0, place.right - place.left + wider, place.bottom - place.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SetWindowText(process, kProcessAndSendText);
  }
  // Gives the process button its first state: disabled while the folder box is empty.
  OnFolderChanged();
  return TRUE;
}

BOOL CBatchPageProcess::OnSetActive()
{
  // Finish stays available when the user goes back and returns after a completed run; before that
  // it is visible but disabled.
  PostWizardButtons(PSWIZB_BACK | (m_finished ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
  return CPropertyPagePlus::OnSetActive();
}

void CBatchPageProcess::PostWizardButtons(DWORD flags)
{
  // Remembered even without a sheet, because SetRunningState saves this value as the state to
  // return to.
  m_wizardButtons = flags;
  if (CWnd* sheet = GetParent())
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

void CBatchPageProcess::OnProgress(int percent)
{
  if (m_hWnd)
    SendDlgItemMessage(IDC_BATCH_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent));
}

void CBatchPageProcess::OnFolderChanged()
{
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PROCESS), ::GetWindowTextLength(::GetDlgItem(m_hWnd, IDC_OUTPUT_FOLDER)) > 0);
}

void CBatchPageProcess::OnBrowse()
{
  CString title;
  title.LoadString(IDS_SELECT_DIRECTORY);
  FolderBrowser browser;
  // The browser works on a copy, so leaving it without a choice keeps the old folder.
  std::string folder = m_outputFolder;
  if (!browser.Browse(this, folder, title.GetString(), 4))
    return;
  m_outputFolder = folder;
  // Changing the text makes the edit box send EN_CHANGE, and OnFolderChanged then enables the
  // process button.
  SetDlgItemText(IDC_OUTPUT_FOLDER, m_outputFolder.c_str());
}

void CBatchPageProcess::OnPaint()
{
  PaintSideImage();
}

void CBatchPageProcess::OnProcess()
{
  // WaitForEnd keeps handling messages, so a click during a run enters this method a second time,
  // inside the first call. The inner call only asks for the cancel; the outer one ends its wait
  // and restores the page.
  if (IsRunning()) {
    RequestCancel(true);
    return;
  }
  // Read from the box, because typing there does not update m_outputFolder.
  CString typed;
  if (CWnd* edit = GetDlgItem(IDC_OUTPUT_FOLDER))
    edit->GetWindowText(typed);
  // Asked before anything is made, so that stopping leaves no trace.
  if (!ConfirmStyleFiles())
    return;
  std::string folder = typed.GetString();
  // The folder is kept only once it is ready. On any other result the page is still idle, so there
  // is nothing to undo.
  if (PrepareOutputFolder(folder, false, false, false) != kFolderReady)
    return;
  m_outputFolder = folder;

  SetRunningState();
  // Disabled radio buttons keep their check state, so these can be read after the page is locked.
  const bool selectedOnly = ::IsDlgButtonChecked(m_hWnd, IDC_PROCESS_SELECTED) == BST_CHECKED;
  const bool overwrite = ::IsDlgButtonChecked(m_hWnd, IDC_OVERWRITE_EXISTING) == BST_CHECKED;
  ApplicationModel* model = GetApplicationModel();
  // Stored in the application settings, from which OnInitDialog takes the first choice the next
  // time the page is made.
  if (CGenericParameter* parameter = model->GetApplicationSettings().GetParameter(AppSetting::OverwriteExisting))
    parameter->SetBool(overwrite, true);

  const std::uint32_t code = model->StartBatchJob(this, m_outputFolder, selectedOnly, overwrite, false).GetCode();
  // With nothing to process there is no job whose end could be awaited, so the wait and the report
  // are both skipped.
  const bool started = code != kErrNothingToProcess;
  bool aborted = false;
  bool quit = false;
  if (started) {
    quit = WaitForEnd();
    // The program is quitting: the wizard ends with the quit, and the run
    // counts as aborted.
    if (quit)
      StopAbandonedRun();
    aborted = quit || IsCancelled();
  }
  // An aborted run, or one with nothing to process, passes false and gets the earlier wizard
  // buttons back.
  SetIdleState(started && !aborted);
  if (!aborted)
    m_finished = true;
  // The run goes on past a picture it cannot read or write; the user learns
  // at its end which ones are missing and why, and after an abort which
  // ones it never reached. A quitting program has nobody to tell.
  if (started && !quit) {
    const JobReport& report = model->GetBatchReport();
    const std::string missing = aborted ? DescribeAbortedJobReport(report) : DescribeJobReport(report);
    if (!missing.empty())
      AfxMessageBox(missing.c_str(), MB_OK | MB_ICONWARNING);
  }
}

void CBatchPageProcess::SetRunningState()
{
  BeginRun();
  m_processButton.running = true;
  // Must come before PostWizardButtons below, which overwrites m_wizardButtons with the state for
  // the run.
  m_buttonsBeforeRun = m_wizardButtons;
  HWND process = ::GetDlgItem(m_hWnd, IDC_PROCESS);
  // The process button is not in the list of locked controls, as it has to stay usable for the
  // abort.
  DisableForRun(m_hWnd, kRunLockedControls, process);
  ShowRunProgress(m_hWnd, process, IDC_BATCH_PROGRESS);
  PostWizardButtons(PSWIZB_DISABLEDFINISH);
  EnableSheetCancel(GetParent(), false);
}

void CBatchPageProcess::SetIdleState(bool finishNow)
{
  EndRun();
  m_processButton.running = false;
  for (const int id : kRunLockedControls) {
    // The selection stays locked when the opener locked it.
    if (m_selectionLocked && (id == IDC_PROCESS_SELECTED || id == IDC_PROCESS_ALL))
      continue;
    ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
  }
  HideRunProgress(m_hWnd, ::GetDlgItem(m_hWnd, IDC_PROCESS), ButtonText().c_str(), IDC_BATCH_PROGRESS);
  EnableSheetCancel(GetParent(), true);
  // Before a first run the saved state is Back with Finish disabled. If an earlier run completed,
  // it is Back with Finish enabled, so aborting a second run does not take Finish away again.
  PostWizardButtons(finishNow ? PSWIZB_BACK | PSWIZB_FINISH : m_buttonsBeforeRun);
}

// --- The sheet ---

IMPLEMENT_DYNAMIC(CBatchWizardSheet, CPropertySheetEx)

CBatchWizardSheet::CBatchWizardSheet(CWnd* parent, UINT startPage)
    : CBatchWizardSheet(IDS_BATCH_PROCESS_WIZARD, parent, startPage)
{
}

CBatchWizardSheet::CBatchWizardSheet(UINT captionId, CWnd* parent, UINT startPage)
    : CPropertySheetEx(captionId, parent, startPage)
{
  AddPages();
}

CBatchWizardSheet::CBatchWizardSheet(LPCSTR caption, CWnd* parent, UINT startPage)
    : CPropertySheetEx(caption, parent, startPage)
{
  AddPages();
}

// Called from the constructor bodies, when the page members are already built. The order of the
// calls is the order of the steps, and startPage counts in it: 0 is naming, 1 the output format
// and 2 the run.
void CBatchWizardSheet::AddPages()
{
  m_psh.dwFlags |= PSH_WIZARD97;
  AddPage(&m_namingPage);
  AddPage(&m_outputPage);
  AddPage(&m_processPage);
}
