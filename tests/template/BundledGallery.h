// A made-up gallery written with one of the bundled templates, as gallery
// generation writes one once the thumbnails and web images are made: the
// pictures, the variables, the template's files and folders, the script and
// its pages.
#pragma once

#include "commands/FileCopy.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "template/TemplateDescription.h"
#include "template/TemplateScriptHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bundled_gallery {

namespace fs = std::filesystem;

// `name` is the file name in both the Thumbs and the Images folder, so it has to be unique within
// a gallery; a repeated name would make two pictures share one file.
struct Picture {
  std::string name;
  std::string title;
  int width;
  int height;
  int thumbWidth;
  int thumbHeight;
  std::time_t created;
};

// A made-up landscape: a sky, a horizon, ground and a sun, in one of a few
// moods picked by `seed`, so the pages show something and the pictures are
// told apart.
inline void WritePicture(const fs::path& path, int width, int height, int seed)
{
  // Colours are in red, green, blue order. The sky runs from skyTop at the upper edge to skyLow at
  // the horizon.
  struct Mood {
    int skyTop[3], skyLow[3], ground[3];
  };
  static const Mood moods[] = {
      {{70, 120, 210}, {170, 210, 240}, {60, 110, 60}},   {{110, 70, 150}, {250, 160, 110}, {70, 50, 60}},
      {{40, 110, 170}, {130, 200, 220}, {220, 200, 150}}, {{150, 170, 225}, {250, 190, 140}, {90, 90, 110}},
      {{20, 30, 70}, {70, 80, 140}, {25, 25, 35}},        {{230, 180, 110}, {250, 230, 180}, {200, 150, 90}},
      {{110, 160, 200}, {210, 230, 240}, {40, 90, 50}},
  };
  // `seed` must not be negative, or the index would be too. Seeds 0 and 7 share a mood but differ
  // in horizon, because that repeats after four.
  const Mood& mood = moods[seed % 7];
  Image image;
  // ASSERT_EQ leaves the function with a plain return, which is why this helper returns void.
  ASSERT_EQ(image.CreateBgr24(width, height, nullptr).GetCode(), 0u);
  // The horizon sits at 55, 60, 65 or 70 percent of the height: seed 3 on 100 rows gives row 70.
  // It stays below the height, so the ground's division by height - horizon never meets zero.
  const int horizon = height * (55 + seed % 4 * 5) / 100;
  // The sun's centre falls between 30 and 74 percent of the width; seed 4 gives 52 % 45 = 7, so 37
  // percent. The radius is at least 2 so that a narrow thumbnail still has a sun.
  const int sunX = width * (30 + seed * 13 % 45) / 100, sunY = horizon * 2 / 5, sunR = std::max(2, width / 12);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      int rgb[3];
      const int dx = x - sunX, dy = y - sunY;
      for (int c = 0; c < 3; ++c) {
        // The sun is tested first because it lies over the sky. Squared distances avoid a root.
        // Ground brightness grows from 160/240 at the upper left to at most 278/240 at the lower
        // right, which takes the brightest ground value, 220, to 254; the limit of 255 below
        // matters once a brighter mood is added.
        if (dx * dx + dy * dy < sunR * sunR)
          rgb[c] = c == 0 ? 250 : c == 1 ? 215 : 100;
        else if (y < horizon)
          rgb[c] = mood.skyTop[c] + (mood.skyLow[c] - mood.skyTop[c]) * y / horizon;
        else
          rgb[c] = mood.ground[c] * (160 + 60 * x / width + 60 * (y - horizon) / (height - horizon)) / 240;
      }
      std::uint8_t* p = row + 3 * x;
      // The image is BGR, so blue goes first.
      p[0] = static_cast<std::uint8_t>(std::min(255, rgb[2]));
      p[1] = static_cast<std::uint8_t>(std::min(255, rgb[1]));
      p[2] = static_cast<std::uint8_t>(std::min(255, rgb[0]));
    }
    // Pairs with the PixelAddress call for the same row.
    image.UnlockRow(y);
  }
  JpegOptions options;
  ASSERT_EQ(SaveJpegFile(nullptr, path.string().c_str(), image, &options).GetCode(), 0u);
}

inline std::string ReadAll(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Destinations are relative to `output`; an absolute one would replace it when the paths are
// joined. A failed copy marks the test as failed, but the remaining entries are still copied.
inline void CopyEntries(const TemplateFileMap& files, const fs::path& output)
{
  for (const auto& [source, destination] : files)
    EXPECT_EQ(CopyFileCreatingFolder(source, (output / destination).string()).GetCode(), 0u) << source;
}

// Writes the gallery of `pictures` into `output` with `description`'s
// current style and the character set `charset`: 0, or the code of the step
// that failed. Without `writePictures` only the pages are written, over
// made-up file sizes.
inline std::uint32_t Generate(TemplateDescription& description, const fs::path& output,
                              const std::vector<Picture>& pictures, bool writePictures = true,
                              const std::string& charset = "iso-8859-1")
{
  // Both folders must exist before the pictures are saved, and their names must match the
  // __thumb_dir$ and __image_dir$ values given to the script.
  fs::create_directories(output / "Thumbs");
  fs::create_directories(output / "Images");
  // These lists run in parallel: index i describes the same picture in each of them.
  std::vector<std::string> names;
  std::vector<std::string> titles;
  std::vector<std::int32_t> widths, heights, thumbWidths, thumbHeights, sizes;
  std::vector<std::time_t> times;
  std::int64_t total = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    if (writePictures) {
      // Thumbnail and image get the same seed, so they show the same scene.
      WritePicture(output / "Thumbs" / p.name, p.thumbWidth, p.thumbHeight, static_cast<int>(i));
      WritePicture(output / "Images" / p.name, p.width, p.height, static_cast<int>(i));
    }
    names.push_back(p.name);
    titles.push_back(p.title);
    widths.push_back(p.width);
    heights.push_back(p.height);
    thumbWidths.push_back(p.thumbWidth);
    thumbHeights.push_back(p.thumbHeight);
    times.push_back(p.created);
    // The real size can be read only after WritePicture has saved the image. The made-up one is an
    // eighth of the pixel count: 800 by 600 gives 60000.
    sizes.push_back(writePictures ? static_cast<std::int32_t>(fs::file_size(output / "Images" / p.name))
                                  : p.width * p.height / 8);
    total += sizes.back();
  }
  // An empty list gives 0, since max_element would return the end iterator, which must not be
  // read.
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
  host.SetStringVariable(charset, "__charset$");
  for (const auto& [name, parameter] : description.GetParameters()) {
    // The type tag decides which cast is valid. Values go in under the parameter's scriptVariable,
    // and parameters of other types are passed over.
    if (parameter->type == kTemplateInteger)
      host.SetNumberVariable(static_cast<TemplateIntegerParameter&>(*parameter).value, parameter->scriptVariable);
    else if (parameter->type == kTemplateString)
      host.SetStringVariable(static_cast<TemplateStringParameter&>(*parameter).value, parameter->scriptVariable);
  }

  CopyEntries(description.GetFiles(), output);
  // The current style is asked for only when the template has styles.
  if (description.GetCssCount() > 0)
    CopyEntries(description.GetCurrentCss()->files, output);
  for (const std::string& directory : description.GetDirectories())
    fs::create_directories(output / directory);

  EXPECT_EQ(host.AppendScriptFile(description.GetScriptFile()).GetCode(), 0u);
  host.SetDefaultOutputFileName("index.html");
  host.SetOutputFolder(output.string());
  const std::uint32_t code = host.RunTemplateScript().GetCode();
  // After a failed run the host's message and line details go into the test report, and
  // WriteOutputFiles is not called. Pictures and template files copied earlier stay in `output`.
  if (code != 0) {
    ADD_FAILURE() << host.GetMessage() << " / " << host.GetScratchText() << " line " << host.GetLineNumber() << ": "
                  << host.GetLineText();
    return code;
  }
  return host.WriteOutputFiles().GetCode();
}

} // namespace bundled_gallery
