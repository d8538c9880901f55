#include "commands/ImageInfoTable.h"

#include <map>
#include <mutex>

namespace {

struct ImageInfoCopy {
  std::int32_t width;
  std::int32_t height;
  std::int32_t formatCode;
  std::int32_t pixelFormat;
  FileAttributeData fileAttributes;
};

// Builders register and release on the UI thread; workers look up.
struct ImageInfoTable {
  std::mutex lock;
  std::map<std::uint32_t, ImageInfoCopy> records;
  std::uint32_t lastHandle = 0;
};

ImageInfoTable& Table()
{
  // Never destroyed: the program's model releases its records from its own
  // static destructor at exit, which may run after this table's would.
  static ImageInfoTable* const table = new ImageInfoTable;
  return *table;
}

} // namespace

std::uint32_t RegisterImageInfo(const ImageFileInfo& info)
{
  ImageInfoTable& table = Table();
  const std::lock_guard<std::mutex> hold(table.lock);
  do
    ++table.lastHandle;
  while (table.lastHandle == 0 || table.records.count(table.lastHandle) != 0);
  table.records[table.lastHandle] =
      ImageInfoCopy{info.width, info.height, info.formatCode, info.pixelFormat, info.fileAttributes};
  return table.lastHandle;
}

bool FindImageInfo(std::uint32_t handle, ImageFileInfo& out)
{
  ImageInfoTable& table = Table();
  const std::lock_guard<std::mutex> hold(table.lock);
  const auto found = table.records.find(handle);
  if (found == table.records.end())
    return false;
  out.width = found->second.width;
  out.height = found->second.height;
  out.formatCode = found->second.formatCode;
  out.pixelFormat = found->second.pixelFormat;
  out.fileAttributes = found->second.fileAttributes;
  return true;
}

void ReleaseImageInfo(std::uint32_t handle)
{
  ImageInfoTable& table = Table();
  const std::lock_guard<std::mutex> hold(table.lock);
  table.records.erase(handle);
}
