// The "Save Style" dialog: asks for the name a style preset is saved under.
// It holds that one string. OK trims the typed text, refuses an empty name
// or one holding a folder separator, adds ".qxst" and asks before an
// existing preset is replaced; a refusal or a No keeps the dialog open.
//
// Until the dialog framework shows its window (template 110), DoModal goes to
// the handler tests set, which plays the user through OnOK; with none set it
// answers IDCANCEL.
#pragma once

#include <functional>
#include <string>

class SaveStyleDialog {
public:
  // Answers IDOK or IDCANCEL for the dialog.
  using Handler = std::function<int(SaveStyleDialog&)>;
  // Returns the previous handler; an empty one restores IDCANCEL.
  static Handler SetHandler(Handler handler);

  int DoModal();
  // The OK button with `text` in the name edit: true when the dialog closes,
  // with the name set.
  bool OnOK(const std::string& text);

  // The file name chosen, ending in ".qxst".
  std::string name;
};
