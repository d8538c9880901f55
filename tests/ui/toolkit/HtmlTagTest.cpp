// What each tag does to the style in force, tag by tag.
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds tags one at a time, as a layout pass does, into a DC of its own.
class TagDrawer : public CHtmlDrawer {
public:
  TagDrawer()
  {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateCompatibleBitmap(m_dc, 8, 8);
    m_old = SelectObject(m_dc, m_bitmap);
    // The base class works on this handle, so it is set here, where no layout pass supplies one.
    m_hDC = m_dc;
  }
  ~TagDrawer() override
  {
    // GDI won't delete a bitmap that is still selected into a DC, so the old one goes back in
    // first.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    // Takes the drawer's last font with it; the drawer then deletes it.
    DeleteDC(m_dc);
  }
  const HtmlStyle& After(const std::string& tag)
  {
    HandleTag(tag);
    return CurrentStyle();
  }

private:
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
};

// Each step gives the style expected right after its tag, so the steps of a case build on one
// another.
TEST(HtmlTags, StyleTagsPushAndPopTheirOwnElement)
{
  struct Step {
    const char* tag;
    int weight;
    int italic;
    int underline;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // A second b goes from 800 to 900, while a second i turns italic off again. In "b end inside u"
  // the /b finds u innermost and changes nothing: weight 800 and the underline both stay. The
  // letters b-i+u read as bold on, italic off, underline on.
  const Case cases[] = {
      {"nested b", {{"b", 800, 0, 0}, {"b", 900, 0, 0}, {"/b", 800, 0, 0}, {"/b", 400, 0, 0}}},
      {"nested i", {{"i", 400, 1, 0}, {"i", 400, 0, 0}, {"/i", 400, 1, 0}, {"/i", 400, 0, 0}}},
      {"b end inside u", {{"b", 800, 0, 0}, {"u", 800, 0, 1}, {"/b", 800, 0, 1}}},
      {"em closes i", {{"i", 400, 1, 0}, {"/em", 400, 0, 0}}},
      {"names without case", {{" B ", 800, 0, 0}, {"/b", 400, 0, 0}}},
      {"font style letters", {{"font style=b-i+u", 700, 0, 1}, {"/font", 400, 0, 0}}},
      {"font weight", {{"font weight=bolder", 900, 0, 0}}},
  };
  for (const Case& c : cases) {
    // A new drawer for each case, since some cases leave tags open that would colour the next
    // one's styles.
    TagDrawer drawer;
    for (const Step& step : c.steps) {
      const HtmlStyle& style = drawer.After(step.tag);
      EXPECT_EQ(style.fontWeight, step.weight) << c.name << ": " << step.tag;
      EXPECT_EQ(style.italic, step.italic) << c.name << ": " << step.tag;
      EXPECT_EQ(style.underline, step.underline) << c.name << ": " << step.tag;
    }
  }
}

TEST(HtmlTags, FontSpanAndLinkAttributes)
{
  TagDrawer drawer;
  // Of two color attributes the last wins, and the face comes back in lower case without its
  // quotes.
  HtmlStyle style = drawer.After("font face=\"Courier New\" size=+2 color=red color=blue");
  EXPECT_EQ(style.fontFace, "courier new");
  EXPECT_EQ(style.fontSize, 10);
  EXPECT_EQ(style.textColor, RGB(0, 0, 255));
  // Blanks around the equals sign are accepted. The single-quoted red does not take effect, so the
  // blue of the enclosing font still holds.
  style = drawer.After("font size = 5 color='red'");
  EXPECT_EQ(style.fontSize, 18);
  EXPECT_EQ(style.textColor, RGB(0, 0, 255));
  style = drawer.After("font bkgnd=yellow");
  EXPECT_EQ(style.bkMode, 2);
  EXPECT_EQ(style.bkColor, RGB(255, 255, 0));
  // An empty face replaces the inherited "courier new" instead of keeping it.
  style = drawer.After("font bkgnd=transparent face=");
  EXPECT_EQ(style.bkMode, 1);
  EXPECT_EQ(style.fontFace, "");

  TagDrawer spans;
  style = spans.After("span class=cpp-comment");
  EXPECT_EQ(style.textColor, RGB(0, 128, 0));
  EXPECT_EQ(style.italic, 1);
  // A span without a class pushes nothing, yet its end pops the outer one.
  style = spans.After("span");
  EXPECT_EQ(style.textColor, RGB(0, 128, 0));
  style = spans.After("/span");
  EXPECT_EQ(style.textColor, RGB(0, 0, 0));
  EXPECT_EQ(style.italic, 0);

  TagDrawer links;
  style = links.After("A HREF=Http://X.org/A");
  EXPECT_EQ(style.linkKind, 1);
  EXPECT_EQ(style.linkTarget, "Http://X.org/A") << "an address keeps its letters as written";
  EXPECT_EQ(style.underline, 1);
  EXPECT_EQ(style.textColor, RGB(0, 0, 255));
  style = links.After("/a");
  EXPECT_EQ(style.linkKind, 0);
  // Without an href the link is of kind 2, against 1 with a target and 0 outside a link.
  style = links.After("a");
  EXPECT_EQ(style.linkKind, 2);
  EXPECT_EQ(style.linkTarget, "");

  TagDrawer align;
  EXPECT_EQ(align.After("center").hAlign, 1);
  EXPECT_EQ(align.After("middle").vAlign, 1);
  // This closes middle under another name, which leaves center innermost for the /center that
  // follows.
  EXPECT_EQ(align.After("/vcenter").vAlign, 3);
  EXPECT_EQ(align.After("/center").hAlign, 0);
  EXPECT_EQ(align.After("sub").vAlign, 2);
  EXPECT_EQ(align.After("h1").fontSize, 21);
}

} // namespace
