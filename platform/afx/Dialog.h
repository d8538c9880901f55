// CDialog: a dialog from a template of the program's resources, run modally
// (DoModal, in the framework's own loop) or modeless (Create), with its
// controls' values exchanged with members (DoDataExchange, UpdateData).
//
// The modal loop takes each message, offers it to PreTranslateMessage of its
// window and that window's parents (a dialog's own default runs the dialog
// manager's keyboard handling for itself and its controls), translates and
// dispatches what none took, and after each message asks ContinueModal.
// EndDialog only marks the end: a handler that runs a nested loop keeps the
// dialog's windows and object until it returns, and the loop ends then.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "platform/afx/WinApp.h"

class CDataExchange;

class CDialog : public CWnd {
public:
  DECLARE_DYNAMIC(CDialog)

  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  CDialog(LPCSTR templateName, CWnd* parent = nullptr);

  // The owner is `parent`'s top-level window, or without a parent the main
  // window's last active popup. The owner, and the top-level window at the
  // end of its owner chain, are disabled while the dialog runs (each only if
  // it was enabled) and enabled again before the dialog is destroyed. The
  // value given to EndDialog; -1 when the dialog cannot be made or the loop
  // took WM_QUIT (which is posted again for the loops outside).
  virtual INT_PTR DoModal();
  // A modeless dialog with the template's style: a WS_CHILD template makes a
  // child of `parent`. Ended with DestroyWindow.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
  // The same from a template in memory, which need last only as long as the
  // call.
  BOOL CreateIndirect(const DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
  // Marks the modal loop's end with `result`; the loop ends once the running
  // handler has returned.
  void EndDialog(int result);

  // The default exchanges the members (UpdateData(FALSE)) and answers TRUE,
  // giving the first control the focus. Once it has run, a popup dialog that
  // did not move itself meanwhile is centred over its owner (over the work
  // area without a visible owner), kept on the work area; not a child, nor
  // a template with DS_CENTER or DS_ABSALIGN.
  virtual BOOL OnInitDialog();
  // Asked after every message the modal loop dispatched; FALSE ends it.
  virtual BOOL ContinueModal();
  // For messages to the dialog and its controls, the dialog manager's
  // keyboard handling; F1 is left to the loop, which turns it into ID_HELP.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Moves the controls' values into the members (`saveAndValidate`) or the
  // members into the controls. FALSE when a value failed: its control has
  // the focus, and the user has been told why.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // A dialog's commands no entry of its own takes go to its owners' maps and
  // at last to the application's.
  BOOL OnCmdMsg(UINT id, UINT code) override;
  BOOL OnUpdateCmdUI(CCmdUI* ui) override;
  // Whether a command entry for `id` exists along that way, so a command
  // that only the owner or the application takes keeps its item enabled.
  BOOL HasCommandHandler(UINT id) const override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  LPCSTR m_lpszTemplateName = nullptr;
  // When set, DoModal makes the dialog from this template in memory instead
  // of the named one.
  const DialogTemplate* m_lpDialogTemplate = nullptr;
  CWnd* m_pParentWnd = nullptr;

protected:
  virtual void DoDataExchange(CDataExchange* dx);
  // UpdateData(TRUE), and EndDialog(IDOK) when that succeeded.
  virtual void OnOK();
  virtual void OnCancel();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The modal loop: the dialog's result, or -1 when a quit ended it (the
  // quit is queued again for the loops outside).
  virtual INT_PTR RunModalLoop();

private:
  BOOL CreateFromTemplate(HWND owner);
  // Where commands this dialog does not take go before the application.
  CWnd* CommandOwner() const;
  void OnClose() { OnCancel(); }
  void OnOKCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void CentreOverOwner();

  bool modal_ = false;
  // While OnInitDialog runs, and whether the dialog moved itself in it.
  bool initialising_ = false;
  bool placedItself_ = false;
  bool ended_ = false;
  int result_ = -1;
};

// What DoDataExchange works with: the direction, the dialog, and the
// control the last exchange went through (for a failure's focus).
class CDataExchange {
public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

  // The control `id` of the dialog; marks it as the one a failure returns to.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange: the last control prepared gets the focus, with its
  // text selected when it is an edit.
  [[noreturn]] void Fail();

  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  HWND m_hWndLastControl = nullptr;
  bool m_bEditLastControl = false;
};

// Text of an edit control or of a drop-down combo box's field.
void DDX_Text(CDataExchange* dx, int id, CString& value);
// A whole number, blanks around it allowed; anything else (or a number
// outside int) fails with "Enter a whole number.", the member unchanged.
void DDX_Text(CDataExchange* dx, int id, int& value);
// A check box's state: 0, 1 or 2.
void DDX_Check(CDataExchange* dx, int id, int& value);
// Binds `control` to the dialog's control `id` at the first exchange.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Saving only: fails with "Enter a whole number from <min> to <max>."
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
