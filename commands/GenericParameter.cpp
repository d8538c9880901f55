/*
 * Holds one named setting per object and moves its value between memory, text and the registry,
 * where the parameter's name is also the value name. The base class answers the typed accessors by
 * doing nothing, and a concrete type overrides those that fit it, so a caller can work through the
 * base without knowing the type. Booleans, colours, floats and integers go through the four-byte
 * helpers at the top, while strings are stored as text. Clone makes a new object, whereas
 * CopyValueTo fills an existing one and takes effect only between matching types.
 */
#include "commands/GenericParameter.h"

#include "commands/FileListUtilities.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// Stored numbers are little-endian four-byte words, whatever the machine.
void PutDword(BYTE* bytes, DWORD value)
{
  // Lowest byte first, so 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetDword(const BYTE* bytes)
{
  DWORD value = 0;
  // The cast to DWORD has to come before the shift: a BYTE would be promoted to int, and a top
  // byte of 0x80 or more, shifted by 24, would run into the sign bit.
  for (int i = 0; i < 4; ++i)
    value |= static_cast<DWORD>(bytes[i]) << (8 * i);
  return value;
}

// Stores four bytes as REG_DWORD whatever the caller's type, and reduces the registry's many error
// codes to 0 or -1.
int WriteDword(HKEY key, const std::string& name, DWORD value)
{
  BYTE bytes[4];
  PutDword(bytes, value);
  return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, bytes, sizeof bytes) == ERROR_SUCCESS ? 0 : -1;
}

// Reads a value of any type into a buffer of `capacity` bytes and gives its
// first four bytes, zero where the data is shorter. Data that does not fit
// fails, as does a missing value.
bool ReadDword(HKEY key, const std::string& name, DWORD capacity, DWORD* value)
{
  // The zero fill gives short data its value: a single stored byte 05 reads as 5. GetDword reads
  // four bytes, so the capacity must be at least 4.
  std::vector<BYTE> buffer(capacity, 0);
  DWORD type = 0;
  // Goes in as the room available and comes back as the length of the data. Data longer than the
  // room makes the query fail, and the caller's number is then left as it was.
  DWORD size = capacity;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS)
    return false;
  *value = GetDword(buffer.data());
  return true;
}

float BitsToFloat(DWORD bits)
{
  static_assert(sizeof(float) == sizeof(DWORD));
  float value;
  // Copying the bytes reinterprets them without breaking the aliasing rules, as a pointer cast
  // would; 0x3F800000 becomes 1.0.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The inverse of BitsToFloat: a float goes to the store bit for bit, with no rounding through
// text.
DWORD FloatToBits(float value)
{
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

} // namespace

// ---------------------------------------------------------------------------
// CGenericParameter

CGenericParameter::CGenericParameter() : name_("generic param") {}

CGenericParameter::CGenericParameter(const char* initialName, int registryType, int kind)
    : name_(initialName), registryType_(registryType), kind_(kind)
{
}

CGenericParameter::~CGenericParameter() = default;

void CGenericParameter::Print(std::ostream&) const {}

// A bare parameter understands no text, hence the failure code, whereas its registry calls below
// succeed with nothing done.
int CGenericParameter::Parse(const std::string&)
{
  return -1;
}

int CGenericParameter::ReadRegistry(HKEY)
{
  return 0;
}

int CGenericParameter::WriteRegistry(HKEY) const
{
  return 0;
}

// Calls for a type that the object does not hold end in these empty bodies. A setter is ignored
// and a getter leaves the caller's variable as it was, so that variable needs a value before the
// call.
void CGenericParameter::SetString(std::string) {}
void CGenericParameter::SetColor(COLORREF, bool) {}
void CGenericParameter::SetBool(bool, bool) {}
void CGenericParameter::SetFloat(float) {}
void CGenericParameter::SetInt(int) {}
void CGenericParameter::GetString(std::string&) const {}
void CGenericParameter::GetColor(COLORREF*) const {}
void CGenericParameter::GetBool(bool*) const {}
void CGenericParameter::GetFloat(float*) const {}
void CGenericParameter::GetInt(int*) const {}

std::unique_ptr<CGenericParameter> CGenericParameter::Clone() const
{
  // Only the name is carried over; the concrete types copy the whole object through their copy
  // constructors instead.
  auto copy = std::make_unique<CGenericParameter>();
  copy->name_ = name_;
  return copy;
}

void CGenericParameter::CopyValueTo(CGenericParameter&) const {}

// The Assign functions return the parameter itself so that calls can be chained. Where a type does
// not override one, the value is dropped and the chain goes on.
CGenericParameter& CGenericParameter::AssignColor(COLORREF)
{
  return *this;
}

CGenericParameter& CGenericParameter::AssignBool(bool)
{
  return *this;
}

CGenericParameter& CGenericParameter::AssignFloat(float)
{
  return *this;
}

CGenericParameter& CGenericParameter::AssignInt(int)
{
  return *this;
}

// With no value to compare, a bare parameter equals nothing, not even itself.
bool CGenericParameter::Equals(const CGenericParameter&) const
{
  return false;
}

CGenericParameter& CGenericParameter::Reset()
{
  return *this;
}

CGenericParameter& CGenericParameter::SetPresetMember(bool member)
{
  if (member)
    flags_ |= 2;
  else
    flags_ = 0;
  return *this;
}

void CGenericParameter::PrintName(std::ostream& out) const
{
  out << '\t' << name_;
}

// ---------------------------------------------------------------------------
// CBooleanParameter

CBooleanParameter::CBooleanParameter() : CGenericParameter("Boolean Parameter", REG_DWORD, 1) {}

CBooleanParameter& CBooleanParameter::SetDefault(bool value)
{
  default_ = value;
  return *this;
}

void CBooleanParameter::Print(std::ostream& out) const
{
  CGenericParameter::Print(out);
  PrintName(out);
  out << " : " << (value_ ? "True" : "False") << '\n';
}

// The match is exact and case-sensitive. Other text, "true" included, leaves the value unchanged
// and still returns 0.
int CBooleanParameter::Parse(const std::string& text)
{
  if (text == "False")
    value_ = false;
  else if (text == "True")
    value_ = true;
  return 0;
}

int CBooleanParameter::ReadRegistry(HKEY key)
{
  DWORD number = 0;
  if (!ReadDword(key, GetName(), 4, &number))
    return -1;
  // Only a stored 1 counts as true, the number that WriteRegistry uses; a 2 reads as false,
  // whereas SetInt takes every non-zero number as true.
  value_ = number == 1;
  return 0;
}

int CBooleanParameter::WriteRegistry(HKEY key) const
{
  // A value set with `write` false stays in memory: the store keeps what it had, and the caller
  // gets 0 because nothing failed.
  if (!write_)
    return 0;
  return WriteDword(key, GetName(), value_ ? 1 : 0);
}

// Besides the value, this decides whether later WriteRegistry calls store it. SetInt and the
// Assign functions change the value and leave that choice alone.
void CBooleanParameter::SetBool(bool value, bool write)
{
  value_ = value;
  write_ = write;
}

void CBooleanParameter::SetInt(int value)
{
  value_ = value != 0;
}

void CBooleanParameter::GetBool(bool* value) const
{
  if (value)
    *value = value_;
}

void CBooleanParameter::GetInt(int* value) const
{
  if (value)
    *value = value_ ? 1 : 0;
}

std::unique_ptr<CGenericParameter> CBooleanParameter::Clone() const
{
  return std::make_unique<CBooleanParameter>(*this);
}

// Copies the value alone: the target keeps its own default and write choice, and a target of
// another type is left untouched.
void CBooleanParameter::CopyValueTo(CGenericParameter& target) const
{
  if (auto* boolean = dynamic_cast<CBooleanParameter*>(&target))
    boolean->value_ = value_;
}

CGenericParameter& CBooleanParameter::AssignBool(bool value)
{
  value_ = value;
  return *this;
}

CGenericParameter& CBooleanParameter::AssignInt(int value)
{
  value_ = value != 0;
  return *this;
}

// The cast gives null for another type, so a boolean never equals an integer, even where GetInt
// returns 1 for both.
bool CBooleanParameter::Equals(const CGenericParameter& other) const
{
  const auto* boolean = dynamic_cast<const CBooleanParameter*>(&other);
  return boolean && boolean->value_ == value_;
}

CGenericParameter& CBooleanParameter::Reset()
{
  value_ = default_;
  return *this;
}

// ---------------------------------------------------------------------------
// CColorParameter

CColorParameter::CColorParameter() : CGenericParameter("ColorParameter", REG_DWORD, 2) {}

CColorParameter& CColorParameter::SetRange(COLORREF minimum, COLORREF maximum)
{
  minimum_ = minimum;
  maximum_ = maximum;
  return *this;
}

CColorParameter& CColorParameter::SetDefault(COLORREF value)
{
  default_ = value;
  return *this;
}

void CColorParameter::Print(std::ostream& out) const
{
  CGenericParameter::Print(out);
  PrintName(out);
  out << " : Red " << int{GetRValue(value_)} << " Green " << int{GetGValue(value_)} << " Blue "
      << int{GetBValue(value_)} << '\n';
}

// Takes the form that Print writes after its colon, such as "Red 255 Green 128 Blue 0", with the
// labels matched case-sensitively.
int CColorParameter::Parse(const std::string& text)
{
  // Blank- and tab-separated tokens: Red r Green g Blue b, anything after
  // the sixth ignored.
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (tokens.size() < 6) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string::npos)
      break;
    const std::size_t end = text.find_first_of(" \t", at);
    tokens.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // After the last token this is npos; the next search then finds nothing and ends the loop.
    at = end;
  }
  // Missing tokens read as empty strings, so short text can be tested without indexing past the
  // vector. "Red 10" fails at the Green label, before the value is touched.
  auto token = [&tokens](std::size_t i) { return i < tokens.size() ? tokens[i] : std::string(); };
  if (token(0) != "Red" || token(2) != "Green" || token(4) != "Blue")
    return -1;
  const auto channel = [&token](std::size_t i) {
    // Keeps the low eight bits of the number: 300 becomes 44 and -1 becomes 255.
    return static_cast<BYTE>(static_cast<unsigned>(ParseLeadingInt(token(i).c_str())) & 0xFF);
  };
  value_ = RGB(channel(1), channel(3), channel(5));
  return CheckRange();
}

int CColorParameter::ReadRegistry(HKEY key)
{
  DWORD number = 0;
  if (!ReadDword(key, GetName(), 4, &number))
    return -1;
  // Stored first and checked afterwards: a number out of range ends as the default with -2, while
  // a missing one returned -1 above and kept the current value.
  value_ = number;
  return CheckRange();
}

int CColorParameter::WriteRegistry(HKEY key) const
{
  if (!write_)
    return 0;
  return WriteDword(key, GetName(), value_);
}

void CColorParameter::SetColor(COLORREF value, bool write)
{
  value_ = value;
  write_ = write;
}

void CColorParameter::GetColor(COLORREF* value) const
{
  if (value)
    *value = value_;
}

std::unique_ptr<CGenericParameter> CColorParameter::Clone() const
{
  return std::make_unique<CColorParameter>(*this);
}

void CColorParameter::CopyValueTo(CGenericParameter& target) const
{
  // Limits and default travel with the value, so a later Reset or range check on the target acts
  // as it would on the source.
  if (auto* color = dynamic_cast<CColorParameter*>(&target)) {
    color->value_ = value_;
    color->minimum_ = minimum_;
    color->maximum_ = maximum_;
    color->default_ = default_;
  }
}

CGenericParameter& CColorParameter::AssignColor(COLORREF value)
{
  value_ = value;
  return *this;
}

bool CColorParameter::Equals(const CGenericParameter& other) const
{
  const auto* color = dynamic_cast<const CColorParameter*>(&other);
  // Kind and value decide. Limits and default play no part, so equal colours match even under
  // different ranges.
  return color && color->GetKind() == GetKind() && color->value_ == value_;
}

CGenericParameter& CColorParameter::Reset()
{
  value_ = default_;
  return *this;
}

// Compares whole COLORREF numbers, 0x00BBGGRR, not single channels, so blue weighs most. With a
// maximum of 0x0000FF, any red passes, but a colour with green 1 is 0x000100 or more and falls
// back to the default. The -2 tells the caller of the replacement; the default itself is not
// checked.
int CColorParameter::CheckRange()
{
  if (value_ < minimum_ || value_ > maximum_) {
    value_ = default_;
    return -2;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// CFloatParameter

CFloatParameter::CFloatParameter() : CGenericParameter("Float Parameter", REG_DWORD, 1) {}

CFloatParameter& CFloatParameter::SetRange(float minimum, float maximum)
{
  minimum_ = minimum;
  maximum_ = maximum;
  return *this;
}

CFloatParameter& CFloatParameter::SetDefault(float value)
{
  default_ = value;
  return *this;
}

void CFloatParameter::Print(std::ostream& out) const
{
  CGenericParameter::Print(out);
  PrintName(out);
  out << " : " << value_ << '\n';
}

int CFloatParameter::Parse(const std::string& text)
{
  // Reads the leading number and ignores what follows. Text without a number gives 0, which is
  // accepted when the range holds 0.
  const double number = std::strtod(text.c_str(), nullptr);
  // Narrowing a double beyond the float range is undefined; such values are
  // out of every range anyway, as is a NaN.
  if (std::isnan(number) || std::fabs(number) > FLT_MAX)
    return -1;
  const float value = static_cast<float>(number);
  // Both limits are allowed values. A number outside them is refused and the old value stays,
  // where a colour would take its default.
  if (value < minimum_ || value > maximum_)
    return -1;
  value_ = value;
  return 0;
}

int CFloatParameter::ReadRegistry(HKEY key)
{
  DWORD bits = 0;
  if (!ReadDword(key, GetName(), 4, &bits))
    return -1;
  value_ = BitsToFloat(bits);
  return 0;
}

int CFloatParameter::WriteRegistry(HKEY key) const
{
  // There is no write switch as for booleans and colours: each call stores the value.
  return WriteDword(key, GetName(), FloatToBits(value_));
}

void CFloatParameter::SetFloat(float value)
{
  value_ = value;
}

void CFloatParameter::GetFloat(float* value) const
{
  if (value)
    *value = value_;
}

std::unique_ptr<CGenericParameter> CFloatParameter::Clone() const
{
  return std::make_unique<CFloatParameter>(*this);
}

void CFloatParameter::CopyValueTo(CGenericParameter& target) const
{
  if (auto* number = dynamic_cast<CFloatParameter*>(&target)) {
    number->value_ = value_;
    number->maximum_ = maximum_;
    number->minimum_ = minimum_;
    number->default_ = default_;
  }
}

CGenericParameter& CFloatParameter::AssignFloat(float value)
{
  value_ = value;
  return *this;
}

// Compared by value, so a cached result made with an unchanged float is
// still recognised as valid.
bool CFloatParameter::Equals(const CGenericParameter& other) const
{
  const auto* number = dynamic_cast<const CFloatParameter*>(&other);
  // Exact, with no tolerance. A NaN differs even from itself, so two parameters holding one are
  // unequal.
  return number && number->value_ == value_;
}

CGenericParameter& CFloatParameter::Reset()
{
  value_ = default_;
  return *this;
}

// ---------------------------------------------------------------------------
// CIntegerParameter

CIntegerParameter::CIntegerParameter() : CGenericParameter("integer param", REG_DWORD, 1) {}

CIntegerParameter& CIntegerParameter::SetRange(int minimum, int maximum)
{
  minimum_ = minimum;
  maximum_ = maximum;
  return *this;
}

CIntegerParameter& CIntegerParameter::SetDefault(int value)
{
  default_ = value;
  return *this;
}

void CIntegerParameter::Print(std::ostream& out) const
{
  CGenericParameter::Print(out);
  PrintName(out);
  out << " : " << value_ << '\n';
}

int CIntegerParameter::Parse(const std::string& text)
{
  // Taken without a range check; HoldInRange is the separate step that applies the limits.
  value_ = ParseLeadingInt(text.c_str());
  return 0;
}

int CIntegerParameter::ReadRegistry(HKEY key)
{
  DWORD number = 0;
  // Accepts up to 64 bytes of stored data, where the other numeric types accept four; only the
  // first four bytes count.
  if (!ReadDword(key, GetName(), 64, &number))
    return -1;
  // The cast brings negative numbers back: -5 is stored as 0xFFFFFFFB and reads as -5 again.
  value_ = static_cast<int>(number);
  return 0;
}

int CIntegerParameter::WriteRegistry(HKEY key) const
{
  return WriteDword(key, GetName(), static_cast<DWORD>(value_));
}

void CIntegerParameter::SetInt(int value)
{
  value_ = value;
}

void CIntegerParameter::GetInt(int* value) const
{
  if (value)
    *value = value_;
}

std::unique_ptr<CGenericParameter> CIntegerParameter::Clone() const
{
  return std::make_unique<CIntegerParameter>(*this);
}

void CIntegerParameter::CopyValueTo(CGenericParameter& target) const
{
  // The held range and its rule go along too; without them HoldInRange on the target could apply
  // other limits than on the source.
  if (auto* integer = dynamic_cast<CIntegerParameter*>(&target)) {
    integer->value_ = value_;
    integer->minimum_ = minimum_;
    integer->maximum_ = maximum_;
    integer->default_ = default_;
    integer->heldRangeSet_ = heldRangeSet_;
    integer->heldMinimum_ = heldMinimum_;
    integer->heldMaximum_ = heldMaximum_;
    integer->outside_ = outside_;
  }
}

CGenericParameter& CIntegerParameter::AssignInt(int value)
{
  value_ = value;
  return *this;
}

// Gives HoldInRange limits that take the place of the SetRange pair without changing it, and
// chooses what becomes of a value outside them.
CIntegerParameter& CIntegerParameter::SetHeldRange(int minimum, int maximum, Outside outside)
{
  heldRangeSet_ = true;
  heldMinimum_ = minimum;
  heldMaximum_ = maximum;
  outside_ = outside;
  return *this;
}

CIntegerParameter& CIntegerParameter::HoldInRange()
{
  const int minimum = heldRangeSet_ ? heldMinimum_ : minimum_;
  const int maximum = heldRangeSet_ ? heldMaximum_ : maximum_;
  // A range whose minimum is not below its maximum means no limits, which also keeps std::clamp
  // from getting reversed bounds. With 0 to 100 and a default of 50, a value of 150 becomes 50
  // under kDefault and 100 otherwise; -3 becomes 50 or 0.
  if (minimum < maximum && (value_ < minimum || value_ > maximum))
    value_ = outside_ == Outside::kDefault ? default_ : std::clamp(value_, minimum, maximum);
  return *this;
}

bool CIntegerParameter::Equals(const CGenericParameter& other) const
{
  const auto* integer = dynamic_cast<const CIntegerParameter*>(&other);
  return integer && integer->value_ == value_;
}

CGenericParameter& CIntegerParameter::Reset()
{
  // The default is taken as it stands, without a check against either range.
  value_ = default_;
  return *this;
}

// ---------------------------------------------------------------------------
// CStringParameter

CStringParameter::CStringParameter() : CGenericParameter("String Parameter", REG_SZ, 1) {}

void CStringParameter::Print(std::ostream& out) const
{
  CGenericParameter::Print(out);
  PrintName(out);
  out << " : " << value_ << '\n';
}

int CStringParameter::Parse(const std::string& text)
{
  value_ = text;
  return 0;
}

// Sized from the stored length, so a value of any length that was written
// can be read back.
int CStringParameter::ReadRegistry(HKEY key)
{
  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer the query only reports the length of the data.
  if (RegQueryValueExA(key, GetName().c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return -1;
  // Another handle may change the value between the two queries.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // One byte more than the data: stored text may lack its terminator, as WriteRegistry passes
    // only the characters, and the zero written at `got` must fit even when the data fills the
    // whole size.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    DWORD got = size;
    const LONG result =
        RegQueryValueExA(key, GetName().c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
    // The value has grown since its length was taken. `got` now holds the length needed, so the
    // next round allocates that much: with room for 5 bytes and 9 stored, it tries again with 9.
    if (result == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (result != ERROR_SUCCESS)
      return -1;
    buffer[got] = '\0';
    // The value ends at its first zero byte, as a terminated string would.
    value_ = buffer.data();
    return 0;
  }
  // The value outgrew the buffer on all four tries, so the read fails and the old value is kept.
  return -1;
}

int CStringParameter::WriteRegistry(HKEY key) const
{
  const LONG result = RegSetValueExA(key, GetName().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value_.data()),
                                     static_cast<DWORD>(value_.size()));
  return result == ERROR_SUCCESS ? 0 : -1;
}

void CStringParameter::SetString(std::string value)
{
  // Taken by value and then moved, so a temporary passed in is not copied again.
  value_ = std::move(value);
}

void CStringParameter::GetString(std::string& value) const
{
  value = value_;
}

std::unique_ptr<CGenericParameter> CStringParameter::Clone() const
{
  return std::make_unique<CStringParameter>(*this);
}

void CStringParameter::CopyValueTo(CGenericParameter& target) const
{
  if (auto* text = dynamic_cast<CStringParameter*>(&target))
    text->value_ = value_;
}

bool CStringParameter::Equals(const CGenericParameter& other) const
{
  // Compared byte by byte, so "Arial" and "arial" count as different.
  const auto* text = dynamic_cast<const CStringParameter*>(&other);
  return text && text->value_ == value_;
}

CGenericParameter& CStringParameter::Reset()
{
  // Where the other concrete types go back to a default, a string becomes empty.
  value_.clear();
  return *this;
}
