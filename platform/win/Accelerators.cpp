// Accelerator tables: the compiled tables themselves, handed out by id, and
// the translation of a key press that matches an entry into WM_COMMAND.
#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"
#include "platform/win/Controls.h"
#include "platform/win/MenuObjects.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

// The tables handed out, so that a handle that is none is refused.
struct Handed {
  std::mutex lock;
  std::unordered_set<const AcceleratorTableTemplate*> tables;
};

Handed& HandedOut()
{
  static Handed handed;
  return handed;
}

const AcceleratorTableTemplate* TableOf(HACCEL accel)
{
  const auto* table = reinterpret_cast<const AcceleratorTableTemplate*>(accel);
  Handed& handed = HandedOut();
  std::lock_guard<std::mutex> guard(handed.lock);
  return handed.tables.count(table) ? table : nullptr;
}

bool Down(int key)
{
  return GetKeyState(key) < 0;
}

} // namespace

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name)
{
  UINT id = 0;
  if (IS_INTRESOURCE(name))
    id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  else if (name && name[0] == '#')
    id = static_cast<UINT>(std::strtoul(name + 1, nullptr, 10));
  const AcceleratorTableTemplate* table = id ? FindAcceleratorTable(id) : nullptr;
  if (!table)
    return nullptr;
  Handed& handed = HandedOut();
  std::lock_guard<std::mutex> guard(handed.lock);
  handed.tables.insert(table);
  return reinterpret_cast<HACCEL>(const_cast<AcceleratorTableTemplate*>(table));
}

int TranslateAccelerator(HWND window, HACCEL accel, LPMSG msg)
{
  const AcceleratorTableTemplate* table = TableOf(accel);
  if (!table || !msg || !IsWindow(window))
    return FALSE;
  const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !character)
    return FALSE;
  const BYTE held =
      static_cast<BYTE>((Down(VK_CONTROL) ? FCONTROL : 0) | (Down(VK_SHIFT) ? FSHIFT : 0) | (Down(VK_MENU) ? FALT : 0));
  for (std::size_t i = 0; i < table->count; ++i) {
    const ACCEL& entry = table->entries[i];
    bool match;
    if (entry.fVirt & FVIRTKEY) {
      // Ctrl, Shift and Alt exactly as the entry has them.
      match = keyDown && entry.key == (msg->wParam & 0xFFFF) && (entry.fVirt & (FCONTROL | FSHIFT | FALT)) == held;
    } else {
      // A character entry: the character typed, with Alt when it asks.
      match = character && entry.key == (msg->wParam & 0xFFFF) &&
              ((entry.fVirt & FALT) != 0) == (msg->message == WM_SYSCHAR);
    }
    if (match) {
      SendMessage(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
      return TRUE;
    }
  }
  return FALSE;
}
