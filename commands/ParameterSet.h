// A named, indexed collection of typed parameters: the parameters of one
// command or one settings group. The name is also the set's settings key
// below "Software\Quillix" and its section name in style presets.
//
// The set owns its parameters. Code addresses them by the fixed index of
// their definition; the preset reader finds them by name. Copies are deep, so
// the style and every job work on parameters of their own.
#pragma once

#include "commands/GenericParameter.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

class ParameterSet {
public:
  ParameterSet() = default;
  ParameterSet(const ParameterSet& other);
  ParameterSet(ParameterSet&& other) noexcept = default;
  ParameterSet& operator=(const ParameterSet& other);
  ParameterSet& operator=(ParameterSet&& other) noexcept = default;
  ~ParameterSet();

  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& GetName() const { return name_; }

  // Stores the parameter under the index, with the name the preset reader
  // finds it by, and returns it so that the definition can go on setting it
  // up. A parameter already under the index is replaced.
  CGenericParameter* Add(int index, std::string name, std::unique_ptr<CGenericParameter> parameter);
  // The parameter under the index, or null when none was added there.
  CGenericParameter* GetParameter(int index);
  const CGenericParameter* GetParameter(int index) const;
  CGenericParameter* At(int index) { return GetParameter(index); }
  const CGenericParameter* At(int index) const { return GetParameter(index); }
  // The integer value of the parameter under the index; 0 when none was
  // added there.
  int GetIntAt(int index) const;
  // The parameter added under exactly this name (case-sensitive), lowest
  // index first; null when there is none.
  CGenericParameter* FindParameter(const std::string& name);

  ParameterSet Clone() const { return *this; }
  // Equal names, and for every index of this set a parameter under the same
  // index of the other that equals it. Indexes only the other set has are not
  // looked at.
  bool Equals(const ParameterSet& other) const;

  // Resets every parameter, or with `presetOnly` those whose flags are
  // non-zero. Always 0.
  int ResetToDefaults(bool presetOnly);
  // Every integer parameter's value held in its range
  // (CIntegerParameter::HoldInRange).
  void HoldIntegersInRange();
  // HKEY_CURRENT_USER "Software\Quillix\<name>", one value per parameter in
  // index order. 0, or -5 when a key cannot be opened or created or a value
  // cannot be read or written: the parameters before it have been done, it
  // and the ones after keep their values.
  int LoadFromRegistry();
  int SaveToRegistry() const;
  // The name line, then the line of every parameter whose flags are non-zero,
  // in index order. Always 0.
  int Write(std::ostream& out) const;

private:
  std::string name_;
  std::map<int, std::unique_ptr<CGenericParameter>> parameters_;
  std::map<int, std::string> names_;
};
