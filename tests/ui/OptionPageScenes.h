// The option pages' look: each scene is the test dialog with the options
// sheet, one page its active tab, over values chosen to show what the page
// holds. The look test renders them headless into look/; a test on the X
// server can show the same scenes.
#pragma once

#include "StylePages.h"

#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ResizeCommand.h"
#include "commands/ShadowCommand.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace option_page_scene {

using namespace option_pages_test;

struct Scene {
  // The picture's name in look/, without ".png".
  std::string name;
  // Stores the scene's values into the model (at its defaults before).
  std::function<void()> values;
  // The active page.
  std::function<int(COptionsTestDialog&)> page;
};

inline std::vector<Scene> Scenes()
{
  auto resize = [](bool enabled) {
    ParameterSet& set = SetOf("ResizeCommand");
    set.At(ResizeCommand::kThumbnailWidth)->SetInt(1024);
    set.At(ResizeCommand::kThumbnailHeight)->SetInt(768);
    set.At(ResizeCommand::kResizeMode)->SetInt(ResizeCommand::kFit);
    set.At(ResizeCommand::kEnableResize)->SetBool(enabled, true);
    set.At(ResizeCommand::kSharpen)->SetBool(true, true);
  };
  return {
      {"page-resize", [resize] { resize(true); }, IndexOf<CResizePage>},
      {"page-resize-off", [resize] { resize(false); }, IndexOf<CResizePage>},
      {"page-shadow",
       [] {
         ParameterSet& set = SetOf("ShadowCommand");
         set.At(ShadowCommand::kEnableShadow)->SetBool(true, true);
         set.At(ShadowCommand::kScreenAngle)->SetInt(135);
         set.At(ShadowCommand::kDistance)->SetInt(10);
         set.At(ShadowCommand::kFocus)->SetInt(6);
         set.At(ShadowCommand::kIntensity)->SetInt(60);
         SetOf("FrameCommand").At(FrameCommand::kLightAngle)->SetInt(135);
       },
       IndexOf<CShadowPage>},
      {"page-marker",
       [] {
         // A marker file inside the program folder, shown expanded.
         model_test::WritePng(Environment().ProgramFolder() + "/Textures/watermark.png", 48, 24, true);
         ParameterSet& set = SetOf("MarkerCommand");
         set.At(MarkerCommand::kEnableMarker)->SetBool(true, true);
         set.At(MarkerCommand::kMarkerPlacement)->SetInt(8);
         set.At(MarkerCommand::kMarkerHorizontalOffset)->SetInt(12);
         set.At(MarkerCommand::kMarkerVerticalOffset)->SetInt(10);
         set.At(MarkerCommand::kMarkerOpacity)->SetInt(60);
         set.At(MarkerCommand::kMarkerSize)->SetInt(80);
         set.At(MarkerCommand::kMarkerFilePath)->SetString("{APP_PATH}/Textures/watermark.png");
       },
       IndexOf<CMarkerPage>},
      // Pictures the style names that cannot be read: each page says why.
      {"page-marker-unreadable",
       [] {
         // Beside the textures and masks, so that no chooser lists them.
         std::filesystem::create_directories(Environment().ProgramFolder() + "/Unread");
         model_test::WritePng16(Environment().ProgramFolder() + "/Unread/transparent-canvas.png", 64, 64);
         ParameterSet& set = SetOf("MarkerCommand");
         set.At(MarkerCommand::kEnableMarker)->SetBool(true, true);
         set.At(MarkerCommand::kMarkerFilePath)->SetString("{APP_PATH}/Unread/transparent-canvas.png");
       },
       IndexOf<CMarkerPage>},
      {"page-frame-texture-gone",
       [] {
         ParameterSet& set = SetOf("FrameCommand");
         set.At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
         set.At(FrameCommand::kTextureName)->SetString("{APP_PATH}/Textures/weathered-oak-planks.jpg");
       },
       IndexOf<CFramePage>},
      {"page-mask-not-a-picture",
       [] {
         std::filesystem::create_directories(Environment().ProgramFolder() + "/Unread");
         model_test::WriteText(Environment().ProgramFolder() + "/Unread/notes.png", "not a picture at all");
         ParameterSet& set = SetOf("FrameCommand");
         set.At(FrameCommand::kEnableMask)->SetBool(true, true);
         set.At(FrameCommand::kMaskPathName)->SetString("{APP_PATH}/Unread/notes.png");
       },
       IndexOf<CMaskPage>},
      {"page-background",
       [] {
         ParameterSet& set = SetOf("FlattenCommand");
         set.At(FlattenCommand::kBackgroundColor)->SetColor(RGB(70, 130, 180), true);
         set.At(FlattenCommand::kTransparent)->SetBool(false, true);
       },
       IndexOf<CBackgroundPage>},
  };
}

// The scene's dialog at (40, 40), shown, its page the active tab.
inline std::unique_ptr<COptionsTestDialog> ShowScene(const Scene& scene)
{
  ResetModel();
  scene.values();
  auto dialog = ShowOptionsDialog(MakeStylePages(), 0);
  if (!dialog)
    return nullptr;
  dialog->sheet.SetActivePage(scene.page(*dialog));
  // The focus stays out of the page, so no caret or focus frame shows.
  ::SetFocus(::GetDlgItem(dialog->m_hWnd, IDOK));
  Pump();
  return dialog;
}

} // namespace option_page_scene
