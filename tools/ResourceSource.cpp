#include "tools/ResourceSource.h"

#include "platform/base/FileUtil.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rc {

namespace {

// A C++ string literal of any bytes: printable ASCII stays, everything else
// becomes a three-digit octal escape, which cannot run into what follows.
std::string Literal(const std::string& bytes)
{
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  return out + "\"";
}

std::string Hex(DWORD value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08Xu", value);
  return text;
}

std::string Count(std::size_t n)
{
  return std::to_string(n);
}

class Writer {
public:
  explicit Writer(const Script& script) : script_(script) {}

  std::string Run(const std::string& scriptName, const std::string& accessor)
  {
    out_ += "// Made by the resource compiler from " + scriptName + "; change the script, not this file.\n";
    out_ += "#include \"platform/base/ResourceModule.h\"\n\nnamespace {\n\n";
    const std::string strings = Strings();
    const std::string binaries = Binaries();
    const std::string dialogs = Dialogs();
    const std::string menus = Menus();
    const std::string accelerators = Accelerators();
    const std::string iconGroups = IconGroups();
    out_ += "const ResourceModule kModule = {\n";
    out_ += "    " + strings + ", " + Count(script_.strings.size()) + ",\n";
    out_ += "    " + binaries + ", " + Count(script_.binaries.size()) + ",\n";
    out_ += "    " + dialogs + ", " + Count(script_.dialogs.size()) + ",\n";
    out_ += "    " + menus + ", " + Count(script_.menus.size()) + ",\n";
    out_ += "    " + accelerators + ", " + Count(script_.accelerators.size()) + ",\n";
    out_ += "    " + iconGroups + ", " + Count(script_.iconGroups.size()) + ",\n";
    out_ += "};\n\n} // namespace\n\n";
    out_ += "const ResourceModule& " + accessor + "();\n\n";
    out_ += "const ResourceModule& " + accessor + "()\n{\n  return kModule;\n}\n";
    return std::move(out_);
  }

private:
  // Each table is written only when it has entries (C++ has no empty
  // arrays); the name to refer to it, or nullptr, is returned.
  std::string Strings()
  {
    if (script_.strings.empty())
      return "nullptr";
    out_ += "const ResourceString kStrings[] = {\n";
    for (const ScriptString& s : script_.strings)
      out_ += "    {" + std::to_string(s.id) + ", " + Literal(s.text) + "},\n";
    out_ += "};\n\n";
    return "kStrings";
  }

  std::string Binaries()
  {
    if (script_.binaries.empty())
      return "nullptr";
    std::vector<std::string> names;
    for (std::size_t i = 0; i < script_.binaries.size(); ++i) {
      const std::vector<unsigned char>& bytes = script_.binaries[i].bytes;
      if (bytes.empty()) {
        names.push_back("nullptr");
        continue;
      }
      names.push_back("kBytes" + std::to_string(i));
      out_ += "const unsigned char " + names.back() + "[] = {";
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        out_ += (k % 24 == 0) ? "\n    " : "";
        out_ += std::to_string(bytes[k]);
        out_ += ',';
      }
      out_ += "\n};\n\n";
    }
    out_ += "const BinaryResourceTemplate kBinaries[] = {\n";
    for (std::size_t i = 0; i < script_.binaries.size(); ++i) {
      const ScriptBinary& b = script_.binaries[i];
      out_ += "    {" + Literal(b.type) + ", " + std::to_string(b.id) + ", " + names[i] + ", " + Count(b.bytes.size()) +
              "},\n";
    }
    out_ += "};\n\n";
    return "kBinaries";
  }

  std::string Dialogs()
  {
    if (script_.dialogs.empty())
      return "nullptr";
    std::vector<std::string> items;
    for (std::size_t i = 0; i < script_.dialogs.size(); ++i) {
      const ScriptDialog& d = script_.dialogs[i];
      if (d.controls.empty()) {
        items.push_back("nullptr");
        continue;
      }
      items.push_back("kDialogItems" + std::to_string(i));
      out_ += "const DialogItemTemplate " + items.back() + "[] = {\n";
      for (const ScriptControl& c : d.controls) {
        out_ += "    {" + Literal(c.className) + ", " + Literal(c.text) + ", " + std::to_string(c.id) + ", " +
                Hex(c.style) + ", " + Hex(c.exStyle) + ", " + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                std::to_string(c.cx) + ", " + std::to_string(c.cy) + "},\n";
      }
      out_ += "};\n\n";
    }
    out_ += "const DialogTemplate kDialogs[] = {\n";
    for (std::size_t i = 0; i < script_.dialogs.size(); ++i) {
      const ScriptDialog& d = script_.dialogs[i];
      out_ += "    {" + std::to_string(d.id) + ", " + Hex(d.style) + ", " + Hex(d.exStyle) + ", " +
              std::to_string(d.x) + ", " + std::to_string(d.y) + ", " + std::to_string(d.cx) + ", " +
              std::to_string(d.cy) + ", " + Literal(d.caption) + ", " + std::to_string(d.pointSize) + ", " +
              std::to_string(d.weight) + ", " + std::to_string(d.italic) + ", " + std::to_string(d.charSet) + ", " +
              Literal(d.faceName) + ", " + items[i] + ", " + Count(d.controls.size()) + "},\n";
    }
    out_ += "};\n\n";
    return "kDialogs";
  }

  // Submenus are written before the items that point at them.
  std::string MenuItems(const std::vector<ScriptMenuItem>& items)
  {
    if (items.empty())
      return "nullptr";
    std::vector<std::string> children;
    for (const ScriptMenuItem& item : items)
      children.push_back(MenuItems(item.items));
    const std::string name = "kMenuItems" + std::to_string(menuArrays_++);
    out_ += "const MenuItemTemplate " + name + "[] = {\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ScriptMenuItem& item = items[i];
      out_ += "    {" + (item.separator ? std::string("nullptr") : Literal(item.text)) + ", " +
              std::to_string(item.id) + ", " + (item.popup ? "true" : "false") + ", " +
              (item.separator ? "true" : "false") + ", " + children[i] + ", " + Count(item.items.size()) + "},\n";
    }
    out_ += "};\n\n";
    return name;
  }

  std::string Menus()
  {
    if (script_.menus.empty())
      return "nullptr";
    std::vector<std::string> roots;
    for (const ScriptMenu& menu : script_.menus)
      roots.push_back(MenuItems(menu.items));
    out_ += "const MenuTemplate kMenus[] = {\n";
    for (std::size_t i = 0; i < script_.menus.size(); ++i)
      out_ += "    {" + std::to_string(script_.menus[i].id) + ", " + roots[i] + ", " +
              Count(script_.menus[i].items.size()) + "},\n";
    out_ += "};\n\n";
    return "kMenus";
  }

  std::string Accelerators()
  {
    if (script_.accelerators.empty())
      return "nullptr";
    std::vector<std::string> names;
    for (std::size_t i = 0; i < script_.accelerators.size(); ++i) {
      const ScriptAccelerators& table = script_.accelerators[i];
      if (table.entries.empty()) {
        names.push_back("nullptr");
        continue;
      }
      names.push_back("kAccelerators" + std::to_string(i));
      out_ += "const ACCEL " + names.back() + "[] = {\n";
      for (const ACCEL& a : table.entries)
        out_ +=
            "    {" + std::to_string(a.fVirt) + ", " + std::to_string(a.key) + ", " + std::to_string(a.cmd) + "},\n";
      out_ += "};\n\n";
    }
    out_ += "const AcceleratorTableTemplate kAcceleratorTables[] = {\n";
    for (std::size_t i = 0; i < script_.accelerators.size(); ++i)
      out_ += "    {" + std::to_string(script_.accelerators[i].id) + ", " + names[i] + ", " +
              Count(script_.accelerators[i].entries.size()) + "},\n";
    out_ += "};\n\n";
    return "kAcceleratorTables";
  }

  std::string IconGroups()
  {
    if (script_.iconGroups.empty())
      return "nullptr";
    for (std::size_t i = 0; i < script_.iconGroups.size(); ++i) {
      out_ += "const IconImageTemplate kIconImages" + std::to_string(i) + "[] = {\n";
      for (const IconImageTemplate& image : script_.iconGroups[i].images)
        out_ += "    {" + std::to_string(image.width) + ", " + std::to_string(image.height) + ", " +
                std::to_string(image.bitCount) + ", " + std::to_string(image.hotSpotX) + ", " +
                std::to_string(image.hotSpotY) + ", " + (image.png ? "true" : "false") + "},\n";
      out_ += "};\n\n";
    }
    out_ += "const IconGroupTemplate kIconGroups[] = {\n";
    for (std::size_t i = 0; i < script_.iconGroups.size(); ++i) {
      const ScriptIconGroup& group = script_.iconGroups[i];
      out_ += "    {" + std::to_string(group.id) + ", " + (group.cursor ? "true" : "false") + ", kIconImages" +
              std::to_string(i) + ", " + Count(group.images.size()) + "},\n";
    }
    out_ += "};\n\n";
    return "kIconGroups";
  }

  const Script& script_;
  std::string out_;
  int menuArrays_ = 0;
};

// Make escapes the characters that would end or split a path.
std::string DependencyPath(const std::string& path)
{
  std::string out;
  for (const char c : path) {
    if (c == ' ' || c == '#' || c == ':' || c == '\\')
      out += '\\';
    if (c == '$')
      out += '$';
    out += c;
  }
  return out;
}

} // namespace

std::string WriteModuleSource(const Script& script, const std::string& scriptName, const std::string& accessor)
{
  return Writer(script).Run(scriptName, accessor);
}

std::string WriteDependencies(const Script& script, const std::string& output)
{
  std::string text = DependencyPath(output) + ":";
  for (const std::string& file : script.files)
    text += " \\\n  " + DependencyPath(file);
  return text + "\n";
}

void ReplaceFile(const std::string& path, const std::string& text)
{
  FileReplacer replacer;
  int error = replacer.Begin(path);
  if (error == 0)
    error = WriteFully(replacer.Descriptor(), text.data(), text.size());
  if (error == 0)
    error = replacer.Commit();
  if (error != 0)
    throw std::runtime_error("cannot write '" + path + "': " + std::strerror(error));
}

} // namespace rc
