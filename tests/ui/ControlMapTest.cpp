// The scripted run clicks at places read from plain windows made of the
// program's templates; these must be where the program's own classes put
// their controls, or the clicks land beside them.
#include "BatchWizardScenes.h"
#include "MainDlgTestSupport.h"
#include "StartupScenes.h"
#include "x11/ControlMap.h"

#include "platform/win/Input.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

namespace {

using scripted_run::ControlMap;
using scripted_run::Surface;

struct Expected {
  int id;
  // Picture buttons give themselves their picture's size and keep only
  // their top-left corner.
  bool cornerOnly;
};

RECT RelativeToWindow(HWND control)
{
  HWND top = control;
  while (GetParent(top) && (GetWindowLong(top, GWL_STYLE) & WS_CHILD))
    top = GetParent(top);
  RECT outer{};
  RECT r{};
  GetWindowRect(top, &outer);
  GetWindowRect(control, &r);
  return {r.left - outer.left, r.top - outer.top, r.right - outer.left, r.bottom - outer.top};
}

// The control `id` at the nearest level under `window`, searching only
// shown windows below the first level.
HWND FindControl(HWND window, int id)
{
  if (HWND control = GetDlgItem(window, id))
    return control;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child))
      if (HWND control = FindControl(child, id))
        return control;
  return nullptr;
}

// Each expected control of `window` at the map's place on `surface`.
void ExpectAtMappedPlaces(HWND window, Surface surface, const std::vector<Expected>& expected)
{
  const ControlMap& map = ControlMap::Get();
  RECT outer{};
  GetWindowRect(window, &outer);
  const SIZE size = map.WindowSize(surface);
  EXPECT_EQ(size.cx, outer.right - outer.left);
  EXPECT_EQ(size.cy, outer.bottom - outer.top);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    HWND control = FindControl(window, e.id);
    ASSERT_NE(control, nullptr);
    const RECT shown = RelativeToWindow(control);
    const RECT mapped = map.Place(surface, e.id);
    EXPECT_EQ(mapped.left, shown.left);
    EXPECT_EQ(mapped.top, shown.top);
    if (!e.cornerOnly) {
      EXPECT_EQ(mapped.right, shown.right);
      EXPECT_EQ(mapped.bottom, shown.bottom);
    }
  }
}

class ControlMapTest : public main_dlg_test::MainDlgTest {};

TEST_F(ControlMapTest, MainWindowControlsAndCloseBoxAreWhereTheProgramPutsThem)
{
  RegisterProgramResources();
  main_dlg_test::MainDialog dialog;
  ASSERT_TRUE(dialog.Created());
  // A first start opens the window at its least size, a little inside the
  // template's; at the template's size the layout puts every control back.
  const SIZE size = ControlMap::Get().WindowSize(Surface::Main);
  SetWindowPos(dialog.Window(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  main_dlg_test::Pump();
  ExpectAtMappedPlaces(dialog.Window(), Surface::Main,
                       {{IDC_THUMBNAILS, false},
                        {IDC_MAIN_PREVIEW, false},
                        {IDC_GO, true},
                        {IDC_STYLE_BUTTON, true},
                        {IDC_ZOOM_BOX, false},
                        {IDC_RESIZE_WIDTH, false}});

  RECT outer{};
  GetWindowRect(dialog.Window(), &outer);
  const POINT box = ControlMap::Get().CloseBox();
  const LPARAM at = static_cast<LPARAM>((static_cast<std::uint32_t>((outer.top + box.y) & 0xFFFF) << 16) |
                                        ((outer.left + box.x) & 0xFFFF));
  EXPECT_EQ(SendMessage(dialog.Window(), WM_NCHITTEST, 0, at), HTCLOSE);
}

TEST_F(ControlMapTest, StartupWizardChoicesAndButtonsAreWhereTheProgramPutsThem)
{
  const std::map<int, std::pair<Surface, std::vector<Expected>>> pages = {
      {0,
       {Surface::StartupMode,
        {{IDC_STARTUP_BATCH_MODE, false}, {IDC_STARTUP_GALLERY_MODE, false}, {ID_WIZNEXT, false}, {IDCANCEL, false}}}},
      {1,
       {Surface::StartupImages,
        {{IDC_START_LAST_SET, false},
         {IDC_START_BROWSE_FOLDER, false},
         {IDC_START_NO_IMAGES, false},
         {ID_WIZBACK, false},
         {ID_WIZFINISH, false}}}},
  };
  for (const auto& [page, expected] : pages) {
    SCOPED_TRACE(page);
    bool looked = false;
    startup_scene::RunWizardScene({"map", page}, [&](CStartupWizardSheet& sheet) {
      looked = true;
      ExpectAtMappedPlaces(sheet.GetSafeHwnd(), expected.first, expected.second);
    });
    EXPECT_TRUE(looked);
  }
}

TEST_F(ControlMapTest, BatchWizardButtonsAreWhereTheProgramPutsThem)
{
  RegisterProgramResources();
  const std::map<UINT, std::pair<Surface, std::vector<Expected>>> pages = {
      {0, {Surface::BatchNaming, {{ID_WIZNEXT, false}, {IDCANCEL, false}}}},
      {1, {Surface::BatchOutput, {{ID_WIZNEXT, false}, {ID_WIZBACK, false}}}},
      {2, {Surface::BatchProcess, {{IDC_PROCESS, true}, {IDC_OUTPUT_FOLDER, false}, {ID_WIZBACK, false}}}},
  };
  for (const auto& [page, expected] : pages) {
    SCOPED_TRACE(page);
    bool looked = false;
    batch_wizard_scene::CSceneWizard wizard(page, [&](CBatchWizardSheet& sheet) {
      looked = true;
      ExpectAtMappedPlaces(sheet.GetSafeHwnd(), expected.first, expected.second);
    });
    wizard.DoModal();
    EXPECT_TRUE(looked);
  }
}

} // namespace
