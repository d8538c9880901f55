#include "ui/MaskPage.h"

#include "commands/FileListUtilities.h"
#include "commands/FrameCommand.h"
#include "commands/GenericParameter.h"
#include "commands/MaskImage.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/NamedEntries.h"
#include "platform/afx/WinApp.h"
#include "resources/ResourceIds.h"
#include "ui/PreviewWnd.h"
#include "ui/ThumbnailPopup.h"

namespace {

// The popup's view id, as the choosers' views have.
constexpr UINT kPopupViewId = 888;

} // namespace

IMPLEMENT_DYNAMIC(CMaskPage, COptionsPage)

CMaskPage::CMaskPage() : COptionsPage(IDD_MASK, "FrameCommand") {}

CMaskPage::~CMaskPage() = default;

const MessageMap& CMaskPage::ClassMessageMap()
{
  static const MessageMap map{COptionsPage::ClassMessageMap(),
                              {
                                  BnClickedEntry(IDC_ENABLE_MASK, &CMaskPage::OnEnableMask),
                                  BnClickedEntry(IDC_MASK_INSIDE, &CMaskPage::OnInside),
                                  BnClickedEntry(IDC_MASK_OUTSIDE, &CMaskPage::OnOutside),
                                  BnClickedEntry(IDC_MASK_RANDOMIZE, &CMaskPage::OnRandomize),
                                  BnClickedEntry(IDC_MASK_LOAD, &CMaskPage::OnLoad),
                                  RegisteredMessageEntry(TVM_ENDPOPUP, &CMaskPage::OnEndPopup),
                                  RegisteredMessageEntry(TVM_POPUPDESTROYING, &CMaskPage::OnPopupDestroying),
                                  ShowWindowEntry(&CMaskPage::OnShowWindow),
                                  DestroyEntry(&CMaskPage::OnDestroy),
                              }};
  return map;
}

BOOL CMaskPage::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  m_enable.SubclassDlgItem(IDC_ENABLE_MASK, this);
  m_inside.SubclassDlgItem(IDC_MASK_INSIDE, this);
  m_outside.SubclassDlgItem(IDC_MASK_OUTSIDE, this);
  m_randomize.SubclassDlgItem(IDC_MASK_RANDOMIZE, this);
  m_preview = CPreviewWnd::CreateOverPlaceholder(this, IDC_MASK_PREVIEW);
  if (m_preview) {
    // A picture to look at, not to pan or zoom.
    m_preview->SetReady(false);
    m_preview->SetCenterImage(true);
    m_preview->ShowWindow(SW_SHOW);
    m_preview->OnInitialUpdate();
  }
  OnStyleChanged();
  return TRUE;
}

void CMaskPage::OnDestroy()
{
  // The preview goes with the page's children; the picture it showed is
  // freed here, since nothing shows it any more.
  if (m_preview)
    m_preview->SetImage(nullptr);
  m_preview = nullptr;
  m_mask.reset();
  COptionsPage::OnDestroy();
}

std::string CMaskPage::ExpandedMaskPath()
{
  std::string path;
  if (CGenericParameter* parameter = GetParameters().At(FrameCommand::kMaskPathName))
    parameter->GetString(path);
  return ExpandAppPath(ApplicationModel::GetProgramFolder(), path);
}

int CMaskPage::OnStyleChanged()
{
  ParameterSet& set = GetParameters();
  bool enabled = false;
  int position = 0;
  bool randomize = false;
  if (CGenericParameter* parameter = set.At(FrameCommand::kEnableMask))
    parameter->GetBool(&enabled);
  if (CGenericParameter* parameter = set.At(FrameCommand::kMaskPosition))
    parameter->GetInt(&position);
  if (CGenericParameter* parameter = set.At(FrameCommand::kRandomize))
    parameter->GetBool(&randomize);
  if (m_enable.m_hWnd)
    m_enable.SetCheck(enabled ? BST_CHECKED : BST_UNCHECKED);
  if (m_inside.m_hWnd)
    m_inside.SetCheck(position == 0 ? BST_CHECKED : BST_UNCHECKED);
  if (m_outside.m_hWnd)
    m_outside.SetCheck(position == 1 ? BST_CHECKED : BST_UNCHECKED);
  if (m_randomize.m_hWnd)
    m_randomize.SetCheck(randomize ? BST_CHECKED : BST_UNCHECKED);
  // The preview shows only a mask in use; one that cannot be read leaves
  // the preview as it was, and the note says why.
  m_maskNote.Update(*this);
  if (enabled)
    ShowMaskPreview(ExpandedMaskPath());
  else
    ClearPreview();
  if (HWND load = m_hWnd ? ::GetDlgItem(m_hWnd, IDC_MASK_LOAD) : nullptr)
    ::EnableWindow(load, enabled);
  UpdatePositionButtons();
  return 0;
}

void CMaskPage::UpdatePositionButtons()
{
  ParameterSet& set = GetParameters();
  int mode = 0;
  bool enabled = false;
  std::string path;
  if (CGenericParameter* parameter = set.At(FrameCommand::kMode))
    parameter->GetInt(&mode);
  if (CGenericParameter* parameter = set.At(FrameCommand::kEnableMask))
    parameter->GetBool(&enabled);
  if (CGenericParameter* parameter = set.At(FrameCommand::kMaskPathName))
    parameter->GetString(path);
  const bool usable = mode == FrameCommand::kModeStyled && enabled && !path.empty();
  if (m_inside.m_hWnd)
    m_inside.EnableWindow(usable);
  if (m_outside.m_hWnd)
    m_outside.EnableWindow(usable);
}

int CMaskPage::ShowMaskPreview(const std::string& path)
{
  CWaitCursor wait;
  if (path.empty() || !m_preview || !m_preview->m_hWnd)
    return 0;
  // Only a regular file that opens is read here, on the interface thread:
  // a FIFO would block until some other program wrote to it.
  if (!ApplicationModel::FileExists(path))
    return 0;
  RECT client{};
  m_preview->GetClientRect(&client);
  auto picture = std::make_unique<Image>();
  try {
    if (LoadTextureImage(nullptr, *picture, client.right - client.left, client.bottom - client.top, path, true, false)
            .GetCode() != 0)
      return 0;
  } catch (const CBException&) {
    return 0;
  }
  m_preview->SetImage(picture.get());
  // The preview no longer points at the old picture.
  m_mask = std::move(picture);
  return 1;
}

void CMaskPage::ClearPreview()
{
  if (m_preview && m_preview->m_hWnd)
    m_preview->SetImage(nullptr);
  m_mask.reset();
}

void CMaskPage::OnEnableMask()
{
  if (!m_enable.m_hWnd)
    return;
  const bool enabled = m_enable.GetCheck() == BST_CHECKED;
  ParameterSet& set = GetParameters();
  if (CGenericParameter* parameter = set.At(FrameCommand::kEnableMask))
    parameter->SetBool(enabled, true);
  if (HWND load = ::GetDlgItem(m_hWnd, IDC_MASK_LOAD))
    ::EnableWindow(load, enabled);
  if (enabled)
    ShowMaskPreview(ExpandedMaskPath());
  else
    ClearPreview();
  m_maskNote.Update(*this);
  std::string path;
  if (CGenericParameter* parameter = set.At(FrameCommand::kMaskPathName))
    parameter->GetString(path);
  if (!path.empty())
    NotifyStyleChanged(nullptr);
}

void CMaskPage::OnInside()
{
  if (CGenericParameter* parameter = GetParameters().At(FrameCommand::kMaskPosition))
    parameter->SetInt(0);
  NotifyStyleChanged(this);
}

void CMaskPage::OnOutside()
{
  if (CGenericParameter* parameter = GetParameters().At(FrameCommand::kMaskPosition))
    parameter->SetInt(1);
  NotifyStyleChanged(this);
}

void CMaskPage::OnRandomize()
{
  if (!m_randomize.m_hWnd)
    return;
  if (CGenericParameter* parameter = GetParameters().At(FrameCommand::kRandomize))
    parameter->SetBool(m_randomize.GetCheck() == BST_CHECKED, true);
}

void CMaskPage::OnLoad()
{
  ApplicationModel* model = GetApplicationModel();
  MaskList& list = model->GetMaskList();
  CWaitCursor wait;
  list.Load(ApplicationModel::GetMasksFolder(), true, true);

  CRect anchor;
  if (CWnd* button = GetDlgItem(IDC_MASK_LOAD))
    button->GetWindowRect(&anchor);
  anchor.InflateRect(5, 5);
  ParameterSet& settings = model->GetApplicationSettings();
  auto setting = [&settings](int id) {
    int value = 0;
    if (CGenericParameter* parameter = settings.At(id))
      parameter->GetInt(&value);
    return value;
  };
  const RECT saved{setting(AppSetting::MaskWndLeft), setting(AppSetting::MaskWndTop), setting(AppSetting::MaskWndRight),
                   setting(AppSetting::MaskWndBottom)};

  CThumbnailPopup* popup = CThumbnailPopup::Create("Pick Up a Mask", this, &list, kPopupViewId, anchor, saved, false);
  if (!popup || !popup->m_hWnd) {
    list.StopLoader();
    return;
  }
  list.SetNotifyWindow(popup->m_hWnd);
  popup->NormalFillColor = 0;
  popup->SelectedFillColor = 0x804040;
  popup->TintSelection = true;
  popup->MultiSelect = false;
  const std::string current = ExpandedMaskPath();
  const int index = current.empty() ? 0 : list.FindByPath(current);
  if (index != -1) {
    popup->SelectItem(index);
    popup->EnsureVisible();
  }
  popup->Show();
}

LRESULT CMaskPage::OnEndPopup(WPARAM, LPARAM index)
{
  // wParam names a popup that is already gone: only the index is read.
  const std::string path = GetApplicationModel()->GetMaskList().GetPath(static_cast<int>(index));
  if (ShowMaskPreview(path)) {
    if (CGenericParameter* parameter = GetParameters().At(FrameCommand::kMaskPathName))
      parameter->SetString(MakeAppRelativePath(ApplicationModel::GetProgramFolder(), path));
    // The page is not told of its own change, yet a first mask makes the
    // position buttons usable.
    UpdatePositionButtons();
    NotifyStyleChanged(this);
  } else if (!path.empty()) {
    // The mask stays as it was; the user learns why the choice did not take.
    const ImageFileFailure failure = TryReadImageFile(path, MustBeReadWhole(StyleFile::kMask));
    if (failure.code != 0)
      AfxMessageBox(UnreadablePictureText(path, failure).c_str(), MB_OK | MB_ICONWARNING);
  }
  return 0;
}

LRESULT CMaskPage::OnPopupDestroying(WPARAM frame, LPARAM)
{
  RECT place{};
  if (!::GetWindowRect(reinterpret_cast<HWND>(frame), &place))
    return 0;
  ParameterSet& settings = GetApplicationModel()->GetApplicationSettings();
  const struct {
    int id;
    LONG value;
  } sides[] = {{AppSetting::MaskWndTop, place.top},
               {AppSetting::MaskWndLeft, place.left},
               {AppSetting::MaskWndRight, place.right},
               {AppSetting::MaskWndBottom, place.bottom}};
  for (const auto& side : sides)
    if (CGenericParameter* parameter = settings.At(side.id))
      parameter->SetInt(side.value);
  return 0;
}

void CMaskPage::OnShowWindow(BOOL show, UINT)
{
  Default();
  if (show)
    UpdatePositionButtons();
}
