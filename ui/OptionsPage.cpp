#include "ui/OptionsPage.h"

#include "commands/FrameCommand.h"
#include "commands/GenericParameter.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/ImageFile.h"
#include "imaging/pixel/ImageBlit.h"
#include "imaging/pixel/LayerBlend.h"
#include "model/ApplicationModel.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Paint.h"
#include "ui/toolkit/NumericEdit.h"

#include <algorithm>
#include <new>

IMPLEMENT_DYNAMIC(CPropertyPagePlus, CPropertyPageEx)
IMPLEMENT_DYNAMIC(COptionsPage, CPropertyPagePlus)
IMPLEMENT_DYNAMIC(COptionsSheet, CPropertySheet)

CPropertyPagePlus::CPropertyPagePlus(UINT templateId, UINT captionId, UINT headerTitleId, UINT subTitleId)
    : CPropertyPageEx(templateId, captionId, headerTitleId, subTitleId)
{
}

const MessageMap& CPropertyPagePlus::ClassMessageMap()
{
  static const MessageMap map{CPropertyPageEx::ClassMessageMap(), {}};
  return map;
}

BOOL CPropertyPagePlus::OnInitDialog()
{
  CPropertyPageEx::OnInitDialog();
  const UINT id = GetSideImageId();
  CWnd* frame = GetDlgItem(kSidePictureControl);
  if (id == 0 || !frame)
    return TRUE;
  // A picture that is missing or does not decode is no reason to lose the
  // page: it simply has no picture.
  try {
    if (LoadPngResource(m_sideImage, id).GetCode() != 0)
      m_sideImage.Clear();
  } catch (const CBException&) {
    m_sideImage.Clear();
  } catch (const std::bad_alloc&) {
    m_sideImage.Clear();
  }
  if (!m_hWnd || !m_sideImage.HasPixels())
    return TRUE;
  const int width = m_sideImage.GetWidth();
  const int height = m_sideImage.GetHeight();
  frame->SetWindowPos(nullptr, 5, 5, width, height, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  RECT window{};
  RECT client{};
  GetWindowRect(&window);
  GetClientRect(&client);
  const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(nullptr, 0, 0, window.right - window.left, height + frameHeight + 5,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// Draws `picture` at `place` over the dialog's face, which shows through
// its transparent parts.
void DrawPictureOnFace(HDC dc, const Image& picture, const RECT& place)
{
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  if (width <= 0 || height <= 0)
    return;
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP face = memory ? ::CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (face) {
    HGDIOBJ old = ::SelectObject(memory, face);
    RECT all{0, 0, width, height};
    ::FillRect(memory, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SelectObject(memory, old);
    // Drawing reports some failures as exceptions; a paint handler can
    // only leave the face as it is.
    try {
      DrawImageAlpha(dc, face, picture, 255, kBlendNormal, 0, 0, place.left, place.top);
    } catch (const CBException&) {
    } catch (const std::bad_alloc&) {
    }
    ::DeleteObject(face);
  }
  if (memory)
    ::DeleteDC(memory);
}

void CPropertyPagePlus::PaintSideImage()
{
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (!dc)
    return;
  CWnd* frame = GetDlgItem(kSidePictureControl);
  if (m_sideImage.HasPixels() && frame) {
    RECT place{};
    frame->GetWindowRect(&place);
    ScreenToClient(&place);
    DrawPictureOnFace(dc, m_sideImage, place);
  }
  ::EndPaint(m_hWnd, &paint);
}

COptionsPage::COptionsPage() : m_style(&GetApplicationModel()->GetStyle()) {}

COptionsPage::COptionsPage(UINT templateId, const char* commandName, UINT captionId, UINT headerTitleId,
                           UINT subTitleId)
    : CPropertyPagePlus(templateId, captionId, headerTitleId, subTitleId),
      m_commandName(commandName ? commandName : ""), m_style(&GetApplicationModel()->GetStyle())
{
}

COptionsPage::~COptionsPage()
{
  // A page whose window outlives its object would leave the style calling
  // into freed memory.
  if (m_observing)
    m_style->Detach(this);
}

const MessageMap& COptionsPage::ClassMessageMap()
{
  static const MessageMap map{CPropertyPagePlus::ClassMessageMap(), {DestroyEntry(&COptionsPage::OnDestroy)}};
  return map;
}

ParameterSet& COptionsPage::GetParameters()
{
  ApplicationModel* model = GetApplicationModel();
  if (m_commandName.IsEmpty())
    return model->GetApplicationSettings();
  return model->GetCommandParameters(m_commandName.GetString());
}

ParameterSet* COptionsPage::GetParametersOf(const std::string& commandName)
{
  if (commandName.empty())
    return nullptr;
  return &GetApplicationModel()->GetCommandParameters(commandName);
}

BOOL COptionsPage::OnInitDialog()
{
  CPropertyPagePlus::OnInitDialog();
  m_style->Attach(this);
  m_observing = true;
  return TRUE;
}

void COptionsPage::OnDestroy()
{
  m_style->Detach(this);
  m_observing = false;
  Default();
}

void COptionsPage::NotifyStyleChanged(StyleObserver* sender)
{
  m_style->NotifyStyleChanged(sender);
}

void COptionsPage::CopyLightAngleOnShow(CNumericEdit& angleEdit, const unsigned& editChanges, ParameterSet* frame,
                                        ParameterSet* shadow)
{
  CGenericParameter* light = frame ? frame->At(FrameCommand::kLightAngle) : nullptr;
  CGenericParameter* screen = shadow ? shadow->At(ShadowCommand::kScreenAngle) : nullptr;
  if (!light || !screen || !angleEdit.m_hWnd)
    return;
  int angle = 0;
  light->GetInt(&angle);
  // A stored light angle outside the edit's range is copied as the edit
  // shows it, so that no angle the edit could not show is written.
  int minimum = 0;
  int maximum = 359;
  angleEdit.SendMessage(NEM_GETRANGE, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
  angle = std::clamp(angle, minimum, maximum);
  int before = 0;
  screen->GetInt(&before);
  screen->SetInt(angle);
  const unsigned changes = editChanges;
  // Also brings an edit up to date that missed a change while another
  // page's numeric edit was telling everyone.
  angleEdit.SetPos(angle, true);
  // An edit that already showed the angle tells nobody; the copy must still
  // reach the preview.
  if (editChanges == changes && before != angle)
    NotifyStyleChanged(this);
}

BOOL COptionsSheet::CreateOverPlaceholder(UINT placeholderId, CWnd* parent)
{
  if (!parent || m_hWnd)
    return FALSE;
  CWnd* placeholder = parent->GetDlgItem(static_cast<int>(placeholderId));
  if (!placeholder)
    return FALSE;
  RECT place{};
  placeholder->GetWindowRect(&place);
  parent->ScreenToClient(&place);
  placeholder->DestroyWindow();

  m_pParentWnd = parent;
  if (!Create(parent, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0))
    return FALSE;
  // Dialog navigation enters the pages only through a control parent.
  ::SetWindowLong(m_hWnd, GWL_ID, static_cast<LONG>(placeholderId));
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);

  CTabCtrl* tabs = GetTabControl();
  if (!tabs)
    return TRUE;
  RECT client{};
  GetClientRect(&client);
  tabs->SetWindowPos(nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd) {
    RECT area{};
    tabs->GetWindowRect(&area);
    tabs->AdjustRect(FALSE, &area);
    ScreenToClient(&area);
    page->MoveWindow(&area);
  }
  return TRUE;
}

namespace {

const CIntegerParameter* IntegerAt(COptionsPage* page, int index)
{
  if (!page)
    return nullptr;
  return dynamic_cast<const CIntegerParameter*>(page->GetParameters().At(index));
}

} // namespace

bool CreateParameterEdit(COptionsPage* page, CNumericEdit& edit, int index, UINT id)
{
  if (!page)
    return false;
  int minimum = 0;
  int maximum = 100;
  int value = 0;
  if (const CIntegerParameter* parameter = IntegerAt(page, index)) {
    minimum = parameter->GetMinimum();
    maximum = parameter->GetMaximum();
    parameter->GetInt(&value);
  }
  return edit.CreateOverPlaceholder(id, page, minimum, maximum, value);
}

void ShowParameterValue(COptionsPage* page, CNumericEdit& edit, int index)
{
  int value = 0;
  if (const CIntegerParameter* parameter = IntegerAt(page, index))
    parameter->GetInt(&value);
  else
    return;
  edit.SetPos(value, false);
}
