// The dialog look: the sample dialog with every control kind, with and
// without its drop-down list open, rendered to look/ on every run. The
// buttons, statics and edits are compared with their golden (text may differ
// by 2 levels per channel); the column of list and combo boxes is left out of
// the comparison, and so is the multi-line edit, whose bar is drawn with the
// window scroll bars.
#include "Goldens.h"
#include "SampleDialog.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

using namespace win_test;

namespace {

class DialogLook : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    dialog_ = CreateDialogIndirectParam(nullptr, &sample_dialog::kTemplate, nullptr, sample_dialog::Procedure, 0);
    ASSERT_NE(dialog_, nullptr);
    SetWindowPos(dialog_, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dialog_, SW_SHOW);
    SetFocus(GetDlgItem(dialog_, sample_dialog::kSelectedEdit));
    PumpAll();
  }
  void TearDown() override
  {
    DestroyWindow(dialog_);
    PumpAll();
  }

  // A rectangle of the dialog's client area, in dialog units, as pixels of
  // the window's picture.
  RECT InPicture(RECT units) const
  {
    MapDialogRect(dialog_, &units);
    POINT origin{0, 0};
    ClientToScreen(dialog_, &origin);
    RECT window{};
    GetWindowRect(dialog_, &window);
    OffsetRect(&units, origin.x - window.left, origin.y - window.top);
    return units;
  }

  TestClock clock_;
  HWND dialog_ = nullptr;
};

} // namespace

TEST_F(DialogLook, SampleDialog)
{
  const win::Picture picture = win::RenderWindow(dialog_);
  WriteLook("dialog-sample", picture);
  RECT multiLine{};
  GetWindowRect(GetDlgItem(dialog_, sample_dialog::kMultiLineEdit), &multiLine);
  RECT window{};
  GetWindowRect(dialog_, &window);
  OffsetRect(&multiLine, -window.left, -window.top);
  ExpectMatchesGolden("dialog-sample", picture, 2, {InPicture(sample_dialog::kListColumn), multiLine});
}

TEST_F(DialogLook, SampleDialogWithTheListOpen)
{
  HWND combo = GetDlgItem(dialog_, sample_dialog::kDropDownList);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  PumpAll();
  RECT area{};
  GetWindowRect(dialog_, &area);
  // The open list may reach below the dialog.
  area.bottom += 120;
  const win::Picture screen = win::RenderScreen();
  WriteLook("dialog-sample-dropped", Crop(screen, area));
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}
