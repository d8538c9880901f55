// The program's own preferences: the "ApplicationSettings" and
// "WebGallerySettings" parameter sets, each stored under its own key below
// "Software\Quillix", read once when the model is built and written at exit.
// Windows read and change the values in memory in between, addressing each
// entry by its id below.
#pragma once

class ParameterSet;

namespace AppSetting {
enum : int {
  MainDialogPlacement = 0,
  LastOpenedDirectory = 1,
  AddDirectoryRecursive = 2,
  LastOpenedFileDirectory = 3,
  LastSaveAsFileDirectory = 4,
  LastOutputDirectory = 5,
  LastGalleryProjectDirectory = 6,
  NamePrefixSuffixUsage = 11,
  NamePrefixSuffixMode = 12,
  NamePrefixSuffix = 13,
  NameAutoincrementUsage = 14,
  NameAutoincrementStart = 15,
  NamePaddingZeroes = 16,
  NameIgnoreFilename = 17,
  OverwriteExisting = 18,
  WindowTop = 19,
  WindowLeft = 20,
  WindowBottom = 21,
  WindowRight = 22,
  WindowMaximized = 23,
  ExecutionMode = 24,
  StartImageMode = 25,
  StylesWndTop = 26,
  StylesWndLeft = 27,
  StylesWndRight = 28,
  StylesWndBottom = 29,
  MaskWndTop = 30,
  MaskWndLeft = 31,
  MaskWndRight = 32,
  MaskWndBottom = 33,
  TextureWndTop = 34,
  TextureWndLeft = 35,
  TextureWndRight = 36,
  TextureWndBottom = 37,
  FTPServerAddress = 38,
  FTPServerPort = 39,
  FTPLogin = 40,
  FTPPassword = 41,
  FTPUploadPath = 42,
  FTPConnectionTimeout = 43,
};
} // namespace AppSetting

// There is no id 8.
namespace WebSetting {
enum : int {
  WebConvertImages = 0,
  WebResizeImages = 1,
  WebLargeImageWidth = 2,
  WebLargeImageHeight = 3,
  WebLargeJPEGQuality = 4,
  WebLargeJPEGFormat = 5,
  WebThumbJPEGQuality = 6,
  WebThumbJPEGFormat = 7,
  WebBackgroundColor = 9,
  ShowGalleryAfterGenerate = 10,
  LastOutputWebDir = 11,
};
} // namespace WebSetting

// Names the set, adds every entry with its default (and for numbers its
// range), then loads what the settings store holds: reading stops at the
// first value missing, which keeps its default with every higher id. A
// number read outside its range is taken as the nearer end of it, the value
// the pages show and the runs use; the window placements are kept as stored,
// the number of digits in output names is held only to what can make a file
// name, and a port or time-out that is none takes its default.
void DefineApplicationSettingsSet(ParameterSet& set);
void DefineWebGallerySettingsSet(ParameterSet& set);
