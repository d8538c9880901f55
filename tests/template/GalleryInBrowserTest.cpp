// The bundled templates' pages in a real browser (Debian's chromium, run
// headless, one for all the tests; they are skipped where it is missing): a
// gallery of fourteen pictures with awkward names is written with each
// template, its pages are rendered into look/ at 1280 x 900 and 480 x 800
// for a person to judge, and a page that loads the gallery's pages in a
// frame presses the arrow keys and Escape in them and reports where each
// landed, and whether Filmstrip's strip shows the current picture in a
// narrow window.
#include "imaging/pixel/LibraryTables.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "template/TemplateList.h"
#include "tests/TempFolder.h"
#include "tests/template/BundledGallery.h"
#include "tests/template/HeadlessBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bundled_gallery::Generate;
using bundled_gallery::Picture;
using bundled_gallery::ReadAll;

const std::vector<Picture>& VisitedGallery()
{
  static const std::vector<Picture> pictures = {
      {"Harbour at dawn.jpg", "", 800, 533, 150, 100, 1690000000},
      {"Party #2.jpg", "", 800, 600, 150, 113, 1690003600},
      {"What?.jpg", "", 450, 600, 113, 150, 1690007200},
      {"100% blue.jpg", "", 800, 600, 150, 113, 1690010800},
      {"Tom & Jerry.jpg", "", 800, 450, 150, 84, 1690014400},
      {"Say \"cheese\".jpg", "", 450, 600, 113, 150, 1690018000},
      {"Bob's bike.jpg", "", 800, 600, 150, 113, 1690021600},
      {"Not <b>bold.jpg", "", 800, 533, 150, 100, 1690025200},
      {"Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
       "e.jpg",
       "", 600, 600, 150, 150, 1690028800},
      {"Z\xc3\xbcrich at night.jpg", "Z\xc3\xbcrich at night, from the lake", 800, 600, 150, 113, 1690032400},
      {"\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1.jpg", "", 450, 600, 113, 150, 1690036000},
      {"SHOUT.JPG", "", 800, 600, 150, 113, 1690039600},
      {"The long walk home on the last evening of the summer.jpg", "", 800, 600, 150, 113, 1690043200},
      {"Dunes.jpg", "", 800, 500, 150, 94, 1690046800},
  };
  return pictures;
}

// The width and height a PNG file states, or 0 x 0.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& bytes)
{
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
    return {0, 0};
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3]));
  };
  return {at(16), at(20)};
}

struct Shot {
  const char* page;
  const char* picture;
  int width, height;
};

// Loads each case's page into a frame, presses its key there (when it has
// one) and writes the page the frame landed on; Filmstrip pages also tell
// whether their strip shows the current thumbnail whole and was scrolled.
const char kVisitor[] = R"(<!DOCTYPE html>
<html><body>
<iframe id="frame" width="480" height="800"></iframe>
<pre id="log"></pre>
<script>
var cases = [
  ["classic/image5.html", "ArrowLeft"], ["classic/image5.html", "ArrowRight"], ["classic/image5.html", "Escape"],
  ["classic/image1.html", "ArrowRight"], ["classic/image14.html", "ArrowLeft"],
  ["filmstrip/view5.html", "ArrowLeft"], ["filmstrip/view5.html", "ArrowRight"], ["filmstrip/view5.html", "Escape"],
  ["filmstrip/view2.html", "ArrowLeft"], ["filmstrip/view1.html", "ArrowRight"],
  ["filmstrip/view8.html", ""], ["filmstrip/view14.html", ""]
];
var frame = document.getElementById("frame");
var log = document.getElementById("log");
var at = 0, pressed = false;
function page() {
  var path = frame.contentWindow.location.pathname;
  var parts = path.split("/");
  return parts[parts.length - 2] + "/" + parts[parts.length - 1];
}
frame.onload = function () {
  var c = cases[at];
  if (!pressed) {
    var d = frame.contentDocument;
    var strip = d.getElementById("strip"), current = d.getElementById("current");
    if (strip && current && !c[1]) {
      var s = strip.getBoundingClientRect(), t = current.getBoundingClientRect();
      log.textContent += page() + " strip" + (t.left >= s.left && t.right <= s.right ? " shows" : " hides") +
                         " the current picture" + (strip.scrollLeft > 0 ? ", scrolled" : "") + "\n";
    }
    if (c[1]) {
      pressed = true;
      d.dispatchEvent(new KeyboardEvent("keydown", { key: c[1], bubbles: true }));
      return;
    }
  } else {
    log.textContent += c[0] + " " + c[1] + " " + page() + "\n";
  }
  pressed = false;
  if (++at < cases.length)
    frame.src = cases[at][0];
  else
    log.textContent += "done\n";
};
frame.src = cases[0][0];
</script>
</body></html>
)";

// The tests' pages all go through one browser, started before the first
// test and closed after the last.
class GalleryInBrowserTest : public bundled_gallery::TemplateRunTest {
protected:
  static void SetUpTestSuite()
  {
    const std::string chromium = headless_browser::FindChromium();
    if (chromium.empty())
      return;
    browser_ = std::make_unique<headless_browser::Browser>(chromium);
  }
  static void TearDownTestSuite() { browser_.reset(); }

  void SetUp() override
  {
    bundled_gallery::TemplateRunTest::SetUp();
    if (!browser_)
      GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(browser_->NewPage());
  }

  // Pictures each shot's page of the galleries below `root` into look/ at
  // its window size, then loads `visitor` (a page in `root`, whose frames
  // may reach the galleries' pages) and answers what it wrote into its log.
  std::string ShootAndVisit(const fs::path& root, const std::vector<Shot>& shots, const std::string& visitor)
  {
    const fs::path look = QUILLIX_LOOK_DIR;
    fs::create_directories(look);
    for (const Shot& shot : shots) {
      fs::remove(look / shot.picture);
      if (!browser_->Load("file://" + (root / shot.page).string(), shot.width, shot.height))
        return {};
      const std::string png = browser_->Screenshot();
      std::ofstream(look / shot.picture, std::ios::binary) << png;
      const auto [width, height] = PngSize(png);
      EXPECT_EQ(width, static_cast<std::uint32_t>(shot.width)) << shot.picture;
      EXPECT_EQ(height, static_cast<std::uint32_t>(shot.height)) << shot.picture;
    }
    // A minute of the visitor's own time lets every page load, and ends at
    // once where a key leads nowhere and the visitor waits in vain.
    if (!browser_->Load("file://" + (root / visitor).string(), 1280, 900) || !browser_->RunFor(60000))
      return {};
    return browser_->Evaluate("document.getElementById(\"log\").textContent");
  }

  static inline std::unique_ptr<headless_browser::Browser> browser_;
};

// A template's folder name in the tests' galleries: its name in lower case.
std::string FolderOf(TemplateDescription& description)
{
  std::string folder = description.GetName();
  for (char& c : folder)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folder;
}

TEST_F(GalleryInBrowserTest, PagesAsAVisitorSeesAndUsesThem)
{
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  test_support::TempFolder root("gallery-browser");
  for (int t = 0; t < list.GetCount(); ++t) {
    TemplateDescription& description = *list.GetTemplate(t);
    const std::string folder = FolderOf(description);
    // The names are UTF-8, as the program's pages say on Linux.
    ASSERT_EQ(Generate(description, root.Path() / folder, VisitedGallery(), true, "utf-8"), 0u) << folder;
  }
  EXPECT_TRUE(messages_.empty());
  std::ofstream(root.Path() / "visitor.html") << kVisitor;

  const std::string log = ShootAndVisit(root.Path(),
                                        {
                                            {"classic/index.html", "gallery-classic-index.png", 1280, 900},
                                            {"classic/index.html", "gallery-classic-index-narrow.png", 480, 800},
                                            {"classic/image2.html", "gallery-classic-picture.png", 1280, 900},
                                            {"classic/image2.html", "gallery-classic-picture-narrow.png", 480, 800},
                                            {"filmstrip/view9.html", "gallery-filmstrip-picture.png", 1280, 900},
                                            {"filmstrip/view9.html", "gallery-filmstrip-picture-narrow.png", 480, 800},
                                        },
                                        "visitor.html");
  EXPECT_EQ(log, "classic/image5.html ArrowLeft classic/image4.html\n"
                 "classic/image5.html ArrowRight classic/image6.html\n"
                 "classic/image5.html Escape classic/index.html\n"
                 "classic/image1.html ArrowRight classic/image2.html\n"
                 "classic/image14.html ArrowLeft classic/image13.html\n"
                 "filmstrip/view5.html ArrowLeft filmstrip/view4.html\n"
                 "filmstrip/view5.html ArrowRight filmstrip/view6.html\n"
                 "filmstrip/view5.html Escape filmstrip/index.html\n"
                 "filmstrip/view2.html ArrowLeft filmstrip/view1.html\n"
                 "filmstrip/view1.html ArrowRight filmstrip/view2.html\n"
                 "filmstrip/view8.html strip shows the current picture, scrolled\n"
                 "filmstrip/view14.html strip shows the current picture, scrolled\n"
                 "done\n");
}

// Reports, for each case's index page in a frame of the case's width, how
// many cells stand in the grid's first row, whether each is at least 140
// pixels wide, and whether every thumbnail lies inside its cell at no more
// than its own size.
const char kGridMeasure[] = R"(<!DOCTYPE html>
<html><body>
<iframe id="frame" width="1280" height="900"></iframe>
<pre id="log"></pre>
<script>
var cases = CASES;
var frame = document.getElementById("frame");
var log = document.getElementById("log");
var at = 0;
frame.onload = function () {
  var d = frame.contentDocument;
  var cells = d.querySelectorAll(".cell");
  var top = cells.length ? cells[0].getBoundingClientRect().top : 0;
  var columns = 0, inside = 0, larger = 0, narrowest = Infinity;
  for (var i = 0; i < cells.length; ++i) {
    var c = cells[i].getBoundingClientRect();
    narrowest = Math.min(narrowest, c.width);
    var image = cells[i].querySelector("img");
    var m = image.getBoundingClientRect();
    if (Math.abs(c.top - top) < 1)
      ++columns;
    if (m.left >= c.left - 0.5 && m.right <= c.right + 0.5 && m.top >= c.top - 0.5 && m.bottom <= c.bottom + 0.5 &&
        m.width > 10)
      ++inside;
    if (m.width > image.naturalWidth + 0.5 || m.height > image.naturalHeight + 0.5)
      ++larger;
  }
  var page = d.documentElement.scrollWidth <= cases[at][1] ? "no scroll" : "scrolls";
  log.textContent += cases[at][0] + " " + cases[at][1] + ": " + columns + " columns" +
                     (narrowest >= 140 ? "" : " narrower than 140 px") + ", " + inside + " of " + cells.length +
                     " inside, " + larger + " enlarged, " + page + "\n";
  if (++at < cases.length) {
    frame.width = cases[at][1];
    frame.src = cases[at][0];
  } else {
    log.textContent += "done\n";
  }
};
frame.src = cases[0][0];
</script>
</body></html>
)";

// Index grids at 1280 and at 480 pixels: of four columns of the thumbnails
// a batch preset makes (826 pixels on their long side), and of five columns
// of 150-pixel thumbnails. At 1280 pixels each grid holds its columns; at
// 480 it drops columns so that no cell is narrower than 140 pixels. Each
// cell scales its thumbnail down into it, and the page does not scroll
// sideways. The pages are also pictured into look/.
TEST_F(GalleryInBrowserTest, IndexGridsKeepTheirColumnsWhereThereIsRoom)
{
  std::vector<Picture> large, small;
  for (int i = 0; i < 10; ++i) {
    const bool upright = i % 3 == 1;
    const std::string title = i % 2 ? "" : "A long title for picture " + std::to_string(i + 1);
    const std::time_t created = 1690000000 + 3600 * i;
    large.push_back({"Large " + std::to_string(i + 1) + ".jpg", title, upright ? 900 : 1200, upright ? 1200 : 900,
                     upright ? 620 : 826, upright ? 826 : 620, created});
    small.push_back({"Small " + std::to_string(i + 1) + ".jpg", title, upright ? 300 : 400, upright ? 400 : 300,
                     upright ? 113 : 150, upright ? 150 : 113, created});
  }
  // Eight large thumbnails a page: the index has two pages and their links.
  const struct {
    const char* suffix;
    const std::vector<Picture>& pictures;
    const char* columns;
    const char* perPage;
    const char* wide;
    const char* narrow;
  } galleries[] = {
      {"", large, "4", "8", "4 columns, 8 of 8 inside", "3 columns, 8 of 8 inside"},
      {"-five", small, "5", "10", "5 columns, 10 of 10 inside", "3 columns, 10 of 10 inside"},
  };
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  test_support::TempFolder root("gallery-grids");
  std::string cases = "[";
  std::string expected;
  for (int t = 0; t < list.GetCount(); ++t) {
    TemplateDescription& description = *list.GetTemplate(t);
    for (const auto& g : galleries) {
      const std::string folder = FolderOf(description) + g.suffix;
      const std::pair<const char*, const char*> values[] = {
          {"Title", "Summer by the sea"},
          {"Copyright Message", "(c) 2026 Ann Example"},
          {"Description", "Two weeks by the sea in June.\nThe harbour, the old town and the boats at dusk."},
          {"Home URL", "https://example.org/"},
          {"NumColumns", g.columns},
          {"ImagesPerPage", g.perPage},
      };
      for (const auto& [name, value] : values) {
        TemplateParameter* parameter = description.GetParameter(name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->FromText(value);
      }
      ASSERT_EQ(Generate(description, root.Path() / folder, g.pictures, true, "utf-8"), 0u) << folder;
      for (const auto& [width, looks] : {std::pair{1280, g.wide}, std::pair{480, g.narrow}}) {
        cases += "[\"" + folder + "/index.html\", " + std::to_string(width) + "], ";
        expected += folder + "/index.html " + std::to_string(width) + ": " + looks + ", 0 enlarged, no scroll\n";
      }
    }
  }
  EXPECT_TRUE(messages_.empty());
  cases += "]";
  std::string measure = kGridMeasure;
  measure.replace(measure.find("CASES"), 5, cases);
  std::ofstream(root.Path() / "measure.html") << measure;

  const std::string log =
      ShootAndVisit(root.Path(),
                    {
                        {"classic/index.html", "gallery-classic-index-826.png", 1280, 900},
                        {"classic/index.html", "gallery-classic-index-826-narrow.png", 480, 800},
                        {"filmstrip/index.html", "gallery-filmstrip-index-826.png", 1280, 900},
                        {"filmstrip/index.html", "gallery-filmstrip-index-826-narrow.png", 480, 800},
                        {"classic-five/index.html", "gallery-classic-index-five-narrow.png", 480, 800},
                        {"filmstrip-five/index.html", "gallery-filmstrip-index-five-narrow.png", 480, 800},
                    },
                    "measure.html");
  EXPECT_EQ(log, expected + "done\n");
}

// Loads each case's picture page into a frame of the case's size and
// reports where its picture stands: on the first screen or below it, inside
// the window or not, its shape kept, at its own size or scaled down (and
// then still at least half the window's width or height), never enlarged.
// A strip of thumbnails tells their heights and whether it is on the first
// screen too.
const char kPictureMeasure[] = R"(<!DOCTYPE html>
<html><body>
<iframe id="frame" width="1280" height="900"></iframe>
<pre id="log"></pre>
<script>
var cases = CASES;
var frame = document.getElementById("frame");
var log = document.getElementById("log");
var at = 0;
function go() {
  frame.width = cases[at][1];
  frame.height = cases[at][2];
  frame.src = cases[at][0];
}
frame.onload = function () {
  var d = frame.contentDocument, w = cases[at][1], h = cases[at][2];
  var picture = d.querySelector(".frame img, .stage img");
  var r = picture.getBoundingClientRect();
  var shown = picture.clientWidth, high = picture.clientHeight;
  var natural = picture.naturalWidth, naturalHigh = picture.naturalHeight;
  var words = [];
  words.push(r.top >= 0 && r.top < h ? "on the first screen" : "below it");
  words.push(r.left >= 0 && r.right <= w && r.bottom <= h ? "inside" : "outside");
  words.push(Math.abs(shown / natural - high / naturalHigh) * Math.max(natural, naturalHigh) <= 1.5 ? "shape kept"
                                                                                                     : "distorted");
  if (shown > natural + 0.5)
    words.push("enlarged");
  else if (shown >= natural - 0.5)
    words.push("own size");
  else
    words.push(r.width >= w / 2 || r.height >= h / 2 ? "scaled down" : "scaled down too far");
  var strip = d.getElementById("strip");
  if (strip) {
    var heights = {};
    var thumbs = strip.querySelectorAll("img");
    for (var i = 0; i < thumbs.length; ++i)
      heights[Math.round(thumbs[i].getBoundingClientRect().height)] = 1;
    words.push("strip " + Object.keys(heights).join(", ") + " px" +
               (strip.getBoundingClientRect().bottom <= h ? " on the first screen" : " below it"));
  }
  log.textContent += cases[at][0] + " " + w + "x" + h + ": " + words.join(", ") + "\n";
  if (++at < cases.length)
    go();
  else
    log.textContent += "done\n";
};
go();
</script>
</body></html>
)";

// Picture pages of galleries at the pictures' own size (a portrait 2000 x
// 3000, a landscape 4000 x 3000, a small one) with thumbnails as large as
// the main window's Resize makes them, and of galleries reduced to 1600 x
// 1200 with small thumbnails: at 1280 x 900 and at 480 x 800 each picture
// starts on the first screen and stands inside the window, scaled down
// with its shape kept, and Filmstrip's strip shows every thumbnail at the
// strip's own height below it. A title of 600 characters crowds a narrow
// window without squeezing the picture. The original-size pages are
// pictured into look/.
TEST_F(GalleryInBrowserTest, PicturePagesShowThePictureOnTheFirstScreen)
{
  std::string essay = "A walk";
  while (essay.size() < 600)
    essay += " along the harbour, past the old town and the boats";
  const std::pair<const char*, std::vector<Picture>> galleries[] = {
      {"-titled", {{"Portrait.jpg", essay, 1000, 1500, 533, 800, 1690000000}}},
      {"-original",
       {{"Portrait.jpg", "A long walk home on the last evening of the summer, by the harbour", 2000, 3000, 533, 800,
         1690000000},
        {"Landscape.jpg", "", 4000, 3000, 800, 600, 1690003600},
        {"Small.jpg", "", 400, 300, 400, 300, 1690007200}}},
      {"-reduced",
       {{"Portrait.jpg", "", 800, 1200, 100, 150, 1690000000},
        {"Landscape.jpg", "", 1600, 1200, 150, 113, 1690003600}}},
  };
  TemplateList list;
  ASSERT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
  test_support::TempFolder root("gallery-pictures");
  std::string cases = "[";
  std::string expected;
  for (int t = 0; t < list.GetCount(); ++t) {
    TemplateDescription& description = *list.GetTemplate(t);
    const bool filmstrip = description.GetName() == "Filmstrip";
    for (const auto& [suffix, pictures] : galleries) {
      const std::string folder = FolderOf(description) + suffix;
      ASSERT_EQ(Generate(description, root.Path() / folder, pictures, true, "utf-8"), 0u) << folder;
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        const bool small = pictures[i].name == "Small.jpg";
        for (const auto& [width, height] : {std::pair{1280, 900}, std::pair{480, 800}}) {
          const std::string page = folder + (filmstrip ? "/view" : "/image") + std::to_string(i + 1) + ".html";
          const std::string size = std::to_string(width) + ", " + std::to_string(height);
          cases += "[\"" + page + "\", " + size + "], ";
          // Where the texts above the picture fill most of a narrow
          // window, the picture keeps half its height and reaches below
          // it; in Filmstrip the title is below the picture and the strip
          // goes below the first screen.
          const bool crowded = std::string(suffix) == "-titled" && width == 480;
          expected +=
              page + " " + std::to_string(width) + "x" + std::to_string(height) + ": on the first screen, " +
              (crowded && !filmstrip ? "outside" : "inside") + ", shape kept, " + (small ? "own size" : "scaled down") +
              (filmstrip ? crowded ? ", strip 90 px below it" : ", strip 90 px on the first screen" : "") + "\n";
        }
      }
    }
  }
  EXPECT_TRUE(messages_.empty());
  cases += "]";
  std::string measure = kPictureMeasure;
  measure.replace(measure.find("CASES"), 5, cases);
  std::ofstream(root.Path() / "measure.html") << measure;

  const std::string log =
      ShootAndVisit(root.Path(),
                    {
                        {"classic-original/image1.html", "gallery-classic-portrait.png", 1280, 900},
                        {"classic-original/image2.html", "gallery-classic-landscape.png", 1280, 900},
                        {"classic-original/image1.html", "gallery-classic-portrait-narrow.png", 480, 800},
                        {"classic-original/image2.html", "gallery-classic-landscape-narrow.png", 480, 800},
                        {"filmstrip-original/view1.html", "gallery-filmstrip-portrait.png", 1280, 900},
                        {"filmstrip-original/view2.html", "gallery-filmstrip-landscape.png", 1280, 900},
                        {"filmstrip-original/view1.html", "gallery-filmstrip-portrait-narrow.png", 480, 800},
                        {"filmstrip-original/view2.html", "gallery-filmstrip-landscape-narrow.png", 480, 800},
                        {"classic-titled/image1.html", "gallery-classic-long-title-narrow.png", 480, 800},
                        {"filmstrip-titled/view1.html", "gallery-filmstrip-long-title-narrow.png", 480, 800},
                    },
                    "measure.html");
  EXPECT_EQ(log, expected + "done\n");
}

} // namespace
