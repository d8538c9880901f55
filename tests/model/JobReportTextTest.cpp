// The words at the end of a run that did not write every picture: each count
// takes its verb in the number it needs, and a mail's run says its pictures
// were prepared for the message rather than written.
#include "model/JobReportText.h"

#include "imaging/core/ErrorResult.h"
#include "imaging/core/ImageFile.h"
#include "platform/base/SystemError.h"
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
  const std::string ro = "The run stopped: the folder takes no pictures (read-only file system).\n";
  const std::vector<std::string> three = {"a.jpg", "b.jpg", "c.jpg"}, four = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
  const Case cases[] = {
      {three,
       {0},
       {1, 2},
       false,
       JobOutput::Written,
       "1 of 3 pictures was written. These were not:\n\nb.jpg: read-only file system\nc.jpg: read-only file system"},
      {three,
       {0, 1},
       {2},
       false,
       JobOutput::Written,
       "2 of 3 pictures were written. This one was not:\n\nc.jpg: read-only file system"},
      {three,
       {0},
       {1},
       true,
       JobOutput::Written,
       "1 of the 3 pictures was written, 1 was not tried.\n\nb.jpg: read-only file system\nc.jpg: not tried"},
      {four,
       {0},
       {1},
       true,
       JobOutput::Written,
       "1 of the 4 pictures was written, 2 were not tried.\n\nb.jpg: read-only file system\nc.jpg: not tried\nd.jpg: "
       "not tried"},
      {four,
       {0, 1},
       {2},
       true,
       JobOutput::Written,
       "2 of the 4 pictures were written, 1 was not tried.\n\nc.jpg: read-only file system\nd.jpg: not tried"},
      {{"a.jpg", "b.jpg"},
       {},
       {0},
       true,
       JobOutput::Written,
       "1 of the 2 pictures was not tried.\n\na.jpg: read-only file system\nb.jpg: not tried"},
      {three,
       {},
       {0},
       true,
       JobOutput::Written,
       "2 of the 3 pictures were not tried.\n\na.jpg: read-only file system\nb.jpg: not tried\nc.jpg: "
       "not tried"},
      // A mail's pictures.
      {three,
       {0},
       {1, 2},
       false,
       JobOutput::Mailed,
       "1 of 3 pictures was prepared for the message. These were not:\n\nb.jpg: read-only file system\nc.jpg: "
       "read-only file system"},
      {{"a.jpg", "b.jpg"},
       {},
       {0, 1},
       false,
       JobOutput::Mailed,
       "None of the 2 pictures could be prepared for the message:\n\na.jpg: read-only file system\nb.jpg: read-only "
       "file system"},
      {{"a.jpg"},
       {},
       {0},
       false,
       JobOutput::Mailed,
       "The picture could not be prepared for the message:\n\na.jpg: read-only file system"},
      {four,
       {0},
       {1},
       true,
       JobOutput::Mailed,
       "1 of the 4 pictures was prepared for the message, 2 were not tried.\n\nb.jpg: read-only file system\nc.jpg: "
       "not tried\nd.jpg: not tried"},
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

// Every picture not made is told in one form, "name: reason", the reason in
// small letters after the colon and, for a picture that could not be read,
// the one the preview gives.
TEST(JobReportText, EachPictureWithItsReason)
{
  struct Case {
    bool reading;
    std::uint32_t code;
    int error;
    int refusal;
    const char* reason;
  };
  const Case cases[] = {
      {true, kErrInvalidArgument, 0, kRefusalNone, "not a picture this program reads"},
      {true, kErrFileOpen, ENOENT, kRefusalNone, "no such file or directory"},
      {true, kErrFileOpen, kNotRegularFile, kRefusalNone, "not a regular file"},
      {true, kErrOutOfMemory, 0, kRefusalNone, "there is not enough memory to read it"},
      {true, kErrPngLibrary, 0, kRefusalNone, "the picture is damaged"},
      // A layout the reader refuses is no damage.
      {true, kErrPngLibrary, 0, kRefusalPng16Bit, "16-bit PNG files are not read"},
      {true, kErrPngLibrary, 0, kRefusalPngDepth, "PNG files of this colour depth are not read"},
      // A later step with nothing read to go on with.
      {true, 0, 0, kRefusalNone, "the picture could not be read"},
      {false, 0, EACCES, kRefusalNone, "permission denied"},
      {false, kErrFileCreate, 0, kRefusalNone, "the file could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    JobReport report({"a.jpg", "r.jpg"});
    report.NoteWritten(0);
    report.NoteFailure(1, c.reading, c.code, c.error, c.refusal);
    EXPECT_EQ(DescribeJobReport(report),
              std::string("1 of 2 pictures was written. This one was not:\n\nr.jpg: ") + c.reason);
  }
}

// A stopped run names the pictures it never tried, in the run's order among
// those it tried, and the list is cut as every list is.
TEST(JobReportText, PicturesNotTriedAreNamed)
{
  test_support::TempFolder folder("report-untried");
  InjectedFileFaults faults(folder.Path().string());
  faults.createError = EROFS;
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i)
    names.push_back("p" + std::to_string(i) + ".jpg");
  JobReport report(names);
  report.StopWhenTheFolderRefuses(folder.Path().string());
  report.NoteWritten(0);
  report.NoteFailure(1, true, kErrInvalidArgument, 0);
  report.NoteFailure(2, false, 0, EROFS);
  ASSERT_TRUE(report.HasStopped());
  EXPECT_EQ(DescribeJobReport(report), "The run stopped: the folder takes no pictures (read-only file system).\n"
                                       "1 of the 12 pictures was written, 9 were not tried.\n\n"
                                       "p1.jpg: not a picture this program reads\n"
                                       "p2.jpg: read-only file system\n"
                                       "p3.jpg: not tried\n"
                                       "p4.jpg: not tried\n"
                                       "p5.jpg: not tried\n"
                                       "... and 6 more");
}

// A run the user aborted says so, counts what it wrote and what it never
// reached, and names those not written in the run's order, tried or not;
// one aborted after its last picture reads as any other run's end.
TEST(JobReportText, AnAbortedRunNamesThePicturesItNeverReached)
{
  struct Case {
    const char* name;
    std::size_t jobs;
    std::vector<std::size_t> written;
    std::vector<std::size_t> unread;
    const char* told;
  };
  const Case cases[] = {
      {"two written, one unreadable, two never reached",
       5,
       {0, 1},
       {2},
       "The run was aborted.\n2 of the 5 pictures were written, 2 were not tried.\n\n"
       "p2.jpg: not a picture this program reads\np3.jpg: not tried\np4.jpg: not tried"},
      {"one written, one never reached",
       2,
       {0},
       {},
       "The run was aborted.\n1 of the 2 pictures was written, 1 was "
       "not tried.\n\np1.jpg: not tried"},
      {"none reached",
       8,
       {},
       {},
       "The run was aborted.\n8 of the 8 pictures were not tried.\n\np0.jpg: not tried\np1.jpg: not tried\n"
       "p2.jpg: not tried\np3.jpg: not tried\np4.jpg: not tried\n... and 3 more"},
      {"aborted after every picture was tried",
       3,
       {0, 2},
       {1},
       "2 of 3 pictures were written. This one was not:\n\np1.jpg: not a picture this program reads"},
      {"aborted after every picture was written", 2, {0, 1}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.jobs; ++i)
      names.push_back("p" + std::to_string(i) + ".jpg");
    JobReport report(names);
    for (const std::size_t job : c.written)
      report.NoteWritten(job);
    for (const std::size_t job : c.unread)
      report.NoteFailure(job, true, kErrInvalidArgument, 0);
    report.NoteEnded(0, c.jobs, false);
    EXPECT_EQ(DescribeAbortedJobReport(report), c.told);
  }
}

// Pictures made from a file read only in part, or without a texture or mask
// their step could not read during the run, are named among those made,
// after any not made; a picture the user agreed to go without before the
// run is not news at its end.
TEST(JobReportText, PicturesMadeWithSomethingMissingAreNamed)
{
  const JobReport::StylePicture mask = JobReport::StylePicture::kMask;
  const JobReport::StylePicture texture = JobReport::StylePicture::kTexture;
  {
    JobReport report({"a.jpg", "b.jpg", "c.gif", "d.jpg"});
    report.NoteDamagedRead(0, kDamageTruncated);
    report.NoteDamagedRead(2, kDamageCorrupt);
    report.NoteLeftOut(3, mask, "/m/oval.jpg");
    report.NoteLeftOut(3, mask, "/m/oval.jpg");
    report.NoteLeftOut(3, texture, "/t/wood.bmp");
    for (std::size_t i = 0; i < 4; ++i)
      report.NoteWritten(i);
    EXPECT_EQ(DescribeJobReport(report), "These were written with something missing:\n\n"
                                         "a.jpg: the end of the file is missing\n"
                                         "c.gif: the picture is damaged\n"
                                         "d.jpg: mask picture /m/oval.jpg could not be read and was left out; "
                                         "texture picture /t/wood.bmp could not be read and was left out");
    EXPECT_EQ(DescribeJobReport(report, JobOutput::Mailed),
              "These were prepared for the message with something missing:\n\n"
              "a.jpg: the end of the file is missing\n"
              "c.gif: the picture is damaged\n"
              "d.jpg: mask picture /m/oval.jpg could not be read and was left out; "
              "texture picture /t/wood.bmp could not be read and was left out");
  }
  {
    // A picture not written says only why; the notes follow the failures.
    JobReport report({"a.jpg", "b.jpg", "c.jpg"});
    report.NoteDamagedRead(0, kDamageTruncated);
    report.NoteDamagedRead(1, kDamageTruncated);
    report.NoteFailure(1, false, 0, ENOSPC);
    report.NoteWritten(0);
    report.NoteWritten(2);
    EXPECT_EQ(DescribeJobReport(report), "2 of 3 pictures were written. This one was not:\n\n"
                                         "b.jpg: no space left on device\n\n"
                                         "These were written with something missing:\n\n"
                                         "a.jpg: the end of the file is missing");
  }
  {
    JobReport report({"a.jpg"});
    report.ExpectLeftOut(mask, "/m/oval.jpg");
    report.NoteLeftOut(0, mask, "/m/oval.jpg");
    report.NoteWritten(0);
    EXPECT_EQ(DescribeJobReport(report), "");
    report.NoteLeftOut(0, texture, "/m/oval.jpg");
    EXPECT_EQ(DescribeJobReport(report), "These were written with something missing:\n\n"
                                         "a.jpg: texture picture /m/oval.jpg could not be read and was left out");
  }
}

} // namespace
