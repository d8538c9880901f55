// Gallery generation: the recorded run as script variables, the template's
// files and folders in the gallery folder, the script's pages, and every
// failure with what the user is told.
#include "model/GalleryGeneration.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/ImageFile.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "platform/win/MessageBox.h"
#include "template/ScriptErrorDialog.h"
#include "tests/TemplateEscaped.h"
#include "tests/imaging/DamagedPictureFiles.h"
#include "tests/model/GalleryRun.h"
#include "tests/platform/win/WinTestSupport.h"

#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::TemplateEscaped;

namespace fs = std::filesystem;
using model_test::ModelEnvironment;
using model_test::ReadText;
using model_test::WriteText;

// Writes every variable the generation defines, one per line. Arrays are
// walked up to the image count, as the templates do.
const char kVariablesScript[] = R"(<?qxb
print "thumb_name:";
for i = 1 to __image_count
  print " " + __thumb_name$(i);
next i
print
print "thumb_dir:" + __thumb_dir$
print "image_name:";
for i = 1 to __image_count
  print " " + __image_name$(i);
next i
print
print "image_title:";
for i = 1 to __image_count
  print " [" + __image_title$(i) + "]";
next i
print
print "image_dir:" + __image_dir$
print "image_count:" + str$(__image_count)
print "misc_dir:" + __misc_dir$
print "image_width:";
for i = 1 to __image_count
  print " " + str$(__image_width(i));
next i
print
print "image_height:";
for i = 1 to __image_count
  print " " + str$(__image_height(i));
next i
print
print "thumb_width:";
for i = 1 to __image_count
  print " " + str$(__thumb_width(i));
next i
print
print "thumb_height:";
for i = 1 to __image_count
  print " " + str$(__thumb_height(i));
next i
print
print "creation:";
for i = 1 to __image_count
  print " " + __creation_date$(i) + "/" + __creation_time$(i);
next i
print
print "image_filesize:";
for i = 1 to __image_count
  print " " + str$(__image_filesize(i), "%.0f");
next i
print
print "max:" + str$(__max_image_width) + " " + str$(__max_image_height) + " " + str$(__max_thumb_width) + " " + str$(__max_thumb_height)
print "gallery_filesize:" + str$(__gallery_filesize, "%.0f")
print "charset:" + __charset$
print "columns:" + str$(columns)
print "caption:" + caption$
qxb?>
)";

const char kDescription[] = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<template>
  <name>Variables</name>
  <screenshot>shot.png</screenshot>
  <scriptfile>vars.qxt</scriptfile>
  <defaultbackground>#FFFFFF</defaultbackground>
  <directory>Misc/</directory>
  <directory>Extra</directory>
  <file src="files/plain.css" dst="plain.css"/>
  <file src="files/missing.css" dst="missing.css"/>
  <file src="files/*.png" dst="Misc/"/>
  <parameter>
    <type>Integer</type>
    <name>Columns</name>
    <scriptvariable>columns</scriptvariable>
    <min>1</min>
    <max>10</max>
    <default>7</default>
  </parameter>
  <parameter>
    <type>String</type>
    <name>Caption</name>
    <scriptvariable>caption$</scriptvariable>
    <default>Night &amp; "day"</default>
  </parameter>
</template>
)";

class GalleryGenerationTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    oldTz_ = tz ? tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    previousBox_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      messages_.push_back(request.text);
      return IDOK;
    });
    previousDialog_ = ScriptErrorDialog::SetPresenter([this](ScriptErrorDialog& dialog) {
      dialogs_.push_back({dialog.errorText, dialog.lineText, dialog.program});
      return IDOK;
    });
    gallery_ = output_.Path().string() + "/";
  }
  void TearDown() override
  {
    SetMessageBoxHandler(previousBox_);
    ScriptErrorDialog::SetPresenter(previousDialog_);
    if (hadTz_)
      ::setenv("TZ", oldTz_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

  // The test template in the program's templates folder, loaded.
  fs::path InstallTemplate(const std::string& script = kVariablesScript)
  {
    const fs::path folder = fs::path(ApplicationModel::GetTemplatesFolder()) / "Variables";
    fs::create_directories(folder / "files");
    WriteText((folder / "Variables.qxm").string(), kDescription);
    WriteText((folder / "vars.qxt").string(), script);
    model_test::WritePng((folder / "shot.png").string(), 8, 8, false);
    WriteText((folder / "files" / "plain.css").string(), "body{}");
    model_test::WritePng((folder / "files" / "a.png").string(), 4, 4, false);
    model_test::WritePng((folder / "files" / "b.png").string(), 4, 4, false);
    model_.LoadTemplates();
    return folder;
  }
  // A whole run of the list's photos with the test template, as the wizard
  // makes it, and its end.
  int RunGallery(const gallery_run::Settings& settings)
  {
    InstallTemplate();
    model_.SetCurrentTemplateIndex(0);
    gallery_run::Configure(model_, settings);
    const int result = gallery_run::Run(model_, gallery_, sink_, settings);
    win_test::PumpAll();
    return result;
  }
  ErrorResult Generate(int index = 0)
  {
    GalleryGenerationRequest request;
    request.templateIndex = index;
    request.outputFolder = gallery_;
    return model_.GenerateGallery(request);
  }
  // Three images as the thumbnail and web-image jobs record them.
  void RecordThreeImages()
  {
    model_.GetThumbnailNames() = {"t1.jpg", "t2.jpg", "t3.jpg"};
    model_.GetImageNames() = {"beach.jpg", "my hills.jpg", "city.jpg"};
    model_.GetImageTitles() = {"Sand & sea", "\"Hills\" <?qxb at dusk", ""};
    model_.GetImageWidths() = {800, 600, 800};
    model_.GetImageHeights() = {600, 800, 533};
    model_.GetThumbnailWidths() = {150, 113, 150};
    model_.GetThumbnailHeights() = {113, 150, 100};
    model_.GetCreationTimes() = {1700000000, 1690000000, 0};
    model_.ClearImageFileSizes(3);
    model_.AddImageFileSize(0, 3'000'000'000ull);
    model_.AddImageFileSize(1, 2'000'000'000ull);
    model_.AddImageFileSize(2, 123'456);
  }

  struct Shown {
    std::string errorText, lineText, program;
  };
  ModelEnvironment environment_;
  ApplicationModel model_;
  test_support::TempFolder output_{"gallery-out"};
  std::string gallery_;
  model_test::QuietSink sink_;
  std::vector<std::string> messages_;
  std::vector<Shown> dialogs_;

private:
  MessageBoxHandler previousBox_;
  ScriptErrorDialog::Presenter previousDialog_;
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(GalleryGenerationTest, EveryVariableOfAThreeImageRun)
{
  InstallTemplate();
  ASSERT_TRUE(model_.HasTemplates());
  RecordThreeImages();
  ASSERT_EQ(Generate().GetCode(), 0u);
  EXPECT_EQ(ReadText(gallery_ + "index.html"),
            "thumb_name: t1.jpg t2.jpg t3.jpg\n"
            "thumb_dir:Thumbs/\n"
            "image_name: beach.jpg my hills.jpg city.jpg\n"
            "image_title: [Sand & sea] [\"Hills\" <?qxb at dusk] []\n"
            "image_dir:Images/\n"
            "image_count:3\n"
            "misc_dir:Misc/\n"
            "image_width: 800 600 800\n"
            "image_height: 600 800 533\n"
            "thumb_width: 150 113 150\n"
            "thumb_height: 113 150 100\n"
            "creation: Nov 14 2023/10:13 PM Jul 22 2023/04:26 AM Jan 01 1970/12:00 AM\n"
            "image_filesize: 2147483647 2000000000 123456\n"
            "max:800 800 150 150\n"
            "gallery_filesize:5000123456\n"
            "charset:utf-8\n"
            "columns:7\n"
            "caption:Night & \"day\"\n");
  // The missing plain source is told and the rest copied.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("can't open " + ApplicationModel::GetTemplatesFolder() + "Variables/files/missing.css"),
            std::string::npos)
      << messages_[0];
  EXPECT_EQ(ReadText(gallery_ + "plain.css"), "body{}");
  EXPECT_TRUE(fs::is_regular_file(gallery_ + "Misc/a.png"));
  EXPECT_TRUE(fs::is_regular_file(gallery_ + "Misc/b.png"));
  EXPECT_TRUE(fs::is_directory(gallery_ + "Extra"));
  EXPECT_TRUE(dialogs_.empty());
}

TEST_F(GalleryGenerationTest, NoImagesGiveEmptyArraysAndZeros)
{
  InstallTemplate();
  // A folder of the directory list that exists already is no trouble.
  fs::create_directory(gallery_ + "Extra");
  ASSERT_EQ(Generate().GetCode(), 0u);
  const std::string page = ReadText(gallery_ + "index.html");
  for (const char* line : {"thumb_name:\n", "image_name:\n", "image_title:\n", "image_count:0\n", "image_width:\n",
                           "image_height:\n", "thumb_width:\n", "thumb_height:\n", "creation:\n", "image_filesize:\n",
                           "max:0 0 0 0\n", "gallery_filesize:0\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << page;
}

TEST_F(GalleryGenerationTest, CharsetFallsBackWhenTheCodePageNamesNone)
{
  InstallTemplate();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\MIME\\Database\\Codepage\\65001", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "WebCharset", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(Generate().GetCode(), 0u);
  EXPECT_NE(ReadText(gallery_ + "index.html").find("charset:iso-8859-1\n"), std::string::npos);
}

TEST_F(GalleryGenerationTest, FailuresAndWhatTheUserIsTold)
{
  // No templates at all.
  EXPECT_EQ(Generate().GetCode(), 217u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "No HTML template files (*.qxm) could be found in /Templates directory. Please re-install the program.");
  messages_.clear();

  const fs::path folder = InstallTemplate();
  // An index outside the list runs nothing.
  for (const int index : {-1, 1, 1000}) {
    EXPECT_EQ(Generate(index).GetCode(), 217u) << index;
    EXPECT_FALSE(fs::exists(gallery_ + "plain.css")) << index;
  }
  EXPECT_TRUE(messages_.empty());

  // The script file gone.
  fs::remove(folder / "vars.qxt");
  EXPECT_EQ(Generate().GetCode(), 217u);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "Error reading HTML script file: " + (folder / "vars.qxt").string());
  messages_.clear();

  // A page that cannot be created: a folder stands where it would go.
  WriteText((folder / "vars.qxt").string(), "<?qxb print \"x\" qxb?>\n##Output to file: blocked.html\nblocked\n");
  fs::create_directory(gallery_ + "blocked.html");
  EXPECT_EQ(Generate().GetCode(), 217u);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "Executing template error: can't create file:\n" + gallery_ + "blocked.html: Is a directory");
  EXPECT_TRUE(dialogs_.empty());
}

// A picture one of the jobs did not write (no size recorded, or none at all)
// is left out of every variable; the pages are still written, and the
// pictures left out are told and named in the result.
TEST_F(GalleryGenerationTest, PicturesWithoutBothSizesAreLeftOutAndNamed)
{
  InstallTemplate();
  RecordThreeImages();
  // No thumbnail for the first, and the web-image job recorded sizes for
  // only two pictures.
  model_.GetThumbnailWidths()[0] = 0;
  model_.GetImageHeights().pop_back();
  model_.GetImageSources() = {"/photos/beach.png", "/photos/hills.jpg", "/photos/city.jpg"};
  ErrorResult result = Generate();
  ASSERT_NE(result.Peek(), nullptr);
  // Named as in the list; neither run told a reason for them.
  EXPECT_STREQ(result.Peek()->what(), "1 of 3 pictures was made.\n"
                                      "These pictures could not be made and are left out of the gallery:\n\n"
                                      "beach.png: the picture could not be made\n"
                                      "city.jpg: the picture could not be made");
  EXPECT_EQ(result.GetCode(), kErrPicturesLeftOut);
  EXPECT_EQ(messages_.back(), result.Peek()->what());
  const std::string page = ReadText(gallery_ + "index.html");
  for (const char* line :
       {"thumb_name: t2.jpg\n", "image_name: my hills.jpg\n", "image_title: [\"Hills\" <?qxb at dusk]\n",
        "image_count:1\n", "image_width: 600\n", "image_height: 800\n", "thumb_width: 113\n", "thumb_height: 150\n",
        "creation: Jul 22 2023/04:26 AM\n", "image_filesize: 2000000000\n", "max:600 800 113 150\n",
        "gallery_filesize:2000000000\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << page;

  // Many pictures: the box lists the first five, as every run's box does,
  // and counts the rest; the result names every one (by output name where
  // no source was recorded).
  messages_.clear();
  model_.GetImageSources().clear();
  model_.GetThumbnailNames().clear();
  model_.GetImageNames().clear();
  for (int i = 0; i < 12; ++i) {
    model_.GetThumbnailNames().push_back("t" + std::to_string(i) + ".jpg");
    model_.GetImageNames().push_back("p" + std::to_string(i) + ".jpg");
  }
  model_.GetImageWidths().assign(12, 0);
  ErrorResult many = Generate();
  ASSERT_NE(many.Peek(), nullptr);
  std::string all =
      "None of the 12 pictures could be made.\nThese pictures could not be made and are left out of the gallery:\n";
  std::string shown = all;
  for (int i = 0; i < 12; ++i) {
    const std::string line = "\np" + std::to_string(i) + ".jpg: the picture could not be made";
    all += line;
    if (i < 5)
      shown += line;
  }
  EXPECT_EQ(many.Peek()->what(), all);
  EXPECT_EQ(many.GetCode(), kErrPicturesLeftOut);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), shown + "\n... and 7 more");
  EXPECT_NE(ReadText(gallery_ + "index.html").find("image_count:0\n"), std::string::npos);

  // One picture, not made: said for one.
  messages_.clear();
  model_.GetThumbnailNames() = {"t0.jpg"};
  model_.GetImageNames() = {"only.jpg"};
  model_.GetImageWidths().assign(1, 0);
  ErrorResult one = Generate();
  ASSERT_NE(one.Peek(), nullptr);
  EXPECT_STREQ(one.Peek()->what(), "The picture could not be made and is left out of the gallery:\n\n"
                                   "only.jpg: the picture could not be made");
  EXPECT_EQ(one.GetCode(), kErrPicturesLeftOut);
  // One of two.
  model_.GetThumbnailNames() = {"t0.jpg", "t1.jpg"};
  model_.GetImageNames() = {"first.jpg", "second.jpg"};
  model_.GetImageWidths() = {0, 600};
  model_.GetImageHeights() = {400, 400};
  model_.GetThumbnailWidths() = {150, 150};
  model_.GetThumbnailHeights() = {100, 100};
  ErrorResult oneOfTwo = Generate();
  ASSERT_NE(oneOfTwo.Peek(), nullptr);
  EXPECT_STREQ(oneOfTwo.Peek()->what(), "1 of 2 pictures was made.\n"
                                        "This picture could not be made and is left out of the gallery:\n\n"
                                        "first.jpg: the picture could not be made");
  EXPECT_EQ(oneOfTwo.GetCode(), kErrPicturesLeftOut);
  EXPECT_NE(ReadText(gallery_ + "index.html").find("image_count:1\n"), std::string::npos);
}

// A PNG of 16 bits per channel, which the reader refuses.
void WriteDeepPng(const std::string& path)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 8;
  image.height = 8;
  image.format = PNG_FORMAT_LINEAR_RGB;
  const std::vector<png_uint_16> pixels(8 * 8 * 3, 30000);
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << path;
}

// Puts the photos into the list. `swapped` is listed as the loader read it,
// a JPEG small enough to be copied as it is, and then becomes text: only
// the run's copy finds it no picture.
void ListPhotos(ApplicationModel& model, const std::vector<std::string>& paths, const std::string& swapped)
{
  model_test::WriteJpeg(swapped, 100, 75);
  for (const std::string& path : paths) {
    ImageItem* item = model.GetImageList().AddFile(path, "", 0);
    ASSERT_NE(item, nullptr) << path;
    if (path == swapped) {
      item->fileInfo.formatCode = kImageFormatJpeg;
      item->fileInfo.width = 100;
      item->fileInfo.height = 75;
      item->loaded = true;
    }
  }
  WriteText(swapped, "not a picture any more");
}

TEST_F(GalleryGenerationTest, ARunLeavesOutThePicturesItCannotMake)
{
  test_support::TempFolder photos("gallery-failing");
  model_test::WriteJpeg(photos.File("first.jpg"), 320, 240);
  WriteDeepPng(photos.File("deep.png"));
  model_test::WriteJpeg(photos.File("gone.jpg"), 320, 240);
  WriteText(photos.File("notes.jpg"), "not a picture at all");
  model_test::WritePng(photos.File("last.png"), 240, 320, false);
  std::vector<std::string> paths;
  for (const char* name : {"first.jpg", "deep.png", "gone.jpg", "notes.jpg", "swapped.jpg", "last.png"})
    paths.push_back(photos.File(name));
  ListPhotos(model_, paths, photos.File("swapped.jpg"));
  fs::remove(photos.File("gone.jpg"));

  gallery_run::Settings settings;
  settings.imageWidth = 200;
  settings.imageHeight = 150;
  EXPECT_EQ(RunGallery(settings), static_cast<int>(kErrPicturesLeftOut));
  // Each by its name in the list, with the reason the preview would give.
  const std::string failed = "2 of 6 pictures were made.\n"
                             "These pictures could not be made and are left out of the gallery:\n\n"
                             "deep.png: 16-bit PNG files are not read\n"
                             "gone.jpg: no such file or directory\n"
                             "notes.jpg: not a picture this program reads\n"
                             "swapped.jpg: not a picture this program reads";
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), failed);

  const std::string page = ReadText(gallery_ + "index.html");
  for (const char* line : {"thumb_name: first.jpg last.jpg\n", "image_name: first.jpg last.jpg\n",
                           "image_title: [first.jpg] [last.jpg]\n", "image_count:2\n", "image_width: 200 113\n",
                           "image_height: 150 150\n", "thumb_width: 150 113\n", "thumb_height: 113 150\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << page;
  for (const char* name : {"deep", "gone", "notes", "swapped"})
    EXPECT_EQ(page.find(name), std::string::npos) << name << page;
  // Nothing of the pictures left out is in the folders the upload sends:
  // not the text file copied as a JPEG by its name.
  for (const char* folder : {"Thumbs", "Images"}) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(gallery_ + folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first.jpg", "last.jpg"})) << folder;
  }

  // The result itself names them, for the caller's error path.
  ErrorResult again = Generate();
  ASSERT_NE(again.Peek(), nullptr);
  EXPECT_EQ(again.Peek()->what(), failed);
  EXPECT_EQ(again.GetCode(), kErrPicturesLeftOut);
  model_.GetJobRunner().WaitAll();
  win_test::PumpAll();
}

// A run into a folder whose cleaning was declined, which holds files under
// the names of pictures the run cannot make: the user's own thumbnail and
// picture of a 16-bit PNG. The run wrote neither: each stays as it was and
// is told; what the run did write for a picture it leaves out (a copy found
// to be no picture) goes all the same.
TEST_F(GalleryGenerationTest, FilesTheRunDidNotWriteAreKeptAndTold)
{
  test_support::TempFolder photos("gallery-kept");
  model_test::WriteJpeg(photos.File("a.jpg"), 320, 240);
  WriteDeepPng(photos.File("p16.png"));
  fs::create_directories(gallery_ + "Thumbs");
  fs::create_directories(gallery_ + "Images");
  const std::vector<std::pair<std::string, std::string>> theirs = {
      {"Thumbs/p16.jpg", "the user's thumbnail"},
      {"Images/p16.jpg", "the user's picture"},
  };
  for (const auto& [name, text] : theirs)
    WriteText(gallery_ + name, text);
  ListPhotos(model_, {photos.File("a.jpg"), photos.File("p16.png"), photos.File("swapped.jpg")},
             photos.File("swapped.jpg"));

  gallery_run::Settings settings;
  settings.cleanFolder = false;
  EXPECT_EQ(RunGallery(settings), static_cast<int>(kErrPicturesLeftOut));

  for (const auto& [name, text] : theirs)
    EXPECT_EQ(ReadText(gallery_ + name), text) << name;
  EXPECT_FALSE(fs::exists(gallery_ + "Images/swapped.jpg")) << "the run's own copy of a picture left out";
  const std::string told = "1 of 3 pictures was made.\n"
                           "These pictures could not be made and are left out of the gallery:\n\n"
                           "p16.png: 16-bit PNG files are not read\n"
                           "swapped.jpg: not a picture this program reads\n\n"
                           "These files were in the folder before and are kept as they were; the gallery does not "
                           "use them:\nThumbs/p16.jpg\nImages/p16.jpg";
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), told);
  const std::string page = ReadText(gallery_ + "index.html");
  EXPECT_NE(page.find("thumb_name: a.jpg\n"), std::string::npos) << page;
  model_.GetJobRunner().WaitAll();
  win_test::PumpAll();
}

// A photo its reader could read only in part is in the gallery with what it
// holds, and the end of the run names it among the pictures made.
TEST_F(GalleryGenerationTest, APhotoReadInPartIsMadeAndNamed)
{
  InstallTemplate();
  model_.SetCurrentTemplateIndex(0);
  test_support::TempFolder photos("gallery-cut");
  model_test::WriteJpeg(photos.File("first.jpg"), 320, 240);
  Image grain = imaging_test::GrainyGrey8(600, 300, 40, 120);
  imaging_test::WritePictureFiles(photos.Path().string(), grain);
  for (const char* name : {"first.jpg", "jpeg-half.jpg"})
    ASSERT_NE(model_.GetImageList().AddFile(photos.File(name), "", 0), nullptr) << name;

  model_test::QuietSink sink;
  gallery_run::Settings settings;
  settings.imageWidth = 200;
  settings.imageHeight = 150;
  gallery_run::Configure(model_, settings);
  messages_.clear();
  EXPECT_EQ(gallery_run::Run(model_, gallery_, sink, settings), 0);
  win_test::PumpAll();
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(),
            "These were made with something missing:\n\njpeg-half.jpg: the end of the file is missing");
  EXPECT_NE(ReadText(gallery_ + "index.html").find("image_count:2\n"), std::string::npos);
  model_.GetJobRunner().WaitAll();
  win_test::PumpAll();
}

// Sizes and a quality stored outside their ranges (0xffffffff in the
// settings file) are read as the images page shows them, the nearer ends of
// their ranges, and the run makes the gallery with those: every picture
// made, one pixel wide at quality 0.
TEST_F(GalleryGenerationTest, SettingsStoredOutOfRangeMakeTheGalleryThePageShows)
{
  InstallTemplate();
  model_.SetCurrentTemplateIndex(0);
  ParameterSet& web = model_.GetWebGallerySettings();
  web.GetParameter(WebSetting::WebResizeImages)->SetBool(true, true);
  ASSERT_EQ(web.SaveToRegistry(), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\WebGallerySettings", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD all = 0xffffffff;
  for (const char* name : {"WebLargeImageWidth", "WebLargeJPEGQuality"})
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&all), sizeof all), ERROR_SUCCESS);
  RegCloseKey(key);
  // As the program reads them when it starts.
  DefineWebGallerySettingsSet(web);
  EXPECT_EQ(web.GetIntAt(WebSetting::WebLargeImageWidth), 1);
  EXPECT_EQ(web.GetIntAt(WebSetting::WebLargeImageHeight), 600);
  EXPECT_EQ(web.GetIntAt(WebSetting::WebLargeJPEGQuality), 0);

  test_support::TempFolder photos("gallery-held");
  model_test::WriteJpeg(photos.File("a.jpg"), 320, 240);
  model_test::WritePng(photos.File("b.png"), 240, 320, false);
  for (const char* name : {"a.jpg", "b.png"})
    ASSERT_NE(model_.GetImageList().AddFile(photos.File(name), "", 0), nullptr) << name;
  model_test::QuietSink sink;
  EXPECT_EQ(gallery_run::Run(model_, gallery_, sink), 0);
  model_.GetJobRunner().WaitAll();
  win_test::PumpAll();
  // The test template lacks one of its files, and says so; nothing else.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Copy file error", 0), 0u) << messages_[0];
  EXPECT_EQ(model_.GetImageWidths(), (std::vector<int>{1, 1}));
  for (const char* name : {"a.jpg", "b.jpg"}) {
    Image made;
    ASSERT_EQ(LoadImageFile(nullptr, gallery_ + "Images/" + name, made, nullptr, false, 0), 0) << name;
    EXPECT_EQ(made.GetWidth(), 1) << name;
  }
}

TEST_F(GalleryGenerationTest, AScriptErrorKeepsTheCopiedFilesAndWritesNoPage)
{
  InstallTemplate("<?qxb\nprint 1\nprint 2 3 +\nqxb?>\n");
  EXPECT_EQ(Generate().GetCode(), 217u);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_NE(dialogs_[0].errorText.find("\nLine number: "), std::string::npos) << dialogs_[0].errorText;
  EXPECT_EQ(dialogs_[0].lineText, "print 2 3 +");
  EXPECT_NE(dialogs_[0].program.find("print 2 3 +"), std::string::npos);
  EXPECT_EQ(ReadText(gallery_ + "plain.css"), "body{}");
  EXPECT_TRUE(fs::is_regular_file(gallery_ + "Misc/a.png"));
  EXPECT_FALSE(fs::exists(gallery_ + "index.html"));
}

TEST_F(GalleryGenerationTest, TemplateFilesStayInsideTheGallery)
{
  const fs::path sources = output_.Path() / "sources";
  fs::create_directories(sources / "pics");
  const std::string gallery = (output_.Path() / "gallery").string() + "/";
  fs::create_directory(gallery);
  const TemplateFileMap files = {
      {(sources / "evil1.css").string(), "../outside.css"},
      {(sources / "evil2.css").string(), "/tmp/absolute.css"},
      {(sources / "evil3.css").string(), "Misc\\..\\..\\outside.css"},
      {(sources / "ok.css").string(), "ok.css"},
  };
  for (const auto& [source, destination] : files)
    WriteText(source, destination);
  EXPECT_EQ(CopyTemplateFiles(files, gallery).GetCode(), 0u);
  ASSERT_EQ(messages_.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(messages_[i], "Copy file error: can't open " +
                                (sources / ("evil" + std::to_string(i + 1) + ".css")).string() +
                                " for read.\nMake sure this file exists.");
  EXPECT_FALSE(fs::exists(output_.Path() / "outside.css"));
  EXPECT_EQ(ReadText(gallery + "ok.css"), "ok.css");
  messages_.clear();

  // Folders likewise.
  CreateTemplateFolders({"../up", "/tmp/quillix-absolute-folder", "Misc/", "Deep\\..\\..\\x"}, gallery);
  EXPECT_EQ(messages_.size(), 3u);
  EXPECT_FALSE(fs::exists(output_.Path() / "up"));
  EXPECT_FALSE(fs::exists("/tmp/quillix-absolute-folder"));
  EXPECT_TRUE(fs::is_directory(gallery + "Misc"));
}

TEST_F(GalleryGenerationTest, AFailingWildcardPairRaisesItsFailure)
{
  const fs::path sources = output_.Path() / "sources";
  fs::create_directories(sources);
  WriteText((sources / "a.png").string(), "a");
  WriteText((sources / "z.css").string(), "z");
  const std::string gallery = (output_.Path() / "gallery").string() + "/";
  // The matched file's target is a folder that cannot be made: a file sits
  // where "Misc" would go, so the copy fails on the first match.
  fs::create_directory(gallery);
  WriteText(gallery + "Misc", "a file");
  const TemplateFileMap files = {
      {(sources / "*.png").string(), "Misc/sub/"},
      {(sources / "z.css").string(), "z.css"},
  };
  ErrorResult result = CopyTemplateFiles(files, gallery);
  EXPECT_NE(result.GetCode(), 0u);
  EXPECT_TRUE(messages_.empty());
  // The pairs after it are not copied.
  EXPECT_FALSE(fs::exists(gallery + "z.css"));
}

TEST(GalleryRun, BundledTemplateOverTenPhotos)
{
  ModelEnvironment environment;
  test_support::TempFolder photos("gallery-photos");
  test_support::TempFolder output("gallery-run");
  std::vector<std::string> messages;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    messages.push_back(request.text);
    return IDOK;
  });
  {
    ApplicationModel model;
    fs::copy(std::string(QUILLIX_APP_RESOURCES) + "/Templates", ApplicationModel::GetTemplatesFolder(),
             fs::copy_options::recursive);
    model.LoadTemplates();
    int classic = -1;
    for (int i = 0; i < model.GetTemplateCount(); ++i)
      if (model.GetTemplate(i)->GetName() == "Classic")
        classic = i;
    ASSERT_GE(classic, 0);
    model.SetCurrentTemplateIndex(classic);

    std::vector<std::string> titles;
    for (int i = 0; i < 10; ++i) {
      const std::string file = photos.File("photo" + std::to_string(i) + ".jpg");
      model_test::WriteJpeg(file, 320 + 16 * i, 240);
      titles.push_back("Photo \"" + std::to_string(i) + "\" <?qxb print 1 qxb?> & 'more'");
      model.GetImageList().AddFile(file, titles.back(), 0);
    }
    model_test::QuietSink sink;
    gallery_run::Settings settings;
    settings.imageWidth = 200;
    settings.imageHeight = 150;
    gallery_run::Configure(model, settings);
    ASSERT_EQ(gallery_run::Run(model, output.Path().string(), sink, settings), 0);
    win_test::PumpAll();
    EXPECT_TRUE(messages.empty()) << messages.front();

    const std::string gallery = output.Path().string() + "/";
    ASSERT_EQ(model.GetThumbnailNames().size(), 10u);
    ASSERT_EQ(model.GetImageNames().size(), 10u);
    std::string pages;
    for (const auto& entry : fs::directory_iterator(gallery))
      if (entry.path().extension() == ".html")
        pages += ReadText(entry.path().string());
    const std::string index = ReadText(gallery + "index.html");
    for (int i = 0; i < 10; ++i) {
      const std::string& thumb = model.GetThumbnailNames()[static_cast<std::size_t>(i)];
      const std::string& image = model.GetImageNames()[static_cast<std::size_t>(i)];
      EXPECT_TRUE(fs::is_regular_file(gallery + "Thumbs/" + thumb)) << thumb;
      EXPECT_TRUE(fs::is_regular_file(gallery + "Images/" + image)) << image;
      EXPECT_LE(model.GetThumbnailWidths()[static_cast<std::size_t>(i)], 150);
      EXPECT_EQ(model.GetImageWidths()[static_cast<std::size_t>(i)], 200);
      EXPECT_NE(index.find(TemplateEscaped("Thumbs/" + thumb)), std::string::npos) << thumb;
      EXPECT_NE(pages.find(TemplateEscaped("Images/" + image)), std::string::npos) << image;
      EXPECT_NE(pages.find(TemplateEscaped(titles[static_cast<std::size_t>(i)])), std::string::npos) << titles[i];
    }
    EXPECT_EQ(pages.find("<?qxb"), std::string::npos) << "no title reached the page unescaped";
    EXPECT_NE(index.find("charset=utf-8"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(gallery + "style.css"));
    model.GetJobRunner().WaitAll();
    win_test::PumpAll();
  }
  SetMessageBoxHandler(previous);
}

} // namespace
