// The framework's message boxes, answered by a test instead of a user.
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/WinApp.h"

#include "platform/base/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(AfxMessageBox, RecordsTheTextAndReturnsTheScriptedAnswer)
{
  static const ResourceString strings[] = {{1155, "Can't create temporary script file"}};
  SetResourceStringTable(strings, std::size(strings));
  std::vector<MessageBoxRequest> asked;
  std::vector<int> answers = {IDNO, IDCANCEL, IDOK};
  MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    asked.push_back(request);
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });

  EXPECT_EQ(AfxMessageBox("Overwrite the existing file?", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(AfxMessageBox(1155, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(AfxMessageBox(4242), IDOK);

  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, "Overwrite the existing file?");
  EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(asked[0].caption, "afx_tests"); // the program's name
  EXPECT_EQ(asked[1].text, "Can't create temporary script file");
  EXPECT_EQ(asked[1].type, MB_OKCANCEL);
  EXPECT_EQ(asked[2].text, "");
  EXPECT_EQ(asked[2].type, MB_OK);

  SetMessageBoxHandler(previous);
  SetResourceStringTable(nullptr, 0);
}

// The application object is made before the program registers its
// resources: the entry looks its name up again, so message boxes are
// captioned with the program's title rather than the executable's name.
TEST(AfxMessageBox, CaptionIsTheTitleRegisteredAfterTheApplicationWasMade)
{
  struct App : CWinApp {
    BOOL InitInstance() override
    {
      AfxMessageBox("Hello");
      return FALSE;
    }
  };
  std::vector<std::string> captions;
  MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    captions.push_back(request.caption);
    return IDOK;
  });
  {
    App app;
    static const ResourceString strings[] = {{AFX_IDS_APP_TITLE, "Quillix Test"}};
    SetResourceStringTable(strings, std::size(strings));
    EXPECT_EQ(AfxWinMain(), 0);
    SetResourceStringTable(nullptr, 0);
  }
  {
    App app; // no title among the resources: the executable's name
    EXPECT_EQ(AfxWinMain(), 0);
  }
  SetMessageBoxHandler(previous);
  EXPECT_EQ(captions, (std::vector<std::string>{"Quillix Test", "afx_tests"}));
}
