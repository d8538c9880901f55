#include "ui/JpegOptionsDlg.h"

#include "imaging/core/Color.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Clock.h"
#include "platform/base/GlobalMemory.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Input.h"
#include "resources/ResourceIds.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/ui/JpegOptionsScenes.h"
#include "ui/PreviewWnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using loop_script::ItemText;

// The dialog a test has open, whose runs Pump waits for.
const CPreviewDlg* tOpen = nullptr;

// Runs what the queue holds, through the dialogs' own key handling as a
// modal loop would.
void PumpQueue()
{
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
}

// Runs what the queue holds and what the open dialog's run sends until the
// run, and any it started again, has ended.
void Pump()
{
  PumpQueue();
  if (tOpen) {
    EXPECT_TRUE(jpeg_options_scene::Settle(*tOpen));
  }
}

void Key(WORD key, std::string_view text = {})
{
  loop_script::Key(key, text);
  Pump();
}

void Type(std::string_view text)
{
  for (char c : text)
    Key(static_cast<WORD>(c), std::string_view(&c, 1));
}

// The encoder's stream for the settings, and the picture decoded from it.
struct Encoded {
  std::int64_t size = 0;
  Image picture;
};

Encoded EncodeLikeTheDialog(const Image& source, int quality, int format)
{
  JpegOptions options;
  options.quality = quality;
  options.optimize = format == kJpegOptimized;
  options.progressive = format == kJpegProgressive;
  options.lossless = format == kJpegLossless;
  MemoryStream stream;
  Encoded encoded;
  EXPECT_EQ(WriteJpegStream(nullptr, stream, source, &options).GetCode(), 0u);
  stream.Open(kStreamRead);
  encoded.size = stream.GetSize();
  stream.Close();
  EXPECT_EQ(ReadJpegStream(nullptr, stream, encoded.picture).GetCode(), 0u);
  return encoded;
}

std::string SizeLine(std::int64_t bytes)
{
  char text[64];
  if (bytes < 1048576)
    std::snprintf(text, sizeof text, "File Size: %.1f KB", static_cast<double>(bytes) / 1024.0);
  else
    std::snprintf(text, sizeof text, "File Size: %.2f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// Same size, format and pixels.
bool SamePixels(Image a, Image b)
{
  if (!a.HasPixels() || !b.HasPixels() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetViewFormat() != b.GetViewFormat())
    return false;
  const std::size_t bytes = static_cast<std::size_t>(a.GetWidth()) * a.GetBitsPerPixel() / 8;
  for (int y = 0; y < a.GetHeight(); ++y) {
    std::uint8_t* rowA = nullptr;
    std::uint8_t* rowB = nullptr;
    if (a.GetRow(&rowA, y).IsNot(0) || b.GetRow(&rowB, y).IsNot(0) || std::memcmp(rowA, rowB, bytes) != 0)
      return false;
  }
  return true;
}

// Holds the runs at chosen steps until the test lets them go on. A hold
// may end early when the run is cancelled (the dialog ending); else it
// lasts until released, whatever is asked meanwhile, or until the ceiling
// has passed, so that a test that never gets to release it fails instead
// of hanging.
class Gate {
public:
  void HoldAt(int run, int step, bool leaveWhenCancelled = false)
  {
    const std::lock_guard<std::mutex> hold(lock_);
    holds_[{run, step}] = leaveWhenCancelled;
  }
  // On the run's thread; false when the run was cancelled while held and
  // the hold gives way to that.
  bool Pass(ProgressContext& progress, int run, int step)
  {
    std::unique_lock<std::mutex> hold(lock_);
    const std::pair<int, int> here{run, step};
    if (!holds_.count(here))
      return true;
    held_ = here;
    changed_.notify_all();
    bool left = true;
    const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (holds_.count(here) && std::chrono::steady_clock::now() < until) {
      // A run on the dialog's own thread gets its messages through this.
      hold.unlock();
      const bool cancelled = progress.IsCancelled();
      hold.lock();
      if (cancelled && holds_.count(here) && holds_[here]) {
        left = false;
        break;
      }
      changed_.wait_for(hold, std::chrono::milliseconds(1));
    }
    held_ = {0, 0};
    return left;
  }
  // On the test's thread: whether the run reached the step and waits there.
  bool WaitHeld(int run, int step)
  {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, test_support::kHangCeiling, [&] { return held_ == std::pair<int, int>{run, step}; });
  }
  bool IsHeld(int run, int step)
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return held_ == std::pair<int, int>{run, step};
  }
  void Release(int run, int step)
  {
    const std::lock_guard<std::mutex> hold(lock_);
    holds_.erase({run, step});
    changed_.notify_all();
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::pair<int, int>, bool> holds_;
  std::pair<int, int> held_{0, 0};
};

// Handles what comes until the run is held at the step, as the dialog's
// loop would: a run may wait for the window on its way there.
bool PumpUntilHeld(Gate& gate, int run, int step)
{
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (!gate.IsHeld(run, step)) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    PumpQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The dialog with a Process that first works in steps, asking the cancel
// callback after each, as a long operation does; then the real encoding,
// after which the run may be held at step kEncoded, past its last cancel
// check. Each run records the settings it was given; each picture shown,
// the run that made it.
class SteppedDialog : public CJpegOptionsDlg {
public:
  struct Run {
    int quality;
    int format;
    bool operator==(const Run&) const = default;
  };
  static constexpr int kEncoded = 100;
  // Written by the runs; read once they have ended or are held.
  std::vector<Run> runs;
  std::vector<Run> shown;
  int steps = 4;
  Gate gate;
  // On the run's thread after the steps, before the encoding; may throw.
  std::function<void(int run)> beforeEncode;
  // The picture's decode fails, after the shown one has given way to it.
  bool failDecode = false;

  using CJpegOptionsDlg::m_qualityEdit;
  using CPreviewDlg::m_zoomIn;
  using CPreviewDlg::m_zoomOut;

protected:
  ErrorResult Process(ProgressContext& progress, Image& source, Image& destination) override
  {
    runs.push_back({m_runQuality, m_runFormat});
    const int run = static_cast<int>(runs.size());
    for (int step = 0; step < steps; ++step) {
      if (!gate.Pass(progress, run, step))
        return ErrorResult(kErrCancelled);
      if (progress.SetPosition((step + 1) * 5))
        return ErrorResult(kErrCancelled);
    }
    if (beforeEncode)
      beforeEncode(run);
    if (failDecode) {
      if (!LetGoOfShownPicture())
        return ErrorResult(kErrCancelled);
      throw CBException(kErrJpegLibrary);
    }
    const ErrorResult result = CJpegOptionsDlg::Process(progress, source, destination);
    gate.Pass(progress, run, kEncoded);
    return result;
  }
  void ShowProcessed() override
  {
    shown.push_back(runs.back());
    CJpegOptionsDlg::ShowProcessed();
  }
};

class JpegOptionsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    tOpen = nullptr;
    ASSERT_EQ(InitImagingLibrary(), 0);
    RegisterProgramResources();
    UseTestClock(true);
    win_test::ResetInput();
    photo_ = jpeg_options_scene::MakePhoto();
  }
  void TearDown() override
  {
    tOpen = nullptr;
    win_test::ResetInput();
    UseTestClock(false);
  }

  // Dialog 113 modeless, shown and active; with a source, the first run,
  // started by its initialisation, has ended.
  void Open(CJpegOptionsDlg& dialog, Image* source, int quality = 50, int format = kJpegStandard)
  {
    tOpen = &dialog;
    dialog.SetSourceImage(source);
    dialog.SetQuality(quality);
    dialog.SetFormat(format);
    ASSERT_TRUE(dialog.Create(IDD_JPEG_OPTIONS));
    dialog.ShowWindow(SW_SHOW);
    ::SetActiveWindow(dialog.m_hWnd);
    Pump();
  }

  static HWND Item(const CWnd& dialog, int id) { return ::GetDlgItem(dialog.m_hWnd, id); }
  // The edit inside a numeric edit or a drop-down combo box.
  static HWND QualityText(const CWnd& dialog)
  {
    HWND composite = Item(dialog, IDC_JPEG_QUALITY);
    return ::GetDlgItem(composite, IDC_JPEG_QUALITY);
  }
  static HWND ZoomBoxEdit(const CWnd& dialog) { return ::GetWindow(Item(dialog, IDC_ZOOM_BOX), GW_CHILD); }
  static std::string QualityShown(const CWnd& dialog)
  {
    char text[32] = "";
    ::GetWindowText(QualityText(dialog), text, sizeof text);
    return text;
  }
  static int SliderPos(const CWnd& dialog)
  {
    return static_cast<int>(::SendMessage(Item(dialog, IDC_JPEG_QUALITY_SLIDER), TBM_GETPOS, 0, 0));
  }
  static void Focus(HWND window)
  {
    ::SetFocus(window);
    Pump();
  }
  // Clicks a radio button as the user would, without having to see it.
  static void ChooseFormat(CWnd& dialog, int id)
  {
    ::CheckRadioButton(dialog.m_hWnd, IDC_JPEG_STANDARD, IDC_JPEG_LOSSLESS, id);
    ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(dialog, id)));
    Pump();
  }

  Image photo_;
};

// --- The template and the initial state --------------------------------------------

TEST_F(JpegOptionsTest, TemplateHasEveryControlWithLosslessHidden)
{
  SteppedDialog dialog;
  Open(dialog, &photo_);
  char caption[64] = "";
  ::GetWindowText(dialog.m_hWnd, caption, sizeof caption);
  EXPECT_STREQ(caption, "JPEG Options");
  struct Control {
    int id;
    const char* className;
    const char* text;
    bool visible;
  };
  const Control controls[] = {
      {IDC_JPEG_QUALITY_SLIDER, "msctls_trackbar32", "", true},
      {IDC_JPEG_STANDARD, "Button", "Standard", true},
      {IDC_JPEG_OPTIMIZED, "Button", "Optimized", true},
      {IDC_JPEG_PROGRESSIVE, "Button", "Progressive", true},
      {IDC_JPEG_LOSSLESS, "Button", "Lossless", false},
      {IDC_JPEG_FILE_SIZE, "Static", nullptr, true},
      {IDOK, "Button", "OK", true},
      {IDCANCEL, "Button", "Cancel", true},
      {IDC_JPEG_ZOOM_TEXT, "Static", "Zoom:", true},
      {IDC_JPEG_ZOOM_OUT, "Button", "-", true},
      {IDC_JPEG_ZOOM_IN, "Button", "+", true},
      {IDC_ZOOM_BOX, "ComboBox", nullptr, true},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.id);
    HWND window = Item(dialog, control.id);
    ASSERT_NE(window, nullptr);
    char name[64] = "";
    ::GetClassName(window, name, sizeof name);
    EXPECT_STREQ(name, control.className);
    if (control.text) {
      EXPECT_EQ(ItemText(dialog.m_hWnd, control.id), control.text);
    }
    EXPECT_EQ(::IsWindowVisible(window) != FALSE, control.visible);
  }
  // The placeholders are replaced by windows of the dialog's own classes.
  EXPECT_EQ(CWnd::FromHandlePermanent(Item(dialog, IDC_JPEG_QUALITY)), &dialog.m_qualityEdit);
  // The zoom buttons show their pictures, sized to them.
  for (const CImageButton* button : {&dialog.m_zoomIn, &dialog.m_zoomOut}) {
    ASSERT_TRUE(button->GetImage().HasPixels());
    RECT r{};
    button->GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, button->GetImage().GetWidth() + 4);
    EXPECT_EQ(r.bottom - r.top, button->GetImage().GetHeight() + 4);
    EXPECT_TRUE(button->IsWindowVisible());
  }
  EXPECT_EQ(CWnd::FromHandlePermanent(Item(dialog, IDC_JPEG_ZOOM_IN)), &dialog.m_zoomIn);
  EXPECT_EQ(CWnd::FromHandlePermanent(Item(dialog, IDC_JPEG_ZOOM_OUT)), &dialog.m_zoomOut);
  ASSERT_NE(dialog.GetPreview(), nullptr);
  EXPECT_EQ(dialog.GetPreview()->m_hWnd, Item(dialog, IDC_JPEG_PREVIEW));
  EXPECT_TRUE(::IsWindowVisible(dialog.GetPreview()->m_hWnd));
  const auto comboStyle = static_cast<DWORD>(::GetWindowLong(Item(dialog, IDC_ZOOM_BOX), GWL_STYLE));
  EXPECT_EQ(comboStyle & 3u, static_cast<DWORD>(CBS_DROPDOWN));
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, TabAndShiftTabVisitEveryControl)
{
  CJpegOptionsDlg dialog;
  Open(dialog, &photo_, 50, kJpegOptimized);
  Focus(QualityText(dialog));
  const std::vector<HWND> order = {
      QualityText(dialog),
      Item(dialog, IDC_JPEG_QUALITY_SLIDER),
      Item(dialog, IDC_JPEG_OPTIMIZED), // the checked one of the group
      Item(dialog, IDOK),
      Item(dialog, IDCANCEL),
      Item(dialog, IDC_JPEG_ZOOM_OUT),
      Item(dialog, IDC_JPEG_ZOOM_IN),
      ZoomBoxEdit(dialog),
      Item(dialog, IDC_JPEG_PREVIEW),
  };
  for (HWND window : order)
    ASSERT_NE(window, nullptr);
  for (std::size_t i = 1; i <= order.size(); ++i) {
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), order[i % order.size()]) << "Tab " << i;
  }
  for (std::size_t i = order.size(); i-- > 0;) {
    win::InjectKey(VK_SHIFT, true);
    Key(VK_TAB);
    win::InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(::GetFocus(), order[i]) << "Shift+Tab to " << i;
  }
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, InitialControlsShowTheCallersSettings)
{
  struct Case {
    int quality;
    int format;
    int checked;
  };
  // Lossless, whose button stays hidden, and codes no button stands for
  // encode as Standard: that is the button shown checked, so that a stored
  // format the user cannot see still shows what the picture is made as.
  const Case cases[] = {
      {100, kJpegStandard, IDC_JPEG_STANDARD},
      {0, kJpegOptimized, IDC_JPEG_OPTIMIZED},
      {37, kJpegProgressive, IDC_JPEG_PROGRESSIVE},
      {85, kJpegLossless, IDC_JPEG_STANDARD},
      {60, 4, IDC_JPEG_STANDARD},
      {60, 99, IDC_JPEG_STANDARD},
      {60, -1, IDC_JPEG_STANDARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    SteppedDialog dialog;
    Open(dialog, &photo_, c.quality, c.format);
    EXPECT_EQ(dialog.m_qualityEdit.GetPos(), c.quality);
    EXPECT_EQ(QualityShown(dialog), std::to_string(c.quality));
    EXPECT_EQ(SliderPos(dialog), c.quality);
    for (int id = IDC_JPEG_STANDARD; id <= IDC_JPEG_LOSSLESS; ++id)
      EXPECT_EQ(::IsDlgButtonChecked(dialog.m_hWnd, id), id == c.checked ? BST_CHECKED : BST_UNCHECKED) << id;
    EXPECT_NE(::GetWindowLong(Item(dialog, c.checked), GWL_STYLE) & WS_VISIBLE, 0) << "a button the user sees";
    // The first run, at the caller's settings.
    ASSERT_EQ(dialog.runs.size(), 1u);
    EXPECT_EQ(dialog.runs[0].quality, c.quality);
    EXPECT_EQ(dialog.runs[0].format, c.format);
    dialog.DestroyWindow();
  }
}

TEST_F(JpegOptionsTest, ZoomBoxOffersFitAndTheZoomsAndShowsTheZoom)
{
  CJpegOptionsDlg dialog;
  Open(dialog, &photo_);
  CComboBox* box = static_cast<CComboBox*>(CWnd::FromHandle(Item(dialog, IDC_ZOOM_BOX)));
  const char* const entries[] = {"Fit", "10%", "25%", "33%", "50%", "66%", "100%", "200%", "500%", "1000%"};
  ASSERT_EQ(box->GetCount(), static_cast<int>(std::size(entries)));
  for (int i = 0; i < box->GetCount(); ++i) {
    CString text;
    box->GetLBText(i, text);
    EXPECT_EQ(std::string(text), entries[i]) << i;
  }
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "100%");
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, FileSizeLine)
{
  CJpegOptionsDlg dialog;
  Open(dialog, nullptr);
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "File Size: 0.0 KB"},
      {1023, "File Size: 1.0 KB"},
      {1048575, "File Size: 1024.0 KB"},
      {1048576, "File Size: 1.00 MB"},
      {5u * 1048576 + 524288, "File Size: 5.50 MB"},
  };
  for (const Case& c : cases) {
    dialog.ShowFileSize(c.bytes);
    EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), c.text) << c.bytes;
  }
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, EachFormatShowsTheEncodersSizeAndPicture)
{
  SteppedDialog dialog;
  Open(dialog, &photo_, 60, kJpegStandard);
  const int buttons[] = {IDC_JPEG_STANDARD, IDC_JPEG_OPTIMIZED, IDC_JPEG_PROGRESSIVE, IDC_JPEG_LOSSLESS};
  std::vector<std::string> lines;
  for (int format = kJpegStandard; format <= kJpegLossless; ++format) {
    SCOPED_TRACE(format);
    ChooseFormat(dialog, buttons[format]);
    EXPECT_EQ(dialog.GetFormat(), format);
    EXPECT_EQ(dialog.runs.back().format, format);
    const Encoded expected = EncodeLikeTheDialog(photo_, 60, format);
    lines.push_back(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE));
    EXPECT_EQ(lines.back(), SizeLine(expected.size));
    EXPECT_TRUE(SamePixels(dialog.GetDisplayedImage(), expected.picture));
    ASSERT_NE(dialog.GetPreview(), nullptr);
    EXPECT_EQ(dialog.GetPreview()->GetImage(), &dialog.GetDisplayedImage());
  }
  EXPECT_NE(lines[kJpegStandard], lines[kJpegOptimized]);
  EXPECT_NE(lines[kJpegStandard], lines[kJpegProgressive]);
  EXPECT_NE(lines[kJpegOptimized], lines[kJpegProgressive]);
  EXPECT_EQ(lines[kJpegLossless], lines[kJpegStandard]);
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, WithoutASourceThePreviewAndTheSizeLineStayEmpty)
{
  Image empty;
  for (Image* source : {static_cast<Image*>(nullptr), &empty}) {
    SteppedDialog dialog;
    Open(dialog, source);
    EXPECT_TRUE(dialog.runs.empty());
    EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), "");
    ASSERT_NE(dialog.GetPreview(), nullptr);
    EXPECT_EQ(dialog.GetPreview()->GetImage(), nullptr);
    // A setting changed still runs nothing.
    Focus(QualityText(dialog));
    Type("7");
    EXPECT_TRUE(dialog.runs.empty());
    EXPECT_FALSE(dialog.IsProcessing());
    dialog.DestroyWindow();
  }
}

// --- The quality: trackbar, keys and edit ----------------------------------------------

TEST_F(JpegOptionsTest, DraggingTheTrackbarReprocessesOnceAtTheRelease)
{
  SteppedDialog dialog;
  Open(dialog, &photo_, 50);
  const std::string before = ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE);
  HWND slider = Item(dialog, IDC_JPEG_QUALITY_SLIDER);
  RECT r{};
  ::GetClientRect(slider, &r);
  // The thumb's centre for position 50 (channel ends as the trackbar lays them out).
  const int first = 5 + 4;
  const int last = r.right - 5 - 5;
  POINT thumb{first + (last - first) / 2, r.bottom / 2};
  ::ClientToScreen(slider, &thumb);
  win::InjectMouseMove(thumb);
  win::InjectMouseButton(win::MouseButton::Left, true);
  Pump();
  for (int dx : {10, 25, 40}) {
    win::InjectMouseMove({thumb.x + dx, thumb.y});
    Pump();
    // The edit follows; the picture and the line wait.
    EXPECT_EQ(QualityShown(dialog), std::to_string(SliderPos(dialog)));
    EXPECT_EQ(dialog.runs.size(), 1u);
  }
  EXPECT_GT(SliderPos(dialog), 50);
  win::InjectMouseButton(win::MouseButton::Left, false);
  Pump();
  ASSERT_EQ(dialog.runs.size(), 2u);
  EXPECT_EQ(dialog.runs[1].quality, SliderPos(dialog));
  EXPECT_EQ(dialog.GetQuality(), SliderPos(dialog));
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE),
            SizeLine(EncodeLikeTheDialog(photo_, dialog.GetQuality(), 0).size));
  EXPECT_NE(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), before);

  // A click on the channel pages once: one run, at the release.
  POINT channel{r.right - 8, r.bottom / 2};
  ::ClientToScreen(slider, &channel);
  const int paged = std::min(SliderPos(dialog) + 20, 100);
  win::InjectMouseMove(channel);
  win::InjectMouseButton(win::MouseButton::Left, true);
  Pump();
  EXPECT_EQ(dialog.runs.size(), 2u);
  win::InjectMouseButton(win::MouseButton::Left, false);
  Pump();
  EXPECT_EQ(SliderPos(dialog), paged);
  ASSERT_EQ(dialog.runs.size(), 3u);
  EXPECT_EQ(dialog.runs[2].quality, paged);
  EXPECT_EQ(QualityShown(dialog), std::to_string(paged));
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, ArrowKeysOnTheTrackbarReprocessOncePerMove)
{
  SteppedDialog dialog;
  Open(dialog, &photo_, 50);
  Focus(Item(dialog, IDC_JPEG_QUALITY_SLIDER));
  struct Move {
    WORD key;
    int quality;
  };
  const Move moves[] = {{VK_RIGHT, 51}, {VK_RIGHT, 52}, {VK_LEFT, 51}, {VK_NEXT, 71}, {VK_HOME, 0}, {VK_END, 100}};
  std::size_t expectedRuns = 1;
  for (const Move& move : moves) {
    SCOPED_TRACE(move.key);
    Key(move.key);
    ++expectedRuns;
    EXPECT_EQ(SliderPos(dialog), move.quality);
    EXPECT_EQ(dialog.GetQuality(), move.quality);
    EXPECT_EQ(QualityShown(dialog), std::to_string(move.quality));
    ASSERT_EQ(dialog.runs.size(), expectedRuns);
    EXPECT_EQ(dialog.runs.back().quality, move.quality);
    EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE),
              SizeLine(EncodeLikeTheDialog(photo_, move.quality, kJpegStandard).size));
  }
  // A key that does not move it changes nothing.
  Key(VK_END);
  EXPECT_EQ(dialog.runs.size(), expectedRuns);
  dialog.DestroyWindow();
}

// The trackbar's release notification alone, as a trackbar that sends no
// TB_ENDTRACK would give it: the position becomes the quality.
TEST_F(JpegOptionsTest, ReleasedCaptureTakesTheTrackbarPosition)
{
  SteppedDialog dialog;
  Open(dialog, &photo_, 50);
  HWND slider = Item(dialog, IDC_JPEG_QUALITY_SLIDER);
  NMHDR header{slider, IDC_JPEG_QUALITY_SLIDER, NM_RELEASEDCAPTURE};
  ::SendMessage(slider, TBM_SETPOS, TRUE, 64);
  EXPECT_EQ(::SendMessage(dialog.m_hWnd, WM_NOTIFY, IDC_JPEG_QUALITY_SLIDER, reinterpret_cast<LPARAM>(&header)), 0);
  EXPECT_EQ(dialog.GetQuality(), 64);
  EXPECT_EQ(QualityShown(dialog), "64");
  Pump();
  ASSERT_EQ(dialog.runs.size(), 2u);
  EXPECT_EQ(dialog.runs[1].quality, 64);
  // At the same position again: nothing to do.
  ::SendMessage(dialog.m_hWnd, WM_NOTIFY, IDC_JPEG_QUALITY_SLIDER, reinterpret_cast<LPARAM>(&header));
  Pump();
  EXPECT_EQ(dialog.runs.size(), 2u);
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, OkAfterArrowKeysHandsTheCallerThatQuality)
{
  using namespace loop_script;
  SteppedDialog dialog;
  dialog.SetSourceImage(&photo_);
  dialog.SetQuality(40);
  HWND window = nullptr;
  INT_PTR result = 0;
  // Each move's run has ended before the next key.
  auto ranAt = [&](int quality) {
    return [&dialog, quality] { return dialog.GetQuality() == quality && !dialog.IsProcessing(); };
  };
  {
    LoopScript script({
        [&] { return (window = ActiveDialog(jpeg_options_scene::kCaption)) != nullptr; },
        ranAt(40),
        [&] {
          ::SetFocus(GetDlgItem(window, IDC_JPEG_QUALITY_SLIDER));
          loop_script::Key(VK_LEFT);
          return true;
        },
        ranAt(39),
        [&] {
          loop_script::Key(VK_LEFT);
          return true;
        },
        ranAt(38),
        [&] {
          loop_script::Key(VK_LEFT);
          return true;
        },
        ranAt(37),
        [&] {
          Click(GetDlgItem(window, IDOK));
          return true;
        },
    });
    result = dialog.DoModal();
  }
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetQuality(), 37);
  ASSERT_EQ(dialog.runs.size(), 4u);
  EXPECT_EQ(dialog.runs.back().quality, 37);
}

TEST_F(JpegOptionsTest, TypingAQualityReprocessesAtEachKeystroke)
{
  SteppedDialog dialog;
  Open(dialog, &photo_, 100);
  Focus(QualityText(dialog));
  ::SendMessage(QualityText(dialog), EM_SETSEL, 0, -1);
  Type("4");
  ASSERT_EQ(dialog.runs.size(), 2u);
  EXPECT_EQ(dialog.runs[1].quality, 4);
  EXPECT_EQ(SliderPos(dialog), 4);
  Type("2");
  ASSERT_EQ(dialog.runs.size(), 3u);
  EXPECT_EQ(dialog.runs[2].quality, 42);
  EXPECT_EQ(dialog.GetQuality(), 42);
  EXPECT_EQ(SliderPos(dialog), 42);
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), SizeLine(EncodeLikeTheDialog(photo_, 42, 0).size));
  dialog.DestroyWindow();
}

// Typed past 100, the quality is 100: the slider and the run take it, and
// the box shows it once the focus leaves.
TEST_F(JpegOptionsTest, QualityTypedPastTheMaximumIs100)
{
  for (const char* typed : {"150", "999", "1000"}) {
    SCOPED_TRACE(typed);
    SteppedDialog dialog;
    Open(dialog, &photo_, 50);
    Focus(QualityText(dialog));
    ::SendMessage(QualityText(dialog), EM_SETSEL, 0, -1);
    Type(typed);
    EXPECT_EQ(dialog.GetQuality(), 100);
    EXPECT_EQ(SliderPos(dialog), 100);
    ASSERT_FALSE(dialog.runs.empty());
    EXPECT_EQ(dialog.runs.back().quality, 100);
    EXPECT_EQ(QualityShown(dialog), typed);
    Focus(Item(dialog, IDCANCEL));
    EXPECT_EQ(QualityShown(dialog), "100");
    EXPECT_EQ(dialog.GetQuality(), 100);
    dialog.DestroyWindow();
  }
}

// --- The zoom controls ------------------------------------------------------------------

TEST_F(JpegOptionsTest, TypedZoomsBelowTenPercentAreIgnoredAndLargeOnesHeld)
{
  CJpegOptionsDlg dialog;
  Open(dialog, &photo_);
  CPreviewWnd* preview = dialog.GetPreview();
  ASSERT_NE(preview, nullptr);
  Focus(ZoomBoxEdit(dialog));
  ::SendMessage(ZoomBoxEdit(dialog), EM_SETSEL, 0, -1);
  Type("5");
  EXPECT_EQ(preview->GetZoom(), 1.0);
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "5");
  ::SendMessage(ZoomBoxEdit(dialog), EM_SETSEL, 0, -1);
  Type("2000");
  EXPECT_EQ(preview->GetZoom(), 10.0);
  // The typed text stays while typing goes on.
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "2000");
  // Leaving the box rewrites it with the zoom.
  Focus(Item(dialog, IDCANCEL));
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "1000%");

  Focus(ZoomBoxEdit(dialog));
  ::SendMessage(ZoomBoxEdit(dialog), EM_SETSEL, 0, -1);
  Type("3");
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "3");
  Focus(QualityText(dialog));
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "1000%");
  EXPECT_EQ(preview->GetZoom(), 10.0);
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, FitShowsItsZoomAndTheOpenListOffersFitAgain)
{
  CJpegOptionsDlg dialog;
  Open(dialog, &photo_);
  CPreviewWnd* preview = dialog.GetPreview();
  ASSERT_NE(preview, nullptr);
  auto* box = static_cast<CComboBox*>(CWnd::FromHandle(Item(dialog, IDC_ZOOM_BOX)));
  RECT client{};
  preview->GetClientRect(&client);
  // The photo is wider for its height than the preview: the widths fit.
  ASSERT_GE(static_cast<double>(photo_.GetWidth()) / photo_.GetHeight(),
            static_cast<double>(client.right) / client.bottom);
  const double fit = static_cast<double>(client.right) / photo_.GetWidth();
  box->SetCurSel(0);
  ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ZOOM_BOX, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(box->m_hWnd));
  Pump();
  EXPECT_DOUBLE_EQ(preview->GetZoom(), fit);
  const std::string fitText(CImageZoomView::FormatZoom(fit));
  CString first;
  box->GetLBText(0, first);
  EXPECT_EQ(std::string(first), fitText);
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), fitText);
  EXPECT_EQ(box->GetCurSel(), 0);

  box->ShowDropDown(TRUE);
  Pump();
  box->GetLBText(0, first);
  EXPECT_EQ(std::string(first), "Fit");
  EXPECT_EQ(box->GetCurSel(), 0);
  box->ShowDropDown(FALSE);
  Pump();
  EXPECT_DOUBLE_EQ(preview->GetZoom(), fit);

  // Another entry, then the list again.
  box->SetCurSel(7);
  ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ZOOM_BOX, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(box->m_hWnd));
  EXPECT_EQ(preview->GetZoom(), 2.0);
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "200%");
  box->ShowDropDown(TRUE);
  box->GetLBText(0, first);
  EXPECT_EQ(std::string(first), "Fit");
  EXPECT_EQ(box->GetCurSel(), 7);
  box->ShowDropDown(FALSE);
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, FitWithoutAPictureDoesNothing)
{
  CJpegOptionsDlg dialog;
  Open(dialog, nullptr);
  CPreviewWnd* preview = dialog.GetPreview();
  ASSERT_NE(preview, nullptr);
  auto* box = static_cast<CComboBox*>(CWnd::FromHandle(Item(dialog, IDC_ZOOM_BOX)));
  box->SetCurSel(0);
  ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ZOOM_BOX, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(box->m_hWnd));
  Pump();
  EXPECT_EQ(preview->GetZoom(), 1.0);
  CString first;
  box->GetLBText(0, first);
  EXPECT_EQ(std::string(first), "Fit");
  // The zoom buttons have nothing to zoom either.
  loop_script::Click(Item(dialog, IDC_JPEG_ZOOM_IN));
  Pump();
  EXPECT_EQ(preview->GetZoom(), 1.0);
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, ZoomButtonsStepAboutTheCentre)
{
  CJpegOptionsDlg dialog;
  Open(dialog, &photo_);
  CPreviewWnd* preview = dialog.GetPreview();
  ASSERT_NE(preview, nullptr);
  RECT client{};
  preview->GetClientRect(&client);
  const POINT centre{client.right / 2, client.bottom / 2};
  preview->ScrollToPosition(POINT{60, 40});
  struct Step {
    int button;
    double zoom;
    const char* text;
  };
  const Step steps[] = {{IDC_JPEG_ZOOM_IN, 1.5, "150%"},
                        {IDC_JPEG_ZOOM_IN, 2.0, "200%"},
                        {IDC_JPEG_ZOOM_OUT, 1.5, "150%"},
                        {IDC_JPEG_ZOOM_OUT, 1.0, "100%"},
                        {IDC_JPEG_ZOOM_OUT, 2.0 / 3.0, "67%"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    const CPoint before = preview->ClientToImage(centre);
    loop_script::Click(Item(dialog, step.button));
    Pump();
    EXPECT_DOUBLE_EQ(preview->GetZoom(), step.zoom);
    EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), step.text);
    const CPoint after = preview->ClientToImage(centre);
    // Where the content is large enough, the same picture point stays in the
    // middle, within the rounding of a pixel.
    if (photo_.GetWidth() * step.zoom > client.right) {
      EXPECT_LE(std::abs(after.x - before.x), 1);
      EXPECT_LE(std::abs(after.y - before.y), 1);
    }
  }
  dialog.DestroyWindow();
}

// --- The run loop -----------------------------------------------------------------------

// The dialog is up and answers while its first picture is made: it shows
// that it is making it, takes a quality typed meanwhile, and starts again
// with it once the run it held is let go.
TEST_F(JpegOptionsTest, TheDialogShowsAndAnswersWhileItsFirstPictureIsMade)
{
  using namespace loop_script;
  using Run = SteppedDialog::Run;
  SteppedDialog dialog;
  dialog.SetSourceImage(&photo_);
  dialog.SetQuality(50);
  dialog.gate.HoldAt(1, 0);
  HWND window = nullptr;
  bool visible = false;
  bool making = false;
  std::string sizeLine;
  bool empty = false;
  std::vector<Run> runsWhileHeld;
  std::string afterLine;
  INT_PTR result = 0;
  {
    LoopScript script({
        [&] { return (window = ActiveDialog(jpeg_options_scene::kCaption)) != nullptr; },
        [&] { return dialog.gate.IsHeld(1, 0); },
        [&] {
          visible = ::IsWindowVisible(window) != FALSE;
          making = dialog.IsProcessing();
          sizeLine = ItemText(window, IDC_JPEG_FILE_SIZE);
          empty = dialog.GetPreview() && !dialog.GetPreview()->GetImage();
          HWND text = ::GetDlgItem(GetDlgItem(window, IDC_JPEG_QUALITY), IDC_JPEG_QUALITY);
          ::SetFocus(text);
          ::SendMessage(text, EM_SETSEL, 0, -1);
          loop_script::Type("3");
          return true;
        },
        [&] {
          if (dialog.GetQuality() != 3)
            return false;
          runsWhileHeld = dialog.runs;
          dialog.gate.Release(1, 0);
          return true;
        },
        [&] {
          if (dialog.IsProcessing())
            return false;
          afterLine = ItemText(window, IDC_JPEG_FILE_SIZE);
          Click(GetDlgItem(window, IDCANCEL));
          return true;
        },
    });
    result = dialog.DoModal();
  }
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(making);
  EXPECT_EQ(sizeLine, "Making the preview...");
  EXPECT_TRUE(empty);
  EXPECT_EQ(runsWhileHeld, (std::vector<Run>{{50, kJpegStandard}}));
  // The held run was cancelled at its next check and made again with the
  // quality typed; only that one was shown.
  EXPECT_EQ(dialog.runs, (std::vector<Run>{{50, kJpegStandard}, {3, kJpegStandard}}));
  EXPECT_EQ(dialog.shown, (std::vector<Run>{{3, kJpegStandard}}));
  EXPECT_EQ(afterLine, SizeLine(EncodeLikeTheDialog(photo_, 3, kJpegStandard).size));
}

TEST_F(JpegOptionsTest, SettingsChangedDuringARunRestartItOnceWithTheNewest)
{
  using Run = SteppedDialog::Run;
  SteppedDialog dialog;
  Open(dialog, &photo_, 100);
  Focus(QualityText(dialog));
  ::SendMessage(QualityText(dialog), EM_SETSEL, 0, -1);
  dialog.gate.HoldAt(2, 1);
  loop_script::Type("2");
  PumpQueue();
  ASSERT_TRUE(dialog.gate.WaitHeld(2, 1));
  // While the run is held: a keystroke and a click on another format.
  loop_script::Type("0");
  ::CheckRadioButton(dialog.m_hWnd, IDC_JPEG_STANDARD, IDC_JPEG_LOSSLESS, IDC_JPEG_PROGRESSIVE);
  ::PostMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_JPEG_PROGRESSIVE, BN_CLICKED),
                reinterpret_cast<LPARAM>(Item(dialog, IDC_JPEG_PROGRESSIVE)));
  PumpQueue();
  EXPECT_EQ(dialog.GetQuality(), 20);
  EXPECT_EQ(dialog.GetFormat(), kJpegProgressive);
  EXPECT_EQ(dialog.runs.size(), 2u) << "nothing queued or started beside the held run";
  dialog.gate.Release(2, 1);
  Pump();
  EXPECT_EQ(dialog.runs, (std::vector<Run>{{100, kJpegStandard}, {2, kJpegStandard}, {20, kJpegProgressive}}));
  EXPECT_EQ(dialog.shown, (std::vector<Run>{{100, kJpegStandard}, {20, kJpegProgressive}}));
  EXPECT_FALSE(dialog.IsProcessing());
  const Encoded expected = EncodeLikeTheDialog(photo_, 20, kJpegProgressive);
  EXPECT_TRUE(SamePixels(dialog.GetDisplayedImage(), expected.picture));
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), SizeLine(expected.size));
  dialog.DestroyWindow();
}

// A setting changed once the run has asked its last question and made its
// picture: the run ends well, and the newer settings still run.
TEST_F(JpegOptionsTest, SettingsChangedAfterTheRunsLastCheckStillRun)
{
  using Run = SteppedDialog::Run;
  SteppedDialog dialog;
  Open(dialog, &photo_, 100);
  Focus(QualityText(dialog));
  ::SendMessage(QualityText(dialog), EM_SETSEL, 0, -1);
  dialog.gate.HoldAt(2, SteppedDialog::kEncoded);
  loop_script::Type("2");
  PumpQueue();
  ASSERT_TRUE(PumpUntilHeld(dialog.gate, 2, SteppedDialog::kEncoded));
  loop_script::Type("0");
  PumpQueue();
  EXPECT_EQ(dialog.GetQuality(), 20);
  dialog.gate.Release(2, SteppedDialog::kEncoded);
  Pump();
  EXPECT_EQ(dialog.runs, (std::vector<Run>{{100, kJpegStandard}, {2, kJpegStandard}, {20, kJpegStandard}}));
  // The picture of the settings left behind is never shown.
  EXPECT_EQ(dialog.shown, (std::vector<Run>{{100, kJpegStandard}, {20, kJpegStandard}}));
  EXPECT_FALSE(dialog.IsProcessing());
  const Encoded expected = EncodeLikeTheDialog(photo_, 20, kJpegStandard);
  EXPECT_TRUE(SamePixels(dialog.GetDisplayedImage(), expected.picture));
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), SizeLine(expected.size));
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, FailedRunsKeepThePictureAndLaterSettingsStillRun)
{
  SteppedDialog dialog;
  Open(dialog, &photo_, 50);
  const Encoded first = EncodeLikeTheDialog(photo_, 50, kJpegStandard);
  ASSERT_TRUE(SamePixels(dialog.GetDisplayedImage(), first.picture));
  const std::string line = ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE);
  dialog.beforeEncode = [](int run) {
    if (run == 2)
      throw CBException(kErrInvalidArgument);
    if (run == 3)
      throw std::bad_alloc();
  };
  Focus(QualityText(dialog));
  ::SendMessage(QualityText(dialog), EM_SETSEL, 0, -1);
  Type("7"); // run 2 fails with 101
  ASSERT_EQ(dialog.runs.size(), 2u);
  EXPECT_FALSE(dialog.IsProcessing());
  EXPECT_TRUE(SamePixels(dialog.GetDisplayedImage(), first.picture));
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), line);
  Type("0"); // run 3 runs out of memory
  ASSERT_EQ(dialog.runs.size(), 3u);
  EXPECT_FALSE(dialog.IsProcessing());
  EXPECT_TRUE(SamePixels(dialog.GetDisplayedImage(), first.picture));
  EXPECT_EQ(dialog.GetPreview()->GetImage(), &dialog.GetDisplayedImage());
  Key(VK_BACK); // run 4, at 7, goes through
  ASSERT_EQ(dialog.runs.size(), 4u);
  EXPECT_EQ(dialog.runs[3].quality, 7);
  const Encoded last = EncodeLikeTheDialog(photo_, 7, kJpegStandard);
  EXPECT_TRUE(SamePixels(dialog.GetDisplayedImage(), last.picture));
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), SizeLine(last.size));
  dialog.DestroyWindow();
}

TEST_F(JpegOptionsTest, QuitDuringARunEndsItAndTheDialogAndReachesTheLoopOutside)
{
  using namespace loop_script;
  SteppedDialog dialog;
  dialog.SetSourceImage(&photo_);
  dialog.SetQuality(50);
  dialog.gate.HoldAt(2, 1, true);
  HWND window = nullptr;
  INT_PTR result = 0;
  {
    LoopScript script({
        [&] { return (window = ActiveDialog(jpeg_options_scene::kCaption)) != nullptr; },
        [&] { return !dialog.IsProcessing(); },
        [&] {
          HWND text = ::GetDlgItem(GetDlgItem(window, IDC_JPEG_QUALITY), IDC_JPEG_QUALITY);
          ::SetFocus(text);
          ::SendMessage(text, EM_SETSEL, 0, -1);
          loop_script::Type("8");
          return true;
        },
        [&] {
          if (!dialog.gate.IsHeld(2, 1))
            return false;
          ::PostQuitMessage(7);
          return true;
        },
        [] { return false; }, // the quit ends the loop before this gives up
    });
    result = dialog.DoModal();
  }
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(dialog.IsProcessing());
  ASSERT_EQ(dialog.runs.size(), 2u);
  EXPECT_EQ(dialog.runs[1].quality, 8);
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(JpegOptionsTest, OkOrEscDuringARunEndsItWithoutARestart)
{
  using namespace loop_script;
  using Run = SteppedDialog::Run;
  struct Case {
    const char* name;
    INT_PTR result;
  };
  for (const Case& c : {Case{"OK", IDOK}, Case{"Esc", IDCANCEL}}) {
    SCOPED_TRACE(c.name);
    SteppedDialog dialog;
    dialog.SetSourceImage(&photo_);
    dialog.SetQuality(50);
    dialog.gate.HoldAt(2, 1, true);
    HWND window = nullptr;
    INT_PTR result = 0;
    {
      LoopScript script({
          [&] { return (window = ActiveDialog(jpeg_options_scene::kCaption)) != nullptr; },
          [&] { return !dialog.IsProcessing(); },
          [&] {
            HWND text = ::GetDlgItem(GetDlgItem(window, IDC_JPEG_QUALITY), IDC_JPEG_QUALITY);
            ::SetFocus(text);
            ::SendMessage(text, EM_SETSEL, 0, -1);
            loop_script::Type("8");
            return true;
          },
          [&] {
            if (!dialog.gate.IsHeld(2, 1))
              return false;
            if (c.result == IDOK)
              Click(GetDlgItem(window, IDOK));
            else
              loop_script::Key(VK_ESCAPE);
            // A keystroke behind it would ask for another run.
            loop_script::Type("9");
            return true;
          },
          [] { return false; },
      });
      result = dialog.DoModal();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog.GetQuality(), 8);
    ASSERT_EQ(dialog.runs.size(), 2u);
    // Nothing of the ended run was shown.
    EXPECT_EQ(dialog.shown, (std::vector<Run>{{50, kJpegStandard}}));
    EXPECT_FALSE(dialog.IsProcessing());
    PumpQueue();
  }
}

// The bar over the preview, and the size line saying the picture is being
// made, come once the run is projected past half a second and go with its
// end. The run is held at each step while the test moves the clock on.
TEST_F(JpegOptionsTest, ARunProjectedPastHalfASecondShowsTheBarUntilItEnds)
{
  SteppedDialog dialog;
  Open(dialog, &photo_, 50);
  CPreviewWnd* preview = dialog.GetPreview();
  ASSERT_NE(preview, nullptr);
  for (int step = 0; step < dialog.steps; ++step)
    dialog.gate.HoldAt(2, step);
  // Long after the dialog was made: a projection from then would show the
  // bar at once.
  AdvanceTestClock(10000);
  Focus(QualityText(dialog));
  ::SendMessage(QualityText(dialog), EM_SETSEL, 0, -1);
  const std::string before = ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE);
  loop_script::Type("6");
  std::vector<bool> shown;
  std::vector<std::string> lines;
  for (int step = 0; step < dialog.steps; ++step) {
    PumpQueue();
    ASSERT_TRUE(dialog.gate.WaitHeld(2, step));
    // The step before has reported by now.
    PumpQueue();
    shown.push_back(preview->IsProgressShown());
    lines.push_back(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE));
    // 5 % after 20 ms projects 400 ms; 10 % after 60 ms projects 600 ms.
    AdvanceTestClock(step == 0 ? 20 : 40);
    dialog.gate.Release(2, step);
  }
  Pump();
  ASSERT_EQ(dialog.runs.size(), 2u);
  EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true}));
  const std::string making = "Making the preview...";
  EXPECT_EQ(lines, (std::vector<std::string>{before, before, making, making}));
  EXPECT_FALSE(preview->IsProgressShown());
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), SizeLine(EncodeLikeTheDialog(photo_, 6, 0).size));
  dialog.DestroyWindow();
}

// Once the window is gone, nothing of what the runs made is held: not the
// picture shown, nor its memory kept for reuse. The picture is over a
// megabyte, as kept blocks are.
TEST_F(JpegOptionsTest, EndingTheDialogLetsGoOfItsPicture)
{
  Image photo = jpeg_options_scene::MakePhoto(800, 600);
  ReleaseSpareGlobalMemory();
  {
    CJpegOptionsDlg dialog;
    Open(dialog, &photo);
    ASSERT_TRUE(dialog.GetDisplayedImage().HasPixels());
    dialog.DestroyWindow();
    tOpen = nullptr;
  }
  EXPECT_EQ(SpareGlobalMemorySize(), 0u);

  CJpegOptionsDlg dialog;
  Open(dialog, &photo);
  ASSERT_TRUE(dialog.GetDisplayedImage().HasPixels());
  Image probe(dialog.GetDisplayedImage());
  ASSERT_TRUE(probe.SharesPixels());
  dialog.DestroyWindow();
  tOpen = nullptr;
  EXPECT_FALSE(dialog.GetDisplayedImage().HasPixels());
  EXPECT_FALSE(probe.SharesPixels()) << "the dialog still holds the picture";
}

// A run for a newer setting lets the picture shown go before it makes its
// own, the source standing in meanwhile: the dialog never holds two
// pictures as large as the source. A failure before that point keeps the
// picture; one after it leaves the source shown.
TEST_F(JpegOptionsTest, TheShownPictureGivesWayBeforeTheNextIsMade)
{
  Image photo = jpeg_options_scene::MakePhoto(800, 600);
  const std::size_t pictureBytes = 800 * 600 * 3;
  SteppedDialog dialog;
  Open(dialog, &photo, 50);
  ASSERT_TRUE(dialog.GetDisplayedImage().HasPixels());
  const std::size_t oneShown = GlobalMemoryInUse();
  Focus(QualityText(dialog));
  ::SendMessage(QualityText(dialog), EM_SETSEL, 0, -1);
  dialog.gate.HoldAt(2, 0);
  dialog.gate.HoldAt(2, SteppedDialog::kEncoded);
  loop_script::Type("4");
  PumpQueue();
  ASSERT_TRUE(dialog.gate.WaitHeld(2, 0));
  // Encoding, the picture is still shown.
  EXPECT_EQ(dialog.GetPreview()->GetImage(), &dialog.GetDisplayedImage());
  EXPECT_TRUE(dialog.GetDisplayedImage().HasPixels());
  dialog.gate.Release(2, 0);
  ASSERT_TRUE(PumpUntilHeld(dialog.gate, 2, SteppedDialog::kEncoded));
  PumpQueue();
  // The new picture is made; the one shown before is gone.
  EXPECT_LT(GlobalMemoryInUse(), oneShown + pictureBytes / 2);
  EXPECT_EQ(dialog.GetPreview()->GetImage(), &photo);
  dialog.gate.Release(2, SteppedDialog::kEncoded);
  Pump();
  const Encoded expected = EncodeLikeTheDialog(photo, 4, kJpegStandard);
  EXPECT_TRUE(SamePixels(dialog.GetDisplayedImage(), expected.picture));
  EXPECT_EQ(dialog.GetPreview()->GetImage(), &dialog.GetDisplayedImage());
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), SizeLine(expected.size));

  // A decode that fails once the picture gave way leaves the source shown.
  dialog.failDecode = true;
  Type("5");
  ASSERT_EQ(dialog.runs.size(), 3u);
  EXPECT_FALSE(dialog.IsProcessing());
  EXPECT_FALSE(dialog.GetDisplayedImage().HasPixels());
  EXPECT_EQ(dialog.GetPreview()->GetImage(), &photo);
  dialog.DestroyWindow();
}

// The base dialog processes nothing: its run leaves the preview empty.
TEST_F(JpegOptionsTest, TheBaseDialogsRunShowsNothing)
{
  CPreviewDlg dialog(IDD_JPEG_OPTIONS, IDC_JPEG_PREVIEW, IDC_JPEG_ZOOM_TEXT, IDC_JPEG_ZOOM_IN, IDC_JPEG_ZOOM_OUT,
                     IDC_ZOOM_BOX);
  dialog.SetSourceImage(&photo_);
  ASSERT_TRUE(dialog.Create(IDD_JPEG_OPTIONS));
  EXPECT_TRUE(jpeg_options_scene::Settle(dialog));
  EXPECT_TRUE(dialog.RequestProcessing());
  EXPECT_TRUE(jpeg_options_scene::Settle(dialog));
  EXPECT_FALSE(dialog.GetDisplayedImage().HasPixels());
  ASSERT_NE(dialog.GetPreview(), nullptr);
  EXPECT_EQ(dialog.GetPreview()->GetImage(), nullptr);
  EXPECT_EQ(ItemText(dialog.m_hWnd, IDC_ZOOM_BOX), "100%");
  dialog.DestroyWindow();
}

// --- Bad input ----------------------------------------------------------------------------

TEST_F(JpegOptionsTest, SourcesOfEveryPixelFormatAndShapeShowOrShowNothing)
{
  const RGBQUAD palette[4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 255, 128}, {0, 255, 0, 0}};
  struct Shape {
    int width;
    int height;
  };
  for (std::int32_t format = PixelFormat::Grey8; format <= PixelFormat::IndexedAlpha16; ++format) {
    for (const Shape shape : {Shape{1, 1}, Shape{1, 10000}, Shape{10000, 1}, Shape{37, 23}}) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", " << shape.width << " x " << shape.height);
      Image source;
      const Color fill(RGB(200, 120, 40));
      if (source.Create(shape.width, shape.height, format, &fill, palette, 4).GetCode() != 0)
        continue;
      SteppedDialog dialog;
      Open(dialog, &source, 30);
      const Image& shown = dialog.GetDisplayedImage();
      if (shown.HasPixels()) {
        EXPECT_EQ(shown.GetWidth(), shape.width);
        EXPECT_EQ(shown.GetHeight(), shape.height);
        EXPECT_EQ(dialog.GetPreview()->GetImage(), &shown);
      }
      // Painted at several zooms, fitted, and the format changed.
      CPreviewWnd* preview = dialog.GetPreview();
      ASSERT_NE(preview, nullptr);
      for (double zoom : {1.0, 10.0, 0.1}) {
        preview->SetZoom(zoom, CImageZoomView::kAnchorCenter);
        preview->UpdateWindow();
      }
      auto* box = static_cast<CComboBox*>(CWnd::FromHandle(Item(dialog, IDC_ZOOM_BOX)));
      box->SetCurSel(0);
      ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ZOOM_BOX, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(box->m_hWnd));
      preview->UpdateWindow();
      ChooseFormat(dialog, IDC_JPEG_PROGRESSIVE);
      preview->UpdateWindow();
      EXPECT_FALSE(dialog.IsProcessing());
      dialog.DestroyWindow();
    }
  }
}

} // namespace
