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

std::string DescribeJobReport(const JobReport& report)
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
    heading += '\n' + (written > 0 ? FormatString(IDS_RUN_WRITTEN_NOT_TRIED, {written, total, notTried})
                                   : FormatString(IDS_RUN_NOT_TRIED, {notTried, total}));
    // The pictures tried, with their reasons; the rest were not tried.
    std::erase_if(failures, [](const JobReport::Failure& failure) { return !failure.noted; });
    return failures.empty() ? heading : heading + "\n\n" + ListJobFailures(failures);
  }
  const std::size_t written = total - failures.size();
  std::string heading;
  if (written > 0)
    heading = FormatString(IDS_RUN_PICTURES_WRITTEN, {written, total});
  else if (total == 1)
    heading = LoadTemplateString(IDS_RUN_PICTURE_NOT_WRITTEN);
  else
    heading = FormatString(IDS_RUN_NO_PICTURE_WRITTEN, {total});
  return heading + "\n\n" + ListJobFailures(failures);
}
