// Gallery templates as the gallery wizard shows them and gallery generation
// uses them: a template folder holds a description file (".qxm", XML), a
// script, screenshots and the files copied into every gallery. A description
// keeps its name, texts, screenshots, CSS variants, the parameters the user
// can set with the script variables they feed, the files to copy and the
// folders to create.
//
// Problems in a description are shown in one message box each while it
// loads; only unreadable XML, a missing script file, or a parameter of a type
// without a class of its own makes the whole description fail. Entries that
// would reach outside the template's folder (sources) or the gallery's folder
// (destinations and folders), and parameters whose script variable is not a
// plain name, are dropped with a message: a description comes from outside
// and its names end up in file operations and in script source.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "platform/base/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vell::ext::xml {
class XmlParser;
class XmlNode;
} // namespace vell::ext::xml

enum TemplateParameterType {
  kTemplateInteger = 1,
  kTemplateString = 2,
  kTemplateColor = 3,
  kTemplateFont = 4,
  kTemplateCombobox = 5,
};

class TemplateParameter {
public:
  virtual ~TemplateParameter() = default;
  virtual std::string ToText() const = 0;
  virtual void FromText(const std::string& text) = 0;

  std::string name;
  std::string scriptVariable;
  int type = 0;
};

class TemplateIntegerParameter : public TemplateParameter {
public:
  TemplateIntegerParameter() { type = kTemplateInteger; }
  std::string ToText() const override;
  // Blanks at both ends are ignored; text that is no number gives 0, numbers
  // beyond 32 bits saturate.
  void FromText(const std::string& text) override;

  int value = 0;
  int minimum = 0;
  int maximum = 0;
};

class TemplateStringParameter : public TemplateParameter {
public:
  TemplateStringParameter() { type = kTemplateString; }
  std::string ToText() const override { return value; }
  void FromText(const std::string& text) override { value = text; }

  std::string value;
};

// Source path (the template's folder and the entry's source) to destination
// (relative to the gallery folder).
using TemplateFileMap = std::map<std::string, std::string>;

class TemplateCss {
public:
  virtual ~TemplateCss() = default;

  std::string name;
  std::string screenshotFile;
  Image screenshot;
  COLORREF thumbnailBackground = 0xFFFFFF;
  TemplateFileMap files;
};

class TemplateDescription {
public:
  TemplateDescription();
  virtual ~TemplateDescription();
  TemplateDescription(const TemplateDescription&) = delete;
  TemplateDescription& operator=(const TemplateDescription&) = delete;

  // 0; 579 when the description names no script file; 1560 for a file that
  // is not XML, a parameter of type 3 to 5, or any other failure.
  ErrorResult Load(const std::string& path);

  bool HasParameter(const std::string& name) const { return parameters_.count(name) != 0; }
  // No range checks: callers check the count first.
  void SelectCss(int index) { currentCss_ = index; }
  TemplateCss* GetCss(int index) const { return cssVariants_[static_cast<std::size_t>(index)].get(); }
  int GetCssCount() const { return static_cast<int>(cssVariants_.size()); }
  TemplateCss* GetCurrentCss() const { return GetCss(currentCss_); }
  int GetCurrentCssIndex() const { return currentCss_; }

  const std::string& GetFilePath() const { return filePath_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetScriptFile() const { return scriptFile_; }
  const std::string& GetScreenshotFile() const { return screenshotFile_; }
  const std::string& GetDescription() const { return description_; }
  COLORREF GetDefaultBackground() const { return defaultBackground_; }
  Image& GetScreenshot() { return screenshot_; }
  double GetContentVersion() const { return contentVersion_; }
  // Ordered by name, byte by byte.
  const std::map<std::string, std::unique_ptr<TemplateParameter>>& GetParameters() const { return parameters_; }
  TemplateParameter* GetParameter(const std::string& name) const;
  const TemplateFileMap& GetFiles() const { return files_; }
  const std::vector<std::string>& GetDirectories() const { return directories_; }

  // The steps of loading. An empty file name gives message 1176 and 201; a
  // picture that cannot be loaded message 1174 and the loader's code.
  ErrorResult LoadScreenshot(const std::string& file, Image& picture);
  ErrorResult ReadFileEntries(const std::string& folder, const vell::ext::xml::XmlNode& node, TemplateFileMap& files);
  // The result of the last variant's screenshot.
  ErrorResult ReadCss(const std::string& folder);

private:
  ErrorResult LoadParsed(const std::string& path);
  void ShowMessage(const std::string& text) const;

  std::string filePath_;
  std::unique_ptr<vell::ext::xml::XmlParser> document_;
  std::string name_;
  std::string scriptFile_;
  std::string screenshotFile_;
  std::string description_;
  COLORREF defaultBackground_ = 0xFFFFFF;
  Image screenshot_;
  double contentVersion_ = 1.0;
  int currentCss_ = 0;
  std::map<std::string, std::unique_ptr<TemplateParameter>> parameters_;
  TemplateFileMap files_;
  std::vector<std::string> directories_;
  std::vector<std::unique_ptr<TemplateCss>> cssVariants_;
};

// Whether a relative path from a description stays below the folder it is
// relative to: not absolute (nor a drive path) and no ".." among its parts,
// with '/' and '\' both separating them.
bool StaysInside(const std::string& path);

// Template message texts by id, from the string table.
std::string LoadTemplateString(UINT id);
