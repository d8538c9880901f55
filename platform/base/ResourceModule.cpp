/*
 * Makes the parts of a resource module available to lookups. Strings and binary resources are
 * passed on to their own registration calls, while dialogs, menus, accelerator tables and icon
 * groups go into maps here, one process-wide set behind one mutex. The maps hold pointers into the
 * module's arrays, so a lookup hands out the module's own data. Registration and lookup both cut
 * an id to its low 16 bits, so 0x10065 and 0x65 name the same entry.
 */
#include "platform/base/ResourceModule.h"

#include "platform/base/ResourceTable.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct TemplateTables {
  std::mutex lock;
  std::map<UINT, const DialogTemplate*> dialogs;
  std::map<UINT, const MenuTemplate*> menus;
  std::map<UINT, const AcceleratorTableTemplate*> accelerators;
  std::map<std::pair<bool, UINT>, const IconGroupTemplate*> iconGroups;
};

TemplateTables& Tables()
{
  static TemplateTables tables;
  return tables;
}

UINT LowWord(UINT id)
{
  return id & 0xFFFFu;
}

// Takes the lock itself, and the mutex is not recursive, so a caller must not already hold it.
template <typename Map, typename Key> auto FindIn(Map& map, const Key& key) -> typename Map::mapped_type
{
  TemplateTables& tables = Tables();
  std::lock_guard<std::mutex> guard(tables.lock);
  auto found = map.find(key);
  return found == map.end() ? nullptr : found->second;
}

} // namespace

void RegisterResourceModule(const ResourceModule& module)
{
  RegisterResourceStrings(module.strings, module.stringCount);
  for (std::size_t i = 0; i < module.binaryCount; ++i) {
    const BinaryResourceTemplate& binary = module.binaries[i];
    RegisterStaticResource(binary.type, binary.id, binary.data, binary.size);
  }
  // Locked only after the binaries are registered, so this mutex is not held while their table
  // takes its own.
  TemplateTables& tables = Tables();
  std::lock_guard<std::mutex> guard(tables.lock);
  for (std::size_t i = 0; i < module.dialogCount; ++i)
    tables.dialogs[LowWord(module.dialogs[i].id)] = &module.dialogs[i];
  for (std::size_t i = 0; i < module.menuCount; ++i)
    tables.menus[LowWord(module.menus[i].id)] = &module.menus[i];
  for (std::size_t i = 0; i < module.acceleratorCount; ++i)
    tables.accelerators[LowWord(module.accelerators[i].id)] = &module.accelerators[i];
  for (std::size_t i = 0; i < module.iconGroupCount; ++i) {
    const IconGroupTemplate& group = module.iconGroups[i];
    tables.iconGroups[{group.cursor, LowWord(group.id)}] = &group;
  }
}

const DialogTemplate* FindDialogTemplate(UINT id)
{
  return FindIn(Tables().dialogs, LowWord(id));
}

const MenuTemplate* FindMenuTemplate(UINT id)
{
  return FindIn(Tables().menus, LowWord(id));
}

const AcceleratorTableTemplate* FindAcceleratorTable(UINT id)
{
  return FindIn(Tables().accelerators, LowWord(id));
}

const IconGroupTemplate* FindIconGroup(UINT id, bool cursor)
{
  return FindIn(Tables().iconGroups, std::make_pair(cursor, LowWord(id)));
}
