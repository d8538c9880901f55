/*
 * Edits the frame parameters of the current style from a page of controls and from a texture
 * chooser opened beside it. OnStyleChanged copies parameters into the controls; the handlers write
 * control values back and then notify the style's observers. The chooser's bar writes to the
 * "FrameCommand" parameters by itself, without going through the page. The page holds one chooser
 * at a time: EndChooser does the closing work under a flag, and DeleteChooser runs it before the
 * window is destroyed.
 */
#include "ui/FramePage.h"

#include "commands/FileListUtilities.h"
#include "commands/FrameCommand.h"
#include "commands/GenericParameter.h"
#include "commands/ShadowCommand.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "platform/afx/NamedEntries.h"
#include "platform/afx/Strings.h"
#include "platform/afx/WinApp.h"
#include "resources/ResourceIds.h"
#include "ui/ThumbnailChooserWnd.h"
#include "ui/ThumbnailPopup.h"
#include "ui/ThumbnailView.h"
#include "ui/toolkit/ColorPickerPopup.h"

#include <algorithm>

namespace {

// The chooser's view id, as the popups' views have.
constexpr UINT kChooserViewId = 888;

// Looks the set up on each call, so the bar keeps no reference to it between messages.
ParameterSet& FrameParameters()
{
  return GetApplicationModel()->GetCommandParameters("FrameCommand");
}

void TellEveryone()
{
  // Null stands where the page's own notifications pass `this`: the bar names no observer as the
  // origin of the change.
  GetApplicationModel()->GetStyle().NotifyStyleChanged(nullptr);
}

// A numeric edit in the place of control `id` of `dialog`, with the range
// and value of the frame's integer parameter `index`, telling nobody.
void CreateFrameEdit(CWnd* dialog, CNumericEdit& edit, int index, UINT id)
{
  // These values serve when the parameter is missing or is not an integer one; dynamic_cast yields
  // null in both cases, and the edit then runs from 0 to 100 and shows 0.
  int minimum = 0;
  int maximum = 100;
  int value = 0;
  if (const auto* number = dynamic_cast<const CIntegerParameter*>(FrameParameters().At(index))) {
    minimum = number->GetMinimum();
    maximum = number->GetMaximum();
    number->GetInt(&value);
  }
  if (edit.CreateOverPlaceholder(id, dialog, minimum, maximum, minimum))
    edit.SetPos(value, false);
}

} // namespace

// --- The texture properties bar ---

CTexturePropertiesDlg::CTexturePropertiesDlg() : CDialog(IDD_TEXTURE_PROPERTIES) {}

const MessageMap& CTexturePropertiesDlg::ClassMessageMap()
{
  static const MessageMap map{CDialog::ClassMessageMap(),
                              {
                                  EnChangeEntry(IDC_TEXTURE_ANGLE, &CTexturePropertiesDlg::OnEditChange),
                                  EnChangeEntry(IDC_TEXTURE_SCALE, &CTexturePropertiesDlg::OnEditChange),
                                  EnChangeEntry(IDC_TEXTURE_OFFSET_X, &CTexturePropertiesDlg::OnEditChange),
                                  EnChangeEntry(IDC_TEXTURE_OFFSET_Y, &CTexturePropertiesDlg::OnEditChange),
                                  EnChangeEntry(IDC_TEXTURE_OPACITY, &CTexturePropertiesDlg::OnEditChange),
                                  BnClickedEntry(IDC_TEXTURE_RESET, &CTexturePropertiesDlg::OnReset),
                                  BnClickedEntry(IDC_TEXTURE_DONE, &CTexturePropertiesDlg::OnDone),
                                  RegisteredMessageEntry(TVM_SELCHANGE, &CTexturePropertiesDlg::OnSelChange),
                                  RegisteredMessageEntry(TVM_SELDBLCLK, &CTexturePropertiesDlg::OnSelDblClk),
                              }};
  return map;
}

BOOL CTexturePropertiesDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  // The edits take the place of controls from the dialog template, so the base class has to run
  // first.
  CreateFrameEdit(this, m_angle, FrameCommand::kTextureAngle, IDC_TEXTURE_ANGLE);
  CreateFrameEdit(this, m_scale, FrameCommand::kTextureScale, IDC_TEXTURE_SCALE);
  CreateFrameEdit(this, m_offsetX, FrameCommand::kTextureOffsetX, IDC_TEXTURE_OFFSET_X);
  CreateFrameEdit(this, m_offsetY, FrameCommand::kTextureOffsetY, IDC_TEXTURE_OFFSET_Y);
  CreateFrameEdit(this, m_opacity, FrameCommand::kTextureOpacity, IDC_TEXTURE_OPACITY);
  return TRUE;
}

// Stores every edit whichever one changed, so callers need not say which it was. An edit without a
// window is skipped and its parameter keeps its value.
void CTexturePropertiesDlg::WriteValues()
{
  ParameterSet& set = FrameParameters();
  const struct {
    CNumericEdit& edit;
    int index;
  } edits[] = {{m_angle, FrameCommand::kTextureAngle},
               {m_scale, FrameCommand::kTextureScale},
               {m_offsetX, FrameCommand::kTextureOffsetX},
               {m_offsetY, FrameCommand::kTextureOffsetY},
               {m_opacity, FrameCommand::kTextureOpacity}};
  for (const auto& e : edits)
    if (e.edit.m_hWnd)
      if (CGenericParameter* parameter = set.At(e.index))
        parameter->SetInt(e.edit.GetPos());
  TellEveryone();
}

void CTexturePropertiesDlg::OnEditChange()
{
  if (!m_resetting)
    WriteValues();
}

void CTexturePropertiesDlg::OnReset()
{
  ParameterSet& set = FrameParameters();
  m_resetting = true;
  // The defaults go into the edits, not into the parameters; WriteValues then carries them over,
  // so five changes reach the observers as one notification. The texture's name is not among them
  // and stays.
  for (const auto& [edit, index] : {std::pair<CNumericEdit*, int>{&m_angle, FrameCommand::kTextureAngle},
                                    {&m_scale, FrameCommand::kTextureScale},
                                    {&m_offsetX, FrameCommand::kTextureOffsetX},
                                    {&m_offsetY, FrameCommand::kTextureOffsetY},
                                    {&m_opacity, FrameCommand::kTextureOpacity}})
    if (const auto* number = dynamic_cast<const CIntegerParameter*>(set.At(index)))
      if (edit->m_hWnd)
        edit->SetPos(number->GetDefault(), false);
  // Cleared before the handler ends; left set, it would make OnEditChange ignore whatever the user
  // types next.
  m_resetting = false;
  WriteValues();
}

void CTexturePropertiesDlg::OnDone()
{
  // The chooser's window goes, and this bar with it: nothing of this object
  // may be touched afterwards.
  if (CWnd* chooser = GetParent())
    chooser->DestroyWindow();
}

LRESULT CTexturePropertiesDlg::OnSelChange(WPARAM, LPARAM index)
{
  ApplicationModel* model = GetApplicationModel();
  // The message's lParam is the position in the texture list, which OnTextureSettings loaded
  // before it opened the chooser.
  const std::string path = model->GetTextureList().GetPath(static_cast<int>(index));
  // The name is stored relative to the program folder; OnTextureSettings expands it against the
  // same folder to find the entry again.
  if (CGenericParameter* name = FrameParameters().At(FrameCommand::kTextureName))
    name->SetString(MakeAppRelativePath(ApplicationModel::GetProgramFolder(), path));
  TellEveryone();
  return 0;
}

LRESULT CTexturePropertiesDlg::OnSelDblClk(WPARAM, LPARAM)
{
  // The bar may be deleted by the time this returns, so the lines after it read no member.
  OnDone();
  return 0;
}

// --- The frame page ---

IMPLEMENT_DYNAMIC(CFramePage, COptionsPage)

CFramePage::CFramePage() : COptionsPage(IDD_FRAME, "FrameCommand") {}

// Ends a chooser that OnDestroy did not, and does nothing when none is held. The destructor is
// defined here because the header only declares CThumbnailChooserWnd, and unique_ptr needs the
// full type to delete it.
CFramePage::~CFramePage()
{
  DeleteChooser();
}

// The six edits share one handler and so do the three mode buttons; each handler reads its whole
// group again instead of asking which control sent the message.
const MessageMap& CFramePage::ClassMessageMap()
{
  static const MessageMap map{COptionsPage::ClassMessageMap(),
                              {
                                  EnChangeEntry(IDC_FRAME_WIDTH, &CFramePage::OnEditChange),
                                  EnChangeEntry(IDC_FRAME_ROUNDNESS, &CFramePage::OnEditChange),
                                  EnChangeEntry(IDC_FRAME_THICKNESS, &CFramePage::OnEditChange),
                                  EnChangeEntry(IDC_LIGHT_ANGLE, &CFramePage::OnEditChange),
                                  EnChangeEntry(IDC_LIGHT_ALTITUDE, &CFramePage::OnEditChange),
                                  EnChangeEntry(IDC_3D_STRENGTH, &CFramePage::OnEditChange),
                                  BnClickedEntry(IDC_FRAME_NONE, &CFramePage::OnModeClicked),
                                  BnClickedEntry(IDC_FRAME_STYLED, &CFramePage::OnModeClicked),
                                  BnClickedEntry(IDC_FRAME_BEVEL, &CFramePage::OnModeClicked),
                                  BnClickedEntry(IDC_KEEP_TEXTURE_COLOR, &CFramePage::OnKeepTextureColor),
                                  BnClickedEntry(IDC_FRAME_COLOR, &CFramePage::OnColorClicked),
                                  BnClickedEntry(IDC_TEXTURE_SETTINGS, &CFramePage::OnTextureSettings),
                                  MessageEntry(CPM_PICKCOLOR, &CFramePage::OnPickColor),
                                  RegisteredMessageEntry(TVM_ENDPOPUP, &CFramePage::OnEndPopup),
                                  ShowWindowEntry(&CFramePage::OnShowWindow),
                                  DestroyEntry(&CFramePage::OnDestroy),
                              }};
  return map;
}

BOOL CFramePage::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  m_color.SubclassDlgItem(IDC_FRAME_COLOR, this);
  m_keepTextureColor.SubclassDlgItem(IDC_KEEP_TEXTURE_COLOR, this);
  CreateParameterEdit(this, m_width, FrameCommand::kWidth, IDC_FRAME_WIDTH);
  CreateParameterEdit(this, m_roundness, FrameCommand::kRoundness, IDC_FRAME_ROUNDNESS);
  CreateParameterEdit(this, m_thickness, FrameCommand::kFrameThickness, IDC_FRAME_THICKNESS);
  CreateParameterEdit(this, m_lightAngle, FrameCommand::kLightAngle, IDC_LIGHT_ANGLE);
  CreateParameterEdit(this, m_lightAltitude, FrameCommand::kLightAltitude, IDC_LIGHT_ALTITUDE);
  CreateParameterEdit(this, m_strength, FrameCommand::k3DStrength, IDC_3D_STRENGTH);
  // Runs last, since it passes over controls whose windows have not been made yet.
  OnStyleChanged();
  return TRUE;
}

void CFramePage::OnDestroy()
{
  // A chooser still open ends now, while both windows stand.
  DeleteChooser();
  COptionsPage::OnDestroy();
}

int CFramePage::OnStyleChanged()
{
  ParameterSet& set = GetParameters();
  // What the page shows for parameters the set lacks: black, an unchecked box and mode 0.
  COLORREF colour = 0;
  bool keep = false;
  int mode = 0;
  if (CGenericParameter* parameter = set.At(FrameCommand::kFrameColor))
    parameter->GetColor(&colour);
  if (CGenericParameter* parameter = set.At(FrameCommand::kKeepTextureColour))
    parameter->GetBool(&keep);
  if (CGenericParameter* parameter = set.At(FrameCommand::kMode))
    parameter->GetInt(&mode);
  if (m_color.m_hWnd)
    m_color.SetColor(colour);
  if (m_keepTextureColor.m_hWnd)
    m_keepTextureColor.SetCheck(keep ? BST_CHECKED : BST_UNCHECKED);
  // Any mode but none and styled shows as a bevel, as the command draws it.
  const int selected = mode == FrameCommand::kModeNone     ? IDC_FRAME_NONE
                       : mode == FrameCommand::kModeStyled ? IDC_FRAME_STYLED
                                                           : IDC_FRAME_BEVEL;
  // All three are set in turn because BM_SETCHECK, unlike a click, does not clear the other
  // buttons of the group.
  for (const int id : {IDC_FRAME_NONE, IDC_FRAME_STYLED, IDC_FRAME_BEVEL})
    if (HWND button = ::GetDlgItem(m_hWnd, id))
      ::SendMessage(button, BM_SETCHECK, id == selected ? BST_CHECKED : BST_UNCHECKED, 0);
  const struct {
    CNumericEdit& edit;
    int index;
  } edits[] = {{m_width, FrameCommand::kWidth},
               {m_roundness, FrameCommand::kRoundness},
               {m_thickness, FrameCommand::kFrameThickness},
               {m_lightAngle, FrameCommand::kLightAngle},
               {m_lightAltitude, FrameCommand::kLightAltitude},
               {m_strength, FrameCommand::k3DStrength}};
  // Edits without a window are passed over, so this can run before the page's controls exist.
  for (const auto& e : edits)
    if (e.edit.m_hWnd)
      ShowParameterValue(this, e.edit, e.index);
  EnableForMode(mode);
  m_textureNote.Update(*this);
  return 0;
}

void CFramePage::EnableForMode(int mode)
{
  if (!m_hWnd)
    return;
  const bool styled = mode == FrameCommand::kModeStyled;
  // Styled counts as framed too: a styled frame enables both groups below, a bevel only the
  // second, and no frame neither.
  const bool framed = mode == FrameCommand::kModeStyled || mode == FrameCommand::kModeBevel;
  for (const int id : {IDC_TEXTURE_GROUP, IDC_3D_STRENGTH_LABEL, IDC_TEXTURE_SETTINGS, IDC_3D_STRENGTH,
                       IDC_KEEP_TEXTURE_COLOR, IDC_FRAME_COLOR})
    if (HWND control = ::GetDlgItem(m_hWnd, id))
      ::EnableWindow(control, styled);
  for (const int id : {IDC_FRAME_WIDTH, IDC_FRAME_ROUNDNESS, IDC_FRAME_THICKNESS, IDC_LIGHT_ANGLE, IDC_LIGHT_ALTITUDE})
    if (HWND control = ::GetDlgItem(m_hWnd, id))
      ::EnableWindow(control, framed);
}

void CFramePage::OnEditChange()
{
  ++m_editChanges;
  ParameterSet& set = GetParameters();
  const struct {
    CNumericEdit& edit;
    int index;
  } edits[] = {{m_width, FrameCommand::kWidth},
               {m_roundness, FrameCommand::kRoundness},
               {m_thickness, FrameCommand::kFrameThickness},
               {m_lightAngle, FrameCommand::kLightAngle},
               {m_lightAltitude, FrameCommand::kLightAltitude},
               {m_strength, FrameCommand::k3DStrength}};
  // Writes back all six values, whichever edit announced the change.
  for (const auto& e : edits)
    if (e.edit.m_hWnd)
      if (CGenericParameter* parameter = set.At(e.index))
        parameter->SetInt(e.edit.GetPos());
  // Carries the light angle over to the shadow after a change in any of the six edits: with the
  // angle at 45, typing a new width stores 45 as the shadow's screen angle again. A style without
  // shadow parameters skips this step.
  if (m_lightAngle.m_hWnd)
    if (ParameterSet* shadow = GetParametersOf("ShadowCommand"))
      if (CGenericParameter* screen = shadow->At(ShadowCommand::kScreenAngle))
        screen->SetInt(m_lightAngle.GetPos());
  // Comes after both sets are written, so that the observers told here find the frame and the
  // shadow with the same new angle.
  NotifyStyleChanged(this);
}

void CFramePage::OnModeClicked()
{
  // None is the result when neither of the other buttons is checked, so its own button is not
  // asked.
  int mode = FrameCommand::kModeNone;
  if (::IsDlgButtonChecked(m_hWnd, IDC_FRAME_STYLED) == BST_CHECKED)
    mode = FrameCommand::kModeStyled;
  else if (::IsDlgButtonChecked(m_hWnd, IDC_FRAME_BEVEL) == BST_CHECKED)
    mode = FrameCommand::kModeBevel;
  if (CGenericParameter* parameter = GetParameters().At(FrameCommand::kMode))
    parameter->SetInt(mode);
  // Uses the local mode, so the controls follow the button even if the set has no mode parameter.
  EnableForMode(mode);
  // Only the styled frame reads its texture.
  m_textureNote.Update(*this);
  NotifyStyleChanged(this);
}

void CFramePage::OnKeepTextureColor()
{
  if (!m_keepTextureColor.m_hWnd)
    return;
  if (CGenericParameter* parameter = GetParameters().At(FrameCommand::kKeepTextureColour))
    parameter->SetBool(m_keepTextureColor.GetCheck() == BST_CHECKED, true);
  NotifyStyleChanged(this);
}

void CFramePage::OnColorClicked()
{
  if (!m_color.m_hWnd)
    return;
  // The popup is placed in screen coordinates at the button's lower left corner: a button from
  // 100,200 to 160,220 opens it at 100,220.
  RECT button{};
  m_color.GetWindowRect(&button);
  CString pick;
  CString more;
  pick.LoadString(IDS_PICK_FROM_SCREEN);
  more.LoadString(IDS_MORE_COLORS);
  // The popup deletes itself once its window is made.
  auto* popup = new CColorPickerPopup;
  // When Create fails there is no window whose end would delete the popup, so it is deleted here.
  // After a success the popup owns itself and the pointer must not be used again.
  if (!popup->Create(button.left, button.bottom, m_color.GetColor(), this, pick.GetString(), more.GetString(), 0))
    delete popup;
}

LRESULT CFramePage::OnPickColor(WPARAM wParam, LPARAM)
{
  // A COLORREF is laid out as 0x00BBGGRR: pure red, 0x000000FF, passes the test below, while
  // 0xFFFFFFFF has its high byte set and is dropped.
  const auto colour = static_cast<COLORREF>(wParam);
  // The pick-from-screen box before anything was sampled, and a sample
  // where the screen has no pixel, carry a high byte: no colour to store.
  if (colour & 0xFF000000)
    return 0;
  // Looked up before the button is repainted, so a missing parameter leaves the button showing its
  // former colour and notifies nobody.
  CGenericParameter* parameter = GetParameters().At(FrameCommand::kFrameColor);
  if (!parameter)
    return 0;
  if (m_color.m_hWnd)
    m_color.SetColor(colour);
  parameter->SetColor(colour, true);
  NotifyStyleChanged(this);
  return 0;
}

void CFramePage::OnShowWindow(BOOL show, UINT)
{
  Default();
  // Only showing the page needs the shared angle brought into line; hiding it changes nothing. The
  // counter goes along because OnEditChange raises it whenever an edit's change is handled.
  if (show)
    CopyLightAngleOnShow(m_lightAngle, m_editChanges, &GetParameters(), GetParametersOf("ShadowCommand"));
}

void CFramePage::OnTextureSettings()
{
  ApplicationModel* model = GetApplicationModel();
  TextureList& list = model->GetTextureList();
  CWaitCursor wait;
  // Loaded before FindByPath, because the index found below is a position in this load of the
  // list.
  list.Load(ApplicationModel::GetTexturesFolder(), true, true);

  std::string current;
  if (CGenericParameter* name = GetParameters().At(FrameCommand::kTextureName))
    name->GetString(current);
  current = ExpandAppPath(ApplicationModel::GetProgramFolder(), current);
  // An empty path picks the first entry, while a path the list does not hold gives -1, and then no
  // item is selected further down.
  const int index = current.empty() ? 0 : list.FindByPath(current);

  CRect anchor;
  if (CWnd* button = GetDlgItem(IDC_TEXTURE_SETTINGS))
    button->GetWindowRect(&anchor);
  // The chooser is anchored to the button's screen rectangle widened by 5 on each side: 100,200 to
  // 180,224 becomes 95,195 to 185,229.
  anchor.InflateRect(5, 5);

  // Has to precede the reading of the settings: ending an open chooser stores its place, and the
  // new one is then offered that place. It also has to precede SetNotifyWindow below, since ending
  // a chooser clears the list's notify window.
  DeleteChooser();
  m_chooser = std::make_unique<CThumbnailChooserWnd>();
  // The limit of four rows applies from 25 textures on; with 24 or fewer the chooser keeps its own
  // limit.
  if (list.Count() > 24)
    m_chooser->SetMaximumRows(4);
  ParameterSet& settings = model->GetApplicationSettings();
  // A setting that is missing reads as 0, so without any stored place `saved` is an empty
  // rectangle.
  auto setting = [&settings](int id) {
    int value = 0;
    if (CGenericParameter* parameter = settings.At(id))
      parameter->GetInt(&value);
    return value;
  };
  const RECT saved{setting(AppSetting::TextureWndLeft), setting(AppSetting::TextureWndTop),
                   setting(AppSetting::TextureWndRight), setting(AppSetting::TextureWndBottom)};
  m_chooser->SetOwner(this);
  m_chooser->SetBar(new CTexturePropertiesDlg, IDD_TEXTURE_PROPERTIES);
  if (!m_chooser->Create("Pick Up a Texture", this, &list, kChooserViewId, anchor, saved, false)) {
    // With no chooser to show the pictures, the loader is stopped. The ended flag is still true
    // here, so dropping the object stores no place.
    list.StopLoader();
    m_chooser.reset();
    return;
  }
  // Cleared only once the window stands; from here on EndChooser has work to do for this chooser.
  m_chooserEnded = false;
  CThumbnailView* view = m_chooser->GetView();
  // The list reports to the view's window until EndChooser takes the handle back.
  list.SetNotifyWindow(view->m_hWnd);
  view->NormalFillColor = ::GetSysColor(COLOR_WINDOW);
  view->SelectedFillColor = ::GetSysColor(COLOR_WINDOW);
  view->MultiSelect = false;
  if (index != -1) {
    view->SelectItem(index);
    view->EnsureVisible();
  }
  view->SetFocus();
  // Shown last, with the colours and the selection already in place.
  m_chooser->Show();
}

LRESULT CFramePage::OnEndPopup(WPARAM chooserWindow, LPARAM)
{
  // Only the chooser the page holds ends here; a message about an earlier
  // one has nothing left to end.
  if (m_chooser && m_chooser->m_hWnd && reinterpret_cast<HWND>(chooserWindow) == m_chooser->m_hWnd)
    EndChooser();
  // The chooser is ended but not deleted, as its own code may still be running while it sends this
  // message. The object stays until DeleteChooser runs.
  return 0;
}

void CFramePage::EndChooser()
{
  if (!m_chooser || m_chooserEnded)
    return;
  // Set before the work begins, so a further end message arriving during it returns at the test
  // above.
  m_chooserEnded = true;
  ApplicationModel* model = GetApplicationModel();
  model->GetTextureList().SetNotifyWindow(nullptr);
  // The bar has already stored the selection in the style, so the name is read from there and not
  // from the chooser.
  std::string texture;
  if (CGenericParameter* name = GetParameters().At(FrameCommand::kTextureName))
    name->GetString(texture);
  // Narrows what EnableForMode allowed: the two controls stay enabled only if the style names a
  // texture. The page's own window may be gone by now, and then there is nothing to enable.
  if (m_hWnd)
    for (const int id : {IDC_3D_STRENGTH, IDC_KEEP_TEXTURE_COLOR})
      if (HWND control = ::GetDlgItem(m_hWnd, id))
        ::EnableWindow(control, !texture.empty());
  // The place can be read only while the window exists. The four sides are screen coordinates, and
  // OnTextureSettings reads them back for the next chooser.
  if (m_chooser->m_hWnd) {
    RECT place{};
    m_chooser->GetWindowRect(&place);
    ParameterSet& settings = model->GetApplicationSettings();
    const struct {
      int id;
      LONG value;
    } sides[] = {{AppSetting::TextureWndTop, place.top},
                 {AppSetting::TextureWndLeft, place.left},
                 {AppSetting::TextureWndRight, place.right},
                 {AppSetting::TextureWndBottom, place.bottom}};
    for (const auto& side : sides)
      if (CGenericParameter* parameter = settings.At(side.id))
        parameter->SetInt(side.value);
  }
}

void CFramePage::DeleteChooser()
{
  if (!m_chooser)
    return;
  // Goes before the deletion, which takes the window and its place with it. If the end message
  // came earlier, the flag turns this call into nothing.
  if (m_chooser->m_hWnd)
    EndChooser();
  // Its window, its view and its bar go with it; a TVM_ENDPOPUP it sends on
  // the way finds the chooser ended.
  std::unique_ptr<CThumbnailChooserWnd> chooser = std::move(m_chooser);
  // The member is already null here, so OnEndPopup and GetChooser cannot reach the object while it
  // is being torn down.
  chooser.reset();
  // Also covers a chooser whose window had gone before, for which EndChooser was not called:
  // whenever the page holds no chooser, the flag is true.
  m_chooserEnded = true;
}
