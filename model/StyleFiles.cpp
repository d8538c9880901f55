/*
 * Finds the picture files a processing style would use, tries to read each one and puts the
 * failures into words. FindUnreadableStyleFiles asks StyleFileInUse for the path of the marker,
 * texture and mask in turn, skips the empty ones and hands the rest to TryReadImageFile. Failures
 * come back as records of codes, and text from the string resources is chosen only when
 * DescribeStyleFileProblems is called on them. The loader's error and refusal are kept outside the
 * functions here, so they are cleared before a load and copied right after it.
 */
#include "model/StyleFiles.h"

#include "commands/CommandParameters.h"
#include "commands/FileListUtilities.h"
#include "commands/FrameCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ProcessingStyle.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegSections.h"
#include "platform/base/FileUtil.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"

#include <cerrno>
#include <new>

#include <sys/stat.h>

// Code 0 in the result means the picture was read. With `mustBeWhole` false, a damaged picture
// that still gave pixels also returns 0, and its damage is not reported.
ImageFileFailure TryReadImageFile(const std::string& path, bool mustBeWhole)
{
  ImageFileFailure failure;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    failure.code = kErrFileOpen;
    failure.error = errno;
    return failure;
  }
  if (S_ISDIR(st.st_mode)) {
    failure.code = kErrFileOpen;
    failure.error = EISDIR;
    return failure;
  }
  // Checked before anything is opened, since opening a named pipe, for one, can block until a
  // writer appears.
  if (!S_ISREG(st.st_mode)) {
    failure.code = kErrFileOpen;
    failure.notRegular = true;
    return failure;
  }
  // Without this reset, a failure that sets neither value would be reported with the reason left
  // by an earlier file.
  SetLastFileError(0);
  SetLastImageRefusal(kRefusalNone);
  Image picture;
  ImageFileInfo info;
  int code = 0;
  try {
    code = LoadImageFile(nullptr, path, picture, &info, false, 0);
  } catch (const CBException& e) {
    // An exception carrying code 0 would otherwise pass for success.
    code = static_cast<int>(e.GetCode() != 0 ? e.GetCode() : std::uint32_t{kErrInvalidArgument});
  } catch (const std::bad_alloc&) {
    code = static_cast<int>(kErrOutOfMemory);
  }
  if (code == 0 && !picture.HasPixels())
    code = static_cast<int>(kErrInvalidArgument);
  if (code == 0 && mustBeWhole && info.damage != kDamageNone) {
    failure.code = kErrInvalidArgument;
    failure.damage = info.damage;
    return failure;
  }
  if (code != 0) {
    failure.code = static_cast<std::uint32_t>(code);
    failure.error = GetLastFileError();
    failure.refusal = GetLastImageRefusal();
  }
  return failure;
}

std::string DescribeImageDamage(int damage)
{
  switch (damage) {
  case kDamageNone:
    return {};
  case kDamageTruncated:
    return LoadTemplateString(IDS_PICTURE_END_MISSING);
  default:
    return LoadTemplateString(IDS_PICTURE_DAMAGED);
  }
}

// The order matters: damage is recorded with kErrInvalidArgument as its code, so testing the code
// first would call a truncated picture an unknown format. A directory carries EISDIR and is
// described as a file error.
std::string DescribeImageFileFailure(const ImageFileFailure& failure)
{
  if (failure.notRegular)
    return LoadTemplateString(IDS_NOT_A_REGULAR_FILE);
  if (failure.error != 0)
    return DescribeFileError(failure.error);
  if (failure.damage != kDamageNone)
    return DescribeImageDamage(failure.damage);
  switch (failure.refusal) {
  case kRefusalPng16Bit:
    return LoadTemplateString(IDS_PNG_16_BIT_NOT_READ);
  case kRefusalPngDepth:
    return LoadTemplateString(IDS_PNG_DEPTH_NOT_READ);
  default:
    break;
  }
  switch (failure.code) {
  case kErrInvalidArgument:
    return LoadTemplateString(IDS_NOT_A_KNOWN_PICTURE);
  case kErrOutOfMemory:
    return LoadTemplateString(IDS_PICTURE_TOO_LARGE);
  default:
    return LoadTemplateString(IDS_PICTURE_DAMAGED);
  }
}

bool MustBeReadWhole(StyleFile file)
{
  return file != StyleFile::kMarker;
}

// An empty result means there is nothing to check: the style lacks the command, the option is off,
// or no path is stored. A missing frame mode counts as bevel, so its texture is ignored.
std::string StyleFileInUse(const ProcessingStyle& style, StyleFile file, const std::string& programFolder)
{
  const char* command = file == StyleFile::kMarker ? "MarkerCommand" : "FrameCommand";
  const ParameterSet* set = style.Find(command);
  if (!set)
    return {};
  std::string stored;
  switch (file) {
  case StyleFile::kMarker:
    if (ReadBoolParameter(*set, MarkerCommand::kEnableMarker, false))
      stored = ReadStringParameter(*set, MarkerCommand::kMarkerFilePath);
    break;
  case StyleFile::kTexture:
    // Only the styled frame paints a texture.
    if (ReadIntParameter(*set, FrameCommand::kMode, FrameCommand::kModeBevel) == FrameCommand::kModeStyled)
      stored = ReadStringParameter(*set, FrameCommand::kTextureName);
    break;
  case StyleFile::kMask:
    if (ReadBoolParameter(*set, FrameCommand::kEnableMask, false))
      stored = ReadStringParameter(*set, FrameCommand::kMaskPathName);
    break;
  }
  if (stored.empty())
    return {};
  return ExpandAppPath(programFolder, stored);
}

std::vector<StyleFileProblem> FindUnreadableStyleFiles(const ProcessingStyle& style, const std::string& programFolder)
{
  std::vector<StyleFileProblem> problems;
  for (const StyleFile file : {StyleFile::kMarker, StyleFile::kTexture, StyleFile::kMask}) {
    const std::string path = StyleFileInUse(style, file, programFolder);
    if (path.empty())
      continue;
    const ImageFileFailure failure = TryReadImageFile(path, MustBeReadWhole(file));
    if (failure.code != 0)
      problems.push_back({file, path, failure});
  }
  return problems;
}

// Two problems give two lines with one line break between them and none at the end; no problems
// give an empty string.
std::string DescribeStyleFileProblems(const std::vector<StyleFileProblem>& problems)
{
  std::string text;
  for (const StyleFileProblem& problem : problems) {
    if (!text.empty())
      text += '\n';
    const unsigned role = problem.file == StyleFile::kMarker    ? IDS_MARKER_PICTURE
                          : problem.file == StyleFile::kTexture ? IDS_TEXTURE_PICTURE
                                                                : IDS_MASK_PICTURE;
    text += LoadTemplateString(role) + " " + problem.path + ": " + DescribeImageFileFailure(problem.failure);
  }
  return text;
}
