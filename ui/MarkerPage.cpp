#include "ui/MarkerPage.h"

#include "commands/FileListUtilities.h"
#include "commands/MarkerCommand.h"
#include "model/ApplicationModel.h"
#include "platform/afx/FileDialog.h"
#include "resources/ResourceIds.h"

#include <iterator>

namespace {

constexpr std::array<UINT, 9> kPlacementPictures{
    IDP_PLACE_TOP_LEFT,     IDP_PLACE_TOP_CENTRE,  IDP_PLACE_TOP_RIGHT,     IDP_PLACE_MIDDLE_LEFT,  IDP_PLACE_CENTRE,
    IDP_PLACE_MIDDLE_RIGHT, IDP_PLACE_BOTTOM_LEFT, IDP_PLACE_BOTTOM_CENTRE, IDP_PLACE_BOTTOM_RIGHT,
};

std::string StringOf(const ParameterSet& set, int index)
{
  std::string value;
  if (const CGenericParameter* parameter = set.GetParameter(index))
    parameter->GetString(value);
  return value;
}

} // namespace

const std::array<UINT, 9> CMarkerPage::kPlacementButtons{
    IDC_PLACE_TOP_LEFT,     IDC_PLACE_TOP_CENTRE,  IDC_PLACE_TOP_RIGHT,     IDC_PLACE_MIDDLE_LEFT,  IDC_PLACE_CENTRE,
    IDC_PLACE_MIDDLE_RIGHT, IDC_PLACE_BOTTOM_LEFT, IDC_PLACE_BOTTOM_CENTRE, IDC_PLACE_BOTTOM_RIGHT,
};

CMarkerPage::CMarkerPage() : COptionsPage(IDD_MARKER, "MarkerCommand", 0, 0, 0) {}

const MessageMap& CMarkerPage::ClassMessageMap()
{
  static const MessageMap map{
      COptionsPage::ClassMessageMap(),
      {
          BnClickedEntry(IDC_ENABLE_MARKER, &CMarkerPage::OnEnableMarker),
          EnChangeEntry(IDC_OFFSET_Y, &CMarkerPage::OnVerticalOffset),
          EnChangeEntry(IDC_OFFSET_X, &CMarkerPage::OnHorizontalOffset),
          EnChangeEntry(IDC_OPACITY, &CMarkerPage::OnOpacity),
          EnChangeEntry(IDC_SCALE, &CMarkerPage::OnSize),
          EnChangeEntry(IDC_MARKER_FILE, &CMarkerPage::OnMarkerFileChange),
          BnClickedEntry(IDC_MARKER_BROWSE, &CMarkerPage::OnPickMarkerFile),
      },
  };
  return map;
}

BOOL CMarkerPage::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  m_opacity.CreateOverPlaceholder(IDC_OPACITY, this, 0, 100, 0);
  m_verticalOffset.CreateOverPlaceholder(IDC_OFFSET_Y, this, 0, 100, 0);
  m_horizontalOffset.CreateOverPlaceholder(IDC_OFFSET_X, this, 0, 100, 0);
  m_size.CreateOverPlaceholder(IDC_SCALE, this, 0, 100, 0);
  // The offsets' parameters reach further (-8192 to 8192); the page offers
  // what makes sense for a picture's edge.
  m_opacity.SetRange(0, 100);
  m_verticalOffset.SetRange(-200, 200);
  m_horizontalOffset.SetRange(-200, 200);
  m_size.SetRange(5, 500);
  for (std::size_t i = 0; i < m_placement.size(); ++i) {
    // A picture that does not load leaves a plain button, still usable.
    static_cast<void>(m_placement[i].LoadPngResource(kPlacementPictures[i]).GetCode());
    m_placement[i].SubclassDlgItem(kPlacementButtons[i], this);
    m_placement[i].SizeToImage(false);
  }
  OnStyleChanged();
  return TRUE;
}

int CMarkerPage::OnStyleChanged()
{
  if (!m_hWnd)
    return 0;
  ParameterSet& parameters = GetParameters();
  ShowParameterValue(this, m_verticalOffset, MarkerCommand::kMarkerVerticalOffset);
  ShowParameterValue(this, m_horizontalOffset, MarkerCommand::kMarkerHorizontalOffset);
  ShowParameterValue(this, m_opacity, MarkerCommand::kMarkerOpacity);
  ShowParameterValue(this, m_size, MarkerCommand::kMarkerSize);

  UncheckPlacementButtons();
  const int placement = parameters.GetIntAt(MarkerCommand::kMarkerPlacement);
  if (placement >= 0 && placement < static_cast<int>(m_placement.size()))
    m_placement[static_cast<std::size_t>(placement)].SetCheck(BST_CHECKED);

  // Setting the text moves the caret to its start: leave the edit alone
  // when it already shows the file, as it does while the user types it.
  const std::string shown =
      ExpandAppPath(ApplicationModel::GetProgramFolder(), StringOf(parameters, MarkerCommand::kMarkerFilePath));
  if (CWnd* file = GetDlgItem(IDC_MARKER_FILE)) {
    CString text;
    file->GetWindowText(text);
    if (text.str() != shown) {
      // The edit's own change notice must not store what the refresh shows:
      // an edit may not hold every byte of a stored path as it is.
      m_refreshingFile = true;
      file->SetWindowText(shown.c_str());
      m_refreshingFile = false;
    }
  }

  const bool enabled = parameters.GetIntAt(MarkerCommand::kEnableMarker) != 0;
  ::CheckDlgButton(m_hWnd, IDC_ENABLE_MARKER, enabled ? BST_CHECKED : BST_UNCHECKED);
  m_opacity.EnableWindow(enabled);
  m_verticalOffset.EnableWindow(enabled);
  m_horizontalOffset.EnableWindow(enabled);
  m_size.EnableWindow(enabled);
  for (CImageButton& button : m_placement)
    button.EnableWindow(enabled);
  for (const UINT id : {IDC_MARKER_FILE, IDC_MARKER_BROWSE})
    if (CWnd* control = GetDlgItem(id))
      control->EnableWindow(enabled);
  m_fileNote.Update(*this);
  return 0;
}

BOOL CMarkerPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
  if (HIWORD(wParam) == BN_CLICKED) {
    const UINT id = LOWORD(wParam);
    for (std::size_t i = 0; i < kPlacementButtons.size(); ++i) {
      if (kPlacementButtons[i] == id) {
        OnPlacement(static_cast<int>(i));
        return TRUE;
      }
    }
  }
  return COptionsPage::OnCommand(wParam, lParam);
}

void CMarkerPage::UncheckPlacementButtons()
{
  // An owner-drawn button keeps its checked state itself: the window's own
  // state always reads unchecked.
  for (CImageButton& button : m_placement)
    if (button.m_hWnd && button.IsChecked())
      button.SetCheck(BST_UNCHECKED);
}

void CMarkerPage::OnEnableMarker()
{
  GetParameters().At(MarkerCommand::kEnableMarker)->SetBool(::IsDlgButtonChecked(m_hWnd, IDC_ENABLE_MARKER) != 0, true);
  // The other controls follow the box: the page reads itself again.
  NotifyStyleChanged(nullptr);
}

void CMarkerPage::OnPlacement(int placement)
{
  UncheckPlacementButtons();
  m_placement[static_cast<std::size_t>(placement)].SetCheck(BST_CHECKED);
  GetParameters().At(MarkerCommand::kMarkerPlacement)->SetInt(placement);
  NotifyStyleChanged(this);
}

void CMarkerPage::StoreEditValue(CNumericEdit& edit, int index)
{
  GetParameters().At(index)->SetInt(edit.GetPos());
  NotifyStyleChanged(this);
}

void CMarkerPage::OnVerticalOffset()
{
  StoreEditValue(m_verticalOffset, MarkerCommand::kMarkerVerticalOffset);
}

void CMarkerPage::OnHorizontalOffset()
{
  StoreEditValue(m_horizontalOffset, MarkerCommand::kMarkerHorizontalOffset);
}

void CMarkerPage::OnOpacity()
{
  StoreEditValue(m_opacity, MarkerCommand::kMarkerOpacity);
}

void CMarkerPage::OnSize()
{
  StoreEditValue(m_size, MarkerCommand::kMarkerSize);
}

void CMarkerPage::OnMarkerFileChange()
{
  CWnd* file = GetDlgItem(IDC_MARKER_FILE);
  if (!file || m_refreshingFile)
    return;
  CString text;
  file->GetWindowText(text);
  const std::string folder = ApplicationModel::GetProgramFolder();
  CGenericParameter* parameter = GetParameters().At(MarkerCommand::kMarkerFilePath);
  std::string stored;
  parameter->GetString(stored);
  // The edit shows the stored path expanded: the refresh's own text, or a
  // typed one that comes to the same stored form, changes nothing.
  const std::string typed = MakeAppRelativePath(folder, text.str());
  if (text.str() == ExpandAppPath(folder, stored) || typed == stored)
    return;
  parameter->SetString(typed);
  // The note follows the name as it is typed, told or not.
  m_fileNote.Update(*this);
  // A name still being typed rarely names a file: the preview is told only
  // once it does, inside the program folder as anywhere else.
  if (ApplicationModel::FileExists(ExpandAppPath(folder, typed)))
    NotifyStyleChanged(nullptr);
}

void CMarkerPage::OnPickMarkerFile()
{
  const std::string filter = ApplicationModel::GetImageFileFilter();
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                     this);
  if (dialog.DoModal() != IDOK)
    return;
  GetParameters()
      .At(MarkerCommand::kMarkerFilePath)
      ->SetString(MakeAppRelativePath(ApplicationModel::GetProgramFolder(), dialog.GetPathName()));
  NotifyStyleChanged(nullptr);
}
