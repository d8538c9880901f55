/*
 * Lays out and paints tables in two passes over the same markup. The measuring pass counts the
 * grid, records each placed cell's spans and needs, and settles column widths and row heights; the
 * drawing pass reads these records back, spreads spare width and paints. LayoutTable hands text to
 * LayoutRun and nested tables to itself. The passes share m_tableCells and m_tableSizes, found
 * through m_rowRecord and m_tableCounter, so both have to meet the same tables in the same order,
 * with those two counters starting from the same values.
 */
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/HtmlText.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>

namespace {

// Finds a pattern from positions that only move forward, keeping the last
// hit, so that a table's rows and cells are found in one sweep of its text.
class Finder {
public:
  // An empty pattern finds nested tables, "<<" escapes left out.
  Finder(std::string_view text, std::string_view pattern) : m_text(text), m_pattern(pattern) {}
  // The positions passed in may not go backwards, since a kept hit is returned as long as it is
  // not before from. Once a search has found nothing, the npos is kept for good: a later start
  // could not find more.
  size_t Next(size_t from)
  {
    if (!m_searched || (m_hit != std::string_view::npos && m_hit < from)) {
      m_hit = m_pattern.empty() ? CHtmlDrawer::FindTable(m_text, from) : m_text.find(m_pattern, from);
      m_searched = true;
    }
    return m_hit;
  }

private:
  std::string_view m_text;
  std::string_view m_pattern;
  size_t m_hit = std::string_view::npos;
  bool m_searched = false;
};

// The position in this list is the effect number handed to the painter, so the order matters:
// "solid" is 0, "hgradient" is 1 and "metal" is 15.
constexpr const char* kEffects[] = {"solid",    "hgradient", "vgradient", "hcgradient", "vcgradient", "3hgradient",
                                    "3vgradient", "noise",   "diagshade", "hshade",     "vshade",     "hbump",
                                    "vbump",    "softbump",  "hardbump",  "metal"};

// Lets a tag match by its name while its attributes follow. A text shorter than the prefix simply
// compares unequal, as substr stops at the end.
bool StartsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

// Position after the next ">", or the end of the text if the tag is never closed, which also ends
// the loops that run on that position.
size_t PastClose(std::string_view text, size_t at)
{
  const size_t close = text.find('>', at);
  return close == std::string_view::npos ? text.size() : close + 1;
}

// Room for a border as a multiple of its width, where the caller gives one factor for plain lines
// and one for double ones. A width of 2 with factors 1 and 3 gives 2 for a solid border and 6 for
// a double one.
int BorderAmount(const HtmlStyle& style, int single, int dbl)
{
  return html::ClampToInt(std::int64_t{style.borderWidth} * (style.borderStyle == 6 ? dbl : single));
}

} // namespace

// Finds the next table tag from a position on, or npos. The run of "<" before the hit is counted
// to tell tags from escapes: with one in front, the hit is the second half of an escape and the
// search goes on; with two, they form an escape of their own and the hit is a real tag.
size_t CHtmlDrawer::FindTable(std::string_view text, size_t from)
{
  while (true) {
    const size_t at = text.find("<table", from);
    if (at == std::string_view::npos)
      return at;
    size_t before = 0;
    while (before < at && text[at - 1 - before] == '<')
      ++before;
    // After an odd run of "<" this one completes a "<<" escape.
    if (before % 2 == 0)
      return at;
    from = at + 1;
  }
}

// Moves pos behind the end of a nested table. The depth starts at 1 for that table and follows the
// tables inside it, so an inner end tag does not stop the skip. If the end tag is absent, pos runs
// to the end of the text.
void CHtmlDrawer::SkipTable(std::string_view text, size_t& pos) const
{
  std::string tag;
  NextToken(text, pos, tag);
  int depth = 1;
  while (pos < text.size() && depth > 0) {
    NextToken(text, pos, tag);
    if (StartsWith(tag, "table"))
      ++depth;
    else if (StartsWith(tag, "/table"))
      --depth;
  }
}

// Works out the grid before any record is allocated. The column count is the largest sum of column
// spans in one row, so a cell spanning 2 followed by a plain cell makes 3. A row enters that
// maximum when its end tag is met.
std::pair<std::int64_t, std::int64_t> CHtmlDrawer::CountTableCells(std::string_view table) const
{
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::int64_t running = 0;
  size_t pos = 0;
  std::string tag;
  NextToken(table, pos, tag); // the table's own tag
  while (pos < table.size()) {
    NextToken(table, pos, tag);
    if (StartsWith(tag, "tr")) {
      ++rows;
      running = 0;
    } else if (StartsWith(tag, "td")) {
      // The attributes are parsed only for the column span; the scratch style takes the rest, so
      // counting leaves m_style alone.
      HtmlStyle scratch;
      running += std::max(0, ParseTableAttributes(tag, scratch).first);
      // Stopping one above the limit keeps the sum from growing without bound while LayoutTable
      // can still see that the table is too large.
      running = std::min(running, kMaxHtmlTableCells + 1);
    } else if (StartsWith(tag, "/tr")) {
      columns = std::max(columns, running);
    } else if (StartsWith(tag, "table")) {
      // Rows and cells of a nested table belong to its own grid and must not be counted here.
      SkipTable(table, pos);
    } else if (StartsWith(tag, "/table")) {
      break;
    }
  }
  return {columns, rows};
}

// Writes the attributes of a table, row or cell tag into style and returns the column span and the
// row span, each 1 if not given. Attributes are applied in the order written, over what the style
// has inherited or received from the style sheet.
std::pair<int, int> CHtmlDrawer::ParseTableAttributes(std::string_view tag, HtmlStyle& style) const
{
  int colSpan = 1;
  int rowSpan = 1;
  size_t pos = 0;
  ReadTagName(tag, pos);
  while (pos < tag.size()) {
    const std::string name = ReadAttributeName(tag, pos);
    if (name.empty())
      break;
    const std::string value = ReadAttributeValue(tag, pos, '=', " ");
    if (name == "rowspan") {
      rowSpan = ParseLength(value, rowSpan, false);
    } else if (name == "colspan") {
      colSpan = ParseLength(value, colSpan, false);
    } else if (name == "border") {
      style.borderWidth = ParseLength(value, style.borderWidth, false);
      // Width and style are kept in step: a width of 0 removes the border style, and any other
      // width makes a border solid if it had no style yet. A style given earlier, such as dashed,
      // is kept.
      if (style.borderWidth == 0)
        style.borderStyle = 0;
      else if (style.borderStyle == 0)
        style.borderStyle = 1;
    } else if (name == "borderstyle") {
      ParseDeclarations("border-style:" + value, style);
    } else if (name == "bordercolor") {
      style.borderLightColor = style.borderDarkColor = ParseColor(value, style.borderLightColor);
    } else if (name == "bordercolorlight") {
      style.borderLightColor = ParseColor(value, style.borderLightColor);
    } else if (name == "bordercolordark") {
      style.borderDarkColor = ParseColor(value, style.borderDarkColor);
    } else if (name == "bgcolor") {
      style.bkColor = ParseColor(value, style.bkColor);
      // A colour alone asks for a plain fill, but an effect already chosen stays, so a gradient
      // may be named before or after its first colour.
      if (style.bkEffect == -1)
        style.bkEffect = 0;
    } else if (name == "bgmidcolor") {
      style.middleColor = ParseColor(value, style.middleColor);
    } else if (name == "bgendcolor") {
      style.endColor = ParseColor(value, style.endColor);
    } else if (name == "bgeffect") {
      if (value == "transparent") {
        style.bkEffect = -1;
      } else if (!value.empty()) {
        // An effect can be given by name or by number; a value that is not in the list is read as
        // a number.
        const auto it = std::find(std::begin(kEffects), std::end(kEffects), value);
        style.bkEffect = it != std::end(kEffects) ? static_cast<int>(it - std::begin(kEffects))
                                                  : ParseLength(value, style.bkEffect, false);
      }
    } else if (name == "align") {
      if (value == "left")
        style.hAlign = 0;
      else if (value == "center")
        style.hAlign = 1;
      else if (value == "right")
        style.hAlign = 2;
    } else if (name == "valign") {
      ParseDeclarations("vertical-align:" + value, style);
    } else if (name == "cellpadding") {
      // One value serves all four sides, and a percentage refers to the left one. Rows and cells
      // start from a copy of the table's style, so padding set on the table carries over to its
      // cells unless they change it.
      style.paddingLeft = style.paddingRight = style.paddingTop = style.paddingBottom =
          ParseLength(value, style.paddingLeft, false);
    } else if (name == "cellspacing") {
      style.marginLeft = style.marginRight = style.marginTop = style.marginBottom =
          ParseLength(value, style.marginLeft, false);
    } else if (name == "background") {
      style.bkImage = value;
    }
  }
  return {colSpan, rowSpan};
}

// Width for a table whose content needs natural. The drawing pass resolves the width attribute
// against available; the measuring pass does not read available and estimates from the content. If
// the attribute is repeated, the last one counts.
int CHtmlDrawer::GetTableWidth(std::string_view tag, int available, int natural, bool measuring) const
{
  size_t pos = 0;
  ReadTagName(tag, pos);
  std::string value;
  bool found = false;
  while (pos < tag.size()) {
    const std::string name = ReadAttributeName(tag, pos);
    if (name.empty())
      break;
    std::string v = ReadAttributeValue(tag, pos, '=', " ");
    if (html::ToLower(name) == "width") {
      value = std::move(v);
      found = true;
    }
  }
  std::int64_t width;
  if (!found) {
    // Without a width attribute the drawn table fills the available room, while measuring asks for
    // no more than the content needs.
    width = measuring ? 0 : available;
  } else if (!value.empty() && value.back() == '%') {
    const std::int64_t p = std::max(0, html::ReadSignedDecimal(std::string_view(value).substr(0, value.size() - 1)));
    // In measuring, a percentage up to 100 is turned round to find the room in which that share
    // would hold the content: 50% with a natural width of 200 gives 400. When drawing, 50% of an
    // available 600 is 300, and 100% or more is the whole room.
    if (measuring)
      width = p > 100 ? (std::int64_t{natural} * p + 50) / 100 : p > 0 ? (std::int64_t{natural} * 100 + p / 2) / p : 0;
    else
      width = p < 100 ? (std::int64_t{available} * p + 50) / 100 : available;
  } else {
    width = ParseLength(value, natural, false);
  }
  // The content has priority: a smaller width from the attribute is raised to natural.
  return html::ClampToInt(std::max<std::int64_t>(width, natural));
}

// Tiles the rectangle with the image named by reference, a word, a colon and a value that ends at
// a semicolon or at the end. If the text cannot be split that way or no bitmap results, nothing is
// drawn and the caller is not told.
void CHtmlDrawer::DrawBackgroundImage(HDC dc, int x, int y, int width, int height, const std::string& reference)
{
  // Even the shortest prefix, "file:", takes five characters, so nothing this short can name an
  // image.
  if (reference.size() <= 5)
    return;
  size_t pos = 0;
  while (pos < reference.size() && !html::IsNameStart(reference[pos]))
    ++pos;
  const size_t start = pos;
  while (pos < reference.size() && !html::IsBlank(reference[pos]) && reference[pos] != ':')
    ++pos;
  const std::string word = reference.substr(start, pos - start);
  if (pos >= reference.size() || reference[pos] != ':')
    return;
  const size_t end = reference.find(';', pos + 1);
  const std::string value = reference.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
  HBITMAP bitmap = nullptr;
  if (word == "idres") {
    const int id = ParseLength(value, 0, false);
    // MAKEINTRESOURCE carries an id in 16 bits; a larger number would be cut down to some other
    // id.
    if (id > 0 && id <= 0xFFFF)
      bitmap = static_cast<HBITMAP>(LoadImage(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id)), IMAGE_BITMAP, 0, 0, 0));
  } else if (word == "file") {
    // Only a regular file goes on to LoadImage, so a directory or a device is turned down here.
    struct stat info {};
    if (stat(value.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      bitmap = static_cast<HBITMAP>(LoadImage(nullptr, value.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  }
  if (!bitmap)
    return;
  BITMAP info{};
  if (GetObject(bitmap, sizeof(info), &info)) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    m_painter.TileBitmap(dc, x, y, width, height, source, info.bmWidth, info.bmHeight);
    // The bitmap has to leave the memory context before it is deleted below, because GDI does not
    // delete a bitmap that is still selected. The bitmap is loaded anew for each call and belongs
    // to this method.
    SelectObject(source, old);
    DeleteDC(source);
  }
  DeleteObject(bitmap);
}

// Takes the text of one table, beginning with its tag, and returns the room it uses. With
// m_measuring set it creates the records, otherwise it draws into m_area from them. m_area is put
// back before the normal return, and nested tables come through here again from within a cell.
SIZE CHtmlDrawer::LayoutTable(std::string_view table)
{
  // Too deep a nesting takes no room in either pass and keeps no records.
  if (m_tableDepth >= kMaxHtmlTableDepth)
    return SIZE{0, 0};
  // Each table owns two entries of m_tableSizes, column widths at twice its number and row heights
  // after them. For the entries added below to land there, the first number has to be 0 when the
  // list is empty.
  const int number = ++m_tableCounter;
  const size_t sizeIndex = static_cast<size_t>(number) * 2;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  if (m_measuring) {
    std::tie(columns, rows) = CountTableCells(table);
    // The cell budget is checked before anything is allocated.
    if (columns <= 0 || rows <= 0 || columns * rows > kMaxHtmlTableCells - m_gridCells)
      columns = rows = 0;
    // The budget is shared: the grids of the tables measured are added up, not checked one by one.
    // A table that does not fit it still gets a header and two empty size lists, so that later
    // tables keep their places.
    m_gridCells += columns * rows;
    // The header row keeps the grid's columns and rows in contentWidth and contentHeight, where
    // the drawing pass reads them back.
    m_tableCells.push_back({HtmlCellInfo{1, 1, static_cast<int>(columns), static_cast<int>(rows), 0, 0}});
    for (std::int64_t r = 0; r < rows; ++r)
      m_tableCells.emplace_back(static_cast<size_t>(columns), HtmlCellInfo{});
    m_tableSizes.emplace_back(static_cast<size_t>(columns), 0);
    m_tableSizes.emplace_back(static_cast<size_t>(rows), 0);
  } else if (m_rowRecord < m_tableCells.size() && !m_tableCells[m_rowRecord].empty() &&
             sizeIndex + 1 < m_tableSizes.size()) {
    columns = m_tableCells[m_rowRecord][0].contentWidth;
    rows = m_tableCells[m_rowRecord][0].contentHeight;
    // Records that do not fit the grid they describe are not used.
    if (m_rowRecord + static_cast<size_t>(std::max<std::int64_t>(rows, 0)) >= m_tableCells.size() ||
        m_tableSizes[sizeIndex].size() != static_cast<size_t>(std::max<std::int64_t>(columns, 0)) ||
        m_tableSizes[sizeIndex + 1].size() != static_cast<size_t>(std::max<std::int64_t>(rows, 0)))
      columns = rows = 0;
  }
  // Steps over the header to the first row of cells. With two rows and the header at 0, the cells
  // are at 1 and 2 and the next table's header is at 3.
  const size_t firstRow = ++m_rowRecord;
  if (columns <= 0 || rows <= 0)
    return SIZE{0, 0};
  // Has to happen before any cell is laid out, since a nested table takes its records from this
  // position on.
  m_rowRecord += static_cast<size_t>(rows);
  // Valid until a nested table adds its records (in Measure).
  std::vector<int>& widths = m_tableSizes[sizeIndex];
  std::vector<int>& heights = m_tableSizes[sizeIndex + 1];
  // Goes through m_tableCells at each call, as nested tables append rows to it. Row and column
  // have to be inside the grid; nothing is checked here.
  auto cell = [&](std::int64_t row, std::int64_t column) -> HtmlCellInfo& {
    return m_tableCells[firstRow + static_cast<size_t>(row)][static_cast<size_t>(column)];
  };

  // The early returns all lie above this point, so a depth or style that is raised here is also
  // lowered at the end.
  ++m_tableDepth;
  m_style.elementName = "table";
  PushStyle(0);
  // The reset comes after the push, so the surrounding style is back once the table ends. The
  // sheet's rule goes on next and the tag's attributes last, so they override the rule.
  ResetStyle();
  ApplyRule("table", m_style);
  size_t pos = 0;
  std::string tableTag;
  NextToken(table, pos, tableTag);
  ParseTableAttributes(tableTag, m_style);
  ApplyStyleToDc();
  // Rows and cells change m_style, but the table's own border and alignment are needed again later
  // on.
  const HtmlStyle tableStyle = m_style;

  const RECT area = m_area;
  RECT inner = area;
  std::int64_t tableHeight = 0;
  if (!m_measuring) {
    const std::int64_t natural = std::accumulate(widths.begin(), widths.end(), std::int64_t{0});
    tableHeight = std::accumulate(heights.begin(), heights.end(), std::int64_t{0});
    const std::int64_t areaWidth = std::int64_t{area.right} - area.left;
    const std::int64_t width =
        GetTableWidth(tableTag, html::ClampToInt(areaWidth), html::ClampToInt(natural), false);
    std::int64_t left = area.left;
    // Only a table narrower than its area is moved: at width 300 in an area of 600 it goes 150 to
    // the right when centred and 300 when right-aligned.
    if (width < areaWidth)
      left += tableStyle.hAlign == 1 ? (areaWidth - width) / 2 : tableStyle.hAlign == 2 ? areaWidth - width : 0;
    tableHeight += BorderAmount(tableStyle, 2, 6);
    const RECT outline{html::ClampToInt(left), area.top, html::ClampToInt(left + width),
                       html::ClampToInt(area.top + tableHeight)};
    // An effect takes the place of a background image. The order of painting matters: background,
    // then border, then the cells on top.
    if (tableStyle.bkEffect >= 0)
      m_painter.FillBackground(m_hDC, tableStyle.bkEffect, outline, tableStyle.bkColor, tableStyle.middleColor,
                               tableStyle.endColor, 5);
    else if (!tableStyle.bkImage.empty())
      DrawBackgroundImage(m_hDC, outline.left, outline.top, outline.right - outline.left,
                          outline.bottom - outline.top, tableStyle.bkImage);
    m_painter.DrawBorder(m_hDC, outline, tableStyle.borderLightColor, tableStyle.borderDarkColor,
                         tableStyle.borderStyle, tableStyle.borderWidth);
    const int shrink = BorderAmount(tableStyle, 1, 3);
    inner = RECT{html::ClampToInt(std::int64_t{outline.left} + shrink), html::ClampToInt(std::int64_t{outline.top} + shrink),
                 html::ClampToInt(std::int64_t{outline.right} - shrink),
                 html::ClampToInt(std::int64_t{outline.bottom} - shrink)};
    const std::int64_t sum = std::accumulate(widths.begin(), widths.end(), std::int64_t{0});
    const std::int64_t innerWidth = std::int64_t{inner.right} - inner.left;
    // Spare width is shared out evenly, and the first column gets the remainder. Widths 100 and 50
    // in 157 leave 7, so both grow by 3 and the first by 1 more, giving 104 and 53.
    if (sum < innerWidth) {
      const std::int64_t difference = innerWidth - sum;
      for (int& w : widths)
        w = html::ClampToInt(w + difference / columns);
      widths[0] = html::ClampToInt(widths[0] + difference % columns);
    }
  }
  // Running sums with one entry more than there are columns or rows, so a cell that reaches the
  // last column or row still finds its far edge. Widths 104 and 53 give 0, 104 and 157.
  std::vector<std::int64_t> columnLeft(static_cast<size_t>(columns) + 1, 0);
  std::vector<std::int64_t> rowTop(static_cast<size_t>(rows) + 1, 0);
  for (std::int64_t c = 0; c < columns; ++c)
    columnLeft[static_cast<size_t>(c) + 1] = columnLeft[static_cast<size_t>(c)] + widths[static_cast<size_t>(c)];
  for (std::int64_t r = 0; r < rows; ++r)
    rowTop[static_cast<size_t>(r) + 1] = rowTop[static_cast<size_t>(r)] + heights[static_cast<size_t>(r)];

  // Each finder moves forward with pos. Nested tables are skipped as a whole in the cell loop, so
  // their row and cell tags are not mistaken for this table's.
  Finder nextRow(table, "<tr");
  Finder nextEndTable(table, "</table");
  Finder nextEndRow(table, "</tr");
  Finder nextCell(table, "<td");
  Finder nextEndCell(table, "</td");
  Finder nextNested(table, "");
  std::int64_t row = 0;
  std::string tag;
  while (pos < table.size()) {
    const size_t rowAt = nextRow.Next(pos);
    const size_t endAt = nextEndTable.Next(pos);
    if (rowAt == std::string_view::npos || (endAt != std::string_view::npos && endAt < rowAt)) {
      pos = endAt == std::string_view::npos ? table.size() : PastClose(table, endAt);
      break;
    }
    m_style.elementName = "tr";
    PushStyle(0);
    // The push cleared the live style's name, so it is set again for the row's own style.
    m_style.elementName = "tr";
    ApplyRule("tr", m_style);
    NextToken(table, pos, tag);
    ParseTableAttributes(tag, m_style);
    ApplyStyleToDc();
    std::int64_t column = 0;
    while (true) {
      const size_t endRowAt = nextEndRow.Next(pos);
      const size_t cellAt = nextCell.Next(pos);
      // The row is over when its end tag comes before the next cell, or when no cell is left.
      if (cellAt == std::string_view::npos || (endRowAt != std::string_view::npos && endRowAt < cellAt)) {
        pos = endRowAt == std::string_view::npos ? table.size() : PastClose(table, endRowAt);
        break;
      }
      m_style.elementName = "td";
      PushStyle(0);
      m_style.elementName = "td";
      ApplyRule("td", m_style);
      pos = cellAt;
      const bool inGrid = row < rows;
      // Slots marked -1 are covered by a cell from this row or one above. If the first cell of row
      // 0 spans two rows, the first cell of row 1 lands in column 1.
      while (inGrid && column < columns && cell(row, column).colSpan == -1)
        ++column;
      NextToken(table, pos, tag);
      auto [colSpan, rowSpan] = ParseTableAttributes(tag, m_style);
      ApplyStyleToDc();
      // A cell that starts past the grid is passed over in both passes; spans
      // stop at the grid's last column and row.
      const bool placed = inGrid && column < columns;
      // A cell that is not placed still has its content walked to move pos on, but nothing in it
      // is laid out. Its nested tables therefore take no number in either pass, and the records
      // stay in step.
      std::int64_t spanColumns = 0;
      std::int64_t spanRows = 0;
      RECT content{};
      if (placed) {
        // Negative spans cannot pass, and a span of 5 that starts at column 2 of 4 is cut to 2.
        spanColumns = std::min<std::int64_t>(std::max(colSpan, 0), columns - column);
        spanRows = std::min<std::int64_t>(std::max(rowSpan, 0), rows - row);
        HtmlCellInfo& record = cell(row, column);
        if (m_measuring) {
          record.colSpan = static_cast<int>(spanColumns);
          record.rowSpan = static_cast<int>(spanRows);
          // Marks the slots under the span as covered, leaving out the cell's own. A row span of 0
          // still counts as one row here, so the columns it covers are marked.
          for (std::int64_t r = row; r < row + std::max<std::int64_t>(spanRows, 1); ++r)
            for (std::int64_t c = column; c < column + spanColumns; ++c)
              if (r != row || c != column)
                cell(r, c) = HtmlCellInfo{-1, -1, 0, 0, 0, 0};
        } else {
          const size_t c0 = static_cast<size_t>(column);
          const size_t r0 = static_cast<size_t>(row);
          // The far edges come from the running sums at the end of the span, so a spanning cell
          // covers its columns and rows without gaps.
          RECT box{html::ClampToInt(inner.left + columnLeft[c0]), html::ClampToInt(inner.top + rowTop[r0]),
                   html::ClampToInt(inner.left + columnLeft[c0 + static_cast<size_t>(spanColumns)]),
                   html::ClampToInt(inner.top + rowTop[r0 + static_cast<size_t>(spanRows)])};
          // Padding is taken off before the background and border are drawn, so it lies outside
          // the cell's border, while the margins further down lie inside it.
          box.left = html::ClampToInt(std::int64_t{box.left} + m_style.paddingLeft);
          box.top = html::ClampToInt(std::int64_t{box.top} + m_style.paddingTop);
          box.right = html::ClampToInt(std::int64_t{box.right} - m_style.paddingRight);
          box.bottom = html::ClampToInt(std::int64_t{box.bottom} - m_style.paddingBottom);
          if (m_style.bkEffect >= 0)
            m_painter.FillBackground(m_hDC, m_style.bkEffect, box, m_style.bkColor, m_style.middleColor,
                                     m_style.endColor, 5);
          m_painter.DrawBorder(m_hDC, box, m_style.borderLightColor, m_style.borderDarkColor, m_style.borderStyle, 1);
          // Cell borders are drawn with a width of 1 whatever the style's borderWidth is. The room
          // kept for them is 1 a side, or 3 for a double border.
          const int edge = m_style.borderWidth != 0 ? (m_style.borderStyle == 6 ? 3 : 1) : 0;
          content = RECT{html::ClampToInt(std::int64_t{box.left} + edge + m_style.marginLeft),
                         html::ClampToInt(std::int64_t{box.top} + edge + m_style.marginTop),
                         html::ClampToInt(std::int64_t{box.right} - edge - m_style.marginRight),
                         html::ClampToInt(std::int64_t{box.bottom} - edge - m_style.marginBottom)};
          // With 40 of height for content that measured 24, middle alignment moves the top down by
          // 8 and bottom alignment by 16. Baseline is treated like top.
          const std::int64_t spare = std::int64_t{content.bottom} - content.top - record.contentHeight;
          if (m_style.vAlign == 1)
            content.top = html::ClampToInt(content.top + spare / 2);
          else if (m_style.vAlign == 2)
            content.top = html::ClampToInt(std::int64_t{content.bottom} - record.contentHeight);
        }
      }
      // The content: stretches of text and nested tables up to "</td".
      std::int64_t contentWidth = 0;
      std::int64_t contentHeight = 0;
      while (pos < table.size()) {
        const size_t endCellAt = nextEndCell.Next(pos);
        const size_t nestedAt = nextNested.Next(pos);
        // A missing tag gives npos, the largest size_t, so it never wins over one that was found.
        const size_t stop = std::min(endCellAt, nestedAt);
        SIZE block{0, 0};
        if (stop == std::string_view::npos || stop > pos) {
          const size_t end = stop == std::string_view::npos ? table.size() : stop;
          if (placed) {
            // The area has to be set anew for each block, because content.top moves down as blocks
            // are placed.
            m_area = content;
            block = LayoutRun(table.substr(pos, end - pos));
          }
          pos = end;
        } else if (nestedAt == pos) {
          // Six characters are the length of the table tag's opening, so the skip starts just
          // behind it.
          size_t end = nestedAt + 6;
          SkipTable(table, end);
          if (placed) {
            m_area = content;
            block = LayoutTable(table.substr(nestedAt, end - nestedAt));
          }
          pos = end;
        } else {
          pos = PastClose(table, endCellAt);
          break;
        }
        // Blocks are stacked: the widest one sets the width, and the heights add up.
        contentWidth = std::max<std::int64_t>(contentWidth, block.cx);
        contentHeight += block.cy;
        content.top = html::ClampToInt(std::int64_t{content.top} + block.cy);
      }
      if (placed && m_measuring) {
        HtmlCellInfo& record = cell(row, column);
        // Both sides together, so twice the edge that the drawing pass keeps free on each side.
        const int edge = m_style.borderWidth != 0 ? (m_style.borderStyle == 6 ? 6 : 2) : 0;
        record.contentWidth = html::ClampToInt(contentWidth);
        record.contentHeight = html::ClampToInt(contentHeight);
        // With content 50 wide, margins of 2, no padding and a solid border, this is 50 + 4 + 2 =
        // 56.
        record.neededWidth = html::ClampToInt(contentWidth + m_style.paddingLeft + m_style.paddingRight +
                                              m_style.marginLeft + m_style.marginRight + edge);
        record.neededHeight = html::ClampToInt(contentHeight + m_style.paddingTop + m_style.paddingBottom +
                                               m_style.marginTop + m_style.marginBottom + edge);
      }
      if (placed)
        column += spanColumns;
      // The name has to be set for the pop to match the push made for this cell. The device
      // context is brought up to date only if a style was really restored.
      m_style.elementName = "td";
      if (PushStyle(1))
        ApplyStyleToDc();
    }
    ++row;
    m_style.elementName = "tr";
    if (PushStyle(1))
      ApplyStyleToDc();
  }
  // Cells have pointed m_area at their own content, and the drawing pass still needs the table's
  // area, as does the caller.
  m_area = area;

  SIZE size{};
  if (m_measuring) {
    // Nested tables have added their records since: look the grid up again.
    std::vector<int>& widths = m_tableSizes[sizeIndex];
    std::vector<int>& heights = m_tableSizes[sizeIndex + 1];
    // Spans of one first, then wider ones; cells bucketed by span.
    std::vector<std::pair<std::int64_t, std::int64_t>> byColumns;
    std::vector<std::pair<std::int64_t, std::int64_t>> byRows;
    for (std::int64_t r = 0; r < rows; ++r)
      for (std::int64_t c = 0; c < columns; ++c)
        if (cell(r, c).colSpan > 0) {
          byColumns.emplace_back(r, c);
          if (cell(r, c).rowSpan > 0)
            byRows.emplace_back(r, c);
        }
    // Narrow spans go first, so a wider cell only adds what its columns still lack. The sort is
    // stable, so cells of equal span keep their order from top left to bottom right, on which the
    // shares below depend.
    std::stable_sort(byColumns.begin(), byColumns.end(),
                     [&](const auto& a, const auto& b) { return cell(a.first, a.second).colSpan < cell(b.first, b.second).colSpan; });
    std::stable_sort(byRows.begin(), byRows.end(),
                     [&](const auto& a, const auto& b) { return cell(a.first, a.second).rowSpan < cell(b.first, b.second).rowSpan; });
    for (const auto& [r, c] : byColumns) {
      const HtmlCellInfo& info = cell(r, c);
      const std::int64_t k = info.colSpan;
      std::int64_t sum = 0;
      for (std::int64_t i = 0; i < k; ++i)
        sum += widths[static_cast<size_t>(c + i)];
      if (sum >= info.neededWidth)
        continue;
      // The shortfall is spread evenly, with the remainder going to the last column. A cell that
      // needs 100 over widths 20, 30 and 10 lacks 40: each column gets 13 and the last 1 more,
      // giving 33, 43 and 24.
      const std::int64_t d = info.neededWidth - sum;
      for (std::int64_t i = 0; i < k; ++i)
        widths[static_cast<size_t>(c + i)] = html::ClampToInt(widths[static_cast<size_t>(c + i)] + d / k);
      widths[static_cast<size_t>(c + k - 1)] = html::ClampToInt(widths[static_cast<size_t>(c + k - 1)] + d % k);
    }
    for (const auto& [r, c] : byRows) {
      const HtmlCellInfo& info = cell(r, c);
      const std::int64_t k = info.rowSpan;
      std::int64_t sum = 0;
      for (std::int64_t i = 0; i < k; ++i)
        sum += heights[static_cast<size_t>(r + i)];
      if (sum >= info.neededHeight)
        continue;
      // Same sharing for heights, but here the remainder goes to the first row: a need of 41 over
      // two rows of 10 gives 21 and 20.
      const std::int64_t d = info.neededHeight - sum;
      for (std::int64_t i = 0; i < k; ++i)
        heights[static_cast<size_t>(r + i)] = html::ClampToInt(heights[static_cast<size_t>(r + i)] + d / k);
      heights[static_cast<size_t>(r)] = html::ClampToInt(heights[static_cast<size_t>(r)] + d % k);
    }
    const std::int64_t border = BorderAmount(tableStyle, 2, 3);
    const std::int64_t natural = std::accumulate(widths.begin(), widths.end(), std::int64_t{0}) + border;
    size.cx = GetTableWidth(tableTag, 0, html::ClampToInt(natural), true);
    size.cy = html::ClampToInt(std::accumulate(heights.begin(), heights.end(), std::int64_t{0}) + border);
  } else {
    // The drawn table reports the full width of its area, even if it is narrower itself.
    size.cx = html::ClampToInt(std::int64_t{area.right} - area.left);
    size.cy = html::ClampToInt(tableHeight);
  }
  // Returns to the style saved before the reset and selects it into the device context, so the
  // text after the table continues as before.
  m_style.elementName = "table";
  PushStyle(1);
  ApplyStyleToDc();
  --m_tableDepth;
  return size;
}
