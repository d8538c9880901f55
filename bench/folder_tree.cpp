// The folder tree over a folder of 10,000 subfolders: opened (read, each
// entry looked at, sorted, rows made) and, in the control, opened and
// painted once. The folders are made once under the temporary folder.
#include "platform/gdi/Gdi.h"
#include "platform/win/FolderTree.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Both benchmarks open the same folder, which is built on first use and left on disk for later
// runs. OpenInModel drives the tree's model directly, while OpenAndPaintControl reaches the same
// opening through window messages and adds the painting.
const std::string& BigFolder()
{
  static const std::string folder = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quillix-bench-folders").string();
    // d9999 is made last, so finding it means the set is complete. After an interrupted build the
    // loop runs again, and create_directories accepts the folders already there.
    if (!std::filesystem::exists(path + "/d9999")) {
      for (int i = 0; i < 10000; ++i)
        std::filesystem::create_directories(path + "/d" + std::to_string(i));
    }
    return path;
  }();
  return folder;
}

void OpenInModel(benchmark::State& state)
{
  const std::string folder = BigFolder();
  for (auto _ : state) {
    // A new model for each pass, so nothing expanded earlier is reused.
    win::FolderTreeModel model;
    win::FolderNode* node = model.Reveal(folder, nullptr);
    model.Expand(node);
    benchmark::DoNotOptimize(model.Rows().size());
  }
}
BENCHMARK(OpenInModel)->Unit(benchmark::kMillisecond);

void OpenAndPaintControl(benchmark::State& state)
{
  std::string folder = BigFolder();
  win::RegisterFolderTreeClass();
  HWND top = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    HWND tree = CreateWindowEx(WS_EX_CLIENTEDGE, kFolderTreeClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 300,
                               360, top, nullptr, nullptr, nullptr);
    SendMessage(tree, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // The message carries the address of the std::string itself, not of its characters. The
    // selection must come before the key, since VK_RIGHT acts on the selected row.
    SendMessage(tree, FTM_SELECTPATH, 0, reinterpret_cast<LPARAM>(&folder));
    SendMessage(tree, WM_KEYDOWN, VK_RIGHT, 0);
    UpdateWindow(top);
    DestroyWindow(tree);
  }
  DestroyWindow(top);
}
BENCHMARK(OpenAndPaintControl)->Unit(benchmark::kMillisecond);

} // namespace
