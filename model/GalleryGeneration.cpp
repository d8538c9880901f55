#include "model/GalleryGeneration.h"

#include "model/ApplicationModel.h"
#include "model/FileHelpers.h"
#include "platform/afx/AfxMessageBox.h"
#include "resources/ResourceIds.h"
#include "template/ScriptErrorDialog.h"
#include "template/TemplateScriptHost.h"
#include "web/WebFunctions.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <sys/stat.h>

namespace {

constexpr std::uint32_t kErrTemplateFailure = 217;

void TellCannotCopy(const std::string& source)
{
  std::string text = LoadTemplateString(IDS_CANNOT_COPY_FILE);
  const std::size_t slot = text.find("%s");
  if (slot != std::string::npos)
    text.replace(slot, 2, source);
  AfxMessageBox(text.c_str());
}

bool HasWildcard(const std::string& path)
{
  return path.find_first_of("*?") != std::string::npos;
}

double LargestOf(const std::vector<int>& values)
{
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

} // namespace

ErrorResult CopyTemplateFiles(const TemplateFileMap& files, const std::string& outputFolder)
{
  for (const auto& [source, destination] : files) {
    // Descriptions drop such entries as they load; the gallery folder is
    // guarded here all the same, whatever filled the list.
    if (destination.empty() || !StaysInside(destination)) {
      TellCannotCopy(source);
      continue;
    }
    ErrorResult copied = CopyFilesMatching(source, outputFolder + destination);
    if (HasWildcard(source)) {
      // Handed on as it came, still to be examined by the caller.
      if (copied.Peek())
        return copied;
    } else if (copied.GetCode() == kErrFileOpen) {
      TellCannotCopy(source);
    }
  }
  return {};
}

void CreateTemplateFolders(const std::vector<std::string>& directories, const std::string& outputFolder)
{
  for (const std::string& directory : directories) {
    if (directory.empty() || !StaysInside(directory)) {
      TellCannotCopy(directory);
      continue;
    }
    // A folder that cannot be made shows when something is written into it.
    ::mkdir((outputFolder + directory).c_str(), 0777);
  }
}

ErrorResult ApplicationModel::GenerateGallery(const GalleryGenerationRequest& request)
{
  if (!HasTemplates()) {
    AfxMessageBox(IDS_NO_TEMPLATES);
    return ErrorResult(kErrTemplateFailure);
  }
  TemplateDescription* description = GetTemplate(request.templateIndex);
  if (!description)
    return ErrorResult(kErrTemplateFailure);

  TemplateScriptHost host;
  host.InitScriptRun();

  // The variables in the order the templates were written against.
  host.SetStringArrayVariable(thumbnailNames_, "__thumb_name$");
  host.SetStringVariable(GetThumbsFolderName(), "__thumb_dir$");
  host.SetStringArrayVariable(imageNames_, "__image_name$");
  host.SetStringArrayVariable(imageTitles_, "__image_title$");
  host.SetStringVariable(GetImagesFolderName(), "__image_dir$");
  host.SetNumberVariable(static_cast<double>(thumbnailNames_.size()), "__image_count");
  host.SetStringVariable(GetMiscFolderName(), "__misc_dir$");
  host.SetIntegerArrayVariable(imageWidths_, "__image_width");
  host.SetIntegerArrayVariable(imageHeights_, "__image_height");
  host.SetIntegerArrayVariable(thumbnailWidths_, "__thumb_width");
  host.SetIntegerArrayVariable(thumbnailHeights_, "__thumb_height");
  host.SetDateArrayVariable(creationTimes_, "__creation_date$");
  host.SetTimeArrayVariable(creationTimes_, "__creation_time$");
  // A single web image never comes near 2 GiB, but the gallery's total may:
  // it is summed in 64 bits and handed over as a number, exact to 2^53.
  const std::vector<std::uint64_t> fileSizes = GetImageFileSizes();
  std::vector<std::int32_t> sizes;
  sizes.reserve(fileSizes.size());
  std::uint64_t total = 0;
  for (const std::uint64_t bytes : fileSizes) {
    sizes.push_back(
        static_cast<std::int32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::int32_t>::max())));
    total += bytes;
  }
  host.SetIntegerArrayVariable(sizes, "__image_filesize");
  host.SetNumberVariable(LargestOf(imageWidths_), "__max_image_width");
  host.SetNumberVariable(LargestOf(imageHeights_), "__max_image_height");
  host.SetNumberVariable(LargestOf(thumbnailWidths_), "__max_thumb_width");
  host.SetNumberVariable(LargestOf(thumbnailHeights_), "__max_thumb_height");
  host.SetNumberVariable(static_cast<double>(total), "__gallery_filesize");
  const std::string charset = GetWebCharset();
  host.SetStringVariable(charset.empty() ? "iso-8859-1" : charset, "__charset$");
  for (const auto& [name, parameter] : description->GetParameters()) {
    if (const auto* number = dynamic_cast<const TemplateIntegerParameter*>(parameter.get()))
      host.SetNumberVariable(number->value, number->scriptVariable);
    else if (const auto* text = dynamic_cast<const TemplateStringParameter*>(parameter.get()))
      host.SetStringVariable(text->value, text->scriptVariable);
  }

  if (ErrorResult copied = CopyTemplateFiles(description->GetFiles(), request.outputFolder); copied.Peek())
    return copied;
  if (description->GetCssCount() > 0) {
    if (ErrorResult copied = CopyTemplateFiles(description->GetCurrentCss()->files, request.outputFolder);
        copied.Peek())
      return copied;
  }
  CreateTemplateFolders(description->GetDirectories(), request.outputFolder);

  if (!host.AppendScriptFile(description->GetScriptFile()).Is(kErrSuccess)) {
    AfxMessageBox((LoadTemplateString(IDS_CANNOT_READ_SCRIPT) + description->GetScriptFile()).c_str());
    return ErrorResult(kErrTemplateFailure);
  }
  host.SetDefaultOutputFileName(request.defaultOutputFileName);
  host.SetOutputFolder(request.outputFolder);

  if (!host.RunTemplateScript().Is(kErrSuccess)) {
    ScriptErrorDialog dialog;
    dialog.errorText = FormatScriptErrorText(host);
    dialog.lineText = host.GetLineText();
    dialog.program = host.GetProgram();
    dialog.DoModal();
    return ErrorResult(kErrTemplateFailure);
  }
  ErrorResult written = host.WriteOutputFiles();
  if (!written.Is(kErrSuccess)) {
    std::string text = "Executing template error: ";
    if (written.Is(kErrFileCreate))
      text += "can't create file:\n" + host.GetFailedFileName();
    AfxMessageBox(text.c_str());
    return ErrorResult(kErrTemplateFailure);
  }
  return {};
}
