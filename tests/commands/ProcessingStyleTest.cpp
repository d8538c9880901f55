// The style's observers and the depth of its copies.
#include "commands/ProcessingStyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes its name into a list that several observers share, so a test can read off who was called
// and in what order. The hook runs after the name is noted, which lets a test change the style in
// the middle of a notification.
class NamedObserver : public StyleObserver {
public:
  NamedObserver(std::string name, std::vector<std::string>* calls) : name_(std::move(name)), calls_(calls) {}
  int OnStyleChanged() override
  {
    calls_->push_back(name_);
    if (onCall)
      onCall();
    return 0;
  }
  std::function<void()> onCall;

private:
  std::string name_;
  // Borrowed from the test, so the list has to outlive the observer's calls.
  std::vector<std::string>* calls_;
};

TEST(ProcessingStyle, NotifiesEveryObserverButTheSenderInOrder)
{
  std::vector<std::string> calls;
  NamedObserver first("first", &calls), second("second", &calls), third("third", &calls);
  ProcessingStyle style;
  style.Attach(&first);
  style.Attach(&second);
  // Attaching the same observer again adds nothing, and detaching null removes nothing: three
  // remain.
  style.Attach(&second);
  style.Attach(&third);
  style.Detach(nullptr);
  ASSERT_EQ(style.GetObservers().size(), 3u);

  style.NotifyStyleChanged(&second);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
  calls.clear();
  style.NotifyStyleChanged(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(ProcessingStyle, AnObserverDetachedDuringANotificationIsNotCalled)
{
  std::vector<std::string> calls;
  NamedObserver first("first", &calls), second("second", &calls);
  ProcessingStyle style;
  style.Attach(&first);
  style.Attach(&second);
  // second is attached after first, so it is still waiting its turn when it is detached. A
  // notification that ran over a list copied beforehand, without checking again, would still call
  // it.
  first.onCall = [&] { style.Detach(&second); };
  style.NotifyStyleChanged(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(ProcessingStyle, CopiesShareObserversNotSets)
{
  std::vector<std::string> calls;
  NamedObserver watcher("watcher", &calls);
  ProcessingStyle style;
  style.Attach(&watcher);
  ParameterSet& set = style["ResizeCommand"];
  set.SetName("ResizeCommand");
  auto width = std::make_unique<CIntegerParameter>();
  width->SetInt(800);
  set.Add(0, "ThumbnailWidth", std::move(width));

  // The copy points at the same watcher but has parameter sets of its own: 640 written to the copy
  // leaves 800 in the original.
  ProcessingStyle copy = style;
  copy.NotifyStyleChanged(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"watcher"}));
  copy.Find("ResizeCommand")->GetParameter(0)->SetInt(640);
  int value = 0;
  style.Find("ResizeCommand")->GetParameter(0)->GetInt(&value);
  EXPECT_EQ(value, 800);
  EXPECT_EQ(style.Find("RotateCommand"), nullptr);
}

TEST(ProcessingStyle, SetsWalkInByteOrderOfTheirNames)
{
  ProcessingStyle style;
  // Added in an order that is not the expected one, so the walk has to follow the names: "Fl"
  // comes before "Fr", and both before "G".
  for (const char* name : {"GenerateCSSCommand", "FrameCommand", "FlattenCommand"})
    style[name].SetName(name);
  std::vector<std::string> order;
  for (const auto& [name, set] : style.GetSets())
    order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"FlattenCommand", "FrameCommand", "GenerateCSSCommand"}));
}

} // namespace
