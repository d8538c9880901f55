// The preview cache lies in the Styles folder's Cache folder, where anything
// may have changed it. Whatever the preview file and the size record hold,
// reading them never faults; a preview that reads gives pixels within the
// cell, and the result size is the record's when it holds 8 bytes, else the
// preview's.
//
// Input: one byte, the size record's length (0xFF: no record), that many
// bytes of record, then the preview file.
#include "imaging/core/Image.h"
#include "model/PresetCollection.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

void Check(bool condition)
{
  if (!condition)
    __builtin_trap();
}

// A preset folder of its own with an empty Cache folder, made once and
// removed at exit.
class PresetFolder {
public:
  PresetFolder()
  {
    const char* temporary = std::getenv("TMPDIR");
    folder_ = std::string(temporary && *temporary ? temporary : "/tmp") + "/quillix-cache-XXXXXX";
    if (!::mkdtemp(folder_.data()))
      __builtin_trap();
    std::filesystem::create_directory(folder_ + "/Cache");
    preset_ = folder_ + "/p.qxst";
  }
  ~PresetFolder()
  {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  PresetFolder(const PresetFolder&) = delete;
  PresetFolder& operator=(const PresetFolder&) = delete;

  const std::string& Preset() const { return preset_; }

private:
  std::string folder_;
  std::string preset_;
};

const std::string& PresetPath()
{
  static const PresetFolder folder;
  return folder.Preset();
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::int32_t Le32(const std::uint8_t* p)
{
  return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1)
    return 0;
  const std::string& preset = PresetPath();
  const std::string record = PresetCollection::GetCacheDataPath(preset);
  std::size_t recordBytes = data[0];
  const bool hasRecord = recordBytes != 0xFF;
  if (!hasRecord)
    recordBytes = 0;
  if (recordBytes > size - 1)
    recordBytes = size - 1;
  if (hasRecord)
    WriteFile(record, data + 1, recordBytes);
  else
    std::remove(record.c_str());
  WriteFile(PresetCollection::GetCacheImagePath(preset), data + 1 + recordBytes, size - 1 - recordBytes);

  Image preview;
  int width = -1, height = -1;
  if (!PresetCollection::ReadCacheFiles(preset, preview, width, height)) {
    Check(!preview.HasPixels());
    return 0;
  }
  Check(preview.HasPixels());
  Check(preview.GetWidth() <= PresetCollection::kPreviewSide && preview.GetHeight() <= PresetCollection::kPreviewSide);
  if (hasRecord && recordBytes >= 8) {
    Check(width == Le32(data + 1));
    Check(height == Le32(data + 5));
  } else {
    Check(width == preview.GetWidth());
    Check(height == preview.GetHeight());
  }
  return 0;
}
