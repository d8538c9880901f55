/*
 * Connects a page of resize controls to the model's "ResizeCommand" parameter set, with no copy of
 * the settings beyond the last seen numbers and mode. OnInitDialog attaches the controls, gives
 * the edits their ranges and then calls OnStyleChanged, which carries values from the set to the
 * controls. The change handlers carry them the other way and announce each change through
 * NotifyStyleChanged. The remembered values stop a number or mode that has not changed from being
 * written and announced again.
 */
#include "ui/ResizePage.h"

#include "commands/GenericParameter.h"
#include "commands/ResizeCommand.h"
#include "model/ApplicationModel.h"
#include "platform/afx/ControlWrappers.h"
#include "resources/ResourceIds.h"

IMPLEMENT_DYNAMIC(CResizePage, COptionsPage)

namespace {

// In the order of the command's modes: entry index = "ResizeMode".
const char* const kModeNames[] = {"Fit",      "Fit Height", "Fit Width",   "Exact Size",
                                  "Percents", "Auto Crop",  "Crop Height", "Crop Width"};
// Bounds every lookup by mode, so it must grow together with both tables. A row left out of
// kModeEdits would be filled with false, and that mode would disable all three edits.
constexpr int kModeCount = 8;

// Which of width, height and percents each mode uses.
struct ModeEdits {
  bool width;
  bool height;
  bool percents;
};
constexpr ModeEdits kModeEdits[kModeCount] = {
    {true, true, false},  {false, true, false}, {true, false, false}, {true, true, false},
    {false, false, true}, {true, true, false},  {true, true, false},  {true, true, false},
};

// False when the set has no parameter at `index`.
bool BoolAt(ParameterSet& set, int index)
{
  bool value = false;
  if (CGenericParameter* parameter = set.At(index))
    parameter->GetBool(&value);
  return value;
}

// Leaves both outputs as the caller set them when the parameter is absent or not an integer one,
// so the caller must fill in defaults first.
void RangeOf(ParameterSet& set, int index, int& minimum, int& maximum)
{
  if (const auto* parameter = dynamic_cast<const CIntegerParameter*>(set.At(index))) {
    minimum = parameter->GetMinimum();
    maximum = parameter->GetMaximum();
  }
}

} // namespace

CResizePage::CResizePage()
    : COptionsPage(IDD_RESIZE, "ResizeCommand"),
      m_parameters(&GetApplicationModel()->GetCommandParameters("ResizeCommand"))
{
}

const MessageMap& CResizePage::ClassMessageMap()
{
  static const MessageMap map{COptionsPage::ClassMessageMap(),
                              {
                                  EnChangeEntry(IDC_RESIZE_WIDTH, &CResizePage::OnWidthChange),
                                  EnChangeEntry(IDC_RESIZE_HEIGHT, &CResizePage::OnHeightChange),
                                  EnChangeEntry(IDC_RESIZE_PERCENTS, &CResizePage::OnPercentsChange),
                                  CbnSelChangeEntry(IDC_RESIZE_MODE, &CResizePage::OnModeChange),
                                  BnClickedEntry(IDC_ENABLE_RESIZE, &CResizePage::OnEnableResize),
                                  BnClickedEntry(IDC_SHARPEN, &CResizePage::OnSharpen),
                              }};
  return map;
}

BOOL CResizePage::OnInitDialog()
{
  COptionsPage::OnInitDialog();
  m_mode.SubclassDlgItem(IDC_RESIZE_MODE, this);
  m_enable.SubclassDlgItem(IDC_ENABLE_RESIZE, this);
  m_sharpen.SubclassDlgItem(IDC_SHARPEN, this);
  if (m_mode.m_hWnd)
    for (const char* name : kModeNames)
      m_mode.AddString(name);

  // Holds references, so the loop below sets up the page's own edits.
  const struct {
    CNumericEdit& edit;
    UINT id;
    int index;
  } edits[] = {{m_width, IDC_RESIZE_WIDTH, ResizeCommand::kThumbnailWidth},
               {m_height, IDC_RESIZE_HEIGHT, ResizeCommand::kThumbnailHeight},
               {m_percents, IDC_RESIZE_PERCENTS, ResizeCommand::kPercents}};
  for (const auto& e : edits) {
    e.edit.CreateOverPlaceholder(e.id, this, 0, 100, 0);
    // These limits stay in force when RangeOf finds no integer parameter.
    int minimum = 0;
    int maximum = 100;
    RangeOf(*m_parameters, e.index, minimum, maximum);
    if (e.edit.m_hWnd)
      e.edit.SetRange(minimum, maximum);
  }
  if (m_sharpen.m_hWnd)
    m_sharpen.SetCheck(BoolAt(*m_parameters, ResizeCommand::kSharpen) ? BST_CHECKED : BST_UNCHECKED);
  // Comes last because it needs the mode names in the list and the ranges in the edits before it
  // selects and fills in values.
  OnStyleChanged();
  return TRUE;
}

int CResizePage::OnStyleChanged()
{
  ParameterSet& set = *m_parameters;
  // Remembered before SetPos, so that a change notification raised while an edit is being filled
  // finds an equal value and WriteSize stops there.
  m_lastWidth = set.GetIntAt(ResizeCommand::kThumbnailWidth);
  m_lastHeight = set.GetIntAt(ResizeCommand::kThumbnailHeight);
  m_lastPercents = set.GetIntAt(ResizeCommand::kPercents);
  if (m_width.m_hWnd)
    m_width.SetPos(m_lastWidth, false);
  if (m_height.m_hWnd)
    m_height.SetPos(m_lastHeight, false);
  if (m_percents.m_hWnd)
    m_percents.SetPos(m_lastPercents, false);

  const bool enabled = BoolAt(set, ResizeCommand::kEnableResize);
  const int mode = set.GetIntAt(ResizeCommand::kResizeMode);
  m_lastMode = mode;
  // A mode outside 0 to 7 leaves the selection and the three edits' enabled states as they were.
  // Mode 4, "Percents", enables the percents edit alone, and only while resizing is enabled.
  if (mode >= 0 && mode < kModeCount) {
    if (m_mode.m_hWnd)
      m_mode.SetCurSel(mode);
    const ModeEdits& uses = kModeEdits[mode];
    if (m_width.m_hWnd)
      m_width.EnableWindow(uses.width && enabled);
    if (m_height.m_hWnd)
      m_height.EnableWindow(uses.height && enabled);
    if (m_percents.m_hWnd)
      m_percents.EnableWindow(uses.percents && enabled);
  }
  if (m_sharpen.m_hWnd)
    m_sharpen.SetCheck(BoolAt(set, ResizeCommand::kSharpen) ? BST_CHECKED : BST_UNCHECKED);
  if (m_mode.m_hWnd)
    m_mode.EnableWindow(enabled);
  if (m_sharpen.m_hWnd)
    m_sharpen.EnableWindow(enabled);
  if (m_enable.m_hWnd)
    m_enable.SetCheck(enabled ? BST_CHECKED : BST_UNCHECKED);
  return 0;
}

// Shared by the three edit handlers; `last` is the caller's remembered value and is updated here.
// With 100 remembered, an edit reading 100 does nothing, while 120 is stored and announced.
void CResizePage::WriteSize(CNumericEdit& edit, int& last, int index)
{
  const int value = edit.GetPos();
  if (value == last)
    return;
  last = value;
  if (CGenericParameter* parameter = m_parameters->At(index))
    parameter->SetInt(value);
  // Passes this page as the sender, since a new number changes no other control's state here.
  NotifyStyleChanged(this);
}

void CResizePage::OnWidthChange()
{
  WriteSize(m_width, m_lastWidth, ResizeCommand::kThumbnailWidth);
}

void CResizePage::OnHeightChange()
{
  WriteSize(m_height, m_lastHeight, ResizeCommand::kThumbnailHeight);
}

void CResizePage::OnPercentsChange()
{
  WriteSize(m_percents, m_lastPercents, ResizeCommand::kPercents);
}

void CResizePage::OnModeChange()
{
  if (!m_mode.m_hWnd)
    return;
  const int chosen = m_mode.GetCurSel();
  if (chosen == m_lastMode)
    return;
  m_lastMode = chosen;
  // Choosing entry 3 stores 3, "Exact Size"; an empty selection, which reads as -1, stores 0,
  // "Fit".
  if (CGenericParameter* parameter = m_parameters->At(ResizeCommand::kResizeMode))
    parameter->SetInt(chosen >= 1 && chosen < kModeCount ? chosen : 0);
  // The edits' states follow the mode: the page reads itself again.
  NotifyStyleChanged(nullptr);
}

void CResizePage::OnEnableResize()
{
  if (!m_enable.m_hWnd)
    return;
  if (CGenericParameter* parameter = m_parameters->At(ResizeCommand::kEnableResize))
    parameter->SetBool(m_enable.GetCheck() == BST_CHECKED, true);
  // Null as for a mode change, because the switch decides whether the other controls are enabled.
  NotifyStyleChanged(nullptr);
}

void CResizePage::OnSharpen()
{
  if (!m_sharpen.m_hWnd)
    return;
  if (CGenericParameter* parameter = m_parameters->At(ResizeCommand::kSharpen))
    parameter->SetBool(m_sharpen.GetCheck() == BST_CHECKED, true);
  NotifyStyleChanged(this);
}
