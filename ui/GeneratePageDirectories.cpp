/*
 * Drives a whole gallery run from one wizard page: the chosen folder is prepared, then thumbnails,
 * full images and web pages are made in that order. Generate is the hub. It locks the page with
 * SetRunningState, starts each job with the page as its progress sink, waits in WaitForJob, and
 * leaves through SetIdleState, whichever way the run ends. The thumbnail job borrows the user's
 * current style through StyleOverride, which has to be put back before the image job starts. The
 * sizes recorded by each job go into the model before the pages are made. At the end, FittedStatus
 * shortens the link to the new index page until it fits the status window.
 */
#include "ui/GeneratePageDirectories.h"

#include "FtpUploader/dialogs/UploadFtpDlg.h"
#include "commands/FlattenCommand.h"
#include "commands/GenericParameter.h"
#include "commands/SaveCommand.h"
#include "model/ApplicationModel.h"
#include "model/GalleryGeneration.h"
#include "model/ImageCollection.h"
#include "model/OutputFolder.h"
#include "model/SettingsSets.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/WinApp.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/MessageQueue.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"
#include "ui/toolkit/DesktopOpen.h"
#include "ui/FolderBrowser.h"
#include "ui/StyleFileNotice.h"
#include "web/WebFunctions.h"

#include <array>
#include <vector>

namespace {

// What a run disables and gives back; "Upload to FTP" comes back only with
// pages to upload.
constexpr std::array<int, 5> kRunLockedControls = {IDC_OUTPUT_FOLDER, IDC_BROWSE_FOLDER, IDC_PROCESS_SELECTED,
                                                   IDC_PROCESS_ALL, IDC_SHOW_GALLERY};

// The button's idle caption, put back by SetIdleState after ShowRunProgress has made it "Abort".
constexpr const char* kGenerateText = "Generate";
constexpr const char* kIndexName = "index.html";

ParameterSet& WebSettings()
{
  return GetApplicationModel()->GetWebGallerySettings();
}

// The style's values that the thumbnail run replaces, to be put back as
// they were. The write flags are never touched: in gallery mode the flatten
// values are forced with the flag off, and the user's own must be what is
// stored at exit.
struct StyleOverride {
  // A pointer left null stands for a parameter that was not found; Apply and Restore both pass
  // over it.
  CGenericParameter* background = nullptr;
  CGenericParameter* transparent = nullptr;
  CGenericParameter* format = nullptr;
  CGenericParameter* quality = nullptr;
  COLORREF backgroundWas = 0;
  bool transparentWas = false;
  int formatWas = 0;
  int qualityWas = 0;

  // Call it once before Restore: a second Apply would save the replaced values as the user's own.
  // Each old value is read before its replacement is assigned, for the same reason. JPEG holds no
  // transparency, so the thumbnails are flattened onto an opaque background.
  void Apply(COLORREF thumbBackground, int thumbQuality)
  {
    ApplicationModel* model = GetApplicationModel();
    ParameterSet& flatten = model->GetCommandParameters("FlattenCommand");
    ParameterSet& save = model->GetCommandParameters("SaveCommand");
    background = flatten.GetParameter(FlattenCommand::kBackgroundColor);
    transparent = flatten.GetParameter(FlattenCommand::kTransparent);
    format = save.GetParameter(SaveCommand::kOutputFormat);
    quality = save.GetParameter(SaveCommand::kOutputJpegQuality);
    if (background) {
      background->GetColor(&backgroundWas);
      background->AssignColor(thumbBackground);
    }
    if (transparent) {
      transparent->GetBool(&transparentWas);
      transparent->AssignBool(false);
    }
    if (format) {
      format->GetInt(&formatWas);
      format->AssignInt(SaveCommand::kFormatJpeg);
    }
    if (quality) {
      quality->GetInt(&qualityWas);
      quality->AssignInt(thumbQuality);
    }
  }

  void Restore() const
  {
    if (background)
      background->AssignColor(backgroundWas);
    if (transparent)
      transparent->AssignBool(transparentWas);
    if (format)
      format->AssignInt(formatWas);
    if (quality)
      quality->AssignInt(qualityWas);
  }
};

// The paths of the image list, which the cleaning of the folder must spare.
std::vector<std::string> PicturesOfList()
{
  std::vector<std::string> paths;
  ImageCollection& list = GetApplicationModel()->GetImageList();
  list.Lock();
  // GetItem's null ends the walk, so no count is needed. The paths are copied as strings while the
  // lock is held, and the result stays usable after the list is unlocked.
  for (int i = 0; ImageItem* item = list.GetItem(i); ++i)
    paths.push_back(item->path);
  list.Unlock();
  return paths;
}

// The thumbnails' background: the current style sheet's, else the
// template's own.
COLORREF ThumbnailBackground()
{
  const TemplateDescription* current = GetApplicationModel()->GetCurrentTemplate();
  if (!current)
    return RGB(255, 255, 255);
  // The list has no range checks of its own.
  const int css = current->GetCurrentCssIndex();
  // With three style sheets, indexes 0 to 2 give that sheet's colour, while -1 (none chosen) or 3
  // falls through to the template's default.
  if (current->GetCssCount() > 0 && css >= 0 && css < current->GetCssCount())
    return current->GetCss(css)->thumbnailBackground;
  return current->GetDefaultBackground();
}

// The sizes the last job recorded, in record order.
void TakeRecordedSizes(std::vector<int>& widths, std::vector<int>& heights)
{
  // Entry i of both vectors belongs to the same record. They are cleared first, so sizes from an
  // earlier run never mix with new ones. Generate calls this after each stage, before the next job
  // can replace the record.
  ApplicationModel* model = GetApplicationModel();
  const int count = model->GetSavedImageSizeCount();
  widths.clear();
  heights.clear();
  for (int i = 0; i < count; ++i) {
    const auto [width, height] = model->GetSavedImageSize(i);
    widths.push_back(width);
    heights.push_back(height);
  }
}

// The upload dialog on the gallery's folder, without a parent window.
void OpenUploadDialog(const std::string& folder)
{
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(CString(folder));
  dialog.DoModal();
}

} // namespace

CGeneratePageDirectories::CGeneratePageDirectories()
    : CGeneratePage(IDD_GALLERY_OUTPUT, IDS_GALLERY_WIZARD, IDS_GALLERY_STEP_5, IDS_GALLERY_OUTPUT_SUBTITLE)
{
}

CGeneratePageDirectories::~CGeneratePageDirectories() = default;

UINT CGeneratePageDirectories::GetSideImageId() const
{
  return IDP_GALLERY_OUTPUT_SIDE;
}

// The base map is chained in so that CGeneratePage still saves when the window is destroyed. The
// Generate button has one handler for both its captions, starting a run or aborting it.
const MessageMap& CGeneratePageDirectories::ClassMessageMap()
{
  static const MessageMap map{
      CGeneratePage::ClassMessageMap(),
      {
          EnChangeEntry(IDC_OUTPUT_FOLDER, &CGeneratePageDirectories::OnFolderChanged),
          BnClickedEntry(IDC_BROWSE_FOLDER, &CGeneratePageDirectories::OnBrowse),
          BnClickedEntry(IDC_SHOW_GALLERY, &CGeneratePageDirectories::OnShowGalleryChanged),
          BnClickedEntry(IDC_SAVE_PROJECT, &CGeneratePageDirectories::OnSaveProject),
          BnClickedEntry(IDC_UPLOAD_FTP, &CGeneratePageDirectories::OnUploadToFtp),
          BnClickedEntry(IDC_GENERATE, &CGeneratePageDirectories::Generate),
          PaintEntry(&CGeneratePageDirectories::OnPaint),
      },
  };
  return map;
}

BOOL CGeneratePageDirectories::OnInitDialog()
{
  CGeneratePage::OnInitDialog();
  ::CheckRadioButton(m_hWnd, IDC_PROCESS_SELECTED, IDC_PROCESS_ALL,
                     m_selectedOnly ? IDC_PROCESS_SELECTED : IDC_PROCESS_ALL);
  // If the box is a single-line edit, setting its text raises EN_CHANGE, so OnFolderChanged stores
  // this folder as the last one used.
  SetDlgItemText(IDC_OUTPUT_FOLDER, m_outputFolder.c_str());
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_GALLERY_PROGRESS), SW_HIDE);
  m_status.SetAlignment(0);
  m_status.CreateOverPlaceholder(IDC_GALLERY_STATUS, this, WS_CHILD, WS_EX_STATICEDGE);
  bool show = false;
  if (const CGenericParameter* parameter = WebSettings().GetParameter(WebSetting::ShowGalleryAfterGenerate))
    parameter->GetBool(&show);
  ::CheckDlgButton(m_hWnd, IDC_SHOW_GALLERY, show ? BST_CHECKED : BST_UNCHECKED);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UPLOAD_FTP), FALSE);
  return TRUE;
}

BOOL CGeneratePageDirectories::OnSetActive()
{
  // Finish is offered on return only while a status text stands. OnWizardBack clears that text, so
  // going back and coming forward again leaves Finish disabled until another run.
  SetWizardButtons(PSWIZB_BACK | (m_status.GetText().IsEmpty() ? PSWIZB_DISABLEDFINISH : PSWIZB_FINISH));
  const BOOL result = CGeneratePage::OnSetActive();
  // After the sheet has given the page's first tab stop the focus.
  PostMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_GENERATE)), TRUE);
  return result;
}

LRESULT CGeneratePageDirectories::OnWizardBack()
{
  SetStatus("");
  return 0;
}

// The percentage is passed on unscaled, so the bar's range has to match it. A report that comes
// when the page has no window is dropped.
void CGeneratePageDirectories::OnProgress(int percent)
{
  if (m_hWnd)
    SendDlgItemMessage(IDC_GALLERY_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent));
}

void CGeneratePageDirectories::SetStatus(const std::string& text)
{
  m_status.SetText(CString(text));
}

// Stores the typed text in the settings at every change but leaves m_outputFolder alone. Typed
// text becomes m_outputFolder only when Generate has prepared the folder.
void CGeneratePageDirectories::OnFolderChanged()
{
  CString typed;
  if (CWnd* edit = GetDlgItem(IDC_OUTPUT_FOLDER))
    edit->GetWindowText(typed);
  if (CGenericParameter* parameter = WebSettings().GetParameter(WebSetting::LastOutputWebDir))
    parameter->SetString(typed.GetString());
}

void CGeneratePageDirectories::OnBrowse()
{
  CString title;
  title.LoadString(IDS_SELECT_DIRECTORY);
  FolderBrowser browser;
  // The browser works on a copy, so a cancelled dialog leaves m_outputFolder as it was.
  std::string folder = m_outputFolder;
  if (!browser.Browse(this, folder, title.GetString(), 4))
    return;
  m_outputFolder = folder;
  SetDlgItemText(IDC_OUTPUT_FOLDER, m_outputFolder.c_str());
}

void CGeneratePageDirectories::OnShowGalleryChanged()
{
  if (CGenericParameter* parameter = WebSettings().GetParameter(WebSetting::ShowGalleryAfterGenerate))
    parameter->SetBool(::IsDlgButtonChecked(m_hWnd, IDC_SHOW_GALLERY) == BST_CHECKED, true);
}

void CGeneratePageDirectories::OnSaveProject()
{
  GetApplicationModel()->SaveGalleryProjectAs();
}

void CGeneratePageDirectories::OnUploadToFtp()
{
  OpenUploadDialog(m_outputFolder);
}

void CGeneratePageDirectories::OnPaint()
{
  PaintSideImage();
}

// Once this has run, each way out of Generate must pass through SetIdleState, or the controls and
// the sheet's Cancel stay disabled. The Generate button is left enabled because it is now the way
// to abort.
void CGeneratePageDirectories::SetRunningState()
{
  BeginRun();
  HWND generate = ::GetDlgItem(m_hWnd, IDC_GENERATE);
  DisableForRun(m_hWnd, kRunLockedControls, generate);
  // The upload would send a folder that the run is emptying and writing.
  const int upload[] = {IDC_UPLOAD_FTP};
  DisableForRun(m_hWnd, upload, generate);
  ShowRunProgress(m_hWnd, generate, IDC_GALLERY_PROGRESS);
  // Back is left out of the flags, which disables it, so the user cannot leave the page in the
  // middle of a run.
  SetWizardButtons(PSWIZB_DISABLEDFINISH);
  EnableSheetCancel(GetParent(), false);
}

void CGeneratePageDirectories::SetIdleState()
{
  EndRun();
  for (const int id : kRunLockedControls)
    ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
  // A run that ends here made no pages: what it left in the folder (the
  // thumbnails of an aborted run, a folder cleaned out) is no gallery to
  // upload. A run that made them offers the upload once idle.
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UPLOAD_FTP), FALSE);
  HideRunProgress(m_hWnd, ::GetDlgItem(m_hWnd, IDC_GENERATE), kGenerateText, IDC_GALLERY_PROGRESS);
  // Because the status is cleared here, a final message has to be set after this call, as Generate
  // does.
  SetStatus("");
  SetWizardButtons(PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
  EnableSheetCancel(GetParent(), true);
}

// True means the run must stop, because the program is quitting or the user aborted. False says
// only that the wait ended without a cancel, not that the job succeeded.
bool CGeneratePageDirectories::WaitForJob()
{
  if (WaitForEnd()) {
    // The program is quitting: the wizard ends with the quit, and the run
    // ends as an abort does.
    RequestCancel(true);
    StopAbandonedRun();
    return true;
  }
  return IsCancelled();
}

void CGeneratePageDirectories::Generate()
{
  // While the first call waits for a job, a click on "Abort" enters here again. This inner call
  // only leaves the request; the outer one sees it through WaitForJob and cleans up.
  if (IsRunning()) {
    RequestCancel(true);
    return;
  }
  CString typed;
  if (CWnd* edit = GetDlgItem(IDC_OUTPUT_FOLDER))
    edit->GetWindowText(typed);
  if (typed.IsEmpty()) {
    AfxMessageBox(IDS_NO_GALLERY_FOLDER, MB_OK);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_OUTPUT_FOLDER));
    return;
  }
  // Asked before the folder is made or cleaned, so that stopping leaves no
  // trace.
  if (!ConfirmStyleFiles())
    return;
  std::string folder = typed.GetString();
  const int prepared = PrepareOutputFolder(folder, true, true, false, PicturesOfList());
  // A declined cleaning still goes on, with the old files left in place. Other results return
  // before SetRunningState, so there is nothing to unlock.
  if (prepared != kFolderReady && prepared != kFolderCleaningDeclined)
    return;
  m_outputFolder = folder;

  SetRunningState();
  // Read once and used for both jobs, so that thumbnails and images cover the same pictures.
  const bool selectedOnly = ::IsDlgButtonChecked(m_hWnd, IDC_PROCESS_SELECTED) == BST_CHECKED;
  ApplicationModel* model = GetApplicationModel();

  std::string thumbs = m_outputFolder + ApplicationModel::GetThumbsFolderName();
  if (PrepareOutputFolder(thumbs, true, false, false) == kFolderFailed) {
    SetIdleState();
    return;
  }
  int thumbQuality = 0;
  if (const CGenericParameter* parameter = WebSettings().GetParameter(WebSetting::WebThumbJPEGQuality))
    parameter->GetInt(&thumbQuality);
  StyleOverride style;
  style.Apply(ThumbnailBackground(), thumbQuality);
  SetStatus("Generating thumbnail images...");
  std::uint32_t code = 0;
  try {
    code = model->StartBatchJob(this, thumbs, selectedOnly, true, true).GetCode();
  } catch (...) {
    // Without this an exception would leave the thumbnail values in the user's style and the page
    // locked. It is then passed on unchanged.
    style.Restore();
    SetIdleState();
    throw;
  }
  // The job took its own copy of the style when it was built.
  style.Restore();
  // With nothing to process there is no job to wait for, so the wait is skipped and the run goes
  // on to the image stage, whose own code decides whether pages are made.
  if (code != kErrNothingToProcess && WaitForJob()) {
    SetIdleState();
    return;
  }
  TakeRecordedSizes(model->GetThumbnailWidths(), model->GetThumbnailHeights());

  std::string images = m_outputFolder + ApplicationModel::GetImagesFolderName();
  if (PrepareOutputFolder(images, true, false, false) == kFolderFailed) {
    SetIdleState();
    return;
  }
  SetStatus("Generating images...");
  // The user's style is back in force by now, so the thumbnail background, format and quality do
  // not reach the full images.
  code = model->StartWebImageJob(this, images, selectedOnly).GetCode();
  if (code != kErrNothingToProcess && WaitForJob()) {
    SetIdleState();
    return;
  }
  TakeRecordedSizes(model->GetImageWidths(), model->GetImageHeights());

  bool generated = false;
  // The name is joined on without a separator, so m_outputFolder must end in one: "C:\Web\" gives
  // "C:\Web\index.html", but "C:\Web" would give "C:\Webindex.html".
  const std::string indexPath = m_outputFolder + kIndexName;
  if (code != kErrNothingToProcess) {
    GalleryGenerationRequest request;
    request.templateIndex = model->GetCurrentTemplateIndex();
    request.outputFolder = m_outputFolder;
    request.defaultOutputFileName = kIndexName;
    CWaitCursor wait;
    SetStatus("Generating web pages...");
    // Paints the new status at once, because the generation below keeps this thread busy and a
    // normal repaint would wait until it is over.
    m_status.UpdateWindow();
    std::uint32_t pages = 0;
    try {
      pages = model->GenerateGallery(request).GetCode();
    } catch (const CBException&) {
      // A nonzero code in place of the exception lets the run reach SetIdleState below.
      pages = 217;
    }
    // Pages made without some pictures are pages all the same; the user was
    // told which pictures are missing.
    generated = pages == 0 || pages == kErrPicturesLeftOut;
    if (generated && ::IsDlgButtonChecked(m_hWnd, IDC_SHOW_GALLERY) == BST_CHECKED) {
      std::string command;
      OpenUrlOrTell(command, indexPath, true);
    }
  }
  // Has to come before the status and the upload button are set, since it clears the one and
  // disables the other.
  SetIdleState();
  if (generated) {
    SetStatus(StatusThatFits(indexPath));
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UPLOAD_FTP), TRUE);
  }
  // Posted after the buttons SetIdleState posted, so this state is the one that lasts. It depends
  // on the image job having had work, not on the pages having been made.
  if (code != kErrNothingToProcess)
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
}

std::string CGeneratePageDirectories::FileUrl(const std::string& path)
{
  // The leading colons pick the global function; without them this method would call itself
  // without end.
  return ::FileUrl(path);
}

std::string CGeneratePageDirectories::GeneratedStatus(const std::string& indexPath)
{
  return GeneratedStatus(indexPath, indexPath);
}

// Only the visible text comes from `shown`; the link target is always built from the full
// `indexPath`, so a shortened status still opens the right page. A less-than sign in the visible
// text is written twice.
std::string CGeneratePageDirectories::GeneratedStatus(const std::string& indexPath, const std::string& shown)
{
  std::string escaped;
  escaped.reserve(shown.size());
  for (const char c : shown) {
    escaped += c;
    if (c == '<')
      escaped += '<';
  }
  return "<b>Generated gallery: <a href=\"" + FileUrl(indexPath) + "\">" + escaped + "</a></b>";
}

namespace {

// `path` with all but `kept` of its bytes left out of its middle, never
// inside a UTF-8 sequence.
std::string Shortened(const std::string& path, std::size_t kept)
{
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx. The end of the string does not count
  // as one, which stops the tail loop below.
  const auto continuation = [&path](std::size_t at) {
    return at < path.size() && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80;
  };
  // An odd byte goes to the tail: keeping 7 of 20 bytes takes bytes 0 to 2 and 16 to 19. The head
  // then moves back and the tail forward off any continuation byte, so fewer bytes than asked may
  // remain, never more. `kept` must not exceed the path's length, or the unsigned subtraction
  // could wrap.
  std::size_t headEnd = kept / 2;
  while (headEnd > 0 && continuation(headEnd))
    --headEnd;
  std::size_t tailStart = path.size() - (kept - kept / 2);
  while (continuation(tailStart))
    ++tailStart;
  return path.substr(0, headEnd) + "..." + path.substr(tailStart);
}

} // namespace

std::string CGeneratePageDirectories::FittedStatus(const std::string& indexPath, int available,
                                                   const std::function<int(const std::string&)>& measure)
{
  std::string whole = GeneratedStatus(indexPath);
  if (measure(whole) <= available)
    return whole;
  // The most bytes kept that still fit; the width grows with them.
  std::size_t low = 0;
  // Keeping every byte and adding the dots is longer than the whole path, which has just failed to
  // fit, so the full length serves as the upper bound that is too wide.
  std::size_t high = indexPath.size();
  // `low` is 0 or a count that was measured to fit, and `high` is one taken as too wide. For 40
  // bytes the first try is 20; if that fits, the next is 30, and if that does not, 25. Zero itself
  // is never measured, so a very narrow window, or an empty path, gets just the dots.
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (measure(GeneratedStatus(indexPath, Shortened(indexPath, middle))) <= available)
      low = middle;
    else
      high = middle;
  }
  return GeneratedStatus(indexPath, Shortened(indexPath, low));
}

std::string CGeneratePageDirectories::StatusThatFits(const std::string& indexPath)
{
  HWND window = m_status.GetSafeHwnd();
  if (!window)
    return GeneratedStatus(indexPath);
  RECT client{};
  ::GetClientRect(window, &client);
  // One device context serves all the measurements of the search and is released after it. The
  // status window's own drawer does the measuring, so the widths are those of the control that
  // will show the text.
  HDC dc = ::GetDC(window);
  const std::string status = FittedStatus(indexPath, client.right - client.left, [&](const std::string& text) {
    return static_cast<int>(m_status.GetDrawer().Measure(dc, CString(text)).cx);
  });
  ::ReleaseDC(window, dc);
  return status;
}
