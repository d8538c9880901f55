// The words the user reads at the end of a run that could not write every
// picture: how many of how many were written, and the first few that were
// not, each with its reason.
#pragma once

#include "commands/JobReport.h"

#include <cstddef>
#include <string>
#include <vector>

// Beyond these the text only counts the rest.
inline constexpr std::size_t kJobFailuresShown = 5;

// Why one picture was not written, in words: the system's reason where it
// gave one.
std::string DescribeJobFailure(const JobReport::Failure& failure);
// "name: reason" for the first kJobFailuresShown failures, one a line, then
// how many more there are.
std::string ListJobFailures(const std::vector<JobReport::Failure>& failures);
// What a run's pictures were made for: files the user keeps, or the
// attachments of a message.
enum class JobOutput { Written, Mailed };

// The whole text for a run; empty when it wrote every picture. A run stopped
// because its folder refused pictures or had no room left says which, how
// many pictures were written (or prepared for the message) and how many not
// tried, then lists those tried and not written.
std::string DescribeJobReport(const JobReport& report, JobOutput output = JobOutput::Written);
