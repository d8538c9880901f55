// The parser: statements of the script to the Script model. Every statement
// begins with a resource id and a keyword, except STRINGTABLE; blocks are
// BEGIN ... END or { ... }.

#include "tools/ResourceFiles.h"
#include "tools/ResourceScanner.h"

#include "platform/base/ResourceTable.h"
#include "platform/win/WindowStyles.h"

#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace rc {

namespace {

// What each control statement makes: its class, whether it carries a text,
// its style before the script's own style expression, and the bits of the
// style that say which kind of its class it is.
struct ControlStatement {
  const char* keyword;
  const char* className;
  // When set, the script gives the text and a comma ahead of the control's id; otherwise the id
  // comes first.
  bool hasText;
  // Control() adds WS_CHILD and WS_VISIBLE to this, so they are not repeated in the table.
  DWORD defaultStyle;
  // Zero when the statement has no kind to be replaced; the script's style bits are then simply
  // combined with the default.
  DWORD kindMask;
};

// CBS_SIMPLE, CBS_DROPDOWN and CBS_DROPDOWNLIST.
constexpr DWORD kComboKindMask = 0x3;

// Keywords are compared exactly, including case. CONTROL is absent because its operands come in a
// different order and Control() handles it before searching here.
const ControlStatement kControlStatements[] = {
    {"LTEXT", kStaticClass, true, SS_LEFT | WS_GROUP, SS_TYPEMASK},
    {"CTEXT", kStaticClass, true, SS_CENTER | WS_GROUP, SS_TYPEMASK},
    {"RTEXT", kStaticClass, true, SS_RIGHT | WS_GROUP, SS_TYPEMASK},
    {"EDITTEXT", kEditClass, false, ES_LEFT | WS_BORDER | WS_TABSTOP, 0},
    {"PUSHBUTTON", kButtonClass, true, BS_PUSHBUTTON | WS_TABSTOP, BS_TYPEMASK},
    {"DEFPUSHBUTTON", kButtonClass, true, BS_DEFPUSHBUTTON | WS_TABSTOP, BS_TYPEMASK},
    {"CHECKBOX", kButtonClass, true, BS_CHECKBOX | WS_TABSTOP, BS_TYPEMASK},
    {"AUTOCHECKBOX", kButtonClass, true, BS_AUTOCHECKBOX | WS_TABSTOP, BS_TYPEMASK},
    {"RADIOBUTTON", kButtonClass, true, BS_RADIOBUTTON | WS_TABSTOP, BS_TYPEMASK},
    {"AUTORADIOBUTTON", kButtonClass, true, BS_AUTORADIOBUTTON | WS_TABSTOP, BS_TYPEMASK},
    {"GROUPBOX", kButtonClass, true, BS_GROUPBOX, BS_TYPEMASK},
    {"COMBOBOX", kComboBoxClass, false, CBS_SIMPLE | WS_TABSTOP, kComboKindMask},
    {"LISTBOX", kListBoxClass, false, LBS_NOTIFY | WS_BORDER, 0},
};

// A dialog without a STYLE statement.
constexpr DWORD kDefaultDialogStyle = WS_POPUP | WS_BORDER | WS_SYSMENU;

// A recursive-descent parser that looks one token ahead. Run() scans the whole script into
// tokens_, then Statement() picks a handler by keyword, and the handlers append finished resources
// to script_. The helpers share pos_: Peek() looks, while Take(), Accept() and Expect() move on.
// The first error throws ScriptError and abandons the parse, so a partly filled script_ never
// leaves the class.
class Parser {
public:
  Parser(const std::string& path) : path_(path) {}

  // Call once per Parser: the result is moved out of script_, and pos_ is not set back.
  Script Run()
  {
    tokens_ = scanner_.Scan(path_);
    while (Peek().kind != TokenKind::End)
      Statement();
    // The scanner's own files come first, then the files that resources name. The latter are
    // collected in a set, so one used by two resources adds a single entry there.
    script_.files = scanner_.Files();
    script_.files.insert(script_.files.end(), referenced_.begin(), referenced_.end());
    return std::move(script_);
  }

private:
  // --- Tokens ---------------------------------------------------------------

  const Token& Peek() const { return tokens_[pos_]; }
  // Stops on the last token instead of running past it, so Peek() stays valid after the end is
  // reached. The returned reference points into tokens_, which does not change after the scan, and
  // therefore outlives later calls. At least one token must exist.
  const Token& Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  // Words a token for the "found ..." part of a message. The contents of a string are left out.
  static std::string Describe(const Token& token)
  {
    if (token.kind == TokenKind::End)
      return "the end of the file";
    if (token.kind == TokenKind::String)
      return "a string";
    return "'" + token.text + "'";
  }

  // Being noreturn, it lets a function such as Value() end on a failure without a return
  // statement.
  [[noreturn]] void Fail(const Token& at, const std::string& message) const { throw ScriptError(at.place, message); }

  // The kind is tested along with the text, so a quoted \"{\" is not taken for the start of a
  // block.
  bool IsPunctuation(const char* text) const { return Peek().kind == TokenKind::Punctuation && Peek().text == text; }
  bool IsWord(const char* text) const { return Peek().kind == TokenKind::Name && Peek().text == text; }

  // The context completes the message, as in \"expected ',' after the control's id, found ...\".
  void Expect(const char* punctuation, const char* context)
  {
    if (!IsPunctuation(punctuation))
      Fail(Peek(), std::string("expected '") + punctuation + "' " + context + ", found " + Describe(Peek()));
    Take();
  }

  // Moves on only when it matches, which is what makes it fit for optional parts and for loops
  // over separators.
  bool Accept(const char* punctuation)
  {
    if (!IsPunctuation(punctuation))
      return false;
    Take();
    return true;
  }

  std::string String(const char* context)
  {
    if (Peek().kind != TokenKind::String)
      Fail(Peek(), std::string("expected a string ") + context + ", found " + Describe(Peek()));
    return Take().text;
  }

  // The two opening forms are interchangeable, and AtEnd() accepts either closing form whichever
  // one opened the block.
  void Begin(const char* context)
  {
    if (IsWord("BEGIN") || IsPunctuation("{")) {
      Take();
      return;
    }
    Fail(Peek(), std::string("expected BEGIN ") + context + ", found " + Describe(Peek()));
  }

  // Consumes the closing token, so it serves as a loop condition and must not be called again for
  // the same block. Running out of tokens has to fail here: Take() stays on the last token, and a
  // loop waiting for END would not finish.
  bool AtEnd()
  {
    if (IsWord("END") || IsPunctuation("}")) {
      Take();
      return true;
    }
    if (Peek().kind == TokenKind::End)
      Fail(Peek(), "block is not closed with END");
    return false;
  }

  // --- Values ---------------------------------------------------------------

  // A number, a known name, a negated value or a value in parentheses.
  std::int64_t Value(const char* context)
  {
    // Stays bound to the first token of the value while Accept() moves on, so messages point at
    // the place where the value began.
    const Token& token = Peek();
    if (Accept("-"))
      return -Value(context);
    if (Accept("(")) {
      // Parentheses start again from zero, so a NOT inside them clears only bits collected inside
      // them.
      const std::int64_t value = Expression(0, context);
      Expect(")", context);
      return value;
    }
    if (token.kind == TokenKind::Number)
      return Take().number;
    if (token.kind == TokenKind::Name) {
      std::int64_t value = 0;
      // Names are resolved by the scanner that read the script, which is why it is kept as a
      // member after the scan.
      if (!scanner_.Lookup(token.text, &value))
        Fail(token, "unknown name '" + token.text + "'");
      Take();
      return value;
    }
    Fail(token, std::string("expected a number ") + context + ", found " + Describe(token));
  }

  // Terms joined by '|'; "NOT term" clears the term's bits from what stands
  // before it, so a control's default style can lose a bit.
  std::int64_t Expression(std::int64_t start, const char* context)
  {
    // Works from left to right in 32 bits, so order counts. Starting at WS_CHILD | WS_VISIBLE, or
    // 0x50000000, \"NOT WS_VISIBLE | WS_TABSTOP\" first gives 0x40000000 and then 0x40010000.
    // \"WS_TABSTOP | NOT WS_TABSTOP\" leaves that bit clear, while the reverse order sets it.
    std::uint32_t value = static_cast<std::uint32_t>(start);
    do {
      if (IsWord("NOT")) {
        Take();
        value &= ~static_cast<std::uint32_t>(Value(context));
      } else {
        value |= static_cast<std::uint32_t>(Value(context));
      }
    } while (Accept("|"));
    return value;
  }

  // Both limits are allowed values. Callers narrow the result afterwards, so the check has to see
  // the 64-bit value: 65537 as a resource id fails here instead of turning into 1.
  std::int64_t Ranged(const Token& at, std::int64_t value, std::int64_t low, std::int64_t high, const char* what)
  {
    if (value < low || value > high)
      Fail(at, std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
                   std::to_string(high));
    return value;
  }

  // Zero is refused for resources, unlike string ids, menu item ids and accelerator commands.
  UINT ResourceId(const char* context)
  {
    const Token& at = Peek();
    return static_cast<UINT>(Ranged(at, Value(context), 1, 0xFFFF, "resource id"));
  }

  // Signed 16-bit range, used for positions as well as for widths and heights.
  int Coordinate(const char* context)
  {
    const Token& at = Peek();
    return static_cast<int>(Ranged(at, Value(context), -32768, 32767, "dialog unit"));
  }

  // Each type keeps its own ids.
  void Claim(const std::string& type, UINT id, const Token& at)
  {
    // The insertion doubles as the test, since a set reports whether the id was new. An ICON 1 and
    // a CURSOR 1 can coexist, but a string id may appear only once across all string tables of the
    // script.
    if (!claimed_[type].insert(id).second)
      Fail(at, type + " " + std::to_string(id) + " is defined twice");
  }

  // --- Statements -----------------------------------------------------------

  void Statement()
  {
    // Must be tested first, because it is the one statement without an id and would otherwise be
    // looked up as a name.
    if (IsWord("STRINGTABLE")) {
      StringTable();
      return;
    }
    const Token idToken = Peek();
    // Checked ahead of ResourceId() so that a stray '}' is reported as a missing resource id, not
    // as a missing number.
    if (idToken.kind != TokenKind::Number && idToken.kind != TokenKind::Name && !IsPunctuation("("))
      Fail(idToken, "expected a resource id, found " + Describe(idToken));
    const UINT id = ResourceId("as the resource id");
    // Taken as a copy and passed on to the handler, which therefore starts at the token after the
    // type.
    const Token keyword = Take();
    if (keyword.kind != TokenKind::Name)
      Fail(keyword, "expected a resource type after the id, found " + Describe(keyword));
    const std::string& word = keyword.text;
    if (word == "DIALOGEX")
      Dialog(id, keyword);
    else if (word == "MENU")
      Menu(id, keyword);
    else if (word == "ACCELERATORS")
      Accelerators(id, keyword);
    else if (word == kPngResourceType || word == "BITMAP" || word == "ICON" || word == "CURSOR" || word == "HTML")
      FileResource(id, keyword);
    else
      Fail(keyword, "unknown resource type '" + word + "'");
  }

  void StringTable()
  {
    Take();
    Begin("after STRINGTABLE");
    while (!AtEnd()) {
      const Token at = Peek();
      const UINT id = static_cast<UINT>(Ranged(at, Value("as the string id"), 0, 0xFFFF, "string id"));
      // The result is ignored because the comma between id and text is optional.
      Accept(",");
      std::string text = String("after the string id");
      // The id token was kept from before the value was read, so a duplicate is reported at the id
      // and not at the text.
      Claim("string", id, at);
      script_.strings.push_back({id, std::move(text)});
    }
  }

  // Reads the rectangle, then the optional statements in whatever order they come, then the
  // control block. If a statement is repeated, the later one overwrites the values it gives.
  void Dialog(UINT id, const Token& keyword)
  {
    Claim("dialog", id, keyword);
    ScriptDialog dialog;
    dialog.id = id;
    Rectangle("dialog's", dialog.x, dialog.y, dialog.cx, dialog.cy);
    dialog.style = kDefaultDialogStyle;
    dialog.charSet = 1; // DEFAULT_CHARSET
    // Remembered until the loop is over, so that a STYLE written after CAPTION or FONT cannot wipe
    // out the bits those two add.
    bool caption = false;
    bool font = false;
    for (;;) {
      if (IsWord("STYLE")) {
        Take();
        // Starts from zero, so STYLE replaces the default dialog style, whereas a control's style
        // expression builds on its default.
        dialog.style = static_cast<DWORD>(Expression(0, "in STYLE"));
      } else if (IsWord("EXSTYLE")) {
        Take();
        dialog.exStyle = static_cast<DWORD>(Expression(0, "in EXSTYLE"));
      } else if (IsWord("CAPTION")) {
        Take();
        dialog.caption = String("after CAPTION");
        caption = true;
      } else if (IsWord("FONT")) {
        Take();
        Font(dialog);
        font = true;
      } else {
        break;
      }
    }
    // As the familiar compiler does: a caption needs a caption bar, a font is
    // announced in the style.
    if (caption)
      dialog.style |= WS_CAPTION;
    if (font)
      dialog.style |= DS_SETFONT;
    Begin("before the dialog's controls");
    while (!AtEnd())
      dialog.controls.push_back(Control());
    script_.dialogs.push_back(std::move(dialog));
  }

  // Parts can be left out only from the end: a character set needs a weight and an italic flag
  // before it. Whatever is omitted keeps the value the dialog already has, which for the character
  // set is the 1 that Dialog() stored.
  void Font(ScriptDialog& dialog)
  {
    const Token at = Peek();
    dialog.pointSize = static_cast<WORD>(Ranged(at, Value("as the font's point size"), 1, 0xFFFF, "point size"));
    Expect(",", "after the font's point size");
    dialog.faceName = String("as the font's face name");
    // With its terminator, a name of 31 bytes fills the 32 characters of a LOGFONT face name.
    if (dialog.faceName.empty() || dialog.faceName.size() > 31)
      Fail(at, "font face name must have 1 to 31 bytes");
    if (!Accept(","))
      return;
    const Token weight = Peek();
    dialog.weight = static_cast<WORD>(Ranged(weight, Value("as the font's weight"), 0, 1000, "font weight"));
    if (!Accept(","))
      return;
    const Token italic = Peek();
    dialog.italic = static_cast<BYTE>(Ranged(italic, Value("as the font's italic flag"), 0, 1, "italic flag"));
    if (!Accept(","))
      return;
    const Token charSet = Peek();
    dialog.charSet = static_cast<BYTE>(Ranged(charSet, Value("as the font's character set"), 0, 255, "character set"));
  }

  // Handles two layouts. CONTROL spells out text, id, class and style ahead of the rectangle; the
  // short statements take their class from the table and accept a style only after the rectangle.
  ScriptControl Control()
  {
    const Token keyword = Peek();
    if (keyword.kind != TokenKind::Name)
      Fail(keyword, "expected a control, found " + Describe(keyword));
    Take();
    ScriptControl control;
    // Given as the starting bits of the style, not added at the end, so a script can still hide a
    // control with NOT WS_VISIBLE.
    const DWORD always = WS_CHILD | WS_VISIBLE;
    if (keyword.text == "CONTROL") {
      control.text = String("as the control's text");
      Expect(",", "after the control's text");
      control.id = ControlId();
      Expect(",", "after the control's id");
      control.className = String("as the control's class name");
      if (control.className.empty())
        Fail(keyword, "control class name is empty");
      Expect(",", "after the control's class name");
      control.style = static_cast<DWORD>(Expression(always, "in the control's style"));
      Expect(",", "after the control's style");
      Rectangle("control's", control.x, control.y, control.cx, control.cy);
      if (Accept(","))
        control.exStyle = static_cast<DWORD>(Expression(0, "in the control's extended style"));
      return control;
    }
    const ControlStatement* statement = nullptr;
    for (const ControlStatement& candidate : kControlStatements) {
      if (keyword.text == candidate.keyword)
        statement = &candidate;
    }
    if (!statement)
      Fail(keyword, "unknown control '" + keyword.text + "'");
    control.className = statement->className;
    if (statement->hasText) {
      control.text = String("as the control's text");
      Expect(",", "after the control's text");
    }
    control.id = ControlId();
    Expect(",", "after the control's id");
    Rectangle("control's", control.x, control.y, control.cx, control.cy);
    control.style = always | statement->defaultStyle;
    if (Accept(",")) {
      // A kind the script names replaces the statement's own: or-ed into
      // it, CBS_DROPDOWN over CBS_SIMPLE would make a drop-down list.
      const DWORD kind = statement->defaultStyle & statement->kindMask;
      // The default kind is held back while the script's style is read and returns only if the
      // script names none. For COMBOBOX the kind is 1: with CBS_DROPDOWN, which is 2, the result
      // keeps 2 and not 3; with WS_VSCROLL alone the kind bits are empty and the 1 is put back.
      const auto written = static_cast<DWORD>(Expression(control.style & ~kind, "in the control's style"));
      control.style = (written & statement->kindMask) != 0 ? written : written | kind;
      if (Accept(","))
        control.exStyle = static_cast<DWORD>(Expression(0, "in the control's extended style"));
    }
    return control;
  }

  // Allows -1, the customary id of static controls that the program does not address.
  int ControlId()
  {
    const Token at = Peek();
    return static_cast<int>(Ranged(at, Value("as the control's id"), -1, 0xFFFF, "control id"));
  }

  // x, y, width and height of a dialog or a control, in dialog units.
  void Rectangle(const std::string& owner, int& x, int& y, int& cx, int& cy)
  {
    // The two arrays run in parallel, and names[i - 1] words the message for a missing comma. A
    // comma after the height is not consumed, which leaves it for Control() to detect an optional
    // style.
    int* fields[] = {&x, &y, &cx, &cy};
    const char* names[] = {" x", " y", " width", " height"};
    for (int i = 0; i < 4; ++i) {
      if (i > 0)
        Expect(",", ("after the " + owner + names[i - 1]).c_str());
      *fields[i] = Coordinate(("as the " + owner + names[i]).c_str());
    }
  }

  void Menu(UINT id, const Token& keyword)
  {
    Claim("menu", id, keyword);
    ScriptMenu menu;
    menu.id = id;
    MenuItems(menu.items, 0);
    script_.menus.push_back(std::move(menu));
  }

  // Calls itself for each POPUP, so the item tree mirrors the nesting of the blocks. Separators,
  // commands and popups keep their order in the script.
  void MenuItems(std::vector<ScriptMenuItem>& items, int depth)
  {
    Begin(depth == 0 ? "after MENU" : "after POPUP");
    while (!AtEnd()) {
      const Token keyword = Take();
      ScriptMenuItem item;
      if (keyword.kind == TokenKind::Name && keyword.text == "POPUP") {
        // Items directly under MENU have depth 0, so eight popups can be nested and a ninth is
        // refused. The limit also bounds the recursion.
        if (depth >= 8)
          Fail(keyword, "popups nest more than 8 levels deep");
        item.popup = true;
        item.text = String("after POPUP");
        MenuItems(item.items, depth + 1);
      } else if (keyword.kind == TokenKind::Name && keyword.text == "MENUITEM") {
        // A separator has neither text nor id, so the operands are read only in the other branch.
        if (IsWord("SEPARATOR")) {
          Take();
          item.separator = true;
        } else {
          item.text = String("after MENUITEM");
          Expect(",", "after the menu item's text");
          const Token at = Peek();
          item.id = static_cast<UINT>(Ranged(at, Value("as the menu item's id"), 0, 0xFFFF, "menu item id"));
        }
      } else {
        Fail(keyword, "expected POPUP or MENUITEM, found " + Describe(keyword));
      }
      items.push_back(std::move(item));
    }
  }

  void Accelerators(UINT id, const Token& keyword)
  {
    Claim("accelerator table", id, keyword);
    ScriptAccelerators table;
    table.id = id;
    Begin("after ACCELERATORS");
    while (!AtEnd()) {
      const Token at = Peek();
      ACCEL entry{};
      bool character = false;
      std::int64_t key = 0;
      if (at.kind == TokenKind::String) {
        const std::string text = Take().text;
        // The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative
        // and pass the comparison.
        if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80)
          Fail(at, "accelerator key must be one ASCII character");
        key = static_cast<unsigned char>(text[0]);
        character = true;
      } else {
        // A key given as a number or name may be a virtual key or a character code; the VIRTKEY
        // flag further on decides which.
        key = Ranged(at, Value("as the accelerator key"), 1, 0xFFFF, "accelerator key");
      }
      Expect(",", "after the accelerator key");
      const Token commandAt = Peek();
      entry.cmd = static_cast<WORD>(Ranged(commandAt, Value("as the accelerator's command"), 0, 0xFFFF, "command id"));
      // Flags may come in any order, so the key is adjusted and the combination checked only after
      // the loop. The entry \"a\", 10, CONTROL, VIRTKEY ends with key 65, the capital A.
      while (Accept(",")) {
        const Token flag = Take();
        if (flag.kind == TokenKind::Name && flag.text == "VIRTKEY")
          entry.fVirt |= FVIRTKEY;
        else if (flag.kind == TokenKind::Name && flag.text == "CONTROL")
          entry.fVirt |= FCONTROL;
        else if (flag.kind == TokenKind::Name && flag.text == "SHIFT")
          entry.fVirt |= FSHIFT;
        else if (flag.kind == TokenKind::Name && flag.text == "ALT")
          entry.fVirt |= FALT;
        else
          Fail(flag, "unknown accelerator flag " + Describe(flag));
      }
      // A virtual key names a key, not a character: a letter's key is its
      // capital.
      if ((entry.fVirt & FVIRTKEY) && character)
        key = std::toupper(static_cast<int>(key));
      if (!(entry.fVirt & FVIRTKEY) && (entry.fVirt & (FCONTROL | FSHIFT)))
        Fail(at, "CONTROL and SHIFT need VIRTKEY");
      entry.key = static_cast<WORD>(key);
      table.entries.push_back(entry);
    }
    script_.accelerators.push_back(std::move(table));
  }

  // Adds one ScriptBinary per statement; icons and cursors also add a ScriptIconGroup with the
  // same id that describes their pictures.
  void FileResource(UINT id, const Token& keyword)
  {
    const std::string& word = keyword.text;
    Claim(word, id, keyword);
    const Token nameToken = Peek();
    const std::string name = String(("as the " + word + " file's name").c_str());
    // The name is resolved against the file in which the statement stands, not against path_.
    const std::string file = RelativeTo(keyword.place.file, name);
    const std::vector<unsigned char> bytes = ReadScriptFile(file, nameToken.place);
    referenced_.insert(file);
    ScriptBinary binary;
    binary.id = id;
    // The unchanged file is the default content; only BITMAP replaces it, with the packed DIB.
    binary.bytes = bytes;
    try {
      if (word == kPngResourceType) {
        CheckPng(bytes);
        binary.type = kPngResourceType;
      } else if (word == "BITMAP") {
        binary.type = kBitmapResourceType;
        binary.bytes = PackedDibFromBmp(bytes);
      } else if (word == "HTML") {
        binary.type = kHtmlResourceType;
      } else {
        const bool cursor = word == "CURSOR";
        ScriptIconGroup group;
        group.id = id;
        group.cursor = cursor;
        // May throw, and does so before either list in script_ has been touched.
        group.images = DescribeIconFile(bytes, cursor);
        binary.type = cursor ? kCursorGroupResourceType : kIconGroupResourceType;
        script_.iconGroups.push_back(std::move(group));
      }
    } catch (const std::runtime_error& error) {
      // The checks know only the bytes, so the file's name and its place in the script are added
      // here.
      Fail(nameToken, "'" + name + "': " + error.what());
    }
    script_.binaries.push_back(std::move(binary));
  }

  std::string path_;
  ResourceScanner scanner_;
  std::vector<Token> tokens_;
  // Index of the token Peek() returns; Take() keeps it below tokens_.size().
  std::size_t pos_ = 0;
  Script script_;
  // Ids already used, keyed by the type name passed to Claim(), which is also the wording of its
  // error message.
  std::map<std::string, std::set<UINT>> claimed_;
  std::set<std::string> referenced_;
};

} // namespace

Script CompileScript(const std::string& path)
{
  // A new Parser for each call, so ids, names and files of one script do not carry over to the
  // next.
  return Parser(path).Run();
}

} // namespace rc
