// Parameter sets: the settings store in both directions with its partial
// loads, preset text, look-up, copies and equality.
#include "commands/ParameterSet.h"

#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using commands_test::IntOf;
using commands_test::SettingsStore;

// The shape of a command's definition: indexes added out of order, one
// parameter kept out of presets.
ParameterSet DefineSet(const std::string& name)
{
  // The values set here equal the defaults given with them, so a fresh set also shows what a reset
  // should bring back.
  ParameterSet set;
  set.SetName(name);
  auto width = std::make_unique<CIntegerParameter>();
  width->SetName("Width");
  width->SetRange(1, 200).SetDefault(10);
  width->SetInt(10);
  set.Add(0, "Width", std::move(width));
  auto sharpen = std::make_unique<CBooleanParameter>();
  sharpen->SetName("Sharpen");
  sharpen->SetDefault(true);
  sharpen->SetBool(true, true);
  set.Add(1, "Sharpen", std::move(sharpen));
  auto path = std::make_unique<CStringParameter>();
  path->SetName("Path");
  // Add hands back the parameter it took over, which is how the flag can still be set after the
  // unique_ptr has been moved from.
  set.Add(4, "Path", std::move(path))->SetPresetMember(false);
  auto color = std::make_unique<CColorParameter>();
  color->SetName("FrameColor");
  color->SetRange(0, 0xFFFFFF).SetDefault(0xFFFFFF);
  color->SetColor(0xFFFFFF, true);
  set.Add(2, "FrameColor", std::move(color));
  auto height = std::make_unique<CIntegerParameter>();
  height->SetName("Height");
  height->SetRange(1, 200).SetDefault(20);
  height->SetInt(20);
  set.Add(3, "Height", std::move(height));
  return set;
}

std::string StringOf(const ParameterSet& set, int index)
{
  std::string value;
  set.GetParameter(index)->GetString(value);
  return value;
}

COLORREF ColorOf(const ParameterSet& set, int index)
{
  COLORREF value = 0;
  set.GetParameter(index)->GetColor(&value);
  return value;
}

bool BoolOf(const ParameterSet& set, int index)
{
  bool value = false;
  set.GetParameter(index)->GetBool(&value);
  return value;
}

// Moves all five parameters off their defaults, so a value that is not saved, loaded or reset
// shows up. 222 lies above Height's range of 1 to 200; the round trip expects it back as it is, so
// integers are not clamped on the way.
void Change(ParameterSet& set)
{
  set.GetParameter(0)->SetInt(111);
  set.GetParameter(1)->SetBool(false, true);
  set.GetParameter(2)->SetColor(RGB(1, 2, 3), true);
  set.GetParameter(3)->SetInt(222);
  set.GetParameter(4)->SetString(std::string(300, 'p'));
}

class ParameterSetStore : public testing::Test {
protected:
  // The fixture is built anew for each test, so the store is set up before the test body and torn
  // down after it.
  SettingsStore store_;
};

TEST_F(ParameterSetStore, RoundTrip)
{
  ParameterSet saved = DefineSet("ResizeCommand");
  Change(saved);
  ASSERT_EQ(saved.SaveToRegistry(), 0);

  // The long string sits before the last parameter: reading it must not end
  // the load early.
  ParameterSet loaded = DefineSet("ResizeCommand");
  EXPECT_EQ(loaded.LoadFromRegistry(), 0);
  // Equality covers Path as well: staying out of presets does not keep a parameter out of the
  // settings store.
  EXPECT_TRUE(loaded.Equals(saved));
  EXPECT_EQ(IntOf(loaded, 3), 222);
  EXPECT_EQ(StringOf(loaded, 4), std::string(300, 'p'));

  HKEY key = SettingsStore::CreateKey("ResizeCommand");
  DWORD size = 0;
  // With no data buffer the query reports just the size; 4 bytes show that the colour is stored as
  // a full DWORD.
  EXPECT_EQ(RegQueryValueExA(key, "FrameColor", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
}

TEST_F(ParameterSetStore, MissingKeyLeavesTheDefinition)
{
  ParameterSet set = DefineSet("NeverSaved");
  EXPECT_EQ(set.LoadFromRegistry(), -5);
  // A failed load must leave the set usable, still holding the values it was defined with.
  EXPECT_TRUE(set.Equals(DefineSet("NeverSaved")));

  ParameterSet unnamed = DefineSet("");
  EXPECT_EQ(unnamed.SaveToRegistry(), -5) << "a set without a name has no key";
  EXPECT_EQ(unnamed.LoadFromRegistry(), -5);
}

// Values written by an older, smaller set: the load stops at the first
// parameter without a stored value and reports it.
TEST_F(ParameterSetStore, PartialLoadStopsAtTheFirstMissingValue)
{
  HKEY key = SettingsStore::CreateKey("ResizeCommand");
  // The bytes of a DWORD with the lowest first, so this is 55.
  const BYTE width[4] = {55, 0, 0, 0};
  const BYTE sharpen[4] = {0, 0, 0, 0};
  const BYTE height[4] = {66, 0, 0, 0};
  ASSERT_EQ(RegSetValueExA(key, "Width", 0, REG_DWORD, width, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Sharpen", 0, REG_DWORD, sharpen, 4), ERROR_SUCCESS);
  // Height gets a stored value although FrameColor, before it, has none. That it stays 20 after
  // the load, and does not become 66, shows that the load stops at a gap and does not step over
  // it.
  ASSERT_EQ(RegSetValueExA(key, "Height", 0, REG_DWORD, height, 4), ERROR_SUCCESS);
  RegCloseKey(key);

  ParameterSet set = DefineSet("ResizeCommand");
  EXPECT_EQ(set.LoadFromRegistry(), -5);
  EXPECT_EQ(IntOf(set, 0), 55);
  EXPECT_FALSE(BoolOf(set, 1));
  EXPECT_EQ(ColorOf(set, 2), 0xFFFFFFu) << "index 2 has no value";
  EXPECT_EQ(IntOf(set, 3), 20) << "not read after the failure";
}

TEST_F(ParameterSetStore, ColorOutOfRangeTakesItsDefaultAndEndsTheLoad)
{
  ParameterSet saved = DefineSet("FrameCommand");
  Change(saved);
  ASSERT_EQ(saved.SaveToRegistry(), 0);
  HKEY key = SettingsStore::CreateKey("FrameCommand");
  // Lowest byte first this is 0x01000000, one more than the largest allowed colour, 0xFFFFFF.
  const BYTE outside[4] = {0, 0, 0, 1};
  ASSERT_EQ(RegSetValueExA(key, "FrameColor", 0, REG_DWORD, outside, 4), ERROR_SUCCESS);
  RegCloseKey(key);

  ParameterSet set = DefineSet("FrameCommand");
  // Moves the colour off its default before the load. Otherwise 0xFFFFFF afterwards could mean
  // either that the default was taken or that the parameter was never touched.
  set.GetParameter(2)->SetColor(RGB(5, 5, 5), true);
  EXPECT_EQ(set.LoadFromRegistry(), -5);
  // What was read before the bad colour is kept, so a load that returns -5 may still have changed
  // the set. Height was stored as 222 and stays 20, because it comes after the colour.
  EXPECT_EQ(IntOf(set, 0), 111);
  EXPECT_EQ(ColorOf(set, 2), 0xFFFFFFu);
  EXPECT_EQ(IntOf(set, 3), 20);
}

TEST(ParameterSet, PresetTextInIndexOrderWithoutNonMembers)
{
  ParameterSet set = DefineSet("FrameCommand");
  std::ostringstream out;
  EXPECT_EQ(set.Write(out), 0);
  // The name stands alone on the first line and the members follow, each behind a tab. Path is
  // missing because it was taken out of presets.
  EXPECT_EQ(out.str(), "FrameCommand\n"
                       "\tWidth : 10\n"
                       "\tSharpen : True\n"
                       "\tFrameColor : Red 255 Green 255 Blue 255\n"
                       "\tHeight : 20\n");

  // A set whose one parameter is no preset member still writes its name line.
  ParameterSet hidden;
  hidden.SetName("ApplicationSettings");
  auto mode = std::make_unique<CIntegerParameter>();
  mode->SetName("ExecutionMode");
  hidden.Add(0, "ExecutionMode", std::move(mode))->SetPresetMember(false);
  std::ostringstream only;
  hidden.Write(only);
  EXPECT_EQ(only.str(), "ApplicationSettings\n");
}

TEST(ParameterSet, EqualityAndClones)
{
  ParameterSet set = DefineSet("A");
  ParameterSet clone = set.Clone();
  EXPECT_TRUE(set.Equals(clone));
  clone.GetParameter(3)->SetInt(21);
  EXPECT_FALSE(set.Equals(clone));
  EXPECT_EQ(IntOf(set, 3), 20) << "the clone is deep";

  // Same parameters and values under another name: the name is part of equality.
  ParameterSet renamed = DefineSet("B");
  EXPECT_FALSE(set.Equals(renamed));

  // Indexes only the other set holds are not looked at; ones it lacks are.
  ParameterSet larger = DefineSet("A");
  larger.Add(9, "Extra", std::make_unique<CIntegerParameter>());
  // Equals goes by the parameters of the set it is called on, so it can hold one way and fail the
  // other. Index 9 is noticed only when larger does the asking; to prove two sets alike, ask both.
  EXPECT_TRUE(set.Equals(larger));
  EXPECT_FALSE(larger.Equals(set));
}

TEST(ParameterSet, FindParameterByExactName)
{
  ParameterSet set = DefineSet("A");
  // The look-up returns the set's own parameter, not a copy, so a change made through the pointer
  // changes the set.
  EXPECT_EQ(set.FindParameter("Height"), set.GetParameter(3));
  EXPECT_EQ(set.FindParameter("height"), nullptr);
  EXPECT_EQ(set.FindParameter("Missing"), nullptr);
  EXPECT_EQ(set.GetParameter(7), nullptr);
  EXPECT_EQ(set.At(1), set.GetParameter(1));
}

TEST(ParameterSet, AssignmentReplacesEveryParameter)
{
  ParameterSet two;
  two.SetName("Two");
  two.Add(0, "X", std::make_unique<CIntegerParameter>());
  two.Add(5, "Y", std::make_unique<CStringParameter>());
  ParameterSet three = DefineSet("Three");
  // The sets overlap at index 0, while 1 to 4 exist only in the target and 5 only in the source. A
  // merge would leave 1 to 4 behind; assignment has to drop them, and the name Width with them.
  three = two;
  EXPECT_EQ(three.GetName(), "Two");
  EXPECT_NE(three.GetParameter(0), nullptr);
  EXPECT_NE(three.GetParameter(5), nullptr);
  EXPECT_NE(three.GetParameter(0), two.GetParameter(0)) << "parameters are cloned, not shared";
  for (int index : {1, 2, 3, 4})
    EXPECT_EQ(three.GetParameter(index), nullptr) << index;
  EXPECT_EQ(three.FindParameter("Width"), nullptr);
  EXPECT_NE(three.FindParameter("Y"), nullptr);
}

TEST(ParameterSet, ResetToDefaults)
{
  ParameterSet set = DefineSet("A");
  Change(set);
  // With true the reset passes over parameters outside presets, so Path keeps its long string. The
  // call with false further down takes in Path too, which was given no default and ends up empty.
  set.ResetToDefaults(true);
  EXPECT_EQ(IntOf(set, 0), 10);
  EXPECT_TRUE(BoolOf(set, 1));
  EXPECT_EQ(ColorOf(set, 2), 0xFFFFFFu);
  EXPECT_EQ(StringOf(set, 4), std::string(300, 'p')) << "flags 0 are not preset members";
  EXPECT_EQ(set.ResetToDefaults(false), 0);
  EXPECT_EQ(StringOf(set, 4), "");
}

} // namespace
