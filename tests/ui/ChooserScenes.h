// The frame and mask pages with their choosers, as the tests and the look
// pictures drive them: the program's shipped textures and masks copied into
// the tests' program folder for a scene, the options sheet with one page up,
// the texture chooser and the mask popup opened through their buttons, and
// the cells of a chooser's grid. Shared by the headless tests and the look
// on an X server.
#pragma once

#include "StylePages.h"

#include "commands/FrameCommand.h"
#include "model/ApplicationModel.h"
#include "resources/ResourceIds.h"
#include "ui/PreviewWnd.h"
#include "ui/ThumbnailChooserWnd.h"
#include "ui/ThumbnailPopup.h"
#include "ui/ThumbnailView.h"
#include "tests/HangCeiling.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace chooser_scene {

using namespace option_pages_test;

// The pictures the program ships beside it.
inline std::string ShippedFolder()
{
#ifdef QUILLIX_APP_RESOURCES
  return QUILLIX_APP_RESOURCES;
#else
  return "resources/app";
#endif
}

// Files in the tests' program folder for the life of the object, removed
// afterwards; what was set aside comes back.
class FilesInProgramFolder {
public:
  FilesInProgramFolder() = default;
  FilesInProgramFolder(const FilesInProgramFolder&) = delete;
  FilesInProgramFolder& operator=(const FilesInProgramFolder&) = delete;
  ~FilesInProgramFolder()
  {
    std::error_code error;
    for (const std::string& path : made_)
      std::filesystem::remove_all(path, error);
    for (const auto& [aside, folder] : setAside_) {
      std::filesystem::remove_all(folder, error);
      std::filesystem::rename(aside, folder, error);
    }
  }

  // The program folder's "Textures" or "Masks" (`kind`) holding only the
  // pictures the program ships, for a look; their paths there, in name
  // order.
  std::vector<std::string> Ship(const std::string& kind)
  {
    const std::string folder = Empty(kind);
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(ShippedFolder() + "/" + kind)) {
      const std::string target = folder + "/" + entry.path().filename().string();
      std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing);
      paths.push_back(target);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  // The program folder's "Textures" or "Masks" empty; its path.
  std::string Empty(const std::string& kind)
  {
    const std::string folder = Environment().ProgramFolder() + "/" + kind;
    const std::string aside = folder + ".aside";
    std::error_code error;
    std::filesystem::rename(folder, aside, error);
    if (!error)
      setAside_.emplace_back(aside, folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  // Any path made for the test, removed afterwards.
  const std::string& Keep(const std::string& path)
  {
    made_.push_back(path);
    return path;
  }

private:
  std::vector<std::string> made_;
  std::vector<std::pair<std::string, std::string>> setAside_;
};

// The stored form of a file in the program folder.
inline std::string Stored(const std::string& path)
{
  return "{APP_PATH}" + path.substr(Environment().ProgramFolder().size());
}

inline CFramePage& FramePageOf(COptionsTestDialog& dialog)
{
  return dialog.PageOf<Counted<CFramePage>>();
}
inline CMaskPage& MaskPageOf(COptionsTestDialog& dialog)
{
  return dialog.PageOf<Counted<CMaskPage>>();
}

// The options dialog at (40, 40) with the six style pages, `Page` up;
// `settle`, when given, runs then. On an X server it lets the server's focus
// events for the dialog come in, which would otherwise deactivate, and so
// end, a chooser opened right after.
template <class Page> std::unique_ptr<COptionsTestDialog> ShowPage(const std::function<void()>& settle = {})
{
  auto dialog = ShowOptionsDialog(MakeStylePages(), 0);
  if (!dialog)
    return nullptr;
  if (!dialog->sheet.SetActivePage(IndexOf<Counted<Page>>(*dialog))) {
    dialog->DestroyWindow();
    return nullptr;
  }
  Pump();
  if (settle)
    settle();
  return dialog;
}

// "Settings..." on the frame page; the chooser it opened, or null.
inline CThumbnailChooserWnd* OpenTextureChooser(CFramePage& page)
{
  ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TEXTURE_SETTINGS, BN_CLICKED),
                reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, IDC_TEXTURE_SETTINGS)));
  Pump();
  CThumbnailChooserWnd* chooser = page.GetChooser();
  return chooser && chooser->m_hWnd ? chooser : nullptr;
}

// "Load" on the mask page; the popup it opened (found as the focus), or null.
inline CThumbnailPopup* OpenMaskPopup(CMaskPage& page)
{
  ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MASK_LOAD, BN_CLICKED),
                reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, IDC_MASK_LOAD)));
  Pump();
  return dynamic_cast<CThumbnailPopup*>(CWnd::FromHandlePermanent(::GetFocus()));
}

// The screen point in the middle of item i's cell of a view, scrolled into
// view first.
inline POINT CellCentre(CThumbnailView& view, int i)
{
  view.SelectItem(i);
  view.EnsureVisible();
  Pump();
  CRect cell = view.GetCellRect(i);
  const CPoint scroll = view.GetScrollPosition();
  POINT at{(cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y};
  ::ClientToScreen(view.m_hWnd, &at);
  return at;
}

// Waits, pumping, until the list's loader has finished its pass; the bound
// only keeps a loader that never ends from hanging the run.
inline void WaitForLoader(ImageCollection& list)
{
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
    Pump();
    ::Sleep(1);
  }
  Pump();
}

// The frame page as its look shows it: a styled frame with a shipped
// texture, its colour and numbers.
inline std::unique_ptr<COptionsTestDialog> ShowFrameScene(FilesInProgramFolder& files,
                                                          const std::function<void()>& settle = {})
{
  const std::vector<std::string> textures = files.Ship("Textures");
  ParameterSet& frame = SetOf("FrameCommand");
  frame.At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
  frame.At(FrameCommand::kWidth)->SetInt(24);
  frame.At(FrameCommand::kRoundness)->SetInt(10);
  frame.At(FrameCommand::kFrameThickness)->SetInt(30);
  frame.At(FrameCommand::kLightAngle)->SetInt(135);
  frame.At(FrameCommand::kLightAltitude)->SetInt(40);
  frame.At(FrameCommand::k3DStrength)->SetInt(60);
  frame.At(FrameCommand::kFrameColor)->SetColor(RGB(150, 90, 40), true);
  if (!textures.empty())
    frame.At(FrameCommand::kTextureName)->SetString(Stored(textures[0]));
  return ShowPage<CFramePage>(settle);
}

// The mask page as its look shows it: a shipped mask chosen in the popup and
// previewed.
inline std::unique_ptr<COptionsTestDialog> ShowMaskScene(FilesInProgramFolder& files,
                                                         const std::function<void()>& settle = {})
{
  files.Ship("Masks");
  ParameterSet& frame = SetOf("FrameCommand");
  frame.At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
  frame.At(FrameCommand::kEnableMask)->SetBool(true, true);
  auto dialog = ShowPage<CMaskPage>(settle);
  if (!dialog)
    return nullptr;
  CMaskPage& page = MaskPageOf(*dialog);
  CThumbnailPopup* popup = OpenMaskPopup(page);
  if (!popup)
    return dialog;
  WaitForLoader(GetApplicationModel()->GetMaskList());
  const int index =
      GetApplicationModel()->GetMaskList().FindByPath(Environment().ProgramFolder() + "/Masks/Circle.png");
  if (index >= 0)
    ClickAt(CellCentre(*popup, index));
  Pump();
  return dialog;
}

// The texture chooser as its look shows it: opened over the shipped textures
// from the frame scene, the frame's texture selected, every picture loaded.
inline CThumbnailChooserWnd* OpenTextureChooserScene(COptionsTestDialog& dialog)
{
  CThumbnailChooserWnd* chooser = OpenTextureChooser(FramePageOf(dialog));
  if (!chooser)
    return nullptr;
  WaitForLoader(GetApplicationModel()->GetTextureList());
  chooser->GetView()->Invalidate();
  Pump();
  return chooser;
}

// The mask popup as its look shows it: the options dialog with the mask
// page up, the popup over the shipped masks with "Oval.png" in use and
// selected, every picture loaded. The dialog comes back in `dialog`.
inline CThumbnailPopup* OpenMaskPopupScene(FilesInProgramFolder& files, std::unique_ptr<COptionsTestDialog>& dialog,
                                           const std::function<void()>& settle = {})
{
  files.Ship("Masks");
  ParameterSet& frame = SetOf("FrameCommand");
  frame.At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
  frame.At(FrameCommand::kEnableMask)->SetBool(true, true);
  frame.At(FrameCommand::kMaskPathName)->SetString("{APP_PATH}/Masks/Oval.png");
  dialog = ShowPage<CMaskPage>(settle);
  if (!dialog)
    return nullptr;
  CThumbnailPopup* popup = OpenMaskPopup(MaskPageOf(*dialog));
  if (!popup)
    return nullptr;
  WaitForLoader(GetApplicationModel()->GetMaskList());
  popup->Invalidate();
  Pump();
  return popup;
}

} // namespace chooser_scene
