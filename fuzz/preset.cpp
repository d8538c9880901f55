// Preset files lie in the Styles folder, where anything may have changed
// them, and gallery projects carry the same text. Whatever its bytes, reading
// one into the program's whole style changes only values: no set is added or
// lost, and every parameter keeps its kind.
#include "FuzzModel.h"
#include "model/CurrentPreset.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// The style of the program's model.
const ProcessingStyle& FullStyle()
{
  static ApplicationModel* model = NewFuzzModel("preset");
  return model->GetStyle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  ProcessingStyle style = FullStyle();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Check(CurrentPreset::ParseStream(in, style) == 0);
  Check(style.GetSets().size() == FullStyle().GetSets().size());
  // What was read is saved as a preset file again, and reads back the same.
  ProcessingStyle again = FullStyle();
  std::istringstream back(CurrentPreset::FileText(style));
  Check(CurrentPreset::ParseStream(back, again) == 0);
  for (const auto& [name, set] : style.GetSets())
    Check(set.Equals(*again.Find(name)));
  return 0;
}
