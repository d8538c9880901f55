#include "platform/afx/FileDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FileDialogTest, TheHandlerSeesTheSetUpAndAnswers)
{
  CFileDialog dialog(FALSE, "qxgal", "untitled", OFN_HIDEREADONLY | OFN_EXPLORER, "Projects|*.qxgal||");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "nobody to answer";

  std::vector<FileDialogRequest> requests;
  FileDialogAnswer answer{IDOK, "/home/u/trips/sea.qxgal"};
  const FileDialogHandler previous = SetFileDialogHandler([&](const FileDialogRequest& request) {
    requests.push_back(request);
    return answer;
  });
  const std::string folder = "/home/u/trips";
  dialog.m_ofn.lpstrInitialDir = folder.c_str();
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), "/home/u/trips/sea.qxgal");
  EXPECT_EQ(dialog.GetFolderPath(), "/home/u/trips");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].open);
  EXPECT_EQ(requests[0].defaultExtension, "qxgal");
  EXPECT_EQ(requests[0].fileName, "untitled");
  EXPECT_EQ(requests[0].flags, OFN_HIDEREADONLY | OFN_EXPLORER);
  EXPECT_EQ(requests[0].filter, "Projects|*.qxgal||");
  EXPECT_EQ(requests[0].initialFolder, folder);

  // OK without a path, and cancel, both leave nothing chosen.
  for (const FileDialogAnswer& other : {FileDialogAnswer{IDOK, ""}, FileDialogAnswer{IDCANCEL, "/x/y"}}) {
    answer = other;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.GetPathName().empty());
  }
  answer = {IDOK, "/top.qxgal"};
  CFileDialog open(TRUE);
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetFolderPath(), "/");
  EXPECT_TRUE(requests.back().open);
  EXPECT_EQ(requests.back().defaultExtension, "");
  SetFileDialogHandler(previous);
}

} // namespace
