// Tracking a popup menu: the popup windows with their items laid out and
// painted (or measured and drawn by the owner), and the modal loop that
// takes the mouse and the keyboard while everything else is dispatched.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SystemPictures.h"
#include "platform/win/Controls.h"
#include "platform/win/Geometry.h"
#include "platform/win/MenuObjects.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/Timers.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace win {

namespace {

// Runs a popup menu from opening to choice. Track puts a Tracker on the stack, publishes it
// through the thread-local tTracker, shows the outermost popup with Show and stays in Loop until a
// choice, a cancel or a lost capture ends it. Loop turns mouse, key, character and timer messages
// into Highlight, OpenSubmenu and Choose, which work on a stack of popups with submenus after
// their parents. Painting comes in through the window procedure and finds its popup by way of
// tTracker, so that must be set before a popup is shown. The chosen command is posted only after
// the popups have closed.
constexpr char kMenuClass[] = "#32768";
// Set on the window of the popup whose highlighted item has a submenu, so OnTimer can tell from
// the message's window which popup is meant.
constexpr UINT_PTR kOpenTimer = 1;
// Columns of a text item: the check mark, the label, the gap before the
// shortcut, and the submenu arrow.
constexpr int kCheckColumn = 20;
constexpr int kShortcutGap = 24;
constexpr int kArrowColumn = 18;
constexpr int kSeparatorHeight = 9;
// No popup grows past this many pixels either way, whatever an owner
// measures.
constexpr int kLargest = 16384;

// The items are read again at each paint and redraw, while the boxes stay as measured at opening.
// The two can therefore differ in length when the owner edits the menu, and code that pairs them
// checks an index against both.
struct Popup {
  HMENU menu = nullptr;
  HWND window = nullptr;
  // -1 while nothing is highlighted; otherwise an index into items.
  int highlight = -1;
  std::vector<MenuItem> items; // as of the last look
  std::vector<RECT> boxes;     // in client coordinates, as laid out at opening
  int shortcutX = 0;           // where the shortcut column starts
};

struct Tracker {
  HWND owner = nullptr;
  bool system = false;
  UINT flags = 0;
  // Growth moves the elements, so a Popup reference doesn't outlive a call to Show. Code that
  // opens or closes popups goes by depth and fetches the element again.
  std::vector<Popup> popups; // outermost first
  // Ends Loop. It is set without chosen when the menu is cancelled, and then no command is posted.
  bool done = false;
  bool chosen = false;
  UINT command = 0;
};

// One tracker at a time for each thread; null outside Track.
thread_local Tracker* tTracker = nullptr;

HFONT MenuFont()
{
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// DEFAULT_GUI_FONT made bold, for default items.
HFONT BoldMenuFont()
{
  // Made at first use and kept from then on, so callers select it but must not delete it.
  static HFONT bold = [] {
    LOGFONT lf{};
    GetObject(MenuFont(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirect(&lf);
  }();
  return bold;
}

HFONT FontFor(const MenuItem& item)
{
  return (item.state & MFS_DEFAULT) ? BoldMenuFont() : MenuFont();
}

// Null when the thread tracks nothing, and also while a popup's window is being created, since
// Show adds the popup to the stack only afterwards.
Popup* PopupOf(HWND window)
{
  if (!tTracker)
    return nullptr;
  for (Popup& p : tTracker->popups) {
    if (p.window == window)
      return &p;
  }
  return nullptr;
}

// The style is tested before each step because GetParent answers the owner for a popup window, and
// the climb would otherwise leave the top-level window.
HWND TopLevelOf(HWND window)
{
  while (window && (GetWindowLong(window, GWL_STYLE) & WS_CHILD))
    window = GetParent(window);
  return window;
}

UINT OwnerDrawState(const MenuItem& item, bool highlighted, HWND owner)
{
  UINT state = 0;
  if (highlighted)
    state |= ODS_SELECTED;
  if (item.Disabled())
    state |= ODS_GRAYED | ODS_DISABLED;
  if (item.state & MFS_CHECKED)
    state |= ODS_CHECKED;
  if (item.state & MFS_DEFAULT)
    state |= ODS_DEFAULT;
  // Popups are shown without activation and refuse it on a click, so the owner's top-level window
  // normally stays the active one while its menu is open.
  if (GetActiveWindow() != TopLevelOf(owner))
    state |= ODS_INACTIVE;
  return state;
}

// Measures every item and places them one under another, as wide as the
// widest.
void LayOut(Popup& p, HWND owner)
{
  // The popup isn't on the tracker's stack yet, so messages handled during the measuring can't
  // find it half laid out.
  MenuItems(p.menu, &p.items);
  HDC screen = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screen, MenuFont());
  TEXTMETRIC tm{};
  GetTextMetrics(screen, &tm);
  // One height serves all text items, bold ones included: a font 13 pixels high gives 19, and one
  // of 12 or less gives the minimum of 18.
  const int textHeight = std::max<int>(tm.tmHeight + 6, 18);
  int widestLabel = 0;
  int widestShortcut = 0;
  int widestOwn = 0;
  std::vector<int> heights;
  heights.reserve(p.items.size());
  for (const MenuItem& item : p.items) {
    if (item.OwnerDrawn()) {
      // Width and height start at 0, so an owner that doesn't answer gets an item without height
      // that adds nothing to the width.
      MEASUREITEMSTRUCT measure{ODT_MENU, 0, item.id, 0, 0, item.data};
      SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
      // The limit is applied while the value is still unsigned. A -1 stored by the owner reads as
      // a huge number and becomes kLargest instead of a negative width.
      widestOwn = std::max<int>(widestOwn, static_cast<int>(std::min<UINT>(measure.itemWidth, kLargest)));
      heights.push_back(static_cast<int>(std::min<UINT>(measure.itemHeight, kLargest)));
      continue;
    }
    if (item.Separator()) {
      heights.push_back(kSeparatorHeight);
      continue;
    }
    // Measured in the item's own font, as a bold default item can be wider than the same text in
    // the normal font.
    SelectObject(screen, FontFor(item));
    const std::string_view label = LabelOf(item.text);
    const std::string_view shortcut = ShortcutOf(item.text);
    RECT size{0, 0, 0, 0};
    DrawText(screen, label.data(), static_cast<int>(std::min<std::size_t>(label.size(), 0x7FFFFFFF)), &size,
             DT_CALCRECT | DT_SINGLELINE);
    widestLabel = std::max<int>(widestLabel, std::min<int>(size.right, kLargest));
    if (!shortcut.empty()) {
      // Shortcuts are measured and drawn with DT_NOPREFIX, so an '&' in them counts as a
      // character. In labels it marks the mnemonic and takes no width.
      size = {0, 0, 0, 0};
      DrawText(screen, shortcut.data(), static_cast<int>(std::min<std::size_t>(shortcut.size(), 0x7FFFFFFF)), &size,
               DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      widestShortcut = std::max<int>(widestShortcut, std::min<int>(size.right, kLargest));
    }
    heights.push_back(textHeight);
  }
  SelectObject(screen, oldFont);
  ReleaseDC(nullptr, screen);
  // A popup with only owner-drawn items and separators gets no check, shortcut or arrow columns,
  // just the widest width the owner gave.
  const bool anyText =
      std::any_of(p.items.begin(), p.items.end(), [](const MenuItem& i) { return !i.OwnerDrawn() && !i.Separator(); });
  // A widest label of 100 and a widest shortcut of 40 give 20 + 100 + 24 + 40 + 18 = 202 pixels.
  // Without shortcuts the gap goes too, which leaves 138.
  const int textWidth =
      anyText ? kCheckColumn + widestLabel + (widestShortcut ? kShortcutGap + widestShortcut : 0) + kArrowColumn : 0;
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  const int frame = 2 * GetSystemMetrics(SM_CXDLGFRAME);
  // The frame is taken off the work area because this is the client width. The inner maximum keeps
  // the upper bound at 1 or more, as std::clamp needs a range that isn't reversed.
  const int width =
      std::clamp<int>(std::max(textWidth, widestOwn), 1, std::max<int>(1, area.right - area.left - frame));
  // Counted from the right edge, so shortcuts share one left edge even when an owner-drawn item
  // makes the popup wider. In a width of 202 with shortcuts of 40, the column starts at 144.
  p.shortcutX = width - kArrowColumn - widestShortcut;
  p.boxes.clear();
  int y = 0;
  for (int h : heights) {
    p.boxes.push_back({0, y, width, y + h});
    // Capping the start of the next item keeps y + h far from overflow, however many items there
    // are.
    y = std::min(y + h, kLargest);
  }
}

RECT ClientSize(const Popup& p)
{
  // An empty menu still gets one pixel each way, so there is a client area to make a window for.
  RECT r{0, 0, 1, 1};
  if (!p.boxes.empty()) {
    r.right = p.boxes.front().right;
    r.bottom = std::max<LONG>(1, p.boxes.back().bottom);
  }
  return r;
}

// Takes the colour of the current drawing pass, so the mark of a disabled item is embossed along
// with its text.
void DrawCheck(HDC dc, const RECT& r, const MenuItem& item, COLORREF colour)
{
  const int cy = (r.top + r.bottom) / 2;
  if (item.type & MFT_RADIOCHECK) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, r.left + 7, cy - 3, r.left + 14, cy + 4);
    // The old pen and brush go back first, because an object still selected into a DC must not be
    // deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    return;
  }
  const char* const* rows = gdi::CheckMarkRows();
  const int top = cy - gdi::kCheckMarkSize / 2;
  for (int y = 0; y < gdi::kCheckMarkSize; ++y) {
    for (int x = 0; x < gdi::kCheckMarkSize; ++x) {
      if (rows[y][x] == '#')
        SetPixel(dc, r.left + 4 + x, top + y, colour);
    }
  }
}

void DrawArrow(HDC dc, const RECT& r, COLORREF colour)
{
  const int cy = (r.top + r.bottom) / 2;
  const int x = r.right - kArrowColumn + 7;
  HBRUSH brush = CreateSolidBrush(colour);
  // Four columns, each a pixel further right and two pixels shorter, 7, 5, 3 and 1 high, make a
  // triangle pointing right.
  for (int i = 0; i < 4; ++i) {
    RECT line{x + i, cy - 3 + i, x + i + 1, cy + 4 - i};
    FillRect(dc, &line, brush);
  }
  DeleteObject(brush);
}

void DrawTextItem(HDC dc, const Popup& p, const RECT& r, const MenuItem& item, bool highlighted)
{
  FillRect(dc, &r, GetSysColorBrush(highlighted ? COLOR_HIGHLIGHT : COLOR_MENU));
  if (item.Separator()) {
    // In a separator 9 high that starts at 0, the dark line is row 3 and the light one row 4,
    // which looks like a groove.
    const int y = (r.top + r.bottom) / 2 - 1;
    RECT dark{r.left + 1, y, r.right - 1, y + 1};
    RECT light{r.left + 1, y + 1, r.right - 1, y + 2};
    FillRect(dc, &dark, GetSysColorBrush(COLOR_BTNSHADOW));
    FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    return;
  }
  const bool disabled = item.Disabled();
  // A disabled item under the highlight is plain grey in a single pass. Only without the highlight
  // does it use the shadow colour that goes with the embossing.
  const COLORREF text = GetSysColor(highlighted ? (disabled ? COLOR_GRAYTEXT : COLOR_HIGHLIGHTTEXT)
                                                : (disabled ? COLOR_BTNSHADOW : COLOR_MENUTEXT));
  HGDIOBJ oldFont = SelectObject(dc, FontFor(item));
  SetBkMode(dc, TRANSPARENT);
  const std::string_view label = LabelOf(item.text);
  const std::string_view shortcut = ShortcutOf(item.text);
  const int labelLength = static_cast<int>(std::min<std::size_t>(label.size(), 0x7FFFFFFF));
  const int shortcutLength = static_cast<int>(std::min<std::size_t>(shortcut.size(), 0x7FFFFFFF));
  // Disabled items are embossed: a highlight under the grey text.
  const int passes = disabled && !highlighted ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    // The first of two passes draws everything one pixel right and down in the light colour, and
    // the second covers it in place. The other way round, the light copy would lie over the text.
    const int shift = passes == 2 && pass == 0 ? 1 : 0;
    SetTextColor(dc, shift ? GetSysColor(COLOR_BTNHIGHLIGHT) : text);
    // The label stops half a gap before the shortcut column: with that column at 144 it may run
    // from 20 to 132. An item without a shortcut may use the space up to the arrow column.
    RECT labelBox{r.left + kCheckColumn + shift, r.top + shift, p.shortcutX - kShortcutGap / 2 + shift,
                  r.bottom + shift};
    if (shortcut.empty())
      labelBox.right = r.right - kArrowColumn + shift;
    DrawText(dc, label.data(), labelLength, &labelBox, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (!shortcut.empty()) {
      RECT shortcutBox{p.shortcutX + shift, r.top + shift, r.right - kArrowColumn + shift, r.bottom + shift};
      DrawText(dc, shortcut.data(), shortcutLength, &shortcutBox, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    const RECT shifted{r.left + shift, r.top + shift, r.right + shift, r.bottom + shift};
    if (item.state & MFS_CHECKED)
      DrawCheck(dc, shifted, item, GetTextColor(dc));
    if (item.submenu)
      DrawArrow(dc, shifted, GetTextColor(dc));
  }
  SelectObject(dc, oldFont);
}

// The owner draws into a DC of the popup that reaches only the item.
void DrawOwnerItem(const Popup& p, std::size_t index, UINT action, HWND owner)
{
  const RECT& r = p.boxes[index];
  const MenuItem& item = p.items[index];
  HDC dc = GetDC(p.window);
  if (!dc)
    return;
  constexpr int kFar = 1 << 24;
  // Four bands, above, below, left and right of the item, are cut from the clip region. What
  // remains is the item's box, so the owner can't paint over its neighbours.
  ExcludeClipRect(dc, -kFar, -kFar, kFar, r.top);
  ExcludeClipRect(dc, -kFar, r.bottom, kFar, kFar);
  ExcludeClipRect(dc, -kFar, r.top, r.left, r.bottom);
  ExcludeClipRect(dc, r.right, r.top, kFar, r.bottom);
  // For menus the window field of the structure carries the menu handle, hence the cast.
  DRAWITEMSTRUCT draw{ODT_MENU,
                      0,
                      item.id,
                      action,
                      OwnerDrawState(item, static_cast<int>(index) == p.highlight, owner),
                      reinterpret_cast<HWND>(p.menu),
                      dc,
                      r,
                      item.data};
  SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
  ReleaseDC(p.window, dc);
}

// The items as laid out; the menu may have changed meanwhile, and only the
// items that still have a place are drawn.
void DrawItem(HDC dc, Popup& p, std::size_t index, UINT action, HWND owner)
{
  if (index >= p.items.size() || index >= p.boxes.size())
    return;
  if (p.items[index].OwnerDrawn())
    DrawOwnerItem(p, index, action, owner);
  else
    DrawTextItem(dc, p, p.boxes[index], p.items[index], static_cast<int>(index) == p.highlight);
}

// Text items fill their own background. An owner-drawn item gets no fill here, so its background
// is up to the owner.
void PaintPopup(HWND window)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  Popup* p = PopupOf(window);
  // The items span the width; only what is below them needs the menu colour.
  RECT rest = client;
  // The strip starts at the bottom of the last box but never below the client area, which keeps
  // the rectangle from turning over.
  if (p && !p->boxes.empty())
    rest.top = std::min(rest.bottom, p->boxes.back().bottom);
  FillRect(dc, &rest, GetSysColorBrush(COLOR_MENU));
  if (p) {
    // Picks up changes of text or state made since the last look. The boxes aren't measured again,
    // so longer text has to fit the old width.
    MenuItems(p->menu, &p->items);
    for (std::size_t i = 0; i < p->boxes.size(); ++i)
      DrawItem(dc, *p, i, ODA_DRAWENTIRE, tTracker->owner);
  }
  EndPaint(window, &paint);
}

LRESULT MenuWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_MOUSEACTIVATE:
    return MA_NOACTIVATE;
  case WM_ERASEBKGND:
    // Claims the erasing as done, since painting covers the background itself and an erase before
    // it would flicker.
    return 1;
  case WM_PAINT:
    PaintPopup(window);
    return 0;
  default:
    return DefWindowProc(window, message, wParam, lParam);
  }
}

void RegisterMenuClass()
{
  static std::once_flag once;
  // The class is shared by all threads, while trackers are per thread, so two threads may get here
  // at the same moment.
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    RegisterClass(&wc);
  });
}

// Redraws one item at once, as its highlight changes.
void Redraw(Popup& p, int index)
{
  // There is nothing to redraw for -1, which Highlight passes on as the old index when nothing was
  // highlighted before.
  if (index < 0)
    return;
  MenuItems(p.menu, &p.items);
  HDC dc = GetDC(p.window);
  if (!dc)
    return;
  DrawItem(dc, p, static_cast<std::size_t>(index), ODA_SELECT, tTracker->owner);
  ReleaseDC(p.window, dc);
}

// Popups past `depth` close, innermost first.
void CloseFrom(Tracker& t, std::size_t depth)
{
  while (t.popups.size() > depth) {
    HWND window = t.popups.back().window;
    // The entry goes before its window does, so messages sent during the destruction no longer
    // find the popup.
    t.popups.pop_back();
    // The window may already be gone, for instance destroyed together with the window that owns
    // it.
    if (IsWindow(window))
      DestroyWindow(window);
  }
}

// Answers whether the highlight moved, which lets OnMouse start the submenu delay once per item
// and not at each mouse move. The depth must be that of an open popup, and the index isn't checked
// here.
bool Highlight(Tracker& t, std::size_t depth, int index)
{
  Popup& p = t.popups[depth];
  if (p.highlight == index)
    return false;
  // What was open from the old item closes.
  CloseFrom(t, depth + 1);
  Popup& same = t.popups[depth];
  const int old = same.highlight;
  same.highlight = index;
  // The new index is stored before either redraw, because DrawItem compares with it: the old item
  // then comes out plain and the new one highlighted.
  Redraw(same, old);
  Redraw(same, index);
  return true;
}

bool Show(Tracker& t, HMENU menu, int index, POINT at, const RECT* beside)
{
  // Sent before the items are read, so the owner can still fill or change the menu. The high word
  // is 1 only for the outermost popup of a system menu.
  SendMessage(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
              MAKELONG(static_cast<WORD>(index), t.system && t.popups.empty() ? 1 : 0));
  // The owner's handler may have destroyed the menu or the owner itself.
  if (!IsMenu(menu) || !IsWindow(t.owner))
    return false;
  Popup p;
  p.menu = menu;
  LayOut(p, t.owner);
  RECT client = ClientSize(p);
  const DWORD style = WS_POPUP | WS_DLGFRAME;
  const DWORD exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  AdjustWindowRectEx(&client, style, FALSE, exStyle);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  int x = at.x;
  int y = at.y;
  if (beside) {
    // Beside the item, on its left when the right has no room.
    if (x + width > area.right)
      x = beside->left - width + GetSystemMetrics(SM_CXDLGFRAME);
    if (y + height > area.bottom)
      y = area.bottom - height;
  } else {
    // An outermost popup flips to the other side of the point instead of sliding. At y = 700 with
    // a height of 100 and a work area ending at 768, it opens at 600.
    if (x + width > area.right)
      x -= width;
    if (y + height > area.bottom)
      y -= height;
  }
  // The left and top limits are applied last, so a popup larger than the work area keeps its upper
  // left corner in view.
  x = std::max<int>(area.left, std::min<int>(x, area.right - width));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  RegisterMenuClass();
  // Owned by the owner's top-level window, so it stays above it.
  p.window = CreateWindowEx(exStyle, kMenuClass, "", style, x, y, width, height, TopLevelOf(t.owner), nullptr, nullptr,
                            nullptr);
  if (!p.window)
    return false;
  // Must come before the window is shown: UpdateWindow paints at once, and without an entry
  // PaintPopup would fill only the background.
  t.popups.push_back(std::move(p));
  HWND window = t.popups.back().window;
  // Shown without activation, so the owner's window keeps its active look.
  ShowWindow(window, SW_SHOWNA);
  UpdateWindow(window);
  return true;
}

// Opens the submenu of the highlighted item of the popup at `depth`.
bool OpenSubmenu(Tracker& t, std::size_t depth, bool highlightFirst)
{
  Popup& p = t.popups[depth];
  if (p.highlight < 0 || static_cast<std::size_t>(p.highlight) >= p.items.size())
    return false;
  const MenuItem& item = p.items[static_cast<std::size_t>(p.highlight)];
  if (!item.submenu || item.Disabled())
    return false;
  // The submenu is being opened now, so a delay still running for this popup has nothing left to
  // do.
  KillTimer(p.window, kOpenTimer);
  // The submenu is already open and stays as it is, its highlight included, so highlightFirst has
  // no effect then.
  if (t.popups.size() > depth + 1 && t.popups[depth + 1].menu == item.submenu)
    return true;
  CloseFrom(t, depth + 1);
  RECT frame{};
  GetWindowRect(t.popups[depth].window, &frame);
  POINT itemTop{0, t.popups[depth].boxes[static_cast<std::size_t>(t.popups[depth].highlight)].top};
  ClientToScreen(t.popups[depth].window, &itemTop);
  const int inset = GetSystemMetrics(SM_CXDLGFRAME);
  // Both coordinates go back by the frame width: the submenu overlaps its parent's right frame,
  // and its first item lines up with the item it opened from.
  if (!Show(t, item.submenu, t.popups[depth].highlight, {frame.right - inset, itemTop.y - inset}, &frame))
    return false;
  if (highlightFirst) {
    Popup& sub = t.popups.back();
    for (std::size_t i = 0; i < sub.items.size(); ++i) {
      // Only separators are passed over. A disabled item can take the highlight, here as in Move,
      // though Choose won't run it.
      if (!sub.items[i].Separator()) {
        Highlight(t, t.popups.size() - 1, static_cast<int>(i));
        break;
      }
    }
  }
  return true;
}

// Ends the tracking only for an enabled item without a submenu. An item with one opens it, and a
// separator, a disabled item or an index out of range leaves the menu open.
void Choose(Tracker& t, std::size_t depth, int index)
{
  Popup& p = t.popups[depth];
  if (index < 0 || static_cast<std::size_t>(index) >= p.items.size())
    return;
  Highlight(t, depth, index);
  const MenuItem& item = t.popups[depth].items[static_cast<std::size_t>(index)];
  if (item.Separator() || item.Disabled())
    return;
  if (item.submenu) {
    OpenSubmenu(t, depth, true);
    return;
  }
  t.chosen = true;
  t.command = item.id;
  t.done = true;
}

// The innermost popup under a screen point and the item there (-1 on its
// frame); false outside every popup.
bool PopupAt(const Tracker& t, POINT screen, std::size_t* depth, int* index)
{
  // Submenus overlap their parents, so the search runs from the innermost outwards and the popup
  // on top gets the point.
  for (std::size_t d = t.popups.size(); d-- > 0;) {
    const Popup& p = t.popups[d];
    RECT frame{};
    GetWindowRect(p.window, &frame);
    if (!PtInRect(&frame, screen))
      continue;
    POINT local = screen;
    ScreenToClient(p.window, &local);
    *depth = d;
    *index = -1;
    for (std::size_t i = 0; i < p.boxes.size() && i < p.items.size(); ++i) {
      if (PtInRect(&p.boxes[i], local)) {
        *index = static_cast<int>(i);
        break;
      }
    }
    return true;
  }
  return false;
}

// The capture sends mouse messages to the outermost popup's window, so the popup meant is found
// from the screen position and not from the message's window.
void OnMouse(Tracker& t, const MSG& msg)
{
  std::size_t depth = 0;
  int index = -1;
  const bool inside = PopupAt(t, msg.pt, &depth, &index);
  switch (msg.message) {
  case WM_MOUSEMOVE:
    // Moving onto a frame or outside keeps the highlight, so an open submenu survives the mouse's
    // way across the edge.
    if (inside && index >= 0 && Highlight(t, depth, index)) {
      const MenuItem& item = t.popups[depth].items[static_cast<std::size_t>(index)];
      if (item.submenu && !item.Disabled())
        SetTimer(t.popups[depth].window, kOpenTimer, kSubmenuDelay, nullptr);
    }
    return;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK:
    // A press outside closes the menu and is spent.
    if (!inside) {
      t.done = true;
      return;
    }
    if (index >= 0) {
      Highlight(t, depth, index);
      if (t.popups[depth].items[static_cast<std::size_t>(index)].submenu)
        OpenSubmenu(t, depth, false);
    }
    return;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP: {
    const bool right = msg.message == WM_RBUTTONUP;
    // The right button chooses only when the caller asked for it. Of the flags, this is the one
    // the tracking looks at.
    if (right && !(t.flags & TPM_RIGHTBUTTON))
      return;
    // An item with a submenu was already opened by the press. A release outside is ignored, so
    // letting go of the button that brought up the menu doesn't close it.
    if (inside && index >= 0 && !t.popups[depth].items[static_cast<std::size_t>(index)].submenu)
      Choose(t, depth, index);
    return;
  }
  default:
    return;
  }
}

void Move(Tracker& t, int step)
{
  Popup& p = t.popups.back();
  const int count = static_cast<int>(p.items.size());
  if (count == 0)
    return;
  int at = p.highlight;
  // At most one full round, so a menu of nothing but separators ends the search without a
  // highlight.
  for (int tried = 0; tried < count; ++tried) {
    // Without a highlight, down starts at the first item and up at the last. Adding count keeps
    // the remainder from going negative: from 0 up in a menu of 5 gives (0 - 1 + 5) % 5 = 4.
    at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    if (!p.items[static_cast<std::size_t>(at)].Separator()) {
      Highlight(t, t.popups.size() - 1, at);
      return;
    }
  }
}

void OnKey(Tracker& t, WPARAM key)
{
  // Keys go to the innermost popup. Loop makes sure there is one before it takes a message,
  // otherwise the subtraction would wrap around.
  const std::size_t innermost = t.popups.size() - 1;
  switch (key) {
  case VK_UP:
    Move(t, -1);
    return;
  case VK_DOWN:
    Move(t, 1);
    return;
  case VK_RIGHT:
    OpenSubmenu(t, innermost, true);
    return;
  case VK_LEFT:
    if (innermost > 0)
      CloseFrom(t, innermost);
    return;
  case VK_ESCAPE:
    if (innermost > 0)
      CloseFrom(t, innermost);
    else
      t.done = true;
    return;
  case VK_RETURN:
    // With nothing highlighted this passes -1, which Choose turns away, so Return leaves the menu
    // open.
    Choose(t, innermost, t.popups[innermost].highlight);
    return;
  case VK_MENU:
  case VK_F10:
    t.done = true;
    return;
  default:
    return;
  }
}

void OnCharacter(Tracker& t, WPARAM character)
{
  // Return and Escape also arrive as control characters after OnKey has handled them, and must not
  // reach the owner as unknown letters.
  if (character < 0x20 || character == 0x7F)
    return;
  const std::size_t depth = t.popups.size() - 1;
  Popup& p = t.popups[depth];
  // Mnemonics are ASCII only. Any other character becomes 0, which skips the search and leaves the
  // answer to the owner.
  const char wanted = character < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(character))) : 0;
  std::vector<int> matches;
  for (std::size_t i = 0; wanted && i < p.items.size(); ++i) {
    const MenuItem& item = p.items[i];
    if (!item.OwnerDrawn() && !item.Separator() && MnemonicOf(item.text) == wanted)
      matches.push_back(static_cast<int>(i));
  }
  if (matches.size() == 1) {
    Choose(t, depth, matches.front());
    return;
  }
  if (matches.size() > 1) {
    // A letter several items share steps from one to the next.
    auto next = std::upper_bound(matches.begin(), matches.end(), p.highlight);
    Highlight(t, depth, next == matches.end() ? matches.front() : *next);
    return;
  }
  const WORD flags = static_cast<WORD>(MF_POPUP | (t.system && depth == 0 ? MF_SYSMENU : 0));
  const LRESULT answer = SendMessage(t.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(character), flags),
                                     reinterpret_cast<LPARAM>(p.menu));
  // The owner's handler may have closed popups or destroyed the menu. The count is compared first,
  // because p no longer refers to a popup once its entry is gone.
  if (t.popups.size() != depth + 1 || !IsMenu(p.menu))
    return;
  const auto packed = static_cast<std::uintptr_t>(answer);
  const int position = LOWORD(packed);
  switch (HIWORD(packed)) {
  case MNC_EXECUTE:
    Choose(t, depth, position);
    return;
  case MNC_SELECT:
    // Highlight doesn't check its index, so the owner's position is checked here; for MNC_EXECUTE
    // Choose does it. A position from a low word is never negative.
    if (position < static_cast<int>(t.popups[depth].items.size()))
      Highlight(t, depth, position);
    return;
  case MNC_CLOSE:
    t.done = true;
    return;
  default:
    MessageBeep(0);
    return;
  }
}

// False for other timers, which Loop then dispatches as usual. If the highlight has since moved to
// an item without a submenu, the timer is used up and OpenSubmenu declines.
bool OnTimer(Tracker& t, const MSG& msg)
{
  if (msg.wParam != kOpenTimer)
    return false;
  for (std::size_t d = 0; d < t.popups.size(); ++d) {
    if (t.popups[d].window == msg.hwnd) {
      // A timer repeats until it is killed, and the delay should run out only once.
      KillTimer(msg.hwnd, kOpenTimer);
      OpenSubmenu(t, d, false);
      return true;
    }
  }
  return false;
}

bool IsKey(UINT message)
{
  return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

// Covers the non-client messages too, so that neither kind reaches a window's own handling while
// the menu is open.
bool IsMouse(UINT message)
{
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCLBUTTONDBLCLK);
}

void Loop(Tracker& t, HMENU root)
{
  HWND capture = t.popups.front().window;
  // The outermost popup holds the capture throughout, submenus included. When another window takes
  // it, the check at the top of the loop ends the tracking without a choice.
  SetCapture(capture);
  MSG msg;
  while (!t.done) {
    // Checked before each message, since the handling of the last one may have run owner code that
    // destroyed any of these.
    if (GetCapture() != capture || !IsMenu(root) || !IsWindow(t.owner) || t.popups.empty())
      break;
    if (!GetModalMessage(&msg))
      break;
    if (IsMouse(msg.message)) {
      OnMouse(t, msg);
      continue;
    }
    if (IsKey(msg.message)) {
      // A held Alt repeating is not a new press.
      const bool repeat = (static_cast<std::uintptr_t>(msg.lParam) & (1u << 30)) != 0;
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        // Puts the character message in the queue that later comes to OnCharacter; without it
        // mnemonics wouldn't work.
        TranslateMessage(&msg);
        if (!(repeat && msg.wParam == VK_MENU))
          OnKey(t, msg.wParam);
      } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        OnCharacter(t, msg.wParam);
      }
      // Key releases end here too, so no key message is dispatched while the menu is open.
      continue;
    }
    if (msg.message == WM_TIMER && OnTimer(t, msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

} // namespace

// Outermost first, and empty when this thread isn't tracking a menu.
std::vector<HWND> OpenMenuWindows()
{
  std::vector<HWND> windows;
  if (tTracker) {
    for (const Popup& p : tTracker->popups)
      windows.push_back(p.window);
  }
  return windows;
}

BOOL Track(HMENU menu, UINT flags, POINT at, HWND owner, bool system)
{
  // A second menu is refused while the thread already tracks one, for instance when the owner asks
  // for it from a handler called during tracking.
  if (tTracker || !IsMenu(menu) || !IsWindow(owner))
    return FALSE;
  Tracker t;
  t.owner = owner;
  t.system = system;
  t.flags = flags;
  // Points to a local, so it has to be cleared before the function returns.
  tTracker = &t;
  BOOL shown = FALSE;
  if (Show(t, menu, 0, at, nullptr)) {
    shown = TRUE;
    Loop(t, menu);
  }
  CloseFrom(t, 0);
  tTracker = nullptr;
  // Posted and not sent, so the owner handles the command from its queue after the call has
  // returned. The owner may have been destroyed during tracking, hence the check.
  if (t.chosen && IsWindow(owner))
    PostMessage(owner, system ? WM_SYSCOMMAND : WM_COMMAND, t.command, 0);
  // Tells whether the menu appeared, not whether something was chosen.
  return shown;
}

} // namespace win

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
  return win::Track(menu, flags, {x, y}, owner, false);
}

// Works only while the menu is open in a popup of the calling thread. The item is a position and
// not an id, and the result is in screen coordinates.
BOOL GetMenuItemRect(HWND, HMENU menu, UINT item, RECT* rect)
{
  if (!rect || !win::tTracker)
    return FALSE;
  for (const win::Popup& p : win::tTracker->popups) {
    if (p.menu != menu || item >= p.boxes.size())
      continue;
    *rect = p.boxes[item];
    // The rectangle is converted as two points, its upper left and lower right corners.
    MapWindowPoints(p.window, nullptr, reinterpret_cast<POINT*>(rect), 2);
    return TRUE;
  }
  return FALSE;
}
