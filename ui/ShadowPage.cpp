/*
 * Links four numeric edits and a check box to the current style's shadow parameters.
 * OnStyleChanged carries values from the style to the controls; the change handlers carry them
 * back and then call NotifyStyleChanged. The angle is shared with the frame's light angle, so an
 * edit writes both sets and showing the page brings the two together again.
 */
#include "ui/ShadowPage.h"

#include "commands/FrameCommand.h"
#include "commands/GenericParameter.h"
#include "commands/ShadowCommand.h"
#include "platform/afx/NamedEntries.h"
#include "resources/ResourceIds.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CShadowPage, COptionsPage)

CShadowPage::CShadowPage() : COptionsPage(IDD_SHADOW, "ShadowCommand") {}

const MessageMap& CShadowPage::ClassMessageMap()
{
  static const MessageMap map{COptionsPage::ClassMessageMap(),
                              {
                                  EnChangeEntry(IDC_SHADOW_ANGLE, &CShadowPage::OnEditChange),
                                  EnChangeEntry(IDC_SHADOW_DISTANCE, &CShadowPage::OnEditChange),
                                  EnChangeEntry(IDC_SHADOW_FOCUS, &CShadowPage::OnEditChange),
                                  EnChangeEntry(IDC_SHADOW_INTENSITY, &CShadowPage::OnEditChange),
                                  BnClickedEntry(IDC_ENABLE_SHADOW, &CShadowPage::OnEnableShadow),
                                  ShowWindowEntry(&CShadowPage::OnShowWindow),
                              }};
  return map;
}

BOOL CShadowPage::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  // The check box and the edits must have their windows before OnStyleChanged runs below, as it
  // skips a control without one and that control would start without its stored value.
  m_enable.SubclassDlgItem(IDC_ENABLE_SHADOW, this);
  CreateParameterEdit(this, m_angle, ShadowCommand::kScreenAngle, IDC_SHADOW_ANGLE);
  CreateParameterEdit(this, m_distance, ShadowCommand::kDistance, IDC_SHADOW_DISTANCE);
  CreateParameterEdit(this, m_focus, ShadowCommand::kFocus, IDC_SHADOW_FOCUS);
  CreateParameterEdit(this, m_intensity, ShadowCommand::kIntensity, IDC_SHADOW_INTENSITY);
  OnStyleChanged();
  return TRUE;
}

// Each control is tested for its window, so a call that comes before the dialog is set up shows
// nothing and does no harm. OnInitDialog calls this again once the controls exist.
int CShadowPage::OnStyleChanged()
{
  if (m_angle.m_hWnd)
    ShowParameterValue(this, m_angle, ShadowCommand::kScreenAngle);
  if (m_distance.m_hWnd)
    ShowParameterValue(this, m_distance, ShadowCommand::kDistance);
  if (m_focus.m_hWnd)
    ShowParameterValue(this, m_focus, ShadowCommand::kFocus);
  if (m_intensity.m_hWnd)
    ShowParameterValue(this, m_intensity, ShadowCommand::kIntensity);
  // Stays false when the style has no such parameter: the box is then unchecked and the edits are
  // disabled.
  bool enabled = false;
  if (CGenericParameter* parameter = GetParameters().At(ShadowCommand::kEnableShadow))
    parameter->GetBool(&enabled);
  if (m_enable.m_hWnd)
    m_enable.SetCheck(enabled ? BST_CHECKED : BST_UNCHECKED);
  EnableEdits(enabled);
  return 0;
}

void CShadowPage::EnableEdits(bool enable)
{
  for (CNumericEdit* edit : {&m_angle, &m_distance, &m_focus, &m_intensity})
    if (edit->m_hWnd)
      edit->EnableWindow(enable);
}

void CShadowPage::OnEditChange()
{
  // Counted before anything is written; OnShowWindow hands the counter to CopyLightAngleOnShow.
  ++m_editChanges;
  ParameterSet& set = GetParameters();
  // Pairs each edit with its parameter. One handler serves all four edits and does not know which
  // one changed, so it writes every value back.
  const struct {
    CNumericEdit& edit;
    int index;
  } edits[] = {{m_angle, ShadowCommand::kScreenAngle},
               {m_distance, ShadowCommand::kDistance},
               {m_focus, ShadowCommand::kFocus},
               {m_intensity, ShadowCommand::kIntensity}};
  for (const auto& e : edits)
    if (CGenericParameter* parameter = set.At(e.index))
      parameter->SetInt(e.edit.GetPos());
  // A style without a frame set or light angle still gets its shadow values.
  if (ParameterSet* frame = GetParametersOf("FrameCommand"))
    if (CGenericParameter* light = frame->At(FrameCommand::kLightAngle))
      light->SetInt(m_angle.GetPos());
  NotifyStyleChanged(this);
}

void CShadowPage::OnEnableShadow()
{
  if (!m_enable.m_hWnd)
    return;
  const bool enabled = m_enable.GetCheck() == BST_CHECKED;
  if (CGenericParameter* parameter = GetParameters().At(ShadowCommand::kEnableShadow))
    parameter->SetBool(enabled, true);
  // The edits follow the box at once, without waiting for a style change to come back.
  EnableEdits(enabled);
  NotifyStyleChanged(this);
}

void CShadowPage::OnShowWindow(BOOL show, UINT)
{
  Default();
  if (show)
    CopyLightAngleOnShow(m_angle, m_editChanges, GetParametersOf("FrameCommand"), &GetParameters());
}
