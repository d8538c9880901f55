// Renders the program's help and tooltip texts, written in a small HTML-like
// markup, into a device context: text runs in styles, rules, images, links
// and tables.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "ui/toolkit/HtmlStyle.h"

#include <string>
#include <string_view>
#include <vector>

struct NamedColor {
  std::string_view name;
  COLORREF color;
};

class CHtmlDrawer {
public:
  CHtmlDrawer();
  virtual ~CHtmlDrawer() = default;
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

  // --- markup ---------------------------------------------------------------
  // The text run from `pos` up to the next tag, with that tag (without its
  // angle brackets) in `tag`; `pos` ends past the tag or at the end.
  std::string NextToken(std::string_view text, size_t& pos, std::string& tag) const;
  static std::string ReadTagName(std::string_view tag, size_t& pos);
  static std::string ReadAttributeName(std::string_view tag, size_t& pos);
  static std::string ReadAttributeValue(std::string_view tag, size_t& pos, char separator,
                                        std::string_view terminators);

protected:
  // The DC of the running layout pass, for lengths in font and device units;
  // without one, 96 dots per inch and no font.
  HDC m_hDC = nullptr;
  HtmlStyle m_style;
  std::vector<HtmlStyle> m_styleStack;

private:
  bool m_lineBreakChars = true;
  std::vector<NamedColor> m_colors;
  // Selector and declarations, sorted by selector.
  std::vector<std::pair<std::string, std::string>> m_rules;
};
