/*
 * Turns HTML text into a litehtml document and serves as the surface through which litehtml
 * measures and paints it with GDI. Load parses a page, Layout fits it to a width, and Draw then
 * paints it; the engine calls back into the container for fonts, text, boxes and clips. Draw
 * leaves its DC and area in members for those callbacks. Mouse calls run the other way: the
 * engine's callbacks leave a cursor name or a clicked address behind, which the caller picks up
 * afterwards. Fonts belong to the document but are deleted through this container, so the document
 * has to go before the measuring DC.
 */
#include "platform/afx/HtmlDocumentContainer.h"

#include "platform/gdi/Fonts.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/ObjectTable.h"
#include "platform/win/SystemMetrics.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// What every page starts from: block elements, headings, lists, tables,
// links, a few inline styles, line breaks, preformatted text and rules; the
// parts of a page that are not shown are hidden, and so are images, which
// are never loaded. A line break is a box as wide as its line, so that two
// in a row leave an empty line and one at a block's end none.
constexpr char kUserAgentStyle[] = R"css(
html, body, address, article, aside, blockquote, center, dd, div, dl, dt, fieldset, figure, footer, form,
h1, h2, h3, h4, h5, h6, header, hr, nav, ol, p, pre, section, ul { display: block; }
head, style, script, title, meta, link, base, img { display: none; }
body { margin: 8px; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { margin: 1.33em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: 0.67em; margin: 2.33em 0; font-weight: bold; }
p, dl, pre, ul, ol { margin: 1em 0; }
blockquote { margin: 1em 40px; }
dd { margin-left: 40px; }
li { display: list-item; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ul ul ul, ol ul ul { list-style-type: square; }
ul ul, ul ol, ol ol, ol ul { margin-top: 0; margin-bottom: 0; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
table[border] { border-color: #a0a0a0; }
table[border] td, table[border] th { border: 1px solid #a0a0a0; }
b, strong { font-weight: bold; }
i, em { font-style: italic; }
u { text-decoration: underline; }
center { text-align: center; }
a { color: #0000ee; text-decoration: underline; cursor: pointer; }
pre { white-space: pre; font-family: monospace; }
br { display: inline-block; width: 100%; }
hr { border-top: 1px solid #a0a0a0; margin: 0.5em 0; }
)css";

// One context with the built-in style sheet parsed once, on first use, and shared by every
// container. Documents are handed its address, which static lifetime keeps valid for as long as
// they need it.
litehtml::context& UserAgentContext()
{
  static litehtml::context context = [] {
    litehtml::context made;
    made.load_master_stylesheet(kUserAgentStyle);
    return made;
  }();
  return context;
}

COLORREF ColourOf(const litehtml::web_color& colour)
{
  return RGB(colour.red, colour.green, colour.blue);
}

// The first family of a CSS font list, without quotes, the generic families
// as the DejaVu faces that stand for them.
void FirstFamily(const char* list, char (&face)[LF_FACESIZE])
{
  std::string family;
  if (list) {
    const char* end = std::strchr(list, ',');
    family.assign(list, end ? static_cast<std::size_t>(end - list) : std::strlen(list));
  }
  const auto trimmed = [](unsigned char c) { return std::isspace(c) || c == '"' || c == '\''; };
  while (!family.empty() && trimmed(static_cast<unsigned char>(family.back())))
    family.pop_back();
  std::size_t first = 0;
  while (first < family.size() && trimmed(static_cast<unsigned char>(family[first])))
    ++first;
  family.erase(0, first);
  // Only the comparison ignores case; a family that is not generic keeps its own spelling. A null
  // or empty list ends as an empty face name.
  std::string lower = family;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "serif")
    family = "DejaVu Serif";
  else if (lower == "sans-serif")
    family = "DejaVu Sans";
  else if (lower == "monospace")
    family = "DejaVu Sans Mono";
  // Cut to the face name's room, never inside a UTF-8 character.
  std::size_t length = std::min<std::size_t>(family.size(), LF_FACESIZE - 1);
  // With room for 31 bytes, a 33-byte name ending in a three-byte character is first cut at 31,
  // where the next byte is a continuation byte; stepping back to 30 reaches the character's lead
  // byte and drops the character whole. A name that fits has length equal to its size and skips
  // the loop, so no byte past its end is read.
  while (length > 0 && length < family.size() && (static_cast<unsigned char>(family[length]) & 0xC0) == 0x80)
    --length;
  std::memcpy(face, family.data(), length);
  face[length] = '\0';
}

// The colours and names a body attribute may carry into a style rule: no
// character that could end the rule or start another.
bool PlainValue(const std::string& value)
{
  // "#ff8800" and "red" pass; "rgb(1,2,3)" does not, because of its brackets and commas, and its
  // attribute is then ignored.
  return !value.empty() && value.size() <= 32 &&
         std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) || c == '#'; });
}

// Runs a call into the engine and turns a standard exception into false, so that none reaches the
// window code. False can thus mean either "no" or "failed"; a caller that must tell them apart, as
// Layout does, has its call return true.
template <class F> bool Guarded(F&& call)
{
  try {
    return call();
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace

HtmlDocumentContainer::HtmlDocumentContainer()
{
  measuring_ = CreateCompatibleDC(nullptr);
  // The font a new DC starts with is kept so that Measure can put it back when the page's font has
  // to leave the DC.
  if (measuring_)
    measuringFont_ = GetCurrentObject(measuring_, OBJ_FONT);
}

HtmlDocumentContainer::~HtmlDocumentContainer()
{
  // The document gives its fonts back through this container.
  Unload();
  // Only after Unload: giving the fonts back may still select one out of this DC.
  if (measuring_)
    DeleteDC(measuring_);
}

int HtmlDocumentContainer::NestingDepth(const char* text, std::size_t length)
{
  // Each parse error keeps a copy of the open elements, so a deep page
  // left open would cost the square of its depth: the depth needs none.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, text, length);
  if (!output)
    return 0;
  int deepest = 0;
  // An explicit stack takes the place of recursion, so the depth of the text cannot exhaust the
  // call stack. "<p><b>x</b></p>" gives html 1, body 2, p 3 and b 4, so the answer is 4; the text
  // node does not count.
  std::vector<std::pair<const GumboNode*, int>> pending{{output->root, 1}};
  while (!pending.empty()) {
    // Copied out, not referenced: pop_back ends the entry's life, and emplace_back below may move
    // the vector.
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      // Text and comment nodes keep other data in the same union, so only these two kinds may be
      // read as elements when popped.
      if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
        pending.emplace_back(child, depth + 1);
    }
  }
  // The nodes belong to the output, so it can go only once the walk is over.
  gumbo_destroy_output(&options, output);
  return deepest;
}

void HtmlDocumentContainer::SetPage(const char* text)
{
  // Parsing already calls back into this container, for create_element and create_font among
  // others, so the measuring DC must exist by now. The document keeps the pointer to this
  // container for its later callbacks and for returning its fonts.
  document_ = litehtml::document::createFromString(text, this, &UserAgentContext());
}

void HtmlDocumentContainer::Load(const char* text)
{
  // The old page goes first, with its fonts, cursor and any click not yet taken, so nothing of it
  // can be mistaken for the new page's.
  Unload();
  const char* page = text ? text : "";
  // Checked before litehtml sees the text, since running out of stack is no exception that could
  // be caught below. A depth of 512 still loads; 513 gives the empty page.
  if (NestingDepth(page, std::strlen(page)) > kMaxNesting)
    page = "";
  try {
    SetPage(page);
  } catch (const std::exception&) {
    // What the engine cannot take shows as an empty page.
    document_.reset();
    // The empty page may fail as well, for instance when memory is short; then there is no
    // document and Loaded() answers false.
    try {
      SetPage("");
    } catch (const std::exception&) {
      document_.reset();
    }
  }
}

void HtmlDocumentContainer::Unload()
{
  document_.reset();
  cursor_.clear();
  clicked_.reset();
}

SIZE HtmlDocumentContainer::Layout(int width, int height)
{
  // Stored before anything else because the engine asks for them during render, through
  // get_client_rect and get_media_features. They are kept without a document too. Negative sizes
  // count as 0.
  clientWidth_ = std::max(width, 0);
  clientHeight_ = std::max(height, 0);
  if (!document_)
    return SIZE{0, 0};
  if (!Guarded([&] {
        document_->render(clientWidth_);
        return true;
      }))
    return SIZE{0, 0};
  // In a client area 300 wide, a page needing 420 answers 420 and one needing 200 answers 300. The
  // height is the page's own and may be less than the client area's.
  return SIZE{std::max(document_->width(), clientWidth_), std::max(document_->height(), 0)};
}

void HtmlDocumentContainer::Draw(HDC dc, const RECT& area)
{
  if (!document_)
    return;
  const int level = SaveDC(dc);
  // Without a saved state the DC could not be put back afterwards, so nothing is drawn.
  if (!level)
    return;
  // draw_background reads area_ for the root, and set_clip and del_clip work on drawing_; both
  // must be set before the engine draws.
  drawing_ = dc;
  area_ = area;
  clips_.clear();
  // litehtml takes a corner and a size where RECT has two corners: 10, 20, 110, 70 becomes 10, 20
  // with width 100 and height 50.
  const litehtml::position clip(area.left, area.top, area.right - area.left, area.bottom - area.top);
  Guarded([&] {
    document_->draw(reinterpret_cast<litehtml::uint_ptr>(dc), 0, 0, &clip);
    return true;
  });
  // Reached after a failed draw too, since Guarded swallows the exception; a clip callback outside
  // Draw then finds no DC to touch.
  drawing_ = nullptr;
  clips_.clear();
  // Also drops whatever clips the engine left set.
  RestoreDC(dc, level);
}

bool HtmlDocumentContainer::MouseMove(POINT page, POINT client)
{
  // The local copy holds the document until the call returns, whatever happens to document_
  // meanwhile. The engine puts the boxes that changed into `boxes`, but the caller is told only
  // whether to redraw. The cursor for WantsHand is updated during this call, through set_cursor.
  const auto document = document_;
  litehtml::position::vector boxes;
  return document && Guarded([&] { return document->on_mouse_over(page.x, page.y, client.x, client.y, boxes); });
}

bool HtmlDocumentContainer::MouseLeave()
{
  const auto document = document_;
  litehtml::position::vector boxes;
  // Cleared here and not left to the engine, so the hand goes away even with no document or when
  // the call below fails.
  cursor_.clear();
  return document && Guarded([&] { return document->on_mouse_leave(boxes); });
}

bool HtmlDocumentContainer::ButtonDown(POINT page, POINT client)
{
  const auto document = document_;
  litehtml::position::vector boxes;
  return document && Guarded([&] { return document->on_lbutton_down(page.x, page.y, client.x, client.y, boxes); });
}

// A click on a link reaches on_anchor_click inside this call, which only notes the address. The
// caller takes it with TakeClickedLink after this returns, when the engine is no longer at work
// and the page may be replaced.
bool HtmlDocumentContainer::ButtonUp(POINT page, POINT client)
{
  const auto document = document_;
  litehtml::position::vector boxes;
  return document && Guarded([&] { return document->on_lbutton_up(page.x, page.y, client.x, client.y, boxes); });
}

std::optional<std::string> HtmlDocumentContainer::TakeClickedLink()
{
  // The exchange leaves nothing behind, so one click is answered once. A link with an empty
  // address gives an empty string, which is still a click; no click gives nullopt.
  return std::exchange(clicked_, std::nullopt);
}

void HtmlDocumentContainer::Measure(HFONT font)
{
  if (!measuring_ || font == measured_)
    return;
  // A null font means the DC's first font, which frees the page's font for deletion. measured_ has
  // to follow each selection, as it alone decides whether the next one can be skipped.
  SelectObject(measuring_, font ? static_cast<HGDIOBJ>(font) : measuringFont_);
  measured_ = font;
}

void HtmlDocumentContainer::FillBox(HDC dc, int x, int y, int width, int height, litehtml::web_color colour)
{
  // Alpha 0 is fully transparent and paints nothing; any other alpha paints solid, as a COLORREF
  // carries none.
  if (colour.alpha == 0 || width <= 0 || height <= 0)
    return;
  HBRUSH brush = CreateSolidBrush(ColourOf(colour));
  if (!brush)
    return;
  // FillRect leaves out the right and bottom edges: x 5 with width 3 covers columns 5 to 7.
  const RECT box{x, y, x + width, y + height};
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

litehtml::uint_ptr HtmlDocumentContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                                      litehtml::font_style italic, unsigned int decoration,
                                                      litehtml::font_metrics* metrics)
{
  LOGFONT logFont{};
  // A negative height asks for the size of the characters rather than of the whole line cell,
  // which is what a CSS font size means. The clamp keeps 0 out, which would ask GDI for its
  // default height.
  logFont.lfHeight = -std::clamp(size, 1, gdi::kMaxFontPixels);
  logFont.lfWeight = std::clamp(weight, 100, 900);
  logFont.lfItalic = italic == litehtml::fontStyleItalic;
  logFont.lfUnderline = (decoration & litehtml::font_decoration_underline) != 0;
  logFont.lfStrikeOut = (decoration & litehtml::font_decoration_linethrough) != 0;
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfQuality = CLEARTYPE_QUALITY;
  FirstFamily(faceName, logFont.lfFaceName);
  HFONT font = CreateFontIndirect(&logFont);
  if (!font)
    return 0;
  try {
    // LOGFONT has underline and strikeout but no overline, so that one is remembered per font for
    // draw_text to paint.
    fonts_[font] = FontInfo{(decoration & litehtml::font_decoration_overline) != 0};
  } catch (const std::bad_alloc&) {
    // The engine never learns of this font and so could not give it back; it is deleted here.
    DeleteObject(font);
    return 0;
  }
  Measure(font);
  TEXTMETRIC tm{};
  GetTextMetrics(measuring_, &tm);
  if (metrics) {
    metrics->ascent = tm.tmAscent;
    metrics->descent = tm.tmDescent;
    metrics->height = tm.tmHeight;
    // Half the ascent is the stand-by, so an ascent of 15 gives 7. Where the face has a glyph for
    // "x" that rises above the baseline, its real top replaces this.
    metrics->x_height = tm.tmAscent / 2;
    if (const auto object = gdi::Find<gdi::FontObject>(font); object && object->face) {
      if (const auto glyph = object->face->GlyphFor(U'x'); glyph && glyph->top > 0)
        metrics->x_height = glyph->top;
    }
    // Spaces carry the underline on between the words of a link.
    metrics->draw_spaces = decoration != litehtml::font_decoration_none;
  }
  return reinterpret_cast<litehtml::uint_ptr>(font);
}

void HtmlDocumentContainer::delete_font(litehtml::uint_ptr handle)
{
  HFONT font = reinterpret_cast<HFONT>(handle);
  if (!font)
    return;
  // The font must leave the measuring DC before it is deleted, since GDI refuses to delete a
  // selected one. It also resets measured_, so a later font that happens to get the same handle
  // value is not taken for one already selected.
  if (font == measured_)
    Measure(nullptr);
  fonts_.erase(font);
  DeleteObject(font);
}

int HtmlDocumentContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font)
{
  if (!text || !measuring_)
    return 0;
  // Text is measured in the measuring DC, not the one drawn into, so layout works with no window
  // DC at hand. Runs of words in one font cost a single selection.
  Measure(reinterpret_cast<HFONT>(font));
  SIZE size{};
  GetTextExtentPoint32(measuring_, text, static_cast<int>(std::strlen(text)), &size);
  return size.cx;
}

void HtmlDocumentContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                                      litehtml::web_color colour, const litehtml::position& pos)
{
  HDC dc = reinterpret_cast<HDC>(hdc);
  if (!text || colour.alpha == 0)
    return;
  // Neither the font nor the modes and colour below are put back here; the RestoreDC at the end of
  // Draw does that. This matters for the font, which could not be deleted while still selected.
  if (font)
    SelectObject(dc, reinterpret_cast<HFONT>(font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColourOf(colour));
  TextOut(dc, pos.x, pos.y, text, static_cast<int>(std::strlen(text)));
  const auto info = fonts_.find(reinterpret_cast<HFONT>(font));
  // The overline is a line one pixel high along the top of the text's box. A null font is not in
  // the map and so has none.
  if (info != fonts_.end() && info->second.overline)
    FillBox(dc, pos.x, pos.y, pos.width, 1, colour);
}

int HtmlDocumentContainer::pt_to_px(int pt) const
{
  // 96 pixels and 72 points to the inch, rounded to the nearest: 12pt gives 16, the default font
  // size below, and 10pt gives 13.
  return MulDiv(pt, 96, 72);
}

int HtmlDocumentContainer::get_default_font_size() const
{
  return 16;
}

const litehtml::tchar_t* HtmlDocumentContainer::get_default_font_name() const
{
  return "Times New Roman";
}

void HtmlDocumentContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
  HDC dc = reinterpret_cast<HDC>(hdc);
  const litehtml::position& at = marker.pos;
  if (marker.color.alpha == 0 || at.width <= 0 || at.height <= 0)
    return;
  switch (marker.marker_type) {
  case litehtml::list_style_type_square:
    FillBox(dc, at.x, at.y, at.width, at.height, marker.color);
    break;
  case litehtml::list_style_type_disc:
  case litehtml::list_style_type_circle: {
    // Numbered markers come as text; these two are round.
    HPEN pen = CreatePen(PS_SOLID, 1, ColourOf(marker.color));
    // A disc is filled in the marker's colour; a circle gets no brush of its own and takes the
    // null brush below, so the background shows through it.
    HBRUSH brush = marker.marker_type == litehtml::list_style_type_disc ? CreateSolidBrush(ColourOf(marker.color))
                                                                          : nullptr;
    HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : nullptr;
    HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    Ellipse(dc, at.x, at.y, at.x + at.width, at.y + at.height);
    // Our brush and pen must be out of the DC before they are deleted, or GDI would refuse and
    // they would leak.
    if (oldBrush)
      SelectObject(dc, oldBrush);
    if (oldPen)
      SelectObject(dc, oldPen);
    if (brush)
      DeleteObject(brush);
    if (pen)
      DeleteObject(pen);
    break;
  }
  default:
    break;
  }
}

void HtmlDocumentContainer::load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) {}

void HtmlDocumentContainer::get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& size)
{
  size.width = 0;
  size.height = 0;
}

void HtmlDocumentContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& background)
{
  HDC dc = reinterpret_cast<HDC>(hdc);
  // The root's background is the canvas's: it covers whatever part of the
  // view is drawn, not only the page's first screen.
  if (background.is_root) {
    FillBox(dc, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top, background.color);
    return;
  }
  const litehtml::position& box = background.clip_box;
  // Only the colour is painted, over the clipped box; a transparent one ends in FillBox without
  // drawing.
  FillBox(dc, box.x, box.y, box.width, box.height, background.color);
}

void HtmlDocumentContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                         const litehtml::position& pos, bool)
{
  HDC dc = reinterpret_cast<HDC>(hdc);
  const auto side = [&](const litehtml::border& border, int x, int y, int width, int height) {
    if (border.width > 0 && border.style != litehtml::border_style_none &&
        border.style != litehtml::border_style_hidden)
      FillBox(dc, x, y, width, height, border.color);
  };
  // The strips lie inside `pos`: with x 10, width 100 and a right border of 2, right() is 110 and
  // the strip starts at 108. Each runs the full length of its side, so they overlap at the
  // corners, where left and right, drawn last, show.
  side(borders.top, pos.x, pos.y, pos.width, borders.top.width);
  side(borders.bottom, pos.x, pos.bottom() - borders.bottom.width, pos.width, borders.bottom.width);
  side(borders.left, pos.x, pos.y, borders.left.width, pos.height);
  side(borders.right, pos.right() - borders.right.width, pos.y, borders.right.width, pos.height);
}

void HtmlDocumentContainer::set_caption(const litehtml::tchar_t*) {}

void HtmlDocumentContainer::set_base_url(const litehtml::tchar_t*) {}

void HtmlDocumentContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

void HtmlDocumentContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&)
{
  clicked_ = url ? url : "";
}

void HtmlDocumentContainer::set_cursor(const litehtml::tchar_t* cursor)
{
  cursor_ = cursor ? cursor : "";
}

void HtmlDocumentContainer::transform_text(litehtml::tstring& text, litehtml::text_transform transform)
{
  // ASCII letters only: the bytes of other characters stay as they are.
  const auto upper = [](char& c) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  };
  const auto lower = [](char& c) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  };
  switch (transform) {
  case litehtml::text_transform_uppercase:
    std::for_each(text.begin(), text.end(), upper);
    break;
  case litehtml::text_transform_lowercase:
    std::for_each(text.begin(), text.end(), lower);
    break;
  case litehtml::text_transform_capitalize:
    // Only the first byte is raised: "hello world" in one piece becomes "Hello world", and text
    // starting with a non-ASCII letter stays as it is.
    if (!text.empty())
      upper(text.front());
    break;
  default:
    break;
  }
}

void HtmlDocumentContainer::import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) {}

void HtmlDocumentContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool validX,
                                     bool validY)
{
  const int level = drawing_ ? SaveDC(drawing_) : 0;
  // Pushed even when it is 0, so that each del_clip takes off the entry of its own set_clip and
  // the nesting stays in step.
  clips_.push_back(level);
  if (!level)
    return;
  // A direction the engine leaves open is not clipped.
  constexpr int kFar = 1 << 30;
  // The call needs all four sides, so an open direction gets limits far outside any page; 1 << 30
  // still fits an int when negated. The new box is cut with the clip already set, so an inner clip
  // cannot widen an outer one.
  IntersectClipRect(drawing_, validX ? pos.x : -kFar, validY ? pos.y : -kFar, validX ? pos.right() : kFar,
                    validY ? pos.bottom() : kFar);
}

void HtmlDocumentContainer::del_clip()
{
  if (clips_.empty())
    return;
  const int level = clips_.back();
  clips_.pop_back();
  // Going back to the level saved before the clip removes it and brings back the outer one. Fonts
  // and colours selected since then go back too, which does no harm as draw_text sets its own each
  // time.
  if (drawing_ && level > 0)
    RestoreDC(drawing_, level);
}

void HtmlDocumentContainer::get_client_rect(litehtml::position& client) const
{
  client = litehtml::position(0, 0, clientWidth_, clientHeight_);
}

std::shared_ptr<litehtml::element> HtmlDocumentContainer::create_element(
    const litehtml::tchar_t* tagName, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& document)
{
  // Called for each element made, but only the body is of interest. The answer is null in every
  // case, which leaves making the element to litehtml; the style sheet added below is the whole
  // effect.
  if (!tagName || std::strcmp(tagName, "body") != 0 || !document)
    return nullptr;
  // litehtml ignores the body's colour attributes. They become rules here,
  // entered before the page's own style sheets are read (those are read
  // once every element is made), so that the page's rules win over them as
  // they would in a browser.
  static const struct {
    const char* attribute;
    const char* selector;
    const char* property;
  } hints[] = {
      {"bgcolor", "body", "background-color"}, {"text", "body", "color"},    {"link", "a:link", "color"},
      {"vlink", "a:visited", "color"},         {"alink", "a:active", "color"},
  };
  std::string rules;
  for (const auto& hint : hints) {
    const auto value = attributes.find(hint.attribute);
    // bgcolor="#ffffff" adds "body { background-color: #ffffff }". A value PlainValue turns down
    // is skipped by itself, and the other attributes still count.
    if (value != attributes.end() && PlainValue(value->second))
      rules += std::string(hint.selector) + " { " + hint.property + ": " + value->second + " }\n";
  }
  if (!rules.empty())
    document->add_stylesheet(rules.c_str(), "", "");
  return nullptr;
}

void HtmlDocumentContainer::get_media_features(litehtml::media_features& media) const
{
  media.type = litehtml::media_type_screen;
  // The page's media queries are judged by the client area of the last Layout, not by the screen.
  media.width = clientWidth_;
  media.height = clientHeight_;
  media.device_width = GetSystemMetrics(SM_CXSCREEN);
  media.device_height = GetSystemMetrics(SM_CYSCREEN);
  media.color = 8;
  media.color_index = 0;
  media.monochrome = 0;
  // The same 96 pixels to the inch that pt_to_px reckons with; the two should change together.
  media.resolution = 96;
}

void HtmlDocumentContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
  // A fixed answer with no region, whatever language the page itself declares.
  language = "en";
  culture.clear();
}
