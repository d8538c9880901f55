/*
 * Builds typed parameters for a command's set and reads their values back, with a rounding helper
 * beside them. Each definer finishes its parameter before moving it into the set, which then owns
 * it, and returns the pointer from Add so that the caller can go on to change flags.
 */
#include "commands/CommandParameters.h"

#include <cmath>
#include <cstdint>
#include <memory>

CGenericParameter* AddIntegerParameter(ParameterSet& set, int index, const char* name, int minimum, int maximum,
                                       int value)
{
  auto parameter = std::make_unique<CIntegerParameter>();
  parameter->SetName(name);
  parameter->SetRange(minimum, maximum).SetDefault(value);
  parameter->SetInt(value);
  return set.Add(index, name, std::move(parameter));
}

CGenericParameter* AddBooleanParameter(ParameterSet& set, int index, const char* name, bool value)
{
  auto parameter = std::make_unique<CBooleanParameter>();
  parameter->SetName(name);
  parameter->SetDefault(value);
  parameter->SetBool(value, true);
  return set.Add(index, name, std::move(parameter));
}

CGenericParameter* AddStringParameter(ParameterSet& set, int index, const char* name)
{
  auto parameter = std::make_unique<CStringParameter>();
  parameter->SetName(name);
  return set.Add(index, name, std::move(parameter));
}

int ReadIntParameter(const ParameterSet& set, int index, int fallback)
{
  // The fallback is put in first, so an index with no parameter needs no branch of its own.
  int value = fallback;
  if (const CGenericParameter* parameter = set.GetParameter(index))
    parameter->GetInt(&value);
  return value;
}

bool ReadBoolParameter(const ParameterSet& set, int index, bool fallback)
{
  bool value = fallback;
  if (const CGenericParameter* parameter = set.GetParameter(index))
    parameter->GetBool(&value);
  return value;
}

std::string ReadStringParameter(const ParameterSet& set, int index)
{
  std::string value;
  if (const CGenericParameter* parameter = set.GetParameter(index))
    parameter->GetString(value);
  return value;
}

std::int64_t RoundHalfAwayFromZero(double x)
{
  // Saturates where the result leaves 64 bits; not-a-number gives 0.
  constexpr double kLimit = 9.2e18;
  // Only not-a-number differs from itself. It would pass both limit tests below and reach the
  // cast, which is undefined for it.
  if (!(x == x))
    return 0;
  // The limit lies just under 2^63 (about 9.223e18), so the cast below stays in range even after
  // 0.5 is added.
  if (x >= kLimit)
    return INT64_MAX;
  if (x <= -kLimit)
    return INT64_MIN;
  // 2.5 becomes 3.0 and gives 3; -2.5 becomes -3.0 and gives -3; -2.4 becomes -2.9 and gives -2.
  return static_cast<std::int64_t>(x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}
