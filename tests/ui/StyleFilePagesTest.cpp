// A picture the style names that cannot be read (the marker, the styled
// frame's texture, the mask): the page that chose it says so at once, with
// the file's name and the reason in words, and says nothing once the picture
// reads or is no longer used. A mask chosen in the popup that cannot be read
// is told in a box and not taken.
#include "OptionPagesTestSupport.h"

#include "commands/FrameCommand.h"
#include "commands/MarkerCommand.h"
#include "platform/afx/FileDialog.h"
#include "platform/win/MessageBox.h"
#include "resources/ResourceIds.h"
#include "ui/FramePage.h"
#include "ui/MarkerPage.h"
#include "ui/MaskPage.h"
#include "ui/ThumbnailPopup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace option_pages_test;
namespace fs = std::filesystem;

class StyleFilePages : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    previousBox_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return IDOK;
    });
    model_test::WritePng16(File("m16.png"), 64, 64);
    model_test::WriteText(File("notes.png"), "not a picture at all, only words");
    fs::create_directories(File("folder.png"));
    model_test::WritePng(File("good.png"), 16, 12, true);
  }
  void TearDown() override
  {
    SetFileDialogHandler({});
    Close();
    SetMessageBoxHandler(previousBox_);
    OptionPagesTest::TearDown();
  }

  std::string File(const std::string& name) const { return files_.File(name); }

  // The style names `path` as the picture of `file`, with its step on.
  static void Name(StyleFile file, const std::string& path)
  {
    switch (file) {
    case StyleFile::kMarker:
      SetOf("MarkerCommand").At(MarkerCommand::kEnableMarker)->SetBool(true, true);
      SetOf("MarkerCommand").At(MarkerCommand::kMarkerFilePath)->SetString(path);
      break;
    case StyleFile::kTexture:
      SetOf("FrameCommand").At(FrameCommand::kMode)->SetInt(FrameCommand::kModeStyled);
      SetOf("FrameCommand").At(FrameCommand::kTextureName)->SetString(path);
      break;
    case StyleFile::kMask:
      SetOf("FrameCommand").At(FrameCommand::kEnableMask)->SetBool(true, true);
      SetOf("FrameCommand").At(FrameCommand::kMaskPathName)->SetString(path);
      break;
    }
  }

  void Open(StyleFile file)
  {
    std::vector<std::unique_ptr<CPropertyPage>> pages;
    if (file == StyleFile::kMarker)
      pages.push_back(std::make_unique<CMarkerPage>());
    else if (file == StyleFile::kTexture)
      pages.push_back(std::make_unique<CFramePage>());
    else
      pages.push_back(std::make_unique<CMaskPage>());
    dialog_ = ShowOptionsDialog(std::move(pages));
    ASSERT_NE(dialog_, nullptr);
    page_ = dialog_->pages[0].get();
    ASSERT_NE(page_->m_hWnd, nullptr);
  }
  void Close()
  {
    if (dialog_)
      dialog_->DestroyWindow();
    dialog_.reset();
    page_ = nullptr;
    Pump();
  }

  HWND Note() const { return ::GetDlgItem(page_->m_hWnd, IDC_STYLE_FILE_NOTE); }
  // What the page tells, empty while its note is hidden.
  std::string Told() const { return ::IsWindowVisible(Note()) ? TextOf(Note()) : std::string("(hidden)"); }

  std::vector<std::string> boxes;
  std::unique_ptr<COptionsTestDialog> dialog_;
  CPropertyPage* page_ = nullptr;

private:
  test_support::TempFolder files_{"style-file-pages"};
  MessageBoxHandler previousBox_;
};

struct Case {
  const char* what;
  StyleFile file;
  std::string name;
  std::string told;
};

// A loaded style's picture: the page opens saying why it cannot be read;
// the style naming a picture that reads (as a chooser or "..." does, with
// a notification) hides the note at once, and naming the bad one again
// shows it at once.
TEST_F(StyleFilePages, ThePageOfThePictureSaysWhyItCannotBeRead)
{
  const Case cases[] = {
      {"16-bit PNG marker", StyleFile::kMarker, "m16.png", "Cannot read m16.png: 16-bit PNG files are not read"},
      {"missing marker", StyleFile::kMarker, "none.png", "Cannot read none.png: No such file or directory"},
      {"texture gone", StyleFile::kTexture, "gone.png", "Cannot read gone.png: No such file or directory"},
      {"mask gone", StyleFile::kMask, "gone.png", "Cannot read gone.png: No such file or directory"},
      {"texture that is not a picture", StyleFile::kTexture, "notes.png",
       "Cannot read notes.png: Not a picture this program reads"},
      {"a folder in the mask's place", StyleFile::kMask, "folder.png", "Cannot read folder.png: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetModel();
    Name(c.file, File(c.name));
    Open(c.file);
    EXPECT_EQ(Told(), c.told);

    Name(c.file, File("good.png"));
    Announce();
    EXPECT_EQ(Told(), "(hidden)");
    Name(c.file, File(c.name));
    Announce();
    EXPECT_EQ(Told(), c.told);
    Close();
  }
  EXPECT_TRUE(boxes.empty());
}

// The note is about a picture the runs read: a step that is off, or a frame
// that paints no texture, tells nothing, and turning the step on on the page
// tells at once.
TEST_F(StyleFilePages, OnlyAPictureInUseIsTold)
{
  Name(StyleFile::kMarker, File("m16.png"));
  SetOf("MarkerCommand").At(MarkerCommand::kEnableMarker)->SetBool(false, true);
  Open(StyleFile::kMarker);
  EXPECT_EQ(Told(), "(hidden)");
  Click(::GetDlgItem(page_->m_hWnd, IDC_ENABLE_MARKER));
  EXPECT_EQ(Told(), "Cannot read m16.png: 16-bit PNG files are not read");
  Close();

  Name(StyleFile::kTexture, File("gone.png"));
  SetOf("FrameCommand").At(FrameCommand::kMode)->SetInt(FrameCommand::kModeBevel);
  Open(StyleFile::kTexture);
  EXPECT_EQ(Told(), "(hidden)");
  Click(::GetDlgItem(page_->m_hWnd, IDC_FRAME_STYLED));
  EXPECT_EQ(Told(), "Cannot read gone.png: No such file or directory");
  Click(::GetDlgItem(page_->m_hWnd, IDC_FRAME_NONE));
  EXPECT_EQ(Told(), "(hidden)");
  Close();

  Name(StyleFile::kMask, File("gone.png"));
  SetOf("FrameCommand").At(FrameCommand::kEnableMask)->SetBool(false, true);
  Open(StyleFile::kMask);
  EXPECT_EQ(Told(), "(hidden)");
  Click(::GetDlgItem(page_->m_hWnd, IDC_ENABLE_MASK));
  EXPECT_EQ(Told(), "Cannot read gone.png: No such file or directory");
}

// The marker picked with "..." or typed: the note follows the name at once,
// and a file mended in place (the same name, read again since it changed)
// clears it at the next refresh.
TEST_F(StyleFilePages, AMarkerPickedOrTypedIsToldAtOnce)
{
  Name(StyleFile::kMarker, "");
  Open(StyleFile::kMarker);
  EXPECT_EQ(Told(), "(hidden)");
  SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, File("m16.png")); });
  Click(::GetDlgItem(page_->m_hWnd, IDC_MARKER_BROWSE));
  EXPECT_EQ(Told(), "Cannot read m16.png: 16-bit PNG files are not read");

  HWND edit = ::GetDlgItem(page_->m_hWnd, IDC_MARKER_FILE);
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  Pump();
  const std::string typed = File("notes.png");
  for (char c : typed)
    Key('A', {}, std::string_view(&c, 1));
  EXPECT_EQ(Told(), "Cannot read notes.png: Not a picture this program reads");

  fs::remove(File("notes.png"));
  model_test::WritePng(File("notes.png"), 20, 10, false);
  Announce();
  EXPECT_EQ(Told(), "(hidden)");
  EXPECT_TRUE(boxes.empty());
}

// A mask chosen in the popup that cannot be read: a box names it and says
// why, and the mask the style had stays, as does its preview.
TEST_F(StyleFilePages, AMaskChosenThatCannotBeReadIsToldAndNotTaken)
{
  const std::string masks = Environment().ProgramFolder() + "/Masks";
  model_test::WritePng16(masks + "/deep.png", 32, 32);
  // The other tests count the program's masks.
  struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd()
    {
      std::error_code ignored;
      fs::remove(path, ignored);
      Model().GetMaskList().RemoveAll();
    }
  } removed{masks + "/deep.png"};
  Name(StyleFile::kMask, File("good.png"));
  Open(StyleFile::kMask);
  MaskList& list = Model().GetMaskList();
  list.Load(masks, true, false);
  const int index = list.FindByPath(masks + "/deep.png");
  ASSERT_NE(index, -1);
  ::SendMessage(page_->m_hWnd, TVM_ENDPOPUP, 0, index);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cannot read deep.png: 16-bit PNG files are not read"});
  EXPECT_EQ(StringOf(SetOf("FrameCommand"), FrameCommand::kMaskPathName), File("good.png"));
  EXPECT_EQ(Told(), "(hidden)");
}

} // namespace
