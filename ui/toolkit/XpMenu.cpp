/*
 * Turns popup menus owner-drawn as they open, then answers Windows' measure, draw and
 * menu-character messages for them. Control starts in OnInitMenuPopup, which moves the item texts
 * into the maps behind State() and leaves packed sizes in each item's data; OnMeasureItem unpacks
 * those sizes. OnDrawItem and OnMenuChar build a CXpMenuItem, which joins the menu's flags with
 * the kept text. That order matters: an item drawn before its text was kept shows only its
 * background. Painting goes through a bitmap of the item's size, so that a command picture can be
 * blended with the background already drawn there.
 */
#include "ui/toolkit/XpMenu.h"

#include "imaging/core/BitmapImport.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "platform/afx/Dc.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"
#include "ui/toolkit/BufferDC.h"
#include "ui/toolkit/GdiSelectors.h"
#include "ui/toolkit/HlsColor.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

constexpr char kWindowProperty[] = "XPWndProp_XpMenu";
constexpr UINT kDefaultGradientWidth = 30;
// Item texts are kept to this many bytes.
constexpr std::size_t kTextLimit = 255;
// Labels start right of the band, whatever its width.
constexpr int kLabelIndent = 30;
constexpr int kShortcutMargin = 12;
// The flat band of palette displays.
constexpr int kLowColourBand = 22;
// Space beside the label and shortcut columns in an item's width.
constexpr int kItemExtraWidth = 42;
constexpr COLORREF kKeepTextColor = 0xFF000000;
constexpr COLORREF kNullBrush = 0xFFFFFFFF;

// One entry per command id or submenu handle, so items sharing a command id share a text, and the
// one converted last sets it. The images are borrowed pointers and are not deleted here.
struct MenuState {
  std::map<UINT, Image*> commandImages;
  std::map<UINT, CString> commandTexts;
  std::map<HMENU, CString> submenuTexts;
  bool gradientWidthRead = false;
  UINT gradientWidth = kDefaultGradientWidth;
};

// Built on first use, so calls made during the start-up of other static objects find it ready.
// There is no lock around it.
MenuState& State()
{
  static MenuState state;
  return state;
}

// Cut at the limit, backing off to the start of the character the cut
// would split.
CString KeptText(const char* text, std::size_t length)
{
  // At 256 bytes or more text[kTextLimit] is still part of the text, so the loop below may look at
  // the first byte cut off.
  if (length <= kTextLimit)
    return CString(std::string_view(text, length));
  std::size_t end = kTextLimit;
  // A UTF-8 continuation byte has the form 10xxxxxx, and a character has at most three of them.
  // With a two-byte character at bytes 254 and 255, text[255] is a continuation byte, so the end
  // moves back to 254 and the whole character is dropped.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
    --end;
  return CString(std::string_view(text, end));
}

// Changes ASCII letters only. Bytes of 0x80 and above pass unchanged, so the pieces of a UTF-8
// character are not altered.
char AsciiUpper(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void Fill(HDC dc, const RECT& rect, COLORREF color)
{
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Measures in the font already selected in the DC, so the caller must select the menu font first.
int TextWidth(HDC dc, const CString& text, bool bold)
{
  if (text.IsEmpty())
    return 0;
  CBoldFontSelector font(dc, bold);
  SIZE size{};
  GetTextExtentPoint32(dc, text, text.GetLength(), &size);
  return size.cx;
}

} // namespace

// --- CXpMenuItem -------------------------------------------------------------

CXpMenuItem::CXpMenuItem(HMENU menu, UINT item, bool byPosition)
{
  // Windows reads cbSize to tell which layout of the structure it was given, so it must be set
  // before the call.
  m_info.cbSize = sizeof m_info;
  m_info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
  // A drawn separator comes with id 0 and a submenu's item with its
  // submenu's handle, which a lookup by command passes over: the menu's own
  // items are searched for the id first.
  UINT position = item;
  // A position needs no search: found starts true, the count is 0 and the loop is passed over.
  bool found = byPosition;
  const int count = byPosition ? 0 : GetMenuItemCount(menu);
  for (int i = 0; i < count && !found; ++i) {
    MENUITEMINFO id{};
    id.cbSize = sizeof id;
    id.fMask = MIIM_ID;
    found = GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &id) && id.wID == item;
    if (found)
      position = static_cast<UINT>(i);
  }
  // When the search found nothing, this falls back to Windows' own lookup by command id, which
  // also goes into submenus.
  if (!GetMenuItemInfo(menu, position, found ? TRUE : FALSE, &m_info)) {
    // A failed query leaves all flags zero, so the item counts as enabled, unchecked and not a
    // separator.
    m_info = MENUITEMINFO{};
    m_info.cbSize = sizeof m_info;
  }
  // The text lives in the maps, not in the menu.
  m_info.dwTypeData = nullptr;
  m_info.cch = 0;
  // The result can be ignored: when nothing was kept, m_text stays empty, and Paint and the width
  // methods treat that as nothing to show.
  CXpMenu::FindText(m_info.hSubMenu, m_info.wID, &m_text);
  m_image = CXpMenu::FindCommandImage(item);
}

CString CXpMenuItem::GetLabel() const
{
  // For "Open\tCtrl+O" the label is "Open" and GetShortcut gives "Ctrl+O". Without a tab the whole
  // text is the label.
  const int tab = m_text.Find('\t');
  return tab < 0 ? m_text : m_text.Left(tab);
}

CString CXpMenuItem::GetShortcut() const
{
  const int tab = m_text.Find('\t');
  return tab < 0 ? CString() : m_text.Mid(tab + 1);
}

int CXpMenuItem::GetTextWidth(HDC dc) const
{
  std::string label = GetLabel().str();
  // DrawText shows no glyph for a prefix '&', so it must not count in the width. "&Open" is
  // measured as "Open", and "A && B" as "A & B", which is what appears on screen.
  const std::size_t prefix = label.find('&');
  if (prefix != std::string::npos)
    label.erase(prefix, 1);
  return TextWidth(dc, CString(std::move(label)), IsDefault());
}

int CXpMenuItem::GetShortcutWidth(HDC dc) const
{
  return TextWidth(dc, GetShortcut(), IsDefault());
}

void CXpMenuItem::DrawGradient(HDC dc, COLORREF from, COLORREF to, const RECT& rect)
{
  CBufferDC buffer(dc, RECT{});
  HDC target = buffer.GetSafeHdc();
  // Equal colours would make steps 0, and both the colour formula and the strip width divide by
  // it.
  if (from == to) {
    Fill(target, rect, from);
    return;
  }
  const int fromRgb[] = {GetRValue(from), GetGValue(from), GetBValue(from)};
  const int toRgb[] = {GetRValue(to), GetGValue(to), GetBValue(to)};
  // The channel that changes most sets the number of steps, so neighbouring strips differ by at
  // most one level in each channel. From band to body colour the differences are 75, 59 and 27,
  // which gives 75 steps.
  int steps = 0;
  for (int c = 0; c < 3; ++c)
    steps = std::max(steps, std::abs(toRgb[c] - fromRgb[c]));
  auto colourAt = [&](int t) {
    int channel[3];
    for (int c = 0; c < 3; ++c)
      channel[c] = (fromRgb[c] * steps + t * (toRgb[c] - fromRgb[c])) / steps;
    return RGB(static_cast<BYTE>(channel[0]), static_cast<BYTE>(channel[1]), static_cast<BYTE>(channel[2]));
  };
  // The width is kept as a fraction because there may be more steps than pixels. A band of 30
  // pixels with 75 steps has strips of 0.4: steps 0 and 1 end at pixel 0 and draw nothing, and
  // step 2 fills pixel 0 with RGB(182, 197, 228).
  const double strip = static_cast<double>(rect.right - rect.left) / steps;
  std::int64_t end = rect.left;
  for (int t = 0; t < steps; ++t) {
    const std::int64_t left = rect.left + static_cast<std::int64_t>(t * strip);
    end = rect.left + static_cast<std::int64_t>((t + 1) * strip);
    if (end > left)
      Fill(target, RECT{static_cast<LONG>(left), rect.top, static_cast<LONG>(end), rect.bottom}, colourAt(t));
  }
  // Rounding down can leave the last strip short of the right edge, and this closes the gap with
  // the end colour.
  if (end < rect.right)
    Fill(target, RECT{static_cast<LONG>(end), rect.top, rect.right, rect.bottom}, to);
}

// Paints off screen and copies the finished item in one step. An empty rectangle or a bitmap that
// cannot be created leaves the target unchanged.
void CXpMenuItem::Draw(CDC* dc, const RECT& item, bool selected, bool hot, bool inactive, bool noAccelerator) const
{
  const int width = item.right - item.left;
  const int height = item.bottom - item.top;
  if (!dc || width <= 0 || height <= 0)
    return;
  HDC target = dc->GetSafeHdc();
  HDC memory = CreateCompatibleDC(target);
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(target, width, height) : nullptr;
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // Item coordinates in the bitmap of the item alone.
    SetViewportOrgEx(memory, -item.left, -item.top, nullptr);
    {
      // The inner scope ends the font selector while the memory DC still exists and before the
      // bitmap is taken out of it.
      CFontSelector font(memory, DEFAULT_GUI_FONT, kKeepTextColor);
      // A hot item is highlighted like a selected one unless the menu is inactive. The plain
      // selected flag is passed as well, because the box colour and picture opacity depend on it
      // alone.
      Paint(memory, bitmap, item, selected, selected || (hot && !inactive), inactive, noAccelerator);
    }
    // The shifted origin would also move the source of the copy, so it goes back to 0, 0 before
    // BitBlt reads from the bitmap's corner.
    SetViewportOrgEx(memory, 0, 0, nullptr);
    BitBlt(target, item.left, item.top, width, height, memory, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in
    // first.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
  }
  if (memory)
    DeleteDC(memory);
}

// Works from back to front: background, then separator or texts, then check box, and last the
// picture or mark. The DC must map the item's corner to the bitmap's corner, as Draw arranges,
// because DrawCommandImage reads the same bitmap directly.
void CXpMenuItem::Paint(HDC dc, HBITMAP bitmap, const RECT& item, bool selected, bool highlighted, bool inactive,
                        bool noAccelerator) const
{
  const LONG l = item.left;
  const LONG t = item.top;
  const LONG r = item.right;
  const LONG b = item.bottom;
  // Displays with 256 colours or fewer get flat fills in place of gradients.
  const bool highColour = GetDeviceCaps(dc, BITSPIXEL) > 8;
  const bool disabled = IsDisabled();

  // Background.
  if (!highlighted) {
    if (highColour) {
      // The stored value is unsigned and may be anything: the band never
      // passes the item.
      const LONG band = static_cast<LONG>(std::min<UINT>(CXpMenu::GetGradientWidth(), static_cast<UINT>(r - l)));
      // The gradient must come before the body fill: its buffer covers the whole clip box and
      // blanks what lies right of the band, which the next line then paints.
      DrawGradient(dc, kXpMenuBandColor, kXpMenuBodyColor, RECT{l, t, l + band, b});
      Fill(dc, RECT{l + band, t, r, b}, kXpMenuBodyColor);
    } else {
      const LONG band = std::min<LONG>(kLowColourBand, r - l);
      Fill(dc, RECT{l, t, l + band, b}, AdjustColor(GetSysColor(COLOR_BTNFACE), 20, 0));
      Fill(dc, RECT{l + band, t, r, b}, AdjustColor(GetSysColor(COLOR_BTNFACE), 75, 0));
    }
  } else {
    CPenSelector pen(dc, GetSysColor(COLOR_HIGHLIGHT));
    if (highColour) {
      DrawGradient(dc, disabled ? AdjustColor(GetSysColor(COLOR_BTNFACE), 73, 0) : kXpMenuBandColor, kXpMenuBodyColor,
                   item);
      // The rectangle is to add only the frame here; a filled one would cover the gradient.
      CBrushSelector none(dc, kNullBrush);
      Rectangle(dc, l, t, r, b);
    } else {
      CBrushSelector fill(dc, disabled ? AdjustColor(GetSysColor(COLOR_BTNFACE), 73, 0)
                                       : AdjustColor(GetSysColor(COLOR_HIGHLIGHT), 70, -57));
      Rectangle(dc, l, t, r, b);
    }
  }

  // Tested after the background, which separators share with other items, and before the label,
  // which they do not have.
  if (IsSeparator()) {
    CPenSelector pen(dc, AdjustColor(GetSysColor(COLOR_BTNFACE), -18, 0));
    const int y = (t + b) / 2;
    MoveToEx(dc, l + kLabelIndent, y, nullptr);
    // LineTo leaves out its end point, so the last pixel drawn is at r - 2.
    LineTo(dc, r - 1, y);
    return;
  }
  const CString label = GetLabel();
  // An item without a kept label ends here, so it shows no check box, mark or picture either.
  if (label.IsEmpty())
    return;

  // Texts.
  COLORREF text = GetSysColor(COLOR_MENUTEXT);
  // Inactive is tested first, so a disabled item in an inactive menu takes the shadow colour.
  if (inactive)
    text = GetSysColor(COLOR_BTNSHADOW);
  else if (disabled)
    text = AdjustColor(GetSysColor(COLOR_BTNFACE), -18, 0);
  SetTextColor(dc, text);
  SetBkMode(dc, TRANSPARENT);
  {
    CBoldFontSelector bold(dc, IsDefault());
    UINT format = DT_VCENTER | DT_SINGLELINE;
    // Starts as TRUE so that the underlines stay visible when the setting cannot be read.
    BOOL cues = TRUE;
    if (noAccelerator && SystemParametersInfo(SPI_GETKEYBOARDCUES, 0, &cues, 0) && !cues)
      format |= DT_HIDEPREFIX;
    RECT labelBox{l + kLabelIndent, t, r, b};
    DrawText(dc, label, label.GetLength(), &labelBox, format);
    const CString shortcut = GetShortcut();
    if (!shortcut.IsEmpty()) {
      // Starts at the item's left edge and relies on right alignment. The column stays clear of
      // the label because the item's width was measured from the widest of both.
      RECT shortcutBox{l, t, r - kShortcutMargin, b};
      DrawText(dc, shortcut, shortcut.GetLength(), &shortcutBox, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
  }

  // The check box, then the picture or the mark in it.
  COLORREF box = AdjustColor(GetSysColor(COLOR_HIGHLIGHT), selected ? 50 : 70, selected ? -50 : -57);
  if (disabled)
    box = AdjustColor(GetSysColor(COLOR_BTNFACE), 73, 0);
  // The box is drawn before the picture, so a checked command with a picture still shows its state
  // as a frame around it.
  if (IsChecked()) {
    CPenSelector pen(dc, GetSysColor(COLOR_HIGHLIGHT));
    CBrushSelector fill(dc, box);
    Rectangle(dc, l + 1, t + 1, l + 20, b - 1);
  }
  // A picture takes the place of the bullet or check mark.
  if (m_image) {
    DrawCommandImage(dc, bitmap, item, selected, disabled);
    return;
  }
  if (!IsChecked())
    return;
  if (IsRadio()) {
    const int cx = l + 12;
    const int cy = (t + b) / 2;
    const COLORREF bullet = disabled ? AdjustColor(GetSysColor(COLOR_BTNFACE), -27, 0) : GetSysColor(COLOR_MENUTEXT);
    {
      CPenSelector pen(dc, bullet);
      CBrushSelector fill(dc, bullet);
      // Ellipse leaves out the right and bottom edges, so the bullet covers 7 by 7 pixels, from cx
      // - 4 to cx + 2 and from cy - 3 to cy + 3.
      Ellipse(dc, cx - 4, cy - 3, cx + 3, cy + 4);
    }
    SetPixel(dc, cx + 1, cy + 2, box);
    return;
  }
  HBITMAP check = LoadBitmap(nullptr, MAKEINTRESOURCE(OBM_CHECK));
  if (!check)
    return;
  // The mark's background is drawn in the DC's background colour, which must match the box or a
  // differently coloured patch would show around the mark.
  const COLORREF oldBack = SetBkColor(dc, box);
  DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, l + 5, t + 3, 15, b - t, DST_BITMAP);
  SetBkColor(dc, oldBack);
  DeleteObject(check);
}

// Blends the picture with what Paint has drawn so far. The item's bitmap is read into face, target
// is a part of face, and the blended face is drawn back over the item. Any step that fails leaves
// the item without its picture.
void CXpMenuItem::DrawCommandImage(HDC dc, HBITMAP bitmap, const RECT& item, bool selected, bool disabled) const
{
  const Image& picture = *m_image;
  if (!picture.HasPixels())
    return;
  const int width = item.right - item.left;
  const int height = item.bottom - item.top;
  // Where the picture goes in the item's bitmap, and the part of it that
  // fits there: one wider or taller than the item is cut, not refused.
  const int x = 3;
  // Centres the picture and goes negative when it is taller than the item. A picture 40 high in an
  // item 22 high gives y = -9: the target rows are 0 to 22 and the source rows 9 to 31, so its
  // middle part shows.
  const int y = (height - picture.GetHeight()) / 2;
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + picture.GetWidth(), width);
  const int bottom = std::min(y + picture.GetHeight(), height);
  if (right <= left || bottom <= top)
    return;

  Image face;
  if (ImageFromBitmap(bitmap, nullptr, face).GetCode() != 0)
    return;

  Image target;
  Image source;
  // Both rectangles have the same size, because the source is the target rectangle moved back by x
  // and y.
  if (target.ShareRect(face, left, top, right, bottom, false).GetCode() != 0 ||
      source.ShareRect(picture, left - x, top - y, right - x, bottom - y, true).GetCode() != 0)
    return;
  // The target is viewed in a format with an alpha channel for the blend, and a grey one stays
  // grey.
  const std::int32_t view =
      target.GetViewFormat() == PixelFormat::Grey8 ? PixelFormat::GreyAlpha16 : PixelFormat::Bgra32;
  if (target.ViewAsFormat(view, 2).GetCode() != 0)
    return;
  LayerBlend blend(disabled ? kBlendHlsLuminosity : kBlendNormal);
  // Being disabled outweighs being selected. A merely hot picture gets 200 like one at rest, since
  // only the selected flag is looked at.
  blend.opacity = disabled ? 100 : (selected ? 255 : 200);
  ApplyRowOperation(blend, target, source, nullptr, nullptr, nullptr);
  target.ViewAsFormat(-1, 0).GetCode();
  // The item's corner in logical coordinates is the bitmap's corner under the origin set by Draw.
  face.Draw(dc, item.left, item.top).GetCode();
}

// --- CXpMenu -----------------------------------------------------------------

void CXpMenu::EnableForWindow(CWnd* window, bool enable)
{
  HWND handle = window ? window->GetSafeHwnd() : nullptr;
  if (!handle)
    return;
  // The value 1 is a mere marker, not a real handle. It has to differ from null, because
  // IsEnabledForWindow tests only for that.
  if (enable)
    SetProp(handle, kWindowProperty, reinterpret_cast<HANDLE>(std::intptr_t{1}));
  else
    RemoveProp(handle, kWindowProperty);
}

bool CXpMenu::IsEnabledForWindow(CWnd* window)
{
  HWND handle = window ? window->GetSafeHwnd() : nullptr;
  return handle && GetProp(handle, kWindowProperty) != nullptr;
}

// A second call for the same command replaces the picture, and a null image has the same effect
// for FindCommandImage as no entry.
void CXpMenu::SetCommandImage(UINT command, Image* image)
{
  State().commandImages[command] = image;
}

Image* CXpMenu::FindCommandImage(UINT command)
{
  const auto& images = State().commandImages;
  const auto found = images.find(command);
  return found == images.end() ? nullptr : found->second;
}

// Leaves the text untouched when it returns false. The submenu is looked at first, and an item
// that opens one is not looked up by command id as well.
bool CXpMenu::FindText(HMENU submenu, UINT command, CString* text)
{
  MenuState& s = State();
  if (submenu) {
    const auto found = s.submenuTexts.find(submenu);
    if (found == s.submenuTexts.end())
      return false;
    *text = found->second;
    return true;
  }
  const auto found = s.commandTexts.find(command);
  if (found == s.commandTexts.end())
    return false;
  *text = found->second;
  return true;
}

UINT CXpMenu::GetGradientWidth()
{
  MenuState& s = State();
  if (!s.gradientWidthRead) {
    CWinApp* app = AfxGetApp();
    s.gradientWidth =
        app ? app->GetProfileInt("XpMenu", "GradientWidth", kDefaultGradientWidth) : kDefaultGradientWidth;
    // Set even when there is no application object, so the default then stays until
    // ReloadGradientWidth is called.
    s.gradientWidthRead = true;
  }
  return s.gradientWidth;
}

void CXpMenu::ReloadGradientWidth()
{
  State().gradientWidthRead = false;
}

// Runs in two passes, since the widest label and shortcut are known only after every item was
// visited. A menu opened again is measured again, so changed texts take effect.
void CXpMenu::OnInitMenuPopup(CWnd* /*owner*/, HMENU menu, bool enabled, bool /*menuBar*/)
{
  if (!enabled)
    return;
  MenuState& s = State();
  // Drops the texts of destroyed menus, or the map would keep an entry for each submenu that was
  // ever shown. erase returns the next valid iterator, so the loop does not advance by itself.
  for (auto it = s.submenuTexts.begin(); it != s.submenuTexts.end();)
    it = IsMenu(it->first) ? std::next(it) : s.submenuTexts.erase(it);

  CWnd* main = AfxGetMainWnd();
  HWND mainWindow = main ? main->GetSafeHwnd() : nullptr;
  HDC dc = mainWindow ? GetDC(mainWindow) : nullptr;
  if (!dc)
    mainWindow = nullptr;
  // Falls back to the screen's DC. mainWindow was cleared before this, because ReleaseDC below
  // needs the same window the DC was taken from.
  if (!dc)
    dc = GetDC(nullptr);
  if (!dc)
    return;
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  // For a font 13 high this gives max(15, 16) + 4 = 20, and the separator height below is 13 / 2 +
  // 2 = 8.
  const int itemHeight = std::max<int>(metrics.tmHeight + 2, 16) + 4;
  const int separatorHeight = metrics.tmHeight / 2 + 2;

  const int count = GetMenuItemCount(menu);
  int widestLabel = 0;
  int widestShortcut = 0;
  for (int position = 0; position < count; ++position) {
    // A few bytes past the limit show whether the cut falls inside a
    // character.
    char text[kTextLimit + 5] = {};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = sizeof text;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(position), TRUE, &info))
      continue;
    // An item converted at an earlier opening carries no text any more. Reading it again would
    // replace the kept text with an empty one.
    if (!(info.fType & MFT_OWNERDRAW)) {
      const CString kept = KeptText(text, std::min<std::size_t>(info.cch, sizeof text - 1));
      MENUITEMINFO owned{};
      owned.cbSize = sizeof owned;
      owned.fMask = MIIM_TYPE;
      // The old type bits are kept because IsSeparator and IsRadio read them from the menu later.
      owned.fType = info.fType | MFT_OWNERDRAW;
      SetMenuItemInfo(menu, static_cast<UINT>(position), TRUE, &owned);
      // Separators have no text to keep, and their id 0 would put an empty entry into the command
      // map.
      if (!(info.fType & MFT_SEPARATOR)) {
        if (info.hSubMenu)
          s.submenuTexts[info.hSubMenu] = kept;
        else
          s.commandTexts[info.wID] = kept;
      }
    }
    // Must follow the storing above, because the constructor takes its text from the maps.
    const CXpMenuItem item(menu, static_cast<UINT>(position), true);
    widestLabel = std::max(widestLabel, item.GetTextWidth(dc));
    widestShortcut = std::max(widestShortcut, item.GetShortcutWidth(dc));
  }
  SelectObject(dc, oldFont);
  ReleaseDC(mainWindow, dc);

  // The label width starts at bit 16, the shortcut width has bits 8 to 15 and the height bits 0 to
  // 7. Widths of 80 and 40 with height 20 give 0x502814. The masks keep one field from spilling
  // into the next.
  const ULONG_PTR packed = (static_cast<ULONG_PTR>(widestLabel) << 16) |
                           ((static_cast<ULONG_PTR>(widestShortcut) & 0xFF) << 8) |
                           (static_cast<ULONG_PTR>(itemHeight) & 0xFF);
  for (int position = 0; position < count; ++position) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(position), TRUE, &info))
      continue;
    // The mask changes from type to data, so the call writes only the item data and the type stays
    // as it is. Any data the item had before is replaced.
    info.fMask = MIIM_DATA;
    info.dwItemData = (info.fType & MFT_SEPARATOR) ? static_cast<ULONG_PTR>(separatorHeight) : packed;
    SetMenuItemInfo(menu, static_cast<UINT>(position), TRUE, &info);
  }
}

// The layout unpacked here must match the packing in OnInitMenuPopup.
void CXpMenu::OnMeasureItem(MEASUREITEMSTRUCT* item)
{
  if (!item || item->CtlType != ODT_MENU)
    return;
  const ULONG_PTR data = item->itemData;
  item->itemHeight = static_cast<UINT>(data & 0xFF);
  // Item data of 0, as with an item that was given no sizes, ends here with height 0 and width 4.
  if (item->itemHeight == 0) {
    item->itemWidth = static_cast<UINT>((data >> 16) + 4);
    return;
  }
  // The extra 42 is the label indent of 30 plus the shortcut margin of 12. With columns of 80 and
  // 40 the width is 162: the label takes 30 to 110 and the shortcut 110 to 150. A separator's data
  // holds only a height, so its width is 42.
  item->itemWidth = static_cast<UINT>((data >> 16) + ((data >> 8) & 0xFF) + kItemExtraWidth);
  if (const Image* image = FindCommandImage(item->itemID))
    item->itemHeight = std::max<UINT>(item->itemHeight, static_cast<UINT>(std::max(image->GetHeight(), 0)));
}

bool CXpMenu::OnDrawItem(DRAWITEMSTRUCT* item, HWND /*owner*/)
{
  if (!item || item->CtlType != ODT_MENU)
    return false;
  CBufferDC buffer(item->hDC, item->rcItem);
  CFontSelector font(buffer.GetSafeHdc(), DEFAULT_GUI_FONT, kKeepTextColor);
  // For menus Windows passes the menu handle in hwndItem. itemID is a command id or a submenu's
  // handle, hence the search by id.
  const CXpMenuItem menuItem(reinterpret_cast<HMENU>(item->hwndItem), item->itemID, false);
  menuItem.Draw(&buffer, item->rcItem, (item->itemState & ODS_SELECTED) != 0, (item->itemState & ODS_HOTLIGHT) != 0,
                (item->itemState & ODS_INACTIVE) != 0, (item->itemState & ODS_NOACCEL) != 0);
  return true;
}

bool CXpMenu::IsOwnerDrawMenu(HMENU menu)
{
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  // The first item can speak for the whole menu because OnInitMenuPopup converts them all. An
  // empty menu fails the query and gives false.
  return GetMenuItemInfo(menu, 0, TRUE, &info) && (info.fType & MFT_OWNERDRAW);
}

// Windows finds no mnemonics in owner-drawn items, so the kept labels are searched instead. When
// several items share a mnemonic, the one highest in the menu wins.
LRESULT CXpMenu::OnMenuChar(HMENU menu, UINT character, UINT flags)
{
  // Goes on for flags of 0 or for a popup that is not the system menu.
  if (flags != 0 && !((flags & MF_POPUP) && !(flags & MF_SYSMENU)))
    return 0;
  if (character > 0xFF)
    return 0;
  const char wanted = AsciiUpper(static_cast<char>(character));
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    std::string label = CXpMenuItem(menu, static_cast<UINT>(position), true).GetLabel().str();
    for (char& c : label)
      c = AsciiUpper(c);
    // From the second-last character back: "&&" is a literal ampersand.
    for (std::size_t i = label.size() < 2 ? 0 : label.size() - 1; i-- > 0;) {
      // In "E&xit" the '&' at index 1 is followed by the wanted X. In "A&&B" the second '&' stands
      // before B, but the one in front of it rules it out. The start index keeps i + 1 inside the
      // label, and labels shorter than two characters skip the loop.
      if (label[i] == '&' && label[i + 1] == wanted && (i == 0 || label[i - 1] != '&'))
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(position), static_cast<WORD>(MNC_EXECUTE)));
    }
  }
  return 0;
}
