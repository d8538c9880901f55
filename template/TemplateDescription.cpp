/*
 * Turns a template's XML description into the fields, parameters, file map and folder list that
 * the rest of the program reads. Load wraps LoadParsed and turns thrown texts and memory
 * exhaustion into an error code; LoadParsed walks the document in a fixed order, because later
 * steps use the path and default background set by earlier ones. Most problems show a message and
 * drop one entry, while a few end the load and leave what was read so far in place. Paths from the
 * description pass StaysInside before they enter the file map or folder list, and are stored with
 * forward slashes.
 */
#include "template/TemplateDescription.h"

#include "imaging/core/ImageFile.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/LeadingInt.h"
#include "platform/base/Resources.h"
#include "template/TemplateScriptHost.h"
#include "web/WebFunctions.h"
#include "xml/BString.h"
#include "xml/XPathNode.h"
#include "xml/XmlParser.h"

#include <cstdio>
#include <new>
#include <string_view>

using vell::common::BString;
using vell::ext::xml::NodeSet;
using vell::ext::xml::XmlNode;
using vell::ext::xml::XmlParser;
using vell::ext::xml::XPathNode;

namespace {

// These two are codes returned to the caller of Load; the UINT constants below are string-table
// ids for LoadTemplateString.
constexpr std::uint32_t kNoScriptFile = 579;
constexpr std::uint32_t kBadDescription = 1560;

constexpr UINT kMessagePrefix = 1163;
constexpr UINT kNoParameterName = 1159;
constexpr UINT kMissingField = 1161;
constexpr UINT kNoScriptFileField = 1167;
constexpr UINT kNoFileSource = 1170;
constexpr UINT kBadScreenshot = 1174;
constexpr UINT kNoScreenshot = 1176;
constexpr UINT kNoDollar = 1194;
constexpr UINT kNoBackground = 1251;
constexpr UINT kBadBackground = 1253;
constexpr UINT kNotAPlainName = 2401;
constexpr UINT kFileOutsideFolder = 2402;
constexpr UINT kDirectoryOutsideFolder = 2403;

// The format comes from our own string table; the arguments may be anything.
std::string Format(const std::string& format, const std::string& first, const std::string& second = {})
{
  // The first pass only measures. A format with a single placeholder is fine, since snprintf
  // ignores surplus arguments.
  const int size = std::snprintf(nullptr, 0, format.c_str(), first.c_str(), second.c_str());
  if (size <= 0)
    return format;
  // One byte more than the text, for the terminator the second pass writes; the resize below takes
  // it off again.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), first.c_str(), second.c_str());
  text.resize(static_cast<std::size_t>(size));
  return text;
}

std::string Trim(std::string_view text, std::string_view blanks)
{
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

bool IsSeparator(char c)
{
  return c == '/' || c == '\\';
}

// Descriptions written on Windows separate folders with backslashes.
std::string WithSlashes(std::string path)
{
  for (char& c : path)
    if (c == '\\')
      c = '/';
  return path;
}

// The folder of a file on this disk, up to and including its last '/'.
std::string FolderOf(const std::string& path)
{
  // The slash is kept so that a relative path can be appended directly; a bare file name gives an
  // empty folder, which leaves such paths relative to the current directory.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
  // Looks for both separators because it is given sources before WithSlashes has run: "img\a.png"
  // gives "a.png", and "img/" gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text of the first match, empty when there is none or it has no text.
std::string TextOf(const XPathNode& node, const char* query)
{
  const BString text = node.selectText(query);
  return std::string(text.data(), static_cast<std::size_t>(text.length()));
}

std::string AttributeOf(const XmlNode& node, const char* name)
{
  // A missing attribute and an empty one look the same to callers, which test only for empty text.
  const char* value = node.findAttribute(name).value();
  return value ? std::string(value) : std::string();
}

int TypeOf(const std::string& text)
{
  if (EqualNoCase(text, "Integer"))
    return kTemplateInteger;
  if (EqualNoCase(text, "Color"))
    return kTemplateColor;
  if (EqualNoCase(text, "Font"))
    return kTemplateFont;
  if (EqualNoCase(text, "Combobox"))
    return kTemplateCombobox;
  if (EqualNoCase(text, "String"))
    return kTemplateString;
  // A missing or unknown type counts as an integer, so such a parameter still loads.
  return kTemplateInteger;
}

} // namespace

bool StaysInside(const std::string& path)
{
  // An empty path passes this function, so callers for whom that matters test for it themselves.
  if (!path.empty() && IsSeparator(path[0]))
    return false;
  if (path.size() >= 2 && path[1] == ':')
    return false;
  std::size_t start = 0;
  // Checks one part per round, including an empty last one. "a/../b" is refused at its second
  // part, while "a..b" is a single part and passes.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end]))
      ++end;
    if (path.compare(start, end - start, "..") == 0 && end - start == 2)
      return false;
    start = end + 1;
  }
  return true;
}

std::string LoadTemplateString(UINT id)
{
  char buffer[1024];
  // A failed lookup gives an empty text rather than an error, and texts are cut to what fits the
  // buffer.
  const int length = LoadStringA(nullptr, id, buffer, sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string TemplateIntegerParameter::ToText() const
{
  return std::to_string(value);
}

void TemplateIntegerParameter::FromText(const std::string& text)
{
  // Only the value changes; minimum and maximum are not consulted, so a caller that needs the
  // range has to apply it.
  value = ParseLeadingInt(Trim(text, " ").c_str());
}

// Constructor and destructor are defined here because the header only declares XmlParser, and the
// unique_ptr needs the complete type to delete it.
TemplateDescription::TemplateDescription() = default;
TemplateDescription::~TemplateDescription() = default;

TemplateParameter* TemplateDescription::GetParameter(const std::string& name) const
{
  const auto found = parameters_.find(name);
  return found == parameters_.end() ? nullptr : found->second.get();
}

void TemplateDescription::ShowMessage(const std::string& text) const
{
  // The text is appended after formatting, so percent signs in it are not read as placeholders.
  // The prefix uses filePath_, which LoadParsed therefore sets before its first message.
  const std::string message = Format(LoadTemplateString(kMessagePrefix), filePath_) + text;
  AfxMessageBox(message.c_str());
}

ErrorResult TemplateDescription::Load(const std::string& path)
{
  try {
    return LoadParsed(path);
  } catch (const BString& text) {
    ShowMessage(std::string(text.data(), static_cast<std::size_t>(text.length())));
    return ErrorResult(kBadDescription);
  } catch (const std::bad_alloc&) {
    return ErrorResult(kBadDescription);
  }
}

ErrorResult TemplateDescription::LoadParsed(const std::string& path)
{
  // Kept as a member because ReadCss queries the document again later in the load.
  document_ = std::make_unique<XmlParser>(0xffff, 1, 4);
  if (!document_->parseFile(path.c_str()))
    return ErrorResult(kBadDescription);
  filePath_ = path;
  const std::string folder = FolderOf(path);
  const XPathNode document(document_->document());
  const XPathNode templateNode(document.selectSingleNode("//template"));

  name_ = TextOf(document, "//template/name");
  const std::string screenshot = TextOf(document, "//template/screenshot");
  if (!screenshot.empty())
    screenshotFile_ = folder + WithSlashes(screenshot);

  const std::string script = TextOf(document, "//template/scriptfile");
  if (script.empty()) {
    ShowMessage(LoadTemplateString(kNoScriptFileField));
    return ErrorResult(kNoScriptFile);
  }
  scriptFile_ = folder + WithSlashes(script);

  const BString version = document.selectText("//template/contentversion");
  if (version.length() > 0)
    contentVersion_ = version.toDouble();
  description_ = TextOf(document, "//template/description");

  // White stays in force when the element is missing or its colour cannot be parsed; both cases
  // show a message and the load goes on. This must be settled before ReadCss, which falls back to
  // it.
  defaultBackground_ = 0xFFFFFF;
  const std::string background = TextOf(document, "//template/defaultbackground");
  if (!background.empty()) {
    bool parsed = false;
    const COLORREF color = HtmlToColor(background, parsed);
    if (parsed)
      defaultBackground_ = color;
    else
      ShowMessage(LoadTemplateString(kBadBackground));
  } else {
    ShowMessage(LoadTemplateString(kNoBackground));
  }

  // The codes of these three steps are dropped on purpose of the flow: a missing picture or a
  // refused file entry has shown its message and does not fail the description.
  LoadScreenshot(screenshotFile_, screenshot_).GetCode();
  if (!templateNode.isEmpty())
    ReadFileEntries(folder, templateNode, files_).GetCode();
  ReadCss(folder).GetCode();

  const vell::common::BStringArray directories = document.selectTexts("//template/directory");
  for (int i = 0; i < directories.size(); ++i) {
    std::string directory =
        Trim(std::string_view(directories[i].data(), static_cast<std::size_t>(directories[i].length())), kWhiteSpace);
    // Takes off one separator at each end, so "/images/" becomes "images". The second emptiness
    // test is needed because "/" is already empty after the first step. A second leading separator
    // remains and makes StaysInside refuse the entry.
    if (!directory.empty() && IsSeparator(directory.back()))
      directory.pop_back();
    if (!directory.empty() && IsSeparator(directory.front()))
      directory.erase(0, 1);
    if (!StaysInside(directory)) {
      ShowMessage(Format(LoadTemplateString(kDirectoryOutsideFolder), directory));
      continue;
    }
    directories_.push_back(WithSlashes(directory));
  }

  const NodeSet parameters = document.selectNodes("//template/parameter");
  for (int i = 0; i < parameters.size(); ++i) {
    const XPathNode node(parameters[i]);
    // The type is acted on only after the name and variable checks: a Color entry without a name
    // is skipped with a message, while a complete one ends the load with 1560.
    const int type = TypeOf(TextOf(node, "//type"));
    const std::string name = TextOf(node, "//name");
    if (name.empty()) {
      ShowMessage(LoadTemplateString(kNoParameterName));
      continue;
    }
    const std::string variable = TextOf(node, "//scriptvariable");
    if (variable.empty()) {
      ShowMessage(Format(LoadTemplateString(kMissingField), name, "<scriptvariable>"));
      continue;
    }
    // back() relies on the emptiness check above. A String parameter with variable "title$"
    // passes; "title" is dropped.
    if (type == kTemplateString && variable.back() != '$') {
      ShowMessage(Format(LoadTemplateString(kNoDollar), name));
      continue;
    }
    // Owned locally until every check has passed, so a parameter refused below is freed by the
    // continue.
    std::unique_ptr<TemplateParameter> parameter;
    if (type == kTemplateInteger) {
      auto integer = std::make_unique<TemplateIntegerParameter>();
      const std::string minimum = TextOf(node, "//min");
      const std::string maximum = TextOf(node, "//max");
      const std::string value = TextOf(node, "//default");
      // Absent limits and defaults keep the 0 set by the class.
      if (!minimum.empty())
        integer->minimum = ParseLeadingInt(minimum.c_str());
      if (!maximum.empty())
        integer->maximum = ParseLeadingInt(maximum.c_str());
      if (!value.empty())
        integer->value = ParseLeadingInt(value.c_str());
      parameter = std::move(integer);
    } else if (type == kTemplateString) {
      auto text = std::make_unique<TemplateStringParameter>();
      std::string value = TextOf(node, "//default");
      // Strips one pair of enclosing quotes: "abc" in quotes gives abc. A lone quote is both first
      // and last character, and the size test turns it into an empty text instead of letting
      // size() - 2 wrap around.
      if (!value.empty() && value.front() == '"' && value.back() == '"')
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
      text->value = value;
      parameter = std::move(text);
    } else {
      // Colours, fonts and lists have no parameter of their own.
      return ErrorResult(kBadDescription);
    }
    // The host writes the variable's name into script source as it stands.
    if (!IsPlainScriptName(variable, type == kTemplateString)) {
      ShowMessage(Format(LoadTemplateString(kNotAPlainName), name));
      continue;
    }
    parameter->name = name;
    parameter->scriptVariable = variable;
    parameter->type = type;
    // When two parameters share a name, the later one replaces the earlier.
    parameters_[name] = std::move(parameter);
  }
  return ErrorResult();
}

ErrorResult TemplateDescription::LoadScreenshot(const std::string& file, Image& picture)
{
  if (file.empty()) {
    ShowMessage(LoadTemplateString(kNoScreenshot));
    return ErrorResult(kErrFileOpen);
  }
  std::uint32_t code;
  try {
    // The loader can report failure by return value or by exception; both end up in code, so one
    // branch below handles them.
    code = static_cast<std::uint32_t>(LoadImageFile(nullptr, file, picture, nullptr, true, 0xFFFFFF));
  } catch (const CBException& e) {
    code = e.GetCode();
  }
  if (code != 0) {
    ShowMessage(Format(LoadTemplateString(kBadScreenshot), file));
    return ErrorResult(code);
  }
  return ErrorResult();
}

ErrorResult TemplateDescription::ReadFileEntries(const std::string& folder, const XmlNode& node, TemplateFileMap& files)
{
  const NodeSet entries = XPathNode(node).selectNodes("//file");
  for (int i = 0; i < entries.size(); ++i) {
    const XPathNode entry(entries[i]);
    // The query can also find file elements nested deeper. While the template's own files are
    // read, an entry under a css element has a parent of another name and is left for that
    // variant.
    if (std::string_view(entry.parent().name()) != std::string_view(node.name()))
      continue;
    // A child element takes precedence over the attribute of the same name; the same holds for the
    // destination.
    std::string source = TextOf(entry, "//src");
    if (source.empty())
      source = AttributeOf(entry, "src");
    if (source.empty()) {
      ShowMessage(LoadTemplateString(kNoFileSource));
      continue;
    }
    std::string destination = TextOf(entry, "//dst");
    if (destination.empty())
      destination = AttributeOf(entry, "dst");
    destination = Trim(destination, " ");
    // With source "img/logo.png", an empty destination becomes "logo.png" and "res/" becomes
    // "res/logo.png"; "res/a.png" is kept as given.
    if (destination.empty())
      destination = NameOf(source);
    else if (IsSeparator(destination.back()))
      destination += NameOf(source);
    // A destination must name a file inside the gallery: not the folder
    // itself, nothing above it.
    if (!StaysInside(source) || !StaysInside(destination) || destination.empty() || IsSeparator(destination.back())) {
      ShowMessage(Format(LoadTemplateString(kFileOutsideFolder), source));
      continue;
    }
    // Keyed by source, so a file listed twice in the same map goes only to the later destination.
    files[folder + WithSlashes(source)] = WithSlashes(destination);
  }
  return ErrorResult();
}

ErrorResult TemplateDescription::ReadCss(const std::string& folder)
{
  // Rebuilds the list from document_, which must already have been parsed.
  cssVariants_.clear();
  std::uint32_t result = 0;
  const NodeSet variants = XPathNode(document_->document()).selectNodes("//template/css");
  for (int i = 0; i < variants.size(); ++i) {
    const XPathNode node(variants[i]);
    auto css = std::make_unique<TemplateCss>();
    css->name = AttributeOf(node, "name");
    css->screenshotFile = folder + WithSlashes(AttributeOf(node, "screenshot"));
    result = LoadScreenshot(css->screenshotFile, css->screenshot).GetCode();
    bool parsed = false;
    const COLORREF background = HtmlToColor(AttributeOf(node, "thumb_back"), parsed);
    css->thumbnailBackground = parsed ? background : defaultBackground_;
    ReadFileEntries(folder, node, css->files).GetCode();
    // Added even when its screenshot failed to load, so an index into the list matches the order
    // of the css elements.
    cssVariants_.push_back(std::move(css));
  }
  return ErrorResult(result);
}
