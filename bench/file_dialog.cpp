// The file dialogs over big folders: a folder of 10,000 files read,
// filtered and sorted; the open dialog shown over it (listed, the list
// filled and painted) and closed; the result of 1,000 chosen files laid out
// in the 32,768-byte buffer, by itself and through the dialog from the
// user's selection to OK.
#include "platform/win/Dialogs.h"
#include "platform/win/FileDialogModel.h"
#include "platform/win/FileDialogs.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kFilter[] = "All Image Files\0*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.tif;*.tiff;*.gif;\0All Files\0*.*\0";

// A folder of `count` pictures (and a few others the filter hides), made
// once for the run.
const std::string& Folder(int count)
{
  static std::string made[2];
  std::string& folder = made[count > 1000 ? 1 : 0];
  if (!folder.empty())
    return folder;
  char pattern[] = "/tmp/qx-bench-filedialog-XXXXXX";
  folder = ::mkdtemp(pattern);
  for (int i = 0; i < count; ++i) {
    const std::string name = "IMG_" + std::to_string(100000 + (i * 7919) % count) + (i % 10 == 0 ? ".txt" : ".jpg");
    std::ofstream(folder + "/" + name);
  }
  for (int i = 0; i < 20; ++i)
    std::filesystem::create_directories(folder + "/Album " + std::to_string(i));
  return folder;
}

struct Cleanup {
  ~Cleanup()
  {
    for (int count : {1000, 10000})
      std::filesystem::remove_all(Folder(count));
  }
} gCleanup;

thread_local std::function<void(HWND)> tScript;

void OnTick(HWND, UINT, UINT_PTR, DWORD)
{
  HWND dialog = GetActiveWindow();
  if (tScript && dialog && GetDlgItem(dialog, win::file_dialog::kFileList))
    tScript(dialog);
}

BOOL RunDialog(OPENFILENAMEA& ofn, std::function<void(HWND)> script)
{
  tScript = std::move(script);
  const UINT_PTR timer = SetTimer(nullptr, 0, 1, OnTick);
  const BOOL chosen = GetOpenFileName(&ofn);
  KillTimer(nullptr, timer);
  tScript = nullptr;
  return chosen;
}

void TenThousandFilesRead(benchmark::State& state)
{
  const std::string& folder = Folder(10000);
  const std::vector<win::file_dialog::Filter> filters = win::file_dialog::ParseFilters(kFilter);
  std::vector<std::string> folders, files;
  for (auto _ : state) {
    win::file_dialog::ListFolder(folder, &filters[0], &folders, &files);
    benchmark::DoNotOptimize(files.data());
  }
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(TenThousandFilesRead)->Unit(benchmark::kMillisecond);

// From the call to the first painted list and back: the dialog is made, the
// folder listed into it and painted, then cancelled.
void TenThousandFilesShown(benchmark::State& state)
{
  std::vector<char> buffer(32768, '\0');
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = kFilter;
  ofn.Flags = 0x881206;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = Folder(10000).c_str();
  LRESULT rows = 0;
  for (auto _ : state) {
    RunDialog(ofn, [&](HWND dialog) {
      UpdateWindow(dialog);
      rows = SendMessage(GetDlgItem(dialog, win::file_dialog::kFileList), LB_GETCOUNT, 0, 0);
      EndDialog(dialog, IDCANCEL);
    });
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(TenThousandFilesShown)->Unit(benchmark::kMillisecond);

void ThousandFilesLaidOut(benchmark::State& state)
{
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i)
    names.push_back("IMG_" + std::to_string(100000 + i) + ".jpg");
  std::vector<char> buffer(32768);
  WORD offset = 0;
  for (auto _ : state) {
    const bool written = win::file_dialog::WriteSeveralFiles("/home/user/Pictures/2026 Summer", names, buffer.data(),
                                                             static_cast<DWORD>(buffer.size()), &offset);
    benchmark::DoNotOptimize(written);
  }
}
BENCHMARK(ThousandFilesLaidOut)->Unit(benchmark::kMicrosecond);

// The user's selection of 1,000 files becoming the name box's text and the
// result, through the dialog's own handlers; the dialog over the folder is
// made outside the timing.
void ThousandFilesChosen(benchmark::State& state)
{
  std::vector<char> buffer(32768, '\0');
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = "All Files\0*.*\0";
  ofn.Flags = 0x881206;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = Folder(1000).c_str();
  BOOL chosen = FALSE;
  for (auto _ : state) {
    state.PauseTiming();
    chosen = RunDialog(ofn, [&](HWND dialog) {
      state.ResumeTiming();
      HWND list = GetDlgItem(dialog, win::file_dialog::kFileList);
      // Everything but the folders, as a Shift-click over the files does.
      SendMessage(list, LB_SETSEL, TRUE, -1);
      for (int i = 0; i < 20; ++i)
        SendMessage(list, LB_SETSEL, FALSE, i);
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(win::file_dialog::kFileList, LBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(list));
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      state.PauseTiming();
    });
    state.ResumeTiming();
  }
  int names = -1;
  for (const char* at = buffer.data(); chosen && *at; at += std::strlen(at) + 1)
    ++names;
  state.counters["names"] = names;
}
BENCHMARK(ThousandFilesChosen)->Unit(benchmark::kMillisecond);

} // namespace
