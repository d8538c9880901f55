// The report of a failed template script: the error text, the program line
// at fault, and "View Script", which opens the whole converted program in the
// desktop's text viewer so that the line number can be looked up.
//
// DoModal shows the dialog from template 253 over the window the user is in.
// Tests that only want the texts put in a presenter, which then answers
// instead of the dialog (and may press "View Script" itself).
#pragma once

#include "platform/afx/Dialog.h"

#include <functional>
#include <string>

class TemplateScriptHost;

class ScriptErrorDialog : public CDialog {
public:
  static constexpr UINT kDialogId = 253;
  static constexpr UINT kErrorTextId = 1272;
  static constexpr UINT kLineTextId = 1162;
  static constexpr UINT kViewScriptId = 1275;

  explicit ScriptErrorDialog(CWnd* parent = nullptr) : CDialog(kDialogId, parent) {}

  // The presenter's answer when one is set, else the dialog's.
  INT_PTR DoModal() override;
  // The error text into 1272 and the line into 1162.
  BOOL OnInitDialog() override;
  // Writes the program to a new private text file in the per-user temporary
  // folder and opens it; the files stay for the viewer to read. A file that
  // cannot be made shows "Can't create temporary script file".
  void OnViewScript();

  std::string errorText;
  std::string lineText;
  std::string program;

  using Presenter = std::function<int(ScriptErrorDialog&)>;
  // An empty presenter lets the dialog show again. Returns the previous one.
  static Presenter SetPresenter(Presenter presenter);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }
};

// The dialog's error text for a failed run: the message, then a line break
// and the scratch text when the two differ, then "\nLine number: %d".
std::string FormatScriptErrorText(const std::string& message, const std::string& scratch, int lineNumber);
std::string FormatScriptErrorText(const TemplateScriptHost& host);
