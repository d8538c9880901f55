#include "ui/NamingPage.h"

#include "model/OutputNaming.h"
#include "model/SettingsSets.h"
#include "platform/afx/PropertySheet.h"
#include "resources/ResourceIds.h"

#include <cstdio>

namespace {

bool BoolOf(const ParameterSet& set, int id)
{
  bool value = false;
  if (const CGenericParameter* parameter = set.GetParameter(id))
    parameter->GetBool(&value);
  return value;
}

std::string StringOf(const ParameterSet& set, int id)
{
  std::string value;
  if (const CGenericParameter* parameter = set.GetParameter(id))
    parameter->GetString(value);
  return value;
}

// The range of an integer setting; 0 to 100, the edits' first range, for
// one that is not an integer.
std::pair<int, int> RangeOf(const ParameterSet& set, int id)
{
  if (const auto* parameter = dynamic_cast<const CIntegerParameter*>(set.GetParameter(id)))
    return {parameter->GetMinimum(), parameter->GetMaximum()};
  return {0, 100};
}

} // namespace

CNamingPage::CNamingPage() : COptionsPage(IDD_NAMING, "", IDS_BATCH_WIZARD, IDS_BATCH_STEP_1, IDS_BATCH_NAMING_SUBTITLE)
{
}

UINT CNamingPage::GetSideImageId() const
{
  return IDP_NAMING_SIDE;
}

const MessageMap& CNamingPage::ClassMessageMap()
{
  static const MessageMap map{
      COptionsPage::ClassMessageMap(),
      {
          BnClickedEntry(IDC_USE_AFFIX, &CNamingPage::OnUseAffix),
          CbnSelChangeEntry(IDC_AFFIX_MODE, &CNamingPage::OnAffixMode),
          EnChangeEntry(IDC_AFFIX_TEXT, &CNamingPage::OnAffixText),
          BnClickedEntry(IDC_USE_NUMBER, &CNamingPage::OnUseNumber),
          EnChangeEntry(IDC_NUMBER_START, &CNamingPage::OnNumberStart),
          EnChangeEntry(IDC_NUMBER_WIDTH, &CNamingPage::OnNumberWidth),
          BnClickedEntry(IDC_IGNORE_NAME, &CNamingPage::OnIgnoreName),
          PaintEntry(&CNamingPage::OnPaint),
      },
  };
  return map;
}

BOOL CNamingPage::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  SendDlgItemMessage(IDC_AFFIX_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Prefix"));
  SendDlgItemMessage(IDC_AFFIX_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Suffix"));
  m_start.CreateOverPlaceholder(IDC_NUMBER_START, this, 0, 100, 0);
  m_width.CreateOverPlaceholder(IDC_NUMBER_WIDTH, this, 0, 100, 0);
  const ParameterSet& settings = GetParameters();
  const auto [startMinimum, startMaximum] = RangeOf(settings, AppSetting::NameAutoincrementStart);
  const auto [widthMinimum, widthMaximum] = RangeOf(settings, AppSetting::NamePaddingZeroes);
  m_start.SetRange(startMinimum, startMaximum);
  m_width.SetRange(widthMinimum, widthMaximum);
  LoadSettings();
  return TRUE;
}

int CNamingPage::OnStyleChanged()
{
  if (m_hWnd)
    LoadSettings();
  return 0;
}

BOOL CNamingPage::OnSetActive()
{
  if (CWnd* sheet = GetParent())
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
  return COptionsPage::OnSetActive();
}

void CNamingPage::LoadSettings()
{
  const ParameterSet& settings = GetParameters();
  m_affixUsed = BoolOf(settings, AppSetting::NamePrefixSuffixUsage);
  m_mode = settings.GetIntAt(AppSetting::NamePrefixSuffixMode);
  m_affix = StringOf(settings, AppSetting::NamePrefixSuffix).c_str();
  m_numberUsed = BoolOf(settings, AppSetting::NameAutoincrementUsage);
  m_startValue = settings.GetIntAt(AppSetting::NameAutoincrementStart);
  m_widthValue = settings.GetIntAt(AppSetting::NamePaddingZeroes);
  m_ignore = BoolOf(settings, AppSetting::NameIgnoreFilename);

  ::CheckDlgButton(m_hWnd, IDC_USE_AFFIX, m_affixUsed ? BST_CHECKED : BST_UNCHECKED);
  EnableAffixControls();
  if (m_mode == 0 || m_mode == 1)
    SendDlgItemMessage(IDC_AFFIX_MODE, CB_SETCURSEL, static_cast<WPARAM>(m_mode), 0);
  // The edit's change notice finds the copy unchanged and does nothing.
  SetDlgItemText(IDC_AFFIX_TEXT, m_affix);
  ::CheckDlgButton(m_hWnd, IDC_USE_NUMBER, m_numberUsed ? BST_CHECKED : BST_UNCHECKED);
  EnableNumberControls();
  m_start.SetPos(m_startValue, true);
  m_width.SetPos(m_widthValue, true);
  ::CheckDlgButton(m_hWnd, IDC_IGNORE_NAME, m_ignore ? BST_CHECKED : BST_UNCHECKED);
  UpdateExample();
}

std::string CNamingPage::MakeExampleName(bool affixUsed, int affixMode, const std::string& affix, bool numberUsed,
                                         int start, int width, bool ignoreName)
{
  const OutputNameParts parts = MakeSafeOutputNameParts(affix, width);
  std::string name = ignoreName && numberUsed ? std::string() : std::string("image");
  if (affixUsed) {
    if (affixMode == 0)
      name = parts.affix + name;
    else if (affixMode == 1)
      name += parts.affix;
  }
  if (numberUsed) {
    int padding = parts.padding;
    if (name.empty() && padding < 1)
      padding = 1;
    if (padding != 0 || start != 0) {
      char digits[kLongestNumberPadding + 16];
      std::snprintf(digits, sizeof digits, "%.*i", padding, start);
      // Without the source name the number goes where the name would be:
      // after a prefix, before a suffix.
      if (!ignoreName || affixMode == 0)
        name += digits;
      else if (affixMode == 1)
        name = digits + name;
    }
  }
  return name + ".jpg";
}

void CNamingPage::UpdateExample()
{
  const std::string example =
      MakeExampleName(m_affixUsed, m_mode, m_affix.str(), m_numberUsed, m_startValue, m_widthValue, m_ignore);
  SetDlgItemText(IDC_EXAMPLE_NAME, example.c_str());
}

void CNamingPage::EnableAffixControls()
{
  for (const int id : {IDC_AFFIX_MODE, IDC_AFFIX_TEXT})
    if (CWnd* control = GetDlgItem(id))
      control->EnableWindow(m_affixUsed);
}

void CNamingPage::EnableNumberControls()
{
  m_start.EnableWindow(m_numberUsed);
  m_width.EnableWindow(m_numberUsed);
  if (CWnd* ignore = GetDlgItem(IDC_IGNORE_NAME))
    ignore->EnableWindow(m_numberUsed);
}

void CNamingPage::OnUseAffix()
{
  m_affixUsed = ::IsDlgButtonChecked(m_hWnd, IDC_USE_AFFIX) != 0;
  EnableAffixControls();
  GetParameters().At(AppSetting::NamePrefixSuffixUsage)->SetBool(m_affixUsed, true);
  UpdateExample();
}

void CNamingPage::OnAffixMode()
{
  m_mode = SendDlgItemMessage(IDC_AFFIX_MODE, CB_GETCURSEL) == 1 ? 1 : 0;
  GetParameters().At(AppSetting::NamePrefixSuffixMode)->SetInt(m_mode);
  UpdateExample();
}

void CNamingPage::OnAffixText()
{
  CString text;
  if (CWnd* edit = GetDlgItem(IDC_AFFIX_TEXT))
    edit->GetWindowText(text);
  if (text.str() == m_affix.str())
    return;
  m_affix = text;
  GetParameters().At(AppSetting::NamePrefixSuffix)->SetString(text.str());
  UpdateExample();
}

void CNamingPage::OnUseNumber()
{
  m_numberUsed = ::IsDlgButtonChecked(m_hWnd, IDC_USE_NUMBER) != 0;
  EnableNumberControls();
  GetParameters().At(AppSetting::NameAutoincrementUsage)->SetBool(m_numberUsed, true);
  UpdateExample();
}

void CNamingPage::OnNumberStart()
{
  const int start = m_start.GetPos();
  if (start == m_startValue)
    return;
  m_startValue = start;
  GetParameters().At(AppSetting::NameAutoincrementStart)->SetInt(start);
  UpdateExample();
}

void CNamingPage::OnNumberWidth()
{
  const int width = m_width.GetPos();
  if (width == m_widthValue)
    return;
  m_widthValue = width;
  GetParameters().At(AppSetting::NamePaddingZeroes)->SetInt(width);
  UpdateExample();
}

void CNamingPage::OnIgnoreName()
{
  m_ignore = ::IsDlgButtonChecked(m_hWnd, IDC_IGNORE_NAME) != 0;
  GetParameters().At(AppSetting::NameIgnoreFilename)->SetBool(m_ignore, true);
  UpdateExample();
}

void CNamingPage::OnPaint()
{
  PaintSideImage();
}
