// Output file names of the batch and web-image jobs.
#include "model/OutputNaming.h"

#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

// A parameter the set lacks reads as false.
bool SettingOn(ParameterSet& settings, int id)
{
  bool value = false;
  if (const CGenericParameter* parameter = settings.GetParameter(id))
    parameter->GetBool(&value);
  return value;
}

std::string SettingText(ParameterSet& settings, int id)
{
  std::string value;
  if (const CGenericParameter* parameter = settings.GetParameter(id))
    parameter->GetString(value);
  return value;
}

std::string Lowered(std::string text)
{
  // A plain char may be negative for bytes above 127, which tolower must not be given.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

OutputNameParts MakeSafeOutputNameParts(std::string affix, int padding)
{
  std::replace_if(
      affix.begin(), affix.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
  // The upper bound also keeps the number within the digits buffer of MakeOutputFileName.
  return OutputNameParts{std::move(affix), std::clamp(padding, 0, kLongestNumberPadding)};
}

std::string ApplicationModel::MakeOutputFileName(const std::string& source, const std::string& targetExtension,
                                                 int index, bool keepName)
{
  const std::size_t dot = source.rfind('.');
  const std::string sourceExtension = dot == std::string::npos ? source : source.substr(dot);
  const std::string lower = Lowered(sourceExtension);

  std::string extension = targetExtension;
  // The source's own spelling wins when it means the same format: "A.JPG" stays ".JPG" for the
  // target ".jpg", and the two tests below do the same for ".jpeg" or ".tiff". Only the source is
  // lowered, so the target has to come in lower case.
  if (lower == extension)
    extension = sourceExtension;
  if (extension == ".jpg" && (lower == ".jpeg" || lower == ".jif" || lower == ".jpe"))
    extension = sourceExtension;
  if (extension == ".tif" && lower == ".tiff")
    extension = sourceExtension;

  const std::string stem = dot == std::string::npos ? std::string() : source.substr(0, dot);
  // The stem still holds the folder, and none of the naming settings apply.
  if (keepName)
    return stem + extension;

  // Only '/' separates folders here: a backslash is part of the name.
  const std::size_t separator = stem.rfind('/');
  const std::string folder = separator == std::string::npos ? std::string() : stem.substr(0, separator + 1);
  std::string name = separator == std::string::npos ? stem : stem.substr(separator + 1);

  ParameterSet& settings = applicationSettings_;
  const bool affixOn = SettingOn(settings, AppSetting::NamePrefixSuffixUsage);
  const bool numberOn = SettingOn(settings, AppSetting::NameAutoincrementUsage);
  const bool ignoreName = SettingOn(settings, AppSetting::NameIgnoreFilename);
  const int mode = settings.GetIntAt(AppSetting::NamePrefixSuffixMode);
  const OutputNameParts parts = MakeSafeOutputNameParts(SettingText(settings, AppSetting::NamePrefixSuffix),
                                                        settings.GetIntAt(AppSetting::NamePaddingZeroes));

  // Without numbering the name is kept despite the setting, or files of one folder would all get
  // the same name.
  if (ignoreName && numberOn)
    name.clear();
  if (affixOn) {
    if (mode == 0)
      name = parts.affix + name;
    else if (mode == 1)
      name += parts.affix;
  }
  if (numberOn) {
    int padding = parts.padding;
    // With precision 0 printf writes no digits for the value 0, which could leave the file without
    // a name; one digit is the least here.
    if (name.empty())
      padding = std::max(padding, 1);
    // Without padding the first file goes unnumbered: from start 1, "a" stays "a" at index 0 and
    // becomes "a2" at index 1.
    if (padding != 0 || index != 0) {
      // Widened before adding, so a large start value cannot overflow int.
      const long long number = static_cast<long long>(settings.GetIntAt(AppSetting::NameAutoincrementStart)) + index;
      char digits[kLongestNumberPadding + 24];
      std::snprintf(digits, sizeof digits, "%.*lld", padding, number);
      // When the number replaces the name, it goes on the inner side of the affix: "trip" and 005
      // give "trip005" as a prefix (mode 0) and "005trip" as a suffix (mode 1).
      if (!ignoreName)
        name += digits;
      else if (mode == 0)
        name += digits;
      else if (mode == 1)
        name = digits + name;
    }
  }
  return folder + name + extension;
}

// True only when `name` had to change. Names are compared exactly, case included, and `used` is
// left as it is, so recording the result is up to the caller. With "a.jpg" and "a(1).jpg" used,
// "a.jpg" becomes "a(2).jpg".
bool ApplicationModel::MakeUniqueFileName(const std::set<std::string>& used, std::string& name)
{
  if (!used.contains(name))
    return false;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? std::string() : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? name : name.substr(dot);
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = stem + "(" + std::to_string(n) + ")" + extension;
    if (!used.contains(candidate)) {
      name = std::move(candidate);
      return true;
    }
  }
}
