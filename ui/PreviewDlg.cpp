#include "ui/PreviewDlg.h"

#include "imaging/core/ProgressContext.h"
#include "platform/base/GlobalMemory.h"
#include "resources/ResourceIds.h"
#include "ui/PreviewWnd.h"
#include "ui/ZoomBox.h"

#include <chrono>
#include <exception>
#include <new>
#include <system_error>

namespace {

// From the run's thread: how far it is (the position, the run's serial),
// and that it has ended (the serial).
const UINT kRunProgress = ::RegisterWindowMessage("Quillix.PreviewDlg.RunProgress");
const UINT kRunEnded = ::RegisterWindowMessage("Quillix.PreviewDlg.RunEnded");
// From the run's thread: it is about to make its picture (the serial).
const UINT kRunNeedsRoom = ::RegisterWindowMessage("Quillix.PreviewDlg.RunNeedsRoom");

} // namespace

CPreviewDlg::CPreviewDlg(UINT templateId, UINT previewId, UINT zoomTextId, UINT zoomInId, UINT zoomOutId,
                         UINT zoomBoxId, CWnd* parent)
    : CDialog(templateId, parent), m_previewId(previewId), m_zoomTextId(zoomTextId), m_zoomInId(zoomInId),
      m_zoomOutId(zoomOutId), m_zoomBoxId(zoomBoxId)
{
}

CPreviewDlg::~CPreviewDlg()
{
  StopProcessing();
}

const MessageMap& CPreviewDlg::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          DestroyEntry(&CPreviewDlg::OnDestroy),
          RegisteredMessageEntry(kRunProgress, &CPreviewDlg::OnRunProgressMessage),
          RegisteredMessageEntry(kRunEnded, &CPreviewDlg::OnRunEndedMessage),
          RegisteredMessageEntry(kRunNeedsRoom, &CPreviewDlg::OnRunNeedsRoomMessage),
      },
  };
  return map;
}

CPreviewWnd* CPreviewDlg::GetPreview() const
{
  return m_preview && StillAttached(m_previewWindow, m_preview) ? m_preview : nullptr;
}

BOOL CPreviewDlg::OnInitDialog()
{
  CDialog::OnInitDialog();

  m_preview = CPreviewWnd::CreateOverPlaceholder(this, m_previewId);
  m_previewWindow = m_preview ? m_preview->m_hWnd : nullptr;
  if (m_preview)
    m_preview->SetZoomObserver(this);

  // A picture that cannot be loaded leaves its button with the text of the
  // template.
  struct ZoomButton {
    CImageButton& button;
    UINT id;
    unsigned picture;
  };
  for (const ZoomButton& zoom :
       {ZoomButton{m_zoomIn, m_zoomInId, IDP_ZOOM_IN}, ZoomButton{m_zoomOut, m_zoomOutId, IDP_ZOOM_OUT}}) {
    static_cast<void>(zoom.button.LoadPngResource(zoom.picture).GetCode());
    if (zoom.button.SubclassDlgItem(zoom.id, this))
      zoom.button.SizeToImage(true);
  }

  if (m_zoomBox.SubclassDlgItem(m_zoomBoxId, this)) {
    m_zoomBox.AddString(kZoomFitText);
    for (std::size_t i = 1; i < ZoomPresets.size(); ++i)
      m_zoomBox.AddString(CImageZoomView::FormatZoom(ZoomPresets[i]));
  }

  if (CPreviewWnd* preview = GetPreview()) {
    OnZoomChanged(preview->GetZoom(), 1.0);
    preview->SetCenterImage(true);
    preview->ShowWindow(SW_SHOW);
    preview->OnInitialUpdate();
  }
  return TRUE;
}

void CPreviewDlg::OnZoomChanged(double, double)
{
  CPreviewWnd* preview = GetPreview();
  if (m_typing || !preview || !m_zoomBox.m_hWnd)
    return;
  m_zoomBox.SetWindowText(preview->GetZoomText());
}

BOOL CPreviewDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  CPreviewWnd* preview = GetPreview();
  if (preview && code == BN_CLICKED && (id == m_zoomInId || id == m_zoomOutId)) {
    preview->ZoomStep(id == m_zoomOutId, CImageZoomView::kAnchorCenter);
    return TRUE;
  }
  if (id == m_zoomBoxId && m_zoomBox.m_hWnd) {
    switch (code) {
    case CBN_SELCHANGE:
      OnZoomSelChange();
      return TRUE;
    case CBN_EDITCHANGE:
      OnZoomEditChange();
      return TRUE;
    case CBN_KILLFOCUS:
      OnZoomKillFocus();
      return TRUE;
    case CBN_DROPDOWN:
      OnZoomDropDown();
      return TRUE;
    default:
      break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CPreviewDlg::OnZoomSelChange()
{
  zoom_box::ApplySelection(m_zoomBox, GetPreview());
}

void CPreviewDlg::OnZoomEditChange()
{
  zoom_box::ApplyTyped(m_zoomBox, GetPreview(), m_typing);
}

void CPreviewDlg::OnZoomKillFocus()
{
  if (CPreviewWnd* preview = GetPreview())
    preview->SetZoom(preview->GetZoom(), CImageZoomView::kAnchorCenter);
}

void CPreviewDlg::OnZoomDropDown()
{
  zoom_box::RestoreFitEntry(m_zoomBox);
}

ErrorResult CPreviewDlg::Process(ProgressContext&, Image&, Image&)
{
  return ErrorResult();
}

bool CPreviewDlg::RequestProcessing()
{
  if (m_busy) {
    m_requestAgain = true;
    return false;
  }
  if (!m_source || !m_source->HasPixels() || !::IsWindow(m_hWnd))
    return true;
  m_busy = StartRun();
  // Until the first picture comes there is nothing else to look at.
  if (m_busy && !m_displayed.HasPixels() && !m_makingShown) {
    m_makingShown = true;
    ShowMaking(true);
  }
  return true;
}

bool CPreviewDlg::StartRun()
{
  m_requestAgain = false;
  m_stop = false;
  TakeSettings();
  m_runSource = *m_source;
  m_runDestination.Clear();
  m_runCode = 0;
  m_runWindow = m_hWnd;
  const std::uint32_t serial = ++m_serial;
  m_runSerial = serial;
  {
    const std::lock_guard<std::mutex> hold(m_roomLock);
    m_roomMade = !m_displayed.HasPixels();
  }
  if (CPreviewWnd* preview = GetPreview())
    preview->OnBegin();
  try {
    m_thread = std::thread(&CPreviewDlg::Run, this, serial);
  } catch (const std::system_error&) {
    if (CPreviewWnd* preview = GetPreview())
      preview->OnEnd();
    m_runSource.Clear();
    return false;
  }
  return true;
}

void CPreviewDlg::Run(std::uint32_t serial)
{
  ProgressContext progress;
  progress.SetUserWord1(this);
  progress.SetUserWord3(serial);
  progress.SetProgressCallback(&CPreviewDlg::OnRunProgress);
  progress.SetCancelCallback(&CPreviewDlg::OnRunCancel);
  std::uint32_t code = 0;
  try {
    code = Process(progress, m_runSource, m_runDestination).GetCode();
  } catch (const CBException& e) {
    code = e.GetCode();
  } catch (const std::bad_alloc&) {
    code = kErrOutOfMemory;
  } catch (...) {
    code = kErrInvalidArgument;
  }
  m_runCode = code;
  ::PostMessage(m_runWindow, kRunEnded, serial, 0);
}

int CPreviewDlg::OnRunProgress(ProgressContext& progress)
{
  auto* self = static_cast<CPreviewDlg*>(progress.GetUserWord1());
  ::PostMessage(self->m_runWindow, kRunProgress, static_cast<WPARAM>(progress.GetPosition()),
                static_cast<LPARAM>(progress.GetUserWord3()));
  return OnRunCancel(progress);
}

int CPreviewDlg::OnRunCancel(ProgressContext& progress)
{
  auto* self = static_cast<CPreviewDlg*>(progress.GetUserWord1());
  return self->m_stop || self->m_requestAgain ? 1 : 0;
}

bool CPreviewDlg::LetGoOfShownPicture()
{
  std::unique_lock<std::mutex> hold(m_roomLock);
  if (m_roomMade)
    return true;
  ::PostMessage(m_runWindow, kRunNeedsRoom, m_runSerial, 0);
  // A newer setting cancels the run at its next check anyway: it does not
  // wait for the window's answer.
  while (!m_roomMade && !m_stop && !m_requestAgain)
    m_roomChanged.wait_for(hold, std::chrono::milliseconds(10));
  return m_roomMade;
}

LRESULT CPreviewDlg::OnRunNeedsRoomMessage(WPARAM serial, LPARAM)
{
  // A run that has ended or is being stopped no longer waits.
  if (!m_busy || static_cast<std::uint32_t>(serial) != m_serial)
    return 0;
  if (CPreviewWnd* preview = GetPreview())
    preview->SetImage(m_source && m_source->HasPixels() ? m_source : nullptr);
  m_displayed.Clear();
  {
    const std::lock_guard<std::mutex> hold(m_roomLock);
    m_roomMade = true;
  }
  m_roomChanged.notify_all();
  return 0;
}

LRESULT CPreviewDlg::OnRunProgressMessage(WPARAM position, LPARAM serial)
{
  if (!m_busy || static_cast<std::uint32_t>(serial) != m_serial)
    return 0;
  CPreviewWnd* preview = GetPreview();
  if (!preview)
    return 0;
  preview->OnProgress(static_cast<int>(position));
  if (preview->IsProgressShown() && !m_makingShown) {
    m_makingShown = true;
    ShowMaking(true);
  }
  return 0;
}

LRESULT CPreviewDlg::OnRunEndedMessage(WPARAM serial, LPARAM)
{
  if (!m_busy || static_cast<std::uint32_t>(serial) != m_serial || !m_thread.joinable())
    return 0;
  // It has posted its last word: the join is the end of a return.
  m_thread.join();
  m_runSource.Clear();
  if (CPreviewWnd* preview = GetPreview())
    preview->OnEnd();
  const std::uint32_t code = m_runCode;
  // A setting changed while the run went on asks for another run, however
  // this one ended: one that got past its last cancel check before the
  // change made a picture of the settings before it. Its picture is not
  // shown. A cancellation nobody asked for is a failed run, not a reason to
  // run the same settings again.
  if (m_requestAgain && StartRun())
    return 0;

  m_busy = false;
  const bool made = code == kErrSuccess && m_runDestination.HasPixels();
  if (made) {
    m_displayed.Clear();
    m_displayed.TakeOver(m_runDestination);
    if (CPreviewWnd* preview = GetPreview())
      preview->SetImage(&m_displayed);
  }
  m_runDestination.Clear();
  if (m_makingShown) {
    m_makingShown = false;
    ShowMaking(false);
  }
  if (made)
    ShowProcessed();
  return 0;
}

void CPreviewDlg::StopProcessing()
{
  if (m_thread.joinable()) {
    {
      const std::lock_guard<std::mutex> hold(m_roomLock);
      m_stop = true;
    }
    m_roomChanged.notify_all();
    m_thread.join();
  }
  // News the run posted before it ended is not for a later one.
  ++m_serial;
  m_busy = false;
  m_makingShown = false;
  m_runSource.Clear();
  m_runDestination.Clear();
}

void CPreviewDlg::OnDestroy()
{
  StopProcessing();
  if (CPreviewWnd* preview = GetPreview())
    preview->SetImage(nullptr);
  m_displayed.Clear();
  // What the runs made is as large as the source: kept for reuse, that
  // memory would stay with the program for nothing once the dialog is gone.
  ReleaseSpareGlobalMemory();
  Default();
}
