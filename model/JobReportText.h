// The words the user reads at the end of a run that could not make every
// picture (the batch, the e-mail and the gallery runs alike): how many of how
// many were made, and the first few that were not, each by its name in the
// list and with its reason.
#pragma once

#include "commands/JobReport.h"

#include <cstddef>
#include <string>
#include <vector>

// Beyond these the text only counts the rest.
inline constexpr std::size_t kJobFailuresShown = 5;

// Why one picture was not made, in words that go on after a colon (no
// capital): what kept it from being read, as the preview tells it, or the
// system's reason its file could not be written.
std::string DescribeJobFailure(const JobReport::Failure& failure);

// One picture not made: its name and why.
struct MissingPicture {
  std::string name;
  std::string reason;
};
// The first `shown` lines, then how many more there are.
std::string ListLines(const std::vector<std::string>& lines, std::size_t shown = kJobFailuresShown);
// "name: reason" for the first `shown` pictures, one a line, then how many
// more there are.
std::string ListMissingPictures(const std::vector<MissingPicture>& pictures, std::size_t shown = kJobFailuresShown);
// The same for a run's failures, each with DescribeJobFailure.
std::string ListJobFailures(const std::vector<JobReport::Failure>& failures);
// What a run's pictures were made for: files the user keeps, or the
// attachments of a message.
enum class JobOutput { Written, Mailed };

// `line` about a picture shown, with a word or two after it on how its file
// was read only in part (an ImageDamage), e.g. "(file cut short)"; `line`
// alone for a whole one.
std::string WithDamageNote(const std::string& line, int damage);

// What one picture made lacks, after a colon: its own file read in part,
// and the style's pictures its steps went on without.
std::string DescribeJobNote(const JobReport::Note& note);
// The pictures made with something missing under a heading ("These were
// <made> with something missing:"), as ListMissingPictures lists them;
// empty when there are none.
std::string ListJobNotes(const std::vector<JobReport::Note>& notes, const std::string& made);

// The whole text for a run; empty when it wrote every picture whole. The
// pictures made with something missing (ListJobNotes) follow those not made. A run stopped
// because its folder refused pictures or had no room left says which, how
// many pictures were written (or prepared for the message) and how many not
// tried, then lists those not written, those tried with their reasons and
// the rest as not tried.
std::string DescribeJobReport(const JobReport& report, JobOutput output = JobOutput::Written);
// The same for a run the user aborted: that it was, how many pictures were
// written and how many not tried, then those not written, tried or not.
// Empty when it wrote every picture.
std::string DescribeAbortedJobReport(const JobReport& report, JobOutput output = JobOutput::Written);
