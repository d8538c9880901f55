#include "platform/win/HtmlHelp.h"

#include "platform/base/Shell.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

HWND HtmlHelpA(HWND owner, LPCSTR file, UINT command, std::uintptr_t)
{
  if (command != HH_DISPLAY_TOPIC)
    return nullptr;
  // Callers build the path from the program's own folder, with either
  // separator, and the help's name after it.
  const std::string path = file ? file : "";
  const std::size_t cut = path.find_last_of("/\\");
  const std::string page = (cut == std::string::npos ? std::string() : path.substr(0, cut) + "/") + "help/index.html";
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(page, error);
  std::string text = "The help page cannot be found:\n" + page;
  if (present) {
    std::intptr_t result = 0;
    {
      // The browser is given a moment to answer.
      const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      result =
          reinterpret_cast<std::intptr_t>(ShellExecuteA(owner, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
      SetCursor(previous);
    }
    if (result > 32)
      return nullptr;
    text = "The help page cannot be opened:\n" + page + "\n" + ShellFailureText(result);
  }
  MessageBox(owner, text.c_str(), "Help", MB_OK | MB_ICONWARNING);
  return nullptr;
}
