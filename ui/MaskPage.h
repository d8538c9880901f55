// The style page "Mask": whether the frame is cut with a mask picture,
// which one, whether it lies inside or outside the frame and whether it is
// turned at random ("FrameCommand" of the current style). "Load" opens the
// program's masks in a thumbnail popup; the mask in use shows in a small
// preview on the page.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "ui/OptionsPage.h"
#include "ui/StyleFileNotice.h"

#include <memory>
#include <string>

class CPreviewWnd;
class Image;

class CMaskPage : public COptionsPage {
public:
  DECLARE_DYNAMIC(CMaskPage)

  CMaskPage();
  ~CMaskPage() override;

  int OnStyleChanged() override;

  // Shows the mask file at `path` (expanded) in the preview, as a grey
  // picture of the preview's client size. 1 when it shows it now; 0 when the
  // preview was left as it was: an empty path, a path that is no regular
  // file that opens, or a file that does not load.
  int ShowMaskPreview(const std::string& path);

  // Null before the page's window is made.
  CPreviewWnd* GetPreview() const { return m_preview; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  void OnDestroy();

  // "Inside Frame" and "Outside Frame" matter only for a styled frame with a
  // mask in use.
  void UpdatePositionButtons();

  void OnEnableMask();
  void OnInside();
  void OnOutside();
  void OnRandomize();
  void OnLoad();
  void OnShowWindow(BOOL show, UINT status);
  // Posted by the popup once it is gone: lParam the chosen index.
  LRESULT OnEndPopup(WPARAM, LPARAM index);
  // Sent while the popup's frame still stands: wParam its window.
  LRESULT OnPopupDestroying(WPARAM frame, LPARAM);

  CButton m_enable;
  CButton m_inside;
  CButton m_outside;
  CButton m_randomize;

private:
  // The preview shows no picture, and the one it showed is freed.
  void ClearPreview();
  std::string ExpandedMaskPath();

  // A view: it deletes itself with its window.
  CPreviewWnd* m_preview = nullptr;
  // What the preview shows; the preview does not own it.
  std::unique_ptr<Image> m_mask;
  StyleFileNote m_maskNote{StyleFile::kMask};
};
