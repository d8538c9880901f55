#include "model/CurrentPreset.h"

#include "commands/ProcessingStyle.h"
#include "model/ApplicationModel.h"
#include "model/CannotSaveBox.h"
#include "model/FileHelpers.h"
#include "model/MainWindowLink.h"
#include "model/SaveStyleDialog.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/base/ReadOpen.h"
#include "platform/base/ShellFileOperation.h"

#include <istream>
#include <ostream>
#include <sstream>

namespace {

bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

// One line of preset text into the style; `open` is the section the line
// belongs to, or null.
void ParseLine(const std::string& line, ProcessingStyle& style, ParameterSet*& open)
{
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start]))
    ++start;
  if (start == line.size())
    return;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end]))
    ++end;
  const std::string word = line.substr(start, end - start);

  if (open) {
    if (CGenericParameter* parameter = open->FindParameter(word)) {
      std::size_t from = end;
      while (from < line.size() && (IsBlank(line[from]) || line[from] == ':'))
        ++from;
      std::size_t to = line.size();
      while (to > from && IsBlank(line[to - 1]))
        --to;
      // A value the parameter refuses leaves it as it was; a number outside
      // its range is taken as the option pages show it.
      if (to > from)
        parameter->Parse(line.substr(from, to - from));
      if (auto* integer = dynamic_cast<CIntegerParameter*>(parameter))
        integer->HoldInRange();
      return;
    }
  }
  open = style.Find(word);
}

} // namespace

CurrentPreset& CurrentPreset::Instance()
{
  static CurrentPreset preset;
  return preset;
}

int CurrentPreset::ReadFile(const std::string& path, ProcessingStyle& style)
{
  InputFile in(path);
  if (!in)
    return -1;
  return ParseStream(in, style);
}

int CurrentPreset::ParseStream(std::istream& in, ProcessingStyle& style)
{
  for (auto& entry : style.GetSets())
    entry.second.ResetToDefaults(true);
  if (!in)
    return -1;
  ParameterSet* open = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    ParseLine(line, style, open);
  }
  return 0;
}

int CurrentPreset::WriteStream(std::ostream& out, const ProcessingStyle& style)
{
  if (!out)
    return -2;
  for (const auto& entry : style.GetSets())
    entry.second.Write(out);
  return 0;
}

std::string CurrentPreset::FileText(const ProcessingStyle& style)
{
  std::ostringstream text;
  WriteStream(text, style);
  return WithCrLf(text.str());
}

int CurrentPreset::SaveAs(const ProcessingStyle& style)
{
  SaveStyleDialog dialog;
  if (dialog.DoModal() != IDOK)
    return -1;
  const std::string file = ApplicationModel::GetStylesFolder() + dialog.name;
  // A failure half way must not cost the user the preset of that name.
  std::ostringstream text;
  WriteStream(text, style);
  if (const int failure = WriteKeptTextFile(file, text.str())) {
    // The style stays as it is, the current one, only not saved.
    TellCannotSave(file, failure);
    return -2;
  }
  path_ = file;
  name_ = dialog.name;
  return 0;
}

bool CurrentPreset::Delete(bool allowUndo)
{
  if (path_.empty())
    return false;
  std::string list = path_;
  list += '\0';
  list += '\0';
  SHFILEOPSTRUCTA operation{};
  operation.hwnd = GetMainWindow();
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = static_cast<FILEOP_FLAGS>(FOF_SILENT | (allowUndo ? FOF_ALLOWUNDO : 0));
  if (SHFileOperationA(&operation) != 0) {
    AfxMessageBox("Can not delete preset", MB_OK);
    return false;
  }
  if (operation.fAnyOperationsAborted)
    return false;
  name_.clear();
  path_.clear();
  return true;
}
