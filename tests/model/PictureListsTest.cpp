/*
 * Loads picture lists from temporary folders through their background loaders and checks what is
 * left once loading ends. A texture list keeps a "No Texture" entry at index 0 whatever the folder
 * holds, while a mask list has just the folder's files and can be empty. The last test draws
 * thumbnails at four rotations onto one sheet and saves it for viewing. The tests wait for a
 * loader before they read captions or counts, and hold the list's lock while they work on a
 * thumbnail's pixels.
 */
#include "model/MaskList.h"
#include "model/TextureList.h"

#include "imaging/core/PngFile.h"
#include "platform/base/Shell.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Polls until the loader ends or the time bound passes, then stops it either way, so a stuck load
// shows up as a failed expectation in the caller.
void WaitForLoader(ImageCollection& list)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
  while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  list.StopLoader();
}

std::vector<std::string> Captions(ImageCollection& list)
{
  std::vector<std::string> captions;
  for (int i = 0; i < list.Count(); ++i)
    captions.push_back(list.GetCaption(i));
  return captions;
}

TEST(PictureLists, TextureListStartsWithNoTexture)
{
  RegisterProgramResources();
  TempFolder folder("textures");
  fs::create_directories(folder.File("wood"));
  model_test::WritePng(folder.File("stone.png"), 64, 64, false);
  model_test::WritePng(folder.File("wood/oak.png"), 64, 64, false);
  model_test::WriteText(folder.File("broken.png"), "broken");

  TextureList list;
  EXPECT_EQ(list.GetThumbnailSize().cx, 80);
  EXPECT_EQ(list.GetThumbnailSize().cy, 60);
  EXPECT_FALSE(list.CanReorder());
  std::vector<int> indices = {0};
  // The second pass loads into a list that is already filled: the entries must be replaced, not
  // added a second time.
  for (int pass = 0; pass < 2; ++pass) {
    list.Load(folder.Path().string(), true, true);
    WaitForLoader(list);
    // The broken file is gone; "No Texture" never is.
    EXPECT_EQ(Captions(list), (std::vector<std::string>{"No Texture", "stone.png", "oak.png"}));
  }
  // The lock is held for as long as the image pointers are in use.
  list.Lock();
  Image* none = list.GetImage(0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetWidth(), 80);
  EXPECT_EQ(none->GetHeight(), 60);
  EXPECT_NE(list.GetImage(2), nullptr);
  list.Unlock();
  EXPECT_EQ(list.GetInfoText(0), "No Texture");
  // No file stands behind the entry, so its path is empty and its image size zero, although its
  // thumbnail is 80 x 60.
  EXPECT_EQ(list.GetPath(0), "");
  EXPECT_EQ(list.GetImageSize(0).cx, 0);
  EXPECT_EQ(list.FindByPath(folder.File("wood/oak.png")), 2);
  // The fixed first entry cannot be moved: the call reports false and the order stays.
  EXPECT_FALSE(list.MoveItems(indices, 2));
  EXPECT_EQ(list.GetCaption(0), "No Texture");

  // The first folder never exists; the second is created on the first pass and stays empty. Both
  // must leave the single fixed entry.
  for (const std::string& missing : {folder.File("none"), folder.File("wood/empty")}) {
    fs::create_directories(folder.File("wood/empty"));
    list.Load(missing, true, true);
    WaitForLoader(list);
    EXPECT_EQ(Captions(list), std::vector<std::string>{"No Texture"}) << missing;
  }
}

TEST(PictureLists, MaskListHoldsOnlyItsFolder)
{
  TempFolder folder("masks");
  model_test::WritePng(folder.File("oval.png"), 64, 48, false);
  MaskList list;
  EXPECT_EQ(list.GetThumbnailSize().cy, 60);
  for (int pass = 0; pass < 2; ++pass) {
    list.Load(folder.Path().string(), true, true);
    WaitForLoader(list);
    EXPECT_EQ(Captions(list), std::vector<std::string>{"oval.png"});
  }
  // Loaded again after the second Load.
  EXPECT_NE(list.GetImage(0), nullptr);
  std::vector<std::string> opened;
  SetShellActionRecorder([&opened](const ShellAction& action) { opened.push_back(action.command.back()); });
  list.OpenItem(0);
  // The recorder refers to the local vector, so it is removed before that vector goes out of
  // scope.
  SetShellActionRecorder(nullptr);
  EXPECT_TRUE(opened.empty());

  fs::create_directories(folder.File("empty"));
  for (const std::string& empty : {folder.File("empty"), folder.File("missing")}) {
    list.Load(empty, true, true);
    WaitForLoader(list);
    EXPECT_EQ(list.Count(), 0) << empty;
  }
}

// --- The look picture ------------------------------------------------------------

constexpr int kCell = 100;

// Writes the same value to all three bytes of each pixel. Nothing is clipped here, so the
// rectangle must lie inside the canvas.
void FillRect(Image& canvas, int left, int top, int width, int height, std::uint8_t grey)
{
  for (int y = top; y < top + height; ++y) {
    std::uint8_t* row = canvas.PixelAddress(y, left, width);
    std::fill(row, row + 3 * width, grey);
    canvas.UnlockRow(y);
  }
}

// Copies the picture into the box centred at (left, top) of a cell and
// outlines the box.
void PlaceInBox(Image& canvas, Image* picture, int left, int top, SIZE box)
{
  // An 80 x 60 box in a 100 x 100 cell starts 10 pixels in and 20 down.
  const int boxLeft = left + (kCell - box.cx) / 2, boxTop = top + (kCell - box.cy) / 2;
  // The outline runs one pixel outside the box, so a picture that fills the box does not cover it.
  FillRect(canvas, boxLeft - 1, boxTop - 1, box.cx + 2, 1, 60);
  FillRect(canvas, boxLeft - 1, boxTop + box.cy, box.cx + 2, 1, 60);
  FillRect(canvas, boxLeft - 1, boxTop, 1, box.cy, 60);
  FillRect(canvas, boxLeft + box.cx, boxTop, 1, box.cy, 60);
  // A missing picture leaves an empty outline on the sheet instead of failing the test.
  if (!picture || !picture->HasPixels())
    return;
  Image rgb;
  // A 24-bit copy has the canvas's pixel layout, so its rows can be copied byte for byte. A failed
  // ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(rgb.CreateBgr24(picture->GetWidth(), picture->GetHeight(), nullptr).GetCode(), 0u);
  ASSERT_EQ(picture->ViewAsFormat(2, 0).GetCode(), 0u);
  ASSERT_EQ(CopyImagePixels(rgb, *picture).GetCode(), 0u);
  picture->ViewAsFormat(-1, 0).GetCode();
  // Centres the picture: one of 45 x 60 in an 80 x 60 box starts 17 pixels in. A picture larger
  // than its box would run over the outline.
  const int x0 = boxLeft + (box.cx - rgb.GetWidth()) / 2, y0 = boxTop + (box.cy - rgb.GetHeight()) / 2;
  for (int y = 0; y < rgb.GetHeight(); ++y) {
    const std::uint8_t* from = rgb.PixelAddress(y, 0, rgb.GetWidth());
    std::uint8_t* to = canvas.PixelAddress(y0 + y, x0, rgb.GetWidth());
    std::copy(from, from + 3 * rgb.GetWidth(), to);
    canvas.UnlockRow(y0 + y);
    rgb.UnlockRow(y);
  }
}

TEST(PictureLists, LookPictureOfFitsAndTurns)
{
  RegisterProgramResources();
  TempFolder folder("look");
  model_test::WriteJpeg(folder.File("landscape.jpg"), 400, 300);
  model_test::WriteJpeg(folder.File("portrait.jpg"), 300, 400);
  model_test::WritePng(folder.File("transparent.png"), 300, 300, true);
  const std::vector<std::string> photos = {"landscape.jpg", "portrait.jpg", "transparent.png"};
  const std::vector<int> rotations = {0, 90, 180, 270};

  ImageCollection images;
  TextureList textures;
  // Loading a folder that does not exist leaves just "No Texture", so the files added below start
  // at index 1.
  textures.Load(folder.File("no-such-folder"), false, false);
  for (const std::string& photo : photos) {
    for (int rotation : rotations) {
      // Each rotation gets a copy of the photo under its own path, such as 90-landscape.jpg.
      const std::string path = folder.File(std::to_string(rotation) + "-" + photo);
      fs::copy_file(folder.File(photo), path);
      images.AddFile(path, "", rotation);
      textures.AddFile(path, "", rotation);
    }
  }
  images.StartLoader();
  textures.StartLoader();
  WaitForLoader(images);
  WaitForLoader(textures);
  ASSERT_EQ(images.Count(), 12);
  ASSERT_EQ(textures.Count(), 13);

  Image canvas;
  // One row for "No Texture", then an image row and a texture row for each photo: 1 + 2 * 3 = 7.
  const int rows = 1 + 2 * static_cast<int>(photos.size());
  ASSERT_EQ(canvas.CreateBgr24(kCell * 4, kCell * rows, nullptr).GetCode(), 0u);
  FillRect(canvas, 0, 0, kCell * 4, kCell * rows, 225);
  textures.Lock();
  PlaceInBox(canvas, textures.GetImage(0), 0, 0, textures.GetThumbnailSize());
  textures.Unlock();
  for (std::size_t p = 0; p < photos.size(); ++p) {
    for (std::size_t r = 0; r < rotations.size(); ++r) {
      // Follows the order in which the files were added: photo 1 at rotation 2 is image 1 * 4 + 2
      // = 6 and texture 7, drawn in column 2 of rows 3 and 4.
      const int index = static_cast<int>(p * rotations.size() + r);
      const int left = static_cast<int>(r) * kCell;
      images.Lock();
      PlaceInBox(canvas, images.GetImage(index), left, kCell * (1 + 2 * static_cast<int>(p)),
                 images.GetThumbnailSize());
      images.Unlock();
      textures.Lock();
      PlaceInBox(canvas, textures.GetImage(index + 1), left, kCell * (2 + 2 * static_cast<int>(p)),
                 textures.GetThumbnailSize());
      textures.Unlock();
    }
  }
  fs::create_directories(QUILLIX_LOOK_DIR);
  // The drawn pixels are not compared with anything; the test checks that the sheet can be
  // written.
  EXPECT_EQ(SavePngFile(nullptr, (std::string(QUILLIX_LOOK_DIR) + "/model-lists.png").c_str(), canvas, false).GetCode(), 0u);
}

} // namespace
