// Typed parameters: preset text in both directions, the settings-store form,
// typed access of the wrong type, equality, clones and resets.
#include "commands/GenericParameter.h"

#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace {

using commands_test::SettingsStore;

// Gives back all that Print writes, the leading tab and the newline included, so that the
// expectations below pin the whole line and not just the value.
std::string Printed(const CGenericParameter& parameter)
{
  std::ostringstream out;
  parameter.Print(out);
  return out.str();
}

// Reads through GetColor into a variable preset to 0xDEADBEEF. RGB fills only the low three bytes,
// so no colour built with it can equal that preset, and a getter that writes nothing shows up as
// exactly this value.
COLORREF ColorOf(const CGenericParameter& parameter)
{
  COLORREF value = 0xDEADBEEF;
  parameter.GetColor(&value);
  return value;
}

// Works like ColorOf: the preset "untouched" comes back when GetString does not write, which is
// how the wrong-type test tells a silent getter from one that returns an empty string.
std::string StringOf(const CGenericParameter& parameter)
{
  std::string value = "untouched";
  parameter.GetString(value);
  return value;
}

TEST(GenericParameter, PrintsOneTabbedLinePerClass)
{
  CBooleanParameter flag;
  flag.SetName("Sharpen");
  // The second argument is the write flag. WriteFlagOffWritesNothing shows its effect: with false,
  // WriteRegistry still returns 0 but stores nothing.
  flag.SetBool(true, true);
  CColorParameter color;
  color.SetName("BackgroundColor");
  color.SetColor(RGB(255, 255, 255), true);
  CIntegerParameter number;
  number.SetName("Width");
  number.SetInt(-42);
  CStringParameter text;
  text.SetName("TextureName");
  text.SetString("{APP_PATH}\\Textures\\oak 2.png");
  CFloatParameter real;
  real.SetName("Gamma");
  real.SetFloat(1.0f / 3.0f);

  EXPECT_EQ(Printed(flag), "\tSharpen : True\n");
  EXPECT_EQ(Printed(color), "\tBackgroundColor : Red 255 Green 255 Blue 255\n");
  // Three different components are needed to catch a mix-up of their order, which 255, 255, 255
  // could not show.
  color.SetColor(RGB(1, 2, 3), true);
  EXPECT_EQ(Printed(color), "\tBackgroundColor : Red 1 Green 2 Blue 3\n");
  EXPECT_EQ(Printed(number), "\tWidth : -42\n");
  EXPECT_EQ(Printed(text), "\tTextureName : {APP_PATH}\\Textures\\oak 2.png\n");
  // The printed form keeps six significant digits, as a stream does by default. Text is therefore
  // not an exact copy of a float: 0.333333 does not parse back to the same value as 1.0f / 3.0f.
  EXPECT_EQ(Printed(real), "\tGamma : 0.333333\n");
  // The base has no value to show and writes nothing at all, not even the tab or an empty line.
  EXPECT_EQ(Printed(CGenericParameter()), "");
}

// Parse returns 0 for words it does not know as well, so the result cannot tell whether the text
// was taken; each step has to read the value back.
TEST(GenericParameter, BooleanParsesOnlyTheExactWords)
{
  CBooleanParameter flag;
  EXPECT_EQ(flag.Parse("True"), 0);
  bool value = false;
  flag.GetBool(&value);
  EXPECT_TRUE(value);
  // The flag is true at this point, so a "false" that was wrongly accepted would show. The "true"
  // further down is tried while the flag is false for the same reason.
  EXPECT_EQ(flag.Parse("false"), 0);
  flag.GetBool(&value);
  EXPECT_TRUE(value) << "lower case leaves the value";
  EXPECT_EQ(flag.Parse("False"), 0);
  flag.GetBool(&value);
  EXPECT_FALSE(value);
  EXPECT_EQ(flag.Parse("true"), 0);
  flag.GetBool(&value);
  EXPECT_FALSE(value);
}

TEST(GenericParameter, ColorParsesKeywordsAndChecksItsRange)
{
  struct Case {
    const char* text;
    COLORREF maximum;
    int result;
    COLORREF value;
  };
  // The starting value and the default differ from each other and from each parsed colour, so the
  // value left behind tells the outcomes apart: -1 keeps what was there, -2 puts the default in
  // its place.
  constexpr COLORREF kBefore = RGB(9, 9, 9);
  constexpr COLORREF kDefault = RGB(7, 7, 7);
  // Keywords must match in case and order, and all three must be present, but a number may be
  // missing and then counts as 0. Each number is cut to its low byte: 300 is 0x12C and leaves
  // 0x2C, or 44, and -1 leaves 255. The twenty-digit number also ends at 255, the low byte of
  // INT_MAX. Text after the blue number is ignored.
  const Case cases[] = {
      {"Red 300 Green 0 Blue 0", 0xFFFFFF, 0, RGB(44, 0, 0)},
      {"Red 255 Green 255", 0xFFFFFF, -1, kBefore},
      {"Red 1 Green 2 Blue 3 Alpha 4", 0xFFFFFF, 0, RGB(1, 2, 3)},
      {"  Red\t1 \tGreen 2x Blue", 0xFFFFFF, 0, RGB(1, 2, 0)},
      {"Red -1 Green x Blue +5", 0xFFFFFF, 0, RGB(255, 0, 5)},
      {"red 1 Green 2 Blue 3", 0xFFFFFF, -1, kBefore},
      {"Red 1 Blue 2 Green 3", 0xFFFFFF, -1, kBefore},
      {"", 0xFFFFFF, -1, kBefore},
      // Only red fits a range that ends at 0xFF: green takes the default.
      {"Red 0 Green 1 Blue 0", 0xFF, -2, kDefault},
      {"Red 99999999999999999999 Green 0 Blue 0", 0xFFFFFF, 0, RGB(255, 0, 0)},
  };
  for (const Case& c : cases) {
    CColorParameter color;
    // The range applies to the packed number, in which red is the lowest byte. With a maximum of
    // 0xFF, RGB(0, 1, 0) is 0x100 and falls outside, giving -2. The default that replaces it,
    // 0x070707, lies above that maximum too, so a default is not itself held to the range.
    color.SetRange(0, c.maximum).SetDefault(kDefault);
    color.SetColor(kBefore, true);
    EXPECT_EQ(color.Parse(c.text), c.result) << c.text;
    EXPECT_EQ(ColorOf(color), c.value) << c.text;
  }
}

TEST(GenericParameter, IntegerParsesLikeAtoiWithoutRangeCheck)
{
  struct Case {
    const char* text;
    int value;
  };
  // Text without leading digits gives 0, trailing letters are dropped, and numbers too large for
  // an int stop at INT_MAX or INT_MIN. Parse returns 0 in each of these cases, so its result does
  // not separate "abc" from a real zero.
  const Case cases[] = {{"12abc", 12},
                        {"abc", 0},
                        {"-5", -5},
                        {"  +17", 17},
                        {"", 0},
                        {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN},
                        {"500", 500}};
  for (const Case& c : cases) {
    CIntegerParameter number;
    // The range is set only to show that Parse ignores it: 500 stays 500 under a maximum of 100.
    // Bringing a number into range is a separate step, HoldInRange, tested further down.
    number.SetRange(0, 100).SetDefault(50);
    // Starting from 50 proves that the 0 expected for "abc" and for empty text was written by
    // Parse and not left over.
    number.SetInt(50);
    EXPECT_EQ(number.Parse(c.text), 0) << c.text;
    int value = 0;
    number.GetInt(&value);
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(GenericParameter, FloatParseHonoursItsRange)
{
  struct Case {
    const char* text;
    int result;
    float value;
  };
  // The upper end belongs to the range, so 10 is accepted and 10.5 is not. NaN and numbers beyond
  // a float are refused like any value outside, and a refusal keeps the earlier 1.0. "abc" reads
  // as 0, which is inside the range, and so counts as a success.
  const Case cases[] = {{"2.5", 0, 2.5f},  {"10", 0, 10.0f},    {"10.5", -1, 1.0f}, {"-0.5", -1, 1.0f},
                        {"nan", -1, 1.0f}, {"1e300", -1, 1.0f}, {"abc", 0, 0.0f}};
  for (const Case& c : cases) {
    CFloatParameter real;
    real.SetRange(0.0f, 10.0f);
    real.SetFloat(1.0f);
    EXPECT_EQ(real.Parse(c.text), c.result) << c.text;
    float value = -1.0f;
    real.GetFloat(&value);
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(GenericParameter, StringAndBaseParse)
{
  // A string is taken exactly as given, outer spaces included, whereas the base class has nowhere
  // to put a value and answers -1.
  CStringParameter text;
  EXPECT_EQ(text.Parse(" kept as it is "), 0);
  EXPECT_EQ(StringOf(text), " kept as it is ");
  CGenericParameter base;
  EXPECT_EQ(base.Parse("anything"), -1);
}

// Every class answers only the getters and setters of its own type (the
// boolean also the integer ones); the others leave the value and the
// caller's variable alone.
TEST(GenericParameter, TypedAccessOfTheWrongTypeDoesNothing)
{
  CBooleanParameter flag;
  flag.SetBool(true, true);
  CColorParameter color;
  color.SetColor(RGB(1, 2, 3), true);
  CFloatParameter real;
  real.SetFloat(1.5f);
  CIntegerParameter number;
  number.SetInt(7);
  CStringParameter text;
  text.SetString("seven");
  CGenericParameter base;
  // The calls go through base pointers, so each one reaches the override of the object's own
  // class, or the base's version where the class has none.
  CGenericParameter* all[] = {&flag, &color, &real, &number, &text, &base};

  for (CGenericParameter* p : all) {
    if (p != &text)
      p->SetString("changed");
    if (p != &color)
      p->SetColor(RGB(9, 9, 9), true);
    if (p != &flag)
      p->SetBool(false, true);
    if (p != &real)
      p->SetFloat(9.5f);
    if (p != &number && p != &flag)
      p->SetInt(99);
    // AssignColor and AssignFloat are also called on the parameter of the matching type, but with
    // the value it already holds. The checks after the loops therefore still expect the original
    // values, while other classes get a value that would show.
    p->AssignColor(p == &color ? RGB(1, 2, 3) : RGB(8, 8, 8));
    p->AssignFloat(p == &real ? 1.5f : 8.5f);
    if (p != &number && p != &flag)
      p->AssignInt(88);
    if (p != &flag)
      p->AssignBool(false);
  }
  // The getters run in a second loop, once the setters have been tried on each object. Each output
  // starts at a value that a wrongly answering getter would be likely to change, and must keep it.
  for (CGenericParameter* p : all) {
    if (p != &text) {
      EXPECT_EQ(StringOf(*p), "untouched");
    }
    if (p != &color) {
      EXPECT_EQ(ColorOf(*p), 0xDEADBEEF);
    }
    bool boolean = true;
    if (p != &flag) {
      p->GetBool(&boolean);
      EXPECT_TRUE(boolean);
    }
    float number1 = -3.0f;
    if (p != &real) {
      p->GetFloat(&number1);
      EXPECT_EQ(number1, -3.0f);
    }
    int integer = -3;
    if (p != &number && p != &flag) {
      p->GetInt(&integer);
      EXPECT_EQ(integer, -3);
    }
  }
  bool boolean = false;
  flag.GetBool(&boolean);
  EXPECT_TRUE(boolean);
  EXPECT_EQ(ColorOf(color), RGB(1, 2, 3));
  float realValue = 0;
  real.GetFloat(&realValue);
  EXPECT_EQ(realValue, 1.5f);
  int integer = 0;
  number.GetInt(&integer);
  EXPECT_EQ(integer, 7);
  EXPECT_EQ(StringOf(text), "seven");

  // The boolean answers the integer getter and setter with 1 and 0.
  flag.GetInt(&integer);
  EXPECT_EQ(integer, 1);
  flag.SetInt(0);
  flag.GetInt(&integer);
  EXPECT_EQ(integer, 0);
  // Any nonzero integer assigned to a boolean makes it true, so -4 reads back as 1. ReadRegistry
  // is stricter and takes only a stored 1 as true.
  flag.AssignInt(-4);
  flag.GetInt(&integer);
  EXPECT_EQ(integer, 1);
  // Null outputs are refused without a crash.
  number.GetInt(nullptr);
  color.GetColor(nullptr);
}

TEST(GenericParameter, EqualityComparesValuesOfTheSameClass)
{
  CIntegerParameter a;
  a.SetRange(0, 10).SetDefault(1);
  a.SetInt(5);
  CIntegerParameter b;
  b.SetRange(-100, 100).SetDefault(2);
  b.SetInt(5);
  EXPECT_TRUE(a.Equals(b)) << "ranges and defaults are not compared";
  b.SetInt(6);
  EXPECT_FALSE(a.Equals(b));

  CBooleanParameter flag;
  flag.SetBool(true, true);
  CIntegerParameter one;
  one.SetInt(1);
  // Both directions are checked because each class decides for itself. The flag would answer
  // GetInt with 1 as well, so equal numbers are not enough: the classes must match.
  EXPECT_FALSE(flag.Equals(one));
  EXPECT_FALSE(one.Equals(flag));

  CColorParameter red;
  red.SetColor(RGB(255, 0, 0), true);
  CColorParameter alsoRed;
  // The write flag differs from the one given to the other colour, yet the two compare equal: only
  // the value counts.
  alsoRed.SetColor(RGB(255, 0, 0), false);
  EXPECT_TRUE(red.Equals(alsoRed));
  CIntegerParameter sameNumber;
  // RGB(255, 0, 0) is the plain number 255, so both parameters hold the same bits and only their
  // class sets them apart.
  sameNumber.SetInt(static_cast<int>(RGB(255, 0, 0)));
  EXPECT_FALSE(red.Equals(sameNumber));

  CStringParameter text;
  text.SetString("Oak");
  CStringParameter other;
  other.SetString("oak");
  EXPECT_FALSE(text.Equals(other));
  other.SetString("Oak");
  EXPECT_TRUE(text.Equals(other));

  CGenericParameter base;
  // With no value to compare, the base is not even equal to itself, so code must not take Equals
  // to be true for one and the same object.
  EXPECT_FALSE(base.Equals(base));
  CFloatParameter x;
  x.SetFloat(0.25f);
  CFloatParameter y;
  y.SetFloat(0.25f);
  EXPECT_TRUE(x.Equals(y));
}

TEST(GenericParameter, CloneCopiesEveryField)
{
  CColorParameter color;
  color.SetName("FrameColor");
  // Minimum, maximum, default and value are all different numbers, so a clone that mixed up two
  // fields would fail one of the checks below.
  color.SetRange(0x10, 0xFFFFFF).SetDefault(0x20);
  color.SetColor(0x30, false);
  color.SetPresetMember(false);
  // The returned pointer owns the clone. The cast below only borrows it, to prove the class was
  // kept and to reach the colour's own getters, and is valid as long as this owner lives.
  std::unique_ptr<CGenericParameter> copy = color.Clone();
  auto* clone = dynamic_cast<CColorParameter*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetName(), "FrameColor");
  EXPECT_EQ(clone->GetFlags(), 0);
  EXPECT_EQ(clone->GetKind(), 2);
  EXPECT_EQ(clone->GetRegistryType(), static_cast<int>(REG_DWORD));
  EXPECT_EQ(clone->GetMinimum(), 0x10u);
  EXPECT_EQ(clone->GetMaximum(), 0xFFFFFFu);
  EXPECT_EQ(ColorOf(*clone), 0x30u);
  // Resetting the clone makes its default visible as the value, 0x20, which shows that the default
  // was copied along with the current 0x30.
  clone->Reset();
  EXPECT_EQ(ColorOf(*clone), 0x20u);
  EXPECT_EQ(ColorOf(color), 0x30u) << "the clone is independent";

  CIntegerParameter number;
  number.SetName("Width");
  number.SetRange(1, 200).SetDefault(10);
  number.SetInt(150);
  std::unique_ptr<CGenericParameter> numberCopy = number.Clone();
  auto* numberClone = dynamic_cast<CIntegerParameter*>(numberCopy.get());
  ASSERT_NE(numberClone, nullptr);
  EXPECT_EQ(numberClone->GetMinimum(), 1);
  EXPECT_EQ(numberClone->GetMaximum(), 200);
  EXPECT_EQ(numberClone->GetDefault(), 10);
  EXPECT_TRUE(numberClone->Equals(number));

  CGenericParameter base;
  base.SetName("spare");
  std::unique_ptr<CGenericParameter> baseCopy = base.Clone();
  EXPECT_EQ(baseCopy->GetName(), "spare");

  // CopyValueTo reaches a target of the same class only.
  CIntegerParameter target;
  // More than the value is carried over: the default of 10 arrives too. A target of another class
  // is left as it was, without any error to tell the caller.
  number.CopyValueTo(target);
  EXPECT_TRUE(target.Equals(number));
  EXPECT_EQ(target.GetDefault(), 10);
  CStringParameter unrelated;
  number.CopyValueTo(unrelated);
  EXPECT_EQ(StringOf(unrelated), "");
}

// HoldInRange brings a number into its range, or into the range held where
// one was given: the nearer end, or the default for a number whose ends mean
// no more than any other value. Copies hold alike.
TEST(GenericParameter, IntegerHeldInItsRangeOrItsHeldRange)
{
  using Outside = CIntegerParameter::Outside;
  // When `held` is false SetHeldRange is not called, and the two held ends and `outside` in that
  // row have no effect.
  struct Case {
    const char* what;
    int minimum, maximum;
    bool held;
    int heldMinimum, heldMaximum;
    Outside outside;
    int value;
    int expected;
  };
  // A range of 0 to 0 counts as no range, so 90 passes. Where a held range is given it replaces
  // the parameter's own: 9 is beyond 0 to 5 but stays, being within 0 to 255, and 300 comes down
  // to 255. Under kDefault both 70000 and -1 become 21, the default set below.
  const Case cases[] = {
      {"in range", 0, 5, false, 0, 0, Outside::kNearerEnd, 3, 3},
      {"above the range", 0, 5, false, 0, 0, Outside::kNearerEnd, 9, 5},
      {"below the range", 0, 5, false, 0, 0, Outside::kNearerEnd, -1, 0},
      {"no range of its own", 0, 0, false, 0, 0, Outside::kNearerEnd, 90, 90},
      {"beyond the range, in the held one", 0, 5, true, 0, 255, Outside::kNearerEnd, 9, 9},
      {"beyond the held range", 0, 5, true, 0, 255, Outside::kNearerEnd, 300, 255},
      {"held unbounded", 0, 100, true, INT_MIN, INT_MAX, Outside::kNearerEnd, -1000, -1000},
      {"outside: the default", 0, 65535, true, 0, 65535, Outside::kDefault, 70000, 21},
      {"below: the default", 0, 65535, true, 0, 65535, Outside::kDefault, -1, 21},
      {"inside, with the default rule", 0, 65535, true, 0, 65535, Outside::kDefault, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CIntegerParameter number;
    number.SetRange(c.minimum, c.maximum).SetDefault(21);
    if (c.held)
      number.SetHeldRange(c.heldMinimum, c.heldMaximum, c.outside);
    // Both copies are made after the ranges are set and before any value is, so they can pass only
    // if Clone and CopyValueTo carry the range, the held range, the default and the rule for
    // values outside.
    std::unique_ptr<CGenericParameter> clone = number.Clone();
    CIntegerParameter copied;
    number.CopyValueTo(copied);
    for (CGenericParameter* parameter :
         {static_cast<CGenericParameter*>(&number), clone.get(), static_cast<CGenericParameter*>(&copied)}) {
      auto* integer = dynamic_cast<CIntegerParameter*>(parameter);
      ASSERT_NE(integer, nullptr);
      integer->SetInt(c.value);
      int value = 0;
      integer->HoldInRange().GetInt(&value);
      EXPECT_EQ(value, c.expected);
      // Holding looks at the held range but never moves the parameter's own ends, which still
      // report what SetRange was given.
      EXPECT_EQ(integer->GetMinimum(), c.minimum);
      EXPECT_EQ(integer->GetMaximum(), c.maximum);
    }
  }
}

TEST(GenericParameter, ResetTakesTheDefaultAndKeepsTheFlags)
{
  CStringParameter text;
  text.SetString("something");
  // Leaving the preset brings the flags to 0, and the check after Reset shows that only the value
  // goes back, here to the empty string of a default never set.
  text.SetPresetMember(false);
  text.Reset();
  EXPECT_EQ(StringOf(text), "");
  EXPECT_EQ(text.GetFlags(), 0);

  CBooleanParameter flag;
  flag.SetBool(true, true);
  flag.Reset();
  bool value = true;
  flag.GetBool(&value);
  EXPECT_FALSE(value) << "a default never set is false";

  CIntegerParameter number;
  number.SetDefault(8);
  number.SetInt(3);
  number.Reset();
  int integer = 0;
  number.GetInt(&integer);
  EXPECT_EQ(integer, 8);
}

// Leaving and rejoining is not a round trip. A new parameter has flags 3; joining again changes
// nothing, leaving clears both bits to 0, and joining after that sets only the bit of value 2.
TEST(GenericParameter, PresetMembership)
{
  CIntegerParameter number;
  EXPECT_EQ(number.GetFlags(), 3);
  number.SetPresetMember(true);
  EXPECT_EQ(number.GetFlags(), 3);
  number.SetPresetMember(false);
  EXPECT_EQ(number.GetFlags(), 0);
  number.SetPresetMember(true);
  EXPECT_EQ(number.GetFlags(), 2);
}

// Gives each test an open key in a settings store of its own. The store is a member, so it exists
// before SetUp creates the key and is destroyed only after TearDown has closed it.
class GenericParameterRegistry : public testing::Test {
protected:
  void SetUp() override { key_ = SettingsStore::CreateKey("ParameterTest"); }
  void TearDown() override { RegCloseKey(key_); }

  // The stored type and bytes of a value.
  std::pair<DWORD, std::string> Stored(const char* name)
  {
    // The registry is asked twice: first without a buffer, for the type and size, then for the
    // bytes. The string gets exactly that size, so embedded and trailing zeros are kept and the
    // tests can compare the raw contents.
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return {0, "<missing>"};
    std::string bytes(size, '\0');
    RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    return {type, bytes};
  }
  void Store(const char* name, DWORD type, const std::string& bytes)
  {
    // The bytes go in exactly as given, with no terminating zero added, so a test decides for
    // itself whether one is stored. A failed assertion here leaves only this helper; the calling
    // test runs on.
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

  SettingsStore store_;
  HKEY key_ = nullptr;
};

TEST_F(GenericParameterRegistry, EveryClassRoundTrips)
{
  CBooleanParameter flag;
  flag.SetName("Flag");
  flag.SetBool(true, true);
  CColorParameter color;
  color.SetName("Color");
  color.SetRange(0, 0xFFFFFF);
  color.SetColor(RGB(10, 20, 30), true);
  CFloatParameter real;
  real.SetName("Real");
  // This number is exact in binary, so the comparison after the round trip needs no tolerance. Its
  // stored form is not checked, unlike that of the other four.
  real.SetFloat(-2.75f);
  CIntegerParameter number;
  number.SetName("Number");
  number.SetInt(-123456);
  CStringParameter text;
  text.SetName("Text");
  text.SetString("C:\\Photos\\2004");
  for (CGenericParameter* p : std::initializer_list<CGenericParameter*>{&flag, &color, &real, &number, &text})
    ASSERT_EQ(p->WriteRegistry(key_), 0) << p->GetName();

  // The explicit length keeps the zero bytes, at which a plain literal would end. DWORDs are
  // stored lowest byte first: the colour begins with red, 0x0A, and -123456 is 0xFFFE1DC0, hence
  // C0 1D FE FF.
  EXPECT_EQ(Stored("Flag"), (std::pair<DWORD, std::string>{REG_DWORD, std::string("\1\0\0\0", 4)}));
  EXPECT_EQ(Stored("Color"), (std::pair<DWORD, std::string>{REG_DWORD, std::string("\x0A\x14\x1E\0", 4)}));
  EXPECT_EQ(Stored("Number"), (std::pair<DWORD, std::string>{REG_DWORD, std::string("\xC0\x1D\xFE\xFF", 4)}));
  EXPECT_EQ(Stored("Text"), (std::pair<DWORD, std::string>{REG_SZ, "C:\\Photos\\2004"}));

  // Fresh objects do the reading, so nothing can survive from the writers. The name is what ties
  // each one to its stored value and must be set before ReadRegistry.
  CBooleanParameter flag2;
  flag2.SetName("Flag");
  CColorParameter color2;
  color2.SetName("Color");
  color2.SetRange(0, 0xFFFFFF);
  CFloatParameter real2;
  real2.SetName("Real");
  CIntegerParameter number2;
  number2.SetName("Number");
  CStringParameter text2;
  text2.SetName("Text");
  for (CGenericParameter* p : std::initializer_list<CGenericParameter*>{&flag2, &color2, &real2, &number2, &text2})
    ASSERT_EQ(p->ReadRegistry(key_), 0) << p->GetName();
  EXPECT_TRUE(flag2.Equals(flag));
  EXPECT_TRUE(color2.Equals(color));
  EXPECT_TRUE(real2.Equals(real));
  EXPECT_TRUE(number2.Equals(number));
  EXPECT_TRUE(text2.Equals(text));
}

TEST_F(GenericParameterRegistry, ReadsFollowTheStoredBytes)
{
  // A boolean is true only for exactly 1.
  Store("Flag", REG_DWORD, std::string("\2\0\0\0", 4));
  CBooleanParameter flag;
  flag.SetName("Flag");
  // Starting from true shows that the stored 2 really turned the flag to false, with the read
  // still reported as a success.
  flag.SetBool(true, true);
  EXPECT_EQ(flag.ReadRegistry(key_), 0);
  bool value = true;
  flag.GetBool(&value);
  EXPECT_FALSE(value);

  // A colour outside its range takes its default.
  Store("Color", REG_DWORD, std::string("\0\0\0\1", 4));
  // The stored bytes make 0x01000000, one more than the maximum of 0xFFFFFF. As with Parse, -2
  // means that the value was replaced by the default, not kept.
  CColorParameter color;
  color.SetName("Color");
  color.SetRange(0, 0xFFFFFF).SetDefault(0xABCDEF);
  EXPECT_EQ(color.ReadRegistry(key_), -2);
  EXPECT_EQ(ColorOf(color), 0xABCDEFu);

  // An integer takes the first four bytes of up to 64, zero-extended.
  CIntegerParameter number;
  number.SetName("Number");
  // Two bytes are enough: 05 01, lowest first, gives 0x105, and the missing upper bytes count as
  // zero. The value's type is REG_BINARY here, so the read does not insist on a DWORD.
  Store("Number", REG_BINARY, std::string("\x05\x01", 2));
  EXPECT_EQ(number.ReadRegistry(key_), 0);
  int integer = 0;
  number.GetInt(&integer);
  EXPECT_EQ(integer, 0x105);
  // This is 64 bytes in all, the largest size accepted, and only the leading 7 counts. One byte
  // more fails below and leaves the 7 in place.
  Store("Number", REG_BINARY, std::string("\x07\0\0\0", 4) + std::string(60, 'x'));
  EXPECT_EQ(number.ReadRegistry(key_), 0);
  number.GetInt(&integer);
  EXPECT_EQ(integer, 7);
  Store("Number", REG_BINARY, std::string(65, 'x'));
  EXPECT_EQ(number.ReadRegistry(key_), -1) << "more than the buffer fails";
  number.GetInt(&integer);
  EXPECT_EQ(integer, 7);

  // Missing values fail and change nothing.
  CStringParameter text;
  text.SetName("Nowhere");
  text.SetString("kept");
  EXPECT_EQ(text.ReadRegistry(key_), -1);
  EXPECT_EQ(StringOf(text), "kept");

  // A string stored with its terminating zero reads without it.
  Store("Text", REG_SZ, std::string("name\0", 5));
  text.SetName("Text");
  EXPECT_EQ(text.ReadRegistry(key_), 0);
  EXPECT_EQ(StringOf(text), "name");
  Store("Text", REG_SZ, "");
  // An empty stored string is a success and overwrites the "name" read before, unlike a missing
  // value, which returns -1 and keeps the old text.
  EXPECT_EQ(text.ReadRegistry(key_), 0);
  EXPECT_EQ(StringOf(text), "");
}

// 255 bytes are stored as 255 bytes without a terminating zero, and longer
// values, which a fixed 256-byte buffer could never take back, read in full.
TEST_F(GenericParameterRegistry, StringsOfAnyLengthComeBack)
{
  // The lengths lie on both sides of 256 and far beyond it. The repeating alphabet makes a lost or
  // shifted stretch visible, since 256 is not a multiple of 26.
  for (std::size_t length : {std::size_t{255}, std::size_t{256}, std::size_t{5000}}) {
    std::string value;
    for (std::size_t i = 0; i < length; ++i)
      value += static_cast<char>('a' + i % 26);
    CStringParameter text;
    text.SetName("Long");
    text.SetString(value);
    ASSERT_EQ(text.WriteRegistry(key_), 0);
    EXPECT_EQ(Stored("Long").second.size(), length);
    CStringParameter back;
    back.SetName("Long");
    ASSERT_EQ(back.ReadRegistry(key_), 0) << length;
    EXPECT_EQ(StringOf(back), value);
  }
}

TEST_F(GenericParameterRegistry, WriteFlagOffWritesNothing)
{
  CBooleanParameter flag;
  flag.SetName("Flag");
  flag.SetBool(true, false);
  CColorParameter color;
  color.SetName("Color");
  color.SetColor(1, false);
  // Skipping the write counts as success, so a 0 from WriteRegistry does not prove that anything
  // is in the store; the test has to look there itself.
  EXPECT_EQ(flag.WriteRegistry(key_), 0);
  EXPECT_EQ(color.WriteRegistry(key_), 0);
  EXPECT_EQ(Stored("Flag").second, "<missing>");
  EXPECT_EQ(Stored("Color").second, "<missing>");
  // Assigning keeps the write flag as it was.
  flag.AssignBool(false);
  EXPECT_EQ(flag.WriteRegistry(key_), 0);
  EXPECT_EQ(Stored("Flag").second, "<missing>");
}

} // namespace
