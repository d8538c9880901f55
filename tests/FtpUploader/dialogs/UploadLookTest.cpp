// The upload dialog's look pictures: look/upload-dialog.png with the server
// history open under the server box, look/upload-progress.png with a file
// part-sent, look/file-exists.png with the question over it.
#include "tests/FtpUploader/dialogs/UploadScenes.h"

#include "tests/platform/LookPng.h"
#include "tests/platform/win/PictureCrop.h"
#include "platform/win/Surfaces.h"

namespace {

using namespace upload_scene;

bool WriteLook(const char* name, RECT area)
{
  const win::Picture picture = win_test::Crop(win::RenderScreen(), area);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  return WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/" + name, picture.width, picture.height, picture.pixels);
}

class UploadLookTest : public UploadDialogTest {
protected:
  UploadLookTest() { UseSceneSettings(); }
};

TEST_F(UploadLookTest, TheHistoryOpenUnderTheServerBox)
{
  RecordedBoxes boxes;
  bool written = false;
  const auto [rows, result] = RunHistoryScene(Gallery(), [&](HWND dialog, HWND list) {
    written = WriteLook("upload-dialog.png", AroundWindows({dialog, list}));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(written);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(UploadLookTest, MidUploadAndTheFileExistsQuestion)
{
  bool askedWritten = false, progressWritten = false;
  UploadSceneTexts texts;
  const INT_PTR result = RunUploadScene(
      Gallery(), Home(), [&](HWND question) { askedWritten = WriteLook("file-exists.png", AroundWindows({question})); },
      [&](HWND dialog) { progressWritten = WriteLook("upload-progress.png", AroundWindows({dialog})); }, texts);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(askedWritten);
  EXPECT_TRUE(progressWritten);
  EXPECT_EQ(texts.status.rfind("Uploading photo.jpg (", 0), 0u) << texts.status;
  EXPECT_NE(texts.status.find(" out of 4194304)"), std::string::npos) << texts.status;
  EXPECT_EQ(texts.total.rfind("Total progress (", 0), 0u) << texts.total;
  EXPECT_NE(texts.total.find(" out of 4194317):"), std::string::npos) << texts.total;
}

} // namespace
