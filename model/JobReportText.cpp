#include "model/JobReportText.h"

#include "model/MessageText.h"
#include "platform/base/FileUtil.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"

#include <cerrno>

std::string DescribeJobFailure(const JobReport::Failure& failure)
{
  if (!failure.reading)
    return failure.error != 0 ? DescribeFileError(failure.error) : LoadTemplateString(IDS_PICTURE_NOT_WRITTEN);
  std::string text = LoadTemplateString(IDS_PICTURE_NOT_READ);
  if (failure.error != 0)
    text += ": " + DescribeFileError(failure.error);
  return text;
}

std::string ListJobFailures(const std::vector<JobReport::Failure>& failures)
{
  std::string text;
  for (std::size_t i = 0; i < failures.size() && i < kJobFailuresShown; ++i) {
    if (!text.empty())
      text += '\n';
    text += failures[i].name + ": " + DescribeJobFailure(failures[i]);
  }
  if (failures.size() > kJobFailuresShown)
    text += '\n' + FormatString(IDS_RUN_MORE_NOT_WRITTEN, {failures.size() - kJobFailuresShown});
  return text;
}

std::string DescribeJobReport(const JobReport& report, JobOutput output)
{
  const std::string made =
      LoadTemplateString(output == JobOutput::Mailed ? IDS_RUN_PREPARED_FOR_MAIL : IDS_RUN_WRITTEN);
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
    // The pictures tried, with their reasons; the rest were not tried.
    std::erase_if(failures, [](const JobReport::Failure& failure) { return !failure.noted; });
    return failures.empty() ? heading : heading + "\n\n" + ListJobFailures(failures);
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
