// The upload dialog's server history as the settings hold it (any bytes:
// empty entries, long ones, no UTF-8), then characters and keys typed into
// its server box, pumped after every step as the dialog's loop pumps; no
// upload starts. Nothing may crash, hang or read out of bounds; after every
// step the completion list is hidden or shows only entries that match the
// box's text, its selection is none or a shown row; and the history the
// dialog would store has no empty entry and the box's server first.
#include "FtpUploader/dialogs/UploadFtpDlg.h"
#include "FtpUploader/GalleryUploader.h"
#include "model/SettingsSets.h"
#include "platform/base/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include "FuzzModel.h"
#include "WindowFuzzSupport.h"

#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using fuzz_support::Reader;

ApplicationModel* gModel = nullptr;

void Pump(HWND dialog)
{
  MSG msg;
  for (int i = 0; i < 2000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    if (!IsWindow(dialog) || !IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

std::string Folded(std::string text)
{
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string TextOf(HWND window)
{
  std::string text(static_cast<std::size_t>(GetWindowTextLength(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void CheckList(AutoCompleteEdit& box, bool justTyped)
{
  const AutoCompleteList& list = box.List();
  const int count = list.ShownCount();
  Check(list.Selection() >= -1 && list.Selection() < std::max(count, 0));
  if (!justTyped || !list.IsWindowVisible())
    return;
  // List mode matches the whole text from the start, without regard to case.
  const std::string typed = Folded(TextOf(box.EditWindow()));
  for (int i = 0; i < count; ++i)
    Check(Folded(list.ShownEntry(i)).rfind(typed, 0) == 0);
}

void CheckHistory(CUploadFtpDlg& dialog)
{
  const std::string server = TextOf(dialog.ServerBox().m_hWnd);
  dialog.UpdateData(TRUE);
  const std::string history = dialog.BuildServerHistory().str();
  Check(history.empty() || history.back() == ';');
  Check(history.empty() || history.front() != ';');
  Check(history.find(";;") == std::string::npos);
  // The box's server first, as the entries it makes.
  std::string first;
  for (const std::string& part : ftp::SplitString(server, ';'))
    first += part + ";";
  Check(history.rfind(first, 0) == 0);
}

} // namespace

// fontconfig loads its configuration with the first face looked up and
// keeps part of it unreachable for the process's life: that happens here,
// with the leak checker told to let it be.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  UseTestClock(true);
  RegisterProgramResources();
  gModel = NewFuzzModel("upload-history");
  __lsan::ScopedDisabler fontconfigSetUp;
  CUploadFtpDlg warm;
  warm.Create(IDD_UPLOAD_FTP);
  Pump(warm.m_hWnd);
  warm.DestroyWindow();
  Pump(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2)
    return 0;
  // The history up to the first NUL, the keys after it.
  const auto* end = std::find(data, data + size, std::uint8_t{0});
  const std::string history(reinterpret_cast<const char*>(data), static_cast<std::size_t>(end - data));
  const std::size_t used = std::min(size, static_cast<std::size_t>(end - data) + 1);
  Reader in(data + used, size - used);
  gModel->GetApplicationSettings().At(AppSetting::FTPServerAddress)->SetString(history);
  gModel->GetApplicationSettings().At(AppSetting::FTPServerPort)->SetInt(21);

  CUploadFtpDlg dialog;
  dialog.SetLocalFolder("/nonexistent-gallery");
  Check(dialog.Create(IDD_UPLOAD_FTP) != FALSE);
  HWND window = dialog.m_hWnd;
  AutoCompleteEdit& box = dialog.ServerBox();
  SetFocus(box.EditWindow());
  Pump(window);
  static const WORD kKeys[] = {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_LEFT, VK_RIGHT, VK_BACK, VK_DELETE};
  for (int step = 0; step < 300 && in.More(); ++step) {
    bool typed = false;
    switch (in.Byte() % 4) {
    case 0:
    case 1:
      fuzz_support::TypeCharacter(in);
      typed = true;
      break;
    case 2:
      typed = fuzz_support::PressOneOf(in, kKeys);
      break;
    case 3:
      // Esc while the list is shown closes only the list. Enter would start
      // the upload and is not pressed.
      if (box.List().IsWindowVisible()) {
        win::InjectKey(VK_ESCAPE, true);
        win::InjectKey(VK_ESCAPE, false);
      }
      break;
    }
    Pump(window);
    if (!IsWindow(window))
      break;
    CheckList(box, typed);
  }
  if (IsWindow(window)) {
    Check(!dialog.IsUploading());
    CheckHistory(dialog);
    dialog.DestroyWindow();
  }
  Pump(nullptr);
  return 0;
}
