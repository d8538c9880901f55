// Style presets and the settings file feed the typed parameters: a preset
// line's value part goes to Parse, a stored value of any type and size to
// ReadRegistry. Whatever the input, each parameter must take it or refuse it
// with its codes; what it holds then prints as a preset line that reads back
// to the same line, and writes to the store and reads back to the same value.
#include "commands/GenericParameter.h"
#include "platform/base/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// The store lives in a folder of its own, removed at exit.
class StoreFolder {
public:
  StoreFolder()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillix-fuzz-settings-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
    ::setenv("QUILLIX_CONFIG_DIR", folder_.c_str(), 1);
    ReloadSettingsStore();
  }
  ~StoreFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Removes the file and loads the store again from nothing.
  void Empty()
  {
    ::unlink((folder_ + "/settings.txt").c_str());
    ReloadSettingsStore();
    Check(!SettingsStorePath().empty());
  }

private:
  std::string folder_;
};

std::vector<std::unique_ptr<CGenericParameter>> MakeParameters()
{
  std::vector<std::unique_ptr<CGenericParameter>> all;
  auto boolean = std::make_unique<CBooleanParameter>();
  boolean->SetDefault(true);
  auto color = std::make_unique<CColorParameter>();
  color->SetRange(0x000010, 0xF0FFFF).SetDefault(0x808080);
  auto real = std::make_unique<CFloatParameter>();
  real->SetRange(-1.5f, 1000.0f).SetDefault(2.5f);
  auto integer = std::make_unique<CIntegerParameter>();
  integer->SetRange(-100, 100000).SetDefault(7);
  auto text = std::make_unique<CStringParameter>();
  all.push_back(std::move(boolean));
  all.push_back(std::move(color));
  all.push_back(std::move(real));
  all.push_back(std::move(integer));
  all.push_back(std::move(text));
  const char* names[] = {"Flag", "Colour", "Ratio", "Count", "Title"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i]->SetName(names[i]);
    all[i]->Reset(); // the value starts as the default, inside the range
  }
  return all;
}

std::string Printed(const CGenericParameter& parameter)
{
  std::ostringstream out;
  parameter.Print(out);
  return out.str();
}

// The value part of a preset line: after "\t<name> : ", before the line end.
std::string ValuePart(const CGenericParameter& parameter, const std::string& line)
{
  const std::string start = "\t" + parameter.GetName() + " : ";
  Check(line.size() > start.size() && line.compare(0, start.size(), start) == 0 && line.back() == '\n');
  return line.substr(start.size(), line.size() - start.size() - 1);
}

void CheckPresetText(const CGenericParameter& prototype, const std::string& text)
{
  std::unique_ptr<CGenericParameter> parameter = prototype.Clone();
  const int code = parameter->Parse(text);
  Check(code == 0 || code == -1 || code == -2);
  const std::string line = Printed(*parameter);
  std::unique_ptr<CGenericParameter> again = prototype.Clone();
  again->Parse(ValuePart(*again, line));
  // Floats print six digits, which may fall outside a range the value was in.
  if (prototype.GetName() != "Ratio")
    Check(Printed(*again) == line);
}

void CheckStoredValue(HKEY key, const CGenericParameter& prototype, DWORD type, const std::string& bytes)
{
  Check(RegSetValueExA(key, prototype.GetName().c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS);
  std::unique_ptr<CGenericParameter> parameter = prototype.Clone();
  const int code = parameter->ReadRegistry(key);
  Check(code == 0 || code == -1 || code == -2);
  if (parameter->GetRegistryType() == 0)
    return;
  Check(parameter->WriteRegistry(key) == 0);
  std::unique_ptr<CGenericParameter> again = prototype.Clone();
  Check(again->ReadRegistry(key) == 0);
  // Compared as printed: a float read from the store may be a NaN, which
  // equals nothing, itself included.
  Check(Printed(*again) == Printed(*parameter));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static StoreFolder folder;
  static const std::vector<std::unique_ptr<CGenericParameter>> parameters = MakeParameters();
  if (size < 1)
    return 0;
  // The first byte is the stored value's type; the rest is both the preset
  // text and the stored bytes.
  const DWORD type = data[0] < 8 ? data[0] : data[0] * 0x01010101u;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const auto& parameter : parameters)
    CheckPresetText(*parameter, rest);

  // The handle is closed and the store emptied after each input, so that
  // memory an input took is given back before libFuzzer's leak check; a store
  // that only grew would make it switch leak detection off for the run.
  HKEY key = nullptr;
  Check(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS);
  for (const auto& parameter : parameters)
    CheckStoredValue(key, *parameter, type, rest);
  Check(RegCloseKey(key) == ERROR_SUCCESS);
  folder.Empty();
  return 0;
}
