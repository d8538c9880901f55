#include "model/GalleryGeneration.h"

#include "model/ApplicationModel.h"
#include "model/FileHelpers.h"
#include "model/JobReportText.h"
#include "model/MessageText.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/base/FileUtil.h"
#include "resources/ResourceIds.h"
#include "template/ScriptErrorDialog.h"
#include "template/TemplateScriptHost.h"
#include "web/WebFunctions.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kErrTemplateFailure = 217;

void TellCannotCopy(const std::string& source)
{
  AfxMessageBox(FormatString(IDS_CANNOT_COPY_FILE, {source}).c_str());
}

bool HasWildcard(const std::string& path)
{
  return path.find_first_of("*?") != std::string::npos;
}

double LargestOf(const std::vector<int>& values)
{
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

bool Recorded(const std::vector<int>& sizes, std::size_t i)
{
  return i < sizes.size() && sizes[i] > 0;
}

template <typename T> T At(const std::vector<T>& values, std::size_t i)
{
  return i < values.size() ? values[i] : T();
}

std::string FileNameOf(const std::string& path)
{
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the script is given of the last run: the pictures both jobs wrote,
// so that no page links a file that is not there, and the rest as the user
// knows them, with their reasons.
struct MadePictures {
  std::vector<std::string> thumbNames, imageNames, imageTitles;
  std::vector<int> imageWidths, imageHeights, thumbWidths, thumbHeights;
  std::vector<std::time_t> creationTimes;
  std::vector<std::uint64_t> fileSizes;
  std::vector<MissingPicture> failed;
  // The files the jobs meant to write for those, inside the gallery folder.
  std::vector<std::string> leftOutFiles;
  // Pictures in the pages that lack something (JobReport::Note).
  std::vector<JobReport::Note> notes;
  std::size_t total = 0;
};

// Each of the run's pictures as the user knows it, and why it is missing:
// the thumbnail run's reason, else the web-image run's; a picture neither
// run reached or told of has a reason all the same.
std::vector<MissingPicture> MissingReasons(ApplicationModel& model)
{
  const std::size_t count = model.GetThumbnailNames().size();
  std::vector<MissingPicture> pictures(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string source = At(model.GetImageSources(), i);
    pictures[i].name = !source.empty() ? FileNameOf(source) : At(model.GetImageNames(), i);
    if (pictures[i].name.empty())
      pictures[i].name = model.GetThumbnailNames()[i];
  }
  // Reports whose jobs are not the gallery's pictures say nothing of them.
  std::vector<const JobReport*> reports;
  for (const JobReport* report : {&model.GetBatchReport(), &model.GetWebImageReport()}) {
    if (report->GetJobCount() == count)
      reports.push_back(report);
  }
  if (!reports.empty()) {
    const std::vector<std::string>& names = reports.front()->GetNames();
    for (std::size_t i = 0; i < count; ++i) {
      if (!names[i].empty())
        pictures[i].name = names[i];
    }
  }
  // The thumbnail run goes first: its reason is the one that stays.
  for (const JobReport* report : reports) {
    const std::string untried = report->HasStopped() ? LoadTemplateString(IDS_PICTURE_NOT_TRIED) : std::string();
    for (const JobReport::Failure& failure : report->GetFailures()) {
      std::string& reason = pictures[failure.job].reason;
      if (reason.empty())
        reason = failure.noted ? DescribeJobFailure(failure) : untried;
    }
  }
  for (MissingPicture& picture : pictures) {
    if (picture.reason.empty())
      picture.reason = LoadTemplateString(IDS_PICTURE_NOT_MADE);
  }
  return pictures;
}

MadePictures SelectMadePictures(ApplicationModel& model)
{
  MadePictures made;
  const std::vector<std::uint64_t> fileSizes = model.GetImageFileSizes();
  const std::vector<std::string>& thumbNames = model.GetThumbnailNames();
  made.total = thumbNames.size();
  std::vector<bool> inPages(thumbNames.size(), false);
  std::vector<MissingPicture> reasons;
  for (std::size_t i = 0; i < thumbNames.size(); ++i) {
    if (!Recorded(model.GetThumbnailWidths(), i) || !Recorded(model.GetThumbnailHeights(), i) ||
        !Recorded(model.GetImageWidths(), i) || !Recorded(model.GetImageHeights(), i)) {
      if (reasons.empty())
        reasons = MissingReasons(model);
      made.failed.push_back(reasons[i]);
      made.leftOutFiles.push_back(model.GetThumbsFolderName() + thumbNames[i]);
      if (i < model.GetImageNames().size())
        made.leftOutFiles.push_back(model.GetImagesFolderName() + model.GetImageNames()[i]);
      continue;
    }
    inPages[i] = true;
    made.thumbNames.push_back(thumbNames[i]);
    made.imageNames.push_back(At(model.GetImageNames(), i));
    made.imageTitles.push_back(At(model.GetImageTitles(), i));
    made.imageWidths.push_back(model.GetImageWidths()[i]);
    made.imageHeights.push_back(model.GetImageHeights()[i]);
    made.thumbWidths.push_back(model.GetThumbnailWidths()[i]);
    made.thumbHeights.push_back(model.GetThumbnailHeights()[i]);
    made.creationTimes.push_back(At(model.GetCreationTimes(), i));
    made.fileSizes.push_back(At(fileSizes, i));
  }
  // The thumbnail run read each photo; what it told of one in the pages
  // holds for its large image too.
  const JobReport& thumbnails = model.GetBatchReport();
  if (thumbnails.GetJobCount() == made.total) {
    for (JobReport::Note& note : thumbnails.GetNotes()) {
      if (note.job < inPages.size() && inPages[note.job])
        made.notes.push_back(std::move(note));
    }
  }
  return made;
}

// A picture left out of the pages leaves nothing of this run in the
// gallery's folders either: whatever a job wrote under its name (a file
// copied as it was and then found to be no picture, the thumbnail of one
// whose large image failed) would otherwise be uploaded with the gallery.
// A file of that name the runs did not write is someone else's (the user's
// own picture, an earlier gallery's, kept when the cleaning was declined):
// it stays, and is returned to be told.
std::vector<std::string> RemoveLeftOutFiles(const ApplicationModel& model, const std::vector<std::string>& files,
                                            const std::string& outputFolder)
{
  std::vector<std::string> kept;
  for (const std::string& file : files) {
    if (!StaysInside(file))
      continue;
    const std::string path = outputFolder + file;
    if (model.LastRunsChanged(path))
      ::unlink(path.c_str());
    else if (StampOf(path).present)
      kept.push_back(file);
  }
  return kept;
}

// The files kept in the pictures' places, the first `shown` one a line.
std::string ListKeptFiles(const std::vector<std::string>& kept, std::size_t shown)
{
  return LoadTemplateString(kept.size() == 1 ? IDS_GALLERY_FILE_KEPT : IDS_GALLERY_FILES_KEPT) + '\n' +
         ListLines(kept, shown);
}

// Tells the user which pictures the gallery lacks, the files of theirs kept
// where those would have gone, then `notes` (the pictures in it made with
// something missing); the result names them all.
ErrorResult TellPicturesLeftOut(const std::vector<MissingPicture>& failed, std::size_t total,
                                const std::vector<std::string>& kept, std::string notes)
{
  if (!notes.empty())
    notes.insert(0, "\n\n");
  const std::size_t count = total - std::min(total, failed.size());
  std::string heading;
  if (total == 1 && count == 0) {
    heading = LoadTemplateString(IDS_GALLERY_THE_PICTURE_LEFT_OUT);
  } else {
    heading = count > 0
                  ? FormatString(count == 1 ? IDS_GALLERY_PICTURE_MADE : IDS_GALLERY_PICTURES_MADE, {count, total})
                  : FormatString(IDS_GALLERY_NO_PICTURE_MADE, {total});
    heading += '\n' + LoadTemplateString(failed.size() == 1 ? IDS_GALLERY_ONE_LEFT_OUT : IDS_GALLERY_LEFT_OUT);
  }
  heading += "\n\n";
  std::string shown = heading + ListMissingPictures(failed);
  std::string whole = heading + ListMissingPictures(failed, failed.size());
  if (!kept.empty()) {
    shown += "\n\n" + ListKeptFiles(kept, kJobFailuresShown);
    whole += "\n\n" + ListKeptFiles(kept, kept.size());
  }
  AfxMessageBox((shown + notes).c_str(), MB_OK | MB_ICONWARNING);
  CBException failure(kErrPicturesLeftOut);
  failure.SetMessage((whole + notes).c_str());
  return ErrorResult::FromException(failure);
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

  const MadePictures made = SelectMadePictures(*this);
  const std::vector<std::string> kept = RemoveLeftOutFiles(*this, made.leftOutFiles, request.outputFolder);
  // The variables in the order the templates were written against.
  host.SetStringArrayVariable(made.thumbNames, "__thumb_name$");
  host.SetStringVariable(GetThumbsFolderName(), "__thumb_dir$");
  host.SetStringArrayVariable(made.imageNames, "__image_name$");
  host.SetStringArrayVariable(made.imageTitles, "__image_title$");
  host.SetStringVariable(GetImagesFolderName(), "__image_dir$");
  host.SetNumberVariable(static_cast<double>(made.thumbNames.size()), "__image_count");
  host.SetStringVariable(GetMiscFolderName(), "__misc_dir$");
  host.SetIntegerArrayVariable(made.imageWidths, "__image_width");
  host.SetIntegerArrayVariable(made.imageHeights, "__image_height");
  host.SetIntegerArrayVariable(made.thumbWidths, "__thumb_width");
  host.SetIntegerArrayVariable(made.thumbHeights, "__thumb_height");
  host.SetDateArrayVariable(made.creationTimes, "__creation_date$");
  host.SetTimeArrayVariable(made.creationTimes, "__creation_time$");
  // A single web image never comes near 2 GiB, but the gallery's total may:
  // it is summed in 64 bits and handed over as a number, exact to 2^53.
  std::vector<std::int32_t> sizes;
  sizes.reserve(made.fileSizes.size());
  std::uint64_t total = 0;
  for (const std::uint64_t bytes : made.fileSizes) {
    sizes.push_back(
        static_cast<std::int32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::int32_t>::max())));
    total += bytes;
  }
  host.SetIntegerArrayVariable(sizes, "__image_filesize");
  host.SetNumberVariable(LargestOf(made.imageWidths), "__max_image_width");
  host.SetNumberVariable(LargestOf(made.imageHeights), "__max_image_height");
  host.SetNumberVariable(LargestOf(made.thumbWidths), "__max_thumb_width");
  host.SetNumberVariable(LargestOf(made.thumbHeights), "__max_thumb_height");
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
    if (written.Is(kErrFileCreate)) {
      text += "can't create file:\n" + host.GetFailedFileName();
      if (host.GetFailedFileError() != 0)
        text += ": " + DescribeFileError(host.GetFailedFileError());
    }
    AfxMessageBox(text.c_str());
    return ErrorResult(kErrTemplateFailure);
  }
  std::string notes = ListJobNotes(made.notes, LoadTemplateString(IDS_RUN_MADE));
  if (!made.failed.empty())
    return TellPicturesLeftOut(made.failed, made.total, kept, std::move(notes));
  if (!notes.empty())
    AfxMessageBox(notes.c_str(), MB_OK | MB_ICONWARNING);
  return {};
}
