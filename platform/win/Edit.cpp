// The edit control: typing, keys, selection and messages over EditText. The
// window's own text is kept equal to the edit's, so GetWindowText from any
// thread reads what the user typed.
#include "platform/gdi/DcState.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/Text.h"
#include "platform/win/Caret.h"
#include "platform/win/ControlPaint.h"
#include "platform/win/ControlState.h"
#include "platform/win/EditText.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/Surfaces.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace win {

namespace {

// Blank pixels between the client edge and the text, on either side.
constexpr int kTextMargin = 1;
// Lines the wheel scrolls per notch.
constexpr int kWheelLines = 3;

// A line as shown: bytes [start, end) of the text, the next line starting at
// `next` (past the line break, or equal to `end` where the line wrapped).
struct Line {
  std::size_t start;
  std::size_t end;
  std::size_t next;
};

struct EditState {
  EditText text;
  CharacterJoiner joiner;
  HFONT font = nullptr;
  bool modified = false;
  bool focused = false;
  // A mouse selection in progress.
  bool dragging = false;
  // How far a single-line edit's text is scrolled left, in pixels, and the
  // first line a multi-line edit shows.
  int scrollX = 0;
  std::size_t topLine = 0;
  // The lines as last laid out, and the height of one.
  std::vector<Line> lines;
  bool laidOut = false;
  int lineHeight = 0;
  // The width of the text area the lines were laid out for.
  int layoutWidth = 0;
  // Made with WS_VSCROLL: the bar comes and goes with the need to scroll,
  // and the style bit with it, so the wish is kept here.
  bool verticalBar = false;
};
using EditStates = ControlStates<EditState>;

DWORD StyleOf(HWND window)
{
  return static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
}

HFONT FontOf(const EditState& state)
{
  return ControlFont(state.font);
}

// A memory DC with the edit's font, for measuring.
class Measure {
public:
  explicit Measure(const EditState& state) : dc_(CreateCompatibleDC(nullptr))
  {
    old_ = SelectObject(dc_, FontOf(state));
    SIZE star{};
    GetTextExtentPoint32(dc_, "*", 1, &star);
    star_ = star.cx;
  }
  ~Measure()
  {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  HDC Dc() const { return dc_; }
  int LineHeight() const
  {
    TEXTMETRIC metrics{};
    GetTextMetrics(dc_, &metrics);
    return std::max<int>(1, metrics.tmHeight);
  }
  // The width of bytes [from, to), which lie on character boundaries; a
  // password edit shows a star for each character.
  int Width(const EditText& text, std::size_t from, std::size_t to, bool password) const
  {
    if (to <= from)
      return 0;
    if (password)
      return star_ * static_cast<int>(text.CountCharacters(from, to));
    SIZE size{};
    GetTextExtentPoint32(dc_, text.Text().data() + from, static_cast<int>(to - from), &size);
    return size.cx;
  }

private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
  int star_ = 0;
};

// Where the text goes inside the client area.
RECT TextArea(HWND window)
{
  RECT client{};
  GetClientRect(window, &client);
  client.left += kTextMargin;
  client.right = std::max<int>(client.left, client.right - kTextMargin);
  return client;
}

bool Wraps(DWORD style)
{
  return (style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL);
}

// Breaks the text into the lines it shows: a single-line edit holds one; a
// multi-line edit breaks at line feeds and, without ES_AUTOHSCROLL, wraps
// after the blanks that end the last word that fits.
void LayOut(HWND window, EditState& state, const Measure& measure)
{
  const DWORD style = StyleOf(window);
  const EditText& text = state.text;
  const std::string& bytes = text.Text();
  state.lines.clear();
  state.lineHeight = measure.LineHeight();
  state.laidOut = true;
  if (!(style & ES_MULTILINE)) {
    state.lines.push_back({0, bytes.size(), bytes.size()});
    return;
  }
  const RECT area = TextArea(window);
  const int width = std::max<int>(1, area.right - area.left);
  state.layoutWidth = area.right - area.left;
  const bool wrap = Wraps(style);
  std::size_t at = 0;
  for (;;) {
    const std::size_t feed = bytes.find('\n', at);
    const std::size_t logicalEnd = feed == std::string::npos ? bytes.size() : feed;
    const std::size_t shownEnd = logicalEnd > at && bytes[logicalEnd - 1] == '\r' ? logicalEnd - 1 : logicalEnd;
    std::size_t start = at;
    // Most lines fit whole; only the others are measured character by
    // character.
    if (wrap && measure.Width(text, at, shownEnd, false) > width) {
      // Characters are measured one by one: the advances add up.
      int x = 0;
      std::size_t breakAt = std::string::npos;
      std::size_t pos = start;
      while (pos < shownEnd) {
        const std::size_t next = text.NextBoundary(pos);
        const int w = measure.Width(text, pos, next, false);
        const bool blank = bytes[pos] == ' ' || bytes[pos] == '	';
        if (x + w > width && !blank && pos > start) {
          const std::size_t cut = breakAt != std::string::npos && breakAt > start ? breakAt : pos;
          state.lines.push_back({start, cut, cut});
          start = cut;
          breakAt = std::string::npos;
          x = 0;
          pos = start;
          continue;
        }
        x += w;
        pos = next;
        if (blank && (pos >= shownEnd || !(bytes[pos] == ' ' || bytes[pos] == '	')))
          breakAt = pos;
      }
    }
    state.lines.push_back({start, shownEnd, feed == std::string::npos ? bytes.size() : feed + 1});
    if (feed == std::string::npos)
      break;
    at = feed + 1;
  }
}

void EnsureLaidOut(HWND window, EditState& state)
{
  if (state.laidOut)
    return;
  Measure measure(state);
  LayOut(window, state, measure);
}

// The line that shows `pos`: where a wrapped line ends the next one begins.
std::size_t LineOf(const EditState& state, std::size_t pos)
{
  const auto& lines = state.lines;
  auto it = std::upper_bound(lines.begin(), lines.end(), pos, [](std::size_t p, const Line& l) { return p < l.start; });
  std::size_t index = it == lines.begin() ? 0 : static_cast<std::size_t>(it - lines.begin()) - 1;
  // A position at the very start of a wrapped continuation belongs to it;
  // upper_bound already chose it, and empty lines hold their own start.
  return index;
}

int VisibleLines(HWND window, const EditState& state)
{
  const RECT area = TextArea(window);
  return std::max(1, (area.bottom - area.top) / std::max(1, state.lineHeight));
}

// The left edge of a line's text in client coordinates, alignment and
// horizontal scrolling included.
int LineLeft(HWND window, const EditState& state, const Measure& measure, const Line& line)
{
  const DWORD style = StyleOf(window);
  const RECT area = TextArea(window);
  const int width = area.right - area.left;
  int left = area.left - state.scrollX;
  if (style & (ES_CENTER | ES_RIGHT)) {
    const int lineWidth = measure.Width(state.text, line.start, line.end, style & ES_PASSWORD);
    if (lineWidth < width)
      left = area.left + ((style & ES_RIGHT) ? width - lineWidth : (width - lineWidth) / 2);
  }
  return left;
}

int LineTop(HWND window, const EditState& state, std::size_t line)
{
  const RECT area = TextArea(window);
  if (!(StyleOf(window) & ES_MULTILINE))
    return area.top + std::max(0, (area.bottom - area.top - state.lineHeight) / 2);
  return area.top + (static_cast<int>(line) - static_cast<int>(state.topLine)) * state.lineHeight;
}

POINT PointOf(HWND window, const EditState& state, const Measure& measure, std::size_t pos)
{
  const std::size_t index = LineOf(state, pos);
  const Line& line = state.lines[index];
  const bool password = StyleOf(window) & ES_PASSWORD;
  const int x =
      LineLeft(window, state, measure, line) + measure.Width(state.text, line.start, std::min(pos, line.end), password);
  return {x, LineTop(window, state, index)};
}

// The character boundary nearest to a client point, and its line.
std::pair<std::size_t, std::size_t> PositionAt(HWND window, const EditState& state, const Measure& measure, int x,
                                               int y)
{
  long long index = 0;
  if (StyleOf(window) & ES_MULTILINE) {
    const RECT area = TextArea(window);
    const int offset = y - area.top;
    const int rows = offset >= 0 ? offset / state.lineHeight : -((-offset + state.lineHeight - 1) / state.lineHeight);
    index = static_cast<long long>(state.topLine) + rows;
    index = std::clamp<long long>(index, 0, static_cast<long long>(state.lines.size()) - 1);
  }
  const Line& line = state.lines[static_cast<std::size_t>(index)];
  const bool password = StyleOf(window) & ES_PASSWORD;
  int left = LineLeft(window, state, measure, line);
  std::size_t pos = line.start;
  while (pos < line.end) {
    const std::size_t next = state.text.NextBoundary(pos);
    const int w = measure.Width(state.text, pos, next, password);
    if (x < left + (w + 1) / 2)
      break;
    left += w;
    pos = next;
  }
  return {pos, static_cast<std::size_t>(index)};
}

void UpdateScrollBar(HWND window, const EditState& state)
{
  if (!(StyleOf(window) & ES_MULTILINE) || !state.verticalBar)
    return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = static_cast<int>(std::min<std::size_t>(state.lines.size(), INT_MAX)) - 1;
  info.nPage = static_cast<UINT>(VisibleLines(window, state));
  info.nPos = static_cast<int>(std::min<std::size_t>(state.topLine, INT_MAX));
  SetScrollInfo(window, SB_VERT, &info, TRUE);
}

// The first line held so that the last page stays full.
void ScrollToLine(HWND window, EditState& state, long long line)
{
  const long long last =
      std::max<long long>(0, static_cast<long long>(state.lines.size()) - VisibleLines(window, state));
  state.topLine = static_cast<std::size_t>(std::clamp<long long>(line, 0, last));
}

// Brings the caret into view: a multi-line edit by lines, a single-line
// ES_AUTOHSCROLL edit by a quarter of its width at a time.
void ScrollToCaret(HWND window, EditState& state, const Measure& measure)
{
  const DWORD style = StyleOf(window);
  const std::size_t caret = state.text.Caret();
  if (style & ES_MULTILINE) {
    const std::size_t line = LineOf(state, caret);
    const int visible = VisibleLines(window, state);
    if (line < state.topLine)
      state.topLine = line;
    else if (line >= state.topLine + static_cast<std::size_t>(visible))
      state.topLine = line - static_cast<std::size_t>(visible) + 1;
    return;
  }
  if (!(style & ES_AUTOHSCROLL)) {
    state.scrollX = 0;
    return;
  }
  const RECT area = TextArea(window);
  const int width = std::max(1, static_cast<int>(area.right - area.left));
  const bool password = style & ES_PASSWORD;
  const int x = measure.Width(state.text, 0, caret, password);
  const int total = measure.Width(state.text, 0, state.text.Size(), password);
  if (total < width) {
    state.scrollX = 0;
    return;
  }
  if (x - state.scrollX >= width)
    state.scrollX = x - width + width / 4;
  else if (x < state.scrollX)
    state.scrollX = std::max(0, x - width / 4);
  state.scrollX = std::clamp(state.scrollX, 0, std::max(0, total - width + 1 + width / 4));
}

void PlaceCaret(HWND window, const EditState& state, const Measure& measure)
{
  if (!state.focused)
    return;
  const POINT at = PointOf(window, state, measure, state.text.Caret());
  SetCaretPos(at.x, at.y);
}

// After a change of text, selection or view: lay out again when the text
// changed, bring the caret into view when it moved, and redraw.
void Refresh(HWND window, EditState& state, bool textChanged, bool followCaret)
{
  Measure measure(state);
  const auto placeAndShowBar = [&] {
    if (followCaret)
      ScrollToCaret(window, state, measure);
    else
      ScrollToLine(window, state, static_cast<long long>(state.topLine));
    UpdateScrollBar(window, state);
  };
  if (textChanged || !state.laidOut)
    LayOut(window, state, measure);
  placeAndShowBar();
  // The bar came or went: wrapped text is laid out again for the width it
  // left. A bar that came stays (narrower, the text needs it all the more),
  // one that went stays away (wider, it fits all the more), so once is
  // enough.
  const RECT area = TextArea(window);
  if (Wraps(StyleOf(window)) && area.right - area.left != state.layoutWidth) {
    LayOut(window, state, measure);
    placeAndShowBar();
  }
  InvalidateRect(window, nullptr, FALSE);
  PlaceCaret(window, state, measure);
}

void Paint(HWND window, EditState& state)
{
  EnsureLaidOut(window, state);
  ControlPaint paint(window, state.font);
  HDC dc = paint.Dc();
  if (!dc)
    return;
  const DWORD style = StyleOf(window);
  const bool enabled = IsWindowEnabled(window) != FALSE;
  const UINT message = (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  const RECT& client = paint.Client();
  FillRect(dc, &client, ControlColour(window, message, dc));
  if (!enabled)
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const COLORREF textColour = GetTextColor(dc);
  const COLORREF backColour = GetBkColor(dc);
  const int backMode = GetBkMode(dc);

  Measure measure(state);
  const bool password = style & ES_PASSWORD;
  const std::size_t selStart = state.focused ? state.text.SelectionStart() : 0;
  const std::size_t selEnd = state.focused ? state.text.SelectionEnd() : 0;
  const std::size_t first = (style & ES_MULTILINE) ? state.topLine : 0;
  const std::size_t last =
      std::min(state.lines.size(), first + static_cast<std::size_t>(VisibleLines(window, state)) + 1);
  const std::string& bytes = state.text.Text();
  std::string stars;
  for (std::size_t index = first; index < last; ++index) {
    const Line& line = state.lines[index];
    const int top = LineTop(window, state, index);
    int x = LineLeft(window, state, measure, line);
    // The line in up to three runs: before, inside and after the selection.
    const std::size_t cuts[] = {line.start, std::clamp(selStart, line.start, line.end),
                                std::clamp(selEnd, line.start, line.end), line.end};
    for (int run = 0; run < 3; ++run) {
      const std::size_t from = cuts[run];
      const std::size_t to = cuts[run + 1];
      if (from >= to)
        continue;
      const bool selected = run == 1;
      if (selected) {
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetBkMode(dc, OPAQUE);
      } else {
        SetTextColor(dc, textColour);
        SetBkColor(dc, backColour);
        SetBkMode(dc, backMode);
      }
      if (password) {
        stars.assign(state.text.CountCharacters(from, to), '*');
        TextOut(dc, x, top, stars.data(), static_cast<int>(stars.size()));
      } else {
        TextOut(dc, x, top, bytes.data() + from, static_cast<int>(to - from));
      }
      x += measure.Width(state.text, from, to, password);
    }
  }
}

// Whether a single line of text stays inside the text area.
bool FitsWidth(HWND window, const EditState& state, DWORD style)
{
  const RECT area = TextArea(window);
  Measure measure(state);
  return measure.Width(state.text, 0, state.text.Size(), style & ES_PASSWORD) <= area.right - area.left;
}

// The text changed: the view and the window's copy follow, then the parent
// hears of it once the edit is whole again, so its handler may change the
// text itself.
void Changed(HWND window, EditState& state, bool byUser)
{
  if (byUser)
    state.modified = true;
  Refresh(window, state, true, true);
  DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state.text.Text().c_str()));
  NotifyParent(window, EN_CHANGE);
}

// Typed text in place of the selection; a single-line edit that does not
// scroll refuses what would run past its right edge.
void Type(HWND window, EditState& state, const std::string& characters)
{
  const DWORD style = StyleOf(window);
  if (style & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  const bool clipped = !(style & (ES_MULTILINE | ES_AUTOHSCROLL));
  EditText before;
  if (clipped)
    before = state.text;
  state.text.ReplaceSelection(characters);
  if (clipped && !FitsWidth(window, state, style)) {
    state.text = std::move(before);
    MessageBeep(0);
    return;
  }
  Changed(window, state, true);
}

void OnChar(HWND window, EditState& state, unsigned char byte)
{
  const DWORD style = StyleOf(window);
  if (byte == '\b') {
    state.joiner.Reset();
    if (style & ES_READONLY)
      MessageBeep(0);
    else if (state.text.EraseBackward())
      Changed(window, state, true);
    return;
  }
  if (byte == '\r' || byte == '\n') {
    state.joiner.Reset();
    if (style & ES_MULTILINE)
      Type(window, state, "\r\n");
    return;
  }
  if (byte < 0x20 || byte == 0x7F) {
    state.joiner.Reset();
    return;
  }
  const std::string characters = state.joiner.Add(byte);
  if (!characters.empty())
    Type(window, state, characters);
}

// Up, Down and the page keys keep the caret's x on the line they reach.
std::size_t VerticalMove(HWND window, EditState& state, long long lines)
{
  EnsureLaidOut(window, state);
  Measure measure(state);
  const POINT at = PointOf(window, state, measure, state.text.Caret());
  const long long line = static_cast<long long>(LineOf(state, state.text.Caret())) + lines;
  const long long target = std::clamp<long long>(line, 0, static_cast<long long>(state.lines.size()) - 1);
  const int y = LineTop(window, state, static_cast<std::size_t>(target));
  return PositionAt(window, state, measure, at.x, y).first;
}

void OnKey(HWND window, EditState& state, WPARAM key)
{
  const DWORD style = StyleOf(window);
  const bool multiline = (style & ES_MULTILINE) != 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  EditText& text = state.text;
  const std::size_t caret = text.Caret();
  EnsureLaidOut(window, state);
  const Line& line = state.lines[LineOf(state, caret)];
  const long long page = VisibleLines(window, state);
  switch (key) {
  case VK_LEFT:
    if (text.HasSelection() && !shift)
      text.MoveCaret(text.SelectionStart(), false);
    else
      text.MoveCaret(control ? text.PreviousWordStart(caret) : text.PreviousBoundary(caret), shift);
    break;
  case VK_RIGHT:
    if (text.HasSelection() && !shift)
      text.MoveCaret(text.SelectionEnd(), false);
    else
      text.MoveCaret(control ? text.NextWordStart(caret) : text.NextBoundary(caret), shift);
    break;
  case VK_HOME:
    text.MoveCaret(multiline && !control ? line.start : 0, shift);
    break;
  case VK_END:
    text.MoveCaret(multiline && !control ? line.end : text.Size(), shift);
    break;
  case VK_UP:
  case VK_DOWN:
  case VK_PRIOR:
  case VK_NEXT: {
    if (!multiline)
      return;
    const long long step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
    if (key == VK_PRIOR || key == VK_NEXT)
      ScrollToLine(window, state, static_cast<long long>(state.topLine) + step);
    text.MoveCaret(VerticalMove(window, state, step), shift);
    break;
  }
  case VK_DELETE:
    if (style & ES_READONLY)
      MessageBeep(0);
    else if (text.EraseForward())
      Changed(window, state, true);
    return;
  case 'A':
    // Ctrl+A selects the whole text, as in every field of the desktop; the
    // control character it brings after it is refused by WM_CHAR.
    if (!control || GetKeyState(VK_MENU) < 0)
      return;
    text.Select(0, text.Size());
    break;
  default:
    return;
  }
  Refresh(window, state, false, true);
}

// EM_SETSEL's arguments arrive as 32-bit values from callers of either width.
long long SelectionArgument(std::uintptr_t value)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

LRESULT DialogCode(DWORD style, const MSG* msg)
{
  LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
  if (msg && (style & ES_MULTILINE) && (style & ES_WANTRETURN) &&
      (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_RETURN)
    code |= DLGC_WANTALLKEYS;
  return code;
}

POINT PointOfLParam(LPARAM lParam)
{
  const auto value = static_cast<std::uintptr_t>(lParam);
  return {static_cast<short>(LOWORD(value)), static_cast<short>(HIWORD(value))};
}

void OnVerticalScroll(HWND window, EditState& state, WORD code)
{
  if (!(StyleOf(window) & ES_MULTILINE))
    return;
  EnsureLaidOut(window, state);
  const long long top = static_cast<long long>(state.topLine);
  const long long page = VisibleLines(window, state);
  long long target = top;
  switch (code) {
  case SB_LINEUP:
    target = top - 1;
    break;
  case SB_LINEDOWN:
    target = top + 1;
    break;
  case SB_PAGEUP:
    target = top - page;
    break;
  case SB_PAGEDOWN:
    target = top + page;
    break;
  case SB_TOP:
    target = 0;
    break;
  case SB_BOTTOM:
    target = static_cast<long long>(state.lines.size());
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: {
    // The message's position holds 16 bits; the bar keeps the whole one.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    if (GetScrollInfo(window, SB_VERT, &info))
      target = info.nTrackPos;
    break;
  }
  default:
    return;
  }
  ScrollToLine(window, state, target);
  Refresh(window, state, false, false);
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Held for the whole message: a notification may destroy the window.
  const std::shared_ptr<EditState> state = EditStates::ForMessage(window, message);
  if (state && message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    state->text.SetText(create->lpszName ? create->lpszName : "");
    state->verticalBar = (create->style & WS_VSCROLL) != 0;
  }
  if (state && message == WM_NCDESTROY && state->focused)
    DestroyCaret();
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
  case WM_SETTEXT:
    state->text.SetText(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    state->joiner.Reset();
    state->modified = false;
    state->scrollX = 0;
    state->topLine = 0;
    Refresh(window, *state, true, true);
    DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state->text.Text().c_str()));
    // Programs rely on hearing of their own text in a single-line edit.
    if (!(StyleOf(window) & ES_MULTILINE))
      NotifyParent(window, EN_CHANGE);
    return TRUE;
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    state->laidOut = false;
    if (state->focused) {
      Measure measure(*state);
      CreateCaret(window, nullptr, 1, measure.LineHeight());
      ShowCaret(window);
    }
    Refresh(window, *state, true, true);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  case WM_SIZE:
    Refresh(window, *state, true, true);
    return 0;
  case WM_PAINT:
    Paint(window, *state);
    return 0;
  case WM_ENABLE:
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  case WM_GETDLGCODE:
    return DialogCode(StyleOf(window), reinterpret_cast<const MSG*>(lParam));
  case WM_SETFOCUS: {
    state->focused = true;
    EnsureLaidOut(window, *state);
    CreateCaret(window, nullptr, 1, state->lineHeight);
    Refresh(window, *state, false, true);
    ShowCaret(window);
    NotifyParent(window, EN_SETFOCUS);
    return 0;
  }
  case WM_KILLFOCUS:
    state->focused = false;
    state->dragging = false;
    DestroyCaret();
    InvalidateRect(window, nullptr, FALSE);
    NotifyParent(window, EN_KILLFOCUS);
    return 0;
  case WM_CHAR:
    OnChar(window, *state, static_cast<unsigned char>(wParam));
    return 0;
  case WM_KEYDOWN:
    OnKey(window, *state, wParam);
    return 0;
  case WM_LBUTTONDOWN: {
    if (GetFocus() != window)
      SetFocus(window);
    if (!IsWindow(window) || GetFocus() != window)
      return 0;
    EnsureLaidOut(window, *state);
    const POINT at = PointOfLParam(lParam);
    Measure measure(*state);
    const std::size_t pos = PositionAt(window, *state, measure, at.x, at.y).first;
    state->text.MoveCaret(pos, (wParam & MK_SHIFT) != 0);
    state->dragging = true;
    SetCapture(window);
    Refresh(window, *state, false, true);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (state->dragging) {
      EnsureLaidOut(window, *state);
      const POINT at = PointOfLParam(lParam);
      Measure measure(*state);
      state->text.MoveCaret(PositionAt(window, *state, measure, at.x, at.y).first, true);
      Refresh(window, *state, false, true);
    }
    return 0;
  case WM_LBUTTONUP:
    if (state->dragging) {
      state->dragging = false;
      if (GetCapture() == window)
        ReleaseCapture();
    }
    return 0;
  case WM_CAPTURECHANGED:
    state->dragging = false;
    return 0;
  case WM_LBUTTONDBLCLK: {
    EnsureLaidOut(window, *state);
    const POINT at = PointOfLParam(lParam);
    Measure measure(*state);
    const auto [start, end] = state->text.WordAround(PositionAt(window, *state, measure, at.x, at.y).first);
    state->text.Select(start, end);
    Refresh(window, *state, false, true);
    return 0;
  }
  case WM_MOUSEWHEEL: {
    if (!(StyleOf(window) & ES_MULTILINE))
      return 0;
    EnsureLaidOut(window, *state);
    const int delta = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(wParam)));
    ScrollToLine(window, *state, static_cast<long long>(state->topLine) - delta / WHEEL_DELTA * kWheelLines);
    Refresh(window, *state, false, false);
    return 0;
  }
  case WM_VSCROLL:
    OnVerticalScroll(window, *state, LOWORD(static_cast<std::uintptr_t>(wParam)));
    return 0;
  case EM_GETSEL: {
    const std::size_t start = state->text.SelectionStart();
    const std::size_t end = state->text.SelectionEnd();
    if (wParam)
      *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(std::min<std::size_t>(start, UINT32_MAX));
    if (lParam)
      *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(std::min<std::size_t>(end, UINT32_MAX));
    // Past 16 bits the packed answer cannot hold the positions.
    if (end > 0xFFFF)
      return -1;
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
  }
  case EM_SETSEL: {
    const long long start = SelectionArgument(wParam);
    const long long end = SelectionArgument(static_cast<std::uintptr_t>(lParam));
    EditText& text = state->text;
    if (start < 0)
      text.MoveCaret(text.Caret(), false);
    else
      text.Select(static_cast<std::size_t>(start), end < 0 ? text.Size() : static_cast<std::size_t>(end));
    // Only EM_SCROLLCARET brings the caret into view.
    Refresh(window, *state, false, false);
    return 0;
  }
  case EM_SCROLLCARET:
    Refresh(window, *state, false, true);
    return TRUE;
  case EM_CHARFROMPOS: {
    EnsureLaidOut(window, *state);
    const POINT at = PointOfLParam(lParam);
    Measure measure(*state);
    const auto [pos, line] = PositionAt(window, *state, measure, at.x, at.y);
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<std::size_t>(pos, 0xFFFF)),
                                         static_cast<WORD>(std::min<std::size_t>(line, 0xFFFF))));
  }
  case EM_REPLACESEL:
    state->joiner.Reset();
    state->text.ReplaceSelection(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    Changed(window, *state, true);
    return 0;
  case EM_SETREADONLY: {
    const DWORD style = StyleOf(window);
    SetWindowLong(window, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
    InvalidateRect(window, nullptr, FALSE);
    return TRUE;
  }
  case EM_GETMODIFY:
    return state->modified ? TRUE : FALSE;
  case EM_SETMODIFY:
    state->modified = wParam != 0;
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterEditClass()
{
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = EditProc;
  wc.lpszClassName = kEditClass;
  RegisterClass(&wc);
}

} // namespace win
