// One keystroke in the resize page's width edit, with the other style pages'
// windows made: from the key to the page's write, every other page's refresh
// and the observer that stands in for the preview told. Two digits take
// turns, so every keystroke is a change.
#include "MessagePump.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/BackgroundPage.h"
#include "ui/OptionsPage.h"
#include "ui/ResizePage.h"
#include "ui/ShadowPage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

// The main dialog's placeholder 1009: 205 x 144 dialog units.
const DialogItemTemplate kItems[] = {
    {"SysTabControl32", "", 1009, WS_VISIBLE, 0, 7, 7, 205, 144},
};
const DialogTemplate kDialog{0,
                             WS_POPUP | WS_CAPTION | DS_SETFONT,
                             0,
                             0,
                             0,
                             219,
                             158,
                             "Options",
                             8,
                             FW_NORMAL,
                             0,
                             0,
                             "MS Shell Dlg",
                             kItems,
                             std::size(kItems)};

class CountingObserver : public StyleObserver {
public:
  int OnStyleChanged() override { return ++count; }
  int count = 0;
};

class COptionsDialog : public CDialog {
public:
  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(&resize), static_cast<CPropertyPage*>(&shadow),
                                static_cast<CPropertyPage*>(&background)})
      sheet.AddPage(page);
    made = sheet.CreateOverPlaceholder(1009, this);
    return TRUE;
  }

  CResizePage resize;
  CShadowPage shadow;
  CBackgroundPage background;
  COptionsSheet sheet;
  BOOL made = FALSE;
};

// A settings store and program folder of the benchmark's own, made before the
// program's model (which every page reaches) and so removed after it.
struct Environment {
  Environment()
  {
    InitImagingLibrary();
    RegisterProgramResources();
    std::string pattern = (fs::temp_directory_path() / "quillix-bench-pages-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    ::setenv("QUILLIX_CONFIG_DIR", folder.c_str(), 1);
    ReloadSettingsStore();
    SetModuleFilePathForTesting(folder + "/quillix");
    SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
  }
  ~Environment()
  {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string folder;
};

void KeystrokeInWidthEdit(benchmark::State& state)
{
  static Environment environment;
  {
    ApplicationModel& model = *GetApplicationModel();
    CountingObserver preview;
    model.GetStyle().Attach(&preview);
    auto dialog = std::make_unique<COptionsDialog>();
    if (!dialog->CreateIndirect(&kDialog) || !dialog->made) {
      state.SkipWithError("the options dialog cannot be made");
      return;
    }
    dialog->ShowWindow(SW_SHOW);
    // Every page's window made, the resize page up again.
    for (int i : {1, 2, 0})
      dialog->sheet.SetActivePage(i);
    PumpMessages();
    HWND composite = ::GetDlgItem(dialog->resize.m_hWnd, IDC_RESIZE_WIDTH);
    HWND field = ::GetDlgItem(composite, IDC_RESIZE_WIDTH);
    ::SetFocus(field);
    PumpMessages();

    // Neither digit is the width shown at the start.
    model.GetCommandParameters("ResizeCommand").At(0)->SetInt(800);
    model.GetStyle().NotifyStyleChanged(nullptr);
    const char digits[] = {'5', '6'};
    int turn = 0;
    const int before = preview.count;
    for (auto _ : state) {
      ::SendMessage(field, EM_SETSEL, 0, -1);
      const char digit = digits[turn ^= 1];
      win::InjectKey(static_cast<WORD>(digit), true, std::string_view(&digit, 1));
      win::InjectKey(static_cast<WORD>(digit), false);
      PumpMessages();
    }
    if (preview.count - before != static_cast<int>(state.iterations()))
      state.SkipWithError("not every keystroke reached the observer");
    dialog->DestroyWindow();
    PumpMessages();
    model.GetStyle().Detach(&preview);
  }
}
BENCHMARK(KeystrokeInWidthEdit)->Unit(benchmark::kMicrosecond);

} // namespace
