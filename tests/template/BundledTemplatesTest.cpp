// The templates that ship beside the program: each loads without a message,
// and its script, run through the host over a made-up gallery of three
// pictures whose titles hold markup, quotes and "#", writes pages that link
// every thumbnail and picture, escape every title and name the charset. The
// galleries are also written under look/galleries/ to open in a browser.
#include "commands/FileCopy.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "template/TemplateDescription.h"
#include "template/TemplateList.h"
#include "template/TemplateScriptHost.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Picture {
  std::string name;
  std::string title;
  std::string escapedTitle;
  int width;
  int height;
  int thumbWidth;
  int thumbHeight;
  std::time_t created;
};

const std::vector<Picture>& MadeUpGallery()
{
  static const std::vector<Picture> pictures = {
      {"beach.jpg", "Sand & sea", "Sand &amp; sea", 320, 240, 120, 90, 1690000000},
      {"hills.jpg", "<b>Hills</b> at dusk", "&lt;b&gt;Hills&lt;/b&gt; at dusk", 240, 320, 90, 120, 1700000000},
      {"city.jpg", "\"Old\" town's #1", "&quot;Old&quot; town&#39;s &#35;1", 320, 200, 120, 75, 1710000000},
  };
  return pictures;
}

// A soft diagonal gradient with a sun, so the pages show something.
void WritePicture(const fs::path& path, int width, int height, int seed)
{
  Image image;
  ASSERT_EQ(image.CreateBgr24(width, height, nullptr).GetCode(), 0u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.PixelAddress(y, x, 1);
      const int dx = x - width * 2 / 3;
      const int dy = y - height / 3;
      const bool sun = dx * dx + dy * dy < (width * width) / 64;
      p[0] = static_cast<std::uint8_t>(sun ? 90 : 150 + 100 * y / height - seed * 30);
      p[1] = static_cast<std::uint8_t>(sun ? 210 : 90 + 120 * x / width);
      p[2] = static_cast<std::uint8_t>(sun ? 250 : 60 + seed * 60);
    }
  JpegOptions options;
  ASSERT_EQ(SaveJpegFile(nullptr, path.string().c_str(), image, &options).GetCode(), 0u);
}

void CopyEntries(const TemplateFileMap& files, const fs::path& output)
{
  for (const auto& [source, destination] : files)
    EXPECT_EQ(CopyFileCreatingFolder(source, (output / destination).string()).GetCode(), 0u) << source;
}

// What gallery generation does once the pictures are written: the variables,
// the template's files and folders, the script and its pages.
std::uint32_t Generate(TemplateDescription& description, const fs::path& output)
{
  const std::vector<Picture>& pictures = MadeUpGallery();
  fs::create_directories(output / "Thumbs");
  fs::create_directories(output / "Images");
  std::vector<std::string> names;
  std::vector<std::string> titles;
  std::vector<std::int32_t> widths, heights, thumbWidths, thumbHeights, sizes;
  std::vector<std::time_t> times;
  std::int64_t total = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    WritePicture(output / "Thumbs" / p.name, p.thumbWidth, p.thumbHeight, static_cast<int>(i));
    WritePicture(output / "Images" / p.name, p.width, p.height, static_cast<int>(i));
    names.push_back(p.name);
    titles.push_back(p.title);
    widths.push_back(p.width);
    heights.push_back(p.height);
    thumbWidths.push_back(p.thumbWidth);
    thumbHeights.push_back(p.thumbHeight);
    times.push_back(p.created);
    sizes.push_back(static_cast<std::int32_t>(fs::file_size(output / "Images" / p.name)));
    total += sizes.back();
  }
  const auto largest = [](const std::vector<std::int32_t>& values) {
    return values.empty() ? 0.0 : static_cast<double>(*std::max_element(values.begin(), values.end()));
  };

  TemplateScriptHost host;
  host.InitScriptRun();
  host.SetStringArrayVariable(names, "__thumb_name$");
  host.SetStringVariable("Thumbs/", "__thumb_dir$");
  host.SetStringArrayVariable(names, "__image_name$");
  host.SetStringArrayVariable(titles, "__image_title$");
  host.SetStringVariable("Images/", "__image_dir$");
  host.SetNumberVariable(static_cast<double>(names.size()), "__image_count");
  host.SetStringVariable("Misc/", "__misc_dir$");
  host.SetIntegerArrayVariable(widths, "__image_width");
  host.SetIntegerArrayVariable(heights, "__image_height");
  host.SetIntegerArrayVariable(thumbWidths, "__thumb_width");
  host.SetIntegerArrayVariable(thumbHeights, "__thumb_height");
  host.SetDateArrayVariable(times, "__creation_date$");
  host.SetTimeArrayVariable(times, "__creation_time$");
  host.SetIntegerArrayVariable(sizes, "__image_filesize");
  host.SetNumberVariable(largest(widths), "__max_image_width");
  host.SetNumberVariable(largest(heights), "__max_image_height");
  host.SetNumberVariable(largest(thumbWidths), "__max_thumb_width");
  host.SetNumberVariable(largest(thumbHeights), "__max_thumb_height");
  host.SetNumberVariable(static_cast<double>(total), "__gallery_filesize");
  host.SetStringVariable("iso-8859-1", "__charset$");
  for (const auto& [name, parameter] : description.GetParameters()) {
    if (parameter->type == kTemplateInteger)
      host.SetNumberVariable(static_cast<TemplateIntegerParameter&>(*parameter).value, parameter->scriptVariable);
    else if (parameter->type == kTemplateString)
      host.SetStringVariable(static_cast<TemplateStringParameter&>(*parameter).value, parameter->scriptVariable);
  }

  CopyEntries(description.GetFiles(), output);
  if (description.GetCssCount() > 0)
    CopyEntries(description.GetCurrentCss()->files, output);
  for (const std::string& directory : description.GetDirectories())
    fs::create_directories(output / directory);

  EXPECT_EQ(host.AppendScriptFile(description.GetScriptFile()).GetCode(), 0u);
  host.SetDefaultOutputFileName("index.html");
  host.SetOutputFolder(output.string());
  const std::uint32_t code = host.RunTemplateScript().GetCode();
  if (code != 0) {
    ADD_FAILURE() << host.GetMessage() << " / " << host.GetScratchText() << " line " << host.GetLineNumber() << ": "
                  << host.GetLineText();
    return code;
  }
  return host.WriteOutputFiles().GetCode();
}

std::string ReadAll(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BundledTemplatesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    RegisterProgramResources();
    ::setenv("TZ", "UTC", 1);
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      messages_.push_back(request.text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }

  std::vector<std::string> messages_;
  MessageBoxHandler previous_;
};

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
  };
  const Expected expected[] = {
      {"Classic",
       2,
       {"index.html", "image1.html", "image2.html", "image3.html"},
       {"print.css", "Misc/arrows.png", "favicon.png", "style.css"}},
      {"Filmstrip", 3, {"index.html", "view2.html", "view3.html"}, {"filmstrip.css", "colours.css"}},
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
      ASSERT_EQ(Generate(description, output), 0u);
    }

    std::string all;
    for (const std::string& page : e.pages) {
      ASSERT_TRUE(fs::exists(folder.Path() / page)) << page;
      const std::string text = ReadAll(folder.Path() / page);
      EXPECT_NE(text.find("charset=iso-8859-1"), std::string::npos) << page;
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
    for (const Picture& p : MadeUpGallery()) {
      EXPECT_NE(all.find("src=\"Thumbs/" + p.name + "\""), std::string::npos) << p.name;
      EXPECT_NE(all.find("src=\"Images/" + p.name + "\""), std::string::npos) << p.name;
      EXPECT_NE(all.find(p.escapedTitle), std::string::npos) << p.title;
      EXPECT_EQ(all.find(p.title), std::string::npos) << p.title;
    }
  }
}

} // namespace
