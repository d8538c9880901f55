#include "platform/win/HtmlHelp.h"

#include "platform/base/Shell.h"
#include "platform/base/Threads.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

void TellNotOpened(HWND owner, const std::string& page, std::intptr_t result)
{
  const std::string text = "The help page cannot be opened:\n" + page + "\n" + ShellFailureText(result);
  MessageBox(owner, text.c_str(), "Help", MB_OK | MB_ICONWARNING);
}

} // namespace

HWND HtmlHelpA(HWND owner, LPCSTR file, UINT command, std::uintptr_t)
{
  if (command != HH_DISPLAY_TOPIC)
    return nullptr;
  // Callers build the path from the program's own folder and the help's
  // name after it; a backslash is part of a folder's name here.
  const std::string path = file ? file : "";
  const std::size_t cut = path.rfind('/');
  const std::string page = (cut == std::string::npos ? std::string() : path.substr(0, cut) + "/") + "help/index.html";
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(page, error);
  if (!present) {
    MessageBox(owner, ("The help page cannot be found:\n" + page).c_str(), "Help", MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  // A browser that fails while it is still watched is told the same way,
  // from the loop of the thread that asked.
  const DWORD thread = GetCurrentThreadId();
  ShellLateFailure late = [thread, owner, page](std::intptr_t result) {
    PostThreadTask(thread, [owner, page, result] { TellNotOpened(IsWindow(owner) ? owner : nullptr, page, result); });
  };
  std::intptr_t result = 0;
  {
    // The browser is given a moment to answer.
    const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    result = reinterpret_cast<std::intptr_t>(
        ShellExecuteWatched(owner, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL, std::move(late)));
    SetCursor(previous);
  }
  if (result <= 32)
    TellNotOpened(owner, page, result);
  return nullptr;
}
