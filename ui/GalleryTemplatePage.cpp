#include "ui/GalleryTemplatePage.h"

#include "imaging/core/ErrorResult.h"
#include "imaging/pixel/Resize.h"
#include "model/ApplicationModel.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"

#include <algorithm>
#include <cmath>
#include <new>

CGeneratePageTemplate::CGeneratePageTemplate()
    : CGeneratePage(IDD_GALLERY_TEMPLATE, IDS_GALLERY_WIZARD, IDS_GALLERY_STEP_1, IDS_GALLERY_TEMPLATE_SUBTITLE)
{
}

UINT CGeneratePageTemplate::GetSideImageId() const
{
  return IDP_GALLERY_TEMPLATE_SIDE;
}

const MessageMap& CGeneratePageTemplate::ClassMessageMap()
{
  static const MessageMap map{
      CGeneratePage::ClassMessageMap(),
      {
          CbnSelChangeEntry(IDC_TEMPLATE_LIST, &CGeneratePageTemplate::OnTemplateChanged),
          CbnSelChangeEntry(IDC_STYLE_LIST, &CGeneratePageTemplate::OnStyleChanged),
          PaintEntry(&CGeneratePageTemplate::OnPaint),
          MessageEntry(WM_MOUSEWHEEL, &CGeneratePageTemplate::OnMouseWheel),
      },
  };
  return map;
}

BOOL CGeneratePageTemplate::OnInitDialog()
{
  CGeneratePage::OnInitDialog();
  m_screenshot.CreateOverPlaceholder(IDC_TEMPLATE_SCREENSHOT, this, WS_CHILD | WS_BORDER, 0);
  m_templates.SubclassDlgItem(IDC_TEMPLATE_LIST, this);
  m_styles.SubclassDlgItem(IDC_STYLE_LIST, this);
  ApplicationModel* model = GetApplicationModel();
  const int count = model->GetTemplateCount();
  for (int i = 0; i < count; ++i)
    m_templates.AddString(model->GetTemplate(i)->GetName().c_str());
  if (count > 0) {
    // None chosen yet (-1), or an index the list no longer reaches, starts
    // at the first template.
    int index = model->GetCurrentTemplateIndex();
    if (index < 0 || index >= count)
      index = 0;
    m_templates.SetCurSel(index);
    OnTemplateChanged();
  }
  return TRUE;
}

BOOL CGeneratePageTemplate::OnSetActive()
{
  SetWizardButtons(m_templates.GetSafeHwnd() && m_templates.GetCount() > 0 ? PSWIZB_NEXT : 0);
  return CGeneratePage::OnSetActive();
}

void CGeneratePageTemplate::OnPaint()
{
  PaintSideImage();
}

LRESULT CGeneratePageTemplate::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
  // The wheel goes to the focused control and, unused, on up to the page;
  // the description is read, not worked, so it rarely has the focus. Turned
  // over it, the wheel scrolls it.
  HWND description = ::GetDlgItem(m_hWnd, IDC_GALLERY_DESCRIPTION);
  const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  RECT area{};
  if (description && ::GetWindowRect(description, &area) && ::PtInRect(&area, point))
    return ::SendMessage(description, WM_MOUSEWHEEL, wParam, lParam);
  return Default();
}

void CGeneratePageTemplate::OnTemplateChanged()
{
  ApplicationModel* model = GetApplicationModel();
  const int index = m_templates.GetCurSel();
  TemplateDescription* chosen = model->GetTemplate(index);
  if (!chosen)
    return;
  model->SetCurrentTemplateIndex(index);
  m_styles.ResetContent();
  const int styles = chosen->GetCssCount();
  if (styles > 0) {
    m_styles.EnableWindow(TRUE);
    for (int i = 0; i < styles; ++i)
      m_styles.AddString(chosen->GetCss(i)->name.c_str());
    const int current = chosen->GetCurrentCssIndex();
    m_styles.SetCurSel(current >= 0 && current < styles ? current : -1);
    OnStyleChanged();
  } else if (chosen->GetScreenshot().HasPixels()) {
    m_styles.EnableWindow(FALSE);
    ShowScreenshot(chosen->GetScreenshot());
  } else {
    ShowScreenshot(chosen->GetScreenshot());
  }
  SetDlgItemText(IDC_GALLERY_DESCRIPTION, chosen->GetDescription().c_str());
}

void CGeneratePageTemplate::OnStyleChanged()
{
  TemplateDescription* current = GetApplicationModel()->GetCurrentTemplate();
  if (!current)
    return;
  const int index = m_styles.GetCurSel();
  if (index < 0 || index >= current->GetCssCount()) {
    // Without a chosen style the template's own picture stands for it.
    ShowScreenshot(current->GetScreenshot());
    return;
  }
  current->SelectCss(index);
  ShowScreenshot(current->GetCurrentCss()->screenshot);
}

SIZE CGeneratePageTemplate::FitInto(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight)
{
  if (pictureWidth <= 0 || pictureHeight <= 0)
    return SIZE{1, 1};
  const double width = std::max(clientWidth, 0);
  const double height = std::max(clientHeight, 0);
  const double aspect = static_cast<double>(pictureWidth) / pictureHeight;
  double fittedWidth = width;
  double fittedHeight = height;
  // Compared as products, so that a window of no height needs no division.
  if (width * pictureHeight >= height * pictureWidth)
    fittedWidth = std::trunc(height * aspect);
  else
    fittedHeight = std::trunc(width / aspect);
  // A sliver of a picture still gets one pixel across.
  return SIZE{std::max(1, static_cast<int>(fittedWidth)), std::max(1, static_cast<int>(fittedHeight))};
}

void CGeneratePageTemplate::ShowScreenshot(Image& image)
{
  if (!m_screenshot.GetSafeHwnd())
    return;
  Image fitted;
  if (image.HasPixels()) {
    RECT client{};
    m_screenshot.GetClientRect(&client);
    const SIZE size = FitInto(image.GetWidth(), image.GetHeight(), client.right, client.bottom);
    // Lack of memory for the fitted copy leaves the window without a
    // picture rather than ending the program inside a message handler.
    try {
      ErrorResult made = fitted.CreateCompatible(size.cx, size.cy, image, kViewReadWrite, nullptr);
      if (made.GetCode() == 0) {
        ResizeOperation resize(kResizeAutoBilinear, nullptr, nullptr, 0);
        ErrorResult resized = resize.Run(fitted, image);
        if (resized.GetCode() != 0)
          fitted.Clear();
      } else {
        fitted.Clear();
      }
    } catch (const CBException&) {
      fitted.Clear();
    } catch (const std::bad_alloc&) {
      fitted.Clear();
    }
  }
  static_cast<void>(m_screenshot.SetImage(fitted).GetCode());
}
