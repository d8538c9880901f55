// The startup wizard and the about box, headless: which choices the pages
// offer from the stored settings and the list file, what Next, Back, Finish
// and Cancel write, "Load Gallery Project" through the file dialog handler,
// the mode page's pictures, fonts and texts, and both windows with their
// resources missing.
#include "StartupScenes.h"

#include "../TempFolder.h"
#include "../platform/afx/LoopScript.h"

#include "imaging/core/ImageFile.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/ResourceTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace startup_scene;
using loop_script::LoopScript;
using Step = LoopScript::Step;
namespace fs = std::filesystem;

// The step answers false and does nothing while ready() is false, and answers true once act() has
// run. A step can therefore be tried before its window exists, as long as ready() copes with null
// handles.
Step When(std::function<bool()> ready, std::function<void()> act)
{
  // Both callables are moved into the step, so the step owns them. What they capture by reference
  // stays the caller's and has to outlive the script.
  return [ready = std::move(ready), act = std::move(act)] {
    if (!ready())
      return false;
    act();
    return true;
  };
}

// A resource put in place (or taken away) for one test, the program's own
// put back afterwards.
class ResourceSwap {
public:
  // An empty optional takes the resource away for the test. An optional that holds a vector, even
  // one of no bytes, registers that vector.
  ResourceSwap(const char* type, UINT id, std::optional<std::vector<unsigned char>> bytes)
      : type_(type), id_(id), bytes_(std::move(bytes))
  {
    // The lookup has to come before the change below, or the test's own bytes would be saved as
    // the ones to put back. Pointer and size are kept without a copy, so the old data must stay in
    // place for the life of the swap.
    ResourceBytes found{};
    had_ = FindResourceBytes(type_, id_, &found);
    if (had_) {
      oldData_ = found.data;
      oldSize_ = found.size;
    }
    if (bytes_)
      RegisterResource(type_, id_, bytes_->data(), bytes_->size());
    else
      UnregisterResource(type_, id_);
  }
  // What was found at the start decides the way back: an id that had a resource gets the old
  // pointer and size again, an id that had none is unregistered. Two swaps of the same id would
  // have to end in reverse order, which locals of one scope do.
  ~ResourceSwap()
  {
    if (had_)
      RegisterStaticResource(type_, id_, oldData_, oldSize_);
    else
      UnregisterResource(type_, id_);
  }
  // A copy would put the old resource back a second time, and perhaps while the first swap is
  // still meant to hold.
  ResourceSwap(const ResourceSwap&) = delete;
  ResourceSwap& operator=(const ResourceSwap&) = delete;

private:
  const char* type_;
  UINT id_;
  // Kept as a member so that the registered buffer lives as long as the swap. Members are
  // destroyed after the destructor's body, so the registration has been replaced by then.
  std::optional<std::vector<unsigned char>> bytes_;
  bool had_ = false;
  const void* oldData_ = nullptr;
  std::size_t oldSize_ = 0;
};

// A file that cannot be opened gives an empty vector, not an error. Binary mode and the stream
// buffer iterators keep line ends and white space as they are, which a PNG needs.
std::vector<unsigned char> ReadBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG whose middle is grey 128 and whose corners are coloured.
std::vector<unsigned char> PngBytes(int width, int height)
{
  // The folder is a local of this function, so the bytes are read into the returned vector before
  // the folder object is destroyed.
  test_support::TempFolder folder{"startup-png"};
  const fs::path path = folder.Path() / "picture.png";
  model_test::WritePng(path.string(), width, height, false);
  return ReadBytes(path);
}

// A packed 24-bit DIB of one colour, as a bitmap resource holds it.
std::vector<unsigned char> DibBytes(int width, int height, COLORREF colour)
{
  // Rows of a DIB are padded to a multiple of four bytes. A width of 60 gives 180 and stays 180; a
  // width of 5 gives 15 and becomes 16.
  const int stride = (width * 3 + 3) & ~3;
  // Forty bytes of BITMAPINFOHEADER, then the rows: 60 by 50 pixels make 40 + 180 * 50 = 9040
  // bytes. The zero fill also leaves the compression field at BI_RGB, the colour count at 0 and
  // the row padding clear.
  std::vector<unsigned char> bytes(40 + static_cast<std::size_t>(stride) * height, 0);
  // Writes the low byte first, as the header wants it, whatever the byte order of the machine:
  // 0x12345678 becomes 78 56 34 12.
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  // A positive height means that the bottom row is stored first. With a single colour the row
  // order makes no difference to the picture.
  put32(8, static_cast<std::uint32_t>(height));
  // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes are already zero.
  bytes[12] = 1;
  bytes[14] = 24;
  put32(20, static_cast<std::uint32_t>(stride * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Pixel x of row y starts after the header, y whole strides and x times three bytes. At
      // width 60, the pixel (1, 1) is at 40 + 180 + 3 = 223. The channels go in as blue, green,
      // red.
      unsigned char* p = bytes.data() + 40 + static_cast<std::size_t>(y) * stride + x * 3;
      p[0] = GetBValue(colour);
      p[1] = GetGValue(colour);
      p[2] = GetRValue(colour);
    }
  return bytes;
}

// The text is taken by its size, so it needs no terminating zero. A missing resource and an empty
// one both give an empty string, so a caller who must tell them apart has to check for that.
std::string ResourceText(UINT id)
{
  ResourceBytes found{};
  if (!FindResourceBytes(RT_HTML, id, &found) || !found.data)
    return {};
  return std::string(static_cast<const char*>(found.data), found.size);
}

HWND Item(HWND parent, int id)
{
  return ::GetDlgItem(parent, id);
}

bool Checked(HWND parent, int id)
{
  return IsChecked(Item(parent, id));
}

// The handles are tested before they are used, since a script step may ask before the sheet or the
// page has a window. A page that was created but is hidden behind the other one does not count.
bool Showing(CPropertySheet& sheet, CPropertyPage& page)
{
  return sheet.m_hWnd && sheet.GetActivePage() == &page && page.m_hWnd && ::IsWindowVisible(page.m_hWnd);
}

// What the wizard's button row offers.
struct Buttons {
  bool back = false;
  bool next = false;
  bool finish = false;
  // Compares the three flags one by one, so that a test can check the whole button row with one
  // EXPECT_EQ.
  bool operator==(const Buttons&) const = default;
};

// GoogleTest prints a failed comparison with this operator; without it the report would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Buttons& b)
{
  return out << "{back " << b.back << ", next " << b.next << ", finish " << b.finish << "}";
}

// A button counts when it exists, is visible and is enabled. A false flag therefore does not say
// whether the button is hidden or greyed. The order of the answer must match the order of the
// fields in Buttons.
Buttons ReadButtons(HWND sheet)
{
  auto usable = [&](int id) {
    HWND button = Item(sheet, id);
    return button && ::IsWindowVisible(button) && ::IsWindowEnabled(button);
  };
  return {usable(ID_WIZBACK), usable(ID_WIZNEXT), usable(ID_WIZFINISH)};
}

class StartupWizardTest : public OptionPagesTest {
protected:
  // The base class sets up first, since the steps here work on the settings and the model. Any
  // list file left beside the program is removed, because its mere presence changes what the
  // images page offers.
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    RegisterProgramResources();
    RemoveListFile();
    // An empty handler is installed and the one it replaces is kept for TearDown.
    previousFiles_ = SetFileDialogHandler({});
  }
  // Undoes SetUp in reverse, with the base class last. The image list belongs to the shared model,
  // so a project loaded by one test would otherwise still be listed in the next.
  void TearDown() override
  {
    SetFileDialogHandler(previousFiles_);
    RemoveListFile();
    Model().GetImageList().RemoveAll();
    OptionPagesTest::TearDown();
  }

  static void RemoveListFile()
  {
    // The overload with an error code does not throw, and a file that is not there is no error for
    // it anyway.
    std::error_code ignored;
    fs::remove(ApplicationModel::GetLastOpenedListPath(), ignored);
  }
  static void SetMode(int id, int value) { Settings().At(id)->SetInt(value); }
  static int Mode(int id) { return IntOf(Settings(), id); }

  // Runs the wizard through the steps; its answer.
  INT_PTR Run(CStartupWizardSheet& sheet, std::vector<Step> steps)
  {
    // The script has to exist before DoModal, which blocks until the wizard has ended. From then
    // on the steps are the test's way to act on the window.
    LoopScript script(std::move(steps));
    const INT_PTR result = sheet.DoModal();
    // Catches a wizard that closed before its last step ran. Without it, results that no step
    // filled in could be taken for real ones.
    EXPECT_TRUE(script.Finished());
    return result;
  }

  // Next when page 1 is up.
  static Step NextFromMode(CStartupWizardSheet& sheet)
  {
    // Waits for the page and for a usable Next button, so the click cannot land on a button that
    // is still disabled. The step refers to the sheet, which must outlive it.
    return When([&] { return Showing(sheet, sheet.GetModePage()) && ReadButtons(sheet.m_hWnd).next; },
                [&] { loop_script::Click(Item(sheet.m_hWnd, ID_WIZNEXT)); });
  }
  static Step CancelWhen(CStartupWizardSheet& sheet, CPropertyPage& page)
  {
    // The page is a parameter so that the same step can cancel on the first page or on the second,
    // and so prove which page was up.
    return When([&] { return Showing(sheet, page); }, [&] { loop_script::Click(Item(sheet.m_hWnd, IDCANCEL)); });
  }

private:
  FileDialogHandler previousFiles_;
};

TEST_F(StartupWizardTest, TheSheetIsAWizardOfTwoPagesModeFirst)
{
  // The flags, the parent and the page order are checked before any window exists, as the
  // constructor alone has to settle them.
  CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
  EXPECT_NE(sheet.m_psh.dwFlags & PSH_WIZARD97, 0u);
  EXPECT_EQ(sheet.m_psh.hwndParent, nullptr);
  // An assertion that ends the test, since the lines after it fetch pages by index.
  ASSERT_EQ(sheet.GetPageCount(), 2);
  EXPECT_EQ(sheet.GetPage(0), &sheet.GetModePage());
  EXPECT_EQ(sheet.GetPage(1), &sheet.GetImagesPage());

  std::string caption;
  Buttons first;
  Buttons second;
  const INT_PTR result =
      Run(sheet, {When([&] { return Showing(sheet, sheet.GetModePage()) && ReadButtons(sheet.m_hWnd).next; },
                       [&] {
                         // Caption and buttons are copied into locals while the window is up; they
                         // are compared after DoModal, when the window is gone.
                         caption = TextOf(sheet.m_hWnd);
                         first = ReadButtons(sheet.m_hWnd);
                         loop_script::Click(Item(sheet.m_hWnd, ID_WIZNEXT));
                       }),
                  When([&] { return Showing(sheet, sheet.GetImagesPage()) && ReadButtons(sheet.m_hWnd).finish; },
                       [&] {
                         second = ReadButtons(sheet.m_hWnd);
                         loop_script::Click(Item(sheet.m_hWnd, IDCANCEL));
                       })});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(caption, "Quillix Startup Wizard");
  // The first page offers just Next, the second Back and Finish.
  EXPECT_EQ(first, (Buttons{false, true, false}));
  EXPECT_EQ(second, (Buttons{true, false, true}));
}

// The stored mode checks its button; Next writes what is checked, 0 for
// neither, whatever was stored.
TEST_F(StartupWizardTest, ModeButtonsFromTheSettingAndNextWritesThem)
{
  // The fields gallery and batch are the checks seen before the click. With 1 stored and a click
  // on gallery, batch is checked at first, the click moves the check, and Next writes 2. INT_MAX
  // without a click checks neither, and Next writes 0 over it.
  struct Case {
    int stored;
    int click; // 0: none
    bool gallery;
    bool batch;
    int written;
  } cases[] = {
      {2, 0, true, false, 2},
      {1, 0, false, true, 1},
      {0, 0, false, false, 0},
      {-1, 0, false, false, 0},
      {3, 0, false, false, 0},
      {INT_MAX, 0, false, false, 0},
      {0, IDC_STARTUP_BATCH_MODE, false, false, 1},
      {1, IDC_STARTUP_GALLERY_MODE, false, true, 2},
      {INT_MAX, IDC_STARTUP_GALLERY_MODE, false, false, 2},
  };
  // Each case stores its own values and builds a new sheet, so nothing carries over from the case
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", click " << c.click);
    SetMode(AppSetting::ExecutionMode, c.stored);
    SetMode(AppSetting::StartImageMode, 2);
    CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
    bool gallery = false;
    bool batch = false;
    const INT_PTR result = Run(sheet, {When([&] { return Showing(sheet, sheet.GetModePage()); },
                                            [&] {
                                              // Read before the click, because these are the
                                              // checks that the stored value made.
                                              gallery = Checked(sheet.GetModePage().m_hWnd, IDC_STARTUP_GALLERY_MODE);
                                              batch = Checked(sheet.GetModePage().m_hWnd, IDC_STARTUP_BATCH_MODE);
                                              if (c.click)
                                                loop_script::Click(Item(sheet.GetModePage().m_hWnd, c.click));
                                            }),
                                       NextFromMode(sheet), CancelWhen(sheet, sheet.GetImagesPage())});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(gallery, c.gallery);
    EXPECT_EQ(batch, c.batch);
    // Read after Cancel on the second page: what Next wrote stays written.
    EXPECT_EQ(Mode(AppSetting::ExecutionMode), c.written);
    EXPECT_EQ(Mode(AppSetting::StartImageMode), 2) << "only Finish writes the image set";
  }
}

TEST_F(StartupWizardTest, BackAndNextAgainRewriteTheModeAndCancelKeepsIt)
{
  // The mode goes from 0 to 2 with gallery and the first Next, then to 1 with batch and the second
  // Next. Cancel takes neither back.
  SetMode(AppSetting::ExecutionMode, 0);
  SetMode(AppSetting::StartImageMode, 1);
  CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
  CStartupWizPageMode& mode = sheet.GetModePage();
  // A value that no button writes, so a step that did not run cannot pass for a right answer.
  int afterFirstNext = -1;
  const INT_PTR result =
      Run(sheet, {When([&] { return Showing(sheet, mode); },
                       [&] { loop_script::Click(Item(mode.m_hWnd, IDC_STARTUP_GALLERY_MODE)); }),
                  NextFromMode(sheet),
                  When([&] { return Showing(sheet, sheet.GetImagesPage()) && ReadButtons(sheet.m_hWnd).back; },
                       [&] {
                         // Taken on the second page before Back is clicked, since the second Next
                         // overwrites it.
                         afterFirstNext = Mode(AppSetting::ExecutionMode);
                         loop_script::Click(Item(sheet.m_hWnd, ID_WIZBACK));
                       }),
                  When([&] { return Showing(sheet, mode); },
                       [&] { loop_script::Click(Item(mode.m_hWnd, IDC_STARTUP_BATCH_MODE)); }),
                  NextFromMode(sheet), CancelWhen(sheet, sheet.GetImagesPage())});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(afterFirstNext, 2);
  EXPECT_EQ(Mode(AppSetting::ExecutionMode), 1);
  EXPECT_EQ(Mode(AppSetting::StartImageMode), 1);
}

TEST_F(StartupWizardTest, CancelOnTheFirstPageWritesNothing)
{
  // The stored 1 differs from the 2 that the gallery button stands for. Had the click or Cancel
  // written anything, the setting would read 2 afterwards.
  SetMode(AppSetting::ExecutionMode, 1);
  SetMode(AppSetting::StartImageMode, 2);
  CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
  CStartupWizPageMode& mode = sheet.GetModePage();
  const INT_PTR result = Run(sheet, {When([&] { return Showing(sheet, mode); },
                                          [&] { loop_script::Click(Item(mode.m_hWnd, IDC_STARTUP_GALLERY_MODE)); }),
                                     CancelWhen(sheet, mode)});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Mode(AppSetting::ExecutionMode), 1);
  EXPECT_EQ(Mode(AppSetting::StartImageMode), 2);
}

// The stored image set checks its button, the last set only while its list
// file is beside the program; Finish writes what is checked.
TEST_F(StartupWizardTest, ImageSetFromTheSettingAndTheListFileAndFinishWritesIt)
{
  // Here checked is the button found before the click, and written is the setting after Finish.
  // Stored 0 without a list file falls back to the folder choice and writes 1. Stored INT_MAX with
  // the file checks the last set and writes 0; INT_MIN without it checks the folder choice and
  // writes 1.
  struct Case {
    bool listFile;
    int stored;
    int checked;
    int click; // 0: none
    int written;
  } cases[] = {
      {true, 0, IDC_START_LAST_SET, 0, 0},
      {false, 0, IDC_START_BROWSE_FOLDER, 0, 1},
      {true, 1, IDC_START_BROWSE_FOLDER, 0, 1},
      {true, 2, IDC_START_OPEN_FILES, 0, 2},
      {true, 3, IDC_START_NO_IMAGES, 0, 3},
      {true, -1, IDC_START_LAST_SET, 0, 0},
      {true, INT_MAX, IDC_START_LAST_SET, 0, 0},
      {false, INT_MIN, IDC_START_BROWSE_FOLDER, 0, 1},
      {false, 3, IDC_START_NO_IMAGES, 0, 3},
      {true, 0, IDC_START_LAST_SET, IDC_START_NO_IMAGES, 3},
      {true, 3, IDC_START_NO_IMAGES, IDC_START_LAST_SET, 0},
      {true, 1, IDC_START_BROWSE_FOLDER, IDC_START_OPEN_FILES, 2},
      // A disabled choice cannot be clicked.
      {false, 3, IDC_START_NO_IMAGES, IDC_START_LAST_SET, 3},
  };
  constexpr int kChoices[] = {IDC_START_LAST_SET, IDC_START_BROWSE_FOLDER, IDC_START_OPEN_FILES, IDC_START_NO_IMAGES};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list file " << c.listFile << ", stored " << c.stored << ", click " << c.click);
    RemoveListFile();
    // Holds the list file for one turn of the loop: its destructor removes the file again at the
    // end of the case. It must be in place before the wizard opens for the last set to be offered.
    std::optional<LastListFile> list;
    if (c.listFile)
      list.emplace();
    SetMode(AppSetting::StartImageMode, c.stored);
    // Batch mode is stored so that Next on the first page finds a button checked and writes the
    // same 1 back, which the last check of the case relies on.
    SetMode(AppSetting::ExecutionMode, 1);
    CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
    CStartupWizPageImages& images = sheet.GetImagesPage();
    std::vector<int> checked;
    bool lastEnabled = false;
    const INT_PTR result =
        Run(sheet, {NextFromMode(sheet),
                    When([&] { return Showing(sheet, images) && ReadButtons(sheet.m_hWnd).finish; },
                         [&] {
                           // Gathers every checked choice, not just the first, so that the
                           // comparison below also fails when two are checked or none is.
                           for (int id : kChoices)
                             if (Checked(images.m_hWnd, id))
                               checked.push_back(id);
                           // The last set is to be enabled exactly when its file is there, also in
                           // the cases that store another choice.
                           lastEnabled = ::IsWindowEnabled(Item(images.m_hWnd, IDC_START_LAST_SET)) != FALSE;
                           if (c.click)
                             loop_script::Click(Item(images.m_hWnd, c.click));
                         }),
                    When([] { return true; }, [&] { loop_script::Click(Item(sheet.m_hWnd, ID_WIZFINISH)); })});
    EXPECT_EQ(result, ID_WIZFINISH);
    // The braces make a list of one element, so exactly one button may be checked.
    EXPECT_EQ(checked, std::vector<int>{c.checked});
    EXPECT_EQ(lastEnabled, c.listFile);
    EXPECT_EQ(Mode(AppSetting::StartImageMode), c.written);
    EXPECT_EQ(Mode(AppSetting::ExecutionMode), 1);
  }
}

// A loaded project ends the wizard in gallery mode; a dialog cancelled or a
// file that is no project keeps it open with nothing written.
TEST_F(StartupWizardTest, LoadGalleryProjectEndsTheWizardOnlyWhenAProjectLoads)
{
  test_support::TempFolder folder{"startup-project"};
  const std::string photo = (folder.Path() / "photo.jpg").string();
  // A real picture is written first, so that the one entry of the project names a file that
  // exists.
  model_test::WriteJpeg(photo, 64, 48);
  const std::string project = (folder.Path() / "trip.qxgal").string();
  model_test::WriteText(project, "<?xml version=\"1.0\"?>\n<QuillixGalleryProject><FileList><file selected=\"false\" "
                                 "path=\"" +
                                     photo + "\"/></FileList></QuillixGalleryProject>\n");
  const std::string broken = (folder.Path() / "broken.qxgal").string();
  model_test::WriteText(broken, "not a gallery project at all\n");

  // The field ends says whether the project closes the wizard by itself. For the good project the
  // mode goes from 1 to 2 and one file is listed. In the other three cases the mode stays 1, the
  // list stays empty and the wizard waits for Cancel.
  struct Case {
    const char* name;
    int answer;
    std::string path;
    bool ends;
    int written;
    int listed;
  } cases[] = {
      {"cancelled", IDCANCEL, "", false, 1, 0},
      {"not a project", IDOK, broken, false, 1, 0},
      {"missing", IDOK, (folder.Path() / "gone.qxgal").string(), false, 1, 0},
      {"a project", IDOK, project, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is emptied for each case, so the count at the end belongs to this case alone.
    Model().GetImageList().RemoveAll();
    SetMode(AppSetting::ExecutionMode, 1);
    int asked = 0;
    FileDialogRequest seen;
    // Answers in place of the file dialog and keeps the request for the checks below. It refers to
    // locals of this turn of the loop, so it is taken out again as soon as the wizard has ended.
    SetFileDialogHandler([&](const FileDialogRequest& request) {
      ++asked;
      seen = request;
      FileDialogAnswer answer;
      answer.result = c.answer;
      answer.path = c.path;
      return answer;
    });
    CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
    CStartupWizPageMode& mode = sheet.GetModePage();
    bool stayedOpen = false;
    // The script is run by hand here, not through Run, which expects every step to finish. When
    // the project loads, the wizard ends by itself and the second step is not reached.
    LoopScript script({When([&] { return Showing(sheet, mode); },
                            [&] { loop_script::Click(Item(mode.m_hWnd, IDC_LOAD_GALLERY_PROJECT)); }),
                       When([&] { return asked > 0; },
                            [&] {
                              // Reached only while the wizard's loop runs.
                              stayedOpen = Showing(sheet, mode);
                              loop_script::Click(Item(sheet.m_hWnd, IDCANCEL));
                            })});
    const INT_PTR result = sheet.DoModal();
    SetFileDialogHandler({});
    // The same answer comes back whether the project or the Cancel button ended the wizard;
    // stayedOpen is what tells the two apart.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(seen.open);
    EXPECT_NE(seen.filter.find("*.qxgal"), std::string::npos);
    EXPECT_EQ(stayedOpen, !c.ends);
    EXPECT_EQ(Mode(AppSetting::ExecutionMode), c.written);
    EXPECT_EQ(Model().GetImageList().Count(), c.listed);
  }
}

// The pictures take their frames' places at their own sizes and are
// painted over the face only when both loaded; a missing one leaves its
// frame where the template put it.
TEST_F(StartupWizardTest, ModePagePicturesWithEitherMissing)
{
  // Both test pictures have this size, and the checks work out the middle of a picture from it.
  constexpr int kWidth = 200;
  constexpr int kHeight = 140;
  struct Case {
    bool first;
    bool second;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gallery picture " << c.first << ", batch picture " << c.second);
    // The swaps last for one turn of the loop and must be in place before the page loads its
    // pictures. Where a case says false, the program's own picture is taken away too.
    ResourceSwap first(kPngResourceType, IDP_STARTUP_GALLERY,
                       c.first ? std::optional(PngBytes(kWidth, kHeight)) : std::nullopt);
    ResourceSwap second(kPngResourceType, IDP_STARTUP_BATCH,
                        c.second ? std::optional(PngBytes(kWidth, kHeight)) : std::nullopt);
    const DialogTemplate* dialog = FindDialogTemplate(IDD_STARTUP_MODE);
    ASSERT_NE(dialog, nullptr);

    CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
    CStartupWizPageMode& mode = sheet.GetModePage();
    RECT frames[2]{};
    RECT templateFrames[2]{};
    COLORREF middles[2]{};
    Run(sheet, {When([&] { return Showing(sheet, mode); },
                     [&] {
                       // One rendering of the whole sheet serves both pictures. The reader is then
                       // asked with points in the page's own coordinates.
                       const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
                       const PictureReader read(picture, sheet.m_hWnd);
                       const int ids[2] = {IDC_STARTUP_GALLERY_PICTURE, IDC_STARTUP_BATCH_PICTURE};
                       for (int i = 0; i < 2; ++i) {
                         frames[i] = RectIn(mode.m_hWnd, Item(mode.m_hWnd, ids[i]));
                         RECT units{0, 0, 0, 0};
                         // Finds the frame's entry in the template by its id. An id that is not
                         // there would leave the rectangle all zero.
                         for (std::size_t k = 0; k < dialog->itemCount; ++k)
                           if (dialog->items[k].id == ids[i])
                             units =
                                 RECT{dialog->items[k].x, dialog->items[k].y, dialog->items[k].x + dialog->items[k].cx,
                                      dialog->items[k].y + dialog->items[k].cy};
                         ::MapDialogRect(mode.m_hWnd, &units);
                         // The template is in dialog units. MapDialogRect turns them into pixels
                         // by the font of the page, so this has to happen while the page has its
                         // window.
                         templateFrames[i] = units;
                         // Counted from the frame's corner with half the picture's size, also
                         // where the frame kept its template size. A frame moved to (5, 5) is read
                         // at (105, 75).
                         const POINT middle{frames[i].left + kWidth / 2, frames[i].top + kHeight / 2};
                         middles[i] = read.At(mode.m_hWnd, middle.x, middle.y);
                       }
                       loop_script::Click(Item(sheet.m_hWnd, IDCANCEL));
                     })});
    // The pictures belong to the page object, not to its window, so they can still be asked after
    // the wizard has closed.
    EXPECT_EQ(mode.GetGalleryPicture().HasPixels(), c.first);
    EXPECT_EQ(mode.GetBatchPicture().HasPixels(), c.second);
    const bool loaded[2] = {c.first, c.second};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      if (loaded[i]) {
        EXPECT_EQ(frames[i].left, 5);
        // The first picture is moved to the top margin of 5, while the second keeps the top that
        // the template gave it.
        EXPECT_EQ(frames[i].top, i == 0 ? 5 : templateFrames[1].top);
        EXPECT_EQ(frames[i].right - frames[i].left, kWidth);
        EXPECT_EQ(frames[i].bottom - frames[i].top, kHeight);
      } else {
        EXPECT_EQ(frames[i].left, templateFrames[i].left);
        EXPECT_EQ(frames[i].top, templateFrames[i].top);
        EXPECT_EQ(frames[i].right, templateFrames[i].right);
        EXPECT_EQ(frames[i].bottom, templateFrames[i].bottom);
      }
      // With one picture missing, both middles show the button face, although the loaded one has
      // still resized its frame. The grey 128 is the middle of the picture that PngBytes makes.
      EXPECT_EQ(middles[i], c.first && c.second ? RGB(128, 128, 128) : ::GetSysColor(COLOR_BTNFACE));
    }
  }
}

TEST_F(StartupWizardTest, ModePageShowsBoldModesAndItsTextsAtTheirPlaces)
{
  CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
  CStartupWizPageMode& mode = sheet.GetModePage();
  const DialogTemplate* dialog = FindDialogTemplate(IDD_STARTUP_MODE);
  ASSERT_NE(dialog, nullptr);
  Run(sheet, {When([&] { return Showing(sheet, mode); },
                   [&] {
                     for (int id : {IDC_STARTUP_GALLERY_MODE, IDC_STARTUP_BATCH_MODE}) {
                       SCOPED_TRACE(id);
                       HFONT font = reinterpret_cast<HFONT>(::SendMessage(Item(mode.m_hWnd, id), WM_GETFONT, 0, 0));
                       LOGFONT logFont{};
                       // GetObject returns the number of bytes it filled in. A full LOGFONT proves
                       // that the handle is a font, so the weight below is a real one.
                       ASSERT_EQ(::GetObject(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
                       EXPECT_EQ(logFont.lfWeight, FW_BOLD);
                     }
                     struct Host {
                       CHtmlHostWnd* host;
                       int id;
                       UINT text;
                     } hosts[] = {{&mode.GetGalleryText(), IDC_STARTUP_GALLERY_TEXT, IDH_STARTUP_GALLERY},
                                  {&mode.GetBatchText(), IDC_STARTUP_BATCH_TEXT, IDH_STARTUP_BATCH}};
                     for (const Host& h : hosts) {
                       SCOPED_TRACE(h.id);
                       ASSERT_NE(h.host->m_hWnd, nullptr);
                       // Looking up the id finds the host itself, so the host has taken the place
                       // of the control from the template.
                       EXPECT_EQ(Item(mode.m_hWnd, h.id), h.host->m_hWnd) << "the host has the placeholder's id";
                       EXPECT_TRUE(::IsWindowVisible(h.host->m_hWnd));
                       EXPECT_EQ(h.host->GetAlignment(), 1);
                       // Checked first, because a missing resource and an empty host would
                       // otherwise compare as equal.
                       EXPECT_FALSE(ResourceText(h.text).empty());
                       EXPECT_EQ(std::string(h.host->GetText()), ResourceText(h.text));
                       RECT units{};
                       for (std::size_t k = 0; k < dialog->itemCount; ++k)
                         if (dialog->items[k].id == h.id)
                           units =
                               RECT{dialog->items[k].x, dialog->items[k].y, dialog->items[k].x + dialog->items[k].cx,
                                    dialog->items[k].y + dialog->items[k].cy};
                       ::MapDialogRect(mode.m_hWnd, &units);
                       const RECT place = RectIn(mode.m_hWnd, h.host->m_hWnd);
                       EXPECT_EQ(place.left, units.left);
                       EXPECT_EQ(place.top, units.top);
                       EXPECT_EQ(place.right, units.right);
                       EXPECT_EQ(place.bottom, units.bottom);
                     }
                     loop_script::Click(Item(sheet.m_hWnd, IDCANCEL));
                   })});
}

// The about box opens and closes with OK and with Esc whichever of its
// resources are there; each that is missing leaves its place empty.
TEST_F(StartupWizardTest, AboutBoxWithItsResourcesMissing)
{
  // Differs clearly from black, the value pictureMiddle starts with, so a step that did not run
  // cannot pass for a painted picture.
  constexpr COLORREF kPictureColour = RGB(200, 40, 30);
  // With both resources there, and with both missing, the box is closed once by OK and once by
  // Esc. Each resource missing alone is tried once.
  struct Case {
    bool picture;
    bool text;
    bool escape;
  } cases[] = {{true, true, false}, {true, true, true},    {false, true, false},
               {true, false, true}, {false, false, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "picture " << c.picture << ", text " << c.text << ", Esc " << c.escape);
    // The swaps come before the dialog is built, so it finds the resources as the case wants them.
    ResourceSwap bitmap(RT_BITMAP, IDB_ABOUT,
                        c.picture ? std::optional(DibBytes(60, 50, kPictureColour)) : std::nullopt);
    const std::string markup = "<center><h2>Quillix 1.8T</h2></center>";
    ResourceSwap html(RT_HTML, IDH_ABOUT,
                      c.text ? std::optional(std::vector<unsigned char>(markup.begin(), markup.end())) : std::nullopt);
    CAboutDlg dialog;
    bool hostsMade = false;
    COLORREF pictureMiddle = 0;
    std::string caption;
    LoopScript script({When([&] { return loop_script::ActiveDialog("About Quillix") != nullptr; },
                            [&] {
                              caption = TextOf(dialog.m_hWnd);
                              HWND picture = Item(dialog.m_hWnd, IDC_ABOUT_PICTURE);
                              HWND text = Item(dialog.m_hWnd, IDC_ABOUT_TEXT);
                              // The controls found by id must be the dialog's own picture and text
                              // windows, visible even when they have nothing to show.
                              hostsMade = picture == dialog.GetPicture().m_hWnd && text == dialog.GetText().m_hWnd &&
                                          ::IsWindowVisible(picture) && ::IsWindowVisible(text);
                              // The point read is the middle of the control, whatever size it has,
                              // not the middle of the bitmap.
                              const RECT place = RectIn(dialog.m_hWnd, picture);
                              const win::Picture shown = win::RenderWindow(dialog.m_hWnd);
                              pictureMiddle = PictureReader(shown, dialog.m_hWnd)
                                                  .At(dialog.m_hWnd, (place.left + place.right) / 2,
                                                      (place.top + place.bottom) / 2);
                              if (c.escape)
                                loop_script::Key(VK_ESCAPE);
                              else
                                loop_script::Click(Item(dialog.m_hWnd, IDOK));
                            })});
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(result, c.escape ? IDCANCEL : IDOK);
    EXPECT_EQ(caption, "About Quillix");
    EXPECT_TRUE(hostsMade);
    EXPECT_EQ(dialog.GetPicture().GetImage().HasPixels(), c.picture);
    // With the text missing, the window holds an empty string and not some substitute.
    EXPECT_EQ(std::string(dialog.GetText().GetText()), c.text ? markup : std::string());
    EXPECT_EQ(pictureMiddle, c.picture ? kPictureColour : ::GetSysColor(COLOR_BTNFACE));
  }
}

// The about box opens centred over the window it was opened from, a
// maximised one included, and never reaches past the work area.
TEST_F(StartupWizardTest, AboutBoxOpensCentredOverItsOwner)
{
  RegisterProgramResources();
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  // The last owner runs from 150 left of the work area's right edge to 250 beyond it, so its
  // middle lies 50 outside. A box centred there would pass the edge at any width, so it has to be
  // pushed back in.
  struct Case {
    const char* name;
    RECT owner;
    bool maximised;
  } cases[] = {
      {"small owner", {300, 200, 760, 560}, false},
      {"maximised owner", {60, 60, 460, 360}, true},
      {"owner hanging off the right edge", {work.right - 150, 120, work.right + 250, 480}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWnd owner;
    // A popup window is placed in screen coordinates, so the rectangles of the cases can be used
    // as they are.
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "Owner",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE,
                               c.owner.left, c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                               nullptr, nullptr));
    if (c.maximised)
      ::ShowWindow(owner.m_hWnd, SW_SHOWMAXIMIZED);
    // Asked from the window after it may have been maximised, since the box is to be centred over
    // where the owner really is and not over the rectangle it was created with.
    RECT over{};
    ::GetWindowRect(owner.m_hWnd, &over);
    CAboutDlg dialog(&owner);
    RECT shown{};
    LoopScript script({When([&] { return loop_script::ActiveDialog("About Quillix") != nullptr; },
                            [&] {
                              ::GetWindowRect(dialog.m_hWnd, &shown);
                              loop_script::Click(Item(dialog.m_hWnd, IDOK));
                            })});
    dialog.DoModal();
    EXPECT_TRUE(script.Finished());
    const int width = shown.right - shown.left;
    const int height = shown.bottom - shown.top;
    // A width of zero would mean that the step never took the rectangle, and the positions below
    // would say nothing.
    ASSERT_GT(width, 0);
    // Half of what the owner's width leaves over goes to each side. An owner from 300 to 760 and a
    // box 400 wide give (1060 - 400) / 2 = 330. The clamp then keeps the whole box in the work
    // area, which needs a box no larger than that area.
    const int left = std::clamp<int>((over.left + over.right - width) / 2, work.left, work.right - width);
    const int top = std::clamp<int>((over.top + over.bottom - height) / 2, work.top, work.bottom - height);
    // One pixel either way is allowed, as an odd difference can be halved up or down.
    EXPECT_NEAR(shown.left, left, 1);
    EXPECT_NEAR(shown.top, top, 1);
    EXPECT_GE(shown.left, work.left);
    EXPECT_LE(shown.right, work.right);
    // Destroyed by hand at the end of the case, so the next owner starts without this one on the
    // screen.
    owner.DestroyWindow();
  }
}

} // namespace
