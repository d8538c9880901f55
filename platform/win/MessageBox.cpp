#include "platform/win/MessageBox.h"
#include "platform/win/ModalOwner.h"

#include "platform/base/Threads.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/Text.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowStyles.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT kButtonsMask = 0x0F;
constexpr UINT kIconMask = 0xF0;
constexpr UINT kDefaultButtonMask = 0xF00;

// The box's layout, in pixels.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kButtonsAbove = 16;
// Text wider than this wraps.
constexpr int kWidestText = 420;

// Made on first use, so that a handler may be installed while the program's
// statics are still being made.
std::mutex& HandlerLock()
{
  static std::mutex lock;
  return lock;
}
MessageBoxHandler& Handler()
{
  static MessageBoxHandler handler;
  return handler;
}

struct Button {
  int id;
  const char* label;
};

std::vector<Button> ButtonsOf(UINT type)
{
  switch (type & kButtonsMask) {
  case MB_OKCANCEL:
    return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
  case MB_ABORTRETRYIGNORE:
    return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
  case MB_YESNOCANCEL:
    return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
  case MB_YESNO:
    return {{IDYES, "&Yes"}, {IDNO, "&No"}};
  case MB_RETRYCANCEL:
    return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
  default:
    return {{IDOK, "OK"}};
  }
}

// What Esc and the close box answer: Cancel where there is one, OK for a
// box with OK alone, nothing otherwise.
int CancelAnswer(UINT type)
{
  for (const Button& button : ButtonsOf(type)) {
    if (button.id == IDCANCEL)
      return IDCANCEL;
  }
  return (type & kButtonsMask) == MB_OK ? IDOK : 0;
}

HICON IconOf(UINT type)
{
  switch (type & kIconMask) {
  case MB_ICONERROR:
    return LoadIcon(nullptr, IDI_HAND);
  case MB_ICONQUESTION:
    return LoadIcon(nullptr, IDI_QUESTION);
  case MB_ICONWARNING:
    return LoadIcon(nullptr, IDI_EXCLAMATION);
  case MB_ICONINFORMATION:
    return LoadIcon(nullptr, IDI_ASTERISK);
  default:
    return nullptr;
  }
}

struct Box {
  const MessageBoxRequest* request;
  HWND owner;
  HICON icon;
  POINT iconAt;
  int defaultId = 0;
};

HFONT BoxFont()
{
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

RECT WorkArea()
{
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

int TextWidth(HDC dc, const std::string& text, std::size_t count)
{
  SIZE size{};
  GetTextExtentPoint32(dc, text.data(), static_cast<int>(count), &size);
  return size.cx;
}

// Whether a cut before `at` would split a UTF-8 character.
bool InsideCharacter(const std::string& text, std::size_t at)
{
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// How much of `word` fits in `width`: at least one whole character, cut after
// a path or name separator where one lies in the part that fits.
std::size_t FittingPart(HDC dc, const std::string& word, int width)
{
  std::size_t low = 1;
  std::size_t high = word.size();
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (TextWidth(dc, word, middle) <= width)
      low = middle;
    else
      high = middle - 1;
  }
  while (low < word.size() && InsideCharacter(word, low))
    ++low;
  const std::size_t separator = word.find_last_of("/\\-_.,;", low - 1);
  if (separator != std::string::npos && separator + 1 < low && separator > 0)
    return separator + 1;
  return low;
}

// The text with a line break wherever a line would be wider than `width`:
// between words, and inside a word too long for a line of its own (a long
// path), so no line ever needs more.
std::string WrapText(HDC dc, const std::string& text, int width)
{
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r')
      paragraph.pop_back();
    // An indented line (the names under a heading) keeps its indentation;
    // lines it wraps into start at the margin.
    std::size_t at = std::min(paragraph.find_first_not_of(' '), paragraph.size());
    std::string line = paragraph.substr(0, at);
    if (TextWidth(dc, line, line.size()) > width / 2)
      line.clear();
    // Whether a word is on the line yet: the next one follows after a blank.
    bool started = false;
    while (at < paragraph.size()) {
      const std::size_t space = paragraph.find(' ', at);
      std::string word = paragraph.substr(at, space == std::string::npos ? std::string::npos : space - at);
      at = space == std::string::npos ? paragraph.size() : space + 1;
      const std::string joined = started ? line + ' ' + word : line + word;
      if (TextWidth(dc, joined, joined.size()) <= width) {
        line = joined;
        started = true;
        continue;
      }
      if (started)
        out += line + '\n';
      line.clear();
      while (!word.empty() && TextWidth(dc, word, word.size()) > width) {
        const std::size_t part = FittingPart(dc, word, width);
        out += word.substr(0, part) + '\n';
        word.erase(0, part);
      }
      line = word;
      started = !word.empty();
    }
    out += line;
    if (end == text.size())
      break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// At most `lines` lines of the text, the last of them an ellipsis where
// some were left out.
std::string KeepLines(const std::string& text, int lines)
{
  std::size_t end = 0;
  for (int kept = 0; kept < lines - 1; ++kept) {
    end = text.find('\n', end);
    if (end == std::string::npos)
      return text;
    ++end;
  }
  if (text.find('\n', end) == std::string::npos)
    return text;
  return text.substr(0, end) + "\xE2\x80\xA6";
}

// Lays the box out around its text, centres it over its owner or the work
// area, and keeps it inside the work area. Long texts wrap, and a text taller
// than the work area allows is cut, so the box and its buttons always fit.
void LayOut(HWND dialog, Box& box)
{
  const MessageBoxRequest& request = *box.request;
  const RECT work = WorkArea();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, BoxFont());
  const int workWidth = work.right - work.left;
  const int workHeight = work.bottom - work.top;
  RECT nonClient{0, 0, 0, 0};
  AdjustWindowRectEx(&nonClient, static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)));
  const int frameWidth = nonClient.right - nonClient.left;
  const int frameHeight = nonClient.bottom - nonClient.top;
  const int besideText = 2 * kMargin + (box.icon ? kIconSize + kMargin : 0) + frameWidth;
  const int widest = std::max<int>(40, std::min<int>({kWidestText, workWidth * 5 / 8, workWidth - besideText}));
  std::string shown = WrapText(dc, request.text, widest);
  SIZE line{};
  GetTextExtentPoint32(dc, "Ag", 2, &line);
  const int roomForText = workHeight - frameHeight - 2 * kMargin - kButtonsAbove - kButtonHeight;
  shown = KeepLines(shown, std::max<int>(1, roomForText / std::max<int>(1, line.cy)));
  RECT text{0, 0, 0, 0};
  DrawText(dc, shown.c_str(), static_cast<int>(shown.size()), &text, DT_CALCRECT | DT_NOPREFIX);
  const std::vector<Button> buttons = ButtonsOf(request.type);
  int buttonWidth = kButtonWidth;
  for (const Button& button : buttons) {
    RECT label{0, 0, 0, 0};
    DrawText(dc, button.label, -1, &label, DT_CALCRECT | DT_SINGLELINE);
    buttonWidth = std::max<int>(buttonWidth, label.right + 16);
  }
  SelectObject(dc, old);
  DeleteDC(dc);

  const int textLeft = kMargin + (box.icon ? kIconSize + kMargin : 0);
  const int textHeight = text.bottom - text.top;
  const int contentHeight = std::max(textHeight, box.icon ? kIconSize : 0);
  const int textTop = kMargin + (contentHeight - textHeight) / 2;
  box.iconAt = {kMargin, kMargin};
  const int count = static_cast<int>(buttons.size());
  const int rowWidth = count * buttonWidth + (count - 1) * kButtonGap;
  const int clientWidth = std::max<int>(textLeft + (text.right - text.left) + kMargin, rowWidth + 2 * kMargin);
  const int buttonsTop = kMargin + contentHeight + kButtonsAbove;
  const int clientHeight = buttonsTop + kButtonHeight + kMargin;

  HWND label = CreateWindowEx(0, "Static", shown.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
                              textTop, text.right - text.left, textHeight, dialog,
                              reinterpret_cast<HMENU>(static_cast<std::intptr_t>(0xFFFF)), nullptr, nullptr);
  SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(BoxFont()), FALSE);
  const std::size_t defaultIndex = (request.type & kDefaultButtonMask) >> 8;
  const int defaultId = buttons[defaultIndex < buttons.size() ? defaultIndex : 0].id;
  int x = (clientWidth - rowWidth) / 2;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Button& b = buttons[i];
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                        (b.id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button = CreateWindowEx(0, "Button", b.label, style, x, buttonsTop, buttonWidth, kButtonHeight, dialog,
                                 reinterpret_cast<HMENU>(static_cast<std::intptr_t>(b.id)), nullptr, nullptr);
    SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(BoxFont()), FALSE);
    x += buttonWidth + kButtonGap;
  }
  SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
  box.defaultId = defaultId;

  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  win::PlaceOverOwner(dialog, box.owner, width, height);
}

INT_PTR BoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  Box* box = reinterpret_cast<Box*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (message) {
  case WM_INITDIALOG:
    box = reinterpret_cast<Box*>(lParam);
    SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
    LayOut(dialog, *box);
    SetFocus(GetDlgItem(dialog, box->defaultId));
    return FALSE; // the default button has the focus
  case WM_PAINT: {
    if (!box || !box->icon)
      return FALSE;
    PAINTSTRUCT paint;
    if (HDC dc = BeginPaint(dialog, &paint)) {
      DrawIcon(dc, box->iconAt.x, box->iconAt.y, box->icon);
      EndPaint(dialog, &paint);
    }
    return TRUE;
  }
  case WM_COMMAND: {
    if (!box)
      return FALSE;
    int id = LOWORD(wParam);
    if (id == IDCANCEL)
      id = CancelAnswer(box->request->type);
    if (id == 0 || (id != IDCANCEL && !GetDlgItem(dialog, id)))
      return TRUE;
    EndDialog(dialog, id);
    return TRUE;
  }
  default:
    return FALSE;
  }
}

int ShowBox(const MessageBoxRequest& request)
{
  HWND owner = request.owner && IsWindow(request.owner) ? request.owner : nullptr;
  while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD))
    owner = GetParent(owner);
  Box box{&request, owner, IconOf(request.type), {}};
  // A box that Esc cannot answer has no close box either.
  const DWORD closeBox = CancelAnswer(request.type) ? WS_SYSMENU : 0;
  // An empty template: the box lays itself out in WM_INITDIALOG.
  DialogTemplate layout{};
  layout.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | closeBox;
  layout.caption = request.caption.c_str();
  layout.faceName = "";
  const INT_PTR answer = DialogBoxIndirectParam(nullptr, &layout, owner, BoxProcedure, reinterpret_cast<LPARAM>(&box));
  // A loop ended by WM_QUIT answers none of the buttons.
  return answer > 0 ? static_cast<int>(answer) : 0;
}

} // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
  MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", type, GetCurrentThreadId()};
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> guard(HandlerLock());
    handler = Handler();
  }
  if (handler)
    return handler(request);
  return ShowBox(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
  std::lock_guard<std::mutex> guard(HandlerLock());
  return std::exchange(Handler(), std::move(handler));
}
