#include "ui/JpegOptionsDlg.h"

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/ProgressContext.h"
#include "platform/win/CommonControls.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The radio buttons in the order of the format codes.
constexpr int kFormatButtons[] = {IDC_JPEG_STANDARD, IDC_JPEG_OPTIMIZED, IDC_JPEG_PROGRESSIVE, IDC_JPEG_LOSSLESS};

} // namespace

CJpegOptionsDlg::CJpegOptionsDlg(CWnd* parent)
    : CPreviewDlg(IDD_JPEG_OPTIONS, IDC_JPEG_PREVIEW, IDC_JPEG_ZOOM_TEXT, IDC_JPEG_ZOOM_IN, IDC_JPEG_ZOOM_OUT,
                  IDC_ZOOM_BOX, parent)
{
}

CJpegOptionsDlg::~CJpegOptionsDlg()
{
  // The run reads the settings it was given, which are members of this.
  StopProcessing();
}

const MessageMap& CJpegOptionsDlg::ClassMessageMap()
{
  static const MessageMap map{
      CPreviewDlg::ClassMessageMap(),
      {
          EnChangeEntry(IDC_JPEG_QUALITY, &CJpegOptionsDlg::OnQualityChange),
          NotifyEntry(NM_RELEASEDCAPTURE, IDC_JPEG_QUALITY_SLIDER, &CJpegOptionsDlg::OnSliderReleased),
          ScrollEntry(WM_HSCROLL, &CJpegOptionsDlg::OnHScroll),
          BnClickedEntry(IDC_JPEG_STANDARD, &CJpegOptionsDlg::OnFormatClicked),
          BnClickedEntry(IDC_JPEG_OPTIMIZED, &CJpegOptionsDlg::OnFormatClicked),
          BnClickedEntry(IDC_JPEG_PROGRESSIVE, &CJpegOptionsDlg::OnFormatClicked),
          BnClickedEntry(IDC_JPEG_LOSSLESS, &CJpegOptionsDlg::OnFormatClicked),
      },
  };
  return map;
}

BOOL CJpegOptionsDlg::OnInitDialog()
{
  CPreviewDlg::OnInitDialog();
  // The edit and the trackbar cannot show a quality outside their range, so
  // the quality encoded is the one they show.
  m_quality = std::clamp(m_quality, 0, 100);
  m_qualityEdit.CreateOverPlaceholder(IDC_JPEG_QUALITY, this, 0, 100, m_quality);
  SendDlgItemMessage(IDC_JPEG_QUALITY_SLIDER, TBM_SETPOS, TRUE, m_quality);
  // Lossless has no button of its own (its radio stays hidden) and encodes
  // as Standard, as every code outside the three shown does: Standard is
  // what the picture and its size show, so it is the one checked. The format
  // itself stays as given until the user picks one.
  const bool shown = m_format == kJpegOptimized || m_format == kJpegProgressive;
  ::CheckDlgButton(m_hWnd, kFormatButtons[shown ? m_format : kJpegStandard], BST_CHECKED);
  RequestProcessing();
  return TRUE;
}

void CJpegOptionsDlg::ShowFileSize(std::uint64_t bytes)
{
  char text[64];
  if (bytes < 1048576)
    std::snprintf(text, sizeof text, "File Size: %.1f KB", static_cast<double>(bytes) / 1024.0);
  else
    std::snprintf(text, sizeof text, "File Size: %.2f MB", static_cast<double>(bytes) / 1048576.0);
  m_sizeLine = text;
  SetDlgItemText(IDC_JPEG_FILE_SIZE, text);
}

void CJpegOptionsDlg::ShowMaking(bool making)
{
  if (!making) {
    SetDlgItemText(IDC_JPEG_FILE_SIZE, m_sizeLine.c_str());
    return;
  }
  CString text;
  text.LoadString(IDS_JPEG_MAKING_PREVIEW);
  SetDlgItemText(IDC_JPEG_FILE_SIZE, text);
}

void CJpegOptionsDlg::TakeSettings()
{
  m_runQuality = m_quality;
  m_runFormat = m_format;
}

ErrorResult CJpegOptionsDlg::Process(ProgressContext& progress, Image& source, Image& destination)
{
  JpegOptions options;
  options.optimize = m_runFormat == kJpegOptimized;
  options.progressive = m_runFormat == kJpegProgressive;
  options.lossless = m_runFormat == kJpegLossless;
  options.quality = m_runQuality;

  MemoryStream stream;
  ProgressContext steps(&progress);
  steps.SetStepCount(2);
  ErrorResult written = WriteJpegStream(&steps, stream, source, &options);
  if (written.IsNot(kErrSuccess))
    return written;

  stream.Open(kStreamRead);
  const std::int64_t size = stream.GetSize();
  stream.Close();
  // The picture decoded is as large as the source: the one shown goes first.
  if (!LetGoOfShownPicture())
    return ErrorResult(kErrCancelled);
  steps.SetStep(1);
  ErrorResult decoded = ReadJpegStream(&steps, stream, destination);
  if (decoded.Is(kErrSuccess))
    m_encodedBytes = static_cast<std::uint64_t>(size);
  return decoded;
}

void CJpegOptionsDlg::ShowProcessed()
{
  ShowFileSize(m_encodedBytes);
}

void CJpegOptionsDlg::OnQualityChange()
{
  m_quality = m_qualityEdit.GetPos();
  SendDlgItemMessage(IDC_JPEG_QUALITY_SLIDER, TBM_SETPOS, TRUE, m_quality);
  RequestProcessing();
}

void CJpegOptionsDlg::TakeSliderQuality()
{
  const int position = static_cast<int>(SendDlgItemMessage(IDC_JPEG_QUALITY_SLIDER, TBM_GETPOS));
  if (position == m_quality)
    return;
  m_quality = position;
  m_qualityEdit.SetPos(position, false);
  RequestProcessing();
}

void CJpegOptionsDlg::OnSliderReleased(NMHDR*, LRESULT* result)
{
  TakeSliderQuality();
  *result = 0;
}

void CJpegOptionsDlg::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
  if (bar && ::GetDlgCtrlID(bar->m_hWnd) == IDC_JPEG_QUALITY_SLIDER) {
    m_qualityEdit.SetPos(static_cast<int>(position), false);
    // Every move ends with TB_ENDTRACK, also one made with the keys, which
    // sends no NM_RELEASEDCAPTURE.
    if (code == TB_ENDTRACK)
      TakeSliderQuality();
  }
  Default();
}

void CJpegOptionsDlg::OnFormatClicked()
{
  for (int i = 0; i < static_cast<int>(std::size(kFormatButtons)); ++i) {
    if (::IsDlgButtonChecked(m_hWnd, kFormatButtons[i]) == BST_CHECKED) {
      m_format = i;
      break;
    }
  }
  RequestProcessing();
}
