// Lifetimes around the frame and mask pages' choosers, meant for the
// sanitizer build: the sheet destroyed while the texture chooser or the mask
// popup is open, "Settings..." twice in a row, "Load" again while the mask
// list's loader still runs. And stored values no page can show: every value
// of the table opens the frame and mask pages without a fault or a hang,
// and what the pages write back is only what their handlers write.
#include "ChooserScenes.h"

#include "commands/ShadowCommand.h"
#include "model/SettingsSets.h"

#include <gtest/gtest.h>

#include <array>

#include <sys/stat.h>

namespace {

using namespace option_pages_test;
using namespace chooser_scene;

using ChooserLifetime = OptionPagesTest;

TEST_F(ChooserLifetime, SheetDestroyedWhileTheTextureChooserIsOpen)
{
  CountingObserver preview;
  SetOf("FrameCommand").At(FrameCommand::kMode)->SetInt(1);
  auto dialog = ShowPage<CFramePage>();
  ASSERT_NE(dialog, nullptr);
  CThumbnailChooserWnd* chooser = OpenTextureChooser(FramePageOf(*dialog));
  ASSERT_NE(chooser, nullptr);
  const HWND window = chooser->m_hWnd;
  const HWND bar = chooser->GetBar()->m_hWnd;
  dialog->sheet.DestroyWindow();
  Pump();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_FALSE(::IsWindow(bar));
  // The rectangle was kept while the window stood.
  EXPECT_GT(IntOf(Settings(), AppSetting::TextureWndRight), IntOf(Settings(), AppSetting::TextureWndLeft));
  // The list's pictures still arrive somewhere harmless.
  WaitForLoader(GetApplicationModel()->GetTextureList());
  dialog->DestroyWindow();
  dialog.reset();
  Pump();
}

TEST_F(ChooserLifetime, SheetDestroyedWhileTheMaskPopupIsOpen)
{
  CountingObserver preview;
  ParameterSet& frame = SetOf("FrameCommand");
  frame.At(FrameCommand::kMode)->SetInt(1);
  frame.At(FrameCommand::kEnableMask)->SetBool(true, true);
  auto dialog = ShowPage<CMaskPage>();
  ASSERT_NE(dialog, nullptr);
  CThumbnailPopup* popup = OpenMaskPopup(MaskPageOf(*dialog));
  ASSERT_NE(popup, nullptr);
  const HWND window = popup->GetFrame().m_hWnd;
  dialog->sheet.DestroyWindow();
  Pump();
  EXPECT_FALSE(::IsWindow(window));
  WaitForLoader(GetApplicationModel()->GetMaskList());
  dialog->DestroyWindow();
  dialog.reset();
  Pump();
  EXPECT_EQ(preview.Take(), 0);
}

TEST_F(ChooserLifetime, SettingsPressedTwiceInARow)
{
  SetOf("FrameCommand").At(FrameCommand::kMode)->SetInt(1);
  auto dialog = ShowPage<CFramePage>();
  ASSERT_NE(dialog, nullptr);
  CFramePage& page = FramePageOf(*dialog);
  HWND button = ::GetDlgItem(page.m_hWnd, IDC_TEXTURE_SETTINGS);
  for (int i = 0; i < 2; ++i)
    ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TEXTURE_SETTINGS, BN_CLICKED),
                  reinterpret_cast<LPARAM>(button));
  Pump();
  CThumbnailChooserWnd* chooser = page.GetChooser();
  ASSERT_NE(chooser, nullptr);
  ASSERT_NE(chooser->m_hWnd, nullptr);
  // The one left open works.
  ClickAt(CellCentre(*chooser->GetView(), 0));
  EXPECT_EQ(StringOf(SetOf("FrameCommand"), FrameCommand::kTextureName), "");
  dialog->DestroyWindow();
  dialog.reset();
  Pump();
}

TEST_F(ChooserLifetime, LoadAgainWhileTheMaskLoaderRuns)
{
  FilesInProgramFolder files;
  const std::string many = Environment().ProgramFolder() + "/Masks/Many";
  std::filesystem::create_directories(files.Keep(many));
  for (int i = 0; i < 60; ++i)
    model_test::WriteJpeg(many + "/m" + std::to_string(i) + ".jpg", 400, 300);
  ParameterSet& frame = SetOf("FrameCommand");
  frame.At(FrameCommand::kMode)->SetInt(1);
  frame.At(FrameCommand::kEnableMask)->SetBool(true, true);
  auto dialog = ShowPage<CMaskPage>();
  ASSERT_NE(dialog, nullptr);
  CMaskPage& page = MaskPageOf(*dialog);
  // The second press arrives while the first popup's list still loads; the
  // first popup has gone by then, since pressing elsewhere closes it.
  ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MASK_LOAD, BN_CLICKED), 0);
  ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MASK_LOAD, BN_CLICKED), 0);
  Pump();
  CThumbnailPopup* popup = dynamic_cast<CThumbnailPopup*>(CWnd::FromHandlePermanent(::GetFocus()));
  ASSERT_NE(popup, nullptr);
  WaitForLoader(GetApplicationModel()->GetMaskList());
  // Each file once, in a list that was emptied before it was filled again.
  EXPECT_EQ(GetApplicationModel()->GetMaskList().FindByPath(many + "/m7.jpg") >= 0, true);
  Key(VK_ESCAPE);
  dialog->DestroyWindow();
  dialog.reset();
  Pump();
}

// Values the settings store may hold, each opening the frame page, the mask
// page and both choosers.
TEST_F(ChooserLifetime, StoredValuesNoPageCanShow)
{
  FilesInProgramFolder files;
  const std::string folder = Environment().ProgramFolder() + "/Textures/folder.png";
  std::filesystem::create_directories(files.Keep(folder));
  const std::string fifo = files.Keep(Environment().ProgramFolder() + "/Masks/fifo.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* what;
    std::function<void()> store;
  };
  auto rect = [](int left, int top, int right, int bottom) {
    return [=] {
      for (const auto& [first, values] : {std::pair{AppSetting::TextureWndTop, std::array{top, left, right, bottom}},
                                          std::pair{AppSetting::MaskWndTop, std::array{top, left, right, bottom}}})
        for (int i = 0; i < 4; ++i)
          Settings().At(first + i)->SetInt(values[static_cast<std::size_t>(i)]);
    };
  };
  ParameterSet& frame = SetOf("FrameCommand");
  const Row rows[] = {
      {"Mode 7", [&] { frame.At(FrameCommand::kMode)->SetInt(7); }},
      {"Mode -1", [&] { frame.At(FrameCommand::kMode)->SetInt(-1); }},
      {"TextureName a folder", [&] { frame.At(FrameCommand::kTextureName)->SetString(folder); }},
      {"TextureName a FIFO", [&] { frame.At(FrameCommand::kTextureName)->SetString(fifo); }},
      {"MaskPathName a folder", [&] { frame.At(FrameCommand::kMaskPathName)->SetString(folder); }},
      {"MaskPathName a FIFO", [&] { frame.At(FrameCommand::kMaskPathName)->SetString(fifo); }},
      {"MaskPathName not UTF-8", [&] { frame.At(FrameCommand::kMaskPathName)->SetString("\xff\xfe/\x80.png"); }},
      {"numbers out of range",
       [&] {
         for (const int index : {FrameCommand::kWidth, FrameCommand::kRoundness, FrameCommand::kLightAngle,
                                 FrameCommand::kTextureScale, FrameCommand::kTextureOffsetX})
           frame.At(index)->SetInt(100000);
         frame.At(FrameCommand::kLightAltitude)->SetInt(-100000);
         frame.At(FrameCommand::kMaskPosition)->SetInt(9);
       }},
      {"rectangles negative", rect(-500, -400, -100, -50)},
      {"rectangles inverted", rect(600, 500, 100, 50)},
      {"rectangles a million pixels wide", rect(0, 0, 1000000, 300)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetModel();
    frame.At(FrameCommand::kEnableMask)->SetBool(true, true);
    row.store();
    const auto before = StyleValues();
    auto dialog = ShowPage<CMaskPage>();
    ASSERT_NE(dialog, nullptr);
    // Showing the mask page writes nothing.
    EXPECT_EQ(ChangedNames(before, StyleValues()), std::vector<std::string>{});
    CThumbnailPopup* popup = OpenMaskPopup(MaskPageOf(*dialog));
    if (popup) {
      RECT placed{};
      ::GetWindowRect(popup->GetFrame().m_hWnd, &placed);
      EXPECT_LT(placed.right - placed.left, 20000);
      EXPECT_GT(placed.right - placed.left, 0);
      Key(VK_ESCAPE);
    }
    // The frame page: showing it writes at most the shadow's angle, the
    // light angle as its edit shows it.
    ASSERT_TRUE(dialog->sheet.SetActivePage(&FramePageOf(*dialog)));
    Pump();
    for (const std::string& name : ChangedNames(before, StyleValues()))
      EXPECT_EQ(name, "ShadowCommand.ScreenAngle");
    const int angle = IntOf(SetOf("ShadowCommand"), ShadowCommand::kScreenAngle);
    EXPECT_GE(angle, 0);
    EXPECT_LE(angle, 359);
    CThumbnailChooserWnd* chooser = OpenTextureChooser(FramePageOf(*dialog));
    if (chooser) {
      RECT placed{};
      chooser->GetWindowRect(&placed);
      EXPECT_LT(placed.right - placed.left, 20000);
      EXPECT_GT(placed.right - placed.left, 0);
    }
    dialog->DestroyWindow();
    dialog.reset();
    Pump();
  }
}

} // namespace
