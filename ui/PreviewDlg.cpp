#include "ui/PreviewDlg.h"

#include "imaging/core/ProgressContext.h"
#include "platform/base/Clock.h"
#include "platform/base/Interlocked.h"
#include "resources/ResourceIds.h"
#include "ui/PreviewWnd.h"
#include "ui/ZoomBox.h"

#include <cstdlib>
#include <exception>

namespace {

// Clears the busy flag however the run is left.
class BusyFlag {
public:
  explicit BusyFlag(LONG volatile& flag) : flag_(flag) { InterlockedExchange(&flag_, 1); }
  ~BusyFlag() { InterlockedExchange(&flag_, 0); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

private:
  LONG volatile& flag_;
};

} // namespace

CPreviewDlg::CPreviewDlg(UINT templateId, UINT previewId, UINT zoomTextId, UINT zoomInId, UINT zoomOutId,
                         UINT zoomBoxId, CWnd* parent)
    : CDialog(templateId, parent), m_previewId(previewId), m_zoomTextId(zoomTextId), m_zoomInId(zoomInId),
      m_zoomOutId(zoomOutId), m_zoomBoxId(zoomBoxId)
{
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

bool CPreviewDlg::RunStopped()
{
  return m_quitTaken || !::IsWindow(m_hWnd) || !CDialog::ContinueModal();
}

int CPreviewDlg::OnRunProgress(ProgressContext& progress)
{
  auto* self = static_cast<CPreviewDlg*>(progress.GetUserWord1());
  if (CPreviewWnd* preview = self->GetPreview())
    preview->OnProgress(progress.GetPosition());
  return self->RunStopped() ? 1 : 0;
}

int CPreviewDlg::OnRunCancel(ProgressContext& progress)
{
  auto* self = static_cast<CPreviewDlg*>(progress.GetUserWord1());
  if (self->RunStopped())
    return 1;
  // What was waiting when the check began: messages that handlers or timers
  // make meanwhile wait for the next check, so that a timer falling due
  // again and again cannot keep the run from going on.
  MSG msg;
  if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
    return self->m_requestAgain != 0 ? 1 : 0;
  const DWORD began = ::GetTickCount();
  do {
    if (msg.message != WM_QUIT && static_cast<LONG>(msg.time - began) > 0)
      break;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      break;
    if (msg.message == WM_QUIT) {
      // The loops outside must see it too.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      self->m_quitTaken = true;
      return 1;
    }
    // Keys go through the dialog's own handling, as in its modal loop, so
    // that Tab, Enter and Esc work during a run.
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    if (self->RunStopped())
      return 1;
  } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  return self->m_requestAgain != 0 ? 1 : 0;
}

bool CPreviewDlg::RequestProcessing()
{
  if (m_busy != 0) {
    InterlockedExchange(&m_requestAgain, 1);
    return false;
  }
  if (!m_source || !m_source->HasPixels())
    return true;

  BusyFlag busy(m_busy);
  m_quitTaken = false;
  Image source(*m_source);
  Image destination;
  std::uint32_t code = 0;
  for (;;) {
    InterlockedExchange(&m_requestAgain, 0);
    destination.Clear();
    ProgressContext progress;
    progress.SetUserWord1(this);
    progress.SetProgressCallback(&CPreviewDlg::OnRunProgress);
    progress.SetCancelCallback(&CPreviewDlg::OnRunCancel);
    if (CPreviewWnd* preview = GetPreview())
      preview->OnBegin();
    try {
      code = Process(progress, source, destination).GetCode();
    } catch (const CBException& e) {
      code = e.GetCode();
    } catch (const std::bad_alloc&) {
      code = kErrOutOfMemory;
    } catch (const std::exception&) {
      code = kErrInvalidArgument;
    }
    if (CPreviewWnd* preview = GetPreview())
      preview->OnEnd();
    if (RunStopped())
      return true;
    // A cancellation nobody asked for is a failed run, not a reason to run
    // the same settings again.
    if (code != kErrCancelled || m_requestAgain == 0)
      break;
  }

  if (code == kErrSuccess && destination.HasPixels()) {
    m_displayed.Clear();
    m_displayed.TakeOver(destination);
    if (CPreviewWnd* preview = GetPreview())
      preview->SetImage(&m_displayed);
  }
  return true;
}
