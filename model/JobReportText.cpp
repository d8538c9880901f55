#include "model/JobReportText.h"

#include "imaging/core/ImageFile.h"
#include "model/MessageText.h"
#include "model/StyleFiles.h"
#include "platform/base/FileUtil.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"

#include <cerrno>

std::string DescribeJobFailure(const JobReport::Failure& failure)
{
  if (!failure.reading)
    return WithoutCapital(failure.error != 0 ? DescribeFileError(failure.error)
                                             : LoadTemplateString(IDS_PICTURE_NOT_WRITTEN));
  // A step that found nothing read to go on with, with no reason of its own.
  if (failure.code == 0 && failure.error == 0)
    return LoadTemplateString(IDS_PICTURE_NOT_READ);
  ImageFileFailure why;
  why.code = failure.code;
  why.error = failure.error;
  return WithoutCapital(DescribeImageFileFailure(why));
}

std::string ListMissingPictures(const std::vector<MissingPicture>& pictures, std::size_t shown)
{
  std::string text;
  for (std::size_t i = 0; i < pictures.size() && i < shown; ++i) {
    if (!text.empty())
      text += '\n';
    text += pictures[i].name + ": " + pictures[i].reason;
  }
  if (pictures.size() > shown)
    text += '\n' + FormatString(IDS_RUN_MORE_NOT_WRITTEN, {pictures.size() - shown});
  return text;
}

std::string ListJobFailures(const std::vector<JobReport::Failure>& failures)
{
  std::vector<MissingPicture> pictures;
  pictures.reserve(failures.size());
  for (const JobReport::Failure& failure : failures)
    pictures.push_back({failure.name, DescribeJobFailure(failure)});
  return ListMissingPictures(pictures);
}

std::string WithDamageNote(const std::string& line, int damage)
{
  if (damage == kDamageNone)
    return line;
  // The line is as narrow as the preview: the note is a word or two.
  return line + " " + LoadTemplateString(damage == kDamageTruncated ? IDS_PREVIEW_FILE_CUT_SHORT : IDS_PREVIEW_FILE_DAMAGED);
}

std::string DescribeJobNote(const JobReport::Note& note)
{
  std::string text = WithoutCapital(DescribeImageDamage(note.damage));
  for (const JobReport::LeftOut& leftOut : note.leftOut) {
    if (!text.empty())
      text += "; ";
    const unsigned role = leftOut.picture == JobReport::StylePicture::kMask ? IDS_MASK_PICTURE : IDS_TEXTURE_PICTURE;
    text += FormatString(IDS_STYLE_PICTURE_LEFT_OUT, {WithoutCapital(LoadTemplateString(role)), leftOut.path});
  }
  return text;
}

std::string ListJobNotes(const std::vector<JobReport::Note>& notes, const std::string& made)
{
  if (notes.empty())
    return {};
  std::vector<MissingPicture> pictures;
  pictures.reserve(notes.size());
  for (const JobReport::Note& note : notes)
    pictures.push_back({note.name, DescribeJobNote(note)});
  return FormatString(IDS_RUN_MADE_NOT_WHOLE, {made}) + "\n\n" + ListMissingPictures(pictures);
}

namespace {

// The run's pictures not made, under their heading; empty when none.
std::string DescribeJobFailures(const JobReport& report, const std::string& made)
{
  std::vector<JobReport::Failure> failures = report.GetFailures();
  if (failures.empty())
    return {};
  const std::size_t total = report.GetJobCount();
  const std::size_t notTried = report.GetNotTriedCount();
  // A run stopped at its last picture lost nothing by it: its end reads as
  // any other run's.
  if (notTried > 0) {
    const int stop = report.GetStopError();
    std::string heading = FormatString(stop == ENOSPC || stop == EDQUOT ? IDS_RUN_STOPPED_NO_ROOM : IDS_RUN_STOPPED,
                                       {DescribeFileError(stop)});
    const std::size_t written = report.GetWrittenCount();
    if (written == 0) {
      heading += '\n' + FormatString(notTried == 1 ? IDS_RUN_ONE_NOT_TRIED : IDS_RUN_NOT_TRIED, {notTried, total});
    } else {
      const unsigned counted = written == 1
                                   ? (notTried == 1 ? IDS_RUN_ONE_WRITTEN_ONE_NOT_TRIED : IDS_RUN_ONE_WRITTEN_NOT_TRIED)
                                   : (notTried == 1 ? IDS_RUN_WRITTEN_ONE_NOT_TRIED : IDS_RUN_WRITTEN_NOT_TRIED);
      heading += '\n' + FormatString(counted, {written, total, made, notTried});
    }
    // In the run's order: those tried with their reasons, the rest as not
    // tried.
    std::vector<MissingPicture> pictures;
    pictures.reserve(failures.size());
    const std::string untried = LoadTemplateString(IDS_PICTURE_NOT_TRIED);
    for (const JobReport::Failure& failure : failures)
      pictures.push_back({failure.name, failure.noted ? DescribeJobFailure(failure) : untried});
    return heading + "\n\n" + ListMissingPictures(pictures);
  }
  const std::size_t written = total - failures.size();
  std::string heading;
  if (written > 0)
    heading = FormatString(written == 1 ? IDS_RUN_PICTURE_WRITTEN : IDS_RUN_PICTURES_WRITTEN, {written, total, made});
  else if (total == 1)
    heading = FormatString(IDS_RUN_PICTURE_NOT_WRITTEN, {made});
  else
    heading = FormatString(IDS_RUN_NO_PICTURE_WRITTEN, {total, made});
  return heading + "\n\n" + ListJobFailures(failures);
}

} // namespace

std::string DescribeJobReport(const JobReport& report, JobOutput output)
{
  const std::string made =
      LoadTemplateString(output == JobOutput::Mailed ? IDS_RUN_PREPARED_FOR_MAIL : IDS_RUN_WRITTEN);
  const std::string notes = ListJobNotes(report.GetNotes(), made);
  std::string text = DescribeJobFailures(report, made);
  if (!text.empty() && !notes.empty())
    text += "\n\n";
  return text + notes;
}
