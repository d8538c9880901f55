// The web page view's page: a litehtml document, and the container through
// which litehtml measures and draws it with our GDI. The page is the
// program's own text: nothing is fetched, so images, linked style sheets and
// @import are not loaded (an img takes no room).
//
// Fonts come from the first family of a CSS font list, the generic ones as
// the DejaVu families; text is drawn transparently in its colour, and a font
// with a decoration draws its spaces too, so an underline runs on between
// words. Backgrounds and borders are solid fills with square corners. The
// engine's clip boxes go onto the DC's own stack (SaveDC, IntersectClipRect,
// RestoreDC).
//
// litehtml walks its element tree recursively, so a page nested deeper than
// kMaxNesting elements is shown empty rather than run out of stack.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <litehtml/litehtml.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class HtmlDocumentContainer final : public litehtml::document_container {
public:
  static constexpr int kMaxNesting = 512;

  HtmlDocumentContainer();
  ~HtmlDocumentContainer();
  HtmlDocumentContainer(const HtmlDocumentContainer&) = delete;
  HtmlDocumentContainer& operator=(const HtmlDocumentContainer&) = delete;

  // Replaces the page by `text`, up to its first NUL. A text nested too deep,
  // or one the engine fails on, gives an empty page.
  void Load(const char* text);
  void Unload();
  bool Loaded() const { return document_ != nullptr; }

  // Lays the page out for a client area of that size; the page's size, at
  // least the client area's width.
  SIZE Layout(int width, int height);
  // Draws what of the page lies in `area` (page coordinates) at its place in
  // the DC's logical coordinates; the DC's state is as it was afterwards.
  void Draw(HDC dc, const RECT& area);

  // The pointer in page coordinates, and in the client area. Each answers
  // whether the page looks different now (:hover, :active).
  bool MouseMove(POINT page, POINT client);
  bool MouseLeave();
  bool ButtonDown(POINT page, POINT client);
  bool ButtonUp(POINT page, POINT client);
  // Whether the page asks for the hand over the point the pointer was at.
  bool WantsHand() const { return cursor_ == "pointer"; }
  // The address of the link a button release clicked, handed out once.
  std::optional<std::string> TakeClickedLink();

  // How deeply elements nest in the tree the parser builds from `text`
  // (html counting 1), measured without recursion.
  static int NestingDepth(const char* text, std::size_t length);

  // litehtml's side.
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* metrics) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color colour, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseUrl, bool redrawOnReady) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseUrl, litehtml::size& size) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& background) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t* caption) override;
  void set_base_url(const litehtml::tchar_t* baseUrl) override;
  void link(const std::shared_ptr<litehtml::document>& document, const litehtml::element::ptr& element) override;
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& element) override;
  void set_cursor(const litehtml::tchar_t* cursor) override;
  void transform_text(litehtml::tstring& text, litehtml::text_transform transform) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseUrl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool validX,
                bool validY) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tagName,
                                                    const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& document) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
  struct FontInfo {
    bool overline = false;
  };

  // Selects `font` into the measuring DC unless it is there already.
  void Measure(HFONT font);
  void FillBox(HDC dc, int x, int y, int width, int height, litehtml::web_color colour);
  void SetPage(const char* text);

  std::shared_ptr<litehtml::document> document_;
  std::unordered_map<HFONT, FontInfo> fonts_;
  HDC measuring_ = nullptr;
  HGDIOBJ measuringFont_ = nullptr;
  HFONT measured_ = nullptr;
  // The DC being drawn into and the SaveDC levels of the clips set on it.
  HDC drawing_ = nullptr;
  RECT area_{};
  std::vector<int> clips_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  std::string cursor_;
  std::optional<std::string> clicked_;
};
