// The JPEG quality and encoding of an output, with the picture shown as it
// comes out of the encoder and the size of the encoded file. The caller sets
// the source picture, the quality and the format, runs the dialog modally and
// reads quality and format back after OK.
#pragma once

#include "ui/PreviewDlg.h"
#include "ui/toolkit/NumericEdit.h"

#include <cstdint>
#include <string>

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
  ~CJpegOptionsDlg() override;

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
  void TakeSettings() override;
  // Encodes the source with the settings taken into memory and decodes it
  // back.
  ErrorResult Process(ProgressContext& progress, Image& source, Image& destination) override;
  void ShowProcessed() override;
  // The size line says the picture is being made, or shows the size again.
  void ShowMaking(bool making) override;

  void OnQualityChange();
  void OnSliderReleased(NMHDR* header, LRESULT* result);
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  void OnFormatClicked();
  // Takes the trackbar's position as the quality; reprocesses when it
  // differs.
  void TakeSliderQuality();

  CNumericEdit m_qualityEdit;
  int m_quality = 100;
  int m_format = kJpegStandard;
  // The settings of the run going on, and what it encoded.
  int m_runQuality = 100;
  int m_runFormat = kJpegStandard;
  std::uint64_t m_encodedBytes = 0;
  // The size line of the picture shown.
  std::string m_sizeLine;
};
