// The main dialog's commands, headless, with the file dialogs, the folder
// browser, the message boxes and the shell answered by the tests: turns,
// moves, adding and removing, the wizards' openers, Save As and the mail of
// the processed preview, help and the web button, and the style presets.
#include "MailRoadsTestSupport.h"
#include "MainDlgTestSupport.h"

#include "../TempFolder.h"
#include "../platform/afx/LoopScript.h"
#include "tests/InjectedFileFaults.h"
#include "tests/platform/LookPng.h"

#include "commands/GenericParameter.h"
#include "commands/MarkerCommand.h"
#include "commands/ResizeCommand.h"
#include "imaging/core/ImageFile.h"
#include "model/CurrentPreset.h"
#include "model/ImageItem.h"
#include "model/SaveStyleDialog.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/Allocation.h"
#include "platform/base/Shell.h"
#include "platform/gdi/Icons.h"
#include "platform/win/FolderBrowser.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "ui/PreviewDlg.h"
#include "ui/ThumbnailPopup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using main_dlg_test::HeldCreate;
using main_dlg_test::MainDialog;
using option_pages_test::Model;
using option_pages_test::Pump;
using option_pages_test::Settings;

constexpr int kPhotoWidth = 64;
constexpr int kPhotoHeight = 40;

std::string StringSetting(int id)
{
  std::string value;
  Settings().At(id)->GetString(value);
  return value;
}

int IntSetting(int id)
{
  int value = 0;
  Settings().At(id)->GetInt(&value);
  return value;
}

std::string FirstBytes(const std::string& path, std::size_t count)
{
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// What a file holds, by its first bytes.
std::string KindOf(const std::string& path)
{
  const std::string head = FirstBytes(path, 4);
  if (head.rfind("BM", 0) == 0)
    return "bmp";
  if (head.rfind("\xFF\xD8", 0) == 0)
    return "jpeg";
  if (head == "\x89PNG")
    return "png";
  if (head == std::string("II*\0", 4) || head == std::string("MM\0*", 4))
    return "tiff";
  return head.empty() ? "none" : "other";
}

class MainDlgCommands : public main_dlg_test::MainDlgTest {
protected:
  void SetUp() override
  {
    main_dlg_test::MainDlgTest::SetUp();
    if (const char* tmp = std::getenv("TMPDIR"))
      oldTmp_ = tmp, hadTmp_ = true;
    ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    previousBox_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return boxAnswer;
    });
    previousShell_ = SetShellActionRecorder([this](ShellAction& action) { actions.push_back(action.command); });
    Model().GetImageList().RemoveAll();
    CurrentPreset::Instance().SetName("");
    CurrentPreset::Instance().SetPath("");
    dialog_ = std::make_unique<MainDialog>();
  }
  void TearDown() override
  {
    Dlg().Destroy();
    Model().GetImageList().StopLoader();
    Model().GetImageList().RemoveAll();
    CurrentPreset::Instance().SetName("");
    CurrentPreset::Instance().SetPath("");
    SetFileDialogHandler(nullptr);
    SetShellActionRecorder(previousShell_);
    SetMessageBoxHandler(previousBox_);
    if (hadTmp_)
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    main_dlg_test::MainDlgTest::TearDown();
  }

  // A generated photo in the test's folder, listed; its path.
  std::string AddPhoto(const std::string& name, int width = kPhotoWidth, int height = kPhotoHeight)
  {
    const std::string path = photos_.File(name);
    model_test::WriteJpeg(path, width, height);
    EXPECT_NE(Model().GetImageList().AddFile(path, "", 0), nullptr);
    return path;
  }

  CThumbnailView& View() { return *Dlg()->GetThumbnailView(); }
  void Command(UINT id) { ::SendMessage(Dlg().Window(), WM_COMMAND, id, 0); }
  void Select(const std::set<int>& items)
  {
    View().ClearSelection();
    for (const int i : items)
      View().SelectItem(i);
  }
  std::vector<std::string> Captions()
  {
    std::vector<std::string> captions;
    ImageCollection& list = Model().GetImageList();
    for (int i = 0; i < list.Count(); ++i)
      captions.push_back(list.GetCaption(i));
    return captions;
  }
  int RotationOf(int i)
  {
    ImageCollection& list = Model().GetImageList();
    ThumbnailListLock hold(list);
    return list.GetItem(i)->rotation;
  }
  // Until the list's loader has ended, within a bound far beyond its work.
  void WaitForLoader()
  {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
    while (Model().GetImageList().IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Runs the list's loader over every item and waits for its end.
  void LoadAll()
  {
    ImageCollection& list = Model().GetImageList();
    list.StartLoader();
    WaitForLoader();
    ASSERT_FALSE(list.IsLoaderRunning());
    Pump();
  }
  // The current photo's own preview, made as the program makes it, with the
  // style resizing it to the given size; the preview's picture.
  Image* ShowInPreview(int width, int height)
  {
    ParameterSet& resize = option_pages_test::SetOf("ResizeCommand");
    resize.At(ResizeCommand::kEnableResize)->SetBool(true, true);
    resize.At(ResizeCommand::kResizeMode)->SetInt(ResizeCommand::kExactSize);
    resize.At(ResizeCommand::kThumbnailWidth)->SetInt(width);
    resize.At(ResizeCommand::kThumbnailHeight)->SetInt(height);
    EXPECT_EQ(Dlg()->RequestPreviewUpdate(false), 0);
    FinishJobs();
    Image* shown = Dlg()->GetPreview()->GetImage();
    EXPECT_TRUE(Image::HasPixels(shown));
    EXPECT_EQ(shown ? shown->GetWidth() : 0, width);
    return shown;
  }
  // The photos listed, the first shown at 120 x 90, with the start-up
  // wizard kept out however long the saves take; a folder for the saves.
  std::string ShowFirstForSaving(std::initializer_list<const char*> names)
  {
    ::KillTimer(Dlg().Window(), CMainDlg::kStartupTimer);
    for (const char* name : names)
      AddPhoto(name);
    Select({0});
    ShowInPreview(120, 90);
    const std::string folder = photos_.File("saves");
    fs::create_directories(folder);
    return folder;
  }
  // Save As into `path` as a PNG, up to its job held at its create; false
  // when the job never got there.
  bool SaveAsHeld(const std::string& path, HeldCreate& held)
  {
    SetFileDialogHandler([path](const FileDialogRequest&) { return FileDialogAnswer(IDOK, path, {}, 3); });
    boxes.clear();
    Command(IDC_SAVE_AS);
    return held.WaitUntilReached();
  }
  // Ends every job and handles what the workers posted.
  static void FinishJobs()
  {
    JobRunner& runner = JobRunner::GetInstance();
    while (runner.IsRunning())
      runner.WaitAll();
    Pump();
  }

  // Made once the test's model is set up.
  MainDialog& Dlg() { return *dialog_; }
  std::unique_ptr<MainDialog> dialog_;
  std::vector<std::string> boxes;
  int boxAnswer = IDOK;
  std::vector<std::vector<std::string>> actions;
  test_support::TempFolder photos_{"main-commands"};

private:
  test_support::TempFolder tmp_{"main-commands-tmp"};
  std::string oldTmp_;
  bool hadTmp_ = false;
  MessageBoxHandler previousBox_;
  ShellActionRecorder previousShell_;
};

// Each turn adds to the item's rotation, a full circle giving 0 again, and
// turns the loaded thumbnail with it; items not selected stay as they are.
TEST_F(MainDlgCommands, TurnsAddUpToTheSelectedItemsRotation)
{
  AddPhoto("a.jpg");
  AddPhoto("b.jpg");
  Model().GetImageList().SetNotifyWindow(View().m_hWnd);
  LoadAll();
  struct Case {
    std::vector<UINT> commands;
    int rotation;
  };
  const Case cases[] = {
      {{IDC_ROTATE_CW}, 90},
      {{IDC_ROTATE_CCW}, 270},
      {{IDC_ROTATE_CW, IDC_ROTATE_CW}, 180},
      {{IDC_ROTATE_CW, IDC_ROTATE_CW, IDC_ROTATE_CW, IDC_ROTATE_CW}, 0},
      {{IDC_ROTATE_CCW, IDC_ROTATE_CW}, 0},
      {{IDC_ROTATE_CCW, IDC_ROTATE_CCW, IDC_ROTATE_CCW}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    Select({0});
    // Back to upright: the item's rotation and its picture.
    const int before = RotationOf(0);
    if (before != 0)
      Dlg()->RotateSelected(360 - before);
    ASSERT_EQ(RotationOf(0), 0);
    for (const UINT command : c.commands)
      Command(command);
    EXPECT_EQ(RotationOf(0), c.rotation);
    EXPECT_EQ(RotationOf(1), 0);
    ImageCollection& list = Model().GetImageList();
    ThumbnailListLock hold(list);
    const Image* picture = list.GetImage(0);
    ASSERT_NE(picture, nullptr);
    const bool upright = c.rotation % 180 == 0;
    EXPECT_EQ(picture->GetWidth() > picture->GetHeight(), upright);
    const Image* other = list.GetImage(1);
    ASSERT_NE(other, nullptr);
    EXPECT_GT(other->GetWidth(), other->GetHeight());
  }
}

// Turns given while the loader is still loading a folder of 200 photos: the
// last items are turned before the loader reaches them, others while it
// decodes or publishes, the first ones after, some many times over. However the
// turns and the loading mix, every thumbnail ends in its item's rotation:
// sideways for a quarter turn, and with its corners where the turns took
// them.
TEST_F(MainDlgCommands, TurnsWhileTheLoaderLoadsEndInEachItemsRotation)
{
  constexpr int kCount = 200;
  constexpr int kWidth = 240;
  constexpr int kHeight = 160;
  const test_support::TempFolder folder("main-commands-turns");
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    model_test::WriteJpeg(folder.File(name), kWidth, kHeight);
  }
  win::AnswerNextFolderBrowser(folder.Path().string(), true);
  Command(IDC_ADD_FOLDER);
  ImageCollection& list = Model().GetImageList();
  ASSERT_EQ(list.Count(), kCount);

  // Each item's own number of turns, clockwise and counter-clockwise,
  // given round by round from the end of the list towards its start, the
  // grid's news handled between rounds.
  struct Plan {
    int clockwise;
    int counter;
  };
  auto planOf = [](int i) { return Plan{i % 4, (i / 4) % 3}; };
  std::vector<int> expected(kCount, 0);
  for (int round = 0; round < 5; ++round) {
    for (int i = kCount - 1; i >= 0; --i) {
      const Plan plan = planOf(i);
      // Rounds 0 to 2 turn clockwise, 3 and 4 counter-clockwise.
      const bool clockwise = round < 3;
      const int given = clockwise ? round : round - 3;
      if (given >= (clockwise ? plan.clockwise : plan.counter))
        continue;
      Select({i});
      Command(clockwise ? IDC_ROTATE_CW : IDC_ROTATE_CCW);
      expected[i] = (expected[i] + (clockwise ? 90 : 270)) % 360;
      if (i % 16 == 0)
        Pump();
    }
    // Several at once: one command turns each selected item.
    const std::set<int> several = {round, 100 + round, kCount - 1 - round};
    Select(several);
    Command(IDC_ROTATE_CW);
    for (const int i : several)
      expected[i] = (expected[i] + 90) % 360;
    Pump();
  }
  // Then the item the loader is at, over and over while it loads: turns
  // between its reading of the item's rotation and its publishing of the
  // picture. How many there are depends on the machine; each is counted.
  for (int turns = 0; turns < 4000 && list.IsLoaderRunning(); ++turns) {
    int next = -1;
    {
      ThumbnailListLock hold(list);
      for (int i = 0; i < kCount && next < 0; ++i)
        if (!list.GetItem(i)->loaded)
          next = i;
    }
    if (next < 0)
      break;
    Select({next});
    Command(IDC_ROTATE_CW);
    expected[next] = (expected[next] + 90) % 360;
    if (turns % 8 == 0)
      Pump();
  }
  WaitForLoader();
  ASSERT_FALSE(list.IsLoaderRunning());
  Pump();
  ASSERT_EQ(list.Count(), kCount) << "no photo failed to load";

  // The corners of the upright photo, as the turn carries them: top-left
  // and top-right of the thumbnail for each rotation, clockwise.
  using Bgr = std::array<int, 3>;
  const Bgr red = {0, 0, 255}, green = {0, 255, 0}, blue = {255, 0, 0}, white = {255, 255, 255};
  struct Corners {
    Bgr topLeft;
    Bgr topRight;
  };
  auto cornersOf = [&](int rotation) {
    switch (rotation) {
    case 90:
      return Corners{blue, red};
    case 180:
      return Corners{white, blue};
    case 270:
      return Corners{green, white};
    default:
      return Corners{red, green};
    }
  };
  auto near = [](const Bgr& a, const Bgr& b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 48)
        return false;
    return true;
  };
  std::set<int> rotations;
  ThumbnailListLock hold(list);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE("item " + std::to_string(i) + ", rotation " + std::to_string(expected[i]));
    rotations.insert(expected[i]);
    ASSERT_EQ(list.GetItem(i)->rotation, expected[i]);
    Image* picture = list.GetImage(i);
    ASSERT_NE(picture, nullptr);
    const int width = picture->GetWidth();
    const int height = picture->GetHeight();
    EXPECT_EQ(width > height, expected[i] % 180 == 0) << width << " x " << height;
    // Thumbnails hold blue, green and red first in each pixel.
    auto pixel = [&](int x, int y) {
      const std::uint8_t* p = picture->PixelAddress(y, x, 1);
      const Bgr value = {p[0], p[1], p[2]};
      picture->UnlockRow(y);
      return value;
    };
    const Corners corners = cornersOf(expected[i]);
    EXPECT_TRUE(near(pixel(1, 1), corners.topLeft)) << "top left";
    EXPECT_TRUE(near(pixel(width - 2, 1), corners.topRight)) << "top right";
  }
  EXPECT_EQ(rotations, (std::set<int>{0, 90, 180, 270}));
}

// Up moves the selection before the item above its first; down after the
// item below its last; at the ends nothing moves.
TEST_F(MainDlgCommands, MovesUpAndDownStopAtTheEnds)
{
  struct Case {
    std::set<int> selection;
    UINT command;
    std::vector<std::string> order;
    std::set<int> selectedAfter;
  };
  const Case cases[] = {
      {{0}, IDC_MOVE_UP, {"a", "b", "c", "d"}, {0}},       {{3}, IDC_MOVE_DOWN, {"a", "b", "c", "d"}, {3}},
      {{0, 1}, IDC_MOVE_UP, {"a", "b", "c", "d"}, {0, 1}}, {{2, 3}, IDC_MOVE_DOWN, {"a", "b", "c", "d"}, {2, 3}},
      {{1}, IDC_MOVE_UP, {"b", "a", "c", "d"}, {0}},       {{2}, IDC_MOVE_DOWN, {"a", "b", "d", "c"}, {3}},
      {{1, 3}, IDC_MOVE_UP, {"b", "d", "a", "c"}, {0, 1}}, {{0, 2}, IDC_MOVE_DOWN, {"b", "d", "a", "c"}, {2, 3}},
      {{}, IDC_MOVE_DOWN, {"a", "b", "c", "d"}, {}},
  };
  for (const std::string name : {"a", "b", "c", "d"})
    AddPhoto(name);
  View().RecalcLayout();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " from " + std::to_string(c.selection.size()));
    // The list back in its first order.
    ImageCollection& list = Model().GetImageList();
    list.RemoveAll();
    for (const std::string name : {"a", "b", "c", "d"})
      list.AddFile(photos_.File(name), "", 0);
    Select(c.selection);
    Command(c.command);
    EXPECT_EQ(Captions(), c.order);
    EXPECT_EQ(View().GetSelection(), c.selectedAfter);
  }
}

// Add Files: one file or several, a file already listed adding nothing but
// still laying the grid out and starting the loader; the folder the dialog
// ended in is remembered, and the next dialog starts there.
TEST_F(MainDlgCommands, AddFilesAddsWhatIsNotListedYet)
{
  const std::string listed = AddPhoto("listed.jpg");
  model_test::WriteJpeg(photos_.File("one.jpg"), kPhotoWidth, kPhotoHeight);
  model_test::WriteJpeg(photos_.File("two.jpg"), kPhotoWidth, kPhotoHeight);
  Settings().At(AppSetting::LastOpenedFileDirectory)->SetString("/somewhere");
  std::vector<FileDialogRequest> requests;
  FileDialogAnswer answer;
  SetFileDialogHandler([&](const FileDialogRequest& request) {
    requests.push_back(request);
    return answer;
  });

  // Cancelled: nothing changes, nothing is remembered.
  answer = FileDialogAnswer(IDCANCEL, "");
  Command(IDC_ADD_FILES);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].open);
  EXPECT_EQ(requests[0].flags, 0x881206u);
  EXPECT_EQ(requests[0].initialFolder, "/somewhere");
  EXPECT_EQ(requests[0].filter, ApplicationModel::GetImageFileFilter());
  EXPECT_EQ(StringSetting(AppSetting::LastOpenedFileDirectory), "/somewhere");

  // The listed file again: nothing added, the loader loads what is listed.
  answer = FileDialogAnswer(IDOK, listed);
  Command(IDC_ADD_FILES);
  EXPECT_EQ(Captions(), std::vector<std::string>{"listed.jpg"});
  EXPECT_EQ(StringSetting(AppSetting::LastOpenedFileDirectory), photos_.Path().string());
  WaitForLoader();
  {
    ImageCollection& list = Model().GetImageList();
    ThumbnailListLock hold(list);
    EXPECT_TRUE(list.GetItem(0)->loaded) << "the loader ran";
  }
  EXPECT_EQ(View().GetSelection(), std::set<int>{0}) << "an image is selected";

  // Several, in the dialog's order, the listed one skipped.
  answer = FileDialogAnswer(IDOK, photos_.Path().string(), {"two.jpg", "listed.jpg", "one.jpg"});
  Command(IDC_ADD_FILES);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].initialFolder, photos_.Path().string());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"listed.jpg", "two.jpg", "one.jpg"}));

  // Several from a folder whose name ends in a backslash, which is part of
  // the name here, not a separator.
  const std::filesystem::path odd = photos_.Path() / "odd\\";
  std::filesystem::create_directories(odd);
  model_test::WriteJpeg((odd / "three.jpg").string(), kPhotoWidth, kPhotoHeight);
  model_test::WriteJpeg((odd / "four.jpg").string(), kPhotoWidth, kPhotoHeight);
  answer = FileDialogAnswer(IDOK, odd.string(), {"three.jpg", "four.jpg"});
  Command(IDC_ADD_FILES);
  ImageCollection& list = Model().GetImageList();
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetItem(3)->path, (odd / "three.jpg").string());
  EXPECT_EQ(list.GetItem(4)->path, (odd / "four.jpg").string());
}

// Remove Folder: a folder with listed images removes them and clears the
// selection; one without leaves the selection and the current item alone.
// Neither writes the folder settings back.
TEST_F(MainDlgCommands, RemoveFolderRemovingNothingKeepsTheSelection)
{
  const test_support::TempFolder other("main-commands-other");
  AddPhoto("a.jpg");
  AddPhoto("b.jpg");
  Settings().At(AppSetting::LastOpenedDirectory)->SetString(photos_.Path().string());
  Select({1});
  ASSERT_EQ(View().GetCurrent(), 1);

  win::AnswerNextFolderBrowser(other.Path().string(), true);
  Command(IDC_REMOVE_FOLDER);
  EXPECT_EQ(Captions().size(), 2u);
  EXPECT_EQ(View().GetSelection(), std::set<int>{1});
  EXPECT_EQ(View().GetCurrent(), 1);

  win::AnswerNextFolderBrowser(photos_.Path().string(), false);
  Command(IDC_REMOVE_FOLDER);
  EXPECT_EQ(Captions().size(), 2u) << "cancelled";

  win::AnswerNextFolderBrowser(photos_.Path().string(), true);
  Command(IDC_REMOVE_FOLDER);
  EXPECT_TRUE(Captions().empty());
  EXPECT_TRUE(View().GetSelection().empty());
  EXPECT_EQ(View().GetCurrent(), -1);
  EXPECT_EQ(StringSetting(AppSetting::LastOpenedDirectory), photos_.Path().string());
}

// Go! and the mail with nothing listed open nothing.
TEST_F(MainDlgCommands, WizardsOfAnEmptyListOpenNothing)
{
  int opened = 0;
  for (const UINT command : {IDC_GO, IDC_MAIL}) {
    SCOPED_TRACE(command);
    // Looks from inside the loop of any window the command opens, which is
    // cancelled and counted.
    loop_script::LoopScript script({[&] {
      HWND active = ::GetActiveWindow();
      if (active && active != Dlg().Window()) {
        ++opened;
        ::PostMessage(active, WM_COMMAND, IDCANCEL, 0);
      }
      return true;
    }});
    Command(command);
  }
  Pump();
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(boxes.empty());
}

// Save As: the format follows the filter chosen, whatever the name's
// extension; the JPEG options dialog cancelled saves nothing; the name
// proposed is the current image's caption without its last extension, and
// none for a current item that has gone.
TEST_F(MainDlgCommands, SaveAsWritesTheFilterFormat)
{
  AddPhoto("a.b.c.png");
  Select({0});
  ShowInPreview(30, 20);
  Settings().At(AppSetting::LastSaveAsFileDirectory)->SetString("/before");
  std::vector<FileDialogRequest> requests;
  FileDialogAnswer answer;
  SetFileDialogHandler([&](const FileDialogRequest& request) {
    requests.push_back(request);
    return answer;
  });
  struct Case {
    DWORD filter;
    const char* name;
    bool jpegOk;
    const char* kind;
  };
  const Case cases[] = {
      {1, "x1.jpg", true, "jpeg"},  {2, "x2.jpg", false, "bmp"},  {3, "x3.jpg", false, "png"},
      {4, "x4.jpg", false, "tiff"}, {1, "x5.jpg", false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = photos_.File(c.name);
    answer = FileDialogAnswer(IDOK, path, {}, c.filter);
    bool jpegShown = false;
    std::unique_ptr<loop_script::LoopScript> script;
    if (c.filter == 1)
      script = std::make_unique<loop_script::LoopScript>(std::vector<loop_script::LoopScript::Step>{[&] {
        HWND active = ::GetActiveWindow();
        if (!active || active == Dlg().Window())
          return false;
        jpegShown = true;
        ::PostMessage(active, WM_COMMAND, c.jpegOk ? IDOK : IDCANCEL, 0);
        return true;
      }});
    Command(IDC_SAVE_AS);
    EXPECT_EQ(jpegShown, c.filter == 1);
    script.reset();
    JobRunner::GetInstance().WaitAll();
    Pump();
    EXPECT_EQ(KindOf(path), c.kind);
    EXPECT_EQ(StringSetting(AppSetting::LastSaveAsFileDirectory), photos_.Path().string());
  }
  ASSERT_FALSE(requests.empty());
  EXPECT_FALSE(requests[0].open);
  EXPECT_EQ(requests[0].fileName, "a.b.c");
  EXPECT_EQ(requests[0].defaultExtension, "jpg");
  EXPECT_EQ(requests[0].flags, 0x880006u);
  EXPECT_EQ(requests[0].initialFolder, "/before");

  // The current item gone: no name proposed; cancelled: nothing written.
  Model().GetImageList().RemoveAll();
  answer = FileDialogAnswer(IDCANCEL, "");
  Command(IDC_SAVE_AS);
  EXPECT_EQ(requests.back().fileName, "");
}

// Save As adds no second picture of the preview's result: a copy of a large
// result would cost as much time and memory again before the user saw the
// next window. With every block as large as the picture refused, as on a
// machine with no room for another, the JPEG options dialog still opens on
// the result and the save writes it whole, in either road.
TEST_F(MainDlgCommands, SaveAsAddsNoCopyOfThePreviewsPicture)
{
  // The start-up wizard is no part of it, however long the dialog takes.
  ::KillTimer(Dlg().Window(), CMainDlg::kStartupTimer);
  AddPhoto("a.png");
  Select({0});
  constexpr int kWidth = 600;
  constexpr int kHeight = 400;
  ShowInPreview(kWidth, kHeight);
  struct LiftCeiling {
    ~LiftCeiling() { testing_hooks::SetAllocationCeiling(0); }
  } lift;
  for (const DWORD filter : {DWORD{1}, DWORD{3}}) {
    SCOPED_TRACE(filter);
    const std::string path = photos_.File("shared" + std::to_string(filter));
    SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, path, {}, filter); });
    bool optionsShown = false;
    std::unique_ptr<loop_script::LoopScript> script;
    if (filter == 1)
      script = std::make_unique<loop_script::LoopScript>(std::vector<loop_script::LoopScript::Step>{[&] {
        HWND active = loop_script::ActiveDialog("JPEG Options");
        if (!active)
          return false;
        optionsShown = true;
        ::PostMessage(active, WM_COMMAND, IDOK, 0);
        return true;
      }});
    testing_hooks::SetAllocationCeiling(std::size_t{kWidth} * kHeight * 3 - 1);
    Command(IDC_SAVE_AS);
    script.reset();
    JobRunner::GetInstance().WaitAll();
    testing_hooks::SetAllocationCeiling(0);
    Pump();
    EXPECT_EQ(optionsShown, filter == 1);
    EXPECT_TRUE(boxes.empty());
    Image back;
    ASSERT_EQ(LoadImageFile(nullptr, path, back, nullptr, false, 0), 0);
    EXPECT_EQ(back.GetWidth(), kWidth);
    EXPECT_EQ(back.GetHeight(), kHeight);
  }
}

// Save As into a place that takes no file: a box names the file and the
// reason, and nothing is asked or run. A path under a regular file fails
// whoever runs the test.
TEST_F(MainDlgCommands, SaveAsWhereNoFileCanBeWrittenSaysSo)
{
  AddPhoto("a.png");
  Select({0});
  ShowInPreview(30, 20);
  model_test::WriteText(photos_.File("plain"), "x");
  fs::create_directories(photos_.File("folder.png"));
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {photos_.File("plain") + "/x.png", ENOTDIR},
      {photos_.File("missing") + "/x.png", ENOENT},
      {photos_.File("folder.png"), EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.clear();
    SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, c.path, {}, 3); });
    Command(IDC_SAVE_AS);
    JobRunner::GetInstance().WaitAll();
    Pump();
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not save " + c.path + "\n" + std::strerror(c.error)});
  }
  EXPECT_EQ(fs::is_directory(photos_.File("folder.png")), true);
  EXPECT_TRUE(fs::is_empty(photos_.File("folder.png")));
}

// Save As and the mail of the preview, with a style whose marker cannot be
// read: a question names the picture and the reason first. No opens no save
// dialog and hands nothing over; Yes goes on as before.
TEST_F(MainDlgCommands, SaveAsAndMailAskFirstWhenAStylePictureCannotBeRead)
{
  AddPhoto("a.png");
  Select({0});
  ShowInPreview(30, 20);
  const std::string marker = photos_.File("m16.png");
  model_test::WritePng16(marker, 16, 16);
  ParameterSet& set = Model().GetCommandParameters("MarkerCommand");
  set.At(MarkerCommand::kEnableMarker)->SetBool(true, true);
  set.At(MarkerCommand::kMarkerFilePath)->SetString(marker);
  const std::vector<std::string> question{"The style names pictures that cannot be read:\n\nMarker picture " + marker +
                                          ": 16-bit PNG files are not read\n\nGo on without them?"};
  const std::string path = photos_.File("saved.png");
  int dialogs = 0;
  SetFileDialogHandler([&](const FileDialogRequest&) {
    ++dialogs;
    return FileDialogAnswer(IDOK, path, {}, 3);
  });

  boxAnswer = IDNO;
  Command(IDC_SAVE_AS);
  EXPECT_EQ(boxes, question);
  EXPECT_EQ(dialogs, 0);
  boxes.clear();
  Command(IDC_MAIL);
  EXPECT_EQ(boxes, question);
  EXPECT_TRUE(actions.empty());

  boxAnswer = IDYES;
  boxes.clear();
  Command(IDC_SAVE_AS);
  JobRunner::GetInstance().WaitAll();
  Pump();
  EXPECT_EQ(boxes, question);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(KindOf(path), "png");
  boxes.clear();
  Command(IDC_MAIL);
  EXPECT_EQ(boxes, question);
  EXPECT_EQ(actions.size(), 1u);
  set.At(MarkerCommand::kEnableMarker)->SetBool(false, true);
}

// The file layer's failures with the first create let through: that one
// is Save As's probe of the place, so the job's own create meets the fault,
// as when the folder turns read-only while the user answers the dialogs.
class FaultsAfterTheProbe : public InjectedFileFaults {
public:
  using InjectedFileFaults::InjectedFileFaults;
  int BeforeCreate(const std::string& target) override
  {
    return creates_++ == 0 ? 0 : InjectedFileFaults::BeforeCreate(target);
  }

private:
  std::atomic<int> creates_{0};
};

std::vector<std::string> NamesIn(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string WholeFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Save As that fails at any step of the job's write (the place took a file
// when the dialog closed): the box names the file and the reason, a file
// that was there keeps every byte, and the folder holds nothing more. The
// picture is noise, so its file takes many writes and the disk fills in the
// middle of it.
TEST_F(MainDlgCommands, SaveAsThatFailsWhileWritingSaysSoAndKeepsTheOldFile)
{
  // The start-up wizard is no part of it, however long the saves take.
  ::KillTimer(Dlg().Window(), CMainDlg::kStartupTimer);
  AddPhoto("a.png");
  Select({0});
  Image* shown = ShowInPreview(200, 150);
  ASSERT_EQ(shown->GetBitsPerPixel(), 24);
  std::uint32_t noise = 12345;
  for (int y = 0; y < shown->GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    ASSERT_TRUE(Succeeded(shown->GetRow(&row, y)));
    for (int x = 0; x < shown->GetWidth() * 3; ++x) {
      noise = noise * 1103515245u + 12345u;
      row[x] = static_cast<std::uint8_t>(noise >> 16);
    }
  }
  const std::string old = "the picture kept from before";
  struct Case {
    const char* name;
    DWORD filter;
    bool oldFile;
    int createError;
    std::uint64_t room;
    int replaceError;
    int error;
  };
  constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
  const Case cases[] = {
      {"disk full, PNG", 3, false, 0, 4096, 0, ENOSPC},
      {"disk full over a file, PNG", 3, true, 0, 4096, 0, ENOSPC},
      {"disk full, JPEG", 1, true, 0, 4096, 0, ENOSPC},
      {"disk full, TIFF", 4, false, 0, 4096, 0, ENOSPC},
      {"disk full, BMP", 2, true, 0, 4096, 0, ENOSPC},
      {"rename refused after Replace", 3, true, 0, kNoLimit, EPERM, EPERM},
      {"rename refused, JPEG", 1, true, 0, kNoLimit, EPERM, EPERM},
      {"create refused", 3, true, EACCES, kNoLimit, 0, EACCES},
      {"create refused, read-only mount", 1, false, EROFS, kNoLimit, 0, EROFS},
      {"written", 3, true, 0, kNoLimit, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = photos_.File("case" + std::to_string(n++));
    fs::create_directories(folder);
    const std::string path = folder + "/saved.pic";
    if (c.oldFile)
      model_test::WriteText(path, old);
    const std::vector<std::string> before = NamesIn(folder);
    FaultsAfterTheProbe faults(folder);
    faults.createError = c.createError;
    faults.replaceError = c.replaceError;
    if (c.room != kNoLimit)
      faults.FillAfter(c.room);
    boxes.clear();
    SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, path, {}, c.filter); });
    std::unique_ptr<loop_script::LoopScript> script;
    if (c.filter == 1)
      script = std::make_unique<loop_script::LoopScript>(std::vector<loop_script::LoopScript::Step>{[&] {
        HWND active = ::GetActiveWindow();
        if (!active || active == Dlg().Window())
          return false;
        ::PostMessage(active, WM_COMMAND, IDOK, 0);
        return true;
      }});
    Command(IDC_SAVE_AS);
    script.reset();
    JobRunner::GetInstance().WaitAll();
    Pump();
    if (c.error == 0) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(KindOf(path), "png");
      EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"saved.pic"});
      continue;
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not save " + path + "\n" + std::strerror(c.error)});
    EXPECT_EQ(NamesIn(folder), before) << "no file, or the old one alone";
    if (c.oldFile) {
      EXPECT_EQ(WholeFile(path), old);
    }
  }
}

// A preview asked for while a save writes waits for the save instead of
// cancelling it: the file is written whole, nothing is told, and the
// preview runs once the save has ended. The save's job is held at its
// create until the test has asked for the preview.
TEST_F(MainDlgCommands, APreviewAskedForWhileASaveWritesLetsItFinish)
{
  const std::string folder = ShowFirstForSaving({"a.png"});
  const std::string path = folder + "/held.png";

  HeldCreate held;
  HeldCreate::Installed installed{held};
  ASSERT_TRUE(SaveAsHeld(path, held));
  Dlg()->RequestPreviewUpdate(false);
  held.Release();
  JobRunner::GetInstance().WaitAll();
  Pump();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(KindOf(path), "png");
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"held.png"});
}

// While a save writes, the status line says so until it has ended. The
// style changed, or the saved photo removed from the list, the preview shows
// no picture that is not the current photo's result under the style: it
// names the photo and says when its preview comes, Save As and the mail of
// one photo are off; once the save has ended, the preview is made. The save
// is never cancelled for any of it.
TEST_F(MainDlgCommands, ASaveAsUnderWayShowsItselfAndThePreviewFollowsWhatChangesMeanwhile)
{
  const std::string path = ShowFirstForSaving({"a.png", "b.png"}) + "/slow.png";
  HWND status = Dlg().Control(IDC_STATUS_LINE);
  const auto enabled = [&](int id) { return ::IsWindowEnabled(Dlg().Control(id)) != FALSE; };

  HeldCreate held;
  HeldCreate::Installed installed{held};
  ASSERT_TRUE(SaveAsHeld(path, held));
  Pump();
  Dlg()->ContinueModal();
  EXPECT_EQ(option_pages_test::TextOf(status), "Saving slow.png...");

  struct Change {
    const char* name;
    std::function<void()> make;
    const char* photo;
  };
  const Change changes[] = {
      {"the style changed",
       [] {
         option_pages_test::SetOf("ResizeCommand").At(ResizeCommand::kThumbnailWidth)->SetInt(60);
         option_pages_test::Announce();
       },
       "a.png"},
      {"the saved photo removed",
       [&] {
         View().RemoveSelected();
         AdvanceTestClock(50);
         Pump();
       },
       "b.png"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.make();
    Dlg()->ContinueModal();
    EXPECT_FALSE(Image::HasPixels(Dlg()->GetPreview()->GetImage())) << "another result stays in sight";
    EXPECT_EQ(Dlg()->GetPreview()->GetNoticeName(), c.photo);
    EXPECT_EQ(Dlg()->GetPreview()->GetNoticeText(), "Its preview is made once the save under way has ended.");
    EXPECT_EQ(loop_script::ItemText(Dlg().Window(), IDC_RESULT_SIZE), "Result Size:");
    EXPECT_FALSE(enabled(IDC_SAVE_AS));
    EXPECT_FALSE(enabled(IDC_MAIL));
    EXPECT_EQ(option_pages_test::TextOf(status), "Saving slow.png...");
    EXPECT_TRUE(JobRunner::GetInstance().IsRunning()) << "the save was stopped";
  }
  {
    std::filesystem::create_directories(QUILLIX_LOOK_DIR);
    const win::Picture look = win::RenderWindow(Dlg().Window());
    EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/main-window-preview-after-save.png", look.width,
                             look.height, look.pixels));
  }

  held.Release();
  JobRunner::GetInstance().WaitAll();
  Pump();
  AdvanceTestClock(50);
  Pump();
  FinishJobs();
  Dlg()->ContinueModal();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(KindOf(path), "png");
  ASSERT_TRUE(Image::HasPixels(Dlg()->GetPreview()->GetImage())) << "the preview did not come back";
  EXPECT_EQ(Dlg()->GetPreview()->GetImage()->GetWidth(), 60);
  EXPECT_EQ(Dlg()->GetPreview()->GetNoticeText(), "");
  EXPECT_EQ(Captions(), std::vector<std::string>{"b.png"});
  EXPECT_TRUE(enabled(IDC_SAVE_AS));
  EXPECT_TRUE(enabled(IDC_MAIL));
  EXPECT_EQ(option_pages_test::TextOf(status).find("Saving"), std::string::npos);
}

// A save let go before it ended (held where it wrote, and no longer waited
// for) is told, with what became of the file: the one there stays as it was.
TEST_F(MainDlgCommands, ASaveAsLetGoIsToldAndTheOldFileStays)
{
  const std::string path = ShowFirstForSaving({"a.png"}) + "/kept.png";
  {
    std::ofstream(path) << "the old file";
  }

  HeldCreate held;
  HeldCreate::Installed installed{held};
  ASSERT_TRUE(SaveAsHeld(path, held));
  JobRunner::GetInstance().LetGo();
  Pump();
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not save " + path +
                                            "\nThe save was given up before it ended; the file there was left as it "
                                            "was."});
  // The write returns later: what it wrote is thrown away.
  held.Release();
  JobRunner::GetInstance().WaitUntilIdle();
  Pump();
  EXPECT_EQ(WholeFile(path), "the old file");
  EXPECT_EQ(boxes.size(), 1u);
}

// Go!, the gallery and the mail of several images open their windows, whose
// runs would cancel a Save As still writing, only once the save has ended:
// meanwhile the status line says what is being saved and the window takes
// no command. The file is written whole and nothing is told.
TEST_F(MainDlgCommands, TheWizardsWaitForASaveAsStillWriting)
{
  // The start-up wizard is no part of it, however long the saves take.
  ::KillTimer(Dlg().Window(), CMainDlg::kStartupTimer);
  AddPhoto("a.png");
  AddPhoto("b.png");
  Select({0, 1});
  ShowInPreview(120, 90);
  const std::string folder = photos_.File("saves");
  fs::create_directories(folder);
  HWND status = Dlg().Control(IDC_STATUS_LINE);
  for (const UINT command : {IDC_GO, IDC_GALLERY_GO, IDC_MAIL}) {
    SCOPED_TRACE(command);
    const std::string name = "held" + std::to_string(command) + ".png";
    const std::string path = folder + "/" + name;
    HeldCreate held;
    HeldCreate::Installed installed{held};
    SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, path, {}, 3); });
    boxes.clear();
    Command(IDC_SAVE_AS);
    ASSERT_TRUE(held.WaitUntilReached());
    const std::string atRest = option_pages_test::TextOf(status);
    bool openWhileHeld = true;
    bool enabledWhileHeld = true;
    bool wayOutWhileHeld = false;
    std::string lineWhileHeld;
    bool openedAfter = false;
    {
      loop_script::LoopScript script({
          [&] {
            HWND active = ::GetActiveWindow();
            openWhileHeld = active && active != Dlg().Window();
            // The command's button greyed; the window itself keeps its way out.
            enabledWhileHeld = ::IsWindowEnabled(Dlg().Control(static_cast<int>(command))) != FALSE;
            wayOutWhileHeld = ::IsWindowEnabled(Dlg().Window()) != FALSE;
            lineWhileHeld = option_pages_test::TextOf(status);
            held.Release();
            return true;
          },
          [&] {
            HWND active = ::GetActiveWindow();
            if (!active || active == Dlg().Window())
              return false;
            openedAfter = true;
            ::PostMessage(active, WM_COMMAND, IDCANCEL, 0);
            return true;
          },
      });
      Command(command);
    }
    JobRunner::GetInstance().WaitAll();
    Pump();
    EXPECT_FALSE(openWhileHeld);
    EXPECT_FALSE(enabledWhileHeld);
    EXPECT_TRUE(wayOutWhileHeld);
    EXPECT_EQ(lineWhileHeld, "Saving " + name + "...");
    EXPECT_TRUE(openedAfter);
    EXPECT_TRUE(::IsWindowEnabled(Dlg().Window()));
    EXPECT_EQ(option_pages_test::TextOf(status), atRest);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(KindOf(path), "png");
  }
}

// The mail of one selected image: its processed preview as a JPEG named
// after the caption up to its first dot, in a send folder of its own, so a
// second mail of the same name leaves the first file alone.
TEST_F(MainDlgCommands, MailOfOneImageAttachesItsPreviewFromAFolderOfItsOwn)
{
  AddPhoto("a.b.c.png");
  AddPhoto("other.jpg");
  Select({0});
  ShowInPreview(30, 20);
  Command(IDC_MAIL);
  Command(IDC_MAIL);
  ASSERT_EQ(actions.size(), 2u);
  std::vector<std::string> attached;
  for (const auto& command : actions) {
    const auto at = std::find(command.begin(), command.end(), "--attach");
    ASSERT_NE(at, command.end());
    ASSERT_NE(at + 1, command.end());
    attached.push_back(*(at + 1));
  }
  for (const std::string& path : attached) {
    EXPECT_EQ(fs::path(path).filename(), "a.jpg");
    EXPECT_EQ(fs::path(path).parent_path().filename().string().rfind("mail-", 0), 0u) << path;
    EXPECT_EQ(KindOf(path), "jpeg");
  }
  EXPECT_NE(fs::path(attached[0]).parent_path(), fs::path(attached[1]).parent_path());
  EXPECT_TRUE(boxes.empty());

  // The temporary picture cannot be written: told with the system's reason,
  // whatever it is, and nothing mailed.
  struct Case {
    int createError;
    std::uint64_t room;
    int error;
  };
  for (const Case& c : {Case{EACCES, ~std::uint64_t{0}, EACCES}, Case{0, 100, ENOSPC}}) {
    SCOPED_TRACE(c.error);
    boxes.clear();
    {
      InjectedFileFaults faults(ApplicationModel::GetTempFolder());
      faults.createError = c.createError;
      if (c.room != ~std::uint64_t{0})
        faults.FillAfter(c.room);
      Command(IDC_MAIL);
    }
    EXPECT_EQ(actions.size(), 2u);
    EXPECT_EQ(boxes, std::vector<std::string>{"Can't save temporary image to attach it to the email.\n" +
                                              std::string(std::strerror(c.error))});
  }
}

// a.jpg shown, b.jpg deleted on disk, b.jpg chosen: Mail and Save As act
// only on the current photo's own result, so they hand over and save
// nothing of a.jpg and say why; the same while b.jpg's preview waits for
// its timer, and for a photo too large for the memory (a modest one over a
// ceiling the test sets).
TEST_F(MainDlgCommands, MailAndSaveAsWithoutTheCurrentPhotosOwnPreviewTellWhyAndHandOverNothing)
{
  AddPhoto("a.jpg");
  const std::string b = AddPhoto("b.jpg");
  AddPhoto("c.jpg", 1600, 1200);
  LoadAll();
  Select({0});
  ShowInPreview(30, 20);
  Command(IDC_MAIL);
  ASSERT_EQ(actions.size(), 1u) << "a.jpg's own picture is mailed";
  actions.clear();
  int dialogs = 0;
  SetFileDialogHandler([&](const FileDialogRequest&) {
    ++dialogs;
    return FileDialogAnswer(IDCANCEL, "");
  });
  fs::remove(b);
  struct LiftCeiling {
    ~LiftCeiling() { testing_hooks::SetAllocationCeiling(0); }
  } lift;

  struct Case {
    const char* name;
    int item;
    bool refresh;
    std::size_t ceiling;
    std::string why;
  };
  const Case cases[] = {
      {"its preview not made yet", 1, false, 0, "Its preview has not been made yet."},
      {"its file deleted", 1, true, 0, "The picture cannot be read: No such file or directory"},
      {"too large for the memory", 2, true, std::size_t{1} << 20,
       "The picture cannot be read: There is not enough memory to read it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = Captions()[static_cast<std::size_t>(c.item)];
    boxes.clear();
    testing_hooks::SetAllocationCeiling(c.ceiling);
    Select({c.item});
    if (c.refresh) {
      ASSERT_EQ(Dlg()->RequestPreviewUpdate(false), 0);
      FinishJobs();
    }
    Command(IDC_MAIL);
    Command(IDC_SAVE_AS);
    testing_hooks::SetAllocationCeiling(0);
    EXPECT_TRUE(actions.empty()) << "something was mailed";
    EXPECT_EQ(dialogs, 0) << "a name was asked for";
    EXPECT_EQ(boxes, (std::vector<std::string>{"Could not mail " + name + "\n" + c.why,
                                               "Could not save " + name + "\n" + c.why}));
  }
  for (const auto& entry : fs::recursive_directory_iterator(ApplicationModel::GetTempFolder())) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file != "b.jpg" && file != "c.jpg") << "a picture was written for a mail: " << entry.path();
  }

  // a.jpg again: its own picture is mailed as before.
  Select({0});
  ASSERT_EQ(Dlg()->RequestPreviewUpdate(false), 0);
  FinishJobs();
  boxes.clear();
  Command(IDC_MAIL);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(actions.size(), 1u);
}

// The Mail button with one image selected, with xdg-email and xdg-open as
// real processes: each road ends with the mail program's message, with the
// message file opened, or with a box naming the image's folder, and the
// image stays wherever something may still read it.
TEST_F(MainDlgCommands, EveryMailOfOneImageEndsWhereTheUserSeesIt)
{
  AddPhoto("a.png");
  AddPhoto("b.jpg");
  const mail_roads::RealProcesses real;
  test_support::TempFolder root("mail-roads");
  int run = 0;
  for (const mail_roads::Road& road : mail_roads::Roads()) {
    SCOPED_TRACE(road.name);
    mail_roads::RunRoad(
        road, root.Path() / std::to_string(++run), {"a.jpg"}, boxes, real.path,
        [&] {
          Select({0});
          ShowInPreview(30, 20);
          Command(IDC_MAIL);
        },
        [] { Pump(); });
  }
}

// Help opens the index page beside the program, or names it when it is
// missing; the web button opens the same page as a file address.
TEST_F(MainDlgCommands, HelpAndTheWebButtonOpenTheHelpPage)
{
  const std::string folder = ApplicationModel::GetProgramFolder();
  const std::string page = folder + "/help/index.html";
  fs::remove_all(folder + "/help");
  Command(IDC_HELP_BUTTON);
  ::SendMessage(Dlg().Window(), WM_COMMANDHELP, 0, 0);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(boxes, std::vector<std::string>(2, "The help page cannot be found:\n" + page));

  fs::create_directories(folder + "/help");
  model_test::WriteText(page, "<p>help</p>");
  boxes.clear();
  Command(IDC_HELP_BUTTON);
  Command(IDC_WEB_BUTTON);
  fs::remove_all(folder + "/help");
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0], (std::vector<std::string>{"xdg-open", page}));
  ASSERT_FALSE(actions[1].empty());
  EXPECT_EQ(actions[1].back(), "file://" + page);
}

// Where the desktop shows nothing, Help, F1 and the web button say what
// could not be opened and why; a browser still running at the end of the
// wait has the page unless it fails while watched, which is told the same
// way from the loop. The wait cursor is up while the desktop answers.
TEST_F(MainDlgCommands, HelpAndTheWebButtonSayWhatCouldNotBeOpened)
{
  const std::string folder = ApplicationModel::GetProgramFolder();
  const std::string page = folder + "/help/index.html";
  fs::create_directories(folder + "/help");
  model_test::WriteText(page, "<p>help</p>");
  struct Case {
    int answer;
    int late;           // the end of a browser that runs on
    const char* reason; // none: opened
  };
  const Case cases[] = {
      {kRunNotStarted, 0, "The program that opens it is missing or cannot be started."},
      {3, 0, "No program to open it with was found."},
      {4, 0, "The program that opens it failed."},
      {kRunStillRunning, 0, nullptr},
      {kRunStillRunning, 3, "No program to open it with was found."},
      {kRunStillRunning, 1, "The program that opens it failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + " " + std::to_string(c.late));
    boxes.clear();
    int waited = 0;
    std::vector<RunLateEnd> lateEnds;
    const ShellActionRecorder previous = SetShellActionRecorder([&](ShellAction& action) {
      waited += GetCursor() == LoadCursor(nullptr, IDC_WAIT);
      action.exitStatus = c.answer;
      if (action.lateEnd)
        lateEnds.push_back(action.lateEnd);
    });
    Command(IDC_HELP_BUTTON);
    ::SendMessage(Dlg().Window(), WM_COMMANDHELP, 0, 0);
    Command(IDC_WEB_BUTTON);
    SetShellActionRecorder(previous);
    EXPECT_EQ(waited, 3);
    if (c.answer == kRunStillRunning) {
      ASSERT_EQ(lateEnds.size(), 3u) << "each is watched";
      EXPECT_TRUE(boxes.empty());
      for (const RunLateEnd& end : lateEnds)
        end(c.late);
      EXPECT_TRUE(boxes.empty()) << "told from the loop";
      Pump();
    }
    if (!c.reason) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    const std::string help = "The help page cannot be opened:\n" + page + "\n" + c.reason;
    EXPECT_EQ(boxes, (std::vector<std::string>{help, help, "Could not open file://" + page + "\n" + c.reason}));
  }
  fs::remove_all(folder + "/help");
}

// From the press of Mail until the mail program answers, the wait cursor
// and the status line say the mail is under way; then the line is back.
TEST_F(MainDlgCommands, MailShowsItIsUnderWayUntilTheAnswer)
{
  AddPhoto("a.png");
  AddPhoto("b.jpg");
  Select({0});
  ShowInPreview(30, 20);
  const std::string atRest = option_pages_test::TextOf(Dlg().Control(IDC_STATUS_LINE));
  std::string during;
  bool waiting = false;
  const ShellActionRecorder previous = SetShellActionRecorder([&](ShellAction&) {
    during = option_pages_test::TextOf(Dlg().Control(IDC_STATUS_LINE));
    waiting = GetCursor() == LoadCursor(nullptr, IDC_WAIT);
  });
  Command(IDC_MAIL);
  SetShellActionRecorder(previous);
  EXPECT_EQ(during, "Handing the image to the mail program...");
  EXPECT_TRUE(waiting);
  EXPECT_EQ(option_pages_test::TextOf(Dlg().Control(IDC_STATUS_LINE)), atRest);
  EXPECT_NE(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
}

// While the mail tool is given its moment the main window answers: it
// repaints, its status line says the mail is under way, and a second press
// of Mail starts nothing more. Its wait ends (here the test ends it, as the
// bound would) and the line is back.
TEST_F(MainDlgCommands, TheWindowAnswersWhileTheMailToolRuns)
{
  // The script's ticks move the clock on; the start-up wizard is no part of it.
  ::KillTimer(Dlg().Window(), CMainDlg::kStartupTimer);
  AddPhoto("a.png");
  AddPhoto("b.jpg");
  const mail_roads::RealProcesses real;
  test_support::TempFolder root("mail-answers");
  const fs::path bin = root.Path() / "bin";
  fs::create_directories(bin);
  const mail_roads::StandInScript email(bin, root.Path(), "xdg-email", mail_roads::WaitsThenExits(0));
  Select({0});
  ShowInPreview(30, 20);
  const std::string atRest = option_pages_test::TextOf(Dlg().Control(IDC_STATUS_LINE));
  std::string during;
  bool painted = false;
  bool finished = false;
  bool blocked = false;
  ::setenv("PATH", bin.c_str(), 1);
  {
    loop_script::LoopScript script({
        // Only the hand-off's own loop runs the ticks: the tool is under way
        // once it has told its arguments.
        [&] { return email.Started(); },
        [&] {
          during = option_pages_test::TextOf(Dlg().Control(IDC_STATUS_LINE));
          ::InvalidateRect(Dlg().Window(), nullptr, TRUE);
          return true;
        },
        [&] {
          RECT dirty{};
          return painted = !::GetUpdateRect(Dlg().Window(), &dirty, FALSE);
        },
        [&] {
          Command(IDC_MAIL);
          StopShellWaits();
          return true;
        },
    });
    mail_roads::HandOffWatchdog watchdog(email);
    Command(IDC_MAIL);
    blocked = watchdog.Done();
    finished = script.Finished();
    // The script's timer goes with it: its ticks would keep the pump below
    // from ever running dry.
  }
  ::setenv("PATH", real.path.c_str(), 1);
  EXPECT_FALSE(blocked) << "the hand-off kept the window's thread from its messages";
  EXPECT_TRUE(finished);
  EXPECT_EQ(during, "Handing the image to the mail program...");
  EXPECT_TRUE(painted) << "the window repaints while the tool runs";
  EXPECT_EQ(option_pages_test::TextOf(Dlg().Control(IDC_STATUS_LINE)), atRest);
  // The watchdog has let a blocked tool end already.
  if (!blocked) {
    ASSERT_TRUE(email.Release(0));
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(mail_roads::kWatchdogMs);
  while (ShellProgramsRunningForTest() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(ShellProgramsRunningForTest(), 0u);
  Pump();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  std::size_t sends = 0;
  for (const auto& entry : fs::directory_iterator(ApplicationModel::GetTempFolder()))
    sends += entry.path().filename().string().rfind("mail-", 0) == 0;
  EXPECT_EQ(sends, 1u) << "the second press made no send of its own";
}

class MainDlgPresets : public MainDlgCommands {
protected:
  void SetUp() override
  {
    MainDlgCommands::SetUp();
    if (const char* data = std::getenv("XDG_DATA_HOME"))
      oldData_ = data, hadData_ = true;
    ::setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    styles_ = ApplicationModel::GetStylesFolder();
    fs::create_directories(styles_);
  }
  void TearDown() override
  {
    for (const char* name : {"Wide.qxst", "Narrow.qxst"})
      fs::remove(styles_ + name);
    Model().GetPresetCollection().StopLoader();
    Model().GetPresetCollection().RemoveAll();
    if (hadData_)
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    MainDlgCommands::TearDown();
  }

  std::string WritePreset(const std::string& name, int width)
  {
    const std::string path = styles_ + name;
    model_test::WriteText(path, "ResizeCommand\r\n\tThumbnailWidth : " + std::to_string(width) + "\r\n");
    return path;
  }
  std::string ButtonText() { return option_pages_test::TextOf(Dlg().Control(IDC_STYLE_BUTTON)); }
  bool DeleteEnabled() { return ::IsWindowEnabled(Dlg().Control(IDC_DELETE_STYLE)) != FALSE; }
  int StyleWidth() { return option_pages_test::IntOf(option_pages_test::SetOf("ResizeCommand"), 0); }
  // What the settings store holds for the resize width now.
  int StoredWidth()
  {
    ParameterSet stored = option_pages_test::SetOf("ResizeCommand");
    stored.ResetToDefaults(false);
    stored.LoadFromRegistry();
    return option_pages_test::IntOf(stored, 0);
  }

  std::string styles_;
  test_support::TempFolder data_{"main-commands-data"};
  std::string oldData_;
  bool hadData_ = false;
};

// A preset chosen with nothing selected: the first image is selected, the
// style takes the preset's values and is written to the store at once, and
// the button shows the name; an edit clears the name and leaves delete
// enabled; an index outside the list changes nothing.
TEST_F(MainDlgPresets, ApplyingEditingAndDeleting)
{
  AddPhoto("a.jpg");
  AddPhoto("b.jpg");
  const std::string wide = WritePreset("Wide.qxst", 321);
  PresetCollection& presets = Model().GetPresetCollection();
  presets.Synchronize(photos_.File("a.jpg"), 0, false);
  const int index = presets.FindByPath(wide);
  ASSERT_GE(index, 0);
  ASSERT_TRUE(View().GetSelection().empty());
  EXPECT_FALSE(DeleteEnabled());

  ::SendMessage(Dlg().Window(), TVM_ENDPOPUP, 0, -1);
  EXPECT_EQ(ButtonText(), "");
  EXPECT_TRUE(View().GetSelection().empty());

  ::SendMessage(Dlg().Window(), TVM_ENDPOPUP, 0, index);
  EXPECT_EQ(View().GetSelection(), std::set<int>{0});
  EXPECT_EQ(StyleWidth(), 321);
  EXPECT_EQ(StoredWidth(), 321) << "written at once";
  EXPECT_EQ(CurrentPreset::Instance().GetPath(), wide);
  EXPECT_EQ(ButtonText(), "Wide.qxst");
  EXPECT_TRUE(DeleteEnabled());

  option_pages_test::Announce();
  EXPECT_EQ(ButtonText(), "");
  EXPECT_TRUE(DeleteEnabled()) << "the last preset can still be deleted";

  // Deleted, with Shift for good, without into the trash; each asked.
  struct Case {
    bool shift;
    bool trashed;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.shift);
    const std::string path = WritePreset("Narrow.qxst", 100);
    CurrentPreset::Instance().SetPath(path);
    CurrentPreset::Instance().SetName("Narrow.qxst");
    ::EnableWindow(Dlg().Control(IDC_DELETE_STYLE), TRUE);
    boxes.clear();
    boxAnswer = IDYES;
    if (c.shift)
      win::InjectKey(VK_SHIFT, true);
    Command(IDC_DELETE_STYLE);
    if (c.shift)
      win::InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::exists(data_.Path() / "Trash" / "files" / "Narrow.qxst"), c.trashed);
    EXPECT_EQ(ButtonText(), "");
    EXPECT_FALSE(DeleteEnabled());
    fs::remove_all(data_.Path() / "Trash");
  }
}

// Save Style refuses an empty or blank name, "..", and one with a "/", each
// with its own message, and saves nothing.
TEST_F(MainDlgPresets, SaveStyleRefusesBadNames)
{
  const std::string empty = "Please type a name for the style.";
  const std::string separator = "Please type a style name without \"/\".";
  struct Case {
    const char* typed;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {{"", {empty}}, {"  ", {empty}}, {"..", {empty}}, {"a/b", {separator}}, {"/", {separator}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes.clear();
    const std::vector<std::string> before = [&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(styles_))
        names.push_back(entry.path().filename().string());
      return names;
    }();
    const SaveStyleDialog::Handler previous = SaveStyleDialog::SetHandler(
        [&](SaveStyleDialog& saveDialog) { return saveDialog.OnOK(c.typed) ? IDOK : IDCANCEL; });
    Command(IDC_SAVE_STYLE);
    SaveStyleDialog::SetHandler(previous);
    EXPECT_EQ(boxes, c.boxes);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(styles_))
      after.push_back(entry.path().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(ButtonText(), "");
    EXPECT_FALSE(DeleteEnabled());
  }
}

// A style that cannot be written as a preset: a box names the file and the
// reason; the style, the current preset and its name on the button stay.
TEST_F(MainDlgPresets, SaveStyleThatCannotBeWrittenSaysSoAndKeepsTheStyle)
{
  AddPhoto("a.jpg");
  const std::string wide = WritePreset("Wide.qxst", 321);
  PresetCollection& presets = Model().GetPresetCollection();
  presets.Synchronize(photos_.File("a.jpg"), 0, false);
  ::SendMessage(Dlg().Window(), TVM_ENDPOPUP, 0, presets.FindByPath(wide));
  ASSERT_EQ(ButtonText(), "Wide.qxst");
  // A folder where the file would go: no file can replace it, whoever runs.
  const std::string blocked = styles_ + "Blocked.qxst";
  fs::create_directories(blocked);
  boxes.clear();
  const SaveStyleDialog::Handler previous = SaveStyleDialog::SetHandler(
      [&](SaveStyleDialog& saveDialog) { return saveDialog.OnOK("Blocked") ? IDOK : IDCANCEL; });
  Command(IDC_SAVE_STYLE);
  SaveStyleDialog::SetHandler(previous);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Could not save " + blocked + "\n" + std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(ButtonText(), "Wide.qxst");
  EXPECT_EQ(CurrentPreset::Instance().GetPath(), wide);
  EXPECT_EQ(StyleWidth(), 321);
  EXPECT_TRUE(DeleteEnabled());
  fs::remove(blocked);
}

// The style popup: none for a current item that has gone; otherwise it
// opens, and its rectangle is kept when it closes.
TEST_F(MainDlgPresets, ThePopupsRectangleIsKeptWhenItCloses)
{
  WritePreset("Wide.qxst", 321);
  Command(IDC_STYLE_BUTTON);
  EXPECT_EQ(CThumbnailPopup::LiveCount(), 0) << "nothing listed";

  AddPhoto("a.jpg");
  Select({0});
  Command(IDC_STYLE_BUTTON);
  ASSERT_EQ(CThumbnailPopup::LiveCount(), 1);
  HWND frame = ::GetActiveWindow();
  ASSERT_NE(frame, Dlg().Window());
  ::MoveWindow(frame, 120, 130, 300, 260, TRUE);
  ::SendMessage(frame, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(CThumbnailPopup::LiveCount(), 0);
  EXPECT_EQ(IntSetting(AppSetting::StylesWndLeft), 120);
  EXPECT_EQ(IntSetting(AppSetting::StylesWndTop), 130);
  EXPECT_EQ(IntSetting(AppSetting::StylesWndRight), 420);
  EXPECT_EQ(IntSetting(AppSetting::StylesWndBottom), 390);
}

} // namespace
