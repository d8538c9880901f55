#include "model/SettingsSets.h"

#include "commands/GenericParameter.h"
#include "commands/ParameterSet.h"
#include "model/OutputNaming.h"

#include <climits>
#include <memory>

namespace {

// The entries are added as the definition tables list them; each helper
// names the entry after its stored value.

CIntegerParameter& AddInt(ParameterSet& set, int id, const char* name, int value, int minimum, int maximum)
{
  auto parameter = std::make_unique<CIntegerParameter>();
  CIntegerParameter& added = *parameter;
  parameter->SetName(name);
  parameter->SetDefault(value);
  parameter->SetInt(value);
  parameter->SetRange(minimum, maximum);
  set.Add(id, name, std::move(parameter));
  return added;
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

// Numbers stored outside their ranges (a settings file edited by hand or left
// by another version) are held in them as they are read: the pages can show
// no other value, and the runs must do what the pages show.
//
// A window placement is kept as stored: a desktop of several screens places
// windows left of or above the main one, and no page shows it.
void AddPlacement(ParameterSet& set, int id, const char* name)
{
  AddInt(set, id, name, 0, 0, kAny).SetHeldRange(INT_MIN, INT_MAX);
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
  // The page offers up to 5 digits, and limits a number stored beyond that
  // once it is shown; the runs take any number that can make a file name.
  AddInt(set, NamePaddingZeroes, "NamePaddingZeroes", 0, 0, 5).SetHeldRange(0, kLongestNumberPadding);
  AddBool(set, NameIgnoreFilename, "NameIgnoreFilename", false);
  AddBool(set, OverwriteExisting, "OverwriteExisting", false);
  AddPlacement(set, WindowTop, "WindowTop");
  AddPlacement(set, WindowLeft, "WindowLeft");
  AddPlacement(set, WindowBottom, "WindowBottom");
  AddPlacement(set, WindowRight, "WindowRight");
  AddBool(set, WindowMaximized, "WindowMaximized", false);
  AddInt(set, ExecutionMode, "ExecutionMode", 2, 0, 2);
  AddInt(set, StartImageMode, "StartImageMode", 1, 0, 3);
  AddPlacement(set, StylesWndTop, "StylesWndTop");
  AddPlacement(set, StylesWndLeft, "StylesWndLeft");
  AddPlacement(set, StylesWndRight, "StylesWndRight");
  AddPlacement(set, StylesWndBottom, "StylesWndBottom");
  AddPlacement(set, MaskWndTop, "MaskWndTop");
  AddPlacement(set, MaskWndLeft, "MaskWndLeft");
  AddPlacement(set, MaskWndRight, "MaskWndRight");
  AddPlacement(set, MaskWndBottom, "MaskWndBottom");
  AddPlacement(set, TextureWndTop, "TextureWndTop");
  AddPlacement(set, TextureWndLeft, "TextureWndLeft");
  AddPlacement(set, TextureWndRight, "TextureWndRight");
  AddPlacement(set, TextureWndBottom, "TextureWndBottom");
  AddText(set, FTPServerAddress, "FTPServerAddress");
  // The upload dialog takes a port from 0 to 65535. A stored number beyond
  // that names no port, and the standard one is a better guess than either
  // end.
  AddInt(set, FTPServerPort, "FTPServerPort", 21, 0, 65535)
      .SetHeldRange(0, 65535, CIntegerParameter::Outside::kDefault);
  AddText(set, FTPLogin, "FTPLogin");
  AddText(set, FTPPassword, "FTPPassword");
  AddText(set, FTPUploadPath, "FTPUploadPath");
  // Milliseconds; a negative number is what a program that stores -1 for
  // "not set" leaves, and reads as the default.
  AddInt(set, FTPConnectionTimeout, "FTPConnectionTimeout", 20000, 0, kAny)
      .SetHeldRange(0, kAny, CIntegerParameter::Outside::kDefault);
  set.LoadFromRegistry();
  set.HoldIntegersInRange();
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
  set.HoldIntegersInRange();
}
