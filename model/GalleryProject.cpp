// Gallery project files (".qxgal"): the image list with its selection,
// titles and turns, the style, the template with its style sheet and
// parameter values, and the web gallery settings, as one XML document.
#include "model/ApplicationModel.h"

#include "model/CurrentPreset.h"
#include "model/FileHelpers.h"
#include "model/MainWindowLink.h"
#include "model/SettingsSets.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/LeadingInt.h"
#include "xml/XPathNode.h"
#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

#include <cstring>
#include <sstream>

namespace {

using vell::ext::xml::kXmlCharacterData;
using vell::ext::xml::kXmlComment;
using vell::ext::xml::kXmlElement;
using vell::ext::xml::kXmlProcessingInstruction;
using vell::ext::xml::NodeSet;
using vell::ext::xml::XmlNode;
using vell::ext::xml::XmlParser;
using vell::ext::xml::XPathNode;

// Prefix of the queries in ApplyGalleryProject; what is appended names elements below the
// project's root.
constexpr const char* kProjectPath = "//QuillixGalleryProject/";

// The project's settings elements, in writing order.
struct SettingElement {
  const char* name;
  int setting;
};
// Saving writes these names and loading looks them up, so renaming one makes the value in existing
// projects go unread. LastOutputWebDir is handled as text, the others as numbers.
constexpr SettingElement kSettingElements[] = {
    {"thumb_jpeg_quality", WebSetting::WebThumbJPEGQuality}, {"thumb_jpeg_format", WebSetting::WebThumbJPEGFormat},
    {"resize_images", WebSetting::WebResizeImages},          {"large_image_width", WebSetting::WebLargeImageWidth},
    {"large_image_height", WebSetting::WebLargeImageHeight}, {"large_jpeg_quality", WebSetting::WebLargeJPEGQuality},
    {"large_jpeg_format", WebSetting::WebLargeJPEGFormat},   {"web_output_dir", WebSetting::LastOutputWebDir},
};

// A copy of what saving needs from an image, so that the document can be built after the list's
// lock is released.
struct ProjectItem {
  std::string path;
  std::string caption;
  std::string title;
  int rotation = 0;
};

// XmlNode is passed by value, yet the child lands in the caller's tree: it acts as a handle to a
// node, not as a copy of one.
XmlNode AppendElement(XmlNode parent, const char* name)
{
  XmlNode element = parent.appendChild(kXmlElement);
  element.setName(name);
  return element;
}

// Returns the element, not its text node, so that callers can go on to add attributes.
XmlNode AppendTextElement(XmlNode parent, const char* name, const std::string& text)
{
  XmlNode element = AppendElement(parent, name);
  element.appendChild(kXmlCharacterData).setValue(text.c_str());
  return element;
}

// Undoes what WithCrLf did to multi-line text: "a\r\nb" becomes "a\nb", while a lone CR stays.
// Looking one character ahead stays within the text, as the last character is followed by the
// terminator.
std::string WithoutCrLf(const char* text)
{
  std::string lines;
  for (const char* c = text; *c; ++c)
    if (!(c[0] == '\r' && c[1] == '\n'))
      lines += *c;
  return lines;
}

// A missing attribute reads as empty text, so callers cannot tell it from one written empty.
std::string AttributeText(const XmlNode& node, const char* name)
{
  const char* value = node.findAttribute(name).value();
  return value ? value : "";
}

// The elements one query found, in document order: the first of a name is
// what a query for that name below the same path finds first. A query walks
// the whole tree, so a project of many images asks few of them.
class ElementsByName {
public:
  ElementsByName(const XPathNode& document, const std::string& query) : nodes_(document.selectNodes(query.c_str())) {}

  // The first element of that name, or an empty node.
  XmlNode First(const char* name) const
  {
    // A linear scan is enough for the handful of elements below one parent; a repeated name's
    // later elements are ignored.
    for (int i = 0; i < nodes_.size(); ++i) {
      const XmlNode node(nodes_[i]);
      if (node.isElement() && std::strcmp(node.name(), name) == 0)
        return node;
    }
    return XmlNode();
  }

private:
  NodeSet nodes_;
};

// Only quarter turns can be shown; anything else is no turn.
int QuarterTurn(const char* text)
{
  const int angle = text ? ParseLeadingInt(text) : 0;
  if (angle % 90 != 0)
    return 0;
  // The remainder keeps the sign of the angle, so a full turn is added before the second one: -90
  // gives 270, 450 gives 90, and 360 gives 0.
  return (angle % 360 + 360) % 360;
}

} // namespace

// Builds the whole document as a tree, turns it into text in memory, and only then touches the
// file. ApplyGalleryProject reads the same elements back, so names and structure must change in
// both.
ErrorResult ApplicationModel::SaveGalleryProject(const std::string& path)
{
  std::vector<ProjectItem> items;
  // The list is held only while its items are copied; the window is asked about the selection
  // after the lock is released.
  imageList_.Lock();
  for (int i = 0, count = imageList_.Count(); i < count; ++i) {
    if (const ImageItem* item = imageList_.GetItem(i))
      items.push_back({item->path, item->caption, item->title.empty() ? item->caption : item->title, item->rotation});
  }
  imageList_.Unlock();
  MainWindowLink* window = GetMainWindowLink();

  XmlParser parser(0xffff, 1, 4);
  parser.create();
  XmlNode document = parser.document();
  document.appendChild(kXmlComment).setValue("Quillix Gallery Project File Definition");
  XmlNode declaration = document.appendChild(kXmlProcessingInstruction);
  declaration.setName("xml");
  declaration.appendAttribute("version", "1.0");
  XmlNode root = AppendElement(document, "QuillixGalleryProject");

  AppendTextElement(root, "version", GetProgramVersionNumber())
      .appendAttribute("software_version", GetProgramVersionText().c_str());

  XmlNode fileList = AppendElement(root, "FileList");
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ProjectItem& item = items[i];
    XmlNode file = AppendElement(fileList, "file");
    const bool selected = window && window->IsThumbnailSelected(static_cast<int>(i));
    file.appendAttribute("selected", selected ? "true" : "false");
    // An item without a title of its own got its caption as title above, so no attribute is
    // written for it, and loading passes AddFile an empty title.
    if (item.title != item.caption)
      file.appendAttribute("title", item.title.c_str());
    if (item.rotation != 0)
      file.appendAttribute("angle", std::to_string(item.rotation).c_str());
    file.appendAttribute("path", item.path.c_str());
  }

  // The style is stored as preset text with LF line ends. Writing the file turns them into CR LF,
  // which is why loading passes this text through WithoutCrLf.
  std::ostringstream styleText;
  CurrentPreset::WriteStream(styleText, style_);
  XmlNode styleNode = AppendTextElement(root, "Style", styleText.str());
  const std::string& presetName = CurrentPreset::Instance().GetName();
  if (!presetName.empty())
    styleNode.appendAttribute("Name", presetName.c_str());

  // The wizard that offers saving always has a template; without one the
  // project simply names none, and loading picks the first.
  if (const TemplateDescription* current = GetCurrentTemplate()) {
    XmlNode templateNode = AppendElement(root, "template");
    AppendTextElement(templateNode, "name", current->GetName());
    // The index is checked against both ends before GetCss uses it; without a valid selection the
    // project names no style sheet.
    const int css = current->GetCurrentCssIndex();
    if (current->GetCssCount() > 0 && css >= 0 && css < current->GetCssCount())
      AppendTextElement(templateNode, "style", current->GetCss(css)->name);
    XmlNode parameters = AppendElement(templateNode, "parameters");
    // Each parameter is a "param" element told apart by its name attribute, so a parameter's name
    // need not be a valid element name.
    for (const auto& [name, parameter] : current->GetParameters())
      AppendTextElement(parameters, "param", parameter->ToText()).appendAttribute("name", name.c_str());
  }

  XmlNode settings = AppendElement(root, "settings");
  for (const SettingElement& element : kSettingElements) {
    // The result is used unchecked, here and when loading, so every setting in the table must
    // exist in webGallerySettings_.
    const CGenericParameter* setting = webGallerySettings_.GetParameter(element.setting);
    std::string text;
    if (element.setting == WebSetting::LastOutputWebDir) {
      setting->GetString(text);
    } else {
      int number = 0;
      setting->GetInt(&number);
      text = std::to_string(number);
    }
    AppendTextElement(settings, element.name, text);
  }

  std::ostringstream xml;
  xml << document << "\n\n";
  // Never in place: a failure must leave the previous project readable.
  if (WriteKeptTextFile(path, xml.str()) != 0)
    return ErrorResult(kErrFileCreate);
  return ErrorResult();
}

// Empties the image list, reads the file, applies its parts, and then lets the window and the
// loader work on the new list.
ErrorResult ApplicationModel::LoadGalleryProject(const std::string& path)
{
  MainWindowLink* window = GetMainWindowLink();
  // Without a window, or when it does not remove the thumbnails, the list is emptied here. The
  // loader is stopped first, so that it is not working on items as they go.
  if (!window || !window->RemoveAllThumbnails()) {
    imageList_.StopLoader();
    imageList_.RemoveAll();
  }

  XmlParser parser(0xffff, 1, 4);
  // Clears this one option bit and keeps the parser's other options.
  parser.setOptions(parser.options() & ~std::uint32_t{0x40});
  if (!parser.parseFile(path.c_str()))
    return ErrorResult(kErrProjectFile);
  try {
    // The parser makes a tree of any text; only one with the project's root
    // element is a project.
    const XPathNode document(parser.document());
    if (!document.selectSingleNode("//QuillixGalleryProject"))
      return ErrorResult(kErrProjectFile);
    ApplyGalleryProject(document);
  } catch (...) {
    // What was applied stays applied.
    return ErrorResult(kErrProjectFile);
  }
  window = GetMainWindowLink();
  if (window)
    window->RecalcThumbnailLayout();
  // The loader starts only once every image has been added and the thumbnails are laid out.
  imageList_.StartLoader();
  if (window)
    window->EnsureSelection();
  return ErrorResult();
}

// Applies images, style, template and settings in turn. A missing style or setting leaves the
// model's present one, but a template that is missing or unknown gives the first in the list.
void ApplicationModel::ApplyGalleryProject(const XPathNode& document)
{
  const std::string root = kProjectPath;
  const NodeSet files = document.selectNodes((root + "FileList/file").c_str());
  for (int i = 0; i < files.size(); ++i) {
    const XmlNode file(files[i]);
    const bool selected = file.findAttribute("selected").asBool();
    const std::string path = AttributeText(file, "path");
    const std::string title = AttributeText(file, "title");
    const int rotation = QuarterTurn(file.findAttribute("angle").value());
    // Files that no longer exist, or that the list does not take, are passed over without a
    // message. Past this point the new image is the last in the list, which the selection below
    // relies on.
    if (!FileExists(path) || !imageList_.AddFile(path, title, rotation, ImageCollection::RotationSource::Stored))
      continue;
    if (selected)
      if (MainWindowLink* window = GetMainWindowLink())
        window->SelectThumbnail(imageList_.Count() - 1);
  }

  const XmlNode styleNode(document.selectSingleNode((root + "Style").c_str()));
  if (!styleNode.isEmpty()) {
    // ParseStream resets the preset parameters before reading, so the project's style replaces the
    // present one instead of mixing with it. Listeners are notified once, after the whole text is
    // in.
    std::istringstream text(WithoutCrLf(styleNode.child(0).value()));
    CurrentPreset::ParseStream(text, style_);
    style_.NotifyStyleChanged(nullptr);
    CurrentPreset::Instance().SetName(AttributeText(styleNode, "Name"));
  }

  if (!HasTemplates())
    LoadTemplates();
  // One query fetches all the template's children; name, style and parameters are then picked from
  // its result.
  const ElementsByName templateParts(document, root + "template/*");
  const XmlNode nameNode = templateParts.First("name");
  int index = 0;
  if (!nameNode.isEmpty())
    for (int i = 0; i < GetTemplateCount(); ++i)
      if (GetTemplate(i)->GetName() == nameNode.child(0).value()) {
        index = i;
        break;
      }
  // Checked again because loading may have found no templates; the project's template part is then
  // skipped.
  if (HasTemplates()) {
    SetCurrentTemplateIndex(index);
    TemplateDescription* current = GetTemplate(index);
    const XmlNode cssNode = templateParts.First("style");
    // A style sheet name the template does not have leaves its present selection.
    if (!cssNode.isEmpty())
      for (int i = 0; i < current->GetCssCount(); ++i)
        if (current->GetCss(i)->name == cssNode.child(0).value()) {
          current->SelectCss(i);
          break;
        }
    const XmlNode parameters = templateParts.First("parameters");
    for (std::uint32_t i = 0; i < parameters.childCount(); ++i) {
      const XmlNode parameter = parameters.child(i);
      // Children that are not elements, such as text or comments between the parameters, carry no
      // value.
      if (!parameter.isElement())
        continue;
      // Parameters the template does not have are skipped, so a project still loads after its
      // template has changed.
      if (TemplateParameter* target = current->GetParameter(AttributeText(parameter, "name")))
        target->FromText(parameter.child(0).value());
    }
  }

  const ElementsByName settings(document, root + "settings/*");
  for (const SettingElement& element : kSettingElements) {
    // A setting the project does not name keeps its present value.
    const XmlNode node = settings.First(element.name);
    if (node.isEmpty())
      continue;
    const char* text = node.child(0).value();
    CGenericParameter* setting = webGallerySettings_.GetParameter(element.setting);
    if (element.setting == WebSetting::LastOutputWebDir)
      setting->SetString(text);
    else if (element.setting == WebSetting::WebResizeImages)
      setting->SetBool(ParseLeadingInt(text) != 0, true);
    else
      setting->SetInt(ParseLeadingInt(text));
    // As the settings store's numbers are: the pages show no other value.
    if (auto* number = dynamic_cast<CIntegerParameter*>(setting))
      number->HoldInRange();
  }
}

// False both when the user cancels and when the project cannot be loaded; no message is shown
// here, so a caller cannot tell which it was.
bool ApplicationModel::OpenGalleryProject()
{
  CFileDialog dialog(TRUE, "qxgal", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING,
                     GetGalleryProjectFilter().c_str());
  const std::string path = RunProjectDialog(dialog);
  return !path.empty() && Succeeded(LoadGalleryProject(path));
}

void ApplicationModel::SaveGalleryProjectAs()
{
  CFileDialog dialog(FALSE, "qxgal", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING,
                     GetGalleryProjectFilter().c_str());
  const std::string path = RunProjectDialog(dialog);
  if (path.empty())
    return;
  // Cancelling ends quietly above; a file that could not be written is told here.
  if (SaveGalleryProject(path).GetCode() == kErrFileCreate)
    AfxMessageBox(("Can't create " + path + " file").c_str());
}

std::string ApplicationModel::RunProjectDialog(CFileDialog& dialog)
{
  // The folder is remembered in the settings; the process's current folder
  // is never changed.
  CGenericParameter* folder = applicationSettings_.GetParameter(AppSetting::LastGalleryProjectDirectory);
  // Declared outside the condition because the dialog keeps only a pointer into it, which must
  // stay valid until DoModal returns.
  std::string initial;
  folder->GetString(initial);
  if (!initial.empty())
    dialog.m_ofn.lpstrInitialDir = initial.c_str();
  if (dialog.DoModal() != IDOK)
    return {};
  // Remembered as soon as the user accepts, whether or not the load or save that follows succeeds;
  // cancelling leaves the earlier folder.
  folder->SetString(dialog.GetFolderPath());
  return dialog.GetPathName();
}
