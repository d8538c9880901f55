/*
 * Moves four text boxes of a wizard page to and from named template parameters. One table pairs
 * each box with its parameter, and loading and saving both walk it, so a new row takes part in
 * both directions at once.
 */
#include "ui/ContentPage.h"

#include "resources/ResourceIds.h"

namespace {

// The boxes and the parameters they show, in loading order.
struct ContentBinding {
  UINT control;
  const char* parameter;
};
constexpr ContentBinding kBindings[] = {
    {IDC_GALLERY_TITLE, "Title"},
    {IDC_GALLERY_COPYRIGHT, "Copyright Message"},
    {IDC_GALLERY_DESCRIPTION, "Description"},
    {IDC_GALLERY_HOME_URL, "Home URL"},
};

} // namespace

CContentPage::CContentPage()
    : CGeneratePage(IDD_GALLERY_CONTENT, IDS_GALLERY_WIZARD, IDS_GALLERY_STEP_2, IDS_GALLERY_CONTENT_SUBTITLE)
{
}

UINT CContentPage::GetSideImageId() const
{
  return IDP_GALLERY_CONTENT_SIDE;
}

const MessageMap& CContentPage::ClassMessageMap()
{
  static const MessageMap map{CGeneratePage::ClassMessageMap(), {PaintEntry(&CContentPage::OnPaint)}};
  return map;
}

void CContentPage::LoadParameters()
{
  for (const ContentBinding& binding : kBindings)
    LoadTextParameter(binding.control, binding.parameter);
}

void CContentPage::SaveParameters()
{
  for (const ContentBinding& binding : kBindings)
    SaveTextParameter(binding.control, binding.parameter);
}

BOOL CContentPage::OnSetActive()
{
  // The wizard's pages share one set of buttons, so the state is set on each activation; otherwise
  // the previous page's choice would remain.
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CGeneratePage::OnSetActive();
}

void CContentPage::OnPaint()
{
  PaintSideImage();
}
