// The gallery wizard's last page, "Specify Output Settings": the output
// folder, which images, and the gallery run itself. Generate prepares the
// folder, renders the thumbnails into "Thumbs/" with a batch job, the
// full-size images into "Images/" with the web-image job, and runs the
// template's script, which writes the pages with "index.html" first. During
// the run the button reads "Abort", the page's other controls and the
// sheet's Back, Finish and Cancel (with Esc and the close box) are off, and
// the page waits for each job while it stays responsive. A status line
// tells what is being made and, after a run that made pages, links to the
// index; the gallery can then be uploaded, until a run makes no pages.
//
// User-interface thread only.
#pragma once

#include "commands/ProgressWorker.h"
#include "ui/GeneratePage.h"
#include "ui/toolkit/HtmlHostWnd.h"

#include <functional>
#include <string>

class CGeneratePageDirectories : public CGeneratePage, public ProgressWorker {
public:
  CGeneratePageDirectories();
  ~CGeneratePageDirectories() override;

  // Set by the opener before the sheet runs; afterwards the folder of the
  // last Generate (as prepared, ending in '/') or of the last browse.
  void SetOutputFolder(const std::string& folder) { m_outputFolder = folder; }
  const std::string& GetOutputFolder() const { return m_outputFolder; }
  // The first choice between "Process Selected Images" and "Process All
  // Images".
  void SetSelectedOnly(bool selectedOnly) { m_selectedOnly = selectedOnly; }
  bool GetSelectedOnly() const { return m_selectedOnly; }

  CHtmlHostWnd& GetStatusWindow() { return m_status; }

  UINT GetSideImageId() const override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  void OnProgress(int percent) override;

  // "Generate" and "Abort" (1232).
  void Generate();
  void SetRunningState();
  void SetIdleState();

  // The status line after a run that made pages: the index's path shown
  // and linked. The link's target is the path as a file URL (::FileUrl),
  // whose bytes need no escape inside the markup's quoted value; in the
  // shown path each '<' is doubled.
  static std::string FileUrl(const std::string& path);
  static std::string GeneratedStatus(const std::string& indexPath);
  // The same line with `shown` in place of the path it shows.
  static std::string GeneratedStatus(const std::string& indexPath, const std::string& shown);
  // The line for `indexPath` that fits `available` pixels as `measure`
  // finds a line's width: the whole path when it fits, else the path with
  // its middle left out ("..."), keeping as much of its start and end as
  // fit. The link always names the whole path.
  static std::string FittedStatus(const std::string& indexPath, int available,
                                  const std::function<int(const std::string&)>& measure);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

private:
  void OnFolderChanged();
  void OnBrowse();
  void OnShowGalleryChanged();
  void OnSaveProject();
  void OnUploadToFtp();
  void OnPaint();
  void SetStatus(const std::string& text);
  // The status line after a run, measured as the status window draws it.
  std::string StatusThatFits(const std::string& indexPath);
  // Waits for the job started; true when the run is to end here (aborted,
  // or the program is quitting).
  bool WaitForJob();

  CHtmlHostWnd m_status;
  std::string m_outputFolder;
  bool m_selectedOnly = false;
};
