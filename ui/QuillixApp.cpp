#include "ui/QuillixApp.h"

#include "commands/JobRunner.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "platform/base/Clock.h"
#include "platform/base/Registry.h"
#include "ui/EndingSignals.h"
#include "ui/MainDlg.h"
#include "ui/SettingsNotices.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

const MessageMap& CQuillixApp::ClassMessageMap()
{
  static const MessageMap map{
      &CWinApp::ClassMessageMap(),
      {CommandEntry(ID_HELP, &CQuillixApp::OnHelp)},
  };
  return map;
}

namespace {

void Report(const char* what)
{
  std::fprintf(stderr, "Quillix: the main window ended with an error: %s\n", what);
}

} // namespace

BOOL CQuillixApp::InitInstance()
{
  m_failed = false;
  InitCommonControls();
  Enable3dControls();
  InitImagingLibrary();
  // Now, so that its collector window belongs to this thread before any job.
  JobRunner::GetInstance();
  // Reading the settings is what finds a damaged file; the user hears of it
  // before the main window, which would open with the defaults unexplained.
  SettingsStorePath();
  TellSettingsStoreNotices();
  try {
    CMainDlg dialog;
    m_pMainWnd = &dialog;
    try {
      dialog.DoModal();
      // The user's file was not written: the end is not a success, even
      // when a signal asked for it.
      if (dialog.SaveWasThrownAway())
        m_failed = true;
    } catch (...) {
      // The dialog's own WM_DESTROY must run while it is still whole: it
      // stops the jobs and the loaders and detaches its observers.
      if (dialog.m_hWnd)
        dialog.DestroyWindow();
      m_pMainWnd = nullptr;
      throw;
    }
    m_pMainWnd = nullptr;
  } catch (const std::exception& error) {
    m_pMainWnd = nullptr;
    m_failed = true;
    Report(error.what());
  } catch (...) {
    m_pMainWnd = nullptr;
    m_failed = true;
    Report("an unknown exception");
  }
  return FALSE;
}

int CQuillixApp::ExitInstance()
{
  // The last step of the main window's road out (see CMainDlg): the loaders
  // and jobs it asked to stop get their time. Something held where no stop
  // reaches (a read from a file system that stopped answering) still uses
  // the model, the commands and the tables they compute with: the list and
  // the settings are kept as at any end, and the program ends at once
  // without tearing down what that thread still uses.
  if (!ApplicationModel::IsShutDown()) {
    ApplicationModel& model = ApplicationModel::Instance();
    if (!model.StopEverything(Deadline::After(JobRunner::kStopPatience))) {
      model.KeepAtExit();
      TellSettingsStoreNotices();
      LeaveAtOnce(m_failed ? 1 : 0);
    }
  }
  // The model stops its loaders and every job before it writes the list and
  // the settings; then the runner's workers are ended for good; only then
  // may the tables they compute with go.
  ApplicationModel::Shutdown();
  // Settings that could not be saved, now or earlier in the run.
  TellSettingsStoreNotices();
  JobRunner::GetInstance().Shutdown();
  ShutdownImagingLibrary();
  const int status = CWinApp::ExitInstance();
  return m_failed ? 1 : status;
}

void CQuillixApp::OnHelp()
{
  if (m_pMainWnd && m_pMainWnd->m_hWnd)
    m_pMainWnd->SendMessage(WM_COMMANDHELP, 0, 0);
}
