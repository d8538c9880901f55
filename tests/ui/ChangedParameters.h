// Which parameters of a set a change touched, by their ids (which need not
// run without gaps, as the application settings' do not).
#pragma once

#include "OptionPagesTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace option_pages_test {

inline std::map<int, std::string> SnapshotOf(const ParameterSet& set)
{
  std::map<int, std::string> values;
  for (int id = 0; id < 64; ++id) {
    const CGenericParameter* parameter = set.At(id);
    if (!parameter)
      continue;
    std::string text;
    parameter->GetString(text);
    int number = 0;
    parameter->GetInt(&number);
    values[id] = text + "#" + std::to_string(number);
  }
  return values;
}

inline std::vector<int> ChangedIds(const std::map<int, std::string>& before, const ParameterSet& set)
{
  std::vector<int> changed;
  for (const auto& [id, value] : SnapshotOf(set)) {
    const auto old = before.find(id);
    if (old == before.end() || old->second != value)
      changed.push_back(id);
  }
  return changed;
}

} // namespace option_pages_test
