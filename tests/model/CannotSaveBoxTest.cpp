// The one box that tells of a file not saved: its text for each kind of
// reason, and the box itself.
#include "model/CannotSaveBox.h"

#include "platform/win/MessageBox.h"
#include "platform/win/Surfaces.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/MessageBoxScene.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Only the reason's first letter is changed, and the path is never used as a format string, so its
// "% b" comes through intact.
TEST(CannotSaveBox, NamesTheFileAndStartsTheReasonAsASentence)
{
  struct Case {
    const char* path;
    const char* reason;
    const char* text;
  };
  // An empty reason still leaves the line break after the path. "x" becomes "X", but a reason
  // opening with the two-byte UTF-8 letter C3 A9 keeps it in lower case.
  const Case cases[] = {
      {"/p/a.jpg", "No space left on device", "Could not save /p/a.jpg\nNo space left on device"},
      {"/p/a.jpg", "the file could not be written", "Could not save /p/a.jpg\nThe file could not be written"},
      // The path goes in as it is, whatever it holds.
      {"/p/100% b.png", "x", "Could not save /p/100% b.png\nX"},
      {"/p/c.tif", "", "Could not save /p/c.tif\n"},
      {"/p/d.bmp", "\xC3\xA9t\xC3\xA9", "Could not save /p/d.bmp\n\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CannotSaveText(c.path, c.reason), c.text);
  }
}

TEST(CannotSaveBox, TellsTheSystemsReasonWithTheStopIcon)
{
  std::vector<MessageBoxRequest> boxes;
  // Stands in for the box, so nothing waits for a click; it writes to the local vector and must
  // not outlive it.
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    boxes.push_back(request);
    return IDOK;
  });
  // An errno value is turned into the system's own text; the next call passes its reason
  // ready-made.
  TellCannotSave("/p/a.jpg", ENOSPC);
  TellCannotSave("/p/b.jpg", "the file could not be written");
  SetMessageBoxHandler(previous);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Could not save /p/a.jpg\nNo space left on device");
  // The mask keeps the icon bits alone, leaving the button bits out of the comparison.
  EXPECT_EQ(boxes[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(boxes[1].text, "Could not save /p/b.jpg\nThe file could not be written");

  // As the user sees it, with a path of a usual length.
  win::Picture picture;
  // With no handler set, the next call opens a real window.
  const MessageBoxHandler none = SetMessageBoxHandler(nullptr);
  win_test::WithActionInLoop(
      win_test::IsDialogBox,
      [&](HWND box, int) {
        UpdateWindow(box);
        picture = win::RenderWindow(box);
        // Answers the box from inside its own loop; without this the call below would not return.
        SendMessage(box, WM_COMMAND, IDOK, 0);
      },
      [] {
        TellCannotSave("/home/anna/Pictures/Holidays 2026/harbour at dusk.jpg", ENOSPC);
        return 0;
      });
  SetMessageBoxHandler(none);
  ASSERT_GT(picture.width, 0);
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/cannot-save.png", picture.width, picture.height, picture.pixels));
}

} // namespace
