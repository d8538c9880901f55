#include "commands/ProcessingStyle.h"

#include <algorithm>

void StyleNotifier::Attach(StyleObserver* observer)
{
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void StyleNotifier::Detach(StyleObserver* observer)
{
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end())
    observers_.erase(it);
}

void StyleNotifier::NotifyStyleChanged(StyleObserver* sender)
{
  // An observer may detach itself or another one while it is told (a page
  // closing in its handler), so the walk goes over a snapshot and skips
  // whoever has left meanwhile.
  const std::vector<StyleObserver*> snapshot = observers_;
  for (StyleObserver* observer : snapshot) {
    if (!observer || observer == sender)
      continue;
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
      continue;
    observer->OnStyleChanged();
  }
}

ProcessingStyle::~ProcessingStyle() = default;

ParameterSet* ProcessingStyle::Find(const std::string& commandName)
{
  auto it = sets_.find(commandName);
  return it == sets_.end() ? nullptr : &it->second;
}

const ParameterSet* ProcessingStyle::Find(const std::string& commandName) const
{
  auto it = sets_.find(commandName);
  return it == sets_.end() ? nullptr : &it->second;
}
