/*
 * Turns one markup tag into a change of the drawer's style or position. HandleTag lower-cases the
 * tag, reads its name and takes one of two ways. A style tag pushes the current style, alters
 * m_style and applies it to the device context, and its closing tag pops. The remaining tags lay
 * out a rule, a line break, a tab, an image or a resource string straight away at m_x. LayoutRule
 * serves two passes: with m_measuring set it adds to the line's figures, otherwise it draws from
 * them.
 */
#include "platform/base/Resources.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/SystemMetrics.h"
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/HtmlText.h"

#include <algorithm>

namespace {

// Tags with no effect of their own in code: HandleTag pushes the style and applies the style sheet
// rule of the same name.
constexpr const char* kRuleTags[] = {"body", "h1", "h2", "h3", "h4", "h5", "h6", "code",
                                     "pre", "big", "small", "sub", "sup"};

bool IsRuleTag(std::string_view name)
{
  return std::find(std::begin(kRuleTags), std::end(kRuleTags), name) != std::end(kRuleTags);
}

// The count of a `br` or `t` tag: the text after "=", 0 counting as 1.
int TagCount(const CHtmlDrawer& drawer, std::string_view tag)
{
  const size_t equals = tag.find('=');
  if (equals == std::string_view::npos)
    return 1;
  std::string_view value = tag.substr(equals + 1);
  // The count ends at the first blank, so "br=3 x" gives "3" and three line ends.
  const size_t blank = value.find_first_of(" \t\r\n");
  if (blank != std::string_view::npos)
    value = value.substr(0, blank);
  return std::max(1, drawer.ParseLength(value, 1, false));
}

// Each letter adds one flag and unknown letters are ignored, so "gs" gives grey plus a shadow. The
// "s" counts only if `shadows` is set, and `soft` picks which of the two shadow flags it adds.
int EffectLetters(std::string_view letters, bool shadows, bool soft)
{
  int flags = 0;
  for (char c : letters) {
    if (c == 'g')
      flags |= kHtmlEffectGrey;
    else if (c == 'd')
      flags |= kHtmlEffectDarker;
    else if (c == 'l')
      flags |= kHtmlEffectLighter;
    else if (c == 's' && shadows)
      flags |= soft ? kHtmlEffectSoftShadow : kHtmlEffectHardShadow;
  }
  return flags;
}

} // namespace

void CHtmlDrawer::HandleTag(std::string_view originalTag)
{
  // Names and values arrive in lower case; file names keep theirs.
  const std::string lower = html::ToLower(originalTag);
  // A view into `lower`, which therefore has to live as long as `tag` is used.
  const std::string_view tag(lower);
  m_style.elementName.clear();
  size_t pos = 0;
  std::string name;
  // A bare line feed or tab in the text arrives as a tag of its own. It has no "=", so TagCount
  // gives 1 for it.
  if (tag == "\n" || tag == "\t") {
    name = tag == "\n" ? "br" : "t";
  } else {
    name = ReadTagName(tag, pos);
  }
  if (name.empty())
    return;
  const bool end = name[0] == '/';
  if (end)
    name.erase(0, 1);

  // Style tags: the element name, then a push on opening or a matching pop
  // on closing.
  std::string element;
  // Synonyms share one element name: "i" and "em" both become "italic". A name that matches
  // nothing here leaves `element` empty and goes on to the layout tags below.
  if (name == "b")
    element = "bold";
  else if (name == "i" || name == "em")
    element = "italic";
  else if (name == "u")
    element = "underline";
  else if (name == "s" || name == "strike")
    element = "strikeout";
  else if (name == "font")
    element = "font";
  else if (name == "left" || name == "center" || name == "right" || name == "baseline" || name == "top" ||
           name == "bottom")
    element = name;
  else if (name == "middle" || name == "vcenter")
    element = "vcenter";
  else if (name == "a")
    element = "link";
  else if (name == "span")
    element = "span";
  else if (IsRuleTag(name))
    element = name;

  if (!element.empty()) {
    m_style.elementName = element;
    if (end) {
      // The device context is touched only when the pop reports success.
      if (PushStyle(1))
        ApplyStyleToDc();
      return;
    }
    // A span counts only if "class" is its first attribute. That is checked before the push, so a
    // refused span leaves the style stack as it was.
    if (name == "span") {
      const std::string attribute = ReadAttributeName(tag, pos);
      if (attribute != "class") {
        m_style.elementName.clear();
        return;
      }
      const std::string value = ReadAttributeValue(tag, pos, '=', " ");
      PushStyle(0);
      m_style.elementName = element;
      // Class "note" looks up the rule ".note".
      ApplyRule("." + value, m_style);
      ApplyStyleToDc();
      return;
    }
    PushStyle(0);
    m_style.elementName = element;
    if (name == "b") {
      // Bold doubles the weight up to 900: 400 becomes 800, and a second "b" inside it gives 900.
      // The product is formed in 64 bits so that a huge weight cannot overflow before the clamp.
      m_style.fontWeight = std::min(900, html::ClampToInt(std::int64_t{m_style.fontWeight} * 2));
    } else if (element == "italic") {
      // Italic, underline and strikeout toggle, so italic inside italic is upright again.
      m_style.italic = !m_style.italic;
    } else if (name == "u") {
      m_style.underline = !m_style.underline;
    } else if (element == "strikeout") {
      m_style.strikeout = !m_style.strikeout;
    } else if (name == "left" || name == "center" || name == "right") {
      m_style.hAlign = name == "left" ? 0 : name == "center" ? 1 : 2;
    } else if (name == "baseline" || name == "top" || name == "bottom" || element == "vcenter") {
      // Vertical codes are 0 top, 1 centre, 2 bottom and 3 baseline; the horizontal ones above are
      // 0 left, 1 centre and 2 right.
      m_style.vAlign = name == "baseline" ? 3 : name == "top" ? 0 : name == "bottom" ? 2 : 1;
    } else if (name == "font") {
      while (pos < tag.size()) {
        const std::string attribute = ReadAttributeName(tag, pos);
        if (attribute.empty())
          break;
        const std::string value = ReadAttributeValue(tag, pos, '=', " ");
        if (attribute == "face") {
          m_style.fontFace = value;
        } else if (attribute == "size") {
          m_style.fontSize = ParseLength(value, m_style.fontSize, true);
        } else if (attribute == "color") {
          m_style.textColor = ParseColor(value, m_style.textColor);
        } else if (attribute == "weight") {
          // The weight goes through the style sheet's own parser, so it is read just as a
          // font-weight declaration is.
          ParseDeclarations("font-weight:" + value, m_style);
        } else if (attribute == "style") {
          // A sign governs the next known letter only, after which the sense is "on" again. "b-iu"
          // sets bold, clears italic and sets underline. An unknown letter is skipped without
          // using up the sign.
          bool set = true;
          for (char c : value) {
            if (c == '-' || c == '+') {
              set = c == '+';
              continue;
            }
            if (c == 'b')
              m_style.fontWeight = set ? 700 : 400;
            else if (c == 'i')
              m_style.italic = set;
            else if (c == 'o')
              m_style.overline = set;
            else if (c == 's')
              m_style.strikeout = set;
            else if (c == 'u')
              m_style.underline = set;
            else
              continue;
            set = true;
          }
        } else if (attribute == "bkgnd") {
          if (value == "transparent") {
            // 1 and 2 are GDI's TRANSPARENT and OPAQUE background modes.
            m_style.bkMode = 1;
          } else {
            m_style.bkMode = 2;
            m_style.bkColor = ParseColor(value, m_style.bkColor);
          }
        }
      }
    } else if (name == "a") {
      // A link with neither "href" nor "msg" stays kind 2 with an empty target. Clearing the
      // target keeps an enclosing link's address from carrying over. If both attributes are given,
      // the later one wins.
      m_style.linkKind = 2;
      m_style.linkTarget.clear();
      while (pos < tag.size()) {
        const std::string attribute = ReadAttributeName(tag, pos);
        if (attribute.empty())
          break;
        // An address is a file name or a URL: its letters keep their case,
        // as a file name's do.
        size_t originalPos = pos;
        std::string value = ReadAttributeValue(tag, pos, '=', " ");
        if (attribute == "href") {
          m_style.linkKind = 1;
          // The value is read a second time from the original tag at the same offset. This works
          // because ToLower changes letters in place and keeps the length.
          m_style.linkTarget = ReadAttributeValue(originalTag, originalPos, '=', " ");
        } else if (attribute == "msg") {
          m_style.linkKind = 2;
          m_style.linkTarget = std::move(value);
        }
      }
      // Links are known by their order of opening, which is compared with m_hoveredLink to choose
      // the rule. The counter stops at INT_MAX instead of overflowing.
      m_linkCounter = m_linkCounter == INT_MAX ? INT_MAX : m_linkCounter + 1;
      ApplyRule(m_linkCounter == m_hoveredLink ? "a:hover" : "a:link", m_style);
    } else {
      ApplyRule(name, m_style);
    }
    ApplyStyleToDc();
    return;
  }

  if (name == "hr") {
    LayoutRule(tag.substr(pos));
  } else if (name == "br") {
    EndLine(TagCount(*this, tag));
  } else if (name == "t") {
    // Tab stops lie 32 apart, counted from the left of the area. From distance 40, "t=2" first
    // completes the started stop (remainder 8, so 24 on, to 64) and then adds one whole stop,
    // ending at 96.
    std::int64_t count = TagCount(*this, tag);
    const std::int64_t distance = m_x - m_area.left;
    // The second modulo keeps the remainder non-negative left of the area: distance -10 gives 22,
    // so the step is 10 and ends at 0.
    const std::int64_t remainder = ((distance % 32) + 32) % 32;
    if (remainder != 0) {
      m_x += 32 - remainder;
      --count;
    }
    m_x = std::clamp<std::int64_t>(m_x + 32 * count, INT_MIN, INT_MAX);
  } else if (name == "bmp" || name == "png" || name == "icon" || name == "ilst") {
    // Both views are cut at the same offset, so positions in one remain valid in the other.
    LayoutImage(name, tag.substr(pos), originalTag.substr(pos));
  } else if (name == "string") {
    int id = 0;
    while (pos < tag.size()) {
      const std::string attribute = ReadAttributeName(tag, pos);
      if (attribute.empty())
        break;
      const std::string value = ReadAttributeValue(tag, pos, '=', " ");
      if (attribute == "idres" || attribute == "iddll")
        id = ParseLength(value, id, false);
    }
    CString text;
    // Resource identifiers are 16-bit, so an id outside 1 to 0xFFFF lays out nothing, as does an
    // empty or unavailable string.
    if (id > 0 && id <= 0xFFFF && text.LoadString(static_cast<UINT>(id)) && !text.IsEmpty())
      LayoutText(text.str(), false);
  }
}

void CHtmlDrawer::LayoutRule(std::string_view tag)
{
  // The "hr" rule works on a copy, of which only the text colour is used; the current style stays
  // unchanged. A "color" attribute then overrides that colour.
  HtmlStyle ruleStyle = m_style;
  ApplyRule("hr", ruleStyle);
  COLORREF color = ruleStyle.textColor;
  std::string width = "100%";
  int thickness = 1;
  size_t pos = 0;
  while (pos < tag.size()) {
    const std::string attribute = ReadAttributeName(tag, pos);
    if (attribute.empty())
      break;
    std::string value = ReadAttributeValue(tag, pos, '=', " ");
    if (attribute == "width")
      width = std::move(value);
    else if (attribute == "size")
      thickness = ParseLength(value, 1, false);
    else if (attribute == "color")
      color = ParseColor(value, color);
  }
  const bool percent = !width.empty() && width.back() == '%';
  // A negative percentage counts as 0.
  const int percentage = percent ? std::max(0, html::ReadSignedDecimal(width.substr(0, width.size() - 1))) : 0;
  const std::int64_t areaWidth = std::int64_t{m_area.right} - m_area.left;
  // While measuring, a percentage width adds nothing to m_x and is only summed in
  // m_line.percentage. A width in pixels moves m_x in both passes.
  std::int64_t pixels = percent ? 0 : ParseLength(width, 0, false);
  if (m_measuring) {
    m_line.percentage = html::ClampToInt(std::int64_t{m_line.percentage} + percentage);
    // The line grows to the thickness plus 8 if it is lower than that: a rule 3 thick needs 11.
    m_line.height = html::ClampToInt(std::max<std::int64_t>(m_line.height, std::int64_t{thickness} + 8));
    m_line.alignment = m_style.hAlign;
  } else {
    // For example, "50%" of an area 400 wide is 200. The 64-bit area width keeps the product from
    // overflowing.
    if (percent)
      pixels = (areaWidth * percentage) / 100;
    // The rule runs through the middle of the line's height.
    const int y = html::ClampToInt(m_y + m_line.height / 2);
    m_painter.DrawLine(m_hDC, html::ClampToInt(m_x), y, html::ClampToInt(m_x + pixels), y, color, 1, thickness);
  }
  m_x = std::clamp<std::int64_t>(m_x + pixels, INT_MIN, INT_MAX);
}

// Fills `image` from the tag's attributes; fields whose attribute is absent keep the values the
// caller put there. `tag` and `original` must be the same text apart from letter case, because
// offsets found in one are used in the other.
void CHtmlDrawer::ParseImageAttributes(std::string_view tag, std::string_view original,
                                       HtmlImageAttributes& image) const
{
  size_t pos = 0;
  while (pos < tag.size()) {
    const std::string attribute = ReadAttributeName(tag, pos);
    if (attribute.empty())
      break;
    const size_t valueStart = pos;
    std::string value = ReadAttributeValue(tag, pos, '=', " ");
    if (attribute == "file") {
      size_t again = valueStart;
      image.file = ReadAttributeValue(original, again, '=', " ");
    } else if (attribute == "srcdll") {
      image.srcdll = std::move(value);
    } else if (attribute == "mask") {
      image.mask = true;
      image.maskColor = ParseColor(value, image.maskColor);
    } else if (attribute == "style") {
      image.effects = EffectLetters(value, m_shadowDx != 0 || m_shadowDy != 0, m_softShadow);
      // "style" sets the hot effects too, so a "hotstyle" takes effect only when it comes after
      // "style".
      image.hotEffects = image.effects;
    } else if (attribute == "hotstyle") {
      image.hotEffects = EffectLetters(value, m_shadowDx != 0 || m_shadowDy != 0, m_softShadow);
    } else if (attribute == "width") {
      image.width = value.empty() ? image.width : value;
    } else if (attribute == "height") {
      image.height = value.empty() ? image.height : value;
    } else if (attribute == "index") {
      image.index = ParseLength(value, image.index, false);
    } else if (attribute == "idres") {
      image.idres = ParseLength(value, image.idres, false);
    } else if (attribute == "iddll") {
      image.iddll = ParseLength(value, image.iddll, false);
    } else if (attribute == "handle") {
      image.handle = ParseLength(value, image.handle, false);
    } else if (attribute == "cx") {
      image.cx = ParseLength(value, image.cx, false);
    } else if (attribute == "cy") {
      image.cy = ParseLength(value, image.cy, false);
    }
  }
}
