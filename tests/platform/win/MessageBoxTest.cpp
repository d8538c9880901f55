// Message boxes before the dialog manager exists: a handler answers, or the
// default button does.
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

TEST(MessageBox, HandlerAnswersOtherwiseTheDefaultButton)
{
  std::vector<MessageBoxRequest> asked;
  MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    asked.push_back(request);
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Quillix", MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Overwrite?");
  EXPECT_EQ(asked[0].caption, "Quillix");
  EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDNO);
  EXPECT_EQ(asked[1].caption, "Error");
  EXPECT_EQ(asked[1].text, "");

  SetMessageBoxHandler(nullptr);
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL | MB_ICONWARNING, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button: the first
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer) << c.type;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
  }
  SetMessageBoxHandler(previous);
}
