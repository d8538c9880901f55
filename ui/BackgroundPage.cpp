/*
 * Ties a colour button and a check box to two parameters of the current style's flatten set.
 * OnStyleChanged carries the values from the style to the controls; OnPickColor and OnTransparent
 * carry them back, each storing one parameter and then calling NotifyStyleChanged. The set is
 * looked up again on each use, so the page keeps no pointer into a style that may be exchanged.
 */
#include "ui/BackgroundPage.h"

#include "commands/FlattenCommand.h"
#include "commands/GenericParameter.h"
#include "resources/ResourceIds.h"
#include "ui/toolkit/ColorPickerPopup.h"

IMPLEMENT_DYNAMIC(CBackgroundPage, COptionsPage)

CBackgroundPage::CBackgroundPage() : COptionsPage(IDD_BACKGROUND, "") {}

const MessageMap& CBackgroundPage::ClassMessageMap()
{
  static const MessageMap map{COptionsPage::ClassMessageMap(),
                              {
                                  BnClickedEntry(IDC_BACKGROUND_COLOR, &CBackgroundPage::OnColorClicked),
                                  BnClickedEntry(IDC_TRANSPARENT_BACKGROUND, &CBackgroundPage::OnTransparent),
                                  MessageEntry(CPM_PICKCOLOR, &CBackgroundPage::OnPickColor),
                              }};
  return map;
}

ParameterSet* CBackgroundPage::FlattenParameters()
{
  return m_style->Find("FlattenCommand");
}

BOOL CBackgroundPage::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  m_color.SubclassDlgItem(IDC_BACKGROUND_COLOR, this);
  m_transparent.SubclassDlgItem(IDC_TRANSPARENT_BACKGROUND, this);
  // Comes after both controls are subclassed, since OnStyleChanged skips a control that has no
  // window.
  OnStyleChanged();
  return TRUE;
}

int CBackgroundPage::OnStyleChanged()
{
  ParameterSet* set = FlattenParameters();
  if (!set)
    return 0;
  // Black and not transparent are what the controls show when the set lacks the parameter.
  COLORREF colour = 0;
  bool transparent = false;
  if (CGenericParameter* parameter = set->At(FlattenCommand::kBackgroundColor))
    parameter->GetColor(&colour);
  if (CGenericParameter* parameter = set->At(FlattenCommand::kTransparent))
    parameter->GetBool(&transparent);
  if (m_color.m_hWnd) {
    m_color.SetColor(colour);
    m_color.EnableWindow(!transparent);
  }
  if (m_transparent.m_hWnd)
    m_transparent.SetCheck(transparent ? BST_CHECKED : BST_UNCHECKED);
  return 0;
}

void CBackgroundPage::OnColorClicked()
{
  if (!m_color.m_hWnd)
    return;
  // Screen coordinates: left and bottom put the popup directly under the button.
  RECT button{};
  m_color.GetWindowRect(&button);
  // The popup deletes itself once its window is made.
  auto* popup = new CColorPickerPopup;
  if (!popup->Create(button.left, button.bottom, m_color.GetColor(), this, "Click to pick from screen",
                     "More Colors...", 0))
    delete popup;
}

LRESULT CBackgroundPage::OnPickColor(WPARAM wParam, LPARAM)
{
  // A COLORREF is 0x00BBGGRR: pure red, 0x000000FF, passes the test below, while CLR_INVALID,
  // 0xFFFFFFFF, is dropped.
  const auto colour = static_cast<COLORREF>(wParam);
  // The pick-from-screen box before anything was sampled, and a sample
  // where the screen has no pixel, carry a high byte: no colour to store.
  if (colour & 0xFF000000)
    return 0;
  ParameterSet* set = FlattenParameters();
  CGenericParameter* parameter = set ? set->At(FlattenCommand::kBackgroundColor) : nullptr;
  if (!parameter)
    return 0;
  if (m_color.m_hWnd)
    m_color.SetColor(colour);
  // Stored before the notice goes out, so that whoever reacts to it reads the new colour.
  parameter->SetColor(colour, true);
  NotifyStyleChanged(this);
  return 0;
}

void CBackgroundPage::OnTransparent()
{
  ParameterSet* set = FlattenParameters();
  CGenericParameter* parameter = set ? set->At(FlattenCommand::kTransparent) : nullptr;
  if (!parameter || !m_transparent.m_hWnd)
    return;
  const bool transparent = m_transparent.GetCheck() == BST_CHECKED;
  parameter->SetBool(transparent, true);
  NotifyStyleChanged(this);
  if (m_color.m_hWnd)
    m_color.EnableWindow(!transparent);
}
