// Renders the program's help and tooltip texts, written in a small HTML-like
// markup, into a device context: text runs in styles, rules, images, links
// and tables.
#pragma once

#include "platform/afx/Strings.h"
#include "platform/gdi/GdiTypes.h"
#include "ui/toolkit/HtmlPainter.h"
#include "ui/toolkit/HtmlStyle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NamedColor {
  std::string_view name;
  COLORREF color;
};

struct HtmlLineInfo {
  int width = 0;
  // While measuring the largest ascent; once the line ends ascent + descent.
  int height = 0;
  int descent = 0;
  // The summed percentage widths of the line's rules.
  int percentage = 0;
  int alignment = 0;
};

struct HtmlCellInfo {
  // -1 for both in a cell another cell's span covers.
  int colSpan = 1;
  int rowSpan = 1;
  int contentWidth = 0;
  int contentHeight = 0;
  int neededWidth = 0;
  int neededHeight = 0;
};

// The grids of one pass hold at most this many cells together; a table that
// would pass it takes no room. Tables nest at most this deep.
constexpr std::int64_t kMaxHtmlTableCells = std::int64_t{1} << 20;
constexpr int kMaxHtmlTableDepth = 32;

struct HtmlHotSpot {
  RECT rect{};
  int linkKind = 0;
  int linkNumber = 0;
  CString target;
};

struct HtmlImageAttributes {
  int index = 0;
  int idres = 0;
  int iddll = 0;
  std::string srcdll;
  std::string file;
  int handle = 0;
  int cx = 32;
  int cy = 32;
  std::string width = "100%";
  std::string height = "100%";
  bool mask = false;
  COLORREF maskColor = RGB(255, 0, 255);
  int effects = 0;
  int hotEffects = 0;
};

// A PNG (a resource id, else a file) laid over the button face colour, as a
// bitmap the caller owns; null when it cannot be read or is too large.
HBITMAP LoadPngOverButtonFace(unsigned resourceId, const char* file);
// The desktop's web browser program; empty when there is none.
std::string FindDesktopBrowser(const char* command);

// How the drawer loads PNG pictures and finds the browser that opens a link;
// tests put their own in. Null draws nothing and opens nothing.
struct HtmlDrawerServices {
  HBITMAP (*loadPng)(unsigned resourceId, const char* file) = LoadPngOverButtonFace;
  std::string (*findBrowserCommand)(const char* command) = FindDesktopBrowser;
};
void SetHtmlDrawerServices(const HtmlDrawerServices& services);
HtmlDrawerServices GetHtmlDrawerServices();

class CHtmlDrawer {
public:
  CHtmlDrawer();
  virtual ~CHtmlDrawer();
  CHtmlDrawer(const CHtmlDrawer&) = delete;
  CHtmlDrawer& operator=(const CHtmlDrawer&) = delete;

  // Newline, carriage return and tab act as tags while this is on (the
  // default); off, they are dropped and lines end only at `br`.
  void EnableLineBreakChars(bool enable) { m_lineBreakChars = enable; }
  bool LineBreakCharsEnabled() const { return m_lineBreakChars; }

  // --- styles ---------------------------------------------------------------
  void ResetStyle() { m_style = HtmlStyle(); }
  // 0 pushes a copy of the current style; 1 pops it back when the top of the
  // stack carries the current element name. Both clear that name.
  int PushStyle(int pop);
  // Null installs the default sheet.
  void SetStyleSheet(const char* text);
  void ApplyRule(std::string_view selector, HtmlStyle& style) const;
  void ParseDeclarations(std::string_view declarations, HtmlStyle& style) const;
  // Lengths are never negative and never pass the int range.
  int ParseLength(std::string_view text, int base, bool htmlSizes) const;
  COLORREF ParseColor(std::string_view text, COLORREF defaultColor) const;
  // The named colours, sorted by name: the CSS3 keywords and the system
  // colours as they were when this drawer was made.
  const std::vector<NamedColor>& ColorTable() const { return m_colors; }
  // The declarations stored under a selector (lower case), or null.
  const std::string* FindRule(std::string_view selector) const;

  HtmlStyle& CurrentStyle() { return m_style; }
  const HtmlStyle& CurrentStyle() const { return m_style; }
  const std::vector<HtmlStyle>& StyleStack() const { return m_styleStack; }

  // --- layout -------------------------------------------------------------
  // The size of the laid-out text plus two pixels each way.
  SIZE Measure(HDC dc, const CString& text);
  // Draws with the line records of the last Measure into `rect`.
  SIZE Draw(HDC dc, const CString& text, const RECT& rect);
  void SetShadowParameters(int dx, int dy, int darkness, bool soft, int blurWidth, int blurHeight);
  void SetLinkCursor(HCURSOR cursor);
  int HitTest(POINT point) const;
  void OnLButtonDown(POINT point);
  int OnSetCursor(POINT point);
  void OpenLink(const CString& target);
  // Where hover changes and message links are reported; none by default.
  void SetHoverNotify(HWND window, UINT message, LPARAM lParam);
  void SetMessageLinkNotify(HWND window, UINT message, LPARAM lParam);
  const std::vector<HtmlHotSpot>& HotSpots() const { return m_hotSpots; }
  const std::vector<HtmlLineInfo>& LineRecords() const { return m_measuredLines; }
  // Per table of the last Measure: its entry and rows, and its column widths
  // and row heights.
  const std::vector<std::vector<HtmlCellInfo>>& TableCells() const { return m_tableCells; }
  const std::vector<std::vector<int>>& TableSizes() const { return m_tableSizes; }
  int HoveredLink() const { return m_hoveredLink; }

  // --- markup ---------------------------------------------------------------
  // The text run from `pos` up to the next tag, with that tag (without its
  // angle brackets) in `tag`; `pos` ends past the tag or at the end.
  std::string NextToken(std::string_view text, size_t& pos, std::string& tag) const;
  static std::string ReadTagName(std::string_view tag, size_t& pos);
  static std::string ReadAttributeName(std::string_view tag, size_t& pos);
  static std::string ReadAttributeValue(std::string_view tag, size_t& pos, char separator,
                                        std::string_view terminators);

protected:
  SIZE Layout(HDC dc, std::string_view text, const RECT& area, bool measuring);
  SIZE LayoutRun(std::string_view stretch);
  void HandleTag(std::string_view tag);
  void LayoutText(std::string run, bool transform);
  void LayoutRule(std::string_view tag);
  void LayoutImage(std::string_view name, std::string_view tag, std::string_view original);
  void ParseImageAttributes(std::string_view tag, std::string_view original, HtmlImageAttributes& attributes) const;
  SIZE LayoutTable(std::string_view table);
  // (columns, rows)
  std::pair<std::int64_t, std::int64_t> CountTableCells(std::string_view table) const;
  void SkipTable(std::string_view text, size_t& pos) const;
  std::pair<int, int> ParseTableAttributes(std::string_view tag, HtmlStyle& style) const;
  int GetTableWidth(std::string_view tag, int available, int natural, bool measuring) const;
  void DrawBackgroundImage(HDC dc, int x, int y, int width, int height, const std::string& reference);

public:
  // Where the next "<table" starts, a "<<" escape's second half not counting.
  static size_t FindTable(std::string_view text, size_t from);

protected:
  void StartLine();
  void EndLine(std::int64_t count);
  void ApplyStyleToDc();
  void AddHotSpot(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
  // The top of an item of the given height on the current line.
  std::int64_t ItemTop(std::int64_t height) const;

  // The DC of the running layout pass, for lengths in font and device units;
  // without one, 96 dots per inch and no font.
  HDC m_hDC = nullptr;
  HtmlStyle m_style;
  std::vector<HtmlStyle> m_styleStack;

private:
  bool m_lineBreakChars = true;
  HWND m_hoverWindow = nullptr;
  UINT m_hoverMessage = 0;
  LPARAM m_hoverLParam = 0;
  HWND m_linkWindow = nullptr;
  UINT m_linkMessage = 0;
  LPARAM m_linkLParam = 0;
  HtmlLineInfo m_line;
  HtmlPainter m_painter;
  HCURSOR m_linkCursor = nullptr;
  HGDIOBJ m_oldFont = nullptr;
  int m_oldBkMode = 0;
  COLORREF m_oldTextColor = 0;
  COLORREF m_oldBkColor = 0;
  HFONT m_font = nullptr;
  TEXTMETRIC m_metrics{};
  bool m_measuring = false;
  RECT m_area{};
  std::int64_t m_x = 0;
  std::int64_t m_y = 0;
  int m_widest = 0;
  int m_lineCount = 0;
  int m_hoveredLink = -2;
  int m_linkCounter = -1;
  int m_shadowDx = 4;
  int m_shadowDy = 4;
  int m_darkness = 50;
  bool m_softShadow = true;
  int m_blurWidth = 7;
  int m_blurHeight = 7;
  COLORREF m_shadowGrey = RGB(128, 128, 128);
  // Draw works on a copy of the measured records: it widens lines by their
  // rules' share.
  std::vector<HtmlLineInfo> m_measuredLines;
  std::vector<HtmlLineInfo> m_lines;
  std::vector<HtmlHotSpot> m_hotSpots;
  std::vector<std::vector<HtmlCellInfo>> m_tableCells;
  std::vector<std::vector<int>> m_tableSizes;
  std::vector<std::vector<HtmlCellInfo>> m_measuredCells;
  std::vector<std::vector<int>> m_measuredSizes;
  size_t m_rowRecord = 0;
  int m_tableCounter = -1;
  int m_tableDepth = 0;
  std::int64_t m_gridCells = 0;
  std::vector<NamedColor> m_colors;
  // Selector and declarations, sorted by selector.
  std::vector<std::pair<std::string, std::string>> m_rules;
};
