#include "model/SettingsSets.h"

#include "commands/GenericParameter.h"
#include "commands/ParameterSet.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>

namespace {

// Above every id of both sets.
constexpr int kLastSettingId = AppSetting::FTPConnectionTimeout;

// The entries are added as the definition tables list them; each helper
// names the entry after its stored value.

void AddInt(ParameterSet& set, int id, const char* name, int value, int minimum, int maximum)
{
  auto parameter = std::make_unique<CIntegerParameter>();
  parameter->SetName(name);
  parameter->SetDefault(value);
  parameter->SetInt(value);
  parameter->SetRange(minimum, maximum);
  set.Add(id, name, std::move(parameter));
}

void AddBool(ParameterSet& set, int id, const char* name, bool value)
{
  auto parameter = std::make_unique<CBooleanParameter>();
  parameter->SetName(name);
  parameter->SetDefault(value);
  parameter->SetBool(value, true);
  set.Add(id, name, std::move(parameter));
}

void AddText(ParameterSet& set, int id, const char* name)
{
  auto parameter = std::make_unique<CStringParameter>();
  parameter->SetName(name);
  set.Add(id, name, std::move(parameter));
}

void AddColor(ParameterSet& set, int id, const char* name, COLORREF value, COLORREF minimum, COLORREF maximum)
{
  auto parameter = std::make_unique<CColorParameter>();
  parameter->SetName(name);
  parameter->SetDefault(value);
  parameter->SetColor(value, true);
  parameter->SetRange(minimum, maximum);
  set.Add(id, name, std::move(parameter));
}

constexpr int kAny = INT_MAX;

// A number stored outside its range (a settings file edited by hand or left
// by another version) is taken as the nearer end of it: the pages can show
// no other, and the runs must do what the pages show. Window placements are
// kept as stored: a desktop of several screens places windows left of or
// above the main one, and no page shows them.
void HoldNumbersInRange(ParameterSet& set, std::initializer_list<int> keptAsStored)
{
  for (int id = 0; id <= kLastSettingId; ++id) {
    if (std::find(keptAsStored.begin(), keptAsStored.end(), id) != keptAsStored.end())
      continue;
    if (auto* number = dynamic_cast<CIntegerParameter*>(set.GetParameter(id)))
      number->HoldInRange();
  }
}

} // namespace

void DefineApplicationSettingsSet(ParameterSet& set)
{
  using namespace AppSetting;
  set.SetName("ApplicationSettings");
  AddInt(set, MainDialogPlacement, "MainDialogPlacement", 0, 0, 0);
  AddText(set, LastOpenedDirectory, "LastOpenedDirectory");
  AddBool(set, AddDirectoryRecursive, "AddDirectoryRecursive", false);
  AddText(set, LastOpenedFileDirectory, "LastOpenedFileDirectory");
  AddText(set, LastSaveAsFileDirectory, "LastSaveAsFileDirectory");
  AddText(set, LastOutputDirectory, "LastOutputDirectory");
  AddText(set, LastGalleryProjectDirectory, "LastGalleryProjectDirectory");
  AddBool(set, NamePrefixSuffixUsage, "NamePrefixSuffixUsage", false);
  // The page offers a prefix (0) and a suffix (1), nothing else.
  AddInt(set, NamePrefixSuffixMode, "NamePrefixSuffixMode", 0, 0, 1);
  AddText(set, NamePrefixSuffix, "NamePrefixSuffix");
  AddBool(set, NameAutoincrementUsage, "NameAutoincrementUsage", false);
  AddInt(set, NameAutoincrementStart, "NameAutoincrementStart", 0, 0, 2048);
  AddInt(set, NamePaddingZeroes, "NamePaddingZeroes", 0, 0, 5);
  AddBool(set, NameIgnoreFilename, "NameIgnoreFilename", false);
  AddBool(set, OverwriteExisting, "OverwriteExisting", false);
  AddInt(set, WindowTop, "WindowTop", 0, 0, kAny);
  AddInt(set, WindowLeft, "WindowLeft", 0, 0, kAny);
  AddInt(set, WindowBottom, "WindowBottom", 0, 0, kAny);
  AddInt(set, WindowRight, "WindowRight", 0, 0, kAny);
  AddBool(set, WindowMaximized, "WindowMaximized", false);
  AddInt(set, ExecutionMode, "ExecutionMode", 2, 0, 2);
  AddInt(set, StartImageMode, "StartImageMode", 1, 0, 3);
  AddInt(set, StylesWndTop, "StylesWndTop", 0, 0, kAny);
  AddInt(set, StylesWndLeft, "StylesWndLeft", 0, 0, kAny);
  AddInt(set, StylesWndRight, "StylesWndRight", 0, 0, kAny);
  AddInt(set, StylesWndBottom, "StylesWndBottom", 0, 0, kAny);
  AddInt(set, MaskWndTop, "MaskWndTop", 0, 0, kAny);
  AddInt(set, MaskWndLeft, "MaskWndLeft", 0, 0, kAny);
  AddInt(set, MaskWndRight, "MaskWndRight", 0, 0, kAny);
  AddInt(set, MaskWndBottom, "MaskWndBottom", 0, 0, kAny);
  AddInt(set, TextureWndTop, "TextureWndTop", 0, 0, kAny);
  AddInt(set, TextureWndLeft, "TextureWndLeft", 0, 0, kAny);
  AddInt(set, TextureWndRight, "TextureWndRight", 0, 0, kAny);
  AddInt(set, TextureWndBottom, "TextureWndBottom", 0, 0, kAny);
  AddText(set, FTPServerAddress, "FTPServerAddress");
  AddInt(set, FTPServerPort, "FTPServerPort", 21, 0, kAny);
  AddText(set, FTPLogin, "FTPLogin");
  AddText(set, FTPPassword, "FTPPassword");
  AddText(set, FTPUploadPath, "FTPUploadPath");
  AddInt(set, FTPConnectionTimeout, "FTPConnectionTimeout", 20000, 0, kAny);
  set.LoadFromRegistry();
  HoldNumbersInRange(set, {WindowTop, WindowLeft, WindowBottom, WindowRight, StylesWndTop, StylesWndLeft,
                           StylesWndRight, StylesWndBottom, MaskWndTop, MaskWndLeft, MaskWndRight, MaskWndBottom,
                           TextureWndTop, TextureWndLeft, TextureWndRight, TextureWndBottom});
}

void DefineWebGallerySettingsSet(ParameterSet& set)
{
  using namespace WebSetting;
  set.SetName("WebGallerySettings");
  AddBool(set, WebConvertImages, "WebConvertImages", false);
  AddBool(set, WebResizeImages, "WebResizeImages", false);
  AddInt(set, WebLargeImageWidth, "WebLargeImageWidth", 800, 1, 8192);
  AddInt(set, WebLargeImageHeight, "WebLargeImageHeight", 600, 1, 8192);
  AddInt(set, WebLargeJPEGQuality, "WebLargeJPEGQuality", 85, 0, 100);
  // The JPEG format codes: standard, optimised, progressive, lossless.
  AddInt(set, WebLargeJPEGFormat, "WebLargeJPEGFormat", 0, 0, 3);
  AddInt(set, WebThumbJPEGQuality, "WebThumbJPEGQuality", 80, 0, 100);
  AddInt(set, WebThumbJPEGFormat, "WebThumbJPEGFormat", 0, 0, 3);
  AddColor(set, WebBackgroundColor, "WebBackgroundColor", 0xFFFFFF, 0, 0xFFFFFF);
  AddBool(set, ShowGalleryAfterGenerate, "ShowGalleryAfterGenerate", true);
  AddText(set, LastOutputWebDir, "LastOutputWebDir");
  set.LoadFromRegistry();
  HoldNumbersInRange(set, {});
}
