// The JPEG quality and encoding of an output, with the picture shown as it
// comes out of the encoder and the size of the encoded file. The caller sets
// the source picture, the quality and the format, runs the dialog modally and
// reads quality and format back after OK.
#pragma once

#include "ui/PreviewDlg.h"
#include "ui/toolkit/NumericEdit.h"

#include <cstdint>

class CScrollBar;

// JPEG format codes.
enum JpegFormat : int {
  kJpegStandard = 0,
  kJpegOptimized = 1,
  kJpegProgressive = 2,
  // Encodes as Standard.
  kJpegLossless = 3,
};

class CJpegOptionsDlg : public CPreviewDlg {
public:
  explicit CJpegOptionsDlg(CWnd* parent = nullptr);

  int GetQuality() const { return m_quality; }
  // 0 to 100.
  void SetQuality(int quality) { m_quality = quality; }
  int GetFormat() const { return m_format; }
  void SetFormat(int format) { m_format = format; }

  // "File Size: " and the size in KB below 1 MB, else in MB.
  void ShowFileSize(std::uint64_t bytes);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  // Encodes the source with the settings into memory and decodes it back.
  ErrorResult Process(ProgressContext& progress, Image& source, Image& destination) override;

  void OnQualityChange();
  LRESULT OnRequestAfterTyping(WPARAM wParam, LPARAM lParam);
  void OnSliderReleased(NMHDR* header, LRESULT* result);
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  void OnFormatClicked();
  // Takes the trackbar's position as the quality; reprocesses when it
  // differs.
  void TakeSliderQuality();

  CNumericEdit m_qualityEdit;
  int m_quality = 100;
  int m_format = kJpegStandard;
};
