/*
 * Builds one markup string from an item's fields. BuildImageInfoText first prepares the optional
 * pieces, each either empty or complete with its own line end, and then joins them in display
 * order. Text from a file or a user passes through QuoteMarkupText on the way in, while the fixed
 * tags are added unquoted. The small helpers turn codes, file times and byte counts into words.
 */
#include "model/ImageInfoText.h"

#include "commands/FileListUtilities.h"
#include "imaging/core/PixelFormat.h"
#include "model/ImageCollection.h"
#include "model/ImageItem.h"

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

const char* ColorText(std::int32_t pixelFormat)
{
  switch (pixelFormat) {
  case 0:
    return "Greyscale";
  case 1:
    return "Greyscale with transparency";
  case 2:
    return "True Color";
  case 3:
    return "True Color with transparency";
  case 5:
    return "Monochrome";
  case 6:
    return "16 colors";
  case 7:
    return "256 colors";
  default:
    return "";
  }
}

// An unlisted code gives an empty string, not null, so the caller can append the result without a
// test.
const char* FormatText(std::int32_t formatCode)
{
  switch (formatCode) {
  case 2:
    return "Windows Bitmap";
  case 17:
    return "GIF file";
  case 23:
    return "JPEG file";
  case 39:
    return "PNG file";
  case 50:
    return "TIFF file";
  default:
    return "";
  }
}

// Seconds since 1970 of a Windows file time (100 ns since 1601, UTC).
std::time_t FileTimeToTime(const FileTime& time)
{
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.high) << 32) | time.low;
  constexpr std::uint64_t kEpochTicks = 116444736000000000ull;
  // The subtraction is unsigned and would wrap for times before 1970, so those become 0.
  // 116444736010000000 ticks leave 10000000, which is 1 second.
  if (ticks < kEpochTicks)
    return 0;
  return static_cast<std::time_t>((ticks - kEpochTicks) / 10000000ull);
}

// The user's time formats, without touching the process's locale, which
// other threads read.
std::locale UserTimeLocale()
{
  try {
    // Only the time category comes from the user's locale. std::locale("") throws when the
    // environment names a locale that is not installed, and the classic formats then serve.
    return std::locale(std::locale::classic(), std::locale(""), std::locale::time);
  } catch (const std::runtime_error&) {
    return std::locale::classic();
  }
}

std::string FormatLocalTime(std::time_t time)
{
  std::tm parts{};
  // localtime_r fills the caller's struct rather than a shared one. It returns null for a time it
  // cannot express, and the date is then left empty.
  if (!::localtime_r(&time, &parts))
    return std::string();
  std::ostringstream out;
  out.imbue(UserTimeLocale());
  out << std::put_time(&parts, "%c");
  return out.str();
}

} // namespace

std::string FormatFileSizeText(std::uint64_t bytes)
{
  char text[64];
  // The unit is chosen before rounding: 1536 gives "1.5 KB", and 1048575 still counts as KB and
  // reads "1024.0 KB".
  if (bytes < 1024)
    std::snprintf(text, sizeof text, "%d Bytes", static_cast<int>(bytes));
  else if (bytes < 1048576)
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

std::string QuoteMarkupText(std::string_view text)
{
  std::string quoted;
  quoted.reserve(text.size());
  for (const char c : text) {
    if (c == '<')
      quoted.push_back('<');
    quoted.push_back(c);
  }
  return quoted;
}

std::string BuildImageInfoText(const ImageItem& item)
{
  const ImageFileInfo& info = item.fileInfo;
  if (!item.loaded || info.pixelFormat == PixelFormat::None)
    return QuoteMarkupText(item.caption);

  // The last write time stands unless the file has an EXIF date, which is parsed into the same
  // variable below.
  std::time_t time = FileTimeToTime(info.fileAttributes.lastWriteTime);
  const std::string camera = info.GetCameraModel();
  const std::string date = info.GetExifDateTime();
  const std::string folderLine = "Folder: " + QuoteMarkupText(FolderOfPath(item.path));
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.fileAttributes.sizeHigh) << 32) | info.fileAttributes.sizeLow;
  std::string label;
  if (!date.empty()) {
    ParseExifDateTime(date, &time);
    label = "Taken On: ";
  }
  std::string cameraLine;
  if (!camera.empty())
    cameraLine = "<b>Camera: <font color=\"#363072\" style=\"b\">" + QuoteMarkupText(camera) + "</font></b>\n";
  std::string titleLine;
  if (item.title != item.caption)
    titleLine = "<font color=\"#7c3a6d\">" + QuoteMarkupText(item.title) + "</font>\n";

  // For example, caption a.png with format code 39, pixel format 2 and 1536 bytes at 800 by 600
  // gives "<b>a.png</b>", "800x600 - True Color, 1.5 KB" and "PNG file" on separate lines.
  std::string text = "<b>" + QuoteMarkupText(item.caption) + "</b>\n" + titleLine;
  text += std::to_string(info.width) + "x" + std::to_string(info.height) + " - " + ColorText(info.pixelFormat) + ", " +
          FormatFileSizeText(size) + "\n";
  text += std::string(FormatText(info.formatCode)) + "\n";
  text += cameraLine + label + FormatLocalTime(time) + "\n";
  text += folderLine;
  return text;
}
