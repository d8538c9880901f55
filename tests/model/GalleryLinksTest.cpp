// Galleries made by each bundled template in each of its styles from photos
// whose names hold what URLs and HTML treat specially, with a 16-bit PNG
// (which the PNG reader refuses) and a file that is no picture among them:
// every link of every page, resolved as a browser resolves it, names a file
// of the gallery; the pictures that could not be made are on no page; no
// name or title reaches a page unescaped, and every caption reads as the
// name it stands for.
#include "model/ApplicationModel.h"
#include "platform/win/MessageBox.h"
#include "tests/model/GalleryRun.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using model_test::ReadText;

// A 16-bit RGB PNG, a layout the PNG reader refuses.
void WriteSixteenBitPng(const std::string& path, int width, int height)
{
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 6, 0x7F);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, row.data());
    png_write_end(png, nullptr);
  } else {
    ADD_FAILURE() << "libpng refused the 16-bit fixture";
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The text a browser reads from HTML: character references replaced. Only
// those the pages use by name are known; numeric ones are written as UTF-8.
std::string Unescaped(const std::string& html)
{
  static const std::pair<const char*, const char*> named[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const std::size_t end = html[i] == '&' ? html.find(';', i) : std::string::npos;
    if (end == std::string::npos || end - i > 10) {
      out += html[i];
      continue;
    }
    const std::string name = html.substr(i + 1, end - i - 1);
    std::string replacement;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
      if (code < 0x80) {
        replacement = std::string(1, static_cast<char>(code));
      } else if (code < 0x800) {
        replacement = {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
      } else {
        replacement = {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (code & 0x3F))};
      }
    } else {
      for (const auto& [key, value] : named)
        if (name == key)
          replacement = value;
    }
    if (replacement.empty()) {
      out += html[i];
      continue;
    }
    out += replacement;
    i = end;
  }
  return out;
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The file a relative link of a page in `folder` names, as a browser finds
// it: references replaced, the query and fragment dropped, then
// percent-decoded. Empty for a link that leaves the gallery's files.
fs::path Resolve(const fs::path& folder, const std::string& attribute)
{
  std::string url = Unescaped(attribute);
  if (url.empty() || url[0] == '/' || url.find(':') < url.find('/'))
    return {};
  url = url.substr(0, url.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && HexDigit(url[i + 1]) >= 0 && HexDigit(url[i + 2]) >= 0) {
      path += static_cast<char>(HexDigit(url[i + 1]) * 16 + HexDigit(url[i + 2]));
      i += 2;
    } else {
      path += url[i];
    }
  }
  return folder / path;
}

// The values of every href and src attribute of the page's tags, as they
// stand; scripts, styles and comments are passed over.
std::vector<std::string> Links(const std::string& html)
{
  std::vector<std::string> links;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    if (html.compare(at, 4, "<!--") == 0) {
      at = html.find("-->", at);
      continue;
    }
    std::size_t i = at + 1;
    std::string tag;
    while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i])))
      tag += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    while (i < html.size() && html[i] != '>') {
      if (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/') {
        ++i;
        continue;
      }
      std::string name;
      while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '=' && html[i] != '>')
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
      if (i >= html.size() || html[i] != '=')
        continue;
      ++i;
      std::string value;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i];
        const std::size_t end = html.find(quote, i + 1);
        value = html.substr(i + 1, end - i - 1);
        i = end == std::string::npos ? html.size() : end + 1;
      } else {
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '>')
          value += html[i++];
      }
      if (name == "href" || name == "src")
        links.push_back(value);
    }
    at = i;
    if (tag == "script" || tag == "style")
      at = html.find("</" + tag, at);
  }
  return links;
}

struct Photo {
  std::string file;   // as the user has it
  std::string output; // as the gallery writes it
  enum Kind { kJpeg, kSixteenBitPng, kNoPicture } kind;
};

const Photo kPhotos[] = {
    {"plain space.jpg", "plain space.jpg", Photo::kJpeg},
    {"Party #2.jpg", "Party #2.jpg", Photo::kJpeg},
    {"What?.jpg", "What?.jpg", Photo::kJpeg},
    {"100% real.jpg", "100% real.jpg", Photo::kJpeg},
    {"Tom & Jerry.jpg", "Tom & Jerry.jpg", Photo::kJpeg},
    {"Say \"cheese\".jpg", "Say \"cheese\".jpg", Photo::kJpeg},
    {"Bob's day.jpg", "Bob's day.jpg", Photo::kJpeg},
    {"Not <b>bold.jpg", "Not <b>bold.jpg", Photo::kJpeg},
    {"Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
     "e.jpg",
     "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
     "e.jpg",
     Photo::kJpeg},
    {"\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1.jpg", "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1.jpg",
     Photo::kJpeg},
    {"SHOUT.JPG", "SHOUT.jpg", Photo::kJpeg},
    {"Deep 16-bit.png", "Deep 16-bit.jpg", Photo::kSixteenBitPng},
    {"Not a picture.jpg", "Not a picture.jpg", Photo::kNoPicture},
};

// The gallery texts the user wrote, each with what HTML treats specially.
const std::pair<const char*, const char*> kParameters[] = {
    {"Title", "<i>Ours</i> & \"theirs\""},
    {"Copyright Message", "Made by <Tom> & 'Jerry'"},
};

// A gallery of the model's images and current template, with every job
// and message it started through.
void RunAndWait(ApplicationModel& model, const fs::path& gallery, const gallery_run::Settings& settings)
{
  model_test::QuietSink sink;
  gallery_run::Run(model, gallery.string(), sink, settings);
  model.GetJobRunner().WaitAll();
  win_test::PumpAll();
}

bool HoldsMarkup(const std::string& text)
{
  return text.find_first_of("<>&\"'") != std::string::npos;
}

TEST(GalleryLinks, EveryLinkOfEveryTemplateAndStyleResolves)
{
  model_test::ModelEnvironment environment;
  test_support::TempFolder photos("gallery-awkward");
  std::vector<std::string> messages;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    messages.push_back(request.text);
    return IDOK;
  });
  {
    ApplicationModel model;
    fs::copy(std::string(QUILLIX_APP_RESOURCES) + "/Templates", ApplicationModel::GetTemplatesFolder(), fs::copy_options::recursive);
    model.LoadTemplates();
    ASSERT_EQ(model.GetTemplateCount(), 2);

    for (std::size_t i = 0; i < std::size(kPhotos); ++i) {
      const std::string path = photos.File(kPhotos[i].file);
      if (kPhotos[i].kind == Photo::kJpeg)
        model_test::WriteJpeg(path, i % 3 ? 64 : 36, i % 3 ? 48 : 64);
      else if (kPhotos[i].kind == Photo::kSixteenBitPng)
        WriteSixteenBitPng(path, 40, 30);
      else
        model_test::WriteText(path, "These are notes, not a picture.\n");
      // The loader is not started: the run itself meets the files that fail.
      model.GetImageList().AddFile(path, "", 0);
    }
    gallery_run::Settings settings;
    settings.thumbBox = 40;
    settings.imageWidth = 80;
    settings.imageHeight = 60;
    gallery_run::Configure(model, settings);

    for (int t = 0; t < model.GetTemplateCount(); ++t) {
      TemplateDescription& description = *model.GetTemplate(t);
      for (const auto& [name, text] : kParameters)
        if (auto found = description.GetParameters().find(name); found != description.GetParameters().end())
          static_cast<TemplateStringParameter&>(*found->second).value = text;
      for (int css = 0; css < description.GetCssCount(); ++css) {
        SCOPED_TRACE(description.GetName() + " / " + description.GetCss(css)->name);
        model.SetCurrentTemplateIndex(t);
        description.SelectCss(css);
        test_support::TempFolder output("gallery-links");
        const fs::path gallery = output.Path();
        RunAndWait(model, gallery, settings);

        std::vector<fs::path> pages;
        for (const auto& entry : fs::directory_iterator(gallery))
          if (entry.path().extension() == ".html")
            pages.push_back(entry.path());
        ASSERT_FALSE(pages.empty());

        std::set<fs::path> linked;
        std::string all, allRead;
        for (const fs::path& page : pages) {
          const std::string html = ReadText(page.string());
          const std::string read = Unescaped(html);
          all += html;
          allRead += read;
          for (const std::string& link : Links(html)) {
            const fs::path file = Resolve(gallery, link);
            EXPECT_TRUE(!file.empty() && fs::is_regular_file(file))
                << page.filename() << " links \"" << link << "\", which names no file of the gallery";
            linked.insert(file.lexically_normal());
          }
          for (const auto& [name, text] : kParameters) {
            if (!description.HasParameter(name))
              continue;
            if (std::string(name) == "Title") {
              EXPECT_NE(read.find(text), std::string::npos) << page.filename() << " lacks the gallery title";
            }
            EXPECT_EQ(html.find(text), std::string::npos) << page.filename() << " holds \"" << text << "\" as it is";
          }
        }
        for (const Photo& photo : kPhotos) {
          const bool made = photo.kind == Photo::kJpeg;
          for (const char* folder : {"Images", "Thumbs"})
            EXPECT_EQ(linked.count((gallery / folder / photo.output).lexically_normal()), made ? 1u : 0u)
                << folder << "/" << photo.output;
          const std::string stem = photo.output.substr(0, photo.output.rfind('.'));
          if (made) {
            EXPECT_NE(allRead.find(photo.output), std::string::npos) << "no caption reads " << photo.output;
          } else {
            EXPECT_EQ(allRead.find(stem), std::string::npos) << photo.output << " is on a page";
          }
          if (HoldsMarkup(stem)) {
            EXPECT_EQ(all.find(stem), std::string::npos) << photo.output << " stands in a page as it is";
          }
        }
      }
    }
    model.GetJobRunner().WaitAll();
    win_test::PumpAll();
  }
  SetMessageBoxHandler(previous);
}

// What one link of a page says: its target as written, after the page's
// `lead` (an attribute and its opening quote); empty when there is none.
std::string TargetAfter(const std::string& html, const std::string& lead)
{
  const std::size_t start = html.find(lead);
  if (start == std::string::npos)
    return {};
  const std::size_t end = html.find('"', start + lead.size());
  return html.substr(start + lead.size(), end - start - lead.size());
}

// 45 photos with 20 thumbnails an index page in rows of 5 make three index
// pages; every link resolves but the home link, each picture page's Index
// link names the index page that holds its thumbnail, and the user's texts
// reach every page escaped.
TEST(GalleryLinks, IndexPagesOfEachTemplateSplitTheGallery)
{
  model_test::ModelEnvironment environment;
  test_support::TempFolder photos("gallery-paged");
  std::vector<std::string> messages;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    messages.push_back(request.text);
    return IDOK;
  });
  constexpr int kPhotos = 45;
  const std::string title = "Sea & <b>sun</b>";
  const std::string copyright = "(c) 2026 Ann & Bob <ab>";
  const std::string description = "First line & more\r\nSecond <b>line</b>";
  const std::string home = "https://example.org/a b?x=\"1\"&y='2'";
  {
    ApplicationModel model;
    fs::copy(std::string(QUILLIX_APP_RESOURCES) + "/Templates", ApplicationModel::GetTemplatesFolder(), fs::copy_options::recursive);
    model.LoadTemplates();
    ASSERT_EQ(model.GetTemplateCount(), 2);
    for (int i = 0; i < kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%02d.jpg", i + 1);
      const std::string path = photos.File(name);
      model_test::WriteJpeg(path, i % 3 ? 64 : 36, i % 3 ? 48 : 64);
      model.GetImageList().AddFile(path, "", 0);
    }
    gallery_run::Settings settings;
    settings.thumbBox = 40;
    settings.imageWidth = 80;
    settings.imageHeight = 60;
    gallery_run::Configure(model, settings);

    const struct {
      const char* name;
      const char* picturePage;
    } templates[] = {{"Classic", "image"}, {"Filmstrip", "view"}};
    for (const auto& t : templates) {
      SCOPED_TRACE(t.name);
      int index = -1;
      for (int i = 0; i < model.GetTemplateCount(); ++i)
        if (model.GetTemplate(i)->GetName() == t.name)
          index = i;
      ASSERT_GE(index, 0);
      TemplateDescription& chosen = *model.GetTemplate(index);
      const std::pair<const char*, std::string> values[] = {
          {"Title", title},   {"Copyright Message", copyright}, {"Description", description},
          {"Home URL", home}, {"ImagesPerPage", "20"},          {"NumColumns", "5"},
      };
      for (const auto& [name, value] : values) {
        TemplateParameter* parameter = chosen.GetParameter(name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->FromText(value);
      }
      model.SetCurrentTemplateIndex(index);
      test_support::TempFolder output("gallery-paged-out");
      const fs::path gallery = output.Path();
      RunAndWait(model, gallery, settings);

      std::set<std::string> pages;
      for (const auto& entry : fs::directory_iterator(gallery))
        if (entry.path().extension() == ".html")
          pages.insert(entry.path().filename().string());
      const std::vector<std::string> indexPages = {"index.html", "index2.html", "index3.html"};
      std::set<std::string> expected(indexPages.begin(), indexPages.end());
      for (int i = 1; i <= kPhotos; ++i)
        expected.insert(t.picturePage + std::to_string(i) + ".html");
      ASSERT_EQ(pages, expected);

      const std::string homeLink =
          "<a id=\"home\" href=\"https://example.org/a b?x=&quot;1&quot;&amp;y=&#39;2&#39;\">Home</a>";
      for (const std::string& name : pages) {
        SCOPED_TRACE(name);
        const std::string html = ReadText((gallery / name).string());
        for (const std::string& link : Links(html)) {
          if (link == TargetAfter(homeLink, "href=\""))
            continue;
          const fs::path file = Resolve(gallery, link);
          EXPECT_TRUE(!file.empty() && fs::is_regular_file(file)) << "links \"" << link << "\"";
        }
        EXPECT_NE(html.find("Sea &amp; &lt;b&gt;sun&lt;/b&gt;</title>"), std::string::npos);
        EXPECT_NE(html.find(">Sea &amp; &lt;b&gt;sun&lt;/b&gt;</"), std::string::npos) << "no heading";
        EXPECT_NE(html.find("(c) 2026 Ann &amp; Bob &lt;ab&gt;"), std::string::npos);
        EXPECT_NE(html.find(homeLink), std::string::npos);
        for (const std::string& raw : {title, copyright, std::string("<b>line</b>")})
          EXPECT_EQ(html.find(raw), std::string::npos) << raw;
        // The description is the first index page's alone.
        EXPECT_EQ(html.find("First line &amp; more<br>\nSecond &lt;b&gt;line&lt;/b&gt;") != std::string::npos,
                  name == "index.html");
      }

      // Each picture page returns to the index page that shows its
      // thumbnail, and that page links it.
      for (int i = 1; i <= kPhotos; ++i) {
        const std::string page = t.picturePage + std::to_string(i) + ".html";
        const std::string own = indexPages[static_cast<std::size_t>((i - 1) / 20)];
        EXPECT_EQ(TargetAfter(ReadText((gallery / page).string()), "id=\"index\" href=\""), own) << page;
        EXPECT_NE(ReadText((gallery / own).string()).find("href=\"" + page + "\""), std::string::npos) << page;
      }
      // Five columns, and the index pages link each other.
      const std::string first = ReadText((gallery / "index.html").string());
      EXPECT_NE(first.find("class=\"grid\" style=\"--columns: 5;"), std::string::npos);
      for (const char* other : {"index2.html", "index3.html"})
        EXPECT_NE(first.find(std::string("href=\"") + other + "\""), std::string::npos) << other;
      EXPECT_NE(ReadText((gallery / "index3.html").string()).find("href=\"index.html\""), std::string::npos);
    }
    model.GetJobRunner().WaitAll();
    win_test::PumpAll();
  }
  SetMessageBoxHandler(previous);
  EXPECT_TRUE(messages.empty()) << messages.front();
}

} // namespace
