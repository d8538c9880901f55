#include "commands/GenerateCSSCommand.h"

#include "commands/CommandParameters.h"
#include "commands/ProcessingContext.h"
#include "platform/base/FileUtil.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace {

// Lines end in CR LF on every system, so the sheet is the same file wherever
// the gallery is made.
std::string StyleSheetText(const std::string& fontFamily, const std::string& fontSize)
{
  const char* const eol = "\r\n";
  std::string text;
  const auto rule = [&](const char* selector, std::initializer_list<std::pair<const char*, std::string>> lines) {
    text += selector;
    text += " {";
    text += eol;
    for (const auto& [property, value] : lines) {
      text += '\t';
      text += property;
      text += ": ";
      text += value;
      text += ';';
      text += eol;
    }
    text += '}';
    text += eol;
  };
  rule("body",
       {{"font-family", fontFamily}, {"font-size", fontSize}, {"background-color", "#505050"}, {"color", "#FF00FF"}});
  rule("a", {{"color", "#0000FF"}});
  rule("a:hover", {{"color", "#00FF00"}});
  rule("a:visited", {{"color", "#FF0000"}});
  return text;
}

} // namespace

GenerateCSSCommand::GenerateCSSCommand()
{
  name_ = "GenerateCSSCommand";
  parameters_.SetName(name_);
  GenerateCSSCommand::DefineParameters();
  LoadStoredValues();
}

void GenerateCSSCommand::DefineParameters()
{
  AddStringParameter(parameters_, kOutputFileName, "OutputFileName");
  AddStringParameter(parameters_, kFontFamily, "FontFamily");
  AddStringParameter(parameters_, kFontSize, "FontSize");
}

int GenerateCSSCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters)
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  const std::string path = ReadStringParameter(set, kOutputFileName);
  const std::string text = StyleSheetText(ReadStringParameter(set, kFontFamily), ReadStringParameter(set, kFontSize));

  // A read-only sheet is the user's way of keeping it as it is.
  if (path.empty() || IsReadOnlyFile(path.c_str()))
    return kBadInput;
  // The sheet goes to a file beside the old one and replaces it only when all
  // of it is on disk; the replacer drops the new file on every failure.
  FileReplacer output;
  if (output.Begin(path) != 0)
    return kBadInput;
  if (WriteFully(output.Descriptor(), text.data(), text.size()) != 0)
    return kBadInput;
  if (output.Commit() != 0)
    return kBadInput;
  return kSucceeded;
}

OverlayMaskCommand::OverlayMaskCommand()
{
  name_ = "OverlayMaskCommand";
  parameters_.SetName(name_);
}

int OverlayMaskCommand::Execute(ProcessingContext*) const
{
  return kSucceeded;
}
