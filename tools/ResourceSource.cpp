/*
 * Renders a checked Script as C++ source made of constant tables, and also produces a make rule
 * and writes finished text to disk. Writer appends to one growing string, where a table must stand
 * before the row that names it. Nested data therefore takes two passes: the first writes the inner
 * tables and collects their names, the second writes the outer rows and picks those names up by
 * position. The row for the whole module comes last, followed by the accessor function that
 * returns it.
 */
#include "tools/ResourceSource.h"

#include "platform/base/FileUtil.h"
#include "platform/base/SystemError.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <stdexcept>

namespace rc {

namespace {

// A C++ string literal of any bytes: printable ASCII stays, everything else
// becomes a three-digit octal escape, which cannot run into what follows.
std::string Literal(const std::string& bytes)
{
  std::string out = "\"";
  for (const char c : bytes) {
    // Without the cast a byte above 0x7F could be a negative char and print as a far longer octal
    // number.
    const auto byte = static_cast<unsigned char>(c);
    // The question mark is escaped as well, so that two in a row cannot form a trigraph.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      // Room for the backslash, three digits and the closing zero; a newline becomes \012.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  return out + "\"";
}

// Eight digits with a u suffix keep the constant unsigned: 0x10 becomes 0x00000010u, eleven
// characters, which fits the buffer with its closing zero.
std::string Hex(DWORD value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08Xu", value);
  return text;
}

// A 64-bit parameter takes the signed coordinates as well as the unsigned ids without changing
// their values.
std::string Number(std::int64_t n)
{
  return std::to_string(n);
}

std::string Bool(bool value)
{
  return value ? "true" : "false";
}

// One initialiser: "{a, b, c}".
std::string Row(std::initializer_list<std::string> fields)
{
  std::string row = "{";
  for (const std::string& field : fields)
    row += (row.size() > 1 ? ", " : "") + field;
  return row + "}";
}

// Serves for one run: Run moves out_ away, and the numbering in series_ is not reset. It keeps a
// reference to the script, which must outlive it.
class Writer {
public:
  explicit Writer(const Script& script) : script_(script) {}

  std::string Run(const std::string& scriptName, const std::string& accessor)
  {
    out_ += "// Made by the resource compiler from " + scriptName + "; change the script, not this file.\n";
    out_ += "#include \"platform/base/ResourceModule.h\"\n\nnamespace {\n\n";
    // Built into a local first, because the calls inside append their tables to out_ and the
    // module's line must follow them. A braced list is evaluated left to right, so the order of
    // the tables is fixed.
    const std::string module = Row({
        Strings(), Number(script_.strings.size()),           //
        Binaries(), Number(script_.binaries.size()),         //
        Dialogs(), Number(script_.dialogs.size()),           //
        Menus(), Number(script_.menus.size()),               //
        Accelerators(), Number(script_.accelerators.size()), //
        IconGroups(), Number(script_.iconGroups.size()),     //
    });
    out_ += "const ResourceModule kModule = " + module + ";\n\n} // namespace\n\n";
    // Stands after the unnamed namespace is closed, so that other source files can link to the
    // accessor.
    out_ += "const ResourceModule& " + accessor + "();\n\n";
    out_ += "const ResourceModule& " + accessor + "()\n{\n  return kModule;\n}\n";
    return std::move(out_);
  }

private:
  // Writes an array of `type` with a row per item, made by `row`, and returns
  // its name; an empty table is written as nullptr, C++ having no empty
  // arrays.
  template <typename Item, typename MakeRow>
  std::string Table(const char* type, const std::string& name, const std::vector<Item>& items, MakeRow row)
  {
    // The caller has already made the name, so an empty numbered table can use up a number and
    // leave a gap in the series.
    if (items.empty())
      return "nullptr";
    std::string text = "const " + std::string(type) + " " + name + "[] = {\n";
    for (const Item& item : items)
      text += "    " + row(item) + ",\n";
    out_ += text + "};\n\n";
    return name;
  }

  // Names the tables of a numbered series (kDialogItems0, kDialogItems1, ...).
  std::string Next(const std::string& prefix) { return prefix + Number(series_[prefix]++); }

  std::string Strings()
  {
    return Table("ResourceString", "kStrings", script_.strings, [](const ScriptString& s) {
      return Row({Number(s.id), Literal(s.text)});
    });
  }

  std::string Binaries()
  {
    // One entry per binary, in script order: the name of its array, or nullptr when it has no
    // bytes.
    std::vector<std::string> bytes;
    for (const ScriptBinary& binary : script_.binaries) {
      if (binary.bytes.empty()) {
        bytes.push_back("nullptr");
        continue;
      }
      bytes.push_back(Next("kBytes"));
      out_ += "const unsigned char " + bytes.back() + "[] = {";
      // Starts a new line at k = 0, 24, 48 and so on.
      for (std::size_t k = 0; k < binary.bytes.size(); ++k)
        out_ += (k % 24 == 0 ? "\n    " : "") + Number(binary.bytes[k]) + ",";
      out_ += "\n};\n\n";
    }
    // The row function relies on Table calling it once per item, in order; that keeps i in step
    // with the names collected above. The other nested tables work the same way.
    std::size_t i = 0;
    return Table("BinaryResourceTemplate", "kBinaries", script_.binaries, [&](const ScriptBinary& b) {
      return Row({Literal(b.type), Number(b.id), bytes[i++], Number(b.bytes.size())});
    });
  }

  std::string Dialogs()
  {
    std::vector<std::string> items;
    for (const ScriptDialog& dialog : script_.dialogs) {
      // Rows are positional initialisers, so the order of the fields must match the template's
      // members.
      items.push_back(Table("DialogItemTemplate", Next("kDialogItems"), dialog.controls, [](const ScriptControl& c) {
        return Row({Literal(c.className), Literal(c.text), Number(c.id), Hex(c.style), Hex(c.exStyle), Number(c.x),
                    Number(c.y), Number(c.cx), Number(c.cy)});
      }));
    }
    std::size_t i = 0;
    return Table("DialogTemplate", "kDialogs", script_.dialogs, [&](const ScriptDialog& d) {
      return Row({Number(d.id), Hex(d.style), Hex(d.exStyle), Number(d.x), Number(d.y), Number(d.cx), Number(d.cy),
                  Literal(d.caption), Number(d.pointSize), Number(d.weight), Number(d.italic), Number(d.charSet),
                  Literal(d.faceName), items[i++], Number(d.controls.size())});
    });
  }

  // Submenus are written before the items that point at them.
  std::string MenuItems(const std::vector<ScriptMenuItem>& items)
  {
    // The recursion numbers children before their parent. For a popup holding one plain item, that
    // item's empty list uses up number 0, the popup's list becomes kMenuItems1 and the root list
    // kMenuItems2.
    std::vector<std::string> children;
    for (const ScriptMenuItem& item : items)
      children.push_back(MenuItems(item.items));
    std::size_t i = 0;
    return Table("MenuItemTemplate", Next("kMenuItems"), items, [&](const ScriptMenuItem& item) {
      // A separator gets a null pointer as its text, not an empty literal.
      return Row({item.separator ? "nullptr" : Literal(item.text), Number(item.id), Bool(item.popup),
                  Bool(item.separator), children[i++], Number(item.items.size())});
    });
  }

  std::string Menus()
  {
    std::vector<std::string> roots;
    for (const ScriptMenu& menu : script_.menus)
      roots.push_back(MenuItems(menu.items));
    std::size_t i = 0;
    return Table("MenuTemplate", "kMenus", script_.menus, [&](const ScriptMenu& menu) {
      return Row({Number(menu.id), roots[i++], Number(menu.items.size())});
    });
  }

  std::string Accelerators()
  {
    std::vector<std::string> entries;
    for (const ScriptAccelerators& table : script_.accelerators) {
      entries.push_back(Table("ACCEL", Next("kAccelerators"), table.entries, [](const ACCEL& a) {
        return Row({Number(a.fVirt), Number(a.key), Number(a.cmd)});
      }));
    }
    std::size_t i = 0;
    return Table("AcceleratorTableTemplate", "kAcceleratorTables", script_.accelerators,
                 [&](const ScriptAccelerators& table) {
                   return Row({Number(table.id), entries[i++], Number(table.entries.size())});
                 });
  }

  std::string IconGroups()
  {
    std::vector<std::string> images;
    for (const ScriptIconGroup& group : script_.iconGroups) {
      images.push_back(Table("IconImageTemplate", Next("kIconImages"), group.images, [](const IconImageTemplate& m) {
        return Row({Number(m.width), Number(m.height), Number(m.bitCount), Number(m.hotSpotX), Number(m.hotSpotY),
                    Bool(m.png)});
      }));
    }
    std::size_t i = 0;
    return Table("IconGroupTemplate", "kIconGroups", script_.iconGroups, [&](const ScriptIconGroup& group) {
      return Row({Number(group.id), Bool(group.cursor), images[i++], Number(group.images.size())});
    });
  }

  // Must stay alive and unchanged during Run, as the two passes match items by position.
  const Script& script_;
  std::string out_;
  // The next number for each prefix; a prefix seen for the first time starts at 0.
  std::map<std::string, int> series_;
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
  // A new Writer per call starts the numbering at 0, so the same input gives the same text.
  return Writer(script).Run(scriptName, accessor);
}

std::string WriteDependencies(const Script& script, const std::string& output)
{
  // Each file follows a backslash and a line break, which make reads as one continued rule; the
  // final newline ends it.
  std::string text = DependencyPath(output) + ":";
  for (const std::string& file : script.files)
    text += " \\\n  " + DependencyPath(file);
  return text + "\n";
}

void ReplaceFile(const std::string& path, const std::string& text)
{
  FileReplacer replacer;
  // Each step runs only if the one before succeeded, so Commit is not reached after a failed
  // write, and the first error is the one reported.
  int error = replacer.Begin(path);
  if (error == 0)
    error = WriteFully(replacer.Descriptor(), text.data(), text.size());
  if (error == 0)
    error = replacer.Commit();
  if (error != 0)
    throw std::runtime_error("cannot write '" + path + "': " + SystemErrorText(error));
}

} // namespace rc
