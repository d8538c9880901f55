// Message boxes: a handler answers them, or the box itself does, driven by
// keys, commands and the close box from a timer that runs inside its modal
// loop; its layout and placement; boxes shown from a second thread over an
// owner of the first; WM_QUIT; the guard every test program installs; and
// look/messagebox.png.
#include "Goldens.h"
#include "MessageBoxScene.h"
#include "WinTestSupport.h"

#include "platform/win/Dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace win_test;

namespace {

// Only the press carries the text; the release goes without one.
void Key(WORD key, const char* text = "")
{
  win::InjectKey(key, true, text);
  win::InjectKey(key, false);
}

// The ids of a box's buttons, left to right.
std::vector<int> ButtonIds(HWND box)
{
  std::vector<int> ids;
  // Follows the sibling order of the child windows and looks at no coordinates, so "left to right"
  // holds because the box's buttons stand in that order among its children.
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[16] = "";
    GetClassName(c, name, sizeof name);
    if (std::string(name) == "Button")
      ids.push_back(GetDlgCtrlID(c));
  }
  return ids;
}

// Finds the window that holds the box's text by its control id; the tests measure it, read its
// text back and render it.
HWND Label(HWND box)
{
  return GetDlgItem(box, 0xFFFF);
}

// Tests that drive a real box use this fixture, so ResetInput runs before each of them, ahead of
// the keys some of them inject.
class MessageBoxes : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
};

} // namespace

TEST(MessageBox, AHandlerAnswersInsteadOfTheBox)
{
  std::vector<MessageBoxRequest> asked;
  // The handler keeps a reference to the local `asked`, so it is good only while this test runs;
  // the last step puts the previous one back.
  MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    asked.push_back(request);
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Quillix", MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Overwrite?");
  EXPECT_EQ(asked[0].caption, "Quillix");
  EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONQUESTION);
  // Null pointers reach the handler as strings: the caption becomes "Error" and the text is empty.
  // The handler's IDNO comes back although an MB_OK box has no such button, so the answer is not
  // checked against the type.
  EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDNO);
  EXPECT_EQ(asked[1].caption, "Error");
  EXPECT_EQ(asked[1].text, "");
  SetMessageBoxHandler(previous);
}

TEST(MessageBox, TheGuardFailsATestThatDidNotExpectABox)
{
  // The macro wants exactly one non-fatal failure, with this text in its message. The inner
  // EXPECT_EQ must therefore hold, with the call returning IDCANCEL, so that the one failure is
  // the guard's own; a different answer would add a second and fail the test.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(MessageBox(nullptr, "Nobody answers this", "Quillix", MB_OKCANCEL), IDCANCEL),
                          "Nobody answers this");
}

TEST_F(MessageBoxes, ButtonSetsAndTheDefaultButton)
{
  // `enter` is checked twice: as the id that has the focus when the box opens, and as the answer
  // once Return is pressed.
  struct Case {
    UINT type;
    std::vector<int> buttons;
    int enter;
  } cases[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES}, // no third button: the first
      {MB_RETRYCANCEL | MB_ICONWARNING, {IDRETRY, IDCANCEL}, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONERROR, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
  };
  for (const Case& c : cases) {
    std::vector<int> buttons;
    int focus = 0;
    const int answer = ShowBox(nullptr, "Choose", c.type, [&](HWND box, int) {
      // Buttons and focus are read before Return goes in, while the box is still there to be
      // asked.
      buttons = ButtonIds(box);
      focus = GetDlgCtrlID(GetFocus());
      Key(VK_RETURN, "\r");
    });
    EXPECT_EQ(buttons, c.buttons) << c.type;
    EXPECT_EQ(focus, c.enter) << "the default button has the focus";
    EXPECT_EQ(answer, c.enter) << c.type;
  }
  // Mnemonics press their buttons.
  EXPECT_EQ(ShowBox(nullptr, "Keep it?", MB_YESNOCANCEL, [](HWND, int) { Key('N', "n"); }), IDNO);
  // Without a default-button flag the focus starts on the first button, Abort, so this answer can
  // only come from the letter and not from the focused button.
  EXPECT_EQ(ShowBox(nullptr, "Again?", MB_ABORTRETRYIGNORE, [](HWND, int) { Key('I', "i"); }), IDIGNORE);
}

TEST_F(MessageBoxes, EscAndTheCloseBox)
{
  struct Case {
    UINT type;
    int answer; // 0: neither does anything
  } cases[] = {
      {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL},  {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL},
      {MB_YESNO, 0}, {MB_ABORTRETRYIGNORE, 0},
  };
  for (const Case& c : cases) {
    // Each type is shown twice, first with Esc and then with the close box, and both ways must
    // give the same result.
    for (const bool closeBox : {false, true}) {
      bool closable = false;
      bool stayed = false;
      const int answer = ShowBox(nullptr, "Stop?", c.type, [&](HWND box, int tick) {
        // The first run makes the attempt to close the box. A box that takes it is gone before run
        // 5; one that ignores it is still there, and only then does `stayed` become true.
        if (tick == 0) {
          // The system menu style is what gives the box its close box. It must be present exactly
          // for the types that can be dismissed, those with a nonzero `answer`.
          closable = (GetWindowLong(box, GWL_STYLE) & WS_SYSMENU) != 0;
          if (closeBox)
            PostMessage(box, WM_CLOSE, 0, 0);
          else
            Key(VK_ESCAPE, "\x1b");
        } else if (tick == 5) {
          // Still open: its first button ends it.
          stayed = true;
          // Without this click a box that ignores both Esc and WM_CLOSE would keep its modal loop
          // running and ShowBox would not return.
          SendMessage(GetDlgItem(box, ButtonIds(box).front()), BM_CLICK, 0, 0);
        }
      });
      EXPECT_EQ(closable, c.answer != 0) << c.type;
      if (c.answer) {
        EXPECT_EQ(answer, c.answer) << c.type << (closeBox ? " close box" : " Esc");
        EXPECT_FALSE(stayed);
      } else {
        EXPECT_TRUE(stayed) << c.type;
        // The answer is the first button's id, from the click at run 5: Yes for MB_YESNO, Abort
        // for the other type.
        EXPECT_EQ(answer, c.type == MB_YESNO ? IDYES : IDABORT);
      }
    }
  }
}

TEST_F(MessageBoxes, TextBreaksAtLineFeedsAndWraps)
{
  RECT oneLine{}, twoLines{}, wrapped{};
  // Makes an action that stores the label's rectangle in `out` and then ends the box. The inner
  // lambda copies the pointer, because the parameter is gone by the time the timer runs the
  // action.
  const auto measure = [](RECT* out) {
    return [out](HWND box, int) {
      GetWindowRect(Label(box), out);
      SendMessage(box, WM_COMMAND, IDOK, 0);
    };
  };
  ShowBox(nullptr, "One line", MB_OK, measure(&oneLine));
  ShowBox(nullptr, "One line\nand another", MB_OK, measure(&twoLines));
  // Thirty times six characters give 180 without a line feed, too many for one line of a label at
  // most 420 wide, so the height must come to two lines or more.
  std::string longText;
  for (int i = 0; i < 30; ++i)
    longText += "words ";
  ShowBox(nullptr, longText.c_str(), MB_OK, measure(&wrapped));
  // The one-line label gives the unit for the others, so the test does not depend on a particular
  // font height.
  const int lineHeight = oneLine.bottom - oneLine.top;
  EXPECT_GT(lineHeight, 8);
  EXPECT_EQ(twoLines.bottom - twoLines.top, 2 * lineHeight);
  EXPECT_GE(wrapped.bottom - wrapped.top, 2 * lineHeight);
  EXPECT_LE(wrapped.right - wrapped.left, 420);
}

namespace {

// The left edge of the ink of each line of text in a picture, top to bottom.
std::vector<int> InkStartOfEachLine(const win::Picture& picture)
{
  // Goes down the rows: a row with ink after a blank one starts a line, and further inked rows can
  // only move that line's edge left. Rows whose first ink is at none, 12, 10, 11, none, 30 give
  // {10, 30}. A blank row inside a line of text would split it in two.
  std::vector<int> starts;
  bool inLine = false;
  for (int y = 0; y < picture.height; ++y) {
    int left = -1;
    for (int x = 0; x < picture.width && left < 0; ++x) {
      const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
      // The sum of the three colour channels, 0 to 765. Below 300, an average under 100 per
      // channel, counts as ink, so the background and the faint edges of smoothed letters are
      // passed over.
      const int brightness = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
      if (brightness < 3 * 100)
        left = x;
    }
    if (left >= 0 && !inLine)
      starts.push_back(left);
    else if (left >= 0)
      starts.back() = std::min(starts.back(), left);
    inLine = left >= 0;
  }
  return starts;
}

} // namespace

// A line the text indents (names under their heading) shows indented, in
// the text the box holds and on the screen; the line after it does not.
TEST_F(MessageBoxes, IndentedLinesKeepTheirLeadingBlanks)
{
  std::string shown;
  win::Picture label;
  ShowBox(nullptr, "Names:\n        indented.jpg\nflush.jpg", MB_OK, [&](HWND box, int) {
    char text[256] = "";
    GetWindowText(Label(box), text, sizeof text);
    shown = text;
    // Has any pending painting done at once, before the picture is taken.
    UpdateWindow(box);
    label = win::RenderWindow(Label(box));
    SendMessage(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(shown, "Names:\n        indented.jpg\nflush.jpg");
  const std::vector<int> starts = InkStartOfEachLine(label);
  // Three lines of text must give three starts; the checks below index up to starts[2], so a wrong
  // count stops the test here.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GE(starts[1], starts[0] + 8);
  // Two pixels of slack, since different first letters need not begin at quite the same offset.
  EXPECT_LE(starts[2], starts[0] + 2);
}

// However long its text, a box fits the work area with every button on it:
// long lines wrap, a word too long for a line (a path) is broken, and a text
// taller than the work area is cut with an ellipsis.
TEST_F(MessageBoxes, LongTextsKeepTheBoxAndItsButtonsOnTheScreen)
{
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // After the heading, the path is a single run of over 1900 characters without a blank, so it
  // cannot be wrapped between words and must be broken inside.
  std::string path = "Some files were not uploaded:\n";
  for (int i = 0; i < 60; ++i)
    path += "Thumbs/a-very-long-folder-name-" + std::to_string(i) + "/";
  path += "b023.jpg";
  std::string unbroken(3000, 'x');
  std::string tall;
  for (int i = 0; i < 300; ++i)
    tall += "Images/b" + std::to_string(i) + ".jpg: the server closed the connection\n";
  // `cut` tells which check applies: a text that ends in an ellipsis, or one that is complete
  // apart from added line feeds.
  struct Case {
    const char* what;
    std::string text;
    UINT type;
    bool cut;
  } cases[] = {
      {"a long path", path, MB_OK | MB_ICONWARNING, false},
      {"one unbroken word", unbroken, MB_YESNOCANCEL, false},
      {"more lines than the screen holds", tall, MB_ABORTRETRYIGNORE | MB_ICONERROR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT box{}, label{};
    std::vector<RECT> buttons;
    std::string shown;
    ShowBox(nullptr, c.text.c_str(), c.type, [&](HWND b, int) {
      GetWindowRect(b, &box);
      GetWindowRect(Label(b), &label);
      // Large enough for the longest text, the 300 lines of just under 15,000 bytes, so a missing
      // end is the box's doing and not this buffer's.
      char text[16384] = "";
      GetWindowText(Label(b), text, sizeof text);
      shown = text;
      for (int id : ButtonIds(b)) {
        RECT r{};
        GetWindowRect(GetDlgItem(b, id), &r);
        buttons.push_back(r);
      }
      // One of these ids fits each of the three button sets: Cancel for Yes/No/Cancel, Abort for
      // Abort/Retry/Ignore, OK for the single button. The answer itself is not checked here.
      SendMessage(b, WM_COMMAND, IDCANCEL, 0);
      SendMessage(b, WM_COMMAND, IDABORT, 0);
      SendMessage(b, WM_COMMAND, IDOK, 0);
    });
    EXPECT_GE(box.left, work.left);
    EXPECT_GE(box.top, work.top);
    EXPECT_LE(box.right, work.right);
    EXPECT_LE(box.bottom, work.bottom);
    EXPECT_LE(label.right - label.left, 420);
    EXPECT_FALSE(buttons.empty());
    for (const RECT& r : buttons) {
      EXPECT_GE(r.left, box.left);
      EXPECT_LE(r.right, box.right);
      EXPECT_LE(r.bottom, box.bottom);
      // The buttons start below the text, so even the tallest label does not cover them.
      EXPECT_GE(r.top, label.bottom);
    }
    if (c.cut) {
      // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes.
      EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    } else {
      // Broken into lines, nothing lost.
      std::string joined = shown;
      // Line feeds are taken out of both texts, as the original may have its own. What remains
      // must match byte for byte, so a wrap that swallowed a blank would show up too.
      std::erase(joined, '\n');
      std::string original = c.text;
      std::erase(original, '\n');
      EXPECT_EQ(joined, original);
      // The path text brings one line feed and the unbroken word none, so more than three means
      // that the box added breaks.
      EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 3);
    }
  }
}

TEST_F(MessageBoxes, PlacedOverTheOwnerAndInsideTheWorkArea)
{
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  Recorder log;
  HWND owner =
      CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 100, 80, 500, 400, nullptr, nullptr, nullptr, &log);
  HWND child =
      CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, owner, nullptr, nullptr, &log);
  RECT box{};
  bool ownerWaited = false;
  // Runs inside the box's loop, the only time at which its rectangle and the owner's disabled
  // state can be seen.
  const auto where = [&](HWND b, int) {
    GetWindowRect(b, &box);
    ownerWaited = !IsWindowEnabled(owner);
    SendMessage(b, WM_COMMAND, IDOK, 0);
  };
  ShowBox(child, "Centred", MB_OK, where); // a child stands for its top-level window
  // The owner covers 100 to 600 across and 80 to 480 down, so its centre is (350, 280). The
  // child's own centre would be (135, 115). One pixel is allowed for the rounding of odd sizes.
  EXPECT_NEAR((box.left + box.right) / 2, 350, 1);
  EXPECT_NEAR((box.top + box.bottom) / 2, 280, 1);
  EXPECT_TRUE(ownerWaited);
  EXPECT_TRUE(IsWindowEnabled(owner));

  // Leaves only 60 by 40 pixels of the owner inside the work area. Its centre is then beyond the
  // right and bottom edges, and the box must be pushed back until it touches both.
  SetWindowPos(owner, nullptr, work.right - 60, work.bottom - 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowBox(owner, "Kept inside", MB_OK, where);
  EXPECT_EQ(box.right, work.right);
  EXPECT_EQ(box.bottom, work.bottom);

  ShowBox(nullptr, "Over the work area", MB_OK, where);
  EXPECT_NEAR((box.left + box.right) / 2, (work.left + work.right) / 2, 1);
  DestroyWindow(owner);
  PumpAll();
}

TEST_F(MessageBoxes, QuitWhileABoxIsOpen)
{
  EXPECT_EQ(ShowBox(nullptr, "Quit?", MB_YESNO, [](HWND, int) { PostQuitMessage(3); }), 0);
  MSG msg{};
  // The box ends with 0, which is no button's id, and leaves WM_QUIT with its exit code for the
  // caller's loop. Taking it out here also keeps it from reaching a later test on this thread.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageBoxes, FromASecondThreadOverAnOwnerOfTheFirst)
{
  Watchdog watchdog("the cross-thread message box test");
  for (const bool destroyOwner : {false, true}) {
    Recorder ownerLog;
    HWND owner = CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 50, 60, 300, 200, nullptr, nullptr,
                                nullptr, &ownerLog);
    // These flags are the only talk between the threads: `open` says that the box is up, `release`
    // lets it be answered, and `answer` stays -1 until ShowBox has returned.
    std::atomic<bool> open{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ownerAnswered{false};
    std::atomic<int> answer{-1};
    std::thread upload([&] {
      answer = ShowBox(owner, "Overwrite the file on the server?", MB_YESNO, [&](HWND box, int) {
        if (!open) {
          // Set before the send, so this thread may already have left its first waiting loop when
          // the message arrives; one of the later pumps then answers it. The owner may be
          // destroyed by that time, which the check below allows for.
          open = true;
          // The owner's thread still answers what it is sent.
          ownerAnswered = SendMessage(owner, WM_USER + 1, 0, 0) == 0 || !IsWindow(owner);
        }
        if (release)
          SendMessage(box, WM_COMMAND, IDNO, 0);
      });
    });
    // Waiting without pumping could lock up both threads, as a SendMessage to the owner returns
    // only after the owner's thread has taken it.
    while (!open) {
      PumpAll();
      std::this_thread::yield();
    }
    EXPECT_FALSE(IsWindowEnabled(owner));
    // Still painting while disabled.
    ownerLog.log.clear();
    // The log was emptied just before, so a WM_PAINT found in it comes from this request.
    InvalidateRect(owner, nullptr, TRUE);
    PumpAll();
    bool painted = false;
    for (const Received& m : ownerLog.log)
      painted = painted || m.message == WM_PAINT;
    EXPECT_TRUE(painted);
    // In the second round the owner goes away under the open box, which must still stay up and
    // give its answer.
    if (destroyOwner)
      DestroyWindow(owner);
    release = true;
    while (answer == -1) {
      PumpAll();
      std::this_thread::yield();
    }
    // Joined only after the answer is in; until then this thread has to go on pumping for the
    // other.
    upload.join();
    PumpAll();
    EXPECT_EQ(answer, IDNO) << (destroyOwner ? "owner destroyed" : "owner kept");
    EXPECT_TRUE(ownerAnswered);
    if (!destroyOwner) {
      EXPECT_TRUE(IsWindowEnabled(owner));
      DestroyWindow(owner);
    }
    PumpAll();
  }
}

TEST_F(MessageBoxes, Look)
{
  win::Picture picture;
  ShowBox(nullptr, kLookBoxText, kLookBoxType, [&](HWND box, int) {
    UpdateWindow(box);
    picture = win::RenderWindow(box);
    SendMessage(box, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_GT(picture.width, 0);
  // Written before the comparison; the two later pictures are only written and have no golden to
  // match.
  WriteLook("messagebox", picture);
  ExpectMatchesGolden("messagebox", picture, 2);

  // An upload's report with a long path, wrapped.
  std::string report = "Files not uploaded: 22 of 60.\nThumbs/";
  // Eight folder names without a blank between them make a path that has to be broken within a
  // word.
  for (int i = 0; i < 8; ++i)
    report += "holiday-2009-in-the-mountains-" + std::to_string(i) + "/";
  report += "t001.jpg: the server closed the connection while the file was being sent. It is left partly written "
            "on the server; Resume completes it.";
  ShowBox(nullptr, report.c_str(), MB_OK | MB_ICONWARNING, [&](HWND box, int) {
    UpdateWindow(box);
    picture = win::RenderWindow(box);
    SendMessage(box, WM_COMMAND, IDOK, 0);
  });
  WriteLook("messagebox-long", picture);

  // More lines than the screen holds: cut, the buttons on the screen.
  std::string tall;
  for (int i = 0; i < 300; ++i)
    tall += "Images/b" + std::to_string(i) + ".jpg: the server closed the connection\n";
  // The action reuses `picture`, so each box must be written out before the next one is shown.
  ShowBox(nullptr, tall.c_str(), MB_RETRYCANCEL | MB_ICONERROR, [&](HWND box, int) {
    UpdateWindow(box);
    picture = win::RenderWindow(box);
    SendMessage(box, WM_COMMAND, IDCANCEL, 0);
  });
  WriteLook("messagebox-tall", picture);
}
