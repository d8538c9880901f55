// The words at the end of a run that did not write every picture: each count
// takes its verb in the number it needs, and a mail's run says its pictures
// were prepared for the message rather than written.
#include "model/JobReportText.h"

#include "resources/ResourceIds.h"
#include "tests/InjectedFileFaults.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace {

TEST(JobReportText, CountsAgreeWithTheirVerbs)
{
  struct Case {
    std::vector<std::string> names;
    std::vector<std::size_t> written;
    // The failures in order; with `stops` the first stops the run, as a
    // read-only folder does, and the jobs after it are not tried.
    std::vector<std::size_t> failed;
    bool stops;
    JobOutput output;
    const char* told;
  };
  const std::string ro = "The run stopped: the folder takes no pictures (Read-only file system).\n";
  const std::vector<std::string> three = {"a.jpg", "b.jpg", "c.jpg"}, four = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
  const Case cases[] = {
      {three,
       {0},
       {1, 2},
       false,
       JobOutput::Written,
       "1 of 3 pictures was written. These were not:\n\nb.jpg: Read-only file system\nc.jpg: Read-only file system"},
      {three,
       {0, 1},
       {2},
       false,
       JobOutput::Written,
       "2 of 3 pictures were written. These were not:\n\nc.jpg: Read-only file system"},
      {three,
       {0},
       {1},
       true,
       JobOutput::Written,
       "1 of the 3 pictures was written, 1 was not tried.\n\nb.jpg: Read-only file system"},
      {four,
       {0},
       {1},
       true,
       JobOutput::Written,
       "1 of the 4 pictures was written, 2 were not tried.\n\nb.jpg: Read-only file system"},
      {four,
       {0, 1},
       {2},
       true,
       JobOutput::Written,
       "2 of the 4 pictures were written, 1 was not tried.\n\nc.jpg: Read-only file system"},
      {{"a.jpg", "b.jpg"},
       {},
       {0},
       true,
       JobOutput::Written,
       "1 of the 2 pictures was not tried.\n\na.jpg: Read-only file system"},
      {three, {}, {0}, true, JobOutput::Written, "2 of the 3 pictures were not tried.\n\na.jpg: Read-only file system"},
      // A mail's pictures.
      {three,
       {0},
       {1, 2},
       false,
       JobOutput::Mailed,
       "1 of 3 pictures was prepared for the message. These were not:\n\nb.jpg: Read-only file system\nc.jpg: "
       "Read-only file system"},
      {{"a.jpg", "b.jpg"},
       {},
       {0, 1},
       false,
       JobOutput::Mailed,
       "None of the 2 pictures could be prepared for the message:\n\na.jpg: Read-only file system\nb.jpg: Read-only "
       "file system"},
      {{"a.jpg"},
       {},
       {0},
       false,
       JobOutput::Mailed,
       "The picture could not be prepared for the message:\n\na.jpg: Read-only file system"},
      {four,
       {0},
       {1},
       true,
       JobOutput::Mailed,
       "1 of the 4 pictures was prepared for the message, 2 were not tried.\n\nb.jpg: Read-only file system"},
  };
  test_support::TempFolder folder("report-text");
  InjectedFileFaults faults(folder.Path().string());
  faults.createError = EROFS;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    JobReport report(c.names);
    if (c.stops)
      report.StopWhenTheFolderRefuses(folder.Path().string());
    for (const std::size_t job : c.written)
      report.NoteWritten(job);
    for (const std::size_t job : c.failed)
      report.NoteFailure(job, false, 0, EROFS);
    EXPECT_EQ(report.HasStopped(), c.stops);
    EXPECT_EQ(DescribeJobReport(report, c.output), (c.stops ? ro : "") + c.told);
  }
}

} // namespace
