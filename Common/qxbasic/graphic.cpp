// Graphics window and printing: the shared graphics settings, the graphics
// statements with their argument checks, graphics printing into a file, and
// the release of the drawing objects when a run ends.
#include "Common/qxbasic/graphic.h"

#include "Common/qxbasic/io.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/symbol.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Registry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

// Pops the arguments of the graphics statements off the interpreter's stack, checks them against
// the shared settings in qxGraphics and reports what is wrong. A drawing statement maps its points
// through Transform and then reaches NoWindow, which reports the Error when no window is open.
// Graphics printing runs from OpenPrinter, which stores a PrinterDocument in the settings, to the
// release of that object, whose destructor writes the page end and commits the file. Arguments
// come off the stack in reverse source order, so the order of the pops in each statement matters.
GraphicsState qxGraphics;

namespace {

using T = ScriptCommandType;

// The screen font the first opening of the window makes.
struct ScreenFont : GraphicsObject {
  ScreenFont(std::string familyName, int pixels) : family(std::move(familyName)), height(pixels) {}
  std::string family;
  int height;
};

// The graphics printer: its document goes to a temporary file beside the
// target, which replaces the target when the document ends. A run that ends
// while printing still finishes the document.
class PrinterDocument : public GraphicsObject {
public:
  // Releasing the owning pointer is what completes the document, so ClosePrinter,
  // ReleaseGraphicsResources and ResetGraphicsDefaults all finish it without calling Finish
  // themselves.
  ~PrinterDocument() override { Finish(); }

  bool Begin(const std::string& target) { return !target.empty() && file_.Begin(target) == 0; }

  void Finish()
  {
    // Makes Finish harmless when Begin failed or the document has already been committed or
    // discarded.
    if (!file_.IsWriting())
      return;
    // The array holds a form feed and its terminating zero, but the write below passes a count of
    // 1, so only the form feed reaches the file.
    static const char kPageEnd[] = "\f";
    if (WriteFully(file_.Descriptor(), kPageEnd, 1) == 0)
      file_.Commit();
    else
      file_.Discard();
  }

private:
  FileReplacer file_;
};

std::string Lowered(std::string text)
{
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a signed char can yield for bytes above 127.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Two letters: horizontal l, c, r and vertical t, b, c.
bool ValidPlacement(const std::string& text)
{
  return text.size() == 2 && std::strchr("lcr", text[0]) && std::strchr("tbc", text[1]);
}

std::string PoppedText()
{
  StackEntry* entry = PopStack(StackKind::String);
  return entry->text ? entry->text : "";
}

// Pops `count` numbers, the last pushed first, into `values` in source order.
void PopNumbers(double* values, int count)
{
  // Filling from the end undoes the stack order: after 10 and then 20 were pushed, 20 comes off
  // first and goes to values[1], and 10 goes to values[0].
  for (int i = count - 1; i >= 0; --i)
    values[i] = PopStack(StackKind::Number)->number;
}

// Converts a point from the script's origin to one counted from the left top corner, changing it
// in place. With a 100 by 100 window and origin "cb", (10,20) becomes (60,80): x gains half the
// width and y is subtracted from the height. Origin "lt" changes nothing. windowOrigin must hold
// two letters, which SetPlacement ensures by storing checked text only.
void Transform(double& x, double& y)
{
  double fromX = x;
  double fromY = y;
  const std::string& origin = qxGraphics.windowOrigin;
  if (origin[0] == 'c')
    x += qxGraphics.winWidth / 2.0;
  else if (origin[0] == 'r')
    x = qxGraphics.winWidth - x;
  if (origin[1] == 'c')
    y += qxGraphics.winHeight / 2.0;
  else if (origin[1] == 'b')
    y = qxGraphics.winHeight - y;
  if (qxRun.infoLevel >= ErrorLevel::Debug)
    ReportErrorHere(ErrorLevel::Debug, FormatScratch("transforming (%g,%g) into (%g,%g)", fromX, fromY, x, y));
}

// Every drawing statement ends here: no window can be open in the host.
void NoWindow()
{
  if (!qxGraphics.windowOpen)
    ReportErrorHere(ErrorLevel::Error, "Got no window to draw");
}

// The bitmap text header and digits; false when it is not a valid bitmap.
bool ValidBitmap(const std::string& text)
{
  int width = -1;
  int height = -1;
  int consumed = -1;
  // sscanf does not count %n, so 2 is the full result even when the colon is absent; consumed then
  // stays -1 and exposes it. For "8,8:ff00" consumed becomes 4, the index of the first digit.
  if (std::sscanf(text.c_str(), "%d,%d:%n", &width, &height, &consumed) < 2 || consumed < 0 || width < 0 || height < 0)
    return false;
  for (std::size_t i = static_cast<std::size_t>(consumed); i < text.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return true;
}

// Stores the lowered text only after it passes, so a rejected value leaves the earlier setting in
// force. Null is treated as empty text and is therefore rejected.
bool SetPlacement(const char* text, std::string& placement, const char* error)
{
  std::string value = Lowered(text ? text : "");
  if (!ValidPlacement(value)) {
    ReportErrorHere(ErrorLevel::Error, error);
    return false;
  }
  placement = value;
  return true;
}

} // namespace

void ResetGraphicsDefaults()
{
  // Assigning a fresh state also destroys the objects the old one owned, so a printer document
  // still open is finished here.
  qxGraphics = GraphicsState{};
}

void ReleaseGraphicsResources()
{
  qxGraphics.screenFont.reset();
  qxGraphics.printerFont.reset();
  qxGraphics.printerContext.reset();
  qxGraphics.printing = false;
}

bool IsGraphicsPrinting()
{
  return qxGraphics.printing;
}

bool SetTextAlignment(const char* text)
{
  return SetPlacement(text, qxGraphics.textAlign, "invalid text-alignement");
}

bool SetWindowOrigin(const char* text)
{
  return SetPlacement(text, qxGraphics.windowOrigin, "invalid window origin");
}

void SetWindowSize(bool width, double value)
{
  // The value is stored before it is checked, so an Error leaves the rejected size in the
  // settings.
  int pixels = TruncateToInt(value);
  (width ? qxGraphics.winWidth : qxGraphics.winHeight) = pixels;
  if (pixels < 1)
    ReportErrorHere(ErrorLevel::Error, width ? "winwidth less than 1 pixel" : "winheight less than 1 pixel");
}

std::string WindowBitmapText(double x1, double y1, double x2, double y2)
{
  Transform(x1, y1);
  Transform(x2, y2);
  NoWindow();
  return "";
}

// Splits the text into leading letters and the digits directly after them: "Swiss20" gives "swiss"
// and 20, "roman" gives "roman" and 13. Text without leading letters has an empty family, which
// warns and becomes "swiss" while any height read is kept.
void ParseFontText(const std::string& text, std::string& family, int& height)
{
  std::string lowered = Lowered(text);
  std::size_t letters = 0;
  while (letters < lowered.size() && std::isalpha(static_cast<unsigned char>(lowered[letters])))
    ++letters;
  family = lowered.substr(0, letters);
  height = 13;
  if (letters < lowered.size() && std::isdigit(static_cast<unsigned char>(lowered[letters]))) {
    long value = std::strtol(lowered.c_str() + letters, nullptr, 10);
    // Heights outside 1 to 9999 fall back to 13; a number too big for long is clamped by strtol
    // and so ends here too.
    height = value > 0 && value < 10000 ? static_cast<int>(value) : 13;
  }
  static const char* const kFamilies[] = {"decorative", "dontcare", "modern", "roman", "script", "swiss"};
  for (const char* known : kFamilies) {
    if (family == known)
      return;
  }
  ReportErrorHere(ErrorLevel::Warning, FormatScratch("Don't know font '%s' using 'swiss' instead", family.c_str()));
  family = "swiss";
}

namespace {

// The screen font the settings store names for the interpreter, empty when
// there is none (or it is longer than the 80 bytes it may hold).
std::string RegistryFontText()
{
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\qxbasic", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return {};
  // One byte more than the query may fill, and zeroed, so the text stays terminated even if the
  // stored value has no zero of its own.
  char buffer[81] = {};
  DWORD size = 80;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(key, "font", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ)
    return {};
  return std::string(buffer, ::strnlen(buffer, size));
}

} // namespace

// ---- Statements

void OpenWindow(ScriptCommand* command)
{
  // The font name is on top of the stack when given, so it must come off before height and width.
  // It is stored even if the window turns out to be open already.
  if (command->args)
    qxGraphics.fontName = PoppedText();
  double height = PopStack(StackKind::Number)->number;
  double width = PopStack(StackKind::Number)->number;
  if (qxGraphics.windowOpen) {
    ReportErrorHere(ErrorLevel::Warning, "Window already open");
    return;
  }
  SetWindowSize(false, height);
  // An Error in the size may have ended the run; stopping here keeps a second message from
  // following it.
  if (qxRun.endFlag != kRunGoesOn)
    return;
  SetWindowSize(true, width);
  if (qxRun.endFlag != kRunGoesOn)
    return;
  // Made once and kept until the resources are released, so a later opening does not parse its
  // font text again. The name given by the script comes first, then the registry's, then
  // "swiss13".
  if (!qxGraphics.screenFont) {
    std::string family;
    int fontHeight = 13;
    std::string fontText = qxGraphics.fontName;
    if (fontText.empty())
      fontText = RegistryFontText();
    ParseFontText(fontText.empty() ? "swiss13" : fontText, family, fontHeight);
    qxGraphics.screenFont = std::make_unique<ScreenFont>(family, fontHeight);
    qxGraphics.fontHeight = fontHeight;
  }
  // The window would be started on a thread and waited for; with no display
  // in the host that wait would never end.
  ReportErrorHere(ErrorLevel::Error, "no graphics window can be opened in this host");
}

void CloseWindow()
{
  if (!qxGraphics.windowOpen)
    ReportErrorHere(ErrorLevel::Warning, "Got no window to close");
}

void ClearWindow()
{
  if (!qxGraphics.windowOpen)
    ReportErrorHere(ErrorLevel::Warning, "Got no window to clear");
}

void DrawDot(ScriptCommand*)
{
  double point[2];
  PopNumbers(point, 2);
  Transform(point[0], point[1]);
  NoWindow();
}

void DrawLine(ScriptCommand* command)
{
  int mode = command->args;
  double points[4];
  // Mode 2 carries both end points and mode 1 a single point; any other mode has nothing on the
  // stack, so nothing may be popped.
  int count = mode == 2 ? 4 : mode == 1 ? 2 : 0;
  PopNumbers(points, count);
  for (int i = 0; i < count; i += 2)
    Transform(points[i], points[i + 1]);
  NoWindow();
}

void DrawCircle(ScriptCommand*)
{
  double values[3];
  PopNumbers(values, 3);
  Transform(values[0], values[1]);
  NoWindow();
}

void DrawRectangle(ScriptCommand*)
{
  double corners[4];
  PopNumbers(corners, 4);
  Transform(corners[0], corners[1]);
  Transform(corners[2], corners[3]);
  NoWindow();
}

void DrawText(ScriptCommand* command)
{
  // The shared alignment needs no lowering because SetPlacement stored it lowered. The text to
  // draw is popped next and dropped, which uncovers the two coordinates.
  std::string alignment = command->args ? Lowered(PoppedText()) : qxGraphics.textAlign;
  PoppedText();
  double point[2];
  PopNumbers(point, 2);
  if (!ValidPlacement(alignment)) {
    ReportErrorHere(ErrorLevel::Error, "invalid text-alignement");
    return;
  }
  Transform(point[0], point[1]);
  NoWindow();
}

void PutBitmap(ScriptCommand*)
{
  // All arguments are popped before the first check, so each early return leaves the stack
  // balanced.
  std::string mode = Lowered(PoppedText());
  double point[2];
  PopNumbers(point, 2);
  std::string bitmap = PoppedText();
  if (qxGraphics.printing) {
    ReportErrorHere(ErrorLevel::Error, "Cannot bitblit to printer");
    return;
  }
  static const char* const kModes[] = {"replace", "rep", "and", "or", "xor", "nand", "1", "0", "clear"};
  bool known = false;
  for (const char* name : kModes)
    known = known || mode == name;
  if (!known) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("Invalid mode for bitblit: '%s'", mode.c_str()));
    return;
  }
  Transform(point[0], point[1]);
  if (!ValidBitmap(bitmap)) {
    ReportErrorHere(ErrorLevel::Error, "Invalid bitmap");
    return;
  }
  NoWindow();
}

void OpenPrinter(ScriptCommand* command)
{
  std::string file = command->args ? PoppedText() : "";
  if (file.empty())
    file = DefaultPrinterFile();
  if (file.empty()) {
    ReportErrorHere(ErrorLevel::Error, "Couldn't get handle for printer");
    return;
  }
  // An earlier document is finished before the new one begins, so printing twice to the same file
  // leaves the later document there.
  ClosePrinter();
  auto document = std::make_unique<PrinterDocument>();
  std::string path;
  if (qxSandbox.noFiles || !SandboxWritePath(file, &path) || !document->Begin(path)) {
    ReportErrorHere(ErrorLevel::Error, "Couldn't start printing");
    return;
  }
  // The document is handed over only after Begin succeeded; on failure the local pointer destroys
  // it and printing stays off.
  qxGraphics.printerContext = std::move(document);
  qxGraphics.printing = true;
}

void ClosePrinter()
{
  qxGraphics.printerContext.reset(); // finishes the page and the document
  qxGraphics.printing = false;
}

void MoveOrigin()
{
  std::string origin = PoppedText();
  SetWindowOrigin(origin.c_str());
}
