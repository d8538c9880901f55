// The gallery wizard's output folder page on its own: the folder asked for,
// whole runs into folders with awkward names, the status line's link, the
// cleaning question, Abort and a quit during a run, nothing to process, a
// failing template script, and the buttons before, during and after a run.
#include "GalleryOutputTestSupport.h"

#include "commands/FlattenCommand.h"
#include "commands/SaveCommand.h"
#include "model/SettingsSets.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gallery_output_test;

constexpr const char* kNoFolder = "Please set the output directory for the gallery files first.";

HWND Control(CWnd& page, int id)
{
  return ::GetDlgItem(page.m_hWnd, id);
}

bool Enabled(CWnd& page, int id)
{
  return ::IsWindowEnabled(Control(page, id)) != FALSE;
}

std::string Status(CGeneratePageDirectories& page)
{
  return page.GetStatusWindow().GetText().GetString();
}

// The page's link clicked where the status line draws it.
void ClickLink(CGeneratePageDirectories& page)
{
  CHtmlHostWnd& status = page.GetStatusWindow();
  status.UpdateWindow();
  const auto& spots = status.GetDrawer().HotSpots();
  ASSERT_FALSE(spots.empty()) << "the status line draws no link";
  POINT centre{(spots[0].rect.left + spots[0].rect.right) / 2, (spots[0].rect.top + spots[0].rect.bottom) / 2};
  ::ClientToScreen(status.GetSafeHwnd(), &centre);
  ClickAt(centre);
}

TEST(GalleryOutputLink, TargetNamesThePathWhateverItHolds)
{
  struct Case {
    std::string path;
    std::string url;
  } cases[] = {
      {"/tmp/g/index.html", "file:///tmp/g/index.html"},
      {"/tmp/My Gallery/index.html", "file:///tmp/%4Dy%20%47allery/index.html"},
      {"/a\"b>c<d/index.html", "file:///a%22b%3Ec%3Cd/index.html"},
      {"/x%y#z?&/i.html", "file:///x%25y%23z%3F%26/i.html"},
      {"/\xC3\xA9t\xC3\xA9/i-_.html", "file:///%C3%A9t%C3%A9/i-_.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = CGeneratePageDirectories::FileUrl(c.path);
    EXPECT_EQ(url, c.url);
    // The markup lower-cases the target: it still names the same bytes.
    std::string lowered = url;
    for (char& ch : lowered)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(DecodeUrl(lowered.substr(7)), c.path);
  }
  EXPECT_EQ(CGeneratePageDirectories::GeneratedStatus("/a<b/index.html"),
            "<b>Generated gallery: <a href=\"file:///a%3Cb/index.html\">/a<<b/index.html</a></b>");
}

TEST_F(GalleryOutputTest, AnEmptyFolderIsAskedForAndNothingRuns)
{
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  Model().GetThumbnailWidths().clear();
  CGeneratePageDirectories page;
  HWND focus = nullptr;
  HWND edit = nullptr;
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                   When([] { return true; },
                        [&] {
                          focus = ::GetFocus();
                          edit = Control(page, IDC_OUTPUT_FOLDER);
                          loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                        }),
               });
  EXPECT_EQ(messages, std::vector<std::string>{kNoFolder});
  EXPECT_EQ(focus, edit);
  EXPECT_FALSE(page.IsRunning());
  EXPECT_EQ(Model().GetThumbnailWidths().size(), 0u);
}

// Whole runs into a new folder whose name holds capitals, a blank, a quote
// and a '<', with and without the browser shown afterwards; a second run
// has "Upload to FTP" off while it runs.
TEST_F(GalleryOutputTest, WholeRunsMakeTheGalleryAndLinkItsIndex)
{
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  Gate& gate = AddGate("b.jpg");
  AddJpeg("c.jpg", 200, 300);
  for (const bool show : {true, false}) {
    SCOPED_TRACE(show ? "shown" : "not shown");
    const std::string typed = (Output() / (show ? "My Gallery \"1\" <x>" : "Plain")).string();
    WebSettingsBool(WebSetting::ShowGalleryAfterGenerate, show);
    actions.clear();
    messages.clear();
    gate.Hold();
    CGeneratePageDirectories page;
    page.SetOutputFolder("/nowhere/before");
    bool uploadBefore = true;
    bool uploadDuring = true;
    Buttons during;
    bool cancelDuring = true;
    std::string storedTyped;
    std::string status;
    bool uploadAfter = false;
    Buttons after;
    std::vector<std::vector<std::string>> actionsAtEnd;
    std::vector<std::vector<std::string>> linkActions;
    bool secondRunUploadOff = false;
    bool secondRunUploadBack = false;
    std::vector<std::string> firstRunMessages = {"unread"};
    Run({&page},
        {
            When([&] { return Shown(page); },
                 [&] {
                   uploadBefore = Enabled(page, IDC_UPLOAD_FTP);
                   TypeFolder(page, typed);
                 }),
            When([&] { return TextOf(Control(page, IDC_OUTPUT_FOLDER)) == typed; },
                 [&] {
                   storedTyped = StringOf(Model().GetWebGallerySettings(), WebSetting::LastOutputWebDir);
                   loop_script::Click(Control(page, IDC_GENERATE));
                 }),
            When([&] { return page.IsRunning(); },
                 [&] {
                   uploadDuring = Enabled(page, IDC_UPLOAD_FTP);
                   during = ReadButtons(sheet->m_hWnd);
                   cancelDuring = Enabled(*sheet, IDCANCEL);
                 }),
            When([&] { return gate.Open(); }, [] {}),
            When([&] { return !page.IsRunning() && !Status(page).empty(); },
                 [&] {
                   Pump();
                   status = Status(page);
                   uploadAfter = Enabled(page, IDC_UPLOAD_FTP);
                   after = ReadButtons(sheet->m_hWnd);
                   actionsAtEnd = actions;
                   firstRunMessages = messages;
                   actions.clear();
                   ClickLink(page);
                 }),
            When([&] { return !actions.empty(); },
                 [&] {
                   linkActions = actions;
                   gate.Hold();
                   loop_script::Click(Control(page, IDC_GENERATE));
                 }),
            When([&] { return page.IsRunning(); }, [&] { secondRunUploadOff = !Enabled(page, IDC_UPLOAD_FTP); }),
            When([&] { return gate.Open(); }, [] {}),
            When([&] { return !page.IsRunning() && !Status(page).empty(); },
                 [&] {
                   secondRunUploadBack = Enabled(page, IDC_UPLOAD_FTP);
                   Pump();
                   loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZFINISH));
                 }),
        });
    EXPECT_TRUE(firstRunMessages.empty()) << firstRunMessages.front();
    EXPECT_EQ(messages.size(), 1u) << "the second run asks whether to clean the folder";
    EXPECT_TRUE(scriptErrors.empty());
    const fs::path folder = typed;
    const std::string index = (folder / "index.html").string();
    EXPECT_EQ(storedTyped, typed) << "the typed folder is stored at once";
    EXPECT_EQ(page.GetOutputFolder(), typed + "/");
    EXPECT_FALSE(uploadBefore);
    EXPECT_FALSE(uploadDuring);
    EXPECT_EQ(during, (Buttons{false, true, false, false}));
    EXPECT_FALSE(cancelDuring);
    EXPECT_EQ(NamesIn(folder / "Thumbs"), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(NamesIn(folder / "Images"), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(model_test::ReadText(index), kPageScript);
    EXPECT_EQ(status, CGeneratePageDirectories::GeneratedStatus(index));
    EXPECT_TRUE(uploadAfter);
    EXPECT_EQ(after, (Buttons{true, true, true, true}));
    EXPECT_EQ(Model().GetThumbnailWidths().size(), 3u);
    EXPECT_EQ(Model().GetImageWidths(), (std::vector<int>{320, 48, 200}));
    EXPECT_EQ(Model().GetImageHeights(), (std::vector<int>{240, 32, 300}));
    if (show) {
      ASSERT_EQ(actionsAtEnd.size(), 1u);
      EXPECT_EQ(actionsAtEnd[0].back(), index) << "the index as one argument";
    } else {
      EXPECT_TRUE(actionsAtEnd.empty()) << "no browser";
    }
    ASSERT_EQ(linkActions.size(), 1u);
    const std::string url = linkActions[0].back();
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    EXPECT_EQ(DecodeUrl(url.substr(7)), index);
    EXPECT_TRUE(secondRunUploadOff) << "no upload while the run rewrites the folder";
    EXPECT_TRUE(secondRunUploadBack);
  }
}

TEST_F(GalleryOutputTest, AbortAndQuitEndTheRunWithTheStyleAsItWas)
{
  UseTemplate();
  AddJpeg("a.jpg", 320, 240);
  Gate& gate = AddGate("b.jpg");
  AddJpeg("c.jpg", 200, 300);
  struct Case {
    const char* name;
    bool quit;
    // The flatten values forced with the write flag off, as gallery mode
    // has them.
    bool forced;
  } cases[] = {{"abort", false, false}, {"abort, forced", false, true}, {"quit", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate.Hold();
    ParameterSet& flatten = SetOf("FlattenCommand");
    ParameterSet& save = SetOf("SaveCommand");
    flatten.At(FlattenCommand::kBackgroundColor)->SetColor(RGB(10, 20, 30), !c.forced);
    flatten.At(FlattenCommand::kTransparent)->SetBool(true, !c.forced);
    save.At(SaveCommand::kOutputFormat)->SetInt(3);
    save.At(SaveCommand::kOutputJpegQuality)->SetInt(41);
    const fs::path folder = Output() / c.name;
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    bool idle = false;
    std::string button;
    bool barShown = true;
    Buttons after;
    std::vector<Step> steps = {
        When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
        // A quit must find the job able to end: the gate opens first.
        When([&] { return page.IsRunning() && fs::exists(folder / "Thumbs" / "a.jpg") && (!c.quit || gate.Open()); },
             [&] {
               if (c.quit)
                 ::PostQuitMessage(5);
               else
                 loop_script::Click(Control(page, IDC_GENERATE));
             }),
    };
    if (!c.quit)
      steps.push_back(When([&] { return page.IsCancelled() && gate.Open(); }, [] {}));
    if (!c.quit)
      steps.push_back(When([&] { return !page.IsRunning(); },
                           [&] {
                             Pump();
                             idle = Enabled(page, IDC_OUTPUT_FOLDER) && Enabled(page, IDC_PROCESS_ALL) &&
                                    Enabled(page, IDC_SHOW_GALLERY) && Enabled(page, IDC_BROWSE_FOLDER);
                             button = TextOf(Control(page, IDC_GENERATE));
                             barShown = ::IsWindowVisible(Control(page, IDC_GALLERY_PROGRESS)) != FALSE;
                             after = ReadButtons(sheet->m_hWnd);
                             loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                           }));
    const INT_PTR result = Run({&page}, std::move(steps));
    if (c.quit) {
      EXPECT_EQ(result, -1);
      MSG msg;
      ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
      EXPECT_EQ(msg.wParam, 5u);
      EXPECT_FALSE(Model().GetJobRunner().IsRunning());
    } else {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_TRUE(idle);
      EXPECT_EQ(button, "Generate");
      EXPECT_FALSE(barShown);
      EXPECT_EQ(after, (Buttons{true, true, false, true}));
    }
    EXPECT_FALSE(page.IsRunning());
    if (!c.quit) {
      EXPECT_FALSE(fs::exists(folder / "Images")) << "no further job";
    }
    EXPECT_FALSE(fs::exists(folder / "index.html")) << "no pages";
    EXPECT_EQ(ColorOf(flatten, FlattenCommand::kBackgroundColor), RGB(10, 20, 30));
    EXPECT_TRUE(BoolOf(flatten, FlattenCommand::kTransparent));
    EXPECT_EQ(IntOf(save, SaveCommand::kOutputFormat), 3);
    EXPECT_EQ(IntOf(save, SaveCommand::kOutputJpegQuality), 41);
    // The write flags as they were: forced values stay unstored.
    static int keys = 0;
    const std::string keyName = "Software\\Quillix\\GalleryOutputTest" + std::to_string(++keys);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (int id : {FlattenCommand::kBackgroundColor, FlattenCommand::kTransparent}) {
      CGenericParameter* parameter = flatten.At(id);
      EXPECT_EQ(parameter->WriteRegistry(key), 0);
      DWORD size = 0;
      const bool stored =
          RegQueryValueExA(key, parameter->GetName().c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
      EXPECT_EQ(stored, !c.forced) << parameter->GetName();
    }
    RegCloseKey(key);
  }
}

// Runs that make no pages: nothing to process, and a template script that
// fails. Neither links anything or offers the upload; Finish comes only
// when the jobs ran.
TEST_F(GalleryOutputTest, RunsWithoutPages)
{
  struct Case {
    const char* name;
    bool images;
    std::string script;
    bool finish;
    std::size_t scriptErrors;
  } cases[] = {
      {"nothing to process", false, kPageScript, false, 0},
      {"failing script", true, kFailingScript, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model().GetImageList().RemoveAll();
    if (c.images)
      AddJpeg("a.jpg", 64, 48);
    UseTemplate(c.script);
    scriptErrors.clear();
    actions.clear();
    const fs::path folder = Output() / c.name;
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    std::string status = "unread";
    bool upload = true;
    Buttons after;
    Run({&page}, {
                     When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                     When([&] { return !page.IsRunning() && fs::exists(folder / "Thumbs"); },
                          [&] {
                            Pump();
                            status = Status(page);
                            upload = Enabled(page, IDC_UPLOAD_FTP);
                            after = ReadButtons(sheet->m_hWnd);
                            loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                          }),
                 });
    EXPECT_EQ(status, "");
    EXPECT_FALSE(upload);
    EXPECT_EQ(after, (Buttons{true, true, c.finish, true}));
    EXPECT_EQ(scriptErrors.size(), c.scriptErrors);
    EXPECT_TRUE(actions.empty()) << "no browser";
  }
}

// An existing folder with an earlier gallery: Yes cleans it, No keeps it
// and runs, Cancel runs nothing.
TEST_F(GalleryOutputTest, TheCleaningQuestionDecides)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  struct Case {
    int answer;
    bool oldKept;
    bool ran;
  } cases[] = {{IDYES, false, true}, {IDNO, true, true}, {IDCANCEL, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const fs::path folder = Output() / ("existing" + std::to_string(c.answer));
    fs::create_directories(folder / "Thumbs");
    model_test::WriteText((folder / "Thumbs" / "old.jpg").string(), "old");
    questionAnswer = c.answer;
    messages.clear();
    CGeneratePageDirectories page;
    page.SetOutputFolder(folder.string());
    Run({&page}, {
                     When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                     When([&] { return !page.IsRunning() && !messages.empty(); },
                          [&] {
                            Pump();
                            loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
                          }),
                 });
    EXPECT_EQ(messages.size(), 1u) << "one question";
    EXPECT_EQ(fs::exists(folder / "Thumbs" / "old.jpg"), c.oldKept);
    EXPECT_EQ(fs::exists(folder / "index.html"), c.ran);
    EXPECT_EQ(fs::exists(folder / "Thumbs" / "a.jpg"), c.ran);
  }
}

// Going back clears the status line, so Finish needs a new run.
TEST_F(GalleryOutputTest, BackClearsTheStatusAndFinishWaitsForANewRun)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  gallery_test::CNumbersTestPage before;
  CGeneratePageDirectories page;
  page.SetOutputFolder((Output() / "back").string());
  Buttons afterRun;
  Buttons afterReturn;
  std::string statusAfterReturn = "unread";
  Run({&before, &page},
      {
          When([&] { return Shown(before); }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZNEXT)); }),
          When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
          When([&] { return !page.IsRunning() && !Status(page).empty(); },
               [&] {
                 Pump();
                 afterRun = ReadButtons(sheet->m_hWnd);
                 loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZBACK));
               }),
          When([&] { return Shown(before); }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, ID_WIZNEXT)); }),
          When([&] { return Shown(page); },
               [&] {
                 Pump();
                 afterReturn = ReadButtons(sheet->m_hWnd);
                 statusAfterReturn = Status(page);
                 loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL));
               }),
      });
  EXPECT_EQ(afterRun, (Buttons{true, true, true, true}));
  EXPECT_EQ(statusAfterReturn, "");
  EXPECT_EQ(afterReturn, (Buttons{true, true, false, true}));
}

TEST_F(GalleryOutputTest, SaveGalleryProjectGoesThroughTheFileDialog)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  const fs::path project = Output() / "saved.qxp";
  int asked = 0;
  const FileDialogHandler previous = SetFileDialogHandler([&](const FileDialogRequest& request) {
    ++asked;
    EXPECT_FALSE(request.open);
    FileDialogAnswer answer;
    answer.result = IDOK;
    answer.path = project.string();
    return answer;
  });
  CGeneratePageDirectories page;
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_SAVE_PROJECT)); }),
                   When([&] { return asked > 0; }, [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL)); }),
               });
  SetFileDialogHandler(previous);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::is_regular_file(project));
  EXPECT_NE(model_test::ReadText(project.string()).find("a.jpg"), std::string::npos);
}

// After a run, "Upload to FTP" opens the upload dialog; the page waits for
// it.
TEST_F(GalleryOutputTest, UploadToFtpOpensTheUploadDialog)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  CGeneratePageDirectories page;
  page.SetOutputFolder((Output() / "upload").string());
  HWND upload = nullptr;
  Run({&page}, {
                   When([&] { return Shown(page); }, [&] { loop_script::Click(Control(page, IDC_GENERATE)); }),
                   When([&] { return !page.IsRunning() && Enabled(page, IDC_UPLOAD_FTP); },
                        [&] { loop_script::Click(Control(page, IDC_UPLOAD_FTP)); }),
                   When([&] { return (upload = loop_script::ActiveDialog("Upload gallery to an FTP")) != nullptr; },
                        [&] { ::PostMessage(upload, WM_COMMAND, IDCANCEL, 0); }),
                   When([&] { return !::IsWindow(upload); },
                        [&] { loop_script::Click(::GetDlgItem(sheet->m_hWnd, IDCANCEL)); }),
               });
  EXPECT_NE(upload, nullptr);
}

} // namespace
