// The batch wizard: the current style run over the image list into a folder.
// Three Wizard97 pages: the naming rules (CNamingPage), the output file
// format, and the output folder with the run itself. The run happens inside
// the last page, which prepares the folder, starts the batch job, shows its
// progress and lets the user abort it; Finish becomes available after a run
// that was not aborted.
//
// The opener sets the process page's output folder and selection choice,
// runs the sheet modally and, unless it answered IDCANCEL, keeps the page's
// output folder.
//
// User-interface thread only.
#pragma once

#include "commands/ProgressWorker.h"
#include "ui/NamingPage.h"
#include "ui/OptionsPage.h"

#include <string>

// The output file format: "SaveCommand"'s format of the current style, and
// the JPEG quality and encoding through the JPEG options dialog. Neither
// tells the style's observers: nothing on screen shows the output format.
class CBatchPageOutput : public COptionsPage {
public:
  CBatchPageOutput();

  UINT GetSideImageId() const override;
  // Selects the stored format; "Options..." only for JPEG.
  int OnStyleChanged() override;
  BOOL OnSetActive() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

private:
  void OnFormatChanged();
  void OnOptions();
  void OnPaint();
  // The save command's set; null when the style has none.
  ParameterSet* SaveParameters();
};

// "Process" / "Abort" (1234). A run's wait hands keys to the focused control
// without the sheet's keyboard handling, so during a run the button takes
// Enter itself, as the sheet does outside one.
class CProcessButton : public CWnd {
public:
  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  bool running = false;

private:
  LRESULT OnKeyDown(WPARAM key, LPARAM flags);
};

// The output folder, which images, what to do with existing files, and the
// run. "Process" prepares the folder and starts the job, then waits for it
// while the page stays responsive; during the run the button reads "Abort",
// the page's other controls and the sheet's Back, Finish and Cancel are
// disabled (Esc, the close box and Alt+F4 with Cancel).
class CBatchPageProcess : public CPropertyPagePlus, public ProgressWorker {
public:
  CBatchPageProcess();
  ~CBatchPageProcess() override;

  // Set by the opener before the sheet runs; after a run, the prepared
  // folder, ending in '/'.
  void SetOutputFolder(const std::string& folder) { m_outputFolder = folder; }
  const std::string& GetOutputFolder() const { return m_outputFolder; }
  // The first choice between "Process Selected Images" and "Process All
  // Images".
  void SetSelectedOnly(bool selectedOnly) { m_selectedOnly = selectedOnly; }
  // Both choices disabled.
  void SetSelectionLocked(bool locked) { m_selectionLocked = locked; }
  // "Process and Send" on the button, widened to fit. Before the page is
  // shown.
  void SendMode(bool send) { m_sendMode = send; }
  // A run has ended without being aborted.
  bool IsFinished() const { return m_finished; }

  UINT GetSideImageId() const override;
  BOOL OnSetActive() override;
  void OnProgress(int percent) override;

  // "Process" and "Abort" (1234).
  void OnProcess();

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  // Into and out of a run, controls and wizard buttons. `finishNow`: the
  // run ended without abort and started a job, so Finish is enabled at
  // once; otherwise the wizard buttons are as they were before the run.
  void SetRunningState();
  void SetIdleState(bool finishNow);

protected:
  BOOL OnInitDialog() override;

private:
  void OnFolderChanged();
  void OnBrowse();
  void OnPaint();
  void PostWizardButtons(DWORD flags);
  std::string ButtonText() const;

  CProcessButton m_processButton;
  std::string m_outputFolder;
  bool m_selectedOnly = false;
  bool m_selectionLocked = false;
  bool m_sendMode = false;
  bool m_finished = false;
  // What this page last asked of the wizard buttons.
  DWORD m_wizardButtons = 0;
  DWORD m_buttonsBeforeRun = 0;
};

class CBatchWizardSheet : public CPropertySheetEx {
public:
  DECLARE_DYNAMIC(CBatchWizardSheet)

  // Captioned "Batch Process Wizard".
  explicit CBatchWizardSheet(CWnd* parent = nullptr, UINT startPage = 0);
  CBatchWizardSheet(UINT captionId, CWnd* parent, UINT startPage = 0);
  CBatchWizardSheet(LPCSTR caption, CWnd* parent, UINT startPage = 0);

  CNamingPage& GetNamingPage() { return m_namingPage; }
  CBatchPageOutput& GetOutputPage() { return m_outputPage; }
  CBatchPageProcess& GetProcessPage() { return m_processPage; }

private:
  void AddPages();

  CNamingPage m_namingPage;
  CBatchPageOutput m_outputPage;
  CBatchPageProcess m_processPage;
};
