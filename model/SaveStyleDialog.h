// The "Save Style" dialog (template 110): asks for the name a style preset is
// saved under. It holds that one string. OK trims the typed text, refuses an
// empty name, "." or "..", or one holding a "/", adds ".qxst" and asks before
// an existing preset is replaced; a refusal or a No keeps the dialog open.
//
// Tests that play the user without the window set a handler, which then
// answers instead of the dialog, typically through OnOK(text).
#pragma once

#include "platform/afx/Dialog.h"

#include <functional>
#include <string>

class SaveStyleDialog : public CDialog {
public:
  // Answers IDOK or IDCANCEL for the dialog.
  using Handler = std::function<int(SaveStyleDialog&)>;
  // Returns the previous handler; an empty one lets the dialog show again.
  static Handler SetHandler(Handler handler);

  explicit SaveStyleDialog(CWnd* parent = nullptr);

  INT_PTR DoModal() override;
  // The OK button with `text` in the name edit: true when the dialog may
  // close, with the name set.
  bool OnOK(const std::string& text);

  // The file name chosen, ending in ".qxst".
  std::string name;

protected:
  // OK with the edit's text; the dialog ends only when the name is taken.
  void OnOK() override;
};
