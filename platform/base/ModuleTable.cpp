/*
 * Keeps one process-wide table of named modules and hands out plain numbers as their handles.
 * Loading finds a module by name and raises its count; entry lookup and freeing then find it by
 * handle and refuse it while the count is zero. One mutex guards the table, which is built on
 * first use.
 */
#include "platform/base/ModuleTable.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Mapi.h"
#include "platform/base/ResourceTable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct Module {
  std::map<std::string, FARPROC, NoCaseLess> entries;
  int loads = 0;
  // The handle's value. Every registration takes a new one, so a handle of
  // a replaced or removed module finds nothing, and a handle is only ever
  // compared, never followed.
  std::uintptr_t serial = 0;

  HMODULE Handle() const { return reinterpret_cast<HMODULE>(serial); }
};

struct Table {
  std::mutex lock;
  std::map<std::string, Module, NoCaseLess> modules;
  std::uintptr_t lastSerial = 0x1000;

  // The modules the platform layer carries itself.
  Table()
  {
    Module mail;
    mail.entries["MAPISendMail"] = reinterpret_cast<FARPROC>(&MAPISendMail);
    lastSerial += 0x10;
    mail.serial = lastSerial;
    modules.emplace("MAPI32.DLL", std::move(mail));
  }

  // The pointer holds only while the caller keeps the lock, since a registration or removal may
  // erase the module. A null handle matches nothing: the first serial given out is 0x1010.
  Module* Find(HMODULE handle)
  {
    for (auto& [name, module] : modules) {
      if (module.Handle() == handle)
        return &module;
    }
    return nullptr;
  }
};

Table& Modules()
{
  static Table table;
  return table;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR name)
{
  if (!name)
    return nullptr;
  Table& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.modules.find(std::string_view(name));
  if (it == table.modules.end())
    return nullptr;
  ++it->second.loads;
  return it->second.Handle();
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
  // An ordinal is a small number in place of a pointer, so it is turned away before the
  // string_view below would read it as text.
  if (!module || !name || IS_INTRESOURCE(name))
    return nullptr;
  Table& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  Module* found = table.Find(module);
  if (!found || found->loads == 0)
    return nullptr;
  auto it = found->entries.find(std::string_view(name));
  return it == found->entries.end() ? nullptr : it->second;
}

BOOL FreeLibrary(HMODULE module)
{
  Table& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  Module* found = table.Find(module);
  if (!found || found->loads == 0)
    return FALSE;
  // At zero the module stays in the table, and a later load returns the same handle.
  --found->loads;
  return TRUE;
}

void RegisterBuiltInModule(LPCSTR name, std::initializer_list<BuiltInEntry> entries)
{
  if (!name)
    return;
  Module module;
  for (const BuiltInEntry& entry : entries) {
    if (entry.name)
      module.entries[entry.name] = entry.address;
  }
  Table& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  table.lastSerial += 0x10;
  module.serial = table.lastSerial;
  // emplace leaves an existing entry as it is, so the old module has to go first. The new one
  // starts with no loads and must be loaded before its entries can be looked up.
  table.modules.erase(std::string(name));
  table.modules.emplace(name, std::move(module));
}

bool UnregisterBuiltInModule(LPCSTR name)
{
  if (!name)
    return false;
  Table& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.modules.erase(std::string(name)) > 0;
}
