/*
 * Converts colours to and from HTML notation, opens addresses through the shell, writes paths as
 * file URLs and looks up the character set's web name in the registry. OpenUrl picks a route by
 * the target and asks FindBrowserCommand only when the browser is wanted, with the caller's string
 * as the cache between calls. Registry texts for the browser and the character set both come
 * through ReadStringValue, where a failed read and an empty value look the same.
 */
#include "web/WebFunctions.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Locale.h"
#include "platform/base/Registry.h"
#include "platform/base/Shell.h"

#include <cstdio>
#include <cstring>
#include <utility>

std::string ColorToHtml(COLORREF color)
{
  // Holds exactly '#', six digits and the closing zero. RGB(180, 196, 228) becomes "#B4C4E4".
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
  return text;
}

COLORREF HtmlToColor(std::string_view text, bool& success)
{
  // Cleared first so that each early return reports failure. The returned 0 alone cannot tell,
  // since "#000000" gives 0 too.
  success = false;
  if (text.size() != 7 || text[0] != '#')
    return 0;
  // Each pair is exactly two digits: a number reader would also take a
  // leading blank or sign and let "#-1-1-1" through.
  int components[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigitValue(text[1 + 2 * i]);
    const int low = HexDigitValue(text[2 + 2 * i]);
    if (high < 0 || low < 0)
      return 0;
    // For "#B4C4E4" the first pair is 11 * 16 + 4 = 180, the red part.
    components[i] = high * 16 + low;
  }
  success = true;
  return RGB(static_cast<BYTE>(components[0]), static_cast<BYTE>(components[1]), static_cast<BYTE>(components[2]));
}

namespace {

// A string value up to its first zero byte; empty when it cannot be read.
std::string ReadStringValue(HKEY key, const char* name, DWORD capacity)
{
  DWORD size = 0;
  // Capacity 0 means that the value's size is asked for first. With a fixed capacity, a value that
  // does not fit makes the read fail and gives an empty string.
  if (capacity == 0) {
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
      return {};
    capacity = size;
  }
  std::string buffer(capacity, '\0');
  size = capacity;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return {};
  buffer.resize(size);
  // The stored size may or may not include a closing zero. Without one, find returns npos and
  // substr keeps the whole text.
  return buffer.substr(0, buffer.find('\0'));
}

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

const std::string& FindBrowserCommand(std::string& command)
{
  // A failed lookup leaves the string empty, so the next call searches the registry again.
  if (!command.empty())
    return command;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // A null name reads the key's default value, which holds the command line.
    command = ReadStringValue(key, nullptr, 0);
    RegCloseKey(key);
  }
  if (command.empty())
    return command;

  // Leading blanks must go first, because the quote test below looks only at index 0.
  std::size_t start = 0;
  while (start < command.size() && IsBlank(command[start]))
    ++start;
  command.erase(0, start);
  const std::size_t first = command.find('"');
  const std::size_t last = command.rfind('"');
  if (first == 0) {
    // A lone leading quote leaves the text as it is.
    if (last != first)
      command = command.substr(1, last - 1);
    return command;
  }
  // Program paths here use '/'; those written on Windows '\'.
  const std::size_t separator = command.find_last_of("/\\");
  if (separator != std::string::npos && separator > 0) {
    // The search starts at the last separator so that blanks in folder names survive: "C:\Program
    // Files\web.exe %1" becomes "C:\Program Files\web.exe".
    const std::size_t blank = command.find(' ', separator);
    if (blank != std::string::npos)
      command.erase(blank);
  }
  return command;
}

std::intptr_t OpenUrl(std::string& command, const std::string& target, bool useBrowser,
                      ShellLateFailure lateFailure)
{
  HINSTANCE result = nullptr;
  // Tested before useBrowser, so mail addresses go to the mail program even when the browser is
  // asked for. Only one branch runs, so lateFailure is moved just once.
  if (target.size() >= 7 && EqualNoCase(std::string_view(target).substr(0, 7), "mailto:")) {
    result =
        ShellExecuteWatched(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL, std::move(lateFailure));
  } else if (useBrowser) {
    const std::string& browser = FindBrowserCommand(command);
    result = ShellExecuteWatched(nullptr, nullptr, browser.c_str(), target.c_str(), nullptr, SW_SHOWNORMAL,
                                 std::move(lateFailure));
  } else {
    result =
        ShellExecuteWatched(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL, std::move(lateFailure));
  }
  // The shell's HINSTANCE is a status number here, not a module handle.
  return reinterpret_cast<std::intptr_t>(result);
}

std::string FileUrl(const std::string& path)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Each byte grows to three characters at most, so the string does not have to be enlarged in the
  // loop.
  url.reserve(url.size() + path.size() * 3);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '/' || byte == '-' || byte == '_' || byte == '.' || byte == '~';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

std::string GetWebCharset()
{
  // Zero-filled and passed one byte short, so the text stays terminated whatever the call writes.
  char codePage[10] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, codePage, sizeof codePage - 1);
  const std::string path = std::string("SOFTWARE\\Classes\\MIME\\Database\\Codepage\\") + codePage + "\\";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  // Reads at most 100 bytes; a longer value counts as none.
  std::string charset = ReadStringValue(key, "WebCharset", 100);
  RegCloseKey(key);
  return charset;
}
