// What the commands share in defining and reading their parameters.
//
// The definers add a parameter under its fixed index with its name, value and
// default (numbers also their range), flags left at their default; booleans
// are defined with their write flag on. The readers take a value out of the
// set a command runs with: a parameter missing from the set, or of another
// type, leaves the fallback.
#pragma once

#include "commands/ParameterSet.h"

#include <cstdint>
#include <string>

CGenericParameter* AddIntegerParameter(ParameterSet& set, int index, const char* name, int minimum, int maximum,
                                       int value);
CGenericParameter* AddBooleanParameter(ParameterSet& set, int index, const char* name, bool value);
CGenericParameter* AddStringParameter(ParameterSet& set, int index, const char* name);

int ReadIntParameter(const ParameterSet& set, int index, int fallback);
bool ReadBoolParameter(const ParameterSet& set, int index, bool fallback);
std::string ReadStringParameter(const ParameterSet& set, int index);

// Sizes derived from real numbers are rounded half away from zero; the
// result saturates at the 64-bit range and not-a-number gives 0.
std::int64_t RoundHalfAwayFromZero(double x);
