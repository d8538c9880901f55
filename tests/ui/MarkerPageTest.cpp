// The marker page: each control writes its parameter and tells the others
// with the right sender, refreshes show what others changed, the controls
// follow "Enable Marker", typed and picked marker paths, and stored values
// the page cannot show.
#include "ChangedParameters.h"
#include "OptionPagesTestSupport.h"

#include "commands/FileListUtilities.h"
#include "commands/MarkerCommand.h"
#include "platform/afx/FileDialog.h"
#include "resources/ResourceIds.h"
#include "ui/MarkerPage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <sys/stat.h>

namespace {

using namespace option_pages_test;

// A grid button keeps its checked state itself, as owner-drawn buttons do.
bool PlacementChecked(HWND button)
{
  // A handle without a permanent window object, or with one of another class, gives null here and
  // counts as unchecked rather than failing.
  const auto* image = dynamic_cast<const CImageButton*>(CWnd::FromHandlePermanent(button));
  return image && image->IsChecked();
}

// Counts its own refreshes: a change it sent as itself leaves the count,
// one sent without a sender raises it.
class CCountedMarkerPage : public CMarkerPage {
public:
  int OnStyleChanged() override
  {
    // Counted before the base class refreshes the controls, so tests can tell from the count alone
    // which sender a change was announced with.
    ++refreshes;
    return CMarkerPage::OnStyleChanged();
  }
  int refreshes = 0;
};

// The live parameter set of the model. Setting a value through it tells nobody by itself: a test
// that plays the part of another page follows its writes with Announce().
ParameterSet& Marker()
{
  return SetOf("MarkerCommand");
}

// Typed into a plain edit one key a character, after selecting all of it.
void TypeText(HWND edit, std::string_view text)
{
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  Pump();
  // The key code is the same for each character; the text comes from the one-byte view, so `text`
  // should hold single-byte characters. The first key replaces the selection, which leaves the
  // edit with `text` alone.
  for (char c : text)
    Key('A', {}, std::string_view(&c, 1));
}

// The numeric edit composite of `id` on the page.
const CNumericEdit& NumericEditOf(CWnd& page, int id)
{
  // The cast is unchecked: `id` must name a numeric edit of a page whose window exists, so tests
  // call this after Show().
  return *static_cast<const CNumericEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page.m_hWnd, id)));
}

// Shows the marker page alone in an options dialog and watches it from two sides: `observer_`
// counts the announcements, and the page's own `refreshes` counts those that came back to it.
// Together they tell a change sent as the page (announced, no refresh) from one sent without a
// sender (announced and refreshed).
class MarkerPageTest : public OptionPagesTest {
public:
  void Show()
  {
    std::vector<std::unique_ptr<CPropertyPage>> pages;
    pages.push_back(std::make_unique<CCountedMarkerPage>());
    dialog_ = ShowOptionsDialog(std::move(pages));
    ASSERT_NE(dialog_, nullptr);
    // The dialog has taken over the page by now, so it is looked up there; `page_` owns nothing
    // and is valid as long as `dialog_` is.
    page_ = &dialog_->PageOf<CCountedMarkerPage>();
    ASSERT_NE(page_->m_hWnd, nullptr);
    // The observer starts once the dialog is up, and the page's count is cleared after it, so
    // nothing that happened during opening is counted in a test.
    observer_.emplace();
    page_->refreshes = 0;
  }
  void TearDown() override
  {
    // The handler goes first because it may hold references to locals of a test body that has
    // already returned.
    SetFileDialogHandler({});
    if (dialog_)
      dialog_->DestroyWindow();
    // The window is destroyed before its dialog object, and both go before the base class cleans
    // up the environment they ran in.
    dialog_.reset();
    observer_.reset();
    OptionPagesTest::TearDown();
  }

  HWND Control(int id) const { return ::GetDlgItem(page_->m_hWnd, id); }
  // Sets the switch as another page would, announces it, then throws away the counts this caused.
  // A test can therefore expect exact numbers for the input that follows.
  void Enable(bool on)
  {
    Marker().At(MarkerCommand::kEnableMarker)->SetBool(on, true);
    Announce();
    observer_->Take();
    page_->refreshes = 0;
  }
  // A file of the test's own inside or outside the program folder.
  std::string MakeFile(const std::string& path)
  {
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the path is returned. Its content is plain text, not an image: the tests need a regular file
    // that exists.
    std::ofstream(path) << "marker";
    return path;
  }

  std::unique_ptr<COptionsTestDialog> dialog_;
  CCountedMarkerPage* page_ = nullptr;
  std::optional<CountingObserver> observer_;
};

TEST_F(MarkerPageTest, EachControlWritesItsParameterWithThePartsSender)
{
  Show();
  Enable(true);
  // One input and its expected effect: parameter `index` ends at `value`. `nullSender` marks a
  // change announced without a sender, which must refresh this page too.
  struct Row {
    const char* what;
    std::function<void(MarkerPageTest&)> input;
    int index;
    int value;
    bool nullSender;
  };
  const std::vector<Row> rows = {
      {"Enable Marker", [](MarkerPageTest& t) { Click(t.Control(IDC_ENABLE_MARKER)); }, MarkerCommand::kEnableMarker, 0,
       true},
      {"Offset Y", [](MarkerPageTest& t) { TypeInto(NumericEditOf(*t.page_, IDC_OFFSET_Y), "-37"); },
       MarkerCommand::kMarkerVerticalOffset, -37, false},
      {"Offset X", [](MarkerPageTest& t) { TypeInto(NumericEditOf(*t.page_, IDC_OFFSET_X), "45"); },
       MarkerCommand::kMarkerHorizontalOffset, 45, false},
      {"Opacity", [](MarkerPageTest& t) { TypeInto(NumericEditOf(*t.page_, IDC_OPACITY), "60"); },
       MarkerCommand::kMarkerOpacity, 60, false},
      {"Scale %", [](MarkerPageTest& t) { TypeInto(NumericEditOf(*t.page_, IDC_SCALE), "250"); },
       MarkerCommand::kMarkerSize, 250, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The first row's click turns the marker off, and the other controls are disabled while it is
    // off, so each row starts from an enabled marker. It also makes that click go from 1 to 0.
    Enable(true);
    const auto before = SnapshotOf(Marker());
    row.input(*this);
    EXPECT_EQ(IntOf(Marker(), row.index), row.value);
    EXPECT_EQ(ChangedIds(before, Marker()), std::vector<int>{row.index});
    // Typing a number may announce more than once, so this is a lower bound; the single click on a
    // grid cell below must give exactly one.
    EXPECT_GE(observer_->Take(), 1);
    if (row.nullSender) {
      EXPECT_GE(page_->refreshes, 1);
    } else {
      EXPECT_EQ(page_->refreshes, 0);
    }
  }

  // The grid: one click a cell, that cell's button alone checked.
  for (int placement = 0; placement < 9; ++placement) {
    // Adding 4 modulo 9 cannot give the same cell: placement 7 starts from 2, placement 0 from 4.
    // The announcement then moves the check mark there, so the click has to move it back.
    SCOPED_TRACE(placement);
    // Another cell first, so that every click changes the value.
    Marker().At(MarkerCommand::kMarkerPlacement)->SetInt((placement + 4) % 9);
    Announce();
    observer_->Take();
    page_->refreshes = 0;
    const auto before = SnapshotOf(Marker());
    // The button table is indexed by the stored placement value, so the order of its entries must
    // match the parameter's values 0 to 8.
    Click(Control(static_cast<int>(CMarkerPage::kPlacementButtons[static_cast<std::size_t>(placement)])));
    EXPECT_EQ(IntOf(Marker(), MarkerCommand::kMarkerPlacement), placement);
    EXPECT_EQ(ChangedIds(before, Marker()), std::vector<int>{MarkerCommand::kMarkerPlacement});
    EXPECT_EQ(observer_->Take(), 1);
    EXPECT_EQ(page_->refreshes, 0);
    for (int cell = 0; cell < 9; ++cell)
      EXPECT_EQ(
          PlacementChecked(Control(static_cast<int>(CMarkerPage::kPlacementButtons[static_cast<std::size_t>(cell)]))),
          cell == placement)
          << "cell " << cell;
  }
}

TEST_F(MarkerPageTest, ChangesMadeElsewhereShowWithoutANotification)
{
  Show();
  const std::string path = MakeFile(Environment().ProgramFolder() + "/Textures/shown.png");
  ParameterSet& marker = Marker();
  marker.At(MarkerCommand::kEnableMarker)->SetBool(true, true);
  marker.At(MarkerCommand::kMarkerPlacement)->SetInt(4);
  marker.At(MarkerCommand::kMarkerVerticalOffset)->SetInt(-12);
  marker.At(MarkerCommand::kMarkerHorizontalOffset)->SetInt(33);
  marker.At(MarkerCommand::kMarkerOpacity)->SetInt(40);
  marker.At(MarkerCommand::kMarkerSize)->SetInt(150);
  marker.At(MarkerCommand::kMarkerFilePath)->SetString("{APP_PATH}/Textures/shown.png");
  // Taken after the writes and before the announcement, so a value the page writes back while
  // refreshing shows up as a difference.
  const auto before = ValuesOf(marker);
  Announce();
  // The announcement itself, nothing more; and nothing written back.
  EXPECT_EQ(observer_->Take(), 1);
  EXPECT_EQ(ValuesOf(marker), before);
  EXPECT_TRUE(IsChecked(Control(IDC_ENABLE_MARKER)));
  EXPECT_TRUE(PlacementChecked(Control(IDC_PLACE_CENTRE)));
  EXPECT_EQ(NumericEditOf(*page_, IDC_OFFSET_Y).GetPos(), -12);
  EXPECT_EQ(NumericEditOf(*page_, IDC_OFFSET_X).GetPos(), 33);
  EXPECT_EQ(NumericEditOf(*page_, IDC_OPACITY).GetPos(), 40);
  EXPECT_EQ(NumericEditOf(*page_, IDC_SCALE).GetPos(), 150);
  // The stored placeholder {APP_PATH} is shown expanded to the program folder, although the stored
  // text keeps it.
  EXPECT_EQ(TextOf(Control(IDC_MARKER_FILE)), path);

  // A refresh of a path inside the program folder writes nothing and tells
  // nobody, however often it comes.
  for (int i = 0; i < 3; ++i)
    Announce();
  // One count for each announcement of the loop; a page that answered a refresh with an
  // announcement of its own would push this above three.
  EXPECT_EQ(observer_->Take(), 3);
  EXPECT_EQ(ValuesOf(marker), before);
}

TEST_F(MarkerPageTest, EverythingButTheCheckBoxFollowsEnableMarker)
{
  Show();
  // The second `true` checks that the controls come back after having been disabled.
  for (const bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    Enable(on);
    // The check box stays enabled even when the marker is off, or the user could not turn it on
    // again.
    EXPECT_TRUE(::IsWindowEnabled(Control(IDC_ENABLE_MARKER)));
    for (const int id : {IDC_OFFSET_X, IDC_OFFSET_Y, IDC_OPACITY, IDC_SCALE, IDC_MARKER_FILE, IDC_MARKER_BROWSE})
      EXPECT_EQ(::IsWindowEnabled(Control(id)) != 0, on) << id;
    for (const UINT id : CMarkerPage::kPlacementButtons)
      EXPECT_EQ(::IsWindowEnabled(Control(static_cast<int>(id))) != 0, on) << id;
  }
}

TEST_F(MarkerPageTest, StoredValuesThePageCannotShow)
{
  Show();
  Enable(true);
  ParameterSet& marker = Marker();
  // A placement outside the grid checks no button.
  for (const int placement : {9, 12, -1}) {
    // 9 is the first value past the grid's cells 0 to 8, and -1 the last before them.
    SCOPED_TRACE(placement);
    marker.At(MarkerCommand::kMarkerPlacement)->SetInt(placement);
    Announce();
    for (const UINT id : CMarkerPage::kPlacementButtons)
      EXPECT_FALSE(PlacementChecked(Control(static_cast<int>(id)))) << id;
    EXPECT_EQ(IntOf(marker, MarkerCommand::kMarkerPlacement), placement);
  }
  // Offsets beyond the page's range show at its bound and stay stored until
  // the user changes them.
  marker.At(MarkerCommand::kMarkerVerticalOffset)->SetInt(500);
  marker.At(MarkerCommand::kMarkerHorizontalOffset)->SetInt(-500);
  Announce();
  // 500 is shown as 200 and -500 as -200, the ends of the page's range.
  EXPECT_EQ(NumericEditOf(*page_, IDC_OFFSET_Y).GetPos(), 200);
  EXPECT_EQ(NumericEditOf(*page_, IDC_OFFSET_X).GetPos(), -200);
  // Changing the opacity must not carry the clamped offsets into the store: they still read 500
  // and -500, not 200 and -200. Typing 120 into Offset Y then replaces that one alone.
  TypeInto(NumericEditOf(*page_, IDC_OPACITY), "30");
  EXPECT_EQ(IntOf(marker, MarkerCommand::kMarkerVerticalOffset), 500);
  EXPECT_EQ(IntOf(marker, MarkerCommand::kMarkerHorizontalOffset), -500);
  TypeInto(NumericEditOf(*page_, IDC_OFFSET_Y), "120");
  EXPECT_EQ(IntOf(marker, MarkerCommand::kMarkerVerticalOffset), 120);
  EXPECT_EQ(IntOf(marker, MarkerCommand::kMarkerHorizontalOffset), -500);
}

TEST_F(MarkerPageTest, TypedMarkerPaths)
{
  Show();
  Enable(true);
  const std::string program = Environment().ProgramFolder();
  const test_support::TempFolder outsideFolder("marker-outside");
  const std::string outside = outsideFolder.Path().string();
  // `stored` is the path expected in the parameter, with the program folder replaced by
  // {APP_PATH}; `told` says whether the finished path is announced.
  struct Case {
    const char* what;
    std::string typed;
    std::string stored;
    bool told;
  };
  const Case cases[] = {
      {"outside, existing", MakeFile(outside + "/logo.png"), outside + "/logo.png", true},
      {"outside, missing", outside + "/none.png", outside + "/none.png", false},
      {"inside, existing", MakeFile(program + "/Textures/logo.png"), "{APP_PATH}/Textures/logo.png", true},
      {"inside, missing", program + "/Textures/none.png", "{APP_PATH}/Textures/none.png", false},
      // Neither is a file to blend: stored as typed, nobody told, nothing
      // waits for a writer.
      {"a folder", outside, outside, false},
      {"a FIFO", outside + "/pipe", outside + "/pipe", false},
  };
  // Opening a FIFO for reading normally blocks until a writer comes, so a page that opened this
  // path to test it would hang here.
  ASSERT_EQ(::mkfifo((outside + "/pipe").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Marker().At(MarkerCommand::kMarkerFilePath)->SetString("");
    Announce();
    observer_->Take();
    page_->refreshes = 0;
    HWND edit = Control(IDC_MARKER_FILE);
    // Each key leaves a shorter path in the edit first. On the way to logo.png the text is for a
    // moment the outside folder itself, which exists, so existence alone must not count as a
    // marker file.
    TypeText(edit, c.typed);
    EXPECT_EQ(StringOf(Marker(), MarkerCommand::kMarkerFilePath), c.stored);
    // Only the last key names the file: one notification, to everyone.
    EXPECT_EQ(observer_->Take(), c.told ? 1 : 0);
    EXPECT_EQ(page_->refreshes, c.told ? 1 : 0);
    // The refresh left the text and the caret where the user typed.
    EXPECT_EQ(TextOf(edit), c.typed);
    DWORD start = 0, end = 0;
    ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Equal start and end mean a caret without a selection, here behind the last character. A
    // refresh that set the text anew could have moved it.
    EXPECT_EQ(start, c.typed.size());
    EXPECT_EQ(end, c.typed.size());
  }
}

TEST_F(MarkerPageTest, PickingAMarkerFile)
{
  Show();
  Enable(true);
  const std::string chosen = MakeFile(Environment().ProgramFolder() + "/Textures/picked.png");
  FileDialogRequest asked;
  int dialogs = 0;
  SetFileDialogHandler([&](const FileDialogRequest& request) {
    asked = request;
    ++dialogs;
    return FileDialogAnswer(IDOK, chosen);
  });
  Click(Control(IDC_MARKER_BROWSE));
  ASSERT_EQ(dialogs, 1);
  EXPECT_TRUE(asked.open);
  EXPECT_EQ(asked.filter, ApplicationModel::GetImageFileFilter());
  // The mask compares these three flags and leaves the dialog free to set others.
  EXPECT_EQ(asked.flags & (OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
            OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  EXPECT_TRUE(asked.defaultExtension.empty());
  EXPECT_TRUE(asked.fileName.empty());
  EXPECT_EQ(StringOf(Marker(), MarkerCommand::kMarkerFilePath), "{APP_PATH}/Textures/picked.png");
  EXPECT_EQ(observer_->Take(), 1);
  // A picked file is announced without a sender, so the page refreshes itself and shows the full
  // path.
  EXPECT_EQ(page_->refreshes, 1);
  EXPECT_EQ(TextOf(Control(IDC_MARKER_FILE)), chosen);

  // Cancel changes nothing.
  const auto before = ValuesOf(Marker());
  // The answer carries a path along with IDCANCEL, to prove that the page goes by the button and
  // ignores the path.
  SetFileDialogHandler([&](const FileDialogRequest&) {
    ++dialogs;
    return FileDialogAnswer(IDCANCEL, "/elsewhere/other.png");
  });
  Click(Control(IDC_MARKER_BROWSE));
  // Proves that the second dialog came up; otherwise the unchanged values below would mean
  // nothing.
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(ValuesOf(Marker()), before);
  EXPECT_EQ(observer_->Take(), 0);
}

// Whatever the settings store holds, the page opens, and a refresh writes
// nothing back.
TEST_F(MarkerPageTest, BadStoredValuesOpenThePageAndStayAsStored)
{
  // An `index` of -1 marks a case that stores `path` as the marker file instead of a number.
  struct Case {
    const char* what;
    int index;
    int value;
    std::string path;
  };
  // Not UTF-8 in several ways: 0xff and 0xfe never occur in it, 0xc3 lacks its continuation byte,
  // and 0x80 is one without a lead byte.
  const std::string notUtf8("\xff\xfe/\xc3(x\x80.png", 11);
  const Case cases[] = {
      {"placement 12", MarkerCommand::kMarkerPlacement, 12, ""},
      {"offset 8192", MarkerCommand::kMarkerVerticalOffset, 8192, ""},
      {"offset -8192", MarkerCommand::kMarkerHorizontalOffset, -8192, ""},
      {"offset 100000", MarkerCommand::kMarkerVerticalOffset, 100000, ""},
      {"offset -100000", MarkerCommand::kMarkerHorizontalOffset, -100000, ""},
      {"opacity -1", MarkerCommand::kMarkerOpacity, -1, ""},
      {"size 0", MarkerCommand::kMarkerSize, 0, ""},
      {"a 5000-byte path", -1, 0, "/" + std::string(4999, 'm')},
      {"a path that is not UTF-8", -1, 0, notUtf8},
      {"a folder", -1, 0, "{APP_PATH}/Textures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case stored, so each case has a single bad value.
    ResetModel();
    Marker().At(MarkerCommand::kEnableMarker)->SetBool(true, true);
    if (c.index >= 0)
      Marker().At(c.index)->SetInt(c.value);
    else
      Marker().At(MarkerCommand::kMarkerFilePath)->SetString(c.path);
    // Taken before the page exists, so a correction written while it opens is caught as well as
    // one written by the refresh.
    const auto before = ValuesOf(Marker());
    Show();
    Announce();
    EXPECT_EQ(ValuesOf(Marker()), before);
    EXPECT_EQ(observer_->Take(), 1);
    // Each case opens a dialog of its own, so this one is taken down here, in the order TearDown()
    // uses.
    dialog_->DestroyWindow();
    dialog_.reset();
    observer_.reset();
  }
}

} // namespace
