// The image names dialog run modally over the main image list, played by
// injected input from inside its own loop: renaming as one types, the start
// index, Enter in the name box, Esc, and the list's loader removing a file
// while the dialog is open.
#include "GalleryImagesScenes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gallery_images_scene;
using loop_script::LoopScript;
using Strings = std::vector<std::string>;

// One thing the user does, or one thing checked, in the dialog's loop.
struct Action {
  // Which field counts depends on the kind: kPress reads key, kType and kEdit read text, kEntries
  // and kTitles read strings, kSelected reads index. The other kinds need nothing more.
  enum Kind { kEditFocus, kListFocus, kPress, kType, kEntries, kEdit, kSelected, kTitles, kOk };
  Kind kind;
  WORD key = 0;
  std::string text;
  Strings strings;
  int index = 0;
};

Action Make(Action::Kind kind)
{
  Action action{};
  action.kind = kind;
  return action;
}
Action EditFocus()
{
  return Make(Action::kEditFocus);
}
Action ListFocus()
{
  return Make(Action::kListFocus);
}
Action Press(WORD key)
{
  Action action = Make(Action::kPress);
  action.key = key;
  return action;
}
// One step per character, so a check may follow each keystroke.
Action Typed(std::string text)
{
  Action action = Make(Action::kType);
  action.text = std::move(text);
  return action;
}
Action Entries(Strings entries)
{
  Action action = Make(Action::kEntries);
  action.strings = std::move(entries);
  return action;
}
Action EditShows(std::string text)
{
  Action action = Make(Action::kEdit);
  action.text = std::move(text);
  return action;
}
// -1 for none.
Action Selected(int index)
{
  Action action = Make(Action::kSelected);
  action.index = index;
  return action;
}
// The titles the images themselves hold, as against the dialog's entries. The two differ between a
// rename and OK.
Action TitlesNow(Strings titles)
{
  Action action = Make(Action::kTitles);
  action.strings = std::move(titles);
  return action;
}
Action ClickOk()
{
  return Make(Action::kOk);
}

// The steps that play `actions` in `dialog`, the first waiting for it.
std::vector<LoopScript::Step> StepsOf(NamesDialog& dialog, const std::vector<Action>& actions)
{
  // The steps run later, inside DoModal, so each copies what it needs out of its action and keeps
  // a reference only to the dialog, which has to outlive the script. Only the first step can
  // answer false and wait; the rest play once each.
  std::vector<LoopScript::Step> steps{[] { return loop_script::ActiveDialog(kNamesCaption) != nullptr; }};
  for (const Action& action : actions) {
    switch (action.kind) {
    case Action::kEditFocus:
      steps.push_back([&dialog] {
        ::SetFocus(dialog.m_name.m_hWnd);
        // End puts the caret behind the text, so that what follows appends: "b.jpg" and a typed
        // "x" give "b.jpgx".
        loop_script::Key(VK_END);
        return true;
      });
      break;
    case Action::kListFocus:
      steps.push_back([&dialog] {
        ::SetFocus(dialog.m_titles.m_hWnd);
        return true;
      });
      break;
    case Action::kPress:
      steps.push_back([key = action.key] {
        loop_script::Key(key);
        return true;
      });
      break;
    case Action::kType:
      // Typed("abc") becomes three steps, and the dialog's loop gets its turn after each
      // character. The character is captured by value because the loop variable is gone when the
      // step runs.
      for (char c : action.text)
        steps.push_back([c] {
          loop_script::Type(std::string(1, c));
          return true;
        });
      break;
    case Action::kEntries:
      // A check answers true even when its expectation fails, so the failure is recorded and the
      // script still reaches the action that closes the dialog.
      steps.push_back([&dialog, expected = action.strings] {
        EXPECT_EQ(dialog.Entries(), expected);
        return true;
      });
      break;
    case Action::kEdit:
      steps.push_back([&dialog, expected = action.text] {
        EXPECT_EQ(dialog.EditText(), expected);
        return true;
      });
      break;
    case Action::kSelected:
      steps.push_back([&dialog, expected = action.index] {
        EXPECT_EQ(dialog.m_titles.GetCurSel(), expected);
        return true;
      });
      break;
    case Action::kTitles:
      // Asks the image list and not the dialog, which is how a row shows that typing has not
      // reached the images yet.
      steps.push_back([expected = action.strings] {
        EXPECT_EQ(ImageTitles(), expected);
        return true;
      });
      break;
    case Action::kOk:
      steps.push_back([&dialog] {
        loop_script::Click(::GetDlgItem(dialog.m_hWnd, IDOK));
        return true;
      });
      break;
    }
  }
  return steps;
}

class ImageNamesTest : public OptionPagesTest {
protected:
  // The image list belongs to the model and not to the fixture, so it is emptied here, before the
  // base class takes down its own part.
  void TearDown() override
  {
    ClearImageList();
    OptionPagesTest::TearDown();
  }
};

const Strings kAbc{"a.jpg", "b.jpg", "c.jpg"};

TEST_F(ImageNamesTest, EdgeCasesAsOneTable)
{
  // One run of the dialog: the list it opens over, what is played in it, DoModal's answer and the
  // image titles left afterwards.
  struct Row {
    const char* what;
    // How many names of kAbc to use, counted from the front; 0 to 3, as a larger number would run
    // past its end.
    int images;
    int start;
    std::vector<Action> actions;
    INT_PTR answer;
    Strings titlesAfter;
  };
  // Every row has to end with an action that closes the dialog: OK, Esc, or Enter on the list. The
  // row that empties a title needs five Backspaces because "c.jpg" has five characters. With three
  // images the valid start indexes are 0 to 2, so 3 is the first one past the end, and the "zz"
  // typed in such rows must land in no entry.
  const std::vector<Row> rows{
      {"typing renames the entry with every keystroke, the images at OK",
       3,
       1,
       {Selected(1), EditShows("b.jpg"), EditFocus(), Typed("x"), Entries({"a.jpg", "b.jpgx", "c.jpg"}),
        TitlesNow(kAbc), Typed("y"), Entries({"a.jpg", "b.jpgxy", "c.jpg"}), Selected(1), TitlesNow(kAbc), ClickOk()},
       IDOK,
       {"a.jpg", "b.jpgxy", "c.jpg"}},
      {"an emptied title stays empty",
       3,
       2,
       {EditFocus(), Press(VK_BACK), Press(VK_BACK), Press(VK_BACK), Press(VK_BACK), Press(VK_BACK),
        Entries({"a.jpg", "b.jpg", ""}), EditShows(""), ClickOk()},
       IDOK,
       {"a.jpg", "b.jpg", ""}},
      {"selecting another entry shows its title without changing it",
       3,
       0,
       {EditShows("a.jpg"), ListFocus(), Press(VK_DOWN), Press(VK_DOWN), Selected(2), EditShows("c.jpg"), Entries(kAbc),
        ClickOk()},
       IDOK,
       kAbc},
      {"an empty list: nothing selected, typing and OK change nothing",
       0,
       0,
       {Selected(-1), EditFocus(), Typed("abc"), Entries({}), ClickOk()},
       IDOK,
       {}},
      {"start index -1 selects nothing",
       3,
       -1,
       {Selected(-1), EditShows(""), EditFocus(), Typed("zz"), Entries(kAbc), ClickOk()},
       IDOK,
       kAbc},
      {"start index equal to the count selects nothing",
       3,
       3,
       {Selected(-1), EditShows(""), EditFocus(), Typed("zz"), Entries(kAbc), ClickOk()},
       IDOK,
       kAbc},
      {"start index past the count selects nothing",
       3,
       99,
       {Selected(-1), EditShows(""), EditFocus(), Typed("zz"), Entries(kAbc), ClickOk()},
       IDOK,
       kAbc},
      {"Esc after typing changes no image",
       3,
       1,
       {EditFocus(), Typed("q"), Entries({"a.jpg", "b.jpgq", "c.jpg"}), Press(VK_ESCAPE)},
       IDCANCEL,
       kAbc},
      {"Enter on the list presses OK",
       3,
       0,
       {EditFocus(), Typed("1"), ListFocus(), Press(VK_RETURN)},
       IDOK,
       {"a.jpg1", "b.jpg", "c.jpg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A count of 3 copies the whole of kAbc, 0 gives an empty list.
    const Photos photos(Strings(kAbc.begin(), kAbc.begin() + row.images));
    FillImageList(photos, {}, true);
    NamesDialog dialog;
    dialog.SetStartIndex(row.start);
    INT_PTR answer = 0;
    {
      // The script has to exist before DoModal, which returns only once the dialog has closed. The
      // block ends its life before the next row makes another one.
      LoopScript script(StepsOf(dialog, row.actions));
      answer = dialog.DoModal();
      // Without this, a dialog that closed early would skip the remaining checks of its row
      // unnoticed.
      EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(ImageTitles(), row.titlesAfter);
  }
}

TEST_F(ImageNamesTest, SelectedEntryShowsItsOwnPicture)
{
  const Photos photos(kAbc);
  FillImageList(photos, {}, true);
  NamesDialog dialog;
  dialog.SetStartIndex(2);
  std::vector<int> widths;
  // Used as two steps, before and after Home, so it records the picture of entry 2 first and of
  // entry 0 second. The widths are taken while the dialog is open and compared once it has closed.
  const auto pictureWidth = [&] {
    widths.push_back(dialog.m_picture.GetImage().GetWidth());
    return true;
  };
  LoopScript script({[] { return loop_script::ActiveDialog(kNamesCaption) != nullptr; }, pictureWidth,
                     [&] {
                       ::SetFocus(dialog.m_titles.m_hWnd);
                       loop_script::Key(VK_HOME);
                       return true;
                     },
                     pictureWidth,
                     [&] {
                       loop_script::Key(VK_ESCAPE);
                       return true;
                     }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ImageCollection& images = Model().GetImageList();
  // Held while the items' pictures are read below.
  ThumbnailListLock hold(images);
  // Stops the test here if a recording step did not run, since the lines below index both widths.
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths[0], images.GetItem(2)->picture.GetWidth());
  EXPECT_EQ(widths[1], images.GetItem(0)->picture.GetWidth());
  // Were the two pictures equally wide, the comparisons above would pass even with the wrong
  // picture shown.
  EXPECT_NE(widths[0], widths[1]);
}

// Enter in "New name:" renames the selected entry from the box and leaves
// the dialog open; it types nothing. The entry is selected here without a
// notification, so the box still holds the first entry's text and only the
// rename that Enter asks for can put it into the third.
TEST_F(ImageNamesTest, EnterInTheNameBoxRenamesAndKeepsTheDialogOpen)
{
  const Photos photos(kAbc);
  FillImageList(photos, {}, true);
  NamesDialog dialog;
  dialog.SetStartIndex(0);
  // Set from inside the loop, because after DoModal the window is gone whichever key closed it.
  bool stillOpen = false;
  LoopScript script({
      [] { return loop_script::ActiveDialog(kNamesCaption) != nullptr; },
      [&] {
        ::SetFocus(dialog.m_name.m_hWnd);
        loop_script::Key(VK_END);
        loop_script::Type("k");
        return true;
      },
      [&] {
        EXPECT_EQ(dialog.Entries(), (Strings{"a.jpgk", "b.jpg", "c.jpg"}));
        dialog.m_titles.SetCurSel(2);
        // Focus is still in the name box, as SetCurSel moves the selection but not the focus, so
        // Enter goes to the box.
        loop_script::Key(VK_RETURN);
        return true;
      },
      [&] {
        stillOpen = ::IsWindow(dialog.m_hWnd) && loop_script::ActiveDialog(kNamesCaption) == dialog.m_hWnd;
        EXPECT_EQ(dialog.EditText(), "a.jpgk");
        // The third entry went from "c.jpg" to the box's "a.jpgk", while the first keeps the
        // rename made by typing.
        EXPECT_EQ(dialog.Entries(), (Strings{"a.jpgk", "b.jpg", "a.jpgk"}));
        EXPECT_EQ(dialog.m_titles.GetCurSel(), 2);
        EXPECT_EQ(::GetFocus(), dialog.m_name.m_hWnd);
        loop_script::Key(VK_ESCAPE);
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(stillOpen);
  // Both renames lived in the entries only; Esc dropped them.
  EXPECT_EQ(ImageTitles(), kAbc);
}

// The loader removes an unreadable file ahead of the selected entry while the
// dialog is open: entries and images no longer share an index, and OK still
// gives each image its own entry's title, the picture shown is the entry's.
TEST_F(ImageNamesTest, LoaderRemovingAFileAheadOfTheSelectionThenOk)
{
  // The "!" does not become part of the title: the list shows this file as "broken.jpg".
  const Photos photos({"a.jpg", "!broken.jpg", "c.jpg", "d.jpg", "e.jpg"});
  FillImageList(photos, {}, false);
  ImageCollection& images = Model().GetImageList();
  // Kept to recognise the image later: it is fourth here, index 3, and index 2 once the broken
  // file is gone.
  const std::string dPath = photos.paths[3];
  NamesDialog dialog;
  dialog.SetStartIndex(3);
  std::vector<LoopScript::Step> steps{[] { return loop_script::ActiveDialog(kNamesCaption) != nullptr; }};
  // Every entry gets a title of its own: T0 .. T4.
  for (int entry = 0; entry < 5; ++entry) {
    // Home first, then as many Downs as the entry's index, so the selection does not depend on
    // where the previous round left it.
    steps.push_back([&dialog, entry] {
      ::SetFocus(dialog.m_titles.m_hWnd);
      loop_script::Key(VK_HOME);
      for (int i = 0; i < entry; ++i)
        loop_script::Key(VK_DOWN);
      return true;
    });
    steps.push_back([&dialog, entry] {
      ::SetFocus(dialog.m_name.m_hWnd);
      loop_script::Key(VK_END);
      // Twelve Backspaces are more than the longest title needs, the ten characters of
      // "broken.jpg"; the surplus ones find an empty box.
      for (int i = 0; i < 12; ++i)
        loop_script::Key(VK_BACK);
      loop_script::Type("T" + std::to_string(entry));
      return true;
    });
  }
  steps.push_back([&] {
    EXPECT_EQ(dialog.Entries(), (Strings{"T0", "T1", "T2", "T3", "T4"}));
    EXPECT_EQ(ImageTitles(), (Strings{"a.jpg", "broken.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    // The loader runs to its end here, inside the dialog's loop.
    images.StartLoader();
    // The wait blocks the dialog's own thread, so the dialog handles no message until the loader
    // has ended. The deadline keeps a stuck loader from hanging the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
    while (images.IsLoaderRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(images.Count(), 4);
    return true;
  });
  // Up from the last entry to the fourth, "d.jpg", now the third image.
  steps.push_back([&dialog] {
    ::SetFocus(dialog.m_titles.m_hWnd);
    loop_script::Key(VK_UP);
    return true;
  });
  // Stays -1 if the step below never runs, which the check for a positive width then reports.
  int shownWidth = -1;
  steps.push_back([&] {
    EXPECT_EQ(dialog.m_titles.GetCurSel(), 3);
    // Read before OK is clicked, while the entry is still on show.
    shownWidth = dialog.m_picture.GetImage().GetWidth();
    loop_script::Click(::GetDlgItem(dialog.m_hWnd, IDOK));
    return true;
  });
  LoopScript script(std::move(steps));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(script.Finished());
  // T1 went with the broken image. The later titles each move one image down, so entry 3 names
  // image 2.
  EXPECT_EQ(ImageTitles(), (Strings{"T0", "T2", "T3", "T4"}));
  ThumbnailListLock hold(images);
  // Guards the access to index 3 below.
  ASSERT_EQ(images.Count(), 4);
  EXPECT_EQ(images.GetPath(2), dPath);
  EXPECT_GT(shownWidth, 0);
  EXPECT_EQ(shownWidth, images.GetItem(2)->picture.GetWidth());
  // Image 3 is what the entry's index would give if used unchanged, and image 1 is one place too
  // far the other way. Differing from both shows that the entry found its own image.
  EXPECT_NE(shownWidth, images.GetItem(1)->picture.GetWidth());
  EXPECT_NE(shownWidth, images.GetItem(3)->picture.GetWidth());
}

} // namespace
