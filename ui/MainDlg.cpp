#include "ui/MainDlg.h"

#include "commands/FlattenCommand.h"
#include "commands/JobRunner.h"
#include "commands/ProcessingMessages.h"
#include "commands/ProgressCollectorWnd.h"
#include "imaging/core/ImageFile.h"
#include "model/ApplicationModel.h"
#include "model/PresetCollection.h"
#include "model/SettingsSets.h"
#include "platform/afx/CmdUI.h"
#include "platform/afx/View.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Clock.h"
#include "platform/gdi/Icons.h"
#include "platform/win/SystemMetrics.h"
#include "resources/ResourceIds.h"
#include "ui/PreviewWnd.h"
#include "ui/ThumbnailPopup.h"
#include "ui/ThumbnailView.h"
#include "ui/toolkit/HoverHelp.h"
#include "ui/toolkit/XpMenu.h"

#include <algorithm>
#include <cstdint>

namespace {

// X cannot make a window larger than this in either direction.
constexpr std::int64_t kMaxWindowExtent = 32767;
// How much of a restored window's caption must lie on the work area for the
// user to take hold of it.
constexpr std::int64_t kCaptionGrip = 48;
// Paint messages dispatched each time a folder scan reports.
constexpr int kMaxPaintsPerScanStep = 256;

// The layout table: each control's offset and growth as multiples of the
// window's growth. `h` is half the extra width, `q` a quarter, `hr` the
// other half.
enum class Amount { Zero, Dx, Dy, H, Q, HRest };

struct LayoutRow {
  UINT id;
  Amount x, y, width, height;
};

// The commands whose menu items show a picture of the dialog's.
constexpr UINT kCommandsWithPictures[] = {IDC_ROTATE_CCW, IDC_ROTATE_CW,           IDC_REMOVE_FILES,
                                          ID_REMOVE_ALL,  CMainDlg::kSysBatchMode, CMainDlg::kSysGalleryMode};

constexpr LayoutRow kLayout[] = {
    {IDC_ADD_FOLDER, Amount::Zero, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_ADD_FILES, Amount::Zero, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_ROTATE_CCW, Amount::Q, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_ROTATE_CW, Amount::Q, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_MOVE_UP, Amount::Q, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_MOVE_DOWN, Amount::Q, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_STATUS_LINE, Amount::Zero, Amount::Dy, Amount::H, Amount::Zero},
    {IDC_REMOVE_FOLDER, Amount::H, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_REMOVE_FILES, Amount::H, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_OPTIONS_SHEET, Amount::H, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_THUMBNAILS, Amount::Zero, Amount::Zero, Amount::H, Amount::Dy},
    {IDC_MAIN_PREVIEW, Amount::H, Amount::Zero, Amount::HRest, Amount::Dy},
    {IDC_MAIN_ZOOM_OUT, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_MAIN_ZOOM_IN, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_ZOOM_GROUP, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_ZOOM_BOX, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_SAVE_STYLE, Amount::H, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_STYLE_BUTTON, Amount::H, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_DELETE_STYLE, Amount::H, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_STYLE_GROUP, Amount::H, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_RESULT_SIZE, Amount::H, Amount::Dy, Amount::HRest, Amount::Zero},
    {IDC_HELP_BUTTON, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_WEB_BUTTON, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_HELP_GROUP, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_SAVE_AS, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_MAIL, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_ACTIONS_GROUP, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_GO, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
    {IDC_GALLERY_GO, Amount::Dx, Amount::Dy, Amount::Zero, Amount::Zero},
};

int IntSetting(ParameterSet& set, int index)
{
  int value = 0;
  if (const CGenericParameter* parameter = set.At(index))
    parameter->GetInt(&value);
  return value;
}

bool BoolSetting(ParameterSet& set, int index)
{
  bool value = false;
  if (const CGenericParameter* parameter = set.At(index))
    parameter->GetBool(&value);
  return value;
}

void SetIntSetting(ParameterSet& set, int index, int value)
{
  if (CGenericParameter* parameter = set.At(index))
    parameter->SetInt(value);
}

void SetBoolSetting(ParameterSet& set, int index, bool value)
{
  if (CGenericParameter* parameter = set.At(index))
    parameter->SetBool(value, true);
}

// Makes a view of class T over the dialog's placeholder `id`, with its id
// and rectangle; null when the view cannot be made.
template <class T> T* CreateViewOverPlaceholder(CWnd* dialog, UINT id, const CRuntimeClass* runtimeClass)
{
  HWND placeholder = ::GetDlgItem(dialog->GetSafeHwnd(), static_cast<int>(id));
  if (!placeholder)
    return nullptr;
  CRect rect;
  ::GetWindowRect(placeholder, &rect);
  dialog->ScreenToClient(&rect);
  ::DestroyWindow(placeholder);

  auto* view = static_cast<T*>(runtimeClass->CreateObject());
  if (!view)
    return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = runtimeClass;
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, dialog, id, &context)) {
    // Without a window nothing else deletes the object.
    delete view;
    return nullptr;
  }
  return view;
}

} // namespace

int StyleNameDisplay::OnStyleChanged()
{
  SetText("");
  return 0;
}

void StyleNameDisplay::SetText(const CString& text)
{
  if (m_dialog && m_dialog->m_styleButton.GetSafeHwnd())
    m_dialog->m_styleButton.SetWindowText(text);
}

namespace {

// The context every preview job runs in, with a picture of its own that the
// dialog owns.
ProcessingContextRef NewPreviewContext()
{
  auto context = std::make_shared<ProcessingContext>();
  auto* image = new Image();
  context->image = image;
  context->cacheEnabled = true;
  context->lockWhileRunning = true;
  context->lastRead = std::make_shared<FileRead>();
  context->jobs.emplace_back(image, ProcessingStyle());
  return context;
}

} // namespace

CMainDlg::CMainDlg(CWnd* parent) : CDialog(IDD_MAIN, parent), m_styleNameDisplay(this)
{
  m_smallIcon = static_cast<HICON>(LoadImage(nullptr, MAKEINTRESOURCE(IDI_QUILLIX), IMAGE_ICON, 16, 16, 0));

  m_optionsSheet.AddPage(&m_resizePage);
  m_optionsSheet.AddPage(&m_framePage);
  m_optionsSheet.AddPage(&m_maskPage);
  m_optionsSheet.AddPage(&m_shadowPage);
  m_optionsSheet.AddPage(&m_markerPage);
  m_optionsSheet.AddPage(&m_backgroundPage);

  m_accelerators = LoadAccelerators(nullptr, MAKEINTRESOURCE(IDR_MAIN_ACCELERATORS));

  m_previewContext = NewPreviewContext();

  static_cast<void>(LoadPngResource(m_commandImages[ID_REMOVE_ALL], IDP_REMOVE_ALL).GetCode());
}

void CMainDlg::RestoreUserBackground()
{
  // The style outlives the window: the user's own background goes back
  // into it, so the settings written at exit hold it, whatever was edited
  // before gallery mode forced white.
  if (!m_galleryMode)
    return;
  if (ParameterSet* flatten = ApplicationModel::Instance().GetStyle().Find("FlattenCommand")) {
    if (CGenericParameter* colour = flatten->At(FlattenCommand::kBackgroundColor))
      colour->SetColor(m_savedBackgroundColor, true);
    if (CGenericParameter* transparent = flatten->At(FlattenCommand::kTransparent))
      transparent->SetBool(m_savedTransparent, true);
  }
}

void CMainDlg::ReplacePreviewContext()
{
  ProcessingContextRef old = std::move(m_previewContext);
  m_previewContext = NewPreviewContext();
  m_previewContext->notifyWindow = old->notifyWindow;
  m_previewContext->progressSink = old->progressSink;
  Image* image = old->image;
  old->image = nullptr;
  for (ImageJob& job : old->jobs)
    if (job.image == image)
      job.image = nullptr;
  if (m_preview && m_preview->GetImage() == image)
    m_preview->SetImage(nullptr);
  JobRunner::GetInstance().DeleteWhenIdle(image);
}

CMainDlg::~CMainDlg()
{
  if (GetMainWindowLink() == &m_mainLink)
    SetMainWindowLink(nullptr);
  // The jobs that wrote into the image were stopped when the window went;
  // one that would not stop may still write into it.
  if (m_previewContext && m_previewContext->image) {
    Image* image = m_previewContext->image;
    m_previewContext->image = nullptr;
    for (ImageJob& job : m_previewContext->jobs) {
      if (job.image == image)
        job.image = nullptr;
    }
    if (m_workersOutlived)
      JobRunner::GetInstance().DeleteWhenIdle(image);
    else
      delete image;
  }
  if (m_smallIcon)
    DestroyIcon(m_smallIcon);
}

const MessageMap& CMainDlg::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          SysCommandEntry(&CMainDlg::OnSysCommand),
          InitMenuPopupEntry(&CMainDlg::OnInitMenuPopup),
          MeasureItemEntry(&CMainDlg::OnMeasureItem),
          DrawItemEntry(&CMainDlg::OnDrawItem),
          MenuCharEntry(&CMainDlg::OnMenuChar),
          PaintEntry(&CMainDlg::OnPaint),
          QueryDragIconEntry(&CMainDlg::OnQueryDragIcon),
          SizeEntry(&CMainDlg::OnSize),
          GetMinMaxInfoEntry(&CMainDlg::OnGetMinMaxInfo),
          MoveEntry(&CMainDlg::OnMove),
          DestroyEntry(&CMainDlg::OnDestroy),
          // The zoom controls.
          BnClickedEntry(IDC_MAIN_ZOOM_IN, &CMainDlg::OnZoomIn),
          BnClickedEntry(IDC_MAIN_ZOOM_OUT, &CMainDlg::OnZoomOut),
          CbnSelChangeEntry(IDC_ZOOM_BOX, &CMainDlg::OnZoomSelChange),
          CbnDropDownEntry(IDC_ZOOM_BOX, &CMainDlg::OnZoomDropDown),
          CbnKillFocusEntry(IDC_ZOOM_BOX, &CMainDlg::OnZoomKillFocus),
          CbnEditChangeEntry(IDC_ZOOM_BOX, &CMainDlg::OnZoomEditChange),
          // The preview, the loader's and the grid's news, the command state.
          TimerEntry(&CMainDlg::OnTimer),
          MessageEntry(JRM_JOBDONE, &CMainDlg::OnJobDone),
          MessageEntry(TVM_ITEMLOADED, &CMainDlg::OnItemLoaded),
          RegisteredMessageEntry(TVM_SELCHANGE, &CMainDlg::OnThumbnailSelChange),
          MessageEntry(WM_ENABLE, &CMainDlg::OnEnableMessage),
          UpdateCommandUIEntry(IDC_GO, &CMainDlg::OnUpdateGo),
          UpdateCommandUIEntry(IDC_GALLERY_GO, &CMainDlg::OnUpdateGalleryGo),
          UpdateCommandUIEntry(IDC_REMOVE_FILES, &CMainDlg::OnUpdateRemoveFiles),
          UpdateCommandUIEntry(IDC_ROTATE_CCW, &CMainDlg::OnUpdateRotateCcw),
          UpdateCommandUIEntry(IDC_ROTATE_CW, &CMainDlg::OnUpdateRotateCw),
          UpdateCommandUIEntry(IDC_SAVE_AS, &CMainDlg::OnUpdateSaveAs),
          UpdateCommandUIEntry(ID_REMOVE_ALL, &CMainDlg::OnUpdateRemoveAll),
          UpdateCommandUIEntry(ID_SET_GALLERY_NAMES, &CMainDlg::OnUpdateSetGalleryNames),
          // The commands (MainDlgCommands.cpp).
          CommandEntry(IDC_ADD_FOLDER, &CMainDlg::OnAddFolder),
          CommandEntry(IDC_ADD_FILES, &CMainDlg::OnAddFiles),
          CommandEntry(IDC_REMOVE_FOLDER, &CMainDlg::OnRemoveFolder),
          CommandEntry(IDC_REMOVE_FILES, &CMainDlg::OnRemoveFiles),
          CommandEntry(ID_REMOVE_ALL, &CMainDlg::OnRemoveAll),
          CommandEntry(IDC_ROTATE_CCW, &CMainDlg::OnRotateCcw),
          CommandEntry(IDC_ROTATE_CW, &CMainDlg::OnRotateCw),
          CommandEntry(IDC_MOVE_UP, &CMainDlg::OnMoveUp),
          CommandEntry(IDC_MOVE_DOWN, &CMainDlg::OnMoveDown),
          CommandEntry(IDC_GO, &CMainDlg::OnGo),
          CommandEntry(IDC_GALLERY_GO, &CMainDlg::OnGalleryGo),
          CommandEntry(IDC_SAVE_AS, &CMainDlg::OnSaveAs),
          CommandEntry(IDC_MAIL, &CMainDlg::OnMail),
          CommandEntry(ID_SET_GALLERY_NAMES, &CMainDlg::OnSetGalleryNames),
          CommandEntry(IDC_HELP_BUTTON, &CMainDlg::OnHelp),
          CommandEntry(ID_HELP, &CMainDlg::OnHelp),
          CommandEntry(IDC_WEB_BUTTON, &CMainDlg::OnWeb),
          CommandEntry(IDC_SAVE_STYLE, &CMainDlg::OnSaveStyle),
          CommandEntry(IDC_DELETE_STYLE, &CMainDlg::OnDeleteStyle),
          CommandEntry(IDC_STYLE_BUTTON, &CMainDlg::OnStyleButton),
          MessageEntry(WM_COMMANDHELP, &CMainDlg::OnCommandHelp),
          PlainEntry(WM_CLOSE, &CMainDlg::OnClose),
          RegisteredMessageEntry(TVM_ENDPOPUP, &CMainDlg::OnEndPopup),
          RegisteredMessageEntry(TVM_POPUPDESTROYING, &CMainDlg::OnPopupDestroying),
      },
  };
  return map;
}

BOOL CMainDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  ApplicationModel& model = ApplicationModel::Instance();
  ImageCollection& list = model.GetImageList();
  list.SetObserver(this);

  CString text;
  text.LoadString(IDS_MAIN_CAPTION);
  SetWindowText(text);
  CXpMenu::EnableForWindow(this, true);

  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    CString about;
    about.LoadString(IDS_ABOUT_MENU);
    if (!about.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, kSysAbout, about);
    }
  }

  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIcon(nullptr, IDI_QUILLIX)));

  if (m_zoomBox.SubclassDlgItem(IDC_ZOOM_BOX, this)) {
    m_zoomBox.AddString(kZoomFitText);
    for (std::size_t i = 1; i < ZoomPresets.size(); ++i)
      m_zoomBox.AddString(CImageZoomView::FormatZoom(ZoomPresets[i]));
  }

  m_optionsSheet.CreateOverPlaceholder(IDC_OPTIONS_SHEET, this);

  CreateThumbnailView(IDC_THUMBNAILS);
  CreatePreviewWnd(IDC_MAIN_PREVIEW);

  m_contextMenu.LoadMenu(IDR_THUMBNAIL_MENU);
  if (m_thumbnailView)
    m_thumbnailView->SetContextMenu(&m_contextMenu);

  m_styleButton.SubclassDlgItem(IDC_STYLE_BUTTON, this);

  if (m_thumbnailView) {
    list.SetNotifyWindow(m_thumbnailView->GetSafeHwnd());
    m_thumbnailView->SetModel(&list);
  }

  // A picture that cannot be loaded leaves its button with the template's
  // text.
  struct PictureButton {
    CImageButton& button;
    UINT picture;
    UINT id;
  };
  const PictureButton buttons[] = {
      {m_saveStyleButton, IDP_SAVE_STYLE, IDC_SAVE_STYLE},
      {m_rotateCcwButton, IDP_ROTATE_CCW, IDC_ROTATE_CCW},
      {m_rotateCwButton, IDP_ROTATE_CW, IDC_ROTATE_CW},
      {m_deleteStyleButton, IDP_DELETE_STYLE, IDC_DELETE_STYLE},
      {m_helpButton, IDP_HELP, IDC_HELP_BUTTON},
      {m_webButton, IDP_WEB, IDC_WEB_BUTTON},
      {m_zoomInButton, IDP_ZOOM_IN, IDC_MAIN_ZOOM_IN},
      {m_zoomOutButton, IDP_ZOOM_OUT, IDC_MAIN_ZOOM_OUT},
      {m_saveAsButton, IDP_SAVE_AS, IDC_SAVE_AS},
      {m_mailButton, IDP_MAIL, IDC_MAIL},
      {m_moveUpButton, IDP_MOVE_UP, IDC_MOVE_UP},
      {m_moveDownButton, IDP_MOVE_DOWN, IDC_MOVE_DOWN},
      {m_goButton, IDP_BATCH_WIZARD, IDC_GO},
      {m_galleryButton, IDP_GALLERY_WIZARD, IDC_GALLERY_GO},
  };
  for (const PictureButton& entry : buttons) {
    static_cast<void>(entry.button.LoadPngResource(entry.picture).GetCode());
    entry.button.SubclassDlgItem(entry.id, this);
    entry.button.SizeToImage(true);
  }
  auto pictureOf = [](CImageButton& button) {
    return button.GetImage().GetWidth() <= 0 ? nullptr : const_cast<Image*>(&button.GetImage());
  };
  CXpMenu::SetCommandImage(IDC_ROTATE_CCW, pictureOf(m_rotateCcwButton));
  CXpMenu::SetCommandImage(IDC_ROTATE_CW, pictureOf(m_rotateCwButton));
  CXpMenu::SetCommandImage(IDC_REMOVE_FILES, pictureOf(m_deleteStyleButton));
  Image& removeAll = m_commandImages[ID_REMOVE_ALL];
  CXpMenu::SetCommandImage(ID_REMOVE_ALL, removeAll.GetWidth() <= 0 ? nullptr : &removeAll);
  CXpMenu::SetCommandImage(kSysBatchMode, pictureOf(m_goButton));
  CXpMenu::SetCommandImage(kSysGalleryMode, pictureOf(m_galleryButton));

  m_styleNameDisplay.SetText("");
  if (CWnd* deleteStyle = GetDlgItem(IDC_DELETE_STYLE))
    deleteStyle->EnableWindow(FALSE);

  CRect client;
  GetClientRect(&client);
  m_initialClientWidth = client.Width();
  m_initialClientHeight = client.Height();
  for (const LayoutRow& row : kLayout)
    RememberControlRect(row.id);

  RestorePlacement();

  // One tip window for the process, owned by the main window: made again
  // only when the window that owned the last one has gone.
  static HHOOK hoverHook = nullptr;
  if (!CHoverHelp::Instance().GetSafeHwnd()) {
    if (hoverHook)
      UnhookWindowsHookEx(hoverHook);
    hoverHook = CHoverHelp::Install();
  }
  InstallHoverTipFilter();

  if (m_preview)
    m_previewContext->progressSink = m_preview;

  ProcessingStyle& style = model.GetStyle();
  style.Attach(static_cast<StyleObserver*>(this));
  style.Attach(&m_styleNameDisplay);

  SetMainWindowLink(&m_mainLink);

  // The runner's waits on this thread keep the window answering and say
  // what they wait for.
  JobRunner::GetInstance().SetWindowWait([this]() -> std::shared_ptr<void> {
    CString text;
    text.LoadString(IDS_WAITING_FOR_WORK);
    return ShowBusy(text.GetString());
  });
  m_initialised = true;
  SetTimer(kStartupTimer, kStartupDelay, nullptr);

  for (UINT id : {IDC_SAVE_AS, IDC_MAIL, IDC_STYLE_BUTTON}) {
    if (CWnd* control = GetDlgItem(static_cast<int>(id)))
      control->EnableWindow(FALSE);
  }
  return TRUE;
}

void CMainDlg::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
}

void CMainDlg::OnOK()
{
  if (!UpdateData(TRUE))
    return;
  EndWindow(IDOK);
}

void CMainDlg::RememberControlRect(UINT id)
{
  CWnd* control = GetDlgItem(static_cast<int>(id));
  if (!control || !::IsWindow(control->GetSafeHwnd()))
    return;
  CRect rect;
  control->GetWindowRect(&rect);
  ScreenToClient(&rect);
  m_controlRects[id] = rect;
}

void CMainDlg::PlaceControl(UINT id, int dx, int dy, int dw, int dh)
{
  CWnd* control = GetDlgItem(static_cast<int>(id));
  if (!control || !::IsWindow(control->GetSafeHwnd()))
    return;
  const auto remembered = m_controlRects.find(id);
  if (remembered == m_controlRects.end())
    return;
  CRect rect = remembered->second;
  rect.OffsetRect(dx, dy);
  rect.right += dw;
  rect.bottom += dh;
  control->MoveWindow(&rect, TRUE);
  control->Invalidate(TRUE);
  control->UpdateWindow();
}

bool CMainDlg::CreateThumbnailView(UINT id)
{
  auto* view = CreateViewOverPlaceholder<CThumbnailView>(this, id, RUNTIME_CLASS(CThumbnailView));
  if (!view)
    return false;
  m_thumbnailView = view;
  view->ShowWindow(SW_SHOW);
  view->OnInitialUpdate();
  return true;
}

bool CMainDlg::CreatePreviewWnd(UINT id)
{
  auto* view = CreateViewOverPlaceholder<CPreviewWnd>(this, id, RUNTIME_CLASS(CPreviewWnd));
  if (!view)
    return false;
  m_preview = view;
  view->SetZoomObserver(this);
  view->SetCenterImage(true);
  view->ShowWindow(SW_SHOW);
  view->OnInitialUpdate();
  return true;
}

void CMainDlg::OnSize(UINT type, int cx, int cy)
{
  // A minimised window has no client area to lay out; the restore that
  // follows lays it out again.
  if (type == SIZE_MINIMIZED)
    return;
  const int dx = cx - m_initialClientWidth;
  const int dy = cy - m_initialClientHeight;
  const int h = dx / 2;
  const int q = h / 2;
  const int hRest = dx - h;
  auto amount = [&](Amount a) {
    switch (a) {
    case Amount::Dx:
      return dx;
    case Amount::Dy:
      return dy;
    case Amount::H:
      return h;
    case Amount::Q:
      return q;
    case Amount::HRest:
      return hRest;
    case Amount::Zero:
      break;
    }
    return 0;
  };
  for (const LayoutRow& row : kLayout)
    PlaceControl(row.id, amount(row.x), amount(row.y), amount(row.width), amount(row.height));

  if (m_thumbnailView) {
    m_thumbnailView->RecalcLayout(CThumbnailView::kClientArea);
    if (type == SIZE_MAXIMIZED) {
      m_thumbnailView->Invalidate(TRUE);
      m_thumbnailView->UpdateWindow();
    }
  }
  // A group box draws only its frame, and the dialog's erase leaves out its
  // children: what the moved controls left inside a group box would stay.
  // The dialog erases under its children once, then they all paint again.
  const bool clipped = (GetStyle() & WS_CLIPCHILDREN) != 0;
  if (clipped)
    ModifyStyle(WS_CLIPCHILDREN, 0);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  if (clipped)
    ModifyStyle(0, WS_CLIPCHILDREN);
  for (const LayoutRow& row : kLayout) {
    if (HWND control = ::GetDlgItem(GetSafeHwnd(), static_cast<int>(row.id)))
      ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  if (m_initialised)
    SavePlacement();
}

void CMainDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
  CWnd* marker = GetDlgItem(IDC_MIN_SIZE_MARKER);
  if (info && marker && ::IsWindow(marker->GetSafeHwnd())) {
    CRect rect;
    marker->GetWindowRect(&rect);
    ScreenToClient(&rect);
    rect.left = 0;
    rect.top = 0;
    CalcWindowRect(&rect);
    info->ptMinTrackSize.x = rect.Width();
    info->ptMinTrackSize.y = rect.Height();
  }
  Default();
}

void CMainDlg::OnMove(int, int)
{
  Default();
  if (m_initialised)
    SavePlacement();
}

void CMainDlg::SavePlacement()
{
  ParameterSet& settings = ApplicationModel::Instance().GetApplicationSettings();
  const bool maximised = ::IsZoomed(GetSafeHwnd()) != FALSE;
  SetBoolSetting(settings, AppSetting::WindowMaximized, maximised);
  // A minimised window's rectangle is not where it will come back; the
  // last normal one stays, as for a maximised window.
  if (maximised || ::IsIconic(GetSafeHwnd()))
    return;
  CRect rect;
  GetWindowRect(&rect);
  SetIntSetting(settings, AppSetting::WindowTop, rect.top);
  SetIntSetting(settings, AppSetting::WindowLeft, rect.left);
  SetIntSetting(settings, AppSetting::WindowBottom, rect.bottom);
  SetIntSetting(settings, AppSetting::WindowRight, rect.right);
}

void CMainDlg::RestorePlacement()
{
  ParameterSet& settings = ApplicationModel::Instance().GetApplicationSettings();
  // The stored values may be anything a settings file holds: the sums are
  // made wide, and the result is held to what a window can be.
  const std::int64_t top = IntSetting(settings, AppSetting::WindowTop);
  const std::int64_t left = IntSetting(settings, AppSetting::WindowLeft);
  const std::int64_t bottom = IntSetting(settings, AppSetting::WindowBottom);
  const std::int64_t right = IntSetting(settings, AppSetting::WindowRight);
  const bool maximised = BoolSetting(settings, AppSetting::WindowMaximized);

  WINDOWPLACEMENT placement{};
  placement.length = sizeof(WINDOWPLACEMENT);
  placement.showCmd = maximised ? SW_SHOWMAXIMIZED : 0;

  if (right > left && bottom > top) {
    CRect current;
    GetWindowRect(&current);
    // The dialog's own rectangle moved to the saved corner, joined with the
    // saved one: the saved corner, and never smaller than the dialog.
    std::int64_t uLeft = std::min<std::int64_t>(current.left + left, left);
    std::int64_t uTop = std::min<std::int64_t>(current.top + top, top);
    std::int64_t uRight = std::max<std::int64_t>(current.right + left, right);
    std::int64_t uBottom = std::max<std::int64_t>(current.bottom + top, bottom);
    const std::int64_t width = std::min(uRight - uLeft, kMaxWindowExtent);
    const std::int64_t height = std::min(uBottom - uTop, kMaxWindowExtent);

    // A window saved on a larger or another screen comes back where its
    // caption can be taken hold of, keeping its size.
    RECT work{};
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left || work.bottom <= work.top)
      work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const std::int64_t captionHeight = std::max(GetSystemMetrics(SM_CYCAPTION), 1);
    const std::int64_t grip = std::min(width, kCaptionGrip);
    const bool captionReachable = uTop >= work.top && uTop + captionHeight <= work.bottom &&
                                  uLeft + width - grip >= work.left && uLeft + grip <= work.right;
    if (!captionReachable) {
      uLeft = std::clamp<std::int64_t>(uLeft, work.left, std::max<std::int64_t>(work.left, work.right - width));
      uTop = std::clamp<std::int64_t>(uTop, work.top, std::max<std::int64_t>(work.top, work.bottom - height));
    }
    placement.rcNormalPosition = RECT{static_cast<LONG>(uLeft), static_cast<LONG>(uTop),
                                      static_cast<LONG>(uLeft + width), static_cast<LONG>(uTop + height)};
  }
  SetWindowPlacement(GetSafeHwnd(), &placement);
}

void CMainDlg::OnInitMenuPopup(CMenu* popup, UINT, BOOL system)
{
  if (!popup)
    return;
  if (system)
    UpdateSystemMenu(popup);
  UpdateMenuCommandUI(this, popup, FALSE);
  Default();
  CXpMenu::OnInitMenuPopup(this, popup->m_hMenu, CXpMenu::IsEnabledForWindow(this), false);
}

void CMainDlg::OnMeasureItem(int, LPMEASUREITEMSTRUCT item)
{
  if (item)
    CXpMenu::OnMeasureItem(item);
}

void CMainDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
  if (item && CXpMenu::OnDrawItem(item, GetSafeHwnd()))
    return;
  CWnd::OnDrawItem(id, item);
}

LRESULT CMainDlg::OnMenuChar(UINT character, UINT flags, CMenu* menu)
{
  if (menu && CXpMenu::IsOwnerDrawMenu(menu->m_hMenu))
    return CXpMenu::OnMenuChar(menu->m_hMenu, character, flags);
  return Default();
}

void CMainDlg::OnPaint()
{
  if (!::IsIconic(GetSafeHwnd())) {
    Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect client;
  GetClientRect(&client);
  const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, m_smallIcon);
}

HCURSOR CMainDlg::OnQueryDragIcon()
{
  return reinterpret_cast<HCURSOR>(m_smallIcon);
}

void CMainDlg::OnDestroy()
{
  // Every way out of the dialog comes here while the children still stand,
  // the road out taken (EndWindow) or not (an exception destroyed the
  // window): nothing is waited for here. What still runs is let go, and the
  // pictures a worker let go may still write into go only once it has
  // ended.
  m_ending = true;
  KillTimer(kPreviewTimer);
  KillTimer(kStartupTimer);
  ApplicationModel& model = ApplicationModel::Instance();
  JobRunner& runner = JobRunner::GetInstance();
  runner.SetWindowWait(nullptr);
  model.AskEverythingToStop();
  // A save still writing now is let go unwritten (the road out was not
  // taken, or a save started inside its waits).
  if (SaveAsWriting())
    m_saveThrownAway = true;
  runner.Stop(0);
  ReleaseSaveAsPictures();
  const bool stopped = !runner.HasLiveWorkers();
  m_workersOutlived = !stopped;
  // The stopped run's reports are still queued for the preview, which the
  // collector keeps as its sink: they are delivered while the preview
  // stands, and the collector lets go of it before it goes.
  CProgressCollectorWnd& collector = runner.GetCollector();
  if (HWND reports = collector.GetWindow()) {
    MSG msg;
    while (PeekMessage(&msg, reports, 0, 0, PM_REMOVE))
      DispatchMessage(&msg);
  }
  collector.SetSink(nullptr);
  if (m_preview) {
    if (Image* shown = m_preview->GetImage()) {
      m_preview->SetImage(nullptr);
      if (shown != m_previewContext->image) {
        if (stopped)
          delete shown;
        else
          runner.DeleteWhenIdle(shown);
      }
    }
    m_previewContext->progressSink = nullptr;
  }

  ProcessingStyle& style = model.GetStyle();
  RestoreUserBackground();
  style.Detach(static_cast<StyleObserver*>(this));
  style.Detach(&m_styleNameDisplay);
  // The menus' pictures are the buttons' and the dialog's, which go with it.
  for (UINT id : kCommandsWithPictures)
    CXpMenu::SetCommandImage(id, nullptr);
  ImageCollection& list = model.GetImageList();
  list.SetObserver(nullptr);
  list.SetNotifyWindow(nullptr);
  if (GetMainWindowLink() == &m_mainLink)
    SetMainWindowLink(nullptr);
  Default();
  // The views delete themselves with their windows, which go next.
  m_preview = nullptr;
  m_thumbnailView = nullptr;
}

void CMainDlg::FolderScanning(ImageCollection* collection, const std::string& folder)
{
  // A long scan runs on this thread: the windows repaint meanwhile.
  // Bounded, so a window that never validates itself cannot hold the scan.
  MSG msg;
  for (int n = 0; n < kMaxPaintsPerScanStep && PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE); ++n) {
    if (!GetMessage(&msg, nullptr, WM_PAINT, WM_PAINT))
      break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (collection == &ApplicationModel::Instance().GetImageList()) {
    ShowFolderInStatusLine("Scanning Directory: ", folder);
    ForgetStatusLine();
  }
}

void CMainDlg::FolderRemoving(ImageCollection*, const std::string& folder)
{
  ShowFolderInStatusLine("Removing Directory: ", folder);
  ForgetStatusLine();
}

HWND CMainDlg::MainLink::GetWindow()
{
  return m_dialog.GetSafeHwnd();
}

Image* CMainDlg::MainLink::GetPreviewImage()
{
  if (!m_dialog.m_preview)
    return nullptr;
  // A sample of a photo other than the current one would show the settings
  // on a picture the user is not looking at.
  const int current = m_dialog.m_thumbnailView ? m_dialog.m_thumbnailView->GetCurrent() : -1;
  if (!m_dialog.WhyNoPreviewResult(current, nullptr).empty())
    return nullptr;
  return m_dialog.m_preview->GetImage();
}

void CMainDlg::MainLink::RecalcThumbnailLayout()
{
  if (m_dialog.m_thumbnailView)
    m_dialog.m_thumbnailView->RecalcLayout(CThumbnailView::kClientArea);
}

void CMainDlg::MainLink::EnsureSelection()
{
  m_dialog.EnsureSelection();
}

bool CMainDlg::MainLink::IsThumbnailSelected(int index)
{
  return m_dialog.m_thumbnailView && m_dialog.m_thumbnailView->IsSelected(index);
}

void CMainDlg::MainLink::SelectThumbnail(int index)
{
  if (CThumbnailView* view = m_dialog.m_thumbnailView) {
    view->SelectItem(index);
    view->RedrawItem(index);
  }
}

void CMainDlg::MainLink::ReleasePreviewCache()
{
  m_dialog.ReleasePreviewCache();
}

bool CMainDlg::MainLink::RemoveAllThumbnails()
{
  if (!m_dialog.m_thumbnailView)
    return false;
  m_dialog.m_thumbnailView->RemoveAll();
  return true;
}
