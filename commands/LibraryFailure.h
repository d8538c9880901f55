// A library step a command cannot do without ends the command as the
// library's own exception, as an unexamined result would; the job runner
// reports it as a failed step.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <cstdint>

inline void ThrowOnFailure(const ErrorResult& result)
{
  if (const std::uint32_t code = result.GetCode())
    throw CBException(code);
}
