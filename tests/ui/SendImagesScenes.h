// Dialog 254 as its look picture shows it: the images for a mail being
// rendered, the progress bar at 40 %. The dialog is made without its run, so
// the scene needs neither images nor a mail client. Shared by the headless
// look test and the one on an X server.
#pragma once

#include "platform/win/CommonControls.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/SendImagesDlg.h"

#include <memory>

namespace send_images_scene {

inline constexpr const char* kCaption = "Generate Images to Send";
inline constexpr int kPercent = 40;

// The dialog, shown at (40, 40) with the bar at 40 %, its run never started:
// the timer that would start it is taken away before any message is handled.
inline std::unique_ptr<CSendImagesDlg> Show()
{
  RegisterProgramResources();
  auto dialog = std::make_unique<CSendImagesDlg>();
  if (!dialog->Create(IDD_SEND_IMAGES))
    return nullptr;
  dialog->KillTimer(CSendImagesDlg::kStartTimer);
  dialog->OnProgress(kPercent);
  dialog->SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dialog->ShowWindow(SW_SHOW);
  return dialog;
}

} // namespace send_images_scene
