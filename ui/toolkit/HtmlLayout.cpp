/*
 * Measures and draws marked-up text with one shared layout pass, and handles the mouse over the
 * links it drew. A measuring pass records line sizes and table grids; a drawing pass works on
 * copies of them, so Measure must come before Draw with the same text. Text between tables is laid
 * out token by token, tables as blocks of their own, and the blocks stack downwards. Drawing also
 * collects the link rectangles, which hit testing, hover reports and clicks use until the next
 * pass clears them.
 */
#include "platform/afx/WinApp.h"
#include "platform/base/Resources.h"
#include "platform/base/Shell.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/SystemMetrics.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/DesktopOpen.h"
#include "ui/toolkit/HtmlText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// One set for the whole program, not one per drawer.
HtmlDrawerServices g_services;

bool StartsWithMailto(const CString& target)
{
  return target.Left(7).CompareNoCase("mailto:") == 0;
}

} // namespace

void SetHtmlDrawerServices(const HtmlDrawerServices& services)
{
  g_services = services;
}

HtmlDrawerServices GetHtmlDrawerServices()
{
  return g_services;
}

CHtmlDrawer::~CHtmlDrawer()
{
  if (m_font)
    DeleteObject(m_font);
}

void CHtmlDrawer::SetShadowParameters(int dx, int dy, int darkness, bool soft, int blurWidth, int blurHeight)
{
  m_shadowDx = dx;
  m_shadowDy = dy;
  m_darkness = std::clamp(darkness, 0, 100);
  m_softShadow = soft;
  m_blurWidth = blurWidth;
  m_blurHeight = blurHeight;
  // Darkness 0 gives white and 100 black; the default 50 gives 127.5, which MulDiv rounds to 128.
  const BYTE grey = static_cast<BYTE>(MulDiv(255, 100 - m_darkness, 100));
  m_shadowGrey = RGB(grey, grey, grey);
}

void CHtmlDrawer::SetLinkCursor(HCURSOR cursor)
{
  // The system's hand is shared: nothing to destroy.
  m_linkCursor = cursor ? cursor : LoadCursor(nullptr, IDC_HAND);
}

void CHtmlDrawer::SetHoverNotify(HWND window, UINT message, LPARAM lParam)
{
  m_hoverWindow = window;
  m_hoverMessage = message;
  m_hoverLParam = lParam;
}

void CHtmlDrawer::SetMessageLinkNotify(HWND window, UINT message, LPARAM lParam)
{
  m_linkWindow = window;
  m_linkMessage = message;
  m_linkLParam = lParam;
}

SIZE CHtmlDrawer::Measure(HDC dc, const CString& text)
{
  const SIZE size = Layout(dc, text.str(), RECT{0, 0, 0, 0}, true);
  return SIZE{html::ClampToInt(std::int64_t{size.cx} + 1), html::ClampToInt(std::int64_t{size.cy} + 1)};
}

SIZE CHtmlDrawer::Draw(HDC dc, const CString& text, const RECT& rect)
{
  RECT area = rect;
  // Takes back the pixel Measure added: for content 100 wide Layout answers 101 and Measure 102,
  // and a rectangle that wide leaves an area of 101 here.
  area.right = html::ClampToInt(std::int64_t{area.right} - 1);
  area.bottom = html::ClampToInt(std::int64_t{area.bottom} - 1);
  return Layout(dc, text.str(), area, false);
}

SIZE CHtmlDrawer::Layout(HDC dc, std::string_view text, const RECT& area, bool measuring)
{
  m_hDC = dc;
  m_measuring = measuring;
  // Every Draw records its hot spots afresh, so repaints do not pile them up.
  m_hotSpots.clear();
  if (measuring)
    m_measuredLines.clear();
  // Empty when measuring. When drawing it is a fresh copy, so the widths StartLine adds do not
  // build up from one paint to the next.
  m_lines = m_measuredLines;
  m_lineCount = 0;
  m_linkCounter = -1;
  m_styleStack.clear();
  m_area = area;
  m_x = area.left;
  m_y = area.top;
  ResetStyle();
  ApplyRule("body", m_style);

  // Null means that no font has been replaced yet; the first ApplyStyleToDc then keeps the DC's
  // own font here for the end of the pass.
  m_oldFont = nullptr;
  m_oldBkMode = GetBkMode(dc);
  m_oldTextColor = GetTextColor(dc);
  m_oldBkColor = GetBkColor(dc);
  ApplyStyleToDc();

  m_rowRecord = 0;
  m_tableCounter = -1;
  m_tableDepth = 0;
  m_gridCells = 0;
  if (measuring) {
    m_measuredCells.clear();
    m_measuredSizes.clear();
  }
  // Draw widens columns in its own copy of the measured grids.
  m_tableCells = m_measuredCells;
  m_tableSizes = m_measuredSizes;

  std::int64_t widest = 0;
  std::int64_t height = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t table = FindTable(text, pos);
    const size_t stop = table == std::string_view::npos ? text.size() : table;
    SIZE block{0, 0};
    // Text before the next table goes first; the table is taken on the following turn, when it
    // starts exactly at `pos`.
    if (stop > pos) {
      m_widest = 0;
      block = LayoutRun(text.substr(pos, stop - pos));
    } else {
      size_t end = table + 6;
      SkipTable(text, end);
      block = LayoutTable(text.substr(table, end - table));
      pos = end;
    }
    if (stop > pos)
      pos = stop;
    widest = std::max<std::int64_t>(widest, block.cx);
    height += block.cy;
    // LayoutRun begins at the area's top, so each drawn block moves it down. Measuring leaves it
    // alone, as only sizes count there.
    if (!measuring)
      m_area.top = html::ClampToInt(std::int64_t{m_area.top} + block.cy);
  }
  if (measuring) {
    m_measuredCells = m_tableCells;
    m_measuredSizes = m_tableSizes;
  }

  // The pass's last font must leave the DC before it can be deleted.
  if (m_oldFont)
    SelectObject(dc, m_oldFont);
  SetBkMode(dc, m_oldBkMode);
  SetTextColor(dc, m_oldTextColor);
  SetBkColor(dc, m_oldBkColor);
  if (m_font)
    DeleteObject(m_font);
  m_font = nullptr;
  m_oldFont = nullptr;
  m_styleStack.clear();
  if (measuring)
    m_measuredLines = m_lines;
  m_hDC = nullptr;
  return SIZE{html::ClampToInt(widest + 1), html::ClampToInt(height + 1)};
}

void CHtmlDrawer::ApplyStyleToDc()
{
  LOGFONT logFont{};
  // A negative height asks for the character height rather than the cell height; the clamp keeps
  // out 0, which would mean a default size.
  logFont.lfHeight = -std::clamp(m_style.fontSize, 1, gdi::kMaxFontPixels);
  logFont.lfWeight = std::clamp(m_style.fontWeight, 0, 1000);
  logFont.lfItalic = static_cast<BYTE>(m_style.italic != 0);
  logFont.lfUnderline = static_cast<BYTE>(m_style.underline != 0);
  logFont.lfStrikeOut = static_cast<BYTE>(m_style.strikeout != 0);
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfQuality = CLEARTYPE_QUALITY;
  const size_t length = std::min(m_style.fontFace.size(), sizeof(logFont.lfFaceName) - 1);
  std::memcpy(logFont.lfFaceName, m_style.fontFace.data(), length);
  logFont.lfFaceName[length] = '\0';
  HFONT font = CreateFontIndirect(&logFont);
  if (font) {
    // The new font is selected before the previous one is deleted, since a font in use must not
    // be. If creation fails, the DC keeps the font it had.
    HGDIOBJ previous = SelectObject(m_hDC, font);
    if (!m_oldFont)
      m_oldFont = previous;
    if (m_font)
      DeleteObject(m_font);
    m_font = font;
  }
  SetBkMode(m_hDC, m_style.bkMode == 2 ? OPAQUE : TRANSPARENT);
  SetTextColor(m_hDC, m_style.textColor);
  SetBkColor(m_hDC, m_style.bkColor);
  if (!GetTextMetrics(m_hDC, &m_metrics))
    m_metrics = TEXTMETRIC{};
}

SIZE CHtmlDrawer::LayoutRun(std::string_view stretch)
{
  if (stretch.empty())
    return SIZE{0, 0};
  m_y = m_area.top;
  m_x = m_area.left;
  const std::int64_t top = m_y;
  const size_t firstLine = static_cast<size_t>(m_lineCount);
  const std::int64_t widestBefore = m_widest;
  m_widest = 0;
  // The stretch opens and closes a "body" element of its own. The tags are
  // handled directly rather than written around the text, so that a "<"
  // ending the text stays the last character and shows.
  StartLine();
  HandleTag("body");
  size_t pos = 0;
  std::string tag;
  while (pos < stretch.size()) {
    std::string run = NextToken(stretch, pos, tag);
    if (!run.empty())
      LayoutText(std::move(run), true);
    if (!tag.empty())
      HandleTag(tag);
  }
  HandleTag("/body");
  EndLine(1);
  std::int64_t widest = m_widest;
  if (m_measuring) {
    // Such a line needs its fixed width plus its share of the widest line, rounded to the nearest
    // pixel: 40 and 100 percent of 200 make 240. The grown value is then the base for the lines
    // after it.
    for (size_t i = firstLine; i < m_lines.size() && i < static_cast<size_t>(m_lineCount); ++i)
      if (m_lines[i].percentage != 0)
        widest = std::max<std::int64_t>(
            widest, std::int64_t{m_lines[i].width} +
                        (std::int64_t{m_lines[i].percentage} * widest + (widest >= 0 ? 50 : -50)) / 100);
  }
  m_widest = html::ClampToInt(std::max<std::int64_t>(widestBefore, widest));
  return SIZE{html::ClampToInt(widest), html::ClampToInt(m_y - top)};
}

void CHtmlDrawer::StartLine()
{
  if (m_measuring) {
    m_line = HtmlLineInfo{};
    m_line.alignment = m_style.hAlign;
    // The line started after a stretch's last line is dropped when the next
    // stretch starts its own: records and line numbers stay in step.
    m_lines.resize(static_cast<size_t>(m_lineCount));
    m_lines.push_back(m_line);
    m_x = m_area.left;
    return;
  }
  // A Draw without a Measure of this text finds no record: an empty line.
  if (m_lineCount >= 0 && static_cast<size_t>(m_lineCount) < m_lines.size()) {
    HtmlLineInfo& record = m_lines[static_cast<size_t>(m_lineCount)];
    if (record.percentage != 0) {
      const std::int64_t areaWidth = std::int64_t{m_area.right} - m_area.left;
      record.width = html::ClampToInt(record.width + (areaWidth * record.percentage) / 100);
    }
    m_line = record;
  } else {
    m_line = HtmlLineInfo{};
  }
  const std::int64_t areaWidth = std::int64_t{m_area.right} - m_area.left;
  // In an area 200 wide, a line of 60 starts at 70 when centred and at 140 when set right.
  // Measuring starts at the left edge instead, as the width is not known yet.
  if (m_line.alignment == 1)
    m_x = m_area.left + (areaWidth - m_line.width) / 2;
  else if (m_line.alignment == 2)
    m_x = m_area.right - std::int64_t{m_line.width};
  else
    m_x = m_area.left;
}

// Closes the line and opens the next, moving down by `count` line heights but at least one: a
// height of 16 and a count of 2 move 32.
void CHtmlDrawer::EndLine(std::int64_t count)
{
  count = std::max<std::int64_t>(count, 1);
  if (m_measuring) {
    // A line that collected no height, such as an empty one, takes the current font's height.
    if (m_line.height == 0)
      m_line.height = m_metrics.tmHeight;
    const std::int64_t width = m_x - m_area.left;
    m_widest = html::ClampToInt(std::max<std::int64_t>(m_widest, width));
    m_line.width = html::ClampToInt(width);
    m_line.height = html::ClampToInt(std::int64_t{m_line.height} + m_line.descent);
    m_lines[static_cast<size_t>(m_lineCount)] = m_line;
  }
  m_y = std::clamp<std::int64_t>(m_y + count * m_line.height, INT_MIN, INT_MAX);
  ++m_lineCount;
  m_x = m_area.left;
  StartLine();
}

std::int64_t CHtmlDrawer::ItemTop(std::int64_t height) const
{
  const std::int64_t lineHeight = m_line.height;
  switch (m_style.vAlign) {
  case 0:
    return m_y;
  case 1:
    return m_y + (lineHeight - height) / 2;
  case 2:
    return m_y + lineHeight - height;
  default:
    return m_y + lineHeight - m_line.descent - height;
  }
}

void CHtmlDrawer::AddHotSpot(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
  if (m_style.linkKind == 0)
    return;
  HtmlHotSpot spot;
  spot.rect = RECT{html::ClampToInt(left), html::ClampToInt(top), html::ClampToInt(right), html::ClampToInt(bottom)};
  spot.linkKind = m_style.linkKind;
  // Pieces recorded under the same number count as one link, so moving between them is no hover
  // change.
  spot.linkNumber = m_linkCounter;
  spot.target = m_style.linkTarget;
  m_hotSpots.push_back(std::move(spot));
}

void CHtmlDrawer::LayoutText(std::string run, bool transform)
{
  if (transform && m_style.textTransform != 0) {
    bool wordStart = true;
    // Only ASCII letters change, so UTF-8 sequences stay whole. Mode 3 lowers capitals first and
    // then raises word starts: hELLO wORLD becomes Hello World.
    for (char& c : run) {
      const bool upper = c >= 'A' && c <= 'Z';
      const bool lower = c >= 'a' && c <= 'z';
      if (m_style.textTransform == 1 && lower)
        c = static_cast<char>(c - 'a' + 'A');
      else if (m_style.textTransform >= 2 && upper)
        c = static_cast<char>(c - 'A' + 'a');
      if (m_style.textTransform == 3 && wordStart && c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
      wordStart = c == ' ' || c == '\t';
    }
  }
  const int count = static_cast<int>(std::min<size_t>(run.size(), INT_MAX));
  SIZE extent{};
  GetTextExtentPoint32(m_hDC, run.data(), count, &extent);
  if (m_measuring) {
    // Ascent and descent grow separately so that mixed fonts can share a baseline: runs of 12 + 4
    // and 20 + 5 make a line of 25.
    m_line.height = std::max<int>(m_line.height, m_metrics.tmAscent);
    m_line.descent = std::max<int>(m_line.descent, extent.cy - m_metrics.tmAscent);
    m_line.alignment = m_style.hAlign;
  } else {
    std::int64_t top;
    switch (m_style.vAlign) {
    case 0:
      top = m_y;
      break;
    case 1:
      top = m_y + (std::int64_t{m_line.height} - m_metrics.tmHeight) / 2;
      break;
    case 2:
      top = m_y + m_line.height - m_metrics.tmAscent;
      break;
    default:
      // Sets the run on the line's baseline: with height 25 and descent 5, ascents of 12 and 20
      // start 8 and 0 down, and both baselines lie at 20.
      top = m_y + m_line.height - m_metrics.tmAscent - m_line.descent;
      break;
    }
    AddHotSpot(m_x, top, m_x + extent.cx, top + extent.cy);
    TextOut(m_hDC, html::ClampToInt(m_x), html::ClampToInt(top), run.data(), count);
    // Drawn at the top of the line, not of the run, so overlines of mixed font sizes stay level.
    if (m_style.overline && transform)
      m_painter.DrawLine(m_hDC, html::ClampToInt(m_x), html::ClampToInt(m_y), html::ClampToInt(m_x + extent.cx),
                         html::ClampToInt(m_y), m_style.textColor, 1, m_style.fontWeight >= 700 ? 2 : 1);
  }
  m_x += extent.cx;
}

int CHtmlDrawer::HitTest(POINT point) const
{
  // The first recorded match wins. PtInRect leaves out the right and bottom edges, so runs side by
  // side do not both match.
  for (size_t i = 0; i < m_hotSpots.size(); ++i)
    if (PtInRect(&m_hotSpots[i].rect, point))
      return static_cast<int>(i);
  return -1;
}

// Answers 1 only when it has set the link cursor; on 0 the choice is the caller's.
int CHtmlDrawer::OnSetCursor(POINT point)
{
  const int index = HitTest(point);
  if (index >= 0) {
    const HtmlHotSpot& spot = m_hotSpots[static_cast<size_t>(index)];
    // The owner hears of a change once, not at every mouse move. Nothing is redrawn here: a
    // picture's hot effects show at the next Draw.
    if (spot.linkNumber != m_hoveredLink) {
      m_hoveredLink = spot.linkNumber;
      if (m_hoverWindow && m_hoverMessage)
        SendMessage(m_hoverWindow, m_hoverMessage, static_cast<WPARAM>(static_cast<std::intptr_t>(m_hoveredLink)),
                    m_hoverLParam);
    }
    if (!spot.target.IsEmpty() && m_linkCursor) {
      SetCursor(m_linkCursor);
      return 1;
    }
    return 0;
  }
  // -2 stands for no link and differs from -1, where a pass starts its link counter.
  if (m_hoveredLink != -2) {
    m_hoveredLink = -2;
    if (m_hoverWindow && m_hoverMessage)
      SendMessage(m_hoverWindow, m_hoverMessage, static_cast<WPARAM>(static_cast<std::intptr_t>(-2)), m_hoverLParam);
  }
  return 0;
}

void CHtmlDrawer::OnLButtonDown(POINT point)
{
  const int index = HitTest(point);
  if (index < 0)
    return;
  // A copy: the message's receiver may draw again and renew the list.
  const HtmlHotSpot spot = m_hotSpots[static_cast<size_t>(index)];
  if (spot.target.IsEmpty())
    return;
  // A message link passes a pointer into the local copy, valid only while SendMessage runs; a
  // receiver that keeps the text must copy it.
  if (spot.linkKind == 1)
    OpenLink(spot.target);
  else if (spot.linkKind == 2 && m_linkWindow && m_linkMessage)
    SendMessage(m_linkWindow, m_linkMessage, reinterpret_cast<WPARAM>(spot.target.GetString()), m_linkLParam);
}

void CHtmlDrawer::OpenLink(const CString& target)
{
  const std::string address = target.GetString();
  if (StartsWithMailto(target)) {
    OpenOrTell(address);
    return;
  }
  const HtmlDrawerServices services = GetHtmlDrawerServices();
  if (!services.findBrowserCommand)
    return;
  std::intptr_t result = 0;
  {
    // Ends with this block, so the wait cursor is gone before a failure is told.
    CWaitCursor wait;
    // No browser at all is told as one that cannot be started.
    const std::string browser = services.findBrowserCommand("");
    result = reinterpret_cast<std::intptr_t>(ShellExecuteWatched(nullptr, nullptr, browser.c_str(), address.c_str(),
                                                                 nullptr, SW_SHOWNORMAL, TellLateCannotOpen(address)));
  }
  // ShellExecute reports success by a value above 32.
  if (result <= 32)
    TellCannotOpen(address, result);
}
