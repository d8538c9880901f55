/*
 * Offers fonts and colours for a style sheet, starting from the first template's values. A colour
 * is held in three places, m_colours, a button and a text box, which one row of kRows ties
 * together under a common index. SetColour updates all three, while typing in a box updates only
 * the other two. When the page is left, OnKillActive stores the font choices in the style and the
 * background colour in the web gallery settings.
 */
#include "ui/CSSPage.h"

#include "commands/GenerateCSSCommand.h"
#include "commands/GenericParameter.h"
#include "commands/ParameterSet.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"
#include "ui/toolkit/ColorPickerPopup.h"
#include "web/WebFunctions.h"

#include <string>
#include <vector>

IMPLEMENT_DYNAMIC(CCSSPage, CPropertyPageEx)

namespace {

// The row number is also the colour's index in m_colours and m_buttons, so the rows must keep the
// order of the page's colour constants, such as kBackground.
struct ColourRow {
  UINT button;
  UINT text;
  // The first template's String parameter that starts the row.
  const char* parameter;
  // Used until the text box holds something that parses as a colour.
  COLORREF fallback;
};
constexpr ColourRow kRows[CCSSPage::kColourCount] = {
    {IDC_CSS_BACKGROUND_COLOR, IDC_CSS_BACKGROUND_TEXT, "BackgroundColor", RGB(255, 255, 255)},
    {IDC_CSS_TEXT_COLOR, IDC_CSS_TEXT_TEXT, "TextColor", RGB(0, 0, 0)},
    {IDC_CSS_LINK_COLOR, IDC_CSS_LINK_TEXT, "LinkColor", RGB(0, 0, 0)},
    {IDC_CSS_VISITED_COLOR, IDC_CSS_VISITED_TEXT, "VisitedLinkColor", RGB(0, 0, 0)},
    {IDC_CSS_ACTIVE_COLOR, IDC_CSS_ACTIVE_TEXT, "ActiveLinkColor", RGB(0, 0, 0)},
};

// The first template's String parameter of that name; null without one.
const TemplateStringParameter* FirstTemplateText(const char* name)
{
  ApplicationModel* model = GetApplicationModel();
  TemplateDescription* first = model && model->GetTemplateCount() > 0 ? model->GetTemplate(0) : nullptr;
  const TemplateParameter* parameter = first ? first->GetParameter(name) : nullptr;
  // A parameter of the right name but another type counts as missing, so callers need to test for
  // null only.
  if (!parameter || parameter->type != kTemplateString)
    return nullptr;
  return dynamic_cast<const TemplateStringParameter*>(parameter);
}

ParameterSet* CssParameters()
{
  ApplicationModel* model = GetApplicationModel();
  return model ? model->GetStyle().Find("GenerateCSSCommand") : nullptr;
}

std::string StoredText(int index)
{
  ParameterSet* set = CssParameters();
  CGenericParameter* parameter = set ? set->At(index) : nullptr;
  std::string text;
  if (parameter)
    parameter->GetString(text);
  return text;
}

// Entries compare exactly: the lists hold CSS values, not words to match.
int FindExact(const CComboBox& list, const std::string& text)
{
  // The list box search message CB_FINDSTRINGEXACT ignores case and would take "arial" for
  // "Arial"; this comparison does not.
  for (int i = 0; i < list.GetCount(); ++i) {
    CString entry;
    list.GetLBText(i, entry);
    if (text == entry.GetString())
      return i;
  }
  return CB_ERR;
}

void Fill(CComboBox& list, const std::vector<std::string>& entries)
{
  // Emptied first, so filling a list again does not double its entries.
  list.ResetContent();
  for (const std::string& entry : entries)
    list.AddString(entry.c_str());
}

// The template's value when it is one of the entries, else what the style
// holds now, else nothing chosen.
void Choose(CComboBox& list, const char* parameter, int storedIndex)
{
  int index = CB_ERR;
  if (const TemplateStringParameter* text = FirstTemplateText(parameter))
    index = FindExact(list, text->value);
  if (index == CB_ERR)
    index = FindExact(list, StoredText(storedIndex));
  // CB_ERR, -1, clears the selection, and StoreChoice later takes that as "keep the style's
  // value".
  list.SetCurSel(index);
}

void StoreChoice(const CComboBox& list, int index)
{
  const int chosen = list.GetCurSel();
  ParameterSet* set = CssParameters();
  CGenericParameter* parameter = set ? set->At(index) : nullptr;
  // Nothing chosen keeps what the style had.
  if (chosen == CB_ERR || !parameter)
    return;
  CString text;
  list.GetLBText(chosen, text);
  parameter->SetString(text.GetString());
}

} // namespace

CCSSPage::CCSSPage() : CPropertyPageEx(IDD_CSS_PAGE)
{
  // Gives GetColor a usable answer before the page has a window.
  for (int i = 0; i < kColourCount; ++i)
    m_colours[static_cast<std::size_t>(i)] = kRows[i].fallback;
}

const MessageMap& CCSSPage::ClassMessageMap()
{
  static const MessageMap map{CPropertyPageEx::ClassMessageMap(),
                              {MessageEntry(CPM_PICKCOLOR, &CCSSPage::OnPickColor)}};
  return map;
}

BOOL CCSSPage::OnInitDialog()
{
  CPropertyPageEx::OnInitDialog();
  m_fontFamily.SubclassDlgItem(IDC_CSS_FONT_FAMILY, this);
  m_fontSize.SubclassDlgItem(IDC_CSS_FONT_SIZE, this);
  for (int i = 0; i < kColourCount; ++i)
    m_buttons[static_cast<std::size_t>(i)].SubclassDlgItem(kRows[i].button, this);
  std::vector<std::string> entries;
  ApplicationModel::GetCssFontFamilies(entries);
  Fill(m_fontFamily, entries);
  ApplicationModel::GetCssFontSizes(entries);
  Fill(m_fontSize, entries);
  // Needs the filled lists and the subclassed buttons: Choose looks for its value among the
  // entries, and SetColour passes over a button without a window.
  LoadInitialValues();

  CString sample;
  // The sample text is loaded only once its window exists; if either step fails, the page opens
  // without the sample.
  if (m_sample.CreateOverPlaceholder(IDC_CSS_SAMPLE, this) && LoadHtmlResourceText(IDH_CSS_SAMPLE, sample, false))
    m_sample.SetHtmlText(sample, false);
  return TRUE;
}

void CCSSPage::LoadInitialValues()
{
  Choose(m_fontFamily, "FontFamily", GenerateCSSCommand::kFontFamily);
  Choose(m_fontSize, "FontSize", GenerateCSSCommand::kFontSize);
  for (int i = 0; i < kColourCount; ++i) {
    const TemplateStringParameter* text = FirstTemplateText(kRows[i].parameter);
    // The default comes first and the template's text second. Writing that text makes the box send
    // EN_CHANGE, which leads through OnCommand to OnColourTextChanged, and that replaces the
    // default if the text is a colour. In the opposite order the default would wipe out the
    // template's value.
    SetColour(i, kRows[i].fallback);
    // A template's text that is no colour is still shown as it stands; the
    // button keeps the default until the box holds a colour.
    if (text)
      ::SetDlgItemText(m_hWnd, static_cast<int>(kRows[i].text), text->value.c_str());
  }
}

void CCSSPage::SetColour(int colour, COLORREF value)
{
  const auto index = static_cast<std::size_t>(colour);
  m_colours[index] = value;
  if (m_buttons[index].m_hWnd)
    m_buttons[index].SetColor(value);
  HWND box = m_hWnd ? ::GetDlgItem(m_hWnd, static_cast<int>(kRows[colour].text)) : nullptr;
  if (!box)
    return;
  // Writing the same text again would only echo a change notice back.
  const std::string html = ColorToHtml(value);
  char shown[16] = {};
  ::GetWindowText(box, shown, sizeof shown);
  // A real change of text comes back through OnColourTextChanged, which sets the array and the
  // button but never the box, so the two methods cannot call each other endlessly.
  if (html != shown)
    ::SetWindowText(box, html.c_str());
}

BOOL CCSSPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
  // The control id is in the low word and the notice in the high word. Both are compared with the
  // table, so a new colour row needs no handler of its own; whatever matches no row goes to the
  // base class.
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  for (int i = 0; i < kColourCount; ++i) {
    if (id == kRows[i].button && code == BN_CLICKED) {
      OpenPicker(i);
      return TRUE;
    }
    if (id == kRows[i].text && code == EN_CHANGE) {
      OnColourTextChanged(i);
      return TRUE;
    }
  }
  return CPropertyPageEx::OnCommand(wParam, lParam);
}

void CCSSPage::OpenPicker(int colour)
{
  CColorButton& button = m_buttons[static_cast<std::size_t>(colour)];
  if (!button.m_hWnd)
    return;
  // Screen coordinates, so that the popup opens at the button's lower left corner.
  RECT rect{};
  button.GetWindowRect(&rect);
  CString pick;
  CString more;
  pick.LoadString(IDS_CSS_PICK_FROM_SCREEN);
  more.LoadString(IDS_CSS_MORE_COLORS);
  // The popup deletes itself once its window is made.
  auto* popup = new CColorPickerPopup;
  // The button's id goes along as the last argument and comes back as lParam in OnPickColor, which
  // finds the row by it.
  if (!popup->Create(rect.left, rect.bottom, GetColor(colour), this, pick, more,
                     static_cast<LPARAM>(kRows[colour].button)))
    delete popup;
}

LRESULT CCSSPage::OnPickColor(WPARAM wParam, LPARAM lParam)
{
  const auto value = static_cast<COLORREF>(wParam);
  // The pick-from-screen box before anything was sampled carries a high
  // byte: no colour to show.
  if (value & 0xFF000000)
    return 0;
  // An id that belongs to no row changes nothing.
  for (int i = 0; i < kColourCount; ++i) {
    if (static_cast<LPARAM>(kRows[i].button) == lParam) {
      SetColour(i, value);
      break;
    }
  }
  return 0;
}

void CCSSPage::OnColourTextChanged(int colour)
{
  char text[16] = {};
  ::GetDlgItemText(m_hWnd, static_cast<int>(kRows[colour].text), text, sizeof text);
  bool ok = false;
  const COLORREF value = HtmlToColor(text, ok);
  // Text that is only half typed leaves the last valid colour in the array and on the button. The
  // box itself is not rewritten, so the user can go on typing.
  if (!ok)
    return;
  const auto index = static_cast<std::size_t>(colour);
  m_colours[index] = value;
  if (m_buttons[index].m_hWnd)
    m_buttons[index].SetColor(value);
}

BOOL CCSSPage::OnKillActive()
{
  // If the base class refuses to leave the page, nothing is stored.
  if (!CPropertyPageEx::OnKillActive())
    return FALSE;
  StoreChoice(m_fontFamily, GenerateCSSCommand::kFontFamily);
  StoreChoice(m_fontSize, GenerateCSSCommand::kFontSize);
  ApplicationModel* model = GetApplicationModel();
  // Takes the value from m_colours, so if the box holds invalid text at this moment, the last
  // valid background colour is stored.
  if (CGenericParameter* background = model ? model->GetWebGallerySettings().At(WebSetting::WebBackgroundColor) : nullptr)
    background->SetColor(GetColor(kBackground), true);
  return TRUE;
}
