// The report of a failed template script: the error text, the program line
// at fault, and "View Script", which opens the whole converted program in the
// desktop's text viewer so that the line number can be looked up.
//
// The dialog's window comes with the dialog manager. Until then DoModal hands
// the dialog to a presenter, which by default writes the error text and the
// line to standard error and answers IDOK; tests put in one that reads the
// texts and may press "View Script".
#pragma once

#include "platform/base/WinTypes.h"

#include <functional>
#include <string>

struct HWND__;
using HWND = HWND__*;

class TemplateScriptHost;

class ScriptErrorDialog {
public:
  static constexpr UINT kDialogId = 253;
  static constexpr UINT kErrorTextId = 1272;
  static constexpr UINT kLineTextId = 1162;
  static constexpr UINT kViewScriptId = 1275;

  explicit ScriptErrorDialog(HWND parent = nullptr) : parent_(parent) {}
  virtual ~ScriptErrorDialog() = default;
  ScriptErrorDialog(const ScriptErrorDialog&) = delete;
  ScriptErrorDialog& operator=(const ScriptErrorDialog&) = delete;

  int DoModal();
  // Writes the program to a new private text file in the per-user temporary
  // folder and opens it; the files stay for the viewer to read. A file that
  // cannot be made shows "Can't create temporary script file".
  void OnViewScript();

  HWND GetParent() const { return parent_; }

  std::string errorText;
  std::string lineText;
  std::string program;

  using Presenter = std::function<int(ScriptErrorDialog&)>;
  // An empty presenter restores the default. Returns the previous one.
  static Presenter SetPresenter(Presenter presenter);

private:
  HWND parent_;
};

// The dialog's error text for a failed run: the message, then a line break
// and the scratch text when the two differ, then "\nLine number: %d".
std::string FormatScriptErrorText(const std::string& message, const std::string& scratch, int lineNumber);
std::string FormatScriptErrorText(const TemplateScriptHost& host);
