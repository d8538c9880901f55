/*
 * Asks in two steps how the program is to start and stores the answers in the application
 * settings. Each page preselects its buttons from the stored number in OnInitDialog. The mode page
 * writes ExecutionMode when it is left, the image page writes StartImageMode on Finish, so the
 * first answer is stored before the second step is completed. Opening a gallery project from the
 * first page ends the wizard early.
 */
#include "ui/StartupWizard.h"

#include "commands/GenericParameter.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/ImageFile.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "platform/afx/GdiObjects.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/win/Controls.h"
#include "platform/win/Paint.h"
#include "resources/ResourceIds.h"

#include <new>

IMPLEMENT_DYNAMIC(CStartupWizPageMode, CPropertyPageEx)
IMPLEMENT_DYNAMIC(CStartupWizPageImages, CGeneratePage)
IMPLEMENT_DYNAMIC(CStartupWizardSheet, CPropertySheetEx)

namespace {

// The offset of the pictures from the page's left edge, and the margin
// under the lower one.
constexpr int kPictureMargin = 5;

// May be null; ReadSetting and WriteSetting both check for that.
CGenericParameter* Setting(int id)
{
  return GetApplicationModel()->GetApplicationSettings().GetParameter(id);
}

// A setting that does not exist reads as 0, which the mode page shows as no choice and the image
// page as the last set.
int ReadSetting(int id)
{
  int value = 0;
  if (const CGenericParameter* parameter = Setting(id))
    parameter->GetInt(&value);
  return value;
}

void WriteSetting(int id, int value)
{
  if (CGenericParameter* parameter = Setting(id))
    parameter->SetInt(value);
}

bool IsChecked(HWND dialog, int id)
{
  return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// A picture that is missing or does not decode leaves the page without it.
void LoadPicture(Image& picture, UINT id)
{
  try {
    // Failure can come as an error code or as an exception. Each path clears the picture, so that
    // HasPixels is the one test the page needs later.
    if (LoadPngResource(picture, id).GetCode() != 0)
      picture.Clear();
  } catch (const CBException&) {
    picture.Clear();
  } catch (const std::bad_alloc&) {
    picture.Clear();
  }
}

// The bold face of the mode buttons, made once from the dialog font the
// first page gave and kept until the process ends.
HFONT BoldFontLike(HFONT font)
{
  // Once made, this face is returned whatever font is passed in. A failed attempt leaves it null,
  // so the next call tries again.
  static HFONT bold = nullptr;
  if (bold || !font)
    return bold;
  LOGFONT logFont{};
  if (::GetObject(font, sizeof logFont, &logFont) != sizeof logFont)
    return nullptr;
  logFont.lfWeight = FW_BOLD;
  bold = ::CreateFontIndirect(&logFont);
  return bold;
}

} // namespace

// --- The mode page ---

CStartupWizPageMode::CStartupWizPageMode()
    : CPropertyPageEx(IDD_STARTUP_MODE, IDS_STARTUP_WIZARD, IDS_STARTUP_STEP_1, IDS_STARTUP_MODE_SUBTITLE)
{
}

const MessageMap& CStartupWizPageMode::ClassMessageMap()
{
  static const MessageMap map{
      CPropertyPageEx::ClassMessageMap(),
      {
          PaintEntry(&CStartupWizPageMode::OnPaint),
          BnClickedEntry(IDC_LOAD_GALLERY_PROJECT, &CStartupWizPageMode::OnLoadGalleryProject),
      },
  };
  return map;
}

BOOL CStartupWizPageMode::OnInitDialog()
{
  CPropertyPageEx::OnInitDialog();
  // 2 is gallery and 1 is batch; with any other value neither button is checked here. OnKillActive
  // uses the same numbers.
  const int mode = ReadSetting(AppSetting::ExecutionMode);
  if (mode == 2)
    ::CheckDlgButton(m_hWnd, IDC_STARTUP_GALLERY_MODE, BST_CHECKED);
  else if (mode == 1)
    ::CheckDlgButton(m_hWnd, IDC_STARTUP_BATCH_MODE, BST_CHECKED);

  PlacePicture(m_galleryPicture, IDP_STARTUP_GALLERY, IDC_STARTUP_GALLERY_PICTURE, true);
  PlacePicture(m_batchPicture, IDP_STARTUP_BATCH, IDC_STARTUP_BATCH_PICTURE, false);

  // The bold face is derived from the batch button's own font and given to both buttons. If it
  // cannot be made, both keep the font they have.
  if (HWND batch = ::GetDlgItem(m_hWnd, IDC_STARTUP_BATCH_MODE)) {
    if (HFONT bold = BoldFontLike(reinterpret_cast<HFONT>(::SendMessage(batch, WM_GETFONT, 0, 0)))) {
      ::SendMessage(batch, WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
      if (HWND gallery = ::GetDlgItem(m_hWnd, IDC_STARTUP_GALLERY_MODE))
        ::SendMessage(gallery, WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
    }
  }

  m_galleryText.SetAlignment(1);
  m_batchText.SetAlignment(1);
  m_galleryText.LoadHtmlResource(IDH_STARTUP_GALLERY);
  m_batchText.LoadHtmlResource(IDH_STARTUP_BATCH);
  m_galleryText.CreateOverPlaceholder(IDC_STARTUP_GALLERY_TEXT, this, WS_CHILD | WS_VISIBLE, 0);
  m_batchText.CreateOverPlaceholder(IDC_STARTUP_BATCH_TEXT, this, WS_CHILD | WS_VISIBLE, 0);
  return TRUE;
}

void CStartupWizPageMode::PlacePicture(Image& picture, UINT pictureId, int frameId, bool atTop)
{
  LoadPicture(picture, pictureId);
  CWnd* frame = GetDlgItem(frameId);
  // Without a picture the frame and the page keep the sizes the dialog gave them.
  if (!m_hWnd || !frame || !picture.HasPixels())
    return;
  int top = kPictureMargin;
  // The lower picture keeps the top edge its frame already has; only its left edge and size
  // change. The window rectangle is in screen coordinates and must be converted before it can be
  // used as a position in the page.
  if (!atTop) {
    RECT place{};
    frame->GetWindowRect(&place);
    ScreenToClient(&place);
    top = place.top;
  }
  const int height = picture.GetHeight();
  frame->SetWindowPos(nullptr, kPictureMargin, top, picture.GetWidth(), height,
                      SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  RECT window{};
  RECT client{};
  GetWindowRect(&window);
  GetClientRect(&client);
  // SetWindowPos takes the outer height, so what the borders use is added: a window 310 high with
  // a client area of 300 adds 10.
  const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(nullptr, 0, 0, window.right - window.left, height + frameHeight + kPictureMargin,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CStartupWizPageMode::OnPaint()
{
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (!dc)
    return;
  // Both pictures are drawn or neither is. The places are read from the frames at each paint, so
  // they follow what PlacePicture set.
  if (m_galleryPicture.HasPixels() && m_batchPicture.HasPixels()) {
    const struct {
      int frameId;
      const Image* picture;
    } pairs[] = {{IDC_STARTUP_GALLERY_PICTURE, &m_galleryPicture}, {IDC_STARTUP_BATCH_PICTURE, &m_batchPicture}};
    for (const auto& pair : pairs) {
      CWnd* frame = GetDlgItem(pair.frameId);
      if (!frame)
        continue;
      RECT place{};
      frame->GetWindowRect(&place);
      ScreenToClient(&place);
      DrawPictureOnFace(dc, *pair.picture, place);
    }
  }
  ::EndPaint(m_hWnd, &paint);
}

BOOL CStartupWizPageMode::OnSetActive()
{
  // Posted rather than sent, so the sheet handles it after this activation has returned. The first
  // step offers Next and no Back.
  if (CWnd* sheet = GetParent())
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(PSWIZB_NEXT));
  return CPropertyPageEx::OnSetActive();
}

// Stores the choice whenever the page is left. With neither button checked it stores 0, replacing
// an earlier 1 or 2.
BOOL CStartupWizPageMode::OnKillActive()
{
  int mode = 0;
  if (IsChecked(m_hWnd, IDC_STARTUP_GALLERY_MODE))
    mode = 2;
  else if (IsChecked(m_hWnd, IDC_STARTUP_BATCH_MODE))
    mode = 1;
  WriteSetting(AppSetting::ExecutionMode, mode);
  return CPropertyPageEx::OnKillActive();
}

// If no project was opened, the page stays as it is and no setting changes. Otherwise gallery mode
// is stored here, whatever the buttons show, and the wizard closes without its second step,
// leaving StartImageMode alone.
void CStartupWizPageMode::OnLoadGalleryProject()
{
  if (!GetApplicationModel()->OpenGalleryProject())
    return;
  WriteSetting(AppSetting::ExecutionMode, 2);
  EndDialog(IDCANCEL);
}

// --- The image-set page ---

CStartupWizPageImages::CStartupWizPageImages()
    : CGeneratePage(IDD_STARTUP_IMAGES, IDS_STARTUP_WIZARD, IDS_STARTUP_STEP_2, IDS_STARTUP_IMAGES_SUBTITLE)
{
}

UINT CStartupWizPageImages::GetSideImageId() const
{
  return IDP_STARTUP_IMAGES_SIDE;
}

const MessageMap& CStartupWizPageImages::ClassMessageMap()
{
  static const MessageMap map{CGeneratePage::ClassMessageMap(), {PaintEntry(&CStartupWizPageImages::OnPaint)}};
  return map;
}

BOOL CStartupWizPageImages::OnInitDialog()
{
  CGeneratePage::OnInitDialog();
  // Without the list file of the last session there is no last set to offer, so its button is
  // disabled.
  const bool missing = !ApplicationModel::FileExists(ApplicationModel::GetLastOpenedListPath());
  if (missing)
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_START_LAST_SET), FALSE);
  // 0 and unknown numbers mean the last set. If that button is disabled, browsing a folder is
  // offered instead: a stored 0 with no list file checks the browse button, and Finish would then
  // store 1.
  int checked = IDC_START_LAST_SET;
  switch (ReadSetting(AppSetting::StartImageMode)) {
  case 1:
    checked = IDC_START_BROWSE_FOLDER;
    break;
  case 2:
    checked = IDC_START_OPEN_FILES;
    break;
  case 3:
    checked = IDC_START_NO_IMAGES;
    break;
  default:
    break;
  }
  // A disabled choice cannot be the one offered.
  if (checked == IDC_START_LAST_SET && missing)
    checked = IDC_START_BROWSE_FOLDER;
  ::CheckRadioButton(m_hWnd, IDC_START_LAST_SET, IDC_START_NO_IMAGES, checked);
  return TRUE;
}

BOOL CStartupWizPageImages::OnSetActive()
{
  SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return CGeneratePage::OnSetActive();
}

BOOL CStartupWizPageImages::OnWizardFinish()
{
  // The reverse of the mapping in OnInitDialog; 3, no images, is also the answer when no button is
  // checked.
  int mode = 3;
  if (IsChecked(m_hWnd, IDC_START_LAST_SET))
    mode = 0;
  else if (IsChecked(m_hWnd, IDC_START_BROWSE_FOLDER))
    mode = 1;
  else if (IsChecked(m_hWnd, IDC_START_OPEN_FILES))
    mode = 2;
  WriteSetting(AppSetting::StartImageMode, mode);
  return CGeneratePage::OnWizardFinish();
}

void CStartupWizPageImages::OnPaint()
{
  PaintSideImage();
}

// --- The sheet ---

CStartupWizardSheet::CStartupWizardSheet(UINT captionId) : CPropertySheetEx(captionId, nullptr, 0)
{
  AddPages();
}

CStartupWizardSheet::CStartupWizardSheet(LPCSTR caption) : CPropertySheetEx(caption, nullptr, 0)
{
  AddPages();
}

// Shared by both constructors. The order of the AddPage calls is the order of the steps, which the
// pages' own buttons rely on: Next on the first, Back and Finish on the second.
void CStartupWizardSheet::AddPages()
{
  m_psh.dwFlags |= PSH_WIZARD97;
  AddPage(&m_modePage);
  AddPage(&m_imagesPage);
}
