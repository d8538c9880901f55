/*
 * Offers completions in a popup list below an edit or combo box while the user types. A text
 * change reaches OnTextChanged, which picks the search text by mode and calls the list's
 * FindString; that fills shown_ with indexes into the stored strings and opens or hides the
 * window. Keys and clicks meet in HandleKey, which writes the chosen entry into the control and
 * tells the parent with ACM_NOTIFY. busy_ marks text the control writes itself, so that it starts
 * no new search. Until Init has found a supported control, kind_ is -1 and strings are not
 * accepted.
 */
#include "FtpUploader/dialogs/AutoCompleteEdit.h"

#include "platform/base/Threads.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

IMPLEMENT_DYNAMIC(AutoCompleteList, CWnd)
IMPLEMENT_DYNAMIC(AutoCompleteEdit, CWnd)

namespace {

// ASCII only: bytes of other characters (and bytes that are no UTF-8 at all)
// compare as they are, so no entry can make the comparison misbehave.
inline char Fold(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The folded copy has the same length as the text, byte for byte, so lengths and offsets found in
// one hold in the other. Resizing in place lets a caller reuse the string's storage.
void FoldInto(const std::string& text, std::string& folded)
{
  folded.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    folded[i] = Fold(text[i]);
}

// The keys that move the highlight. Left and Right are not among them, so they go on moving the
// caret in the text.
bool IsNavigationKey(UINT key)
{
  switch (key) {
  case VK_PRIOR:
  case VK_NEXT:
  case VK_END:
  case VK_HOME:
  case VK_UP:
  case VK_DOWN:
    return true;
  default:
    return false;
  }
}

std::string WindowTextOf(HWND window)
{
  const int length = ::GetWindowTextLength(window);
  if (length <= 0)
    return {};
  // One byte more than the length, as GetWindowText writes a final NUL. The string is then cut to
  // the count really copied, which can be smaller than the length announced.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(::GetWindowText(window, text.data(), length + 1)));
  return text;
}

bool IsEmptyRect(const RECT& r)
{
  return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// ---------------------------------------------------------------------------
// The list

void AutoCompleteList::Init(AutoCompleteEdit* owner)
{
  // Until this is set, FindString and ShowAll open nothing, so the window can exist before it has
  // an owner.
  owner_ = owner;
  if (!scrollBar_.m_hWnd) {
    const int width = ::GetSystemMetrics(SM_CYVSCROLL);
    scrollBar_.Create(SBS_VERT | SBS_LEFTALIGN | WS_CHILD | WS_VISIBLE, RECT{0, 0, width, 100}, this, 0);
  }
  HDC dc = ::GetDC(m_hWnd);
  if (dc) {
    // Rows are measured in the font OnPaint draws with; changing one without the other would make
    // rows and text disagree. "Hg" covers both an ascender and a descender. If measuring fails,
    // itemHeight_ keeps its earlier value.
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    if (::GetTextExtentPoint32(dc, "Hg", 2, &size) && size.cy > 0)
      itemHeight_ = size.cy;
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
  }
  PlaceScrollBar();
  UpdateScrollBar();
}

void AutoCompleteList::AddSearchString(const std::string& entry)
{
  search_.push_back(entry);
  folded_.emplace_back();
  FoldInto(entry, folded_.back());
  // Only marked here, so adding a whole folder entry by entry costs one sort, at the next search,
  // and not one for each entry.
  orderValid_ = false;
}

void AutoCompleteList::SetSearchStrings(std::vector<std::string> entries)
{
  search_ = std::move(entries);
  folded_.resize(search_.size());
  for (std::size_t i = 0; i < search_.size(); ++i)
    FoldInto(search_[i], folded_[i]);
  orderValid_ = false;
  SortSearchOrder();
  // Stored in their sorted order, as a caller reading them back expects.
  std::vector<std::string> sorted;
  std::vector<std::string> sortedFolded;
  sorted.reserve(search_.size());
  sortedFolded.reserve(search_.size());
  // Both vectors are rearranged by the same order, as folded_[i] must stay the folded form of
  // search_[i].
  for (std::size_t index : order_) {
    sorted.push_back(std::move(search_[index]));
    sortedFolded.push_back(std::move(folded_[index]));
  }
  search_ = std::move(sorted);
  folded_ = std::move(sortedFolded);
  // The strings now lie in sorted order themselves, so the order becomes 0, 1, 2 and so on, and
  // orderValid_ may stay true.
  for (std::size_t i = 0; i < order_.size(); ++i)
    order_[i] = i;
}

void AutoCompleteList::RemoveSearchAll()
{
  search_.clear();
  folded_.clear();
  order_.clear();
  // shown_ holds indexes into the strings just cleared, so it has to be emptied with them.
  shown_.clear();
  orderValid_ = true;
  if (m_hWnd && IsWindowVisible())
    Hide();
}

// Sorts indexes and leaves the strings where they are, so indexes held in shown_ keep their
// meaning. The comparison uses the folded text, which puts "Beta" after "alpha"; bytes outside
// ASCII come after the ASCII ones.
void AutoCompleteList::SortSearchOrder()
{
  if (orderValid_ && order_.size() == search_.size())
    return;
  order_.resize(search_.size());
  for (std::size_t i = 0; i < order_.size(); ++i)
    order_[i] = i;
  // Equal entries keep the order they were added in.
  std::stable_sort(order_.begin(), order_.end(),
                   [this](std::size_t a, std::size_t b) { return folded_[a] < folded_[b]; });
  orderValid_ = true;
}

// Fills shown_ with the entries that start with the text, or contain it when matchAnywhere_ is
// set, and opens the list. Returns the number of matches, or -1 with the list hidden when there is
// no owner, no text or no match.
int AutoCompleteList::FindString(const std::string& text)
{
  if (!owner_ || text.empty()) {
    Hide();
    return -1;
  }
  // The folded text is kept in a member, so its storage serves again at the next keystroke.
  FoldInto(text, foldedText_);
  SortSearchOrder();
  const std::size_t before = shown_.size();
  shown_.clear();
  const std::size_t length = foldedText_.size();
  // The search list is walked in its sorted order, so the matches come out
  // sorted and a keystroke costs one pass without sorting.
  if (matchAnywhere_) {
    for (std::size_t index : order_) {
      if (folded_[index].find(foldedText_) != std::string::npos)
        shown_.push_back(index);
    }
  } else {
    for (std::size_t index : order_) {
      const std::string& entry = folded_[index];
      // The size is tested first, as memcmp would otherwise read past the end of an entry shorter
      // than the typed text.
      if (entry.size() >= length && std::memcmp(entry.data(), foldedText_.data(), length) == 0)
        shown_.push_back(index);
    }
  }
  if (shown_.empty()) {
    Hide();
    return -1;
  }
  ShowAndPlace(shown_.size() != before);
  return static_cast<int>(shown_.size());
}

void AutoCompleteList::ShowAll()
{
  if (!owner_)
    return;
  SortSearchOrder();
  const std::size_t before = shown_.size();
  shown_.assign(order_.begin(), order_.end());
  if (shown_.empty())
    return;
  ShowAndPlace(shown_.size() != before);
}

void AutoCompleteList::ShowAndPlace(bool countChanged)
{
  if (!m_hWnd || !owner_ || !owner_->m_hWnd)
    return;
  // With an unchanged count the highlighted index is still in range and is kept; with another
  // count it might point past the end.
  if (countChanged)
    selected_ = -1;
  RECT control{};
  ::GetWindowRect(owner_->m_hWnd, &control);
  int width = control.right - control.left;
  // Room for the matches up to kMaxRows, plus the thin border above and below that OnNcCalcSize
  // leaves around the client area.
  int height = std::min(ShownCount(), kMaxRows) * itemHeight_ + 2 * ::GetSystemMetrics(SM_CYBORDER);
  // Once the user has dragged the grip, the size chosen replaces the computed one. Only width and
  // height are taken from userSize_; the list still opens at the control's lower left corner.
  if (!IsEmptyRect(userSize_)) {
    width = userSize_.right - userSize_.left;
    height = userSize_.bottom - userSize_.top;
  }
  // Typing again within a click's moment keeps the new matches open.
  KillTimer(kClickTimer);
  const bool wasShown = IsWindowVisible();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, control.left, control.bottom, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // OnTimer compares the parent's place with this one to notice that the dialog has moved.
  if (CWnd* parent = owner_->GetParent())
    parent->GetWindowRect(&parentRect_);
  // An open list already has its watch timer running, since Hide is what stops it.
  if (!wasShown)
    SetTimer(kWatchTimer, kWatchMilliseconds);
  PlaceScrollBar();
  UpdateScrollBar();
  Invalidate(FALSE);
}

// Besides closing the window, this stops both timers and forgets highlight and scroll position, so
// the next opening starts at the top. shown_ is left alone.
void AutoCompleteList::Hide()
{
  if (!m_hWnd)
    return;
  KillTimer(kWatchTimer);
  KillTimer(kClickTimer);
  if (IsWindowVisible())
    ShowWindow(SW_HIDE);
  selected_ = -1;
  top_ = 0;
}

void AutoCompleteList::SetSelection(int index)
{
  selected_ = (index >= 0 && index < ShownCount()) ? index : -1;
  if (m_hWnd)
    Invalidate(FALSE);
}

// Moves the highlight and returns the entry it lands on, which HandleKey writes into the control.
// Page keys stop at the ends, while Up and Down wrap around: with 5 entries, Down from 4 gives 0
// and Up from 0 gives 4. With nothing highlighted (-1), Down gives 0 and Up gives -2, which wraps
// to the last entry.
std::string AutoCompleteList::SelectByKey(UINT key)
{
  const int count = ShownCount();
  if (count == 0)
    return {};
  int selection = selected_;
  switch (key) {
  case VK_PRIOR:
    selection = std::max(selection - rows_, 0);
    break;
  case VK_NEXT:
    selection = std::min(selection + rows_, count - 1);
    break;
  case VK_HOME:
    selection = 0;
    break;
  case VK_END:
    selection = count - 1;
    break;
  case VK_UP:
    --selection;
    break;
  case VK_DOWN:
    ++selection;
    break;
  default:
    break;
  }
  if (selection < 0)
    selection = count - 1;
  else if (selection >= count)
    selection = 0;
  selected_ = selection;
  // Short lists scroll row by row in view of the user; beyond 50 entries the many immediate
  // redraws are spared.
  EnsureVisible(selection, count <= 50);
  if (m_hWnd)
    Invalidate(FALSE);
  return GetCurrentText();
}

// Without a valid highlight the first match stands in, so the result is empty only when nothing is
// shown.
std::string AutoCompleteList::GetCurrentText() const
{
  if (shown_.empty())
    return {};
  return ShownEntry(selected_ >= 0 && selected_ < ShownCount() ? selected_ : 0);
}

// Scrolls by the least that brings the row into view and tells whether anything moved. With 8
// rows, top_ at 0 and index 10, it stops at top_ 3, where row 10 is the last whole one.
bool AutoCompleteList::EnsureVisible(int index, bool animate)
{
  const int count = ShownCount();
  const int rows = std::max(rows_, 1);
  if (top_ < index && index < top_ + rows)
    return false;
  const int startTop = top_;
  // Draws one step of the scrolling. RDW_UPDATENOW paints at once; without it the steps would
  // merge into a single repaint after the loop.
  const auto step = [&] {
    if (animate && m_hWnd && scrollBar_.m_hWnd) {
      ::SetScrollPos(scrollBar_.m_hWnd, SB_CTL, top_, TRUE);
      RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
  };
  if (index >= top_ + rows) {
    while (top_ < index - rows + 1 && top_ < count - rows) {
      ++top_;
      step();
    }
  } else {
    while (top_ > index && top_ > 0) {
      --top_;
      step();
    }
  }
  if (top_ != startTop && scrollBar_.m_hWnd)
    ::SetScrollPos(scrollBar_.m_hWnd, SB_CTL, top_, TRUE);
  return top_ != startTop;
}

void AutoCompleteList::PlaceScrollBar()
{
  if (!m_hWnd || !scrollBar_.m_hWnd)
    return;
  RECT client{};
  GetClientRect(&client);
  const int width = ::GetSystemMetrics(SM_CYVSCROLL);
  // The bar ends above the corner where the grip is drawn. It starts one pixel above the client
  // area, and the extra pixel of height makes up for that.
  const int bottom = std::max<int>(client.bottom - ::GetSystemMetrics(SM_CYHSCROLL), 0);
  scrollBar_.MoveWindow(client.right - width, -1, width, bottom + 1);
}

// Recomputes everything that depends on the window's height or the number of matches. It has to
// run after either changes, as the keys, EnsureVisible and OnVScroll rely on rows_.
void AutoCompleteList::UpdateScrollBar()
{
  if (!m_hWnd)
    return;
  RECT client{};
  GetClientRect(&client);
  // Counts whole rows only, and at least one, so paging always moves. A client area 100 pixels
  // high with rows of 16 gives 6, although part of a seventh is painted.
  rows_ = std::max<int>(client.bottom / std::max(itemHeight_, 1), 1);
  const int count = ShownCount();
  if (top_ > count - rows_)
    top_ = std::max(count - rows_, 0);
  if (!scrollBar_.m_hWnd)
    return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // A scroll bar lets its position go up to nMax - nPage + 1. With 20 matches and 8 rows that is
  // 19 - 8 + 1 = 12, the same limit as count - rows_.
  info.nMax = std::max(count - 1, 0);
  info.nPage = static_cast<UINT>(rows_);
  info.nPos = top_;
  scrollBar_.SetScrollInfo(&info, TRUE);
  scrollBar_.ShowWindow(count > rows_ ? SW_SHOWNA : SW_HIDE);
}

// Maps a client point to an index in shown_, or to -1 outside the client area, over the visible
// scroll bar or below the last match. A partly visible bottom row counts as well.
int AutoCompleteList::ItemAt(POINT point) const
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  if (point.x < 0 || point.y < 0 || point.x >= client.right || point.y >= client.bottom)
    return -1;
  if (scrollBar_.m_hWnd && ::IsWindowVisible(scrollBar_.m_hWnd) &&
      point.x >= client.right - ::GetSystemMetrics(SM_CXVSCROLL))
    return -1;
  const int index = top_ + point.y / std::max(itemHeight_, 1);
  return index < ShownCount() ? index : -1;
}

// Draws diagonals across the lower right corner, cycling through four pens, so that light, face
// and double shadow lines look like ridges. At most 20 are drawn, fewer in a smaller square.
void AutoCompleteList::DrawGrip(HDC dc, const RECT& square)
{
  const int pens[4] = {COLOR_WINDOW, COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNSHADOW};
  HPEN made[4];
  for (int i = 0; i < 4; ++i)
    made[i] = ::CreatePen(PS_SOLID, 1, ::GetSysColor(pens[i]));
  HGDIOBJ old = ::SelectObject(dc, made[0]);
  const int size = square.right - square.left;
  for (int i = 0; i < std::min(20, size); ++i) {
    ::SelectObject(dc, made[i % 4]);
    ::MoveToEx(dc, square.right - 1 - i, square.bottom, nullptr);
    ::LineTo(dc, square.right, square.bottom - 1 - i);
  }
  ::SelectObject(dc, old);
  // The pens can go only now that the old one is back in the device context; a pen still selected
  // must not be deleted.
  for (HPEN pen : made)
    ::DeleteObject(pen);
}

// Paints the whole client area into a bitmap and copies it over in one go, which avoids flicker
// and is why the callers invalidate without erasing. BeginPaint and EndPaint run even at zero
// size, as they are what marks the window as painted.
void AutoCompleteList::OnPaint()
{
  PAINTSTRUCT paint{};
  HDC screen = ::BeginPaint(m_hWnd, &paint);
  RECT client{};
  GetClientRect(&client);
  const int width = client.right;
  const int height = client.bottom;
  if (width > 0 && height > 0) {
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    HBRUSH window = ::GetSysColorBrush(COLOR_WINDOW);
    ::FillRect(dc, &client, window);
    const bool barShown = scrollBar_.m_hWnd && ::IsWindowVisible(scrollBar_.m_hWnd);
    const int textRight = width - (barShown ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    const int count = ShownCount();
    // Runs on while a row's top edge is inside the window, so the last row may be cut off.
    for (int index = top_, row = 0; index < count && row * itemHeight_ < height; ++index, ++row) {
      RECT item{2, row * itemHeight_, textRight, (row + 1) * itemHeight_};
      if (index == selected_) {
        RECT fill{0, item.top, textRight, item.bottom};
        ::FillRect(dc, &fill, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      }
      const std::string& text = ShownEntry(index);
      ::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &item,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    ::SelectObject(dc, oldFont);
    const int grip = ::GetSystemMetrics(SM_CXHSCROLL);
    RECT square{width - grip, height - grip, width, height};
    // The bar stops short of the corner, so the square below it is filled to match before the grip
    // goes on top.
    if (barShown)
      ::FillRect(dc, &square, ::GetSysColorBrush(COLOR_BTNFACE));
    DrawGrip(dc, square);
    ::BitBlt(screen, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  ::EndPaint(m_hWnd, &paint);
}

// Leaves a thin border in place of the wide sizing frame the window style would bring. The cast
// serves both forms of the message: lParam points either to a RECT or to a structure that begins
// with one. The max calls keep a tiny window from getting a negative client area.
LRESULT AutoCompleteList::OnNcCalcSize(WPARAM, LPARAM lParam)
{
  if (auto* rect = reinterpret_cast<RECT*>(lParam)) {
    const int cx = ::GetSystemMetrics(SM_CXBORDER);
    const int cy = ::GetSystemMetrics(SM_CYBORDER);
    *rect = RECT{rect->left + cx, rect->top + cy, std::max<LONG>(rect->right - cx, rect->left + cx),
                 std::max<LONG>(rect->bottom - cy, rect->top + cy)};
  }
  return 0;
}

void AutoCompleteList::OnNcPaint()
{
  HDC dc = ::GetWindowDC(m_hWnd);
  if (!dc)
    return;
  RECT window{};
  GetWindowRect(&window);
  // A window DC counts from the window's own corner, not from the screen's, so the frame starts at
  // 0, 0.
  RECT frame{0, 0, window.right - window.left, window.bottom - window.top};
  ::FrameRect(dc, &frame, ::GetSysColorBrush(COLOR_WINDOWTEXT));
  ::ReleaseDC(m_hWnd, dc);
}

// Reports the grip corner as a sizing corner, so the system's own resizing takes over there.
// Everything else counts as client area, which keeps the other edges from being dragged.
LRESULT AutoCompleteList::OnNcHitTest(CPoint screen)
{
  RECT window{};
  GetWindowRect(&window);
  if (screen.x >= window.right - ::GetSystemMetrics(SM_CXVSCROLL) &&
      screen.y >= window.bottom - ::GetSystemMetrics(SM_CYVSCROLL) && screen.x < window.right &&
      screen.y < window.bottom)
    return HTBOTTOMRIGHT;
  return HTCLIENT;
}

LRESULT AutoCompleteList::OnNcLButtonDown(WPARAM hit, LPARAM)
{
  // Filled in before Default starts the resizing, because OnSize records a size only when
  // userSize_ is already set. Sizes the list gave itself before the first press on the grip are
  // therefore not mistaken for the user's choice.
  if (hit == HTBOTTOMRIGHT)
    GetWindowRect(&userSize_);
  return Default();
}

void AutoCompleteList::OnSize(UINT, int, int)
{
  if (!IsEmptyRect(userSize_))
    GetWindowRect(&userSize_);
  PlaceScrollBar();
  UpdateScrollBar();
  Invalidate(FALSE);
}

// The list may not become narrower than its control, nor lower than the scroll bar and grip need.
// When all matches fit and take less than that, their own height is the limit.
void AutoCompleteList::OnGetMinMaxInfo(MINMAXINFO* info)
{
  int width = 4 * ::GetSystemMetrics(SM_CXHSCROLL);
  if (owner_ && owner_->m_hWnd) {
    RECT control{};
    ::GetWindowRect(owner_->m_hWnd, &control);
    width = control.right - control.left;
  }
  int height = ::GetSystemMetrics(SM_CYFRAME) + 2 * ::GetSystemMetrics(SM_CYHSCROLL) + ::GetSystemMetrics(SM_CXHTHUMB);
  const int content = ShownCount() * itemHeight_ + 2 * ::GetSystemMetrics(SM_CYBORDER);
  if (ShownCount() <= rows_ && content < height)
    height = content;
  info->ptMinTrackSize.x = width;
  info->ptMinTrackSize.y = height;
}

void AutoCompleteList::OnVScroll(UINT code, UINT position, CScrollBar*)
{
  // The last top row that still fills the window; 0 when all matches fit.
  const int most = std::max(ShownCount() - rows_, 0);
  int top = top_;
  switch (code) {
  case SB_LINEUP:
    --top;
    break;
  case SB_LINEDOWN:
    ++top;
    break;
  case SB_PAGEUP:
    top -= rows_;
    break;
  case SB_PAGEDOWN:
    top += rows_;
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    top = static_cast<int>(position);
    break;
  // Other codes, such as the end of a scroll, move nothing.
  default:
    return;
  }
  top = std::clamp(top, 0, most);
  if (top == top_)
    return;
  top_ = top;
  if (scrollBar_.m_hWnd)
    ::SetScrollPos(scrollBar_.m_hWnd, SB_CTL, top_, TRUE);
  Invalidate(FALSE);
}

// The highlight follows the mouse. Away from the rows ItemAt gives -1, and the last highlight
// stays.
void AutoCompleteList::OnMouseMove(UINT, CPoint point)
{
  const int index = ItemAt(point);
  if (index >= 0 && index != selected_) {
    selected_ = index;
    Invalidate(FALSE);
  }
}

void AutoCompleteList::OnLButtonDown(UINT, CPoint point)
{
  const int index = ItemAt(point);
  if (index < 0 || !owner_)
    return;
  // A click can land on the partly visible bottom row; this scrolls it fully into view.
  EnsureVisible(index, false);
  // Must be set before the owner is told, as the owner reads the choice back through
  // GetCurrentText during that call.
  selected_ = index;
  // The message runs through the owner to its parent before it returns, and the parent may close
  // the dialog on a choice. The copied handle can be tested without touching this object again.
  HWND self = m_hWnd;
  owner_->SendMessage(ACM_NOTIFY, kAcmEntryChosen, kId);
  if (!::IsWindow(self))
    return;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The chosen row stays highlighted a moment before the list goes; a timer
  // keeps the dialog answering meanwhile.
  SetTimer(kClickTimer, kClickFeedbackMilliseconds);
}

void AutoCompleteList::OnRButtonDown(UINT, CPoint)
{
  Hide();
}

void AutoCompleteList::OnTimer(UINT_PTR id)
{
  if (id == kClickTimer) {
    Hide();
    return;
  }
  if (id != kWatchTimer)
    return;
  // The list belongs to the desktop and does not move along with the dialog, so it closes once the
  // parent has moved, changed size or gone.
  HWND control = owner_ ? owner_->m_hWnd : nullptr;
  HWND parent = control ? ::GetParent(control) : nullptr;
  RECT now{};
  if (!parent || !::IsWindow(parent) || !::GetWindowRect(parent, &now) || !::EqualRect(&now, &parentRect_))
    Hide();
}

BOOL AutoCompleteList::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
  if (hitTest != HTCLIENT)
    return FALSE;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

void AutoCompleteList::OnActivateApp(BOOL, DWORD)
{
  Hide();
}

LRESULT AutoCompleteList::OnMouseActivate(WPARAM, LPARAM)
{
  // A click on the list leaves the focus in the control.
  return MA_NOACTIVATE;
}

const MessageMap& AutoCompleteList::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          PaintEntry(&AutoCompleteList::OnPaint),
          MessageEntry(WM_NCCALCSIZE, &AutoCompleteList::OnNcCalcSize),
          NcPaintEntry(&AutoCompleteList::OnNcPaint),
          NcHitTestEntry(&AutoCompleteList::OnNcHitTest),
          MessageEntry(WM_NCLBUTTONDOWN, &AutoCompleteList::OnNcLButtonDown),
          SizeEntry(&AutoCompleteList::OnSize),
          GetMinMaxInfoEntry(&AutoCompleteList::OnGetMinMaxInfo),
          VScrollEntry(&AutoCompleteList::OnVScroll),
          MouseMoveEntry(&AutoCompleteList::OnMouseMove),
          LButtonDownEntry(&AutoCompleteList::OnLButtonDown),
          RButtonDownEntry(&AutoCompleteList::OnRButtonDown),
          TimerEntry(&AutoCompleteList::OnTimer),
          SetCursorEntry(&AutoCompleteList::OnSetCursor),
          ActivateAppEntry(&AutoCompleteList::OnActivateApp),
          MessageEntry(WM_MOUSEACTIVATE, &AutoCompleteList::OnMouseActivate),
      },
  };
  return map;
}

// ---------------------------------------------------------------------------
// The control

AutoCompleteEdit::~AutoCompleteEdit()
{
  // The control goes while the list it may still tell is whole.
  if (m_hWnd && ::IsWindow(m_hWnd) && OwnerThread() == ::GetCurrentThreadId())
    DestroyWindow();
}

// Does its work once: kind_ becomes 1 for an edit and 2 for a combo box. Any other window class,
// or a list that cannot be created, leaves it at -1, and SetMode tries again.
void AutoCompleteEdit::Init()
{
  if (!m_hWnd || kind_ != -1)
    return;
  char name[33] = {};
  ::GetClassName(m_hWnd, name, static_cast<int>(sizeof(name)));
  int kind = -1;
  if (strcasecmp(name, "Edit") == 0)
    kind = 1;
  else if (strcasecmp(name, "ComboBox") == 0)
    kind = 2;
  if (kind == -1)
    return;
  if (!list_.m_hWnd) {
    LPCSTR className = AfxRegisterWndClass(CS_SAVEBITS | CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, nullptr,
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), nullptr);
    RECT control{};
    GetWindowRect(&control);
    // As a child of the desktop the list can reach beyond the dialog's edges. It starts out
    // hidden, and the size given here is provisional, since ShowAndPlace sets place and size at
    // each opening.
    if (!list_.CreateEx(WS_EX_TOOLWINDOW, className, "", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_THICKFRAME,
                        control.left, control.top + 20, 200, 180, ::GetDesktopWindow(),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(AutoCompleteList::kId))))
      return;
  }
  // Set only now that the list window exists, so a kind_ other than -1 also means there is a list
  // to work with.
  kind_ = kind;
  comboEdit_ = kind == 2 ? ::GetWindow(m_hWnd, GW_CHILD) : nullptr;
  list_.Init(this);
}

void AutoCompleteEdit::SetMode(int bits)
{
  if (kind_ == -1)
    Init();
  // kAcShowAllOnKey says nothing about how to match typed text, so when given alone it brings
  // kAcListMode with it.
  mode_ = bits == kAcShowAllOnKey ? (kAcShowAllOnKey | kAcListMode) : bits;
  if (bits & kAcPathMode)
    separators_.assign(1, '/');
  list_.SetMatchAnywhere((bits & kAcMatchAnywhere) != 0);
}

void AutoCompleteEdit::AddSearchString(const std::string& entry)
{
  if (kind_ != -1)
    list_.AddSearchString(entry);
}

// Unlike AddSearchString, this replaces the strings held so far.
void AutoCompleteEdit::AddSearchStrings(std::vector<std::string> entries)
{
  if (kind_ != -1)
    list_.SetSearchStrings(std::move(entries));
}

void AutoCompleteEdit::RemoveSearchAll()
{
  if (kind_ != -1)
    list_.RemoveSearchAll();
}

void AutoCompleteEdit::SetDirectory(const std::string& folder)
{
  if (kind_ == -1 || !(mode_ & kAcFolderListingMode) || folder.empty())
    return;
  // The folder given is the one listed, with or without its final '/'.
  ReadDirectory(folder.back() == '/' ? folder : folder + '/');
}

HWND AutoCompleteEdit::EditWindow() const
{
  return kind_ == 2 ? comboEdit_ : m_hWnd;
}

std::string AutoCompleteEdit::ReadText() const
{
  return WindowTextOf(m_hWnd);
}

// Takes the end of the selection as the caret, and 0 when a combo box has no edit of its own.
int AutoCompleteEdit::CaretIndex() const
{
  HWND edit = EditWindow();
  if (!edit)
    return 0;
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end);
}

void AutoCompleteEdit::NotifyParent(WPARAM what)
{
  HWND parent = ::GetParent(m_hWnd);
  if (parent)
    ::SendMessage(parent, ACM_NOTIFY, what, static_cast<LPARAM>(GetDlgCtrlID()));
}

// Walks back to the nearest separator and returns the position after it. Callers pass the caret
// minus 1, the character just before it: in "ab;cd" with ';' as separator and the caret at 4, it
// stops at 2 and returns 3. An index of -1 gives 0.
int AutoCompleteEdit::FindTokenStart(int index) const
{
  const int length = static_cast<int>(text_.size());
  if (length == 0)
    return 0;
  index = std::min(index, length - 1);
  while (index >= 0 && separators_.find(text_[static_cast<std::size_t>(index)]) == std::string::npos)
    --index;
  return index + 1;
}

// Walks forward to the next separator or the end of the text; the result is one past the token. In
// "ab;cd" a caret at 4 gives 5, and one at 2 stays at 2.
int AutoCompleteEdit::FindTokenEnd(int index) const
{
  const int length = static_cast<int>(text_.size());
  index = std::clamp(index, 0, length);
  while (index < length && separators_.find(text_[static_cast<std::size_t>(index)]) == std::string::npos)
    ++index;
  return index;
}

void AutoCompleteEdit::OnTextChanged()
{
  if (kind_ == -1)
    return;
  // Read even while busy_, so text_ keeps up with what HandleKey writes; only the search and the
  // notice to the parent are skipped then.
  text_ = ReadText();
  if (busy_)
    return;
  if (mode_ & kAcFolderListingMode) {
    if (text_.empty())
      list_.Hide();
    else
      list_.FindString(text_);
  } else if (mode_ & kAcPathMode) {
    // Paths complete only at the end of the text. A path that exists gets its folder read; one
    // typed in part, such as "/usr/lo", usually does not exist and just narrows the entries read
    // at "/usr/".
    if (text_.size() > 2 && CaretIndex() == static_cast<int>(text_.size())) {
      if (::access(text_.c_str(), F_OK) == 0)
        ReadDirectory(text_);
      list_.FindString(text_);
    } else {
      list_.Hide();
    }
  }
  if (mode_ & kAcSeparatedListMode) {
    const int caret = CaretIndex();
    const int start = FindTokenStart(caret - 1);
    const int end = FindTokenEnd(caret);
    // Between two separators the token is empty, and searching for an empty string hides the list.
    list_.FindString(end > start ? text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))
                                 : std::string());
  }
  if (mode_ & kAcListMode)
    list_.FindString(text_);
  NotifyParent(kAcmTextTyped);
}

// Fills the list from the folder in `path`: the path itself when it ends in '/', otherwise all up
// to its last '/', so "/usr/lo" lists "/usr/". A folder already listed is not read again as long
// as its strings are still there.
void AutoCompleteEdit::ReadDirectory(const std::string& path)
{
  std::string folder = path;
  if (folder.empty() || folder.back() != '/') {
    const std::size_t slash = folder.rfind('/');
    // A bare name lies in no folder the control could list.
    if (slash == std::string::npos)
      return;
    folder.resize(slash + 1);
  }
  // Names keep their letter case: two folders may differ by it alone.
  if (folder == lastFolder_ && list_.SearchCount() != 0)
    return;
  lastFolder_ = folder;
  HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  DIR* dir = ::opendir(folder.c_str());
  if (dir) {
    std::vector<std::string> entries;
    std::string full;
    bool first = true;
    while (const dirent* entry = ::readdir(dir)) {
      if (first) {
        list_.RemoveSearchAll();
        first = false;
      }
      const char* name = entry->d_name;
      // Leaves out hidden names, and "." and ".." with them.
      if (name[0] == '.')
        continue;
      full = folder;
      full += name;
      struct stat info {};
      bool isFolder = false;
      // The type in the directory entry spares a stat for ordinary names. Links and unknown types
      // need one, which follows the link, so a link to a folder counts as a folder and a broken
      // link as a file.
      if (entry->d_type == DT_DIR)
        isFolder = true;
      else if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && ::stat(full.c_str(), &info) == 0)
        isFolder = S_ISDIR(info.st_mode);
      if (isFolder && (mode_ & kAcSkipFolders))
        continue;
      if (!isFolder && (mode_ & kAcSkipFiles))
        continue;
      // Entries must begin the way the typed text does to match it: bare names in folder listing
      // mode, full paths otherwise.
      std::string shown = (mode_ & kAcFolderListingMode) ? std::string(name) : full;
      if (isFolder)
        shown += '/';
      list_.AddSearchString(shown);
    }
    ::closedir(dir);
  }
  ::SetCursor(previous);
}

// Acts on a key, or with `fromList` on a click in the list, and returns true when the key is used
// up. A false result lets the caller pass the key on to the control.
bool AutoCompleteEdit::HandleKey(UINT key, bool fromList)
{
  if (kind_ == -1)
    return false;
  const bool shown = list_.m_hWnd && list_.IsWindowVisible();
  // With the list closed, Enter and Esc stay the control's and the dialog's
  // (a multi-line edit keeps its line breaks).
  if (!fromList && (key == VK_RETURN || key == VK_ESCAPE)) {
    if (!shown)
      return false;
    list_.Hide();
    return true;
  }
  if (!fromList && !IsNavigationKey(key))
    return false;
  if (!shown) {
    if (fromList)
      return false;
    // With the list closed, a navigation key does something only in an empty control, where it
    // opens the full list.
    if ((mode_ & kAcShowAllOnKey) && ::GetWindowTextLength(m_hWnd) == 0) {
      list_.ShowAll();
      return true;
    }
    return false;
  }
  HWND edit = EditWindow();
  if (mode_ & (kAcListMode | kAcPathMode | kAcFolderListingMode)) {
    // Setting the text raises a change notice. Without this flag OnTextChanged would narrow the
    // list to the entry just written, and the next arrow key would have nothing left to walk.
    busy_ = true;
    std::string entry = fromList ? list_.GetCurrentText() : list_.SelectByKey(key);
    // Dropped so that the user can type the '/' next, which makes OnTextChanged read that folder.
    if ((mode_ & kAcPathMode) && !entry.empty() && entry.back() == '/')
      entry.pop_back();
    list_.Invalidate(FALSE);
    ::SetWindowText(m_hWnd, entry.c_str());
    text_ = entry;
    if (edit) {
      // The caret goes to the end, where typing continues. The modified flag is set by hand, as
      // text set by a program counts as unmodified.
      const auto end = static_cast<WPARAM>(entry.size());
      ::SendMessage(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
      ::SendMessage(edit, EM_SETMODIFY, TRUE, 0);
    }
    NotifyParent(kAcmEntryChosen);
    busy_ = false;
    return true;
  }
  if (mode_ & kAcSeparatedListMode) {
    busy_ = true;
    const std::string entry = fromList ? list_.GetCurrentText() : list_.SelectByKey(key);
    // Only the token around the caret is replaced. In "ab;c;ef" with the caret at 4, start is 3
    // and end is 4, so the entry "cd" gives "ab;cd;ef" with 3 to 5 selected. The next arrow key
    // then finds the same token again and swaps it.
    text_ = ReadText();
    const int caret = CaretIndex();
    const int start = FindTokenStart(caret - 1);
    const int end = std::max(FindTokenEnd(caret), start);
    std::string text = text_.substr(0, static_cast<std::size_t>(start));
    text += entry;
    text += text_.substr(static_cast<std::size_t>(end));
    ::SetWindowText(m_hWnd, text.c_str());
    text_ = text;
    NotifyParent(kAcmEntryChosen);
    if (edit) {
      ::SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(start + entry.size()));
      ::SendMessage(edit, EM_SETMODIFY, TRUE, 0);
    }
    busy_ = false;
    return true;
  }
  return false;
}

BOOL AutoCompleteEdit::PreTranslateMessage(MSG* msg)
{
  // Keys typed in a combo box go to its inner edit and not to this window, so they are caught
  // here, before they are dispatched.
  if (kind_ != -1 && msg->message == WM_KEYDOWN && (msg->hwnd == m_hWnd || (comboEdit_ && msg->hwnd == comboEdit_))) {
    const auto key = static_cast<UINT>(msg->wParam);
    const bool shown = list_.m_hWnd && list_.IsWindowVisible();
    // Enter and Esc close an open list and go no further: not to the
    // dialog's default button, nor to its Cancel. A combo box's own edit
    // would walk the box's entries with the navigation keys; they walk the
    // list instead.
    if (shown && (key == VK_RETURN || key == VK_ESCAPE)) {
      HandleKey(key, false);
      return TRUE;
    }
    // A plain edit gets its navigation keys through OnKeyDown instead.
    if (kind_ == 2 && IsNavigationKey(key) && HandleKey(key, false))
      return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

void AutoCompleteEdit::OnKeyDown(UINT key, UINT, UINT)
{
  if (!HandleKey(key, false))
    Default();
}

LRESULT AutoCompleteEdit::OnAcmNotify(WPARAM wParam, LPARAM lParam)
{
  // The id tells a click in the list from other senders. The key is 0, as HandleKey takes the
  // highlighted entry in that case.
  if (wParam == kAcmEntryChosen && lParam == static_cast<LPARAM>(AutoCompleteList::kId))
    HandleKey(0, true);
  return 0;
}

void AutoCompleteEdit::OnEditChange()
{
  OnTextChanged();
}

// Also answers CBN_DROPDOWN, so the combo box's own list and this one do not lie over each other.
void AutoCompleteEdit::OnLoseFocus()
{
  list_.Hide();
}

// ComboBox pass-throughs.

int AutoCompleteEdit::AddString(LPCSTR text)
{
  // These calls make sense only for a combo box; for a plain edit the result is -1, the same value
  // as CB_ERR.
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))) : -1;
}

int AutoCompleteEdit::SetDroppedWidth(UINT width)
{
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_SETDROPPEDWIDTH, width, 0)) : -1;
}

int AutoCompleteEdit::FindString(int after, LPCSTR text) const
{
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRING, static_cast<WPARAM>(after),
                                                     reinterpret_cast<LPARAM>(text)))
                    : -1;
}

int AutoCompleteEdit::SelectString(int after, LPCSTR text)
{
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_SELECTSTRING, static_cast<WPARAM>(after),
                                                     reinterpret_cast<LPARAM>(text)))
                    : -1;
}

void AutoCompleteEdit::ShowDropDown(BOOL show)
{
  if (kind_ == 2)
    ::SendMessage(m_hWnd, CB_SHOWDROPDOWN, static_cast<WPARAM>(show), 0);
}

void AutoCompleteEdit::ResetContent()
{
  if (kind_ == 2)
    ::SendMessage(m_hWnd, CB_RESETCONTENT, 0, 0);
}

int AutoCompleteEdit::GetCurSel() const
{
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)) : -1;
}

int AutoCompleteEdit::SetCurSel(int index)
{
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0)) : -1;
}

int AutoCompleteEdit::GetCount() const
{
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)) : -1;
}

int AutoCompleteEdit::GetLBText(int index, LPSTR buffer) const
{
  // The caller's buffer must have room for the whole entry and its final NUL, as the message
  // carries no size.
  return kind_ == 2 ? static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                                     reinterpret_cast<LPARAM>(buffer)))
                    : -1;
}

// Leaves the text empty for a plain edit or an index the box does not have, for which the length
// comes back negative.
void AutoCompleteEdit::GetLBText(int index, CString& text) const
{
  text = CString();
  if (kind_ != 2)
    return;
  const int length = static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
  if (length < 0)
    return;
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  const int got = static_cast<int>(
      ::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data())));
  if (got >= 0) {
    // Cuts off the spare byte that was there for the NUL.
    buffer.resize(static_cast<std::size_t>(std::min(got, length)));
    text = CString(buffer.c_str());
  }
}

const MessageMap& AutoCompleteEdit::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          KeyDownEntry(&AutoCompleteEdit::OnKeyDown),
          MessageEntry(ACM_NOTIFY, &AutoCompleteEdit::OnAcmNotify),
          ControlReflectEntry(EN_CHANGE, &AutoCompleteEdit::OnEditChange),
          ControlReflectEntry(CBN_EDITCHANGE, &AutoCompleteEdit::OnEditChange),
          ControlReflectEntry(EN_KILLFOCUS, &AutoCompleteEdit::OnLoseFocus),
          ControlReflectEntry(CBN_KILLFOCUS, &AutoCompleteEdit::OnLoseFocus),
          ControlReflectEntry(CBN_DROPDOWN, &AutoCompleteEdit::OnLoseFocus),
      },
  };
  return map;
}
