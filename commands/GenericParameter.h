// Typed parameters: every option of an image command and every application
// and gallery setting is one named value of one of five kinds (boolean,
// colour, float, integer, string). A parameter prints itself as a line of
// style-preset text, reads its value back from that text, and reads and writes
// itself as one value of an open settings key.
//
// All typed access goes through the base's virtual interface: each class
// answers only the getters and setters of its own type (the boolean also
// answers the integer ones) and ignores the others, so a getter of the wrong
// type leaves the caller's variable untouched and a setter of the wrong type
// does nothing.
//
// Parameters take no locks. They change only on the UI thread; workers read
// deep copies made when a job is built.
#pragma once

#include "platform/base/Registry.h"
#include "platform/base/WinTypes.h"

#include <iosfwd>
#include <memory>
#include <string>

class CGenericParameter {
public:
  CGenericParameter();
  virtual ~CGenericParameter();
  CGenericParameter& operator=(const CGenericParameter&) = delete;

  // One line of preset text: a tab, the name, the value part, a line end.
  virtual void Print(std::ostream& out) const;
  // Reads the value part of a preset line. 0, -1 (text refused, value
  // unchanged) or -2 (colour out of range, default taken).
  virtual int Parse(const std::string& text);
  // One value named like the parameter. Read: 0, -1 (query failed, value
  // unchanged) or -2 (colour out of range, default taken). Write: 0 or -1.
  virtual int ReadRegistry(HKEY key);
  virtual int WriteRegistry(HKEY key) const;

  virtual void SetString(std::string value);
  // `write` decides whether WriteRegistry stores the value.
  virtual void SetColor(COLORREF value, bool write);
  virtual void SetBool(bool value, bool write);
  virtual void SetFloat(float value);
  virtual void SetInt(int value);

  virtual void GetString(std::string& value) const;
  virtual void GetColor(COLORREF* value) const;
  virtual void GetBool(bool* value) const;
  virtual void GetFloat(float* value) const;
  virtual void GetInt(int* value) const;

  // A new parameter of the same class with every field copied; the base
  // carries only the name.
  virtual std::unique_ptr<CGenericParameter> Clone() const;
  // Copies the value (and for numbers the range and default) into a target
  // of the same class; a target of another class is left alone.
  virtual void CopyValueTo(CGenericParameter& target) const;
  // As the setters, without touching the write flag.
  virtual CGenericParameter& AssignColor(COLORREF value);
  virtual CGenericParameter& AssignBool(bool value);
  virtual CGenericParameter& AssignFloat(float value);
  virtual CGenericParameter& AssignInt(int value);
  virtual bool Equals(const CGenericParameter& other) const;
  // The default becomes the value (a string empties); flags stay.
  virtual CGenericParameter& Reset();

  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& GetName() const { return name_; }
  // true adds the preset bit to the flags; false clears them, keeping the
  // parameter out of style presets and out of their resets.
  CGenericParameter& SetPresetMember(bool member);
  int GetFlags() const { return flags_; }
  // The value type WriteRegistry stores: 0 none, REG_DWORD or REG_SZ.
  int GetRegistryType() const { return registryType_; }
  // 2 for colours, 1 for every other class.
  int GetKind() const { return kind_; }

protected:
  CGenericParameter(const char* initialName, int registryType, int kind);
  CGenericParameter(const CGenericParameter&) = default;

  // Starts a preset line: tab and name.
  void PrintName(std::ostream& out) const;

private:
  std::string name_;
  int flags_ = 3;
  int registryType_ = 0;
  int kind_ = 1;
};

class CBooleanParameter : public CGenericParameter {
public:
  CBooleanParameter();

  CBooleanParameter& SetDefault(bool value);
  bool GetDefault() const { return default_; }

  void Print(std::ostream& out) const override;
  int Parse(const std::string& text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetBool(bool value, bool write) override;
  void SetInt(int value) override;
  void GetBool(bool* value) const override;
  void GetInt(int* value) const override;
  std::unique_ptr<CGenericParameter> Clone() const override;
  void CopyValueTo(CGenericParameter& target) const override;
  CGenericParameter& AssignBool(bool value) override;
  CGenericParameter& AssignInt(int value) override;
  bool Equals(const CGenericParameter& other) const override;
  CGenericParameter& Reset() override;

private:
  bool value_ = false;
  bool default_ = false;
  bool write_ = true;
};

// Colours are 0x00BBGGRR. The range is enforced when text or the settings
// store supplies the value; a value outside it becomes the default.
class CColorParameter : public CGenericParameter {
public:
  CColorParameter();

  CColorParameter& SetRange(COLORREF minimum, COLORREF maximum);
  CColorParameter& SetDefault(COLORREF value);
  COLORREF GetMinimum() const { return minimum_; }
  COLORREF GetMaximum() const { return maximum_; }
  COLORREF GetDefault() const { return default_; }

  void Print(std::ostream& out) const override;
  int Parse(const std::string& text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetColor(COLORREF value, bool write) override;
  void GetColor(COLORREF* value) const override;
  std::unique_ptr<CGenericParameter> Clone() const override;
  void CopyValueTo(CGenericParameter& target) const override;
  CGenericParameter& AssignColor(COLORREF value) override;
  bool Equals(const CGenericParameter& other) const override;
  CGenericParameter& Reset() override;

private:
  // The default and -2 when the value lies outside the range, else 0.
  int CheckRange();

  COLORREF value_ = 0;
  COLORREF minimum_ = 0;
  COLORREF maximum_ = 0;
  COLORREF default_ = 0;
  bool write_ = true;
};

// No setting of the program is a float; the class completes the family. Its
// range is enforced by Parse only.
class CFloatParameter : public CGenericParameter {
public:
  CFloatParameter();

  CFloatParameter& SetRange(float minimum, float maximum);
  CFloatParameter& SetDefault(float value);
  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  float GetDefault() const { return default_; }

  void Print(std::ostream& out) const override;
  int Parse(const std::string& text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetFloat(float value) override;
  void GetFloat(float* value) const override;
  std::unique_ptr<CGenericParameter> Clone() const override;
  void CopyValueTo(CGenericParameter& target) const override;
  CGenericParameter& AssignFloat(float value) override;
  bool Equals(const CGenericParameter& other) const override;
  CGenericParameter& Reset() override;

private:
  float value_ = 0.0f;
  float maximum_ = 0.0f;
  float minimum_ = 0.0f;
  float default_ = 0.0f;
};

// The range is kept for the option pages (edit limits, Reset buttons); the
// setters and readers store a value outside it as it comes, and HoldInRange
// brings it in.
class CIntegerParameter : public CGenericParameter {
public:
  CIntegerParameter();

  CIntegerParameter& SetRange(int minimum, int maximum);
  CIntegerParameter& SetDefault(int value);
  int GetMinimum() const { return minimum_; }
  int GetMaximum() const { return maximum_; }
  int GetDefault() const { return default_; }
  // What HoldInRange makes of a value outside the held range.
  enum class Outside { kNearerEnd, kDefault };
  // The values HoldInRange keeps where they differ from the range: wider for
  // a number whose control is narrower than what its use can take, unbounded
  // for one that no page shows. kDefault for a number whose ends are no
  // nearer to what was meant than any other value (a port).
  CIntegerParameter& SetHeldRange(int minimum, int maximum, Outside outside = Outside::kNearerEnd);
  // A value outside the held range (by default the range) becomes the nearer
  // end of it, the value the option pages show, or the default. A parameter
  // without such a range (minimum not below maximum: a number the program
  // fills in, such as a job's rotation) is left as it is.
  CIntegerParameter& HoldInRange();

  void Print(std::ostream& out) const override;
  int Parse(const std::string& text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetInt(int value) override;
  void GetInt(int* value) const override;
  std::unique_ptr<CGenericParameter> Clone() const override;
  void CopyValueTo(CGenericParameter& target) const override;
  CGenericParameter& AssignInt(int value) override;
  bool Equals(const CGenericParameter& other) const override;
  CGenericParameter& Reset() override;

private:
  int value_ = 0;
  int minimum_ = 0;
  int maximum_ = 0;
  int default_ = 0;
  bool heldRangeSet_ = false;
  int heldMinimum_ = 0;
  int heldMaximum_ = 0;
  Outside outside_ = Outside::kNearerEnd;
};

class CStringParameter : public CGenericParameter {
public:
  CStringParameter();

  void Print(std::ostream& out) const override;
  int Parse(const std::string& text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetString(std::string value) override;
  void GetString(std::string& value) const override;
  std::unique_ptr<CGenericParameter> Clone() const override;
  void CopyValueTo(CGenericParameter& target) const override;
  bool Equals(const CGenericParameter& other) const override;
  CGenericParameter& Reset() override;

private:
  std::string value_;
};
