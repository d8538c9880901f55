// What a zoom box does for the preview beside it: the dialogs that hold one
// (the main window, the JPEG options) answer its notifications through these.
#pragma once

class CComboBox;
class CPreviewWnd;

namespace zoom_box {

// An entry was chosen: its zoom, or for "Fit" the fitted zoom, which then
// stands in the first entry; nothing when there is no picture to fit.
void ApplySelection(CComboBox& box, CPreviewWnd* preview);
// The list opens: its first entry reads "Fit" again, the selection kept.
void RestoreFitEntry(CComboBox& box);
// A zoom was typed: applied once it is a whole zoom of 10 % or more (what is
// not a number is none); `typing` is set while the preview takes it, so that
// the box's text is not rewritten under the user's hands.
void ApplyTyped(CComboBox& box, CPreviewWnd* preview, bool& typing);

} // namespace zoom_box
