// The program's main window: a resizable modal dialog (template 102) with the
// thumbnail grid of the main image list on the left, the live preview of the
// current image at the upper right and the style's option pages as tabs
// below it, surrounded by the command buttons.
//
// The class is large, so its definition is split by concern:
//   MainDlg.cpp          construction, the child windows over the template's
//                        placeholders, layout, window placement, menus,
//                        painting and the closing
//   MainDlgZoom.cpp      the zoom controls, the two work modes and the
//                        system menu's items
//   MainDlgCommands.cpp  the commands of the buttons, menus and keys
//   MainDlgState.cpp     the preview refresh, the start-up sequence and the
//                        state of the commands
//
// User-interface thread only.
#pragma once

#include "commands/JobReport.h"
#include "commands/ProcessingContext.h"
#include "commands/ProcessingStyle.h"
#include "imaging/core/Image.h"
#include "model/ImageCollection.h"
#include "model/MainWindowLink.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/Menu.h"
#include "platform/win/Menus.h"
#include "ui/BackgroundPage.h"
#include "ui/FramePage.h"
#include "ui/MarkerPage.h"
#include "ui/MaskPage.h"
#include "ui/NamingPage.h"
#include "ui/OptionsPage.h"
#include "ui/ResizePage.h"
#include "ui/ShadowPage.h"
#include "ui/Zoom.h"
#include "ui/toolkit/DropListButton.h"
#include "ui/toolkit/ImageButton.h"
#include "ui/toolkit/ZoomComboBox.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCmdUI;
class CPreviewWnd;
class CThumbnailView;
class CMainDlg;

// Shows the name of the preset the style came from on the style button; an
// edit of the style afterwards clears it, since the style no longer is that
// preset. Attached to the current style after the dialog itself. Defined in
// MainDlg.cpp.
class StyleNameDisplay : public StyleObserver {
public:
  explicit StyleNameDisplay(CMainDlg* dialog) : m_dialog(dialog) {}

  int OnStyleChanged() override;
  // The style button's text, when there is a dialog.
  void SetText(const CString& text);

private:
  CMainDlg* m_dialog;
};

// The road out. Every way the window ends takes one road, in this order:
//
//  1. EndWindow(result) takes Esc, Enter, the close box, and through WM_CLOSE
//     Alt+F4, the system menu's Close and the window manager's. A quit (a
//     signal, the desktop logging out) ends the modal loop: RunModalLoop
//     takes it, walks the same road and queues it again for the loops
//     outside; a quit taken inside the road that began with a close is
//     queued again at its end too. A way out taken while the road is under
//     way (m_ending) only hurries it: no save is waited for any more, no job
//     given time.
//  2. The list and the settings are kept first, whatever still runs, before
//     anything is waited for: whatever ends the process meanwhile (the
//     desktop's kill after its own patience, a third signal) finds them
//     kept.
//  3. A Save As still writing is never cancelled: WaitForSaveAs lets it
//     finish, the window greyed and saying what it waits for. Only a way
//     out taken meanwhile (the user's second close, the desktop's second
//     signal) hurries the road: the save is let go, its file left as it was
//     and told to nobody, and the program ends with a failing status
//     (SaveWasThrownAway). A write held by a disk that stopped answering is
//     thus never waited for unasked-for beyond what the user sees, and a
//     kill meanwhile loses nothing but that file. A save that ended is told
//     as always: written, or why not.
//  4. Every other job and every loader is asked to stop; the jobs get
//     JobRunner::kStopPatience (the window answering meanwhile), then what
//     has not ended is let go.
//  5. EndDialog. OnDestroy waits for nothing: it only lets go of what still
//     runs and hands the preview's pictures to the runner (DeleteWhenIdle)
//     when a worker let go may still write them.
//  6. CQuillixApp::ExitInstance gives the loaders JobRunner::kStopPatience;
//     while anything is still held, the list and the settings are kept and
//     the program leaves at once without tearing down what a held thread
//     uses (LeaveAtOnce), else everything is torn down in order.
//
// No wait on the window's thread shuts the user out of the way out: while
// one stands in for the window (BusyWindow: WaitForSaveAs, the runner's
// window wait) the controls are greyed and the window takes no command, but
// the window itself stays enabled, so that the close box, Alt+F4, the window
// manager's close, Esc and Enter still reach EndWindow.
//
// A command that would cancel a Save As still writing (another Save As, the
// batch, the gallery, the mail) waits for it first (FinishSaveAs), the
// window answering; a way out taken meanwhile ends that wait and takes the
// road.
class CMainDlg : public CDialog, public ZoomObserver, public StyleObserver, public ImageCollectionObserver {
public:
  // System menu commands (the low four bits are the system's).
  static constexpr UINT kSysAbout = 0x10;
  static constexpr UINT kSysGalleryMode = 0x20;
  static constexpr UINT kSysBatchMode = 0x30;
  static constexpr UINT kSysLoadGalleryProject = 0x40;
  // The timers: the deferred preview refresh and the start-up sequence.
  static constexpr UINT_PTR kPreviewTimer = 17;
  static constexpr UINT_PTR kStartupTimer = 18;
  // The start-up sequence runs this long after the window first shows.
  static constexpr UINT kStartupDelay = 200;

  explicit CMainDlg(CWnd* parent = nullptr);
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // --- MainDlg.cpp -------------------------------------------------------
  // Stores the control's rectangle in client coordinates under its id, when
  // the control exists.
  void RememberControlRect(UINT id);
  // Moves the control to its remembered rectangle offset by (dx, dy) and
  // grown by (dw, dh), and repaints it now.
  void PlaceControl(UINT id, int dx, int dy, int dw, int dh);
  // Replace the placeholder control `id` by the view; false when the view
  // cannot be made.
  bool CreateThumbnailView(UINT id);
  bool CreatePreviewWnd(UINT id);
  // The window's rectangle or its maximised state into the settings.
  void SavePlacement();
  // The stored rectangle and state applied to the window; a rectangle that
  // would leave the caption off the screen is moved onto it.
  void RestorePlacement();

  CThumbnailView* GetThumbnailView() const { return m_thumbnailView; }
  CPreviewWnd* GetPreview() const { return m_preview; }
  COptionsSheet& GetOptionsSheet() { return m_optionsSheet; }
  const ProcessingContextRef& GetPreviewContext() const { return m_previewContext; }
  bool IsInitialised() const { return m_initialised; }
  bool IsGalleryMode() const { return m_galleryMode; }
  HACCEL GetAccelerators() const { return m_accelerators; }
  StyleNameDisplay& GetStyleNameDisplay() { return m_styleNameDisplay; }

  // ImageCollectionObserver: the status line follows long folder scans and
  // removals, and the windows repaint meanwhile.
  void FolderScanning(ImageCollection* collection, const std::string& folder) override;
  void FolderRemoving(ImageCollection* collection, const std::string& folder) override;

  // --- MainDlgZoom.cpp ---------------------------------------------------
  // The zoom box follows the preview's zoom, unless the zoom was typed.
  void OnZoomChanged(double zoom, double oldZoom) override;
  // "GG" and no Background page, rendering on opaque white; and back.
  void SetGalleryMode();
  void SetBatchMode();

  // --- MainDlgState.cpp --------------------------------------------------
  // Deferred: the refresh runs from timer 17 in 50 ms (0, or -1 when no
  // timer could be set). Otherwise now: 0 when a job started, -1 when there
  // is nothing to show.
  int RequestPreviewUpdate(bool deferred);
  // StyleObserver: an edit of the style refreshes the preview at once.
  int OnStyleChanged() override;
  // After every message of the modal loop: the command state of every
  // child, and the status line when the counts or the current image changed.
  BOOL ContinueModal() override;
  // The wheel to the view under the mouse, the accelerators while no popup
  // of the dialog is active, and the keys of the focused grid to the grid.
  BOOL PreTranslateMessage(MSG* msg) override;

  // --- MainDlgCommands.cpp -----------------------------------------------
  void AddFolderToList(const std::string& folder, bool recursive);
  // Turns the selected images by `delta` degrees (90 or 270).
  int RotateSelected(int delta);
  // Selects the first image when none is selected.
  bool EnsureSelection();
  // The road out let a Save As go unfinished (hurried, or held past the
  // window's end): its file was not written, and the program's end says so
  // by its status.
  bool SaveWasThrownAway() const { return m_saveThrownAway; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // --- MainDlg.cpp -------------------------------------------------------
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter where no control takes it: the window ends (EndWindow).
  void OnOK() override;
  // Esc: the window ends (EndWindow).
  void OnCancel() override;
  // While a wait stands in for the window (m_busy) only the way out is
  // taken: a command of a menu, a key or a button meanwhile would run in the
  // middle of the work waited for.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // WM_INITMENUPOPUP: the system menu's items (MainDlgZoom.cpp), then the
  // command state of every item and the program-drawn menus.
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system);
  void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  LRESULT OnMenuChar(UINT character, UINT flags, CMenu* menu);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnMove(int x, int y);
  // Every way out passes here, before the children go: the timers killed,
  // the loaders and every job asked to stop and what still runs let go
  // (nothing is waited for), the preview's picture deleted or handed to the
  // runner, the observers detached and the main window's link withdrawn.
  void OnDestroy();

  // --- MainDlgZoom.cpp ---------------------------------------------------
  void OnSysCommand(UINT id, LPARAM lParam);
  // The system menu's mode and project items for the current mode.
  void UpdateSystemMenu(CMenu* menu);
  void OnZoomIn();
  void OnZoomOut();
  void OnZoomSelChange();
  void OnZoomDropDown();
  void OnZoomKillFocus();
  void OnZoomEditChange();

  // --- MainDlgState.cpp --------------------------------------------------
  void OnTimer(UINT_PTR id);
  LRESULT OnJobDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnItemLoaded(WPARAM wParam, LPARAM lParam);
  LRESULT OnThumbnailSelChange(WPARAM wParam, LPARAM lParam);
  void OnUpdateGo(CCmdUI* ui);
  void OnUpdateGalleryGo(CCmdUI* ui);
  void OnUpdateRemoveFiles(CCmdUI* ui);
  void OnUpdateRotateCcw(CCmdUI* ui);
  void OnUpdateRotateCw(CCmdUI* ui);
  void OnUpdateSaveAs(CCmdUI* ui);
  void OnUpdateRemoveAll(CCmdUI* ui);
  void OnUpdateSetGalleryNames(CCmdUI* ui);
  // WM_ENABLE: a preview result or clearing held back while the dialog was
  // disabled is applied.
  LRESULT OnEnableMessage(WPARAM wParam, LPARAM lParam);
  // The preview's picture is not to change now: a window the dialog opened,
  // or a wait standing in for it, may be reading it.
  bool HoldsPreviewBack() const;
  // What was held back meanwhile is applied.
  void ApplyWaitingPreview();
  // The refresh itself: 0 when a job started (or another try is due at the
  // timer), -1 when there is nothing to show.
  int RefreshPreview();
  // Gives the preview's own picture the preview context's result, sharing
  // its pixels.
  void ShowPreviewResult();
  // Empties the preview's result cache unless a preview job still holds it.
  void ReleasePreviewCache();
  // A Save As job has not ended yet: the preview waits for it rather than
  // cancel it.
  bool SaveAsWriting() const;
  // "Saving NAME..." for the Save As still writing, fitted to the status
  // line; empty when none writes.
  std::string SavingLine() const;
  // Tells, in the one box for it, of every ended Save As job that did not
  // write its file and of every one let go (on the road out, on the
  // terminal instead), and forgets them. True when one had ended or was let
  // go.
  bool TellSaveAsOutcomes();
  // A command that would cancel a Save As still writing (another Save As,
  // a run of the batch, the gallery or the mail) lets it finish first, and
  // a failure is told. False when the command is not to go on: a quit came
  // (queued again), or a way out was taken meanwhile (the window then takes
  // its road from here).
  bool FinishSaveAs();
  // How WaitForSaveAs ended.
  enum class SaveAsWait {
    // Every save has ended and what did not write its file was told.
    Ended,
    // Before a command: a quit or a way out came first; the saves still
    // write, untold.
    Interrupted,
    // On the road out: the saves still writing were let go (held, or the
    // road hurried).
    LetGo,
  };
  // Lets every Save As still writing finish, the status line saying
  // "Saving NAME..." and the controls greyed, the window repainting and
  // taking no command but its way out. `ending` is the road out's wait: see
  // the class's header.
  SaveAsWait WaitForSaveAs(bool ending);
  // Stands in for the window while a wait on its thread lasts: the status
  // line says `text`, the controls grey and the window takes no command but
  // its way out, the cursor waits; all comes back as it was when it goes.
  class BusyWindow;
  std::shared_ptr<BusyWindow> ShowBusy(const std::string& text);
  // Frees the pictures of the Save As jobs that have ended, and hands those
  // of jobs let go to the runner.
  static void ReleaseSaveAsPictures();
  // Takes the picture out of the preview and deletes it.
  void ClearPreviewImage();
  // Gallery mode forced white into the style; the user's own background
  // goes back into it before the settings are kept.
  void RestoreUserBackground();
  // The preview's context is still held by a worker that was let go: a new
  // one takes its place, and its picture goes to the runner.
  void ReplacePreviewContext();
  // The current photo's preview could not be made: the preview shows no
  // picture but the photo's name and why, which the commands that use the
  // shown picture then tell.
  void ShowPreviewFailure(const std::string& name, const std::string& why);
  // The result line says "Result Size:" alone.
  void ResetResultLine();
  // Why the preview's picture is not the processed picture of the list's
  // photo `index`, as a sentence; empty when it is. `name` receives the
  // photo's caption. With no photo at `index` (it has gone since the last
  // refresh), any photo's own result will do, with no name.
  std::string WhyNoPreviewResult(int index, std::string* name) const;
  void RunStartupSequence();
  void UpdateStatusLine();
  // The next pass rewrites the status line, whatever it showed.
  void ForgetStatusLine();
  // "Scanning Directory: " or "Removing Directory: " and the folder, fitted
  // to the line.
  void ShowFolderInStatusLine(const char* what, const std::string& folder);
  // Lets the hover help show only help texts, over this dialog and the
  // wizards.
  void InstallHoverTipFilter();
  void EnableDlgItem(int id, bool on);
  bool HasSelection() const;
  // Enter in a field of the dialog: the field applied, true when the key
  // is done with; false leaves it to the dialog's keyboard handling.
  bool ConfirmFocusedField(MSG* msg);

  // --- MainDlgCommands.cpp -----------------------------------------------
  void OnGo();
  void OnAddFolder();
  void OnAddFiles();
  void OnRemoveFolder();
  void OnRemoveFiles();
  void OnRemoveAll();
  void OnRotateCcw();
  void OnRotateCw();
  void OnMoveUp();
  void OnMoveDown();
  void OnSaveAs();
  void OnGalleryGo();
  void OnMail();
  void OnSetGalleryNames();
  void OnHelp();
  void OnWeb();
  void OnSaveStyle();
  void OnDeleteStyle();
  void OnStyleButton();
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  // The road out: see the class's header. -1 for a quit, which ends the
  // modal loop itself.
  void EndWindow(int result);
  // A quit ends the modal loop; the road out is taken here before the
  // window goes, and the quit queued again.
  INT_PTR RunModalLoop() override;
  void OnClose();
  LRESULT OnEndPopup(WPARAM wParam, LPARAM lParam);
  LRESULT OnPopupDestroying(WPARAM wParam, LPARAM lParam);

  // Table 166, loaded in the constructor.
  HACCEL m_accelerators = nullptr;
  // Popup menu 238, the thumbnail view's context menu.
  CMenu m_contextMenu;
  // Pictures beside menu commands that have no button of their own.
  std::map<UINT, Image> m_commandImages;
  // Owned by its window.
  CThumbnailView* m_thumbnailView = nullptr;
  COptionsSheet m_optionsSheet;
  CBackgroundPage m_backgroundPage;
  CResizePage m_resizePage;
  CMaskPage m_maskPage;
  CShadowPage m_shadowPage;
  // Made and destroyed with the dialog, never shown.
  CNamingPage m_namingPage;
  CFramePage m_framePage;
  CMarkerPage m_markerPage;
  CImageButton m_saveStyleButton;
  CImageButton m_rotateCcwButton;
  CImageButton m_rotateCwButton;
  CImageButton m_deleteStyleButton;
  CImageButton m_helpButton;
  CImageButton m_webButton;
  CImageButton m_zoomInButton;
  CImageButton m_zoomOutButton;
  CImageButton m_saveAsButton;
  CImageButton m_mailButton;
  CImageButton m_moveUpButton;
  CImageButton m_moveDownButton;
  CImageButton m_goButton;
  CImageButton m_galleryButton;
  CZoomComboBox m_zoomBox;
  CDropListButton m_styleButton;
  // Owned by its window.
  CPreviewWnd* m_preview = nullptr;
  // A typed zoom is being applied: the box keeps what the user typed.
  bool m_zoomTyping = false;
  bool m_galleryMode = false;
  // The user's flatten values, kept while gallery mode overrides them.
  COLORREF m_savedBackgroundColor = 0xFFFFFF;
  bool m_savedTransparent = false;
  HICON m_smallIcon = nullptr;
  UINT_PTR m_previewTimer = 0;
  // The client size when the dialog was set up, from which every resize
  // is measured, and each control's rectangle then.
  int m_initialClientWidth = 0;
  int m_initialClientHeight = 0;
  std::map<UINT, RECT> m_controlRects;
  // The context every preview job runs in; its image is the dialog's.
  ProcessingContextRef m_previewContext;
  // The reports of the Save As jobs not heard of yet; each names its file.
  std::vector<std::shared_ptr<JobReport>> m_saveAsReports;
  StyleNameDisplay m_styleNameDisplay;
  // Set at the end of OnInitDialog: only then are moves and resizes saved.
  bool m_initialised = false;
  // The road out is under way.
  bool m_ending = false;
  // A second way out was taken on the road: nothing is waited for any more.
  bool m_hurried = false;
  // A command waits for a Save As (FinishSaveAs).
  bool m_waitingForSaveAs = false;
  // The way out taken during that wait, for the road to take once the wait
  // has ended; 0 for none.
  int m_endAsked = 0;
  // The code of a quit the road took, queued again at its end.
  std::optional<int> m_quitTaken;
  // How many waits stand in for the window (BusyWindow); while any does,
  // the window takes no command but its way out.
  int m_busy = 0;
  // A Save As was let go unfinished: its file was not written.
  bool m_saveThrownAway = false;

  // --- MainDlgState.cpp --------------------------------------------------
  // What the status line was last built from: count, selection count,
  // current item, and the width a long name was fitted to.
  struct StatusKey {
    int count = -1;
    int selected = -1;
    int current = -1;
    int width = -1;
    // The file a Save As writes, which the line names until it has ended.
    std::string saving;
    bool operator==(const StatusKey&) const = default;
  };
  StatusKey m_statusShown;
  // The line showed the current image before its size was known: later
  // passes look for the size again, without waiting.
  bool m_statusSizePending = false;
  // False once the current image has gone: results of jobs still running
  // for it are not shown.
  bool m_previewWanted = false;
  // A photo as a preview job was asked for it, under the style as it was
  // after `styleEdits` edits.
  struct PreviewPhoto {
    std::string path;
    int rotation = 0;
    int styleEdits = 0;
    bool operator==(const PreviewPhoto&) const = default;
  };
  // The style's edits heard of so far.
  int m_styleEdits = 0;
  // Another run stopped the preview, or let its worker go (a batch, the
  // gallery, the mail, a preset's picture): the preview is made again once
  // that run has ended, without cancelling it.
  bool m_previewOwed = false;
  // The latest preview job is that second making: should it end unfinished
  // again with no other run about, it failed on its own, and is not made
  // again and again.
  bool m_previewRemade = false;
  // Whom the latest preview job is for, and where it tells whether its
  // picture was read and whether it ran through.
  PreviewPhoto m_previewRequest;
  std::shared_ptr<JobReport> m_previewReport;
  // Whose result the preview's picture is; no path while it holds none.
  PreviewPhoto m_shownPhoto;
  // The photo whose preview could not be made, and why.
  PreviewPhoto m_failedPhoto;
  std::string m_previewFailure;
  // A worker let go was still running when the window went: the preview's
  // pictures it may still write into go only once it has ended.
  bool m_workersOutlived = false;
  // What waits for the dialog to be enabled again: while it is disabled a
  // window it opened may be reading the preview's picture.
  enum class WaitingPreview { Nothing, Result, Clear };
  WaitingPreview m_waitingPreview = WaitingPreview::Nothing;

  // --- MainDlg.cpp -------------------------------------------------------
  // What the model asks of the main window, registered while the window
  // exists.
  class MainLink : public MainWindowLink {
  public:
    explicit MainLink(CMainDlg& dialog) : m_dialog(dialog) {}
    HWND GetWindow() override;
    Image* GetPreviewImage() override;
    void RecalcThumbnailLayout() override;
    void EnsureSelection() override;
    bool IsThumbnailSelected(int index) override;
    void SelectThumbnail(int index) override;
    bool RemoveAllThumbnails() override;
    void ReleasePreviewCache() override;

  private:
    CMainDlg& m_dialog;
  };
  MainLink m_mainLink{*this};

  friend class StyleNameDisplay;
};
