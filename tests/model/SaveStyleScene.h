// Dialog 110 over the application's main window, with a name typed whose
// preset exists and the overwrite question over it. The look test and the X
// server's test show the same scene.
#pragma once

#include "model/SaveStyleDialog.h"
#include "platform/base/ModuleFile.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "tests/TempFolder.h"
#include "tests/platform/afx/LoopScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace save_style_scene {

// Long enough to show on both sides of the question.
inline constexpr const char* kTyped = "Portrait with soft shadow and oak frame";

// Runs the dialog with no handler and real message boxes; `look` gets the
// dialog and the question from inside the question's loop. The question is
// answered No, which must leave the dialog open; Esc then cancels it.
inline INT_PTR Show(const std::function<void(HWND dialog, HWND question)>& look)
{
  using namespace loop_script;
  RegisterProgramResources();
  test_support::TempFolder program("save-style");
  std::filesystem::create_directories(program.Path() / "Styles");
  std::ofstream(program.Path() / "Styles" / (std::string(kTyped) + ".qxst")) << "ResizeCommand\n";
  SetModuleFilePathForTesting(program.File("quillix"));

  // The box is the main window's last active popup's: the dialog's.
  CWinApp app;
  app.m_pszAppName = "Quillix";
  CWnd main;
  // On the screen, as the main window is when a style is saved: a dialog
  // centres over a shown owner only.
  main.CreateEx(0, AfxRegisterWndClass(0), "Quillix", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 30, 640,
                400, nullptr, nullptr);
  app.m_pMainWnd = &main;

  const SaveStyleDialog::Handler handler = SaveStyleDialog::SetHandler(nullptr);
  const MessageBoxHandler boxes = SetMessageBoxHandler(nullptr);
  HWND dialog = nullptr;
  INT_PTR result = 0;
  {
    LoopScript script({
        [&] {
          if (!(dialog = ActiveDialog("Save Style")))
            return false;
          Type(kTyped);
          Key(VK_RETURN);
          return true;
        },
        [&] {
          // Found through its owner: on the X server the activation can move
          // while the box is coming up, and the box stays the dialog's last
          // active popup.
          HWND question = GetLastActivePopup(dialog);
          if (!question || question == dialog || GetWindow(question, GW_OWNER) != dialog)
            return false;
          look(dialog, question);
          Click(GetDlgItem(question, IDNO));
          return true;
        },
        [&] {
          if (ActiveDialog("Save Style") != dialog)
            return false;
          EXPECT_EQ(ItemText(dialog, IDC_STYLE_NAME), kTyped);
          Key(VK_ESCAPE);
          return true;
        },
    });
    SaveStyleDialog chooser;
    result = chooser.DoModal();
    EXPECT_TRUE(script.Finished());
  }
  SetMessageBoxHandler(boxes);
  SaveStyleDialog::SetHandler(handler);
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
  SetModuleFilePathForTesting("");
  return result;
}

} // namespace save_style_scene
