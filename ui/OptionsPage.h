// The frame every property page of the program is built on:
//
// - CPropertyPagePlus: a page that can show a picture down its left side, in
//   the place of its control 1260; every wizard page derives from it.
// - COptionsPage: a page bound to one command's parameter set of the current
//   style (or, with an empty command name, to the application settings) that
//   follows every change of the style while its window exists.
// - COptionsSheet: a child sheet of tabs made in the place of a placeholder
//   control of a dialog.
//
// Option pages have no OK or Apply: each control change is written into the
// parameter set at once and announced to the style's observers, with the
// page as sender when its own controls stay valid, else with none so that it
// re-reads itself. A refresh sets the controls without notifying.
//
// User-interface thread only.
#pragma once

#include "commands/ParameterSet.h"
#include "commands/ProcessingStyle.h"
#include "imaging/core/Image.h"
#include "platform/afx/PropertySheet.h"

#include <string>

class CNumericEdit;

// The side-picture placeholder of every wizard template.
constexpr int kSidePictureControl = 1260;

// Draws `picture` at `place` (client coordinates of `dc`'s window) over the
// dialog's face, which shows through its transparent parts; a failure leaves
// the face as it is.
void DrawPictureOnFace(HDC dc, const Image& picture, const RECT& place);

class CPropertyPagePlus : public CPropertyPageEx {
public:
  DECLARE_DYNAMIC(CPropertyPagePlus)

  CPropertyPagePlus() = default;
  // String ids of 0 mean none: the tab or wizard caption is then the
  // template's title.
  CPropertyPagePlus(UINT templateId, UINT captionId, UINT headerTitleId, UINT subTitleId);

  // The "PNGImage" resource shown down the left side; 0 for none.
  virtual UINT GetSideImageId() const { return 0; }

  // A page with a side picture calls this from its WM_PAINT handler and does
  // nothing else there. Without a picture the paint is only validated.
  void PaintSideImage();

  // Empty until the window is made, and when the picture did not load.
  const Image& GetSideImage() const { return m_sideImage; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // Loads the side picture, puts control 1260 at (5, 5) in its size and
  // makes the page's client area as high as the picture plus 5. A picture
  // that does not load leaves the page as its template made it.
  BOOL OnInitDialog() override;

  Image m_sideImage;
};

class COptionsPage : public CPropertyPagePlus, public StyleObserver {
public:
  DECLARE_DYNAMIC(COptionsPage)

  COptionsPage();
  COptionsPage(UINT templateId, const char* commandName, UINT captionId = 0, UINT headerTitleId = 0,
               UINT subTitleId = 0);
  ~COptionsPage() override;

  // The page's set: the command's in the current style, or the application
  // settings for an empty command name.
  ParameterSet& GetParameters();
  // Another command's set of the current style; null for an empty name.
  ParameterSet* GetParametersOf(const std::string& commandName);
  ProcessingStyle* GetStyle() const { return m_style; }
  const CString& GetCommandName() const { return m_commandName; }

  // Every page re-reads all its controls here; the base reads nothing.
  int OnStyleChanged() override { return 0; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // Starts observing the style; pages call it first, then make their
  // controls and end with their own refresh.
  BOOL OnInitDialog() override;
  // Stops observing.
  void OnDestroy();

  // Tells the style's observers, all but `sender` (every one for null).
  void NotifyStyleChanged(StyleObserver* sender);

  // The frame's light angle and the shadow's screen angle are one angle that
  // the frame and shadow pages both show. The page being shown copies the
  // light angle, held to its angle edit's range, into the screen angle and
  // brings the edit up to date; `editChanges` counts the edit's change
  // notifications, so that a copy the edit did not announce is announced.
  void CopyLightAngleOnShow(CNumericEdit& angleEdit, const unsigned& editChanges, ParameterSet* frame,
                            ParameterSet* shadow);

  CString m_commandName;
  // The model's current style; not owned.
  ProcessingStyle* m_style = nullptr;

private:
  bool m_observing = false;
};

class COptionsSheet : public CPropertySheet {
public:
  DECLARE_DYNAMIC(COptionsSheet)

  COptionsSheet() = default;

  // Makes the sheet a child of `parent` with the placeholder's id and
  // rectangle, the placeholder destroyed first, the tabs over the whole
  // sheet and the active page in their display area. The pages are added
  // before. FALSE when there is no such placeholder or the sheet cannot be
  // made.
  BOOL CreateOverPlaceholder(UINT placeholderId, CWnd* parent);
};

// Puts a numeric edit in the place of the page's control `id`, with the
// range and value of the integer parameter `index` of the page's set, and
// tells nobody. A parameter that is missing or not a number gives 0 to 100
// and 0.
bool CreateParameterEdit(COptionsPage* page, CNumericEdit& edit, int index, UINT id);
// Shows the value of the integer parameter `index` of the page's set in the
// edit without notifying (held to the edit's range).
void ShowParameterValue(COptionsPage* page, CNumericEdit& edit, int index);
