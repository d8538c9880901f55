// The processing style: the current parameter values of the commands, one
// ParameterSet per command name, and the observer scheme through which
// whoever changes the style tells the windows that show it.
//
// The model owns the current style; every job runs on copies of it (the
// processing context and each image job carry one). The style and its
// notifications belong to the UI thread.
#pragma once

#include "commands/ParameterSet.h"

#include <map>
#include <string>
#include <vector>

class StyleObserver {
public:
  virtual ~StyleObserver() = default;
  // The style changed; re-read what is needed. The result is not used.
  virtual int OnStyleChanged() { return 0; }
};

// Observers are not owned and must detach before they are destroyed.
class StyleNotifier {
public:
  StyleNotifier() = default;
  StyleNotifier(const StyleNotifier&) = default;
  StyleNotifier(StyleNotifier&&) noexcept = default;
  StyleNotifier& operator=(const StyleNotifier&) = default;
  StyleNotifier& operator=(StyleNotifier&&) noexcept = default;
  virtual ~StyleNotifier() = default;

  // Appends the observer unless it is already attached.
  virtual void Attach(StyleObserver* observer);
  virtual void Detach(StyleObserver* observer);
  // Tells every observer but the sender (all of them for a null sender), in
  // attachment order, synchronously on the caller's thread.
  virtual void NotifyStyleChanged(StyleObserver* sender);

  const std::vector<StyleObserver*>& GetObservers() const { return observers_; }

private:
  std::vector<StyleObserver*> observers_;
};

// Copies copy every set deeply, and the observers too.
class ProcessingStyle : public StyleNotifier {
public:
  // Ordered by plain byte comparison of the command names; every walk over
  // the style (settings, preset text) follows that order.
  using SetMap = std::map<std::string, ParameterSet>;

  ProcessingStyle() = default;
  ProcessingStyle(const ProcessingStyle&) = default;
  ProcessingStyle(ProcessingStyle&&) noexcept = default;
  ProcessingStyle& operator=(const ProcessingStyle&) = default;
  ProcessingStyle& operator=(ProcessingStyle&&) noexcept = default;
  ~ProcessingStyle() override;

  // The set of a command, or null.
  ParameterSet* Find(const std::string& commandName);
  const ParameterSet* Find(const std::string& commandName) const;
  // The set of a command, made empty when absent.
  ParameterSet& operator[](const std::string& commandName) { return sets_[commandName]; }

  SetMap& GetSets() { return sets_; }
  const SetMap& GetSets() const { return sets_; }

private:
  SetMap sets_;
};
