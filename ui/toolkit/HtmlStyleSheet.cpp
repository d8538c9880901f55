/*
 * Keeps the style sheet as a list of selector and declaration pairs and applies single rules to an
 * HtmlStyle. SetStyleSheet stores the declarations as unread text, and ParseDeclarations
 * interprets them anew whenever ApplyRule finds a rule, so relative values work on the style they
 * meet at that moment. ParseLength turns the written sizes into numbers, for declarations as well
 * as for the attributes of table tags. PushStyle saves and restores the live style m_style as
 * elements open and close, matching them by element name.
 */
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/HtmlText.h"

#include <algorithm>
#include <cstdint>

namespace {

// Stands in when SetStyleSheet is given null. The percentages have no size of their own: a "sub"
// rule applied to a style of size 10 gives (10 * 65 + 50) / 100 = 7.
constexpr const char* kDefaultSheet[] = {
    "body {font-size: 8pt; color:black; font-family:Microsoft Sans Serif}",
    "p {font-size: 10pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h1 {font-size: 16pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h2 {font-size: 14pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h3 {font-size: 12pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h4 {font-size: 10pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h5 {font-size: 9pt; color:#ff9900; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h6 {font-size: 65%; color:#626262; font-family:Microsoft Sans Serif; font-weight:normal}",
    "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}",
    "code {color:#990000; font-family:Arial}",
    "a:link {text-decoration:underline; color:blue}",
    "a:hover {text-decoration:underline; color:blue}",
    "sub {font-size:65%; vertical-align:bottom}",
    "sup {font-size:65%; vertical-align:top}",
    "big {font-size:125%}",
    "small {font-size:75%}",
    ".cpp-comment {color:green; font-style:italic}",
};

// Indexed by the written size minus 1, so size 3 gives 12. ParseLength checks for 1 to 7 before it
// indexes, and that range has to follow the length of this array.
constexpr int kHtmlFontSizes[] = {8, 10, 12, 14, 18, 24, 36};

// A length is never below 0: a minus sign is dropped except before a
// percentage, and a negative percentage counts as nothing.
int NonNegative(std::int64_t value)
{
  return value < 0 ? 0 : html::ClampToInt(value);
}

} // namespace

// Saves a copy of the live style when pop is 0, otherwise restores the last copy. The caller sets
// m_style.elementName before either call: a push stores the name with the copy, and a pop succeeds
// only if the name equals the one on top of the stack. A pop on an empty stack or with another
// name returns 0 and leaves the style as it was, apart from its name.
int CHtmlDrawer::PushStyle(int pop)
{
  int result = 1;
  if (pop == 0) {
    m_styleStack.push_back(m_style);
  } else if (!m_styleStack.empty() && m_styleStack.back().elementName == m_style.elementName) {
    m_style = std::move(m_styleStack.back());
    m_styleStack.pop_back();
  } else {
    result = 0;
  }
  // The name served only for the match above. It is cleared on each path, so a caller that wants
  // the live style to carry a name sets it again after the push.
  m_style.elementName.clear();
  return result;
}

// Replaces the whole sheet; rules of the former one do not survive. Reading stops at the first
// rule without an opening or closing brace, and the rules before it are kept. m_rules stays sorted
// by selector, which the binary search here and in FindRule depends on.
void CHtmlDrawer::SetStyleSheet(const char* text)
{
  m_rules.clear();
  std::string sheet;
  if (text) {
    sheet = text;
  } else {
    for (const char* line : kDefaultSheet) {
      sheet += line;
      sheet += "\r\n";
    }
  }
  const std::string_view view(sheet);
  size_t pos = 0;
  while (true) {
    while (pos < view.size() && !html::IsNameStart(view[pos]))
      ++pos;
    if (pos >= view.size())
      break;
    const size_t start = pos;
    // The selector ends at a blank or a brace and not at a colon, so "a:link" stays one selector.
    // Words between it and the brace are passed over.
    while (pos < view.size() && !html::IsBlank(view[pos]) && view[pos] != '{')
      ++pos;
    const std::string selector = html::ToLower(view.substr(start, pos - start));
    const size_t open = view.find('{', pos);
    if (open == std::string_view::npos)
      break;
    const size_t close = view.find('}', open + 1);
    if (close == std::string_view::npos)
      break;
    pos = close + 1;
    // A rule with nothing between its braces is not stored, so an earlier rule for the same
    // selector stays in force.
    if (close == open + 1)
      continue;
    std::string declarations(view.substr(open + 1, close - open - 1));
    const auto it = std::lower_bound(m_rules.begin(), m_rules.end(), selector,
                                     [](const auto& rule, const std::string& s) { return rule.first < s; });
    // A repeated selector replaces the earlier declarations as a whole; the two are not merged.
    if (it != m_rules.end() && it->first == selector)
      it->second = std::move(declarations);
    else
      m_rules.emplace(it, selector, std::move(declarations));
  }
}

// Compares case exactly, so the selector has to be in lower case, as SetStyleSheet stores it. The
// pointer refers into m_rules and is good until the sheet is set again.
const std::string* CHtmlDrawer::FindRule(std::string_view selector) const
{
  const auto it = std::lower_bound(m_rules.begin(), m_rules.end(), selector,
                                   [](const auto& rule, std::string_view s) { return rule.first < s; });
  return it != m_rules.end() && it->first == selector ? &it->second : nullptr;
}

// Without a matching rule the style stays unchanged, so callers can ask for any element name.
void CHtmlDrawer::ApplyRule(std::string_view selector, HtmlStyle& style) const
{
  if (const std::string* declarations = FindRule(html::ToLower(selector)))
    ParseDeclarations(*declarations, style);
}

// Changes only the fields that the text names; the rest of the style keeps what it inherited. All
// of the text is put in lower case first, so keywords match in any case, and font names end up in
// lower case too. The value is read before the name is looked at, so an unknown property is
// consumed and ignored. Table attributes also come through here to share the keywords.
void CHtmlDrawer::ParseDeclarations(std::string_view declarationText, HtmlStyle& style) const
{
  const std::string text = html::ToLower(declarationText);
  const std::string_view view(text);
  size_t pos = 0;
  while (true) {
    while (pos < view.size() && !html::IsNameStart(view[pos]))
      ++pos;
    if (pos >= view.size())
      break;
    const size_t start = pos;
    while (pos < view.size() && !html::IsBlank(view[pos]) && view[pos] != ':')
      ++pos;
    const std::string_view name = view.substr(start, pos - start);
    const std::string value = ReadAttributeValue(view, pos, ':', ";");

    if (name == "font-size") {
      style.fontSize = ParseLength(value, style.fontSize, true);
    } else if (name == "font-family") {
      if (!value.empty())
        style.fontFace = value;
    } else if (name == "font-style") {
      if (value.empty() || value == "normal")
        style.italic = 0;
      else if (value == "italic" || value == "oblique")
        style.italic = 1;
    } else if (name == "font-weight") {
      // An empty value means normal weight. A number is taken as written, and a word outside this
      // list gives 0, which GDI treats as the default weight.
      if (value.empty() || value == "normal")
        style.fontWeight = 400;
      else if (value == "bold")
        style.fontWeight = 700;
      else if (value == "bolder")
        style.fontWeight = 900;
      else if (value == "lighter")
        style.fontWeight = 100;
      else
        style.fontWeight = html::IsDigit(value.front()) ? html::ReadSignedDecimal(value) : 0;
    } else if (name == "text-align") {
      if (value.empty() || value == "left")
        style.hAlign = 0;
      else if (value == "center")
        style.hAlign = 1;
      else if (value == "right")
        style.hAlign = 2;
    } else if (name == "text-transform") {
      if (value.empty() || value == "none")
        style.textTransform = 0;
      else if (value == "uppercase")
        style.textTransform = 1;
      else if (value == "lowercase")
        style.textTransform = 2;
      else if (value == "capitalize")
        style.textTransform = 3;
    } else if (name == "color") {
      style.textColor = ParseColor(value, style.textColor);
    } else if (name == "background-color") {
      // Any value but "transparent", even an empty one, makes the text background opaque.
      if (value == "transparent") {
        style.bkMode = 1;
      } else {
        style.bkMode = 2;
        style.bkColor = ParseColor(value, style.bkColor);
      }
    } else if (name == "text-decoration") {
      // The words are applied in turn on top of the inherited lines: "underline line-through" sets
      // both, and "none" clears whatever was set before it. A value without any word clears all
      // three.
      size_t at = 0;
      bool any = false;
      while (at < value.size()) {
        while (at < value.size() && (html::IsBlank(value[at]) || value[at] == ','))
          ++at;
        const size_t wordStart = at;
        while (at < value.size() && !html::IsBlank(value[at]) && value[at] != ',')
          ++at;
        const std::string_view word = std::string_view(value).substr(wordStart, at - wordStart);
        if (word.empty())
          continue;
        any = true;
        if (word == "none")
          style.underline = style.strikeout = style.overline = 0;
        else if (word == "underline")
          style.underline = 1;
        else if (word == "line-through")
          style.strikeout = 1;
        else if (word == "overline")
          style.overline = 1;
      }
      if (!any)
        style.underline = style.strikeout = style.overline = 0;
    } else if (name == "vertical-align") {
      if (value.empty() || value == "baseline")
        style.vAlign = 3;
      else if (value == "middle" || value == "vcenter")
        style.vAlign = 1;
      else if (value == "top")
        style.vAlign = 0;
      else if (value == "bottom")
        style.vAlign = 2;
    } else if (name == "border-color") {
      style.borderLightColor = style.borderDarkColor = ParseColor(value, style.borderLightColor);
    } else if (name == "border-width" || name == "size") {
      // The words scale the present width with rounding: 4 becomes 3 for "thin" and 5 for "thick",
      // while a width of 1 stays 1 for both.
      if (value == "thin")
        style.borderWidth = std::max(0, MulDiv(style.borderWidth, 75, 100));
      else if (value == "thick")
        style.borderWidth = std::max(0, MulDiv(style.borderWidth, 125, 100));
      else if (value != "medium")
        style.borderWidth = ParseLength(value, style.borderWidth, false);
    } else if (name == "border-style") {
      if (value.empty() || value == "none")
        style.borderStyle = 0;
      else if (value == "solid")
        style.borderStyle = 1;
      else if (value == "dotted")
        style.borderStyle = 3;
      else if (value == "dashed")
        style.borderStyle = 2;
      else if (value == "double")
        style.borderStyle = 6;
    } else if (name == "margin-left") {
      style.marginLeft = ParseLength(value, style.marginLeft, false);
    } else if (name == "margin-right") {
      style.marginRight = ParseLength(value, style.marginRight, false);
    } else if (name == "margin-top") {
      style.marginTop = ParseLength(value, style.marginTop, false);
    } else if (name == "margin-bottom") {
      style.marginBottom = ParseLength(value, style.marginBottom, false);
    } else if (name == "padding-left") {
      style.paddingLeft = ParseLength(value, style.paddingLeft, false);
    } else if (name == "padding-right") {
      style.paddingRight = ParseLength(value, style.paddingRight, false);
    } else if (name == "padding-top") {
      style.paddingTop = ParseLength(value, style.paddingTop, false);
    } else if (name == "padding-bottom") {
      style.paddingBottom = ParseLength(value, style.paddingBottom, false);
    }
  }
}

// Returns a size worked out from text, with base as the value for an empty text and the whole for
// a percentage. With htmlSizes the bare numbers 1 to 7 select a font size from the table;
// otherwise they count as they stand. A text whose last two characters are no known unit is read
// as a bare number.
int CHtmlDrawer::ParseLength(std::string_view text, int base, bool htmlSizes) const
{
  if (text.empty())
    return base;
  if (text.back() == '%') {
    const std::int64_t percent = html::ReadSignedDecimal(text.substr(0, text.size() - 1));
    // Rounds halves away from zero: 75% of 10 is (750 + 50) / 100 = 8. The product is formed in 64
    // bits, so a large percentage cannot overflow before it is clamped.
    return NonNegative((static_cast<std::int64_t>(base) * percent + (base * percent >= 0 ? 50 : -50)) / 100);
  }
  if (text.front() == '+' || text.front() == '-')
    text.remove_prefix(1);

  // Without a device context, 96 dots per inch are assumed. The vertical resolution serves for
  // widths too.
  const std::int64_t dpi = m_hDC ? GetDeviceCaps(m_hDC, LOGPIXELSY) : 96;
  if (text.size() >= 2) {
    const std::string_view unit = text.substr(text.size() - 2);
    // Digits after a decimal point are dropped.
    const std::int64_t number = html::IsDigit(text.front()) ? html::ReadSignedDecimal(text) : 0;
    if (unit == "px")
      return NonNegative(number);
    // Both units measure the font that is selected in m_hDC now, not the one that the style being
    // parsed asks for. Without a device context they come to 0.
    if (unit == "ex" || unit == "em") {
      std::int64_t height = 0;
      if (m_hDC && unit == "ex") {
        SIZE extent{};
        if (GetTextExtentPoint32(m_hDC, "x", 1, &extent))
          height = extent.cy;
      } else if (m_hDC) {
        TEXTMETRIC metrics{};
        if (GetTextMetrics(m_hDC, &metrics))
          height = metrics.tmHeight;
      }
      return NonNegative(number * height);
    }
    if (unit == "in")
      return NonNegative(number * dpi);
    if (unit == "cm")
      return NonNegative(static_cast<std::int64_t>(static_cast<double>(number * dpi) * 0.39370078740157477));
    if (unit == "mm")
      return NonNegative(static_cast<std::int64_t>(static_cast<double>(number * dpi) * 0.03937007874015748));
    // Adding half the divisor rounds to the nearest: at 96 dpi, 8pt is (768 + 36) / 72 = 11.
    // Centimetres and millimetres are cut off instead, so 1cm gives 37.
    if (unit == "pt")
      return NonNegative((number * dpi + 36) / 72);
    if (unit == "pc")
      return NonNegative((number * dpi + 3) / 6);
  }
  const std::uint32_t number = html::ReadUnsigned(text);
  if (htmlSizes && number >= 1 && number <= 7)
    return kHtmlFontSizes[number - 1];
  return NonNegative(number);
}
