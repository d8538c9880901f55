// Dialog 253 as gallery generation opens it after a failed run: three lines
// of error text and a script line longer than its edit. The look test and the
// X server's test show the same scene.
#pragma once

#include "resources/ProgramResources.h"
#include "template/ScriptErrorDialog.h"
#include "tests/platform/afx/LoopScript.h"

#include <functional>

namespace script_error_scene {

inline constexpr const char* kCaption = "Script Error Information";
inline const char* const kLineText = "print \"<td><a href=\" + page$(i) + \"><img src=\" + thumb$(i) + \" width=\" + "
                                     "str$(w(i)) + \" alt=\" + title$(i) + \"></a></td>\"";

// Fills the dialog as the gallery run does.
inline void Fill(ScriptErrorDialog& dialog)
{
  dialog.errorText = FormatScriptErrorText("Program stopped due to an error", "Type mismatch in expression", 42);
  dialog.lineText = kLineText;
  dialog.program = "rem the converted program\nprint 1\n";
}

// Runs the dialog without a presenter; `look` gets its window from inside
// its loop once it has been painted, then OK is clicked.
inline INT_PTR Show(const std::function<void(HWND)>& look)
{
  using namespace loop_script;
  RegisterProgramResources();
  const ScriptErrorDialog::Presenter previous = ScriptErrorDialog::SetPresenter(nullptr);
  ScriptErrorDialog dialog;
  Fill(dialog);
  HWND window = nullptr;
  INT_PTR result = 0;
  {
    LoopScript script({
        [&] { return (window = ActiveDialog(kCaption)) != nullptr; },
        [&] {
          look(window);
          Click(GetDlgItem(window, IDOK));
          return true;
        },
    });
    result = dialog.DoModal();
  }
  ScriptErrorDialog::SetPresenter(previous);
  return result;
}

} // namespace script_error_scene
