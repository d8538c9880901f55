// The multiple selection of the real file-open dialog read back with
// SplitFileList: the folder first, then the names as the user chose them.
#include "commands/FileListUtilities.h"

#include "../platform/win/FileDialogDriver.h"

#include "platform/win/FileDialogs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace win_test;

namespace {

TEST(FileListFromDialog, SplitFileListReadsTheDialogsSelection)
{
  ResetInput();
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/qx-filelist-dialog-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  const std::string folder = root + "/my pictures";
  std::filesystem::create_directories(folder);
  const std::vector<std::string> names{"a b.jpg", "Zo\xc3\xab 2.png", "\xc3\xa9t\xc3\xa9.jpg"};
  for (const std::string& name : names)
    std::ofstream(folder + "/" + name) << "x";
  // Zero-filled, so the dialog starts with no file name; it later receives the folder and the
  // names, each ended by a zero byte.
  std::vector<char> buffer(32768, '\0');
  OPENFILENAMEA ofn;
  // The literal's own terminator adds the second zero byte that ends the filter list.
  ofn.lpstrFilter = "All Files\0*.*\0";
  ofn.Flags = 0x881206;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = folder.c_str();
  const BOOL chosen = DriveFileDialog([&] { return GetOpenFileName(&ofn); },
                                      [&](HWND dialog, int step) {
                                        if (step == 0) {
                                          ClickRow(dialog, names[0]);
                                          // Shift extends the selection from the first name to the
                                          // third, so names[1] is chosen without being clicked.
                                          // Return follows in a later step, when the selection
                                          // stands.
                                          ClickRow(dialog, names[2], {VK_SHIFT});
                                        } else if (step == 1) {
                                          Key(VK_RETURN, {}, "\r");
                                        }
                                      });
  ASSERT_TRUE(chosen);
  // Several: the name offset lies past the first string.
  EXPECT_GT(ofn.nFileOffset, std::string(buffer.data()).size());
  std::vector<std::string> strings;
  EXPECT_TRUE(SplitFileList(buffer.data(), strings));
  // Blanks and UTF-8 bytes must come through unchanged: only zero bytes separate the strings.
  EXPECT_EQ(strings, (std::vector<std::string>{folder, names[0], names[1], names[2]}));
  std::filesystem::remove_all(root);
}

} // namespace
