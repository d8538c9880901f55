// The gallery wizard's thumbnails and images pages in the test wizard, played
// by injected input from inside its loop: what they bind and write on Next,
// Back and Cancel over the test templates, the thumbnails' JPEG options, the
// images page's size limits and its quality edit and trackbar kept in step,
// and the titles dialog opened from it.
#include "GalleryImagesScenes.h"

#include "model/MainWindowLink.h"
#include "platform/win/CommonControls.h"
#include "ui/JpegOptionsDlg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace gallery_images_scene;
using gallery_test::PressButton;
using gallery_test::TestTemplate;
using gallery_test::ValueOf;
using gallery_test::WaitForPage;
using loop_script::LoopScript;

// The numeric edit under the page's control id, or null when the control
// there is something else.
CNumericEdit* NumericEditAt(HWND page, int id)
{
  return dynamic_cast<CNumericEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page, id)));
}

int ChildrenWithId(HWND page, int id)
{
  int count = 0;
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    count += ::GetDlgCtrlID(child) == id;
  return count;
}

int WebInt(int id)
{
  return IntOf(Model().GetWebGallerySettings(), id);
}

std::map<std::string, std::string> ParametersOf(const TemplateDescription* t, const std::vector<std::string>& names)
{
  std::map<std::string, std::string> values;
  for (const std::string& name : names)
    values[name] = ValueOf(t, name);
  return values;
}

const std::vector<std::string> kAllNames{"Title",      "Copyright Message", "Description", "Home URL", "NumRows",
                                         "NumColumns", "ImagesPerPage",     "Footer",      "title",    "numrows"};

// Goes forward from the first page to `index`.
void Forward(std::vector<LoopScript::Step>& steps, CPropertySheet& wizard, int index)
{
  for (int i = 0; i < index; ++i) {
    steps.push_back(WaitForPage(wizard, i));
    steps.push_back([&wizard] { return PressButton(wizard, ID_WIZNEXT); });
  }
  steps.push_back(WaitForPage(wizard, index));
}

// The wizard's end, by the button given; Next and Back first wait for the
// page they lead to, then cancel.
void Leave(std::vector<LoopScript::Step>& steps, CPropertySheet& wizard, int from, int button)
{
  steps.push_back([&wizard, button] { return PressButton(wizard, button); });
  if (button == IDCANCEL)
    return;
  steps.push_back(WaitForPage(wizard, button == ID_WIZNEXT ? from + 1 : from - 1));
  steps.push_back([&wizard] { return PressButton(wizard, IDCANCEL); });
}

class GalleryImagesPagesTest : public gallery_test::GalleryPagesTest {
protected:
  void TearDown() override
  {
    ClearImageList();
    gallery_test::GalleryPagesTest::TearDown();
  }
};

// --- Binding, as one table over the test templates ---

TEST_F(GalleryImagesPagesTest, ThumbnailsAndImagesPagesBindingAsOneTable)
{
  using gallery_test::CssVariants;
  using gallery_test::EveryParameter;
  using gallery_test::LowerCaseTitle;
  using gallery_test::NoParameters;
  using gallery_test::OnlyTitle;
  struct Row {
    const char* what;
    TestTemplate use;
    int page;
    // Thumbnails page: rows, columns, per page: enabled and the value shown
    // (when enabled); "5" is typed into rows when that is enabled.
    std::vector<bool> enabled;
    std::vector<int> shown;
    int button;
    std::map<std::string, std::string> changed;
  };
  const std::vector<Row> rows{
      {"every parameter, Next",
       EveryParameter(),
       kThumbnailsIndex,
       {true, true, true},
       {3, 4, 12},
       ID_WIZNEXT,
       {{"NumRows", "5"}}},
      {"every parameter, Back",
       EveryParameter(),
       kThumbnailsIndex,
       {true, true, true},
       {3, 4, 12},
       ID_WIZBACK,
       {{"NumRows", "5"}}},
      {"every parameter, Cancel",
       EveryParameter(),
       kThumbnailsIndex,
       {true, true, true},
       {3, 4, 12},
       IDCANCEL,
       {{"NumRows", "5"}}},
      {"no columns, Next",
       WithoutColumns(),
       kThumbnailsIndex,
       {true, false, true},
       {2, 0, 8},
       ID_WIZNEXT,
       {{"NumRows", "5"}}},
      {"only a title, Next", OnlyTitle(), kThumbnailsIndex, {false, false, false}, {}, ID_WIZNEXT, {}},
      {"no parameters, Cancel", NoParameters(), kThumbnailsIndex, {false, false, false}, {}, IDCANCEL, {}},
      {"lower-case names, Back", LowerCaseTitle(), kThumbnailsIndex, {false, false, false}, {}, ID_WIZBACK, {}},
      {"CSS variants, Next", CssVariants(), kThumbnailsIndex, {false, false, false}, {}, ID_WIZNEXT, {}},
      // The images page binds the settings whatever the template: a width
      // typed is stored at once and no template parameter changes.
      {"images page, every parameter, Next", EveryParameter(), kImagesIndex, {}, {}, ID_WIZNEXT, {}},
      {"images page, no parameters, Back", NoParameters(), kImagesIndex, {}, {}, ID_WIZBACK, {}},
      {"images page, only a title, Cancel", OnlyTitle(), kImagesIndex, {}, {}, IDCANCEL, {}},
  };
  const int ids[] = {IDC_THUMB_ROWS, IDC_THUMB_COLUMNS, IDC_THUMB_PER_PAGE};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    Model().GetWebGallerySettings().At(WebSetting::WebResizeImages)->SetBool(true, true);
    templates.Use({row.use});
    const TemplateDescription* bound = Model().GetTemplate(0);
    std::map<std::string, std::string> expected = ParametersOf(bound, kAllNames);
    for (const auto& [name, value] : row.changed)
      expected[name] = value;

    GalleryPages pages;
    gallery_test::CGalleryTestWizard wizard(pages.All());
    std::vector<LoopScript::Step> steps;
    Forward(steps, wizard, row.page);
    if (row.page == kThumbnailsIndex) {
      steps.push_back([&] {
        HWND page = pages.thumbnails.m_hWnd;
        CNumericEdit* edits[] = {&pages.thumbnails.m_rows, &pages.thumbnails.m_columns, &pages.thumbnails.m_perPage};
        for (int i = 0; i < 3; ++i) {
          SCOPED_TRACE(ids[i]);
          HWND control = ::GetDlgItem(page, ids[i]);
          EXPECT_EQ(::IsWindowEnabled(control) != FALSE, row.enabled[static_cast<std::size_t>(i)]);
          EXPECT_EQ(NumericEditAt(page, ids[i]) != nullptr, row.enabled[static_cast<std::size_t>(i)]);
          if (row.enabled[static_cast<std::size_t>(i)]) {
            EXPECT_EQ(edits[i]->GetPos(), row.shown[static_cast<std::size_t>(i)]);
            EXPECT_EQ(TextOf(InnerEdit(*edits[i])), std::to_string(row.shown[static_cast<std::size_t>(i)]));
          }
        }
        if (row.enabled[0])
          TypeInto(pages.thumbnails.m_rows, "5");
        return true;
      });
    } else {
      steps.push_back([&] {
        EXPECT_TRUE(pages.images.m_width.IsWindowEnabled());
        EXPECT_EQ(pages.images.m_width.GetPos(), 800);
        TypeInto(pages.images.m_width, "1024");
        EXPECT_EQ(WebInt(WebSetting::WebLargeImageWidth), 1024);
        return true;
      });
    }
    Leave(steps, wizard, row.page, row.button);
    EXPECT_EQ(gallery_test::RunWizard(wizard, std::move(steps)), IDCANCEL);
    EXPECT_EQ(ParametersOf(bound, kAllNames), expected);
    if (row.page == kImagesIndex) {
      EXPECT_EQ(WebInt(WebSetting::WebLargeImageWidth), 1024);
    }
  }
}

// Back on the first page another template is chosen; the thumbnails page,
// not shown since, still holds the first template's numbers, and the Cancel
// that destroys it must not pour them into the new template.
TEST_F(GalleryImagesPagesTest, AnotherTemplateChosenThenCancelKeepsTheNewTemplatesNumbers)
{
  templates.Use({gallery_test::EveryParameter(), WithoutColumns()});
  TemplateDescription* every = Model().GetTemplate(0);
  TemplateDescription* second = Model().GetTemplate(1);
  GalleryPages pages;
  gallery_test::CGalleryTestWizard wizard(pages.All());
  std::vector<LoopScript::Step> steps;
  Forward(steps, wizard, kThumbnailsIndex);
  steps.push_back([&] {
    TypeInto(pages.thumbnails.m_rows, "7");
    return PressButton(wizard, ID_WIZBACK);
  });
  steps.push_back(WaitForPage(wizard, kThumbnailsIndex - 1));
  steps.push_back([&wizard] { return PressButton(wizard, ID_WIZBACK); });
  steps.push_back(WaitForPage(wizard, 0));
  steps.push_back([&] {
    StepList(::GetDlgItem(pages.choice.m_hWnd, IDC_TEMPLATE_LIST), 1);
    EXPECT_EQ(Model().GetCurrentTemplate(), second);
    return PressButton(wizard, IDCANCEL);
  });
  EXPECT_EQ(gallery_test::RunWizard(wizard, std::move(steps)), IDCANCEL);
  EXPECT_EQ(ValueOf(every, "NumRows"), "7");
  EXPECT_EQ(ValueOf(every, "NumColumns"), std::to_string(gallery_test::kColumns));
  EXPECT_EQ(ValueOf(second, "NumRows"), "2");
  EXPECT_EQ(ValueOf(second, "ImagesPerPage"), "8");
  EXPECT_EQ(ValueOf(second, "NumColumns"), "(none)");
}

// Each activation makes the numeric edits anew over the old ones: after 20
// of them there is still one window under each id, and it is a numeric edit.
TEST_F(GalleryImagesPagesTest, TwentyActivationsLeaveOneNumericEditUnderEachId)
{
  templates.Use({gallery_test::EveryParameter()});
  GalleryPages pages;
  gallery_test::CGalleryTestWizard wizard(pages.All());
  std::vector<LoopScript::Step> steps;
  Forward(steps, wizard, kThumbnailsIndex);
  for (int activation = 1; activation < 20; ++activation) {
    steps.push_back([&wizard] { return PressButton(wizard, ID_WIZBACK); });
    steps.push_back(WaitForPage(wizard, kThumbnailsIndex - 1));
    steps.push_back([&wizard] { return PressButton(wizard, ID_WIZNEXT); });
    steps.push_back(WaitForPage(wizard, kThumbnailsIndex));
  }
  steps.push_back([&] {
    for (const int id : {IDC_THUMB_ROWS, IDC_THUMB_COLUMNS, IDC_THUMB_PER_PAGE}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(ChildrenWithId(pages.thumbnails.m_hWnd, id), 1);
      EXPECT_NE(NumericEditAt(pages.thumbnails.m_hWnd, id), nullptr);
    }
    EXPECT_EQ(pages.thumbnails.m_rows.GetPos(), gallery_test::kRows);
    return PressButton(wizard, IDCANCEL);
  });
  EXPECT_EQ(gallery_test::RunWizard(wizard, std::move(steps)), IDCANCEL);
}

// --- Thumbnails page ---

// A preview picture of the main window's, for the JPEG options dialog.
class PreviewLink : public MainWindowLink {
public:
  PreviewLink() : picture(model_test::CornerPicture(64, 48)) { SetMainWindowLink(this); }
  ~PreviewLink() override { SetMainWindowLink(nullptr); }
  HWND GetWindow() override { return nullptr; }
  Image* GetPreviewImage() override { return &picture; }
  Image picture;
};

TEST_F(GalleryImagesPagesTest, ThumbnailsJpegOptionsOkWritesQualityAndFormatCancelNothing)
{
  struct Row {
    const char* what;
    bool preview;
    WORD endKey;
    int quality;
    int format;
  };
  const std::vector<Row> rows{
      {"OK with a preview picture", true, VK_RETURN, 100, kJpegProgressive},
      {"OK without one", false, VK_RETURN, 100, kJpegProgressive},
      {"Cancel", true, VK_ESCAPE, 50, kJpegOptimized},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    ParameterSet& web = Model().GetWebGallerySettings();
    web.At(WebSetting::WebThumbJPEGQuality)->SetInt(50);
    web.At(WebSetting::WebThumbJPEGFormat)->SetInt(kJpegOptimized);
    const std::vector<std::string> before = ValuesOf(web);
    std::unique_ptr<PreviewLink> link = row.preview ? std::make_unique<PreviewLink>() : nullptr;
    templates.Use({gallery_test::EveryParameter()});
    GalleryPages pages;
    gallery_test::CGalleryTestWizard wizard(pages.All());
    std::vector<LoopScript::Step> steps;
    Forward(steps, wizard, kThumbnailsIndex);
    steps.push_back([&] {
      loop_script::Click(::GetDlgItem(pages.thumbnails.m_hWnd, IDC_THUMB_JPEG_OPTIONS));
      return true;
    });
    HWND dialog = nullptr;
    steps.push_back([&] {
      if (!(dialog = loop_script::ActiveDialog("JPEG Options")))
        return false;
      // What the dialog starts from: the stored quality and format.
      EXPECT_EQ(::SendDlgItemMessage(dialog, IDC_JPEG_QUALITY_SLIDER, TBM_GETPOS, 0, 0), 50);
      EXPECT_EQ(::IsDlgButtonChecked(dialog, IDC_JPEG_OPTIMIZED), BST_CHECKED);
      loop_script::Click(::GetDlgItem(dialog, IDC_JPEG_PROGRESSIVE));
      return true;
    });
    steps.push_back([&] {
      ::SetFocus(::GetDlgItem(dialog, IDC_JPEG_QUALITY_SLIDER));
      loop_script::Key(VK_END);
      return true;
    });
    steps.push_back([&] {
      ::SetFocus(::GetDlgItem(dialog, IDC_JPEG_PROGRESSIVE));
      loop_script::Key(row.endKey);
      return true;
    });
    steps.push_back([&] {
      if (loop_script::ActiveDialog("JPEG Options"))
        return false;
      if (row.endKey == VK_ESCAPE) {
        EXPECT_EQ(ValuesOf(web), before);
      } else {
        EXPECT_EQ(ChangedBetween(before, ValuesOf(web)),
                  (std::vector<int>{WebSetting::WebThumbJPEGQuality, WebSetting::WebThumbJPEGFormat}));
      }
      return PressButton(wizard, IDCANCEL);
    });
    EXPECT_EQ(gallery_test::RunWizard(wizard, std::move(steps)), IDCANCEL);
    EXPECT_EQ(WebInt(WebSetting::WebThumbJPEGQuality), row.quality);
    EXPECT_EQ(WebInt(WebSetting::WebThumbJPEGFormat), row.format);
  }
}

// Integer parameters as a template description may hold them: the page
// shows them and saves them without a fault, each value inside the range
// the edit took.
TEST_F(GalleryImagesPagesTest, BadTemplateIntegersShowAndSave)
{
  using gallery_test::Number;
  struct Row {
    const char* what;
    int value;
    int minimum;
    int maximum;
    int shown;
  };
  const std::vector<Row> rows{
      {"minimum above maximum", 5, 10, 2, 5},
      {"equal bounds", 4, 4, 4, 4},
      {"value above its range", 50, 1, 5, 5},
      {"value below its range", -7, 1, 5, 1},
      {"the whole int range", 2147483647, -2147483647 - 1, 2147483647, 2147483647},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    templates.Use({{"Odd",
                    {Number("NumRows", "rows", row.value, row.minimum, row.maximum),
                     Number("NumColumns", "columns", row.value, row.minimum, row.maximum),
                     Number("ImagesPerPage", "perpage", row.value, row.minimum, row.maximum)},
                    {},
                    120,
                    90,
                    "Odd numbers."}});
    const TemplateDescription* bound = Model().GetTemplate(0);
    GalleryPages pages;
    gallery_test::CGalleryTestWizard wizard(pages.All());
    std::vector<LoopScript::Step> steps;
    Forward(steps, wizard, kThumbnailsIndex);
    steps.push_back([&] {
      EXPECT_EQ(pages.thumbnails.m_rows.GetPos(), row.shown);
      EXPECT_EQ(pages.thumbnails.m_perPage.GetPos(), row.shown);
      // Up one from the top stays; down one from the bottom stays.
      ::SetFocus(InnerEdit(pages.thumbnails.m_columns));
      loop_script::Key(VK_UP);
      return true;
    });
    Leave(steps, wizard, kThumbnailsIndex, ID_WIZNEXT);
    EXPECT_EQ(gallery_test::RunWizard(wizard, std::move(steps)), IDCANCEL);
    EXPECT_EQ(ValueOf(bound, "NumRows"), std::to_string(row.shown));
    EXPECT_EQ(ValueOf(bound, "ImagesPerPage"), std::to_string(row.shown));
    const int low = std::min(row.minimum, row.maximum);
    const int high = std::max(row.minimum, row.maximum);
    const int columns = std::stoi(ValueOf(bound, "NumColumns"));
    EXPECT_GE(columns, low);
    EXPECT_LE(columns, high);
  }
}

// --- Images page ---

TEST_F(GalleryImagesPagesTest, ResizingOffDisablesTheSizesWhichStillShowTheStoredValues)
{
  SetImagesLookSettings();
  templates.Use({gallery_test::EveryParameter()});
  GalleryPages pages;
  const INT_PTR answer = RunGalleryPageScene(pages, kImagesIndex, [&](CPropertySheet&) {
    HWND page = pages.images.m_hWnd;
    EXPECT_FALSE(IsChecked(::GetDlgItem(page, IDC_RESIZE_WEB_IMAGES)));
    EXPECT_FALSE(pages.images.m_width.IsWindowEnabled());
    EXPECT_FALSE(pages.images.m_height.IsWindowEnabled());
    EXPECT_TRUE(pages.images.m_quality.IsWindowEnabled());
    EXPECT_EQ(TextOf(InnerEdit(pages.images.m_width)), "1024");
    EXPECT_EQ(TextOf(InnerEdit(pages.images.m_height)), "768");
    EXPECT_EQ(TextOf(InnerEdit(pages.images.m_quality)), "72");
    EXPECT_EQ(::SendDlgItemMessage(page, IDC_WEB_QUALITY_TRACKBAR, TBM_GETPOS, 0, 0), 72);
    CString note;
    note.LoadString(IDS_GALLERY_IMAGES_NOTE);
    EXPECT_EQ(TextOf(::GetDlgItem(page, IDC_WEB_IMAGES_NOTE)), note.str());
    EXPECT_GT(note.GetLength(), 100);
    // The check box turns them on and is stored at once, and off again.
    Click(::GetDlgItem(page, IDC_RESIZE_WEB_IMAGES));
    EXPECT_TRUE(pages.images.m_width.IsWindowEnabled());
    EXPECT_TRUE(pages.images.m_height.IsWindowEnabled());
    EXPECT_TRUE(BoolOf(Model().GetWebGallerySettings(), WebSetting::WebResizeImages));
    Click(::GetDlgItem(page, IDC_RESIZE_WEB_IMAGES));
    EXPECT_FALSE(pages.images.m_width.IsWindowEnabled());
    EXPECT_FALSE(BoolOf(Model().GetWebGallerySettings(), WebSetting::WebResizeImages));
  });
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(WebInt(WebSetting::WebLargeImageWidth), 1024);
  EXPECT_EQ(WebInt(WebSetting::WebLargeImageHeight), 768);
}

// The screen point of the trackbar's thumb centre at a position of 0..100.
POINT ThumbAt(HWND trackbar, int position)
{
  RECT client{};
  ::GetClientRect(trackbar, &client);
  const int first = 9;
  const int last = client.right - 10;
  POINT p{first + position * (last - first) / 100, client.bottom / 2};
  ::ClientToScreen(trackbar, &p);
  return p;
}

// The quality's edit and trackbar in step, and when the setting follows:
// a drag moves the edit at once and the setting at the release; the keys
// move both, the setting when the key is let go; typing moves all at once.
TEST_F(GalleryImagesPagesTest, QualityTrackbarDragKeysAndTyping)
{
  SetImagesLookSettings();
  templates.Use({gallery_test::EveryParameter()});
  GalleryPages pages;
  const INT_PTR answer = RunGalleryPageScene(pages, kImagesIndex, [&](CPropertySheet&) {
    HWND page = pages.images.m_hWnd;
    HWND trackbar = ::GetDlgItem(page, IDC_WEB_QUALITY_TRACKBAR);
    const auto editValue = [&] { return std::stoi(TextOf(InnerEdit(pages.images.m_quality))); };
    const auto trackbarValue = [&] { return static_cast<int>(::SendMessage(trackbar, TBM_GETPOS, 0, 0)); };

    // A drag from 72 towards 40.
    win::InjectMouseMove(ThumbAt(trackbar, 72));
    Pump();
    win::InjectMouseButton(win::MouseButton::Left, true);
    Pump();
    win::InjectMouseMove(ThumbAt(trackbar, 40));
    Pump();
    const int dragged = trackbarValue();
    EXPECT_LT(dragged, 60);
    EXPECT_EQ(editValue(), dragged);
    EXPECT_EQ(WebInt(WebSetting::WebLargeJPEGQuality), 72);
    win::InjectMouseButton(win::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(WebInt(WebSetting::WebLargeJPEGQuality), dragged);
    win::InjectMouseMove({5000, 5000});
    Pump();

    // Keys, each held, then let go.
    struct KeyMove {
      WORD key;
      int change;
    };
    ::SetFocus(trackbar);
    Pump();
    int expected = dragged;
    for (const KeyMove move : {KeyMove{VK_RIGHT, 1}, KeyMove{VK_LEFT, -1}, KeyMove{VK_PRIOR, -20}, KeyMove{VK_NEXT, 20},
                               KeyMove{VK_UP, -1}}) {
      SCOPED_TRACE(move.key);
      const int before = WebInt(WebSetting::WebLargeJPEGQuality);
      win::InjectKey(move.key, true);
      Pump();
      expected += move.change;
      EXPECT_EQ(trackbarValue(), expected);
      EXPECT_EQ(editValue(), expected);
      EXPECT_EQ(WebInt(WebSetting::WebLargeJPEGQuality), before);
      win::InjectKey(move.key, false);
      Pump();
      EXPECT_EQ(WebInt(WebSetting::WebLargeJPEGQuality), expected);
    }

    // Typing in the edit moves the trackbar and the setting at once.
    TypeInto(pages.images.m_quality, "33");
    EXPECT_EQ(trackbarValue(), 33);
    EXPECT_EQ(WebInt(WebSetting::WebLargeJPEGQuality), 33);
    // Width and height too, once resizing is on.
    Click(::GetDlgItem(page, IDC_RESIZE_WEB_IMAGES));
    TypeInto(pages.images.m_width, "640");
    TypeInto(pages.images.m_height, "480");
  });
  // Everything written survives the Cancel that ended the wizard.
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(WebInt(WebSetting::WebLargeJPEGQuality), 33);
  EXPECT_TRUE(BoolOf(Model().GetWebGallerySettings(), WebSetting::WebResizeImages));
  EXPECT_EQ(WebInt(WebSetting::WebLargeImageWidth), 640);
  EXPECT_EQ(WebInt(WebSetting::WebLargeImageHeight), 480);
}

// "Edit Images Names" runs the titles dialog over the wizard, which is
// disabled while it is open and enabled again after; its OK reaches the
// images.
TEST_F(GalleryImagesPagesTest, EditImagesNamesDisablesTheWizardWhileOpen)
{
  const Photos photos({"a.jpg", "b.jpg"});
  FillImageList(photos, {}, true);
  templates.Use({gallery_test::EveryParameter()});

  // The program's main window owns the wizard, as the main dialog does.
  CWinApp app;
  CWnd main;
  main.CreateEx(0, AfxRegisterWndClass(0), "Quillix", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 40, 30, 640, 400,
                nullptr, nullptr);
  app.m_pMainWnd = &main;

  GalleryPages pages;
  gallery_test::CGalleryTestWizard wizard(pages.All());
  std::vector<LoopScript::Step> steps;
  Forward(steps, wizard, kImagesIndex);
  bool enabledBefore = false;
  bool disabledWhileOpen = false;
  steps.push_back([&] {
    enabledBefore = ::IsWindowEnabled(wizard.m_hWnd) != FALSE;
    loop_script::Click(::GetDlgItem(pages.images.m_hWnd, IDC_EDIT_IMAGE_NAMES));
    return true;
  });
  steps.push_back([&] {
    HWND names = loop_script::ActiveDialog(kNamesCaption);
    if (!names)
      return false;
    disabledWhileOpen = !::IsWindowEnabled(wizard.m_hWnd);
    EXPECT_EQ(::GetWindow(names, GW_OWNER), wizard.m_hWnd);
    ::SetFocus(::GetDlgItem(names, IDC_NEW_IMAGE_NAME));
    loop_script::Key(VK_END);
    loop_script::Type("2");
    return true;
  });
  steps.push_back([&] {
    HWND names = loop_script::ActiveDialog(kNamesCaption);
    if (!names)
      return false;
    loop_script::Click(::GetDlgItem(names, IDOK));
    return true;
  });
  steps.push_back([&] {
    if (loop_script::ActiveDialog(kNamesCaption))
      return false;
    EXPECT_TRUE(::IsWindowEnabled(wizard.m_hWnd));
    return PressButton(wizard, IDCANCEL);
  });
  EXPECT_EQ(gallery_test::RunWizard(wizard, std::move(steps)), IDCANCEL);
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
  EXPECT_TRUE(enabledBefore);
  EXPECT_TRUE(disabledWhileOpen);
  // The dialog opens on the first entry.
  EXPECT_EQ(ImageTitles(), (std::vector<std::string>{"a.jpg2", "b.jpg"}));
}

} // namespace
