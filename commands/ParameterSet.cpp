/*
 * Owns a command's parameters by index, beside a second table that gives each index its name.
 * Values travel between the parameters and a registry key named after the set, below one root key
 * of the current user. The set opens the keys and walks the table, while each parameter reads,
 * writes, prints and compares itself. The registry methods return 0, or -5 as soon as one step
 * fails.
 */
#include "commands/ParameterSet.h"

#include <ostream>

namespace {

constexpr const char* kSettingsRoot = "Software\\Quillix";
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

// Closes a settings key on every way out.
class KeyHolder {
public:
  KeyHolder() = default;
  ~KeyHolder()
  {
    if (key_)
      RegCloseKey(key_);
  }
  // A copied holder would close the same handle a second time.
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;

  // For an empty holder only: a handle already held would be overwritten without being closed.
  PHKEY Out() { return &key_; }
  HKEY Get() const { return key_; }

private:
  HKEY key_ = nullptr;
};

} // namespace

// Each parameter is cloned, so a change in one set never shows in the other; empty slots stay
// empty.
ParameterSet::ParameterSet(const ParameterSet& other) : name_(other.name_), names_(other.names_)
{
  for (const auto& [index, parameter] : other.parameters_)
    parameters_[index] = parameter ? parameter->Clone() : nullptr;
}

ParameterSet& ParameterSet::operator=(const ParameterSet& other)
{
  if (this != &other) {
    // Cloning finishes before this set is touched, so an exception on the way leaves its old
    // parameters in place.
    ParameterSet copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ParameterSet::~ParameterSet() = default;

CGenericParameter* ParameterSet::Add(int index, std::string name, std::unique_ptr<CGenericParameter> parameter)
{
  // Taken before the move, which leaves `parameter` null. Adding at an index already in use
  // replaces both the parameter and its name.
  CGenericParameter* stored = parameter.get();
  parameters_[index] = std::move(parameter);
  names_[index] = std::move(name);
  return stored;
}

CGenericParameter* ParameterSet::GetParameter(int index)
{
  auto it = parameters_.find(index);
  return it == parameters_.end() ? nullptr : it->second.get();
}

const CGenericParameter* ParameterSet::GetParameter(int index) const
{
  auto it = parameters_.find(index);
  return it == parameters_.end() ? nullptr : it->second.get();
}

int ParameterSet::GetIntAt(int index) const
{
  // Stays 0 for an unknown index or an empty slot, so a caller cannot tell those from a stored 0.
  int value = 0;
  if (const CGenericParameter* parameter = GetParameter(index))
    parameter->GetInt(&value);
  return value;
}

CGenericParameter* ParameterSet::FindParameter(const std::string& name)
{
  for (const auto& [index, parameterName] : names_) {
    if (parameterName == name)
      return GetParameter(index);
  }
  return nullptr;
}

bool ParameterSet::Equals(const ParameterSet& other) const
{
  if (name_ != other.name_)
    return false;
  for (const auto& [index, parameter] : parameters_) {
    const CGenericParameter* theirs = other.GetParameter(index);
    // An empty slot counts as a difference, even when both sets have it empty.
    if (!parameter || !theirs || !parameter->Equals(*theirs))
      return false;
  }
  return true;
}

int ParameterSet::ResetToDefaults(bool presetOnly)
{
  for (auto& [index, parameter] : parameters_) {
    // With `presetOnly`, a parameter whose flags are 0 keeps its value; Write leaves out the same
    // ones.
    if (parameter && (!presetOnly || parameter->GetFlags() != 0))
      parameter->Reset();
  }
  return 0;
}

void ParameterSet::HoldIntegersInRange()
{
  for (auto& [index, parameter] : parameters_) {
    // The cast gives null for an empty slot as well as for other parameter types, so both are
    // passed over.
    if (auto* integer = dynamic_cast<CIntegerParameter*>(parameter.get()))
      integer->HoldInRange();
  }
}

// A set without a name has no key of its own: an empty sub-key would open
// "Software\Quillix" itself and mix its values with the sets' keys.
int ParameterSet::LoadFromRegistry()
{
  if (name_.empty())
    return -5;
  KeyHolder root;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsRoot, 0, KEY_READ, root.Out()) != ERROR_SUCCESS)
    return -5;
  KeyHolder key;
  if (RegOpenKeyExA(root.Get(), name_.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
    return -5;
  // Nothing is rolled back: after a failure at the third parameter, the first two keep what they
  // read.
  for (auto& [index, parameter] : parameters_) {
    if (parameter && parameter->ReadRegistry(key.Get()) != 0)
      return -5;
  }
  return 0;
}

int ParameterSet::SaveToRegistry() const
{
  if (name_.empty())
    return -5;
  KeyHolder root;
  // Opens the key or creates it, so a first save succeeds where loading would still return -5.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsRoot, 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite, nullptr,
                      root.Out(), nullptr) != ERROR_SUCCESS)
    return -5;
  KeyHolder key;
  if (RegCreateKeyExA(root.Get(), name_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, key.Out(),
                      nullptr) != ERROR_SUCCESS)
    return -5;
  for (const auto& [index, parameter] : parameters_) {
    if (parameter && parameter->WriteRegistry(key.Get()) != 0)
      return -5;
  }
  return 0;
}

int ParameterSet::Write(std::ostream& out) const
{
  out << name_ << '\n';
  for (const auto& [index, parameter] : parameters_) {
    if (parameter && parameter->GetFlags() != 0)
      parameter->Print(out);
  }
  return 0;
}
