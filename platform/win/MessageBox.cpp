#include "platform/win/MessageBox.h"

#include "platform/base/Threads.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr UINT kButtonsMask = 0x0F;
constexpr UINT kDefaultButtonMask = 0xF00;

std::mutex gLock;
MessageBoxHandler gHandler;

int DefaultButton(UINT type)
{
  static const std::vector<int> buttons[] = {
      {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  UINT kind = type & kButtonsMask;
  const std::vector<int>& row = kind < std::size(buttons) ? buttons[kind] : buttons[0];
  std::size_t index = (type & kDefaultButtonMask) >> 8;
  return index < row.size() ? row[index] : row[0];
}

} // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
  MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", type, GetCurrentThreadId()};
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> guard(gLock);
    handler = gHandler;
  }
  if (handler)
    return handler(request);
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  return DefaultButton(type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
  std::lock_guard<std::mutex> guard(gLock);
  return std::exchange(gHandler, std::move(handler));
}
