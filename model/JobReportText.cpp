/*
 * Turns a run's report into the text shown at its end. DescribeJobReport and
 * DescribeAbortedJobReport are the entries: both pick the word for what was made, build the part
 * on pictures not made, and let WithNotes append the part on pictures made incompletely. Failures
 * and notes alike are reduced to name and reason pairs, which ListMissingPictures and ListLines
 * cut to the number shown. An empty string means there is nothing to tell, and the joining code
 * relies on that to leave out headings and blank lines.
 */
#include "model/JobReportText.h"

#include "imaging/core/ImageFile.h"
#include "model/MessageText.h"
#include "model/StyleFiles.h"
#include "platform/base/FileUtil.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"

#include <algorithm>
#include <cerrno>

std::string DescribeJobFailure(const JobReport::Failure& failure)
{
  // A failure to write is told by its system error alone; code and refusal count only for a
  // failure to read. With error 0 a general sentence takes the place of the system's reason.
  if (!failure.reading)
    return WithoutCapital(failure.error != 0 ? DescribeFileError(failure.error)
                                             : LoadTemplateString(IDS_PICTURE_NOT_WRITTEN));
  // A step that found nothing read to go on with, with no reason of its own.
  if (failure.code == 0 && failure.error == 0)
    return LoadTemplateString(IDS_PICTURE_NOT_READ);
  ImageFileFailure why;
  why.code = failure.code;
  why.error = failure.error;
  why.refusal = failure.refusal;
  return WithoutCapital(DescribeImageFileFailure(why));
}

std::string ListLines(const std::vector<std::string>& lines, std::size_t shown)
{
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < shown; ++i) {
    if (!text.empty())
      text += '\n';
    text += lines[i];
  }
  // With 7 lines and 5 shown, five are listed and the last line reports the remaining 2. Exactly 5
  // lines get no such ending.
  if (lines.size() > shown)
    text += '\n' + FormatString(IDS_RUN_MORE_NOT_WRITTEN, {lines.size() - shown});
  return text;
}

std::string ListMissingPictures(const std::vector<MissingPicture>& pictures, std::size_t shown)
{
  std::vector<std::string> lines;
  lines.reserve(pictures.size());
  for (const MissingPicture& picture : pictures)
    lines.push_back(picture.name + ": " + picture.reason);
  return ListLines(lines, shown);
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
  // Any damage other than none or truncated gets the general damaged wording.
  if (damage == kDamageNone)
    return line;
  // The line is as narrow as the preview: the note is a word or two.
  return line + " " + LoadTemplateString(damage == kDamageTruncated ? IDS_PREVIEW_FILE_CUT_SHORT : IDS_PREVIEW_FILE_DAMAGED);
}

std::string DescribeJobNote(const JobReport::Note& note)
{
  std::string text = WithoutCapital(DescribeImageDamage(note.damage));
  for (const JobReport::LeftOut& leftOut : note.leftOut) {
    // The separator goes in only after earlier text, so a note without a damage text does not
    // begin with "; ".
    if (!text.empty())
      text += "; ";
    const unsigned role = leftOut.picture == JobReport::StylePicture::kMask ? IDS_MASK_PICTURE : IDS_TEXTURE_PICTURE;
    text += FormatString(IDS_STYLE_PICTURE_LEFT_OUT, {WithoutCapital(LoadTemplateString(role)), leftOut.path});
  }
  return text;
}

std::string ListJobNotes(const std::vector<JobReport::Note>& notes, const std::string& made)
{
  // Returning early keeps the heading from standing over an empty list, and lets WithNotes see
  // that there is nothing to add.
  if (notes.empty())
    return {};
  std::vector<MissingPicture> pictures;
  pictures.reserve(notes.size());
  for (const JobReport::Note& note : notes)
    pictures.push_back({note.name, DescribeJobNote(note)});
  return FormatString(IDS_RUN_MADE_NOT_WHOLE, {made}) + "\n\n" + ListMissingPictures(pictures);
}

namespace {

// The count of a run that did not try every picture, then its pictures not
// written in the run's order: those tried with their reasons, the rest as
// not tried.
std::string CountWithThoseNotTried(const JobReport& report, const std::vector<JobReport::Failure>& failures,
                                   std::size_t notTried, const std::string& made)
{
  const std::size_t total = report.GetJobCount();
  const std::size_t written = report.GetWrittenCount();
  std::string text;
  // With nothing written the sentence takes only the untried count and the total; otherwise it
  // takes four values in another order. The string resources must match the argument order of
  // their branch.
  if (written == 0) {
    text = FormatString(notTried == 1 ? IDS_RUN_ONE_NOT_TRIED : IDS_RUN_NOT_TRIED, {notTried, total});
  } else {
    // Singular and plural are chosen separately for both counts: 1 written and 3 not tried selects
    // IDS_RUN_ONE_WRITTEN_NOT_TRIED.
    const unsigned counted = written == 1
                                 ? (notTried == 1 ? IDS_RUN_ONE_WRITTEN_ONE_NOT_TRIED : IDS_RUN_ONE_WRITTEN_NOT_TRIED)
                                 : (notTried == 1 ? IDS_RUN_WRITTEN_ONE_NOT_TRIED : IDS_RUN_WRITTEN_NOT_TRIED);
    text = FormatString(counted, {written, total, made, notTried});
  }
  std::vector<MissingPicture> pictures;
  pictures.reserve(failures.size());
  const std::string untried = LoadTemplateString(IDS_PICTURE_NOT_TRIED);
  // The noted flag separates a picture that was tried, and so has a reason of its own, from one
  // the run never reached.
  for (const JobReport::Failure& failure : failures)
    pictures.push_back({failure.name, failure.noted ? DescribeJobFailure(failure) : untried});
  return text + "\n\n" + ListMissingPictures(pictures);
}

std::string MadeWord(JobOutput output)
{
  return LoadTemplateString(output == JobOutput::Mailed ? IDS_RUN_PREPARED_FOR_MAIL : IDS_RUN_WRITTEN);
}

// The run's pictures not made, under their heading; empty when none.
std::string DescribeJobFailures(const JobReport& report, const std::string& made)
{
  // The list also holds the pictures never tried, so an empty one means that every picture was
  // written.
  std::vector<JobReport::Failure> failures = report.GetFailures();
  if (failures.empty())
    return {};
  const std::size_t total = report.GetJobCount();
  const std::size_t notTried = report.GetNotTriedCount();
  // A run stopped at its last picture lost nothing by it: its end reads as
  // any other run's.
  if (notTried > 0) {
    // A full disk and an exhausted quota share one heading; any other stop error gets the general
    // one. The error's description is passed to both.
    const int stop = report.GetStopError();
    // The reason in the same small letters as the list's lines below it.
    const std::string heading =
        FormatString(stop == ENOSPC || stop == EDQUOT ? IDS_RUN_STOPPED_NO_ROOM : IDS_RUN_STOPPED,
                     {WithoutCapital(DescribeFileError(stop))});
    return heading + '\n' + CountWithThoseNotTried(report, failures, notTried, made);
  }
  // No picture is left untried here, so those not in the failure list were written. With 10 jobs
  // and 1 failure, 9 were written and IDS_RUN_PICTURES_WRITTEN_ONE_NOT is used with 9 and 10.
  const std::size_t written = total - failures.size();
  std::string heading;
  if (written > 0) {
    const bool one = failures.size() == 1;
    const unsigned counted = written == 1 ? (one ? IDS_RUN_PICTURE_WRITTEN_ONE_NOT : IDS_RUN_PICTURE_WRITTEN)
                                          : (one ? IDS_RUN_PICTURES_WRITTEN_ONE_NOT : IDS_RUN_PICTURES_WRITTEN);
    heading = FormatString(counted, {written, total, made});
  } else if (total == 1) {
    heading = FormatString(IDS_RUN_PICTURE_NOT_WRITTEN, {made});
  } else {
    heading = FormatString(IDS_RUN_NO_PICTURE_WRITTEN, {total, made});
  }
  return heading + "\n\n" + ListJobFailures(failures);
}

// `text`, then the pictures made with something missing under their heading.
std::string WithNotes(std::string text, const JobReport& report, const std::string& made)
{
  const std::string notes = ListJobNotes(report.GetNotes(), made);
  // The blank line is needed only between two parts; either part alone stands without it.
  if (!text.empty() && !notes.empty())
    text += "\n\n";
  return text + notes;
}

} // namespace

std::string DescribeJobReport(const JobReport& report, JobOutput output)
{
  const std::string made = MadeWord(output);
  return WithNotes(DescribeJobFailures(report, made), report, made);
}

std::string DescribeAbortedJobReport(const JobReport& report, JobOutput output)
{
  std::vector<JobReport::Failure> failures = report.GetFailures();
  // The untried pictures are counted from the failure list itself, by the same flag that later
  // picks each line's reason, so the count and the list agree.
  const auto notTried = static_cast<std::size_t>(std::count_if(
      failures.begin(), failures.end(), [](const JobReport::Failure& failure) { return !failure.noted; }));
  // Aborted after its last picture, the run missed nothing by it.
  if (notTried == 0)
    return DescribeJobReport(report, output);
  const std::string made = MadeWord(output);
  // The abort sentence takes the place of the stop heading, so no stop error is asked for; the
  // count, the list and the notes follow as for a stopped run.
  return WithNotes(LoadTemplateString(IDS_RUN_ABORTED) + '\n' + CountWithThoseNotTried(report, failures, notTried, made),
                   report, made);
}
