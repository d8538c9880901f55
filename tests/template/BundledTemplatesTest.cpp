// The templates that ship beside the program: each loads without a message,
// and its script, run through the host over a made-up gallery of three
// pictures whose titles hold markup, quotes and "#", writes pages that link
// every thumbnail and picture, escape every title and name the charset. The
// galleries are also written under look/galleries/ to open in a browser.
// Each template's own percent-encoding of file names is run over every byte,
// and Filmstrip's pages grow with the number of pictures, not its square.
#include "imaging/pixel/LibraryTables.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "template/TemplateDescription.h"
#include "template/TemplateList.h"
#include "template/TemplateScriptHost.h"
#include "tests/TempFolder.h"
#include "tests/TemplateEscaped.h"
#include "tests/template/BundledGallery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bundled_gallery::Generate;
using bundled_gallery::Picture;
using bundled_gallery::ReadAll;
using test_support::TemplateEscaped;

struct TitledPicture {
  Picture picture;
  std::string escapedTitle;
};

const std::vector<TitledPicture>& MadeUpGallery()
{
  static const std::vector<TitledPicture> pictures = {
      {{"beach.jpg", "Sand & sea", 320, 240, 120, 90, 1690000000}, "Sand &amp; sea"},
      {{"hills.jpg", "<b>Hills</b> at dusk", 240, 320, 90, 120, 1700000000}, "&lt;b&gt;Hills&lt;/b&gt; at dusk"},
      {{"city.jpg", "\"Old\" town's #1", 320, 200, 120, 75, 1710000000}, "&quot;Old&quot; town&#39;s &#35;1"},
  };
  return pictures;
}

std::vector<Picture> PicturesOf(const std::vector<TitledPicture>& titled)
{
  std::vector<Picture> pictures;
  for (const TitledPicture& p : titled)
    pictures.push_back(p.picture);
  return pictures;
}

// Where the page's link with `id` goes, or empty when it has none.
std::string TargetOf(const std::string& page, const std::string& id)
{
  const std::string lead = "id=\"" + id + "\" href=\"";
  const std::size_t start = page.find(lead);
  if (start == std::string::npos)
    return {};
  const std::size_t end = page.find('"', start + lead.size());
  return page.substr(start + lead.size(), end - start - lead.size());
}

class BundledTemplatesTest : public bundled_gallery::TemplateRunTest {};

TEST_F(BundledTemplatesTest, EachLoadsAndWritesItsGallery)
{
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  ASSERT_EQ(list.GetCount(), 2);

  struct Expected {
    std::string name;
    std::size_t parameters;
    std::vector<std::string> pages;
    std::vector<std::string> copied;
    std::vector<std::string> picturePages;
    bool firstLinksIndex;
  };
  const Expected expected[] = {
      {"Classic",
       7,
       {"index.html", "image1.html", "image2.html", "image3.html"},
       {"print.css", "Misc/arrows.png", "favicon.png", "style.css"},
       {"image1.html", "image2.html", "image3.html"},
       true},
      {"Filmstrip",
       7,
       {"index.html", "view1.html", "view2.html", "view3.html"},
       {"filmstrip.css", "colours.css"},
       {"view1.html", "view2.html", "view3.html"},
       true},
  };
  for (int t = 0; t < list.GetCount(); ++t) {
    TemplateDescription& description = *list.GetTemplate(t);
    const Expected& e = expected[t];
    SCOPED_TRACE(e.name);
    ASSERT_EQ(description.GetName(), e.name);
    EXPECT_TRUE(description.GetScreenshot().HasPixels());
    EXPECT_EQ(description.GetParameters().size(), e.parameters);
    EXPECT_GE(description.GetCssCount(), 1);
    for (int c = 0; c < description.GetCssCount(); ++c)
      EXPECT_TRUE(description.GetCss(c)->screenshot.HasPixels());
    EXPECT_FALSE(description.GetFiles().empty());

    test_support::TempFolder folder("gallery");
    const fs::path look = fs::path(QUILLIX_LOOK_DIR) / "galleries" / e.name;
    std::error_code ignored;
    fs::remove_all(look, ignored);
    for (const fs::path& output : {folder.Path(), look}) {
      fs::create_directories(output);
      ASSERT_EQ(Generate(description, output, PicturesOf(MadeUpGallery())), 0u);
    }

    std::string all;
    for (const std::string& page : e.pages) {
      ASSERT_TRUE(fs::exists(folder.Path() / page)) << page;
      const std::string text = ReadAll(folder.Path() / page);
      EXPECT_NE(text.find("charset=iso-8859-1"), std::string::npos) << page;
      EXPECT_NE(text.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
                std::string::npos)
          << page;
      all += text;
    }
    std::size_t htmlFiles = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      htmlFiles += entry.path().extension() == ".html";
    EXPECT_EQ(htmlFiles, e.pages.size());
    for (const std::string& copied : e.copied)
      EXPECT_TRUE(fs::exists(folder.Path() / copied)) << copied;
    for (const std::string& directory : description.GetDirectories())
      EXPECT_TRUE(fs::is_directory(folder.Path() / directory)) << directory;
    for (const TitledPicture& t : MadeUpGallery()) {
      const Picture& p = t.picture;
      EXPECT_NE(all.find("src=\"Thumbs/" + p.name + "\""), std::string::npos) << p.name;
      EXPECT_NE(all.find("src=\"Images/" + p.name + "\""), std::string::npos) << p.name;
      EXPECT_NE(all.find(t.escapedTitle), std::string::npos) << p.title;
      EXPECT_EQ(all.find(p.title), std::string::npos) << p.title;
    }
    // Each picture page links its neighbours and the index, which the keys
    // follow.
    const std::vector<std::string>& pictures = e.picturePages;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::string page = ReadAll(folder.Path() / pictures[i]);
      SCOPED_TRACE(pictures[i]);
      EXPECT_EQ(TargetOf(page, "previous"), i > 0 ? pictures[i - 1] : "");
      EXPECT_EQ(TargetOf(page, "next"), i + 1 < pictures.size() ? pictures[i + 1] : "");
      EXPECT_EQ(TargetOf(page, "index"), i > 0 || e.firstLinksIndex ? "index.html" : "");
      EXPECT_NE(page.find("document.addEventListener(\"keydown\""), std::string::npos);
    }
  }
}

// A file name as a link must carry it (RFC 3986): the unreserved bytes and
// "/" as they are, every other byte as %XX in capitals.
std::string PercentEncoded(const std::string& text)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~' || b == '/') {
      out += c;
    } else {
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  return out;
}

// The text of the script's subroutine `name`, from "sub" to "end sub".
std::string SubroutineOf(const std::string& script, const std::string& name)
{
  const std::size_t start = script.find("sub " + name + "(");
  const std::size_t end = script.find("end sub", start);
  if (start == std::string::npos || end == std::string::npos)
    return {};
  return script.substr(start, end + 7 - start);
}

TEST_F(BundledTemplatesTest, EachPercentEncodesEveryByteOfAFileName)
{
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  ASSERT_EQ(list.GetCount(), 2);
  const struct {
    std::string name;
    std::string link;
  } known[] = {
      {"Party #2.jpg", "Party%20%232.jpg"},
      {"What?.jpg", "What%3F.jpg"},
      {"100%.jpg", "100%25.jpg"},
      {"Say \"hi\" & 'bye'.jpg", "Say%20%22hi%22%20%26%20%27bye%27.jpg"},
      {"<b>.jpg", "%3Cb%3E.jpg"},
      {"Images/Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
       "e.JPG",
       "Images/Cr%C3%A8me%20br%C3%BBl%C3%A9e.JPG"},
      {"a-b_c.d~e+f,g;h=i", "a-b_c.d~e%2Bf%2Cg%3Bh%3Di"},
  };
  std::vector<std::string> names;
  for (const auto& k : known)
    names.push_back(k.name);
  std::string everyByte;
  for (int b = 1; b < 256; ++b)
    everyByte += static_cast<char>(b);

  for (int t = 0; t < list.GetCount(); ++t) {
    TemplateDescription& description = *list.GetTemplate(t);
    SCOPED_TRACE(description.GetName());
    const std::string encode = SubroutineOf(ReadAll(description.GetScriptFile()), "url$");
    ASSERT_FALSE(encode.empty());

    // Each byte alone, all of them in one text, then the known names. A
    // script's text ends at its first NUL, so chr$(0) is the empty text.
    test_support::TempFolder folder("url");
    const std::string script = folder.File("encode.qxt");
    std::ofstream(script, std::ios::binary) << "<?qxb\n"
                                            << encode << "\n"
                                            << "for b = 0 to 255\n  print url$(chr$(b))\nnext b\n"
                                            << "print url$(every$)\n"
                                            << "for k = 1 to " << names.size() << "\n  print url$(known$(k))\nnext k\n"
                                            << "qxb?>\n";
    TemplateScriptHost host;
    host.InitScriptRun();
    host.SetStringVariable(everyByte, "every$");
    host.SetStringArrayVariable(names, "known$");
    ASSERT_EQ(host.AppendScriptFile(script).GetCode(), 0u);
    ASSERT_EQ(host.RunTemplateScript().GetCode(), 0u) << host.GetMessage() << " " << host.GetLineText();

    std::string expected = "\n";
    for (int b = 1; b < 256; ++b)
      expected += PercentEncoded(std::string(1, static_cast<char>(b))) + "\n";
    expected += PercentEncoded(everyByte) + "\n";
    for (const auto& k : known)
      expected += k.link + "\n";
    EXPECT_EQ(host.GetOutput(), expected);
  }
}

// Filmstrip's strip has a height of its own, whatever size the thumbnail
// files have: every thumbnail stands in it scaled down to that height (and
// to three times it in width), never up.
TEST_F(BundledTemplatesTest, FilmstripStripShowsThumbnailsAtItsOwnHeight)
{
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  TemplateDescription* filmstrip = nullptr;
  for (int t = 0; t < list.GetCount(); ++t)
    if (list.GetTemplate(t)->GetName() == "Filmstrip")
      filmstrip = list.GetTemplate(t);
  ASSERT_NE(filmstrip, nullptr);

  const struct {
    int width, height;
    const char* shown;
  } thumbs[] = {
      {120, 90, "width=\"120\" height=\"90\""},  {90, 120, "width=\"68\" height=\"90\""},
      {120, 75, "width=\"120\" height=\"75\""},  {800, 600, "width=\"120\" height=\"90\""},
      {600, 800, "width=\"68\" height=\"90\""},  {826, 620, "width=\"120\" height=\"90\""},
      {800, 200, "width=\"270\" height=\"68\""}, {40, 30, "width=\"40\" height=\"30\""},
  };
  std::vector<Picture> pictures;
  for (const auto& t : thumbs)
    pictures.push_back(
        {"p" + std::to_string(pictures.size() + 1) + ".jpg", "", 1600, 1200, t.width, t.height, 1690000000});
  test_support::TempFolder folder("filmstrip-strip");
  ASSERT_EQ(Generate(*filmstrip, folder.Path(), pictures, false), 0u);
  for (std::size_t page = 1; page <= pictures.size(); ++page) {
    const std::string text = ReadAll(folder.Path() / ("view" + std::to_string(page) + ".html"));
    EXPECT_NE(text.find("id=\"strip\" style=\"min-height: 94px\""), std::string::npos) << page;
    for (std::size_t i = 0; i < pictures.size(); ++i)
      EXPECT_NE(text.find("src=\"Thumbs/" + pictures[i].name + "\" " + thumbs[i].shown), std::string::npos)
          << page << " " << thumbs[i].shown;
  }
}

// `count` made-up pictures IMG_0001.jpg on, a minute apart, every third
// one upright.
std::vector<Picture> NumberedPictures(int count)
{
  std::vector<Picture> pictures;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
    const bool upright = i % 3 == 0;
    pictures.push_back(
        {name, "", upright ? 450 : 800, 600, upright ? 113 : 150, upright ? 150 : 113, 1700000000 + 60 * i});
  }
  return pictures;
}

struct PageTally {
  int pages = 0;
  std::uintmax_t bytes = 0;
};

// The HTML pages in `folder` whose names start with `prefix`, and their bytes.
PageTally TallyPages(const fs::path& folder, const std::string& prefix = "")
{
  PageTally tally;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".html" && name.rfind(prefix, 0) == 0) {
      ++tally.pages;
      tally.bytes += entry.file_size();
    }
  }
  return tally;
}

// The galleries of the growth tests: the larger has twice the pictures of
// the smaller, and both have enough for every page to list as many
// thumbnails or links as it ever does. Where the pages grow with the number
// of pictures, they cost the same bytes per picture in both (within 2 %);
// where they grow with its square, every byte a page spends on each picture
// adds forty to each page of the larger, so that a 30-byte link to every
// picture already puts it a quarter above.
constexpr int kSmallerGallery = 40;
constexpr int kLargerGallery = 2 * kSmallerGallery;
constexpr double kLinearGrowth = 1.1;

// Every picture page of Filmstrip shows a strip of its neighbours and every
// index page its own share of the thumbnails, so a gallery writes a bounded
// number of bytes per picture (its pages once listed every thumbnail on
// every page: 114 KB a picture for 1,000).
TEST_F(BundledTemplatesTest, FilmstripPagesGrowWithThePictureCount)
{
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  TemplateDescription* filmstrip = nullptr;
  for (int t = 0; t < list.GetCount(); ++t)
    if (list.GetTemplate(t)->GetName() == "Filmstrip")
      filmstrip = list.GetTemplate(t);
  ASSERT_NE(filmstrip, nullptr);

  constexpr std::uintmax_t kBytesPerPicture = 8000;
  double bytesPerPicture[2] = {};
  test_support::TempFolder smaller("filmstrip-smaller");
  test_support::TempFolder larger("filmstrip-larger");
  const std::pair<int, const test_support::TempFolder*> galleries[] = {{kSmallerGallery, &smaller},
                                                                       {kLargerGallery, &larger}};
  for (int g = 0; g < 2; ++g) {
    const auto [count, folder] = galleries[g];
    SCOPED_TRACE(count);
    ASSERT_EQ(Generate(*filmstrip, folder->Path(), NumberedPictures(count), false), 0u);
    const PageTally tally = TallyPages(folder->Path());
    // A page per picture and one per twenty thumbnails of the index.
    EXPECT_EQ(tally.pages, count + count / 20);
    EXPECT_LT(tally.bytes, kBytesPerPicture * count);
    bytesPerPicture[g] = static_cast<double>(tally.bytes) / count;
  }
  EXPECT_LT(bytesPerPicture[1], kLinearGrowth * bytesPerPicture[0]);

  // An index page lists its twenty thumbnails; a picture page the ten on
  // each side, or the first or last twenty-one near the ends.
  static_assert(kLargerGallery == 80, "the larger gallery's pages by name");
  const struct {
    const char* page;
    int first, last;
  } strips[] = {
      {"index.html", 1, 20}, {"index3.html", 41, 60}, {"view1.html", 1, 21},
      {"view2.html", 1, 21}, {"view40.html", 30, 50}, {"view75.html", 60, 80},
  };
  for (const auto& s : strips) {
    const std::string text = ReadAll(larger.Path() / s.page);
    std::vector<int> listed;
    for (std::size_t at = 0; (at = text.find("src=\"Thumbs/IMG_", at)) != std::string::npos; ++at)
      listed.push_back(std::atoi(text.c_str() + at + 16));
    std::vector<int> expected;
    for (int i = s.first; i <= s.last; ++i)
      expected.push_back(i);
    EXPECT_EQ(listed, expected) << s.page;
  }
}

// A gallery of no pictures, or of one, still writes its index page, with no
// link to a page that is not there.
TEST_F(BundledTemplatesTest, EachWritesGalleriesOfNoPictureAndOfOne)
{
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  ASSERT_EQ(list.GetCount(), 2);
  for (int t = 0; t < list.GetCount(); ++t) {
    TemplateDescription& description = *list.GetTemplate(t);
    for (std::size_t count : {0, 1}) {
      SCOPED_TRACE(description.GetName() + " " + std::to_string(count));
      std::vector<Picture> pictures = PicturesOf(MadeUpGallery());
      pictures.resize(count);
      test_support::TempFolder folder("gallery-small");
      ASSERT_EQ(Generate(description, folder.Path(), pictures, false), 0u);
      std::string all;
      for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".html")
          all += ReadAll(entry.path());
      EXPECT_NE(all.find("<title>My Photographs</title>"), std::string::npos);
      for (const char* id : {"previous", "next"})
        EXPECT_EQ(TargetOf(all, id), "") << id;
      EXPECT_EQ(all.find("beach.jpg") != std::string::npos, count == 1);
    }
  }
}

std::vector<TemplateDescription*> Bundled(TemplateList& list)
{
  EXPECT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  std::vector<TemplateDescription*> templates;
  for (int t = 0; t < list.GetCount(); ++t)
    templates.push_back(list.GetTemplate(t));
  EXPECT_EQ(templates.size(), 2u);
  return templates;
}

void SetParameter(TemplateDescription& description, const std::string& name, const std::string& value)
{
  TemplateParameter* parameter = description.GetParameter(name);
  ASSERT_NE(parameter, nullptr) << name;
  parameter->FromText(value);
}

std::vector<std::string> HtmlPages(const fs::path& folder)
{
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".html")
      pages.push_back(ReadAll(entry.path()));
  return pages;
}

// Titles, copyright lines and descriptions holding markup, control bytes,
// CR LF and lone CRs, and bytes that are no UTF-8, long enough to be
// escaped in halves four times over and handed to the script in two
// pieces: every page carries them escaped, no control byte but tab and line
// end reaches a page, and the description keeps its line ends as <br>.
TEST_F(BundledTemplatesTest, EachEscapesLongAndOddTexts)
{
  std::string odd;
  for (int i = 0; odd.size() < 4 * 1024; ++i) {
    odd += "Tom & <Jerry> \"#" + std::to_string(i) + "\" 'x'";
    odd += static_cast<char>(1 + i % 31);
    odd += "\x7f\xff\xfe\xc3(\xe2\x82 caf\xc3\xa9";
    odd += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n";
  }
  TemplateList list;
  for (TemplateDescription* description : Bundled(list)) {
    SCOPED_TRACE(description->GetName());
    SetParameter(*description, "Title", "T:" + odd);
    SetParameter(*description, "Copyright Message", "C:" + odd);
    SetParameter(*description, "Description", "D:" + odd);
    test_support::TempFolder folder("gallery-odd");
    ASSERT_EQ(Generate(*description, folder.Path(), PicturesOf(MadeUpGallery()), false), 0u);
    const std::string title = TemplateEscaped("T:" + odd, false);
    const std::string copyright = TemplateEscaped("C:" + odd, false);
    const std::vector<std::string> pages = HtmlPages(folder.Path());
    ASSERT_EQ(pages.size(), 4u);
    for (const std::string& page : pages) {
      EXPECT_NE(page.find(title + "</title>"), std::string::npos);
      EXPECT_NE(page.find(copyright), std::string::npos);
      EXPECT_EQ(page.find("<Jerry>"), std::string::npos);
      EXPECT_EQ(page.find('\r'), std::string::npos);
      for (char c = 1; c < 0x20; ++c) {
        if (c != '\t' && c != '\n') {
          EXPECT_EQ(page.find(c), std::string::npos) << static_cast<int>(c);
        }
      }
      EXPECT_EQ(page.find('\x7f'), std::string::npos);
    }
    const std::string index = ReadAll(folder.Path() / "index.html");
    EXPECT_NE(index.find("<p class=\"description\">" + TemplateEscaped("D:" + odd, true) + "</p>"), std::string::npos);
    EXPECT_NE(
        index.find("Tom &amp; &lt;Jerry&gt; &quot;&#35;0&quot; &#39;x&#39;\xff\xfe\xc3(\xe2\x82 caf\xc3\xa9<br>\nTom"),
        std::string::npos);
  }
}

// A long description is escaped in halves: a CR LF pair is never cut in
// two, and a CR before another CR stays a line end of its own, so each
// line end gives one <br> wherever the halves fall.
TEST_F(BundledTemplatesTest, EachBreaksEachLineEndOnceWhereALongTextIsHalved)
{
  const struct {
    std::string text;
    int breaks;
  } cases[] = {
      {std::string(149, 'a') + "\r\r\n" + std::string(148, 'b'), 2},
      {std::string(150, 'a') + "\r\r\n" + std::string(149, 'b'), 2},
      {std::string(149, 'a') + "\r\n" + std::string(149, 'b'), 1},
      {std::string(149, 'a') + "\r" + std::string(150, 'b'), 1},
      {std::string(148, 'a') + "\r\n\r\n" + std::string(148, 'b'), 2},
      {std::string(149, 'a') + "\n\r\n" + std::string(148, 'b'), 2},
  };
  TemplateList list;
  for (TemplateDescription* description : Bundled(list)) {
    for (const auto& c : cases) {
      SCOPED_TRACE(description->GetName() + " " + std::to_string(c.text.size()) + " " +
                   std::to_string(c.text.find_first_not_of('a')));
      SetParameter(*description, "Description", c.text);
      test_support::TempFolder folder("gallery-halves");
      ASSERT_EQ(Generate(*description, folder.Path(), PicturesOf(MadeUpGallery()), false), 0u);
      const std::string index = ReadAll(folder.Path() / "index.html");
      const std::size_t start = index.find("<p class=\"description\">");
      ASSERT_NE(start, std::string::npos);
      const std::string paragraph = index.substr(start, index.find("</p>", start) - start);
      int breaks = 0;
      for (std::size_t at = 0; (at = paragraph.find("<br>", at)) != std::string::npos; ++at)
        ++breaks;
      EXPECT_EQ(breaks, c.breaks);
      EXPECT_NE(paragraph.find(TemplateEscaped(c.text, true)), std::string::npos);
    }
  }
}

// Only a web address or a relative one becomes the home link; any other
// scheme, however it is written, is shown as text. Quotes and inner spaces
// stay inside the attribute; the blanks around the address go before it is
// judged, and an address that starts with "www." links over http.
TEST_F(BundledTemplatesTest, EachLinksOnlyWebAndRelativeHomeAddresses)
{
  const struct {
    std::string address;
    bool link;
    std::string shown = address;
  } cases[] = {
      {"http://example.org/", true},
      {"HTTPS://example.org/a?b=c:d", true},
      {"../home.html", true},
      {"/", true},
      {"photos/index.html#top:1", true},
      {"my \"home\" page.html", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {" javascript:alert(1)", false, "javascript:alert(1)"},
      {"\t javascript:alert(1) \r\n", false, "javascript:alert(1)"},
      {"  http://example.org/  ", true, "http://example.org/"},
      {" ../home.html\n", true, "../home.html"},
      {"www.example.org", true, "http://www.example.org"},
      {"WWW.Example.org/a b", true, "http://WWW.Example.org/a b"},
      {" www.example.org:8080/photos ", true, "http://www.example.org:8080/photos"},
      {"wwwexample.org", true},
      {"   ", false, ""},
      {"java\tscript:alert(1)", false},
      {"java\nscript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"vbscript:msgbox", false},
      {"mailto:me@example.org", false},
      {"file:///etc/passwd", false},
  };
  TemplateList list;
  for (TemplateDescription* description : Bundled(list)) {
    for (const auto& c : cases) {
      SCOPED_TRACE(description->GetName() + " " + c.address);
      SetParameter(*description, "Home URL", c.address);
      test_support::TempFolder folder("gallery-home");
      ASSERT_EQ(Generate(*description, folder.Path(), PicturesOf(MadeUpGallery()), false), 0u);
      const std::string escaped = TemplateEscaped(c.shown, false);
      for (const std::string& page : HtmlPages(folder.Path())) {
        EXPECT_EQ(TargetOf(page, "home"), c.link ? escaped : "");
        if (c.shown.empty()) {
          EXPECT_EQ(page.find("class=\"home\""), std::string::npos);
        } else if (!c.link) {
          EXPECT_NE(page.find("Home: " + escaped), std::string::npos);
          EXPECT_EQ(page.find("\"" + escaped), std::string::npos) << "in an attribute";
        }
        EXPECT_EQ(page.find("<script>alert"), std::string::npos);
      }
    }
  }
}

// One thumbnail an index page: as many index pages as pictures, each
// linking its neighbours, the first and the last, so the index grows with
// the number of pictures and not with its square.
TEST_F(BundledTemplatesTest, EachIndexOfOnePictureAPageGrowsLinearly)
{
  TemplateList list;
  for (TemplateDescription* description : Bundled(list)) {
    SCOPED_TRACE(description->GetName());
    SetParameter(*description, "ImagesPerPage", "1");
    double bytesPerPage[2] = {};
    test_support::TempFolder smaller("gallery-one-a-page");
    test_support::TempFolder larger("gallery-one-a-page");
    const std::pair<int, const test_support::TempFolder*> galleries[] = {{kSmallerGallery, &smaller},
                                                                         {kLargerGallery, &larger}};
    for (int g = 0; g < 2; ++g) {
      const auto [count, folder] = galleries[g];
      SCOPED_TRACE(count);
      ASSERT_EQ(Generate(*description, folder->Path(), NumberedPictures(count), false), 0u);
      const PageTally index = TallyPages(folder->Path(), "index");
      EXPECT_EQ(index.pages, count);
      // About 1.6 KB a page.
      EXPECT_LT(index.bytes, std::uintmax_t{5000} * count);
      bytesPerPage[g] = static_cast<double>(index.bytes) / count;
    }
    // Linking every index page from every other would add some 60 bytes
    // to each page for each page of the gallery.
    EXPECT_LT(bytesPerPage[1], kLinearGrowth * bytesPerPage[0]);

    static_assert(kLargerGallery == 80, "the larger gallery's pages by name");
    const struct {
      const char* page;
      std::vector<std::string> links;
    } windows[] = {
        {"index.html", {"index2.html", "index3.html", "index4.html", "index80.html", "index2.html"}},
        {"index40.html",
         {"index39.html", "index.html", "index37.html", "index38.html", "index39.html", "index41.html", "index42.html",
          "index43.html", "index80.html", "index41.html"}},
        {"index80.html", {"index79.html", "index.html", "index77.html", "index78.html", "index79.html"}},
    };
    for (const auto& w : windows) {
      const std::string text = ReadAll(larger.Path() / w.page);
      const std::size_t start = text.find("<div class=\"pages\">");
      ASSERT_NE(start, std::string::npos) << w.page;
      const std::string bar = text.substr(start, text.find("</div>", start) - start);
      std::vector<std::string> links;
      for (std::size_t at = 0; (at = bar.find("href=\"", at)) != std::string::npos; at += 6)
        links.push_back(bar.substr(at + 6, bar.find('"', at + 6) - at - 6));
      EXPECT_EQ(links, w.links) << w.page;
    }
    const std::string last =
        ReadAll(larger.Path() / (description->GetName() == "Classic" ? "image80.html" : "view80.html"));
    EXPECT_EQ(TargetOf(last, "index"), "index80.html");
  }
}

} // namespace
