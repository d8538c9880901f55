// The option pages' test bench, without the main dialog: the program's one
// model over a settings store and a program folder of the tests' own (with
// generated "Textures" and "Masks" folders), a counting style observer that
// stands in for the preview, a dialog whose placeholder 1009 (the main
// dialog's 205 x 144 dialog units) takes a COptionsSheet, a Wizard97 sheet
// for wizard pages with side pictures, and injected input.
//
// The pages reach the model through GetApplicationModel, which is built once
// per process: every test calls OptionPagesTest's SetUp (or Model()) before
// it makes a page, and starts from every parameter and setting at its
// default.
#pragma once

#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include "commands/GenericParameter.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "platform/afx/PropertySheet.h"
#include "platform/base/Clock.h"
#include "platform/base/ResourceModule.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/User.h"
#include "ui/OptionsPage.h"
#include "ui/toolkit/NumericEdit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

const ResourceModule& OptionPagesTestResources();

namespace option_pages_test {

// Resources of OptionPagesResources.rc.
constexpr UINT kTestDialog = 9500;
constexpr int kStyleNameEdit = 9501;
constexpr int kPlaceholder = 1009;
constexpr UINT kSidePicturePage = 9510;
constexpr int kSidePageCheckBox = 9511;
constexpr UINT kNoPicturePage = 9520;
constexpr UINT kWizardCaption = 9590;
constexpr UINT kFirstHeader = 9591;
constexpr UINT kFirstSubTitle = 9592;
constexpr UINT kSecondHeader = 9593;
constexpr UINT kSecondSubTitle = 9594;
// 173 x 312, opaque but for a transparent window; the opaque rows run from
// deep to pale blue (TestSidePictureColour).
constexpr UINT kTestSidePicture = 9580;
constexpr UINT kTruncatedPicture = 9581;
constexpr UINT kCorruptPicture = 9582;
constexpr int kPictureWidth = 173;
constexpr int kPictureHeight = 312;
constexpr RECT kPictureHole{40, 120, 130, 180};

inline COLORREF TestSidePictureColour(int row)
{
  const int t = row * 255 / (kPictureHeight - 1);
  return RGB(40 + 130 * t / 255, 90 + 115 * t / 255, 160 + 75 * t / 255);
}

// The settings store and program folder of the whole test program, made
// before the model and so ended after it (its settings are written into the
// store at exit). The program folder holds six textures and six masks.
class PagesEnvironment {
public:
  PagesEnvironment()
  {
    // What the application's start-up does before the model exists; the
    // side pictures blend through the library's tables.
    EXPECT_EQ(InitImagingLibrary(), 0);
    RegisterResourceModule(OptionPagesTestResources());
    const std::string program = model_.ProgramFolder();
    std::filesystem::create_directories(program + "/Textures");
    std::filesystem::create_directories(program + "/Masks");
    for (int i = 0; i < 6; ++i) {
      model_test::WritePng(program + "/Textures/texture" + std::to_string(i) + ".png", 64 + 16 * i, 64, false);
      model_test::WriteJpeg(program + "/Masks/mask" + std::to_string(i) + ".jpg", 96, 64 + 8 * i);
    }
  }
  std::string ProgramFolder() const { return model_.ProgramFolder(); }
  // Points the program back at this folder: another test's own model
  // environment, made and ended since, leaves it pointing nowhere.
  void Reclaim() { SetModuleFilePathForTesting(ProgramFolder() + "/quillix"); }

private:
  model_test::ModelEnvironment model_;
};

inline PagesEnvironment& Environment()
{
  static PagesEnvironment environment;
  return environment;
}

// The program's model, over the tests' environment.
inline ApplicationModel& Model()
{
  Environment();
  return *GetApplicationModel();
}

inline ParameterSet& SetOf(const std::string& command)
{
  return Model().GetCommandParameters(command);
}
inline ParameterSet& Settings()
{
  return Model().GetApplicationSettings();
}

// Typed access for the tests.
inline int IntOf(ParameterSet& set, int index)
{
  int value = 0;
  set.At(index)->GetInt(&value);
  return value;
}
inline bool BoolOf(ParameterSet& set, int index)
{
  bool value = false;
  set.At(index)->GetBool(&value);
  return value;
}
inline COLORREF ColorOf(ParameterSet& set, int index)
{
  COLORREF value = 0;
  set.At(index)->GetColor(&value);
  return value;
}
inline std::string StringOf(ParameterSet& set, int index)
{
  std::string value;
  set.At(index)->GetString(value);
  return value;
}

// Every value of a set as preset text, to tell which parameters a change
// touched.
inline std::vector<std::string> ValuesOf(const ParameterSet& set)
{
  std::vector<std::string> values;
  for (int index = 0; index < 64; ++index) {
    const CGenericParameter* parameter = set.At(index);
    if (!parameter)
      continue;
    std::string text;
    if (parameter->GetKind() == 2) {
      COLORREF colour = 0;
      parameter->GetColor(&colour);
      text = std::to_string(colour);
    } else {
      parameter->GetString(text);
      int number = 0;
      if (text.empty()) {
        parameter->GetInt(&number);
        text = "#" + std::to_string(number);
      }
    }
    values.push_back(parameter->GetName() + "=" + text);
  }
  return values;
}

// Indices of the parameters whose values differ between two ValuesOf.
inline std::vector<int> ChangedBetween(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
  std::vector<int> changed;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i] != after[i])
      changed.push_back(static_cast<int>(i));
  return changed;
}

// Every set of the style and both settings sets back at their defaults.
inline void ResetModel()
{
  ApplicationModel& model = Model();
  for (auto& entry : model.GetStyle().GetSets())
    entry.second.ResetToDefaults(false);
  model.GetApplicationSettings().ResetToDefaults(false);
  model.GetWebGallerySettings().ResetToDefaults(false);
}

// Stands in for the preview: counts what it is told, attached for its life.
class CountingObserver : public StyleObserver {
public:
  CountingObserver() { Model().GetStyle().Attach(this); }
  ~CountingObserver() override { Model().GetStyle().Detach(this); }
  CountingObserver(const CountingObserver&) = delete;
  CountingObserver& operator=(const CountingObserver&) = delete;

  int OnStyleChanged() override
  {
    ++count;
    if (onChanged)
      onChanged();
    return 0;
  }
  // The count so far, then zero.
  int Take() { return std::exchange(count, 0); }

  int count = 0;
  std::function<void()> onChanged;
};

// Tells every observer but `sender` of a change made "elsewhere", outside
// any numeric edit's notification.
inline void Announce(StyleObserver* sender = nullptr)
{
  Model().GetStyle().NotifyStyleChanged(sender);
}

// --- Input ---

inline void Pump()
{
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
}

inline POINT CentreOf(HWND window)
{
  RECT r{};
  ::GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A left click at the screen point, handled, with the pointer moved away
// and time enough after it that the next press is no double click.
inline void ClickAt(POINT screen)
{
  win::InjectMouseMove(screen);
  Pump();
  win::InjectMouseButton(win::MouseButton::Left, true);
  Pump();
  win::InjectMouseButton(win::MouseButton::Left, false);
  Pump();
  win::InjectMouseMove({5000, 5000});
  Pump();
  AdvanceTestClock(1000);
  Pump();
}

// A click on a control (check box, button, radio button).
inline void Click(HWND control)
{
  ClickAt(CentreOf(control));
}

inline void Key(WORD key, std::initializer_list<WORD> held = {}, std::string_view text = {})
{
  win_test::QueueKeyStroke(key, held, text);
  Pump();
}

// The edit inside a numeric edit (it carries the composite's id).
inline HWND InnerEdit(const CNumericEdit& edit)
{
  return ::GetDlgItem(edit.m_hWnd, ::GetDlgCtrlID(edit.m_hWnd));
}

// Gives the numeric edit's field the focus with all its text selected, then
// types `text` one key per character, as a user replacing the value.
inline void TypeInto(const CNumericEdit& edit, std::string_view text)
{
  HWND field = InnerEdit(edit);
  ::SetFocus(field);
  ::SendMessage(field, EM_SETSEL, 0, -1);
  Pump();
  for (char c : text) {
    const WORD key = (c >= '0' && c <= '9') ? static_cast<WORD>(c) : WORD{0xBD};
    Key(key, {}, std::string_view(&c, 1));
  }
}

// Moves a drop list's selection by `steps` with the arrow keys, one
// selection change each.
inline void StepList(HWND combo, int steps)
{
  ::SetFocus(combo);
  Pump();
  for (; steps > 0; --steps)
    Key(VK_DOWN);
  for (; steps < 0; ++steps)
    Key(VK_UP);
}

inline std::string TextOf(HWND window)
{
  std::string text(static_cast<std::size_t>(::GetWindowTextLength(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(::GetWindowText(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline bool IsChecked(HWND button)
{
  return ::SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The rectangle of a window in the client coordinates of another.
inline RECT RectIn(HWND parent, HWND window)
{
  RECT r{};
  ::GetWindowRect(window, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ::ScreenToClient(parent, &corners[0]);
  ::ScreenToClient(parent, &corners[1]);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// --- The options sheet in a dialog ---

// A modeless dialog (template 9500) whose placeholder 1009 takes the sheet
// with the given pages, the page `startPage` active. The pages outlive the
// sheet.
class COptionsTestDialog : public CDialog {
public:
  COptionsTestDialog() : CDialog(kTestDialog) {}

  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    for (auto& page : pages)
      sheet.AddPage(page.get());
    sheet.SetActivePage(startPage);
    made = sheet.CreateOverPlaceholder(kPlaceholder, this);
    return TRUE;
  }

  template <class Page> Page& PageOf()
  {
    for (auto& page : pages)
      if (auto* p = dynamic_cast<Page*>(page.get()))
        return *p;
    throw std::logic_error("no such page");
  }

  std::vector<std::unique_ptr<CPropertyPage>> pages;
  int startPage = 0;
  BOOL made = FALSE;
  COptionsSheet sheet;
};

// Makes the dialog at (40, 40), shown, with the pages `make` gives.
inline std::unique_ptr<COptionsTestDialog> ShowOptionsDialog(std::vector<std::unique_ptr<CPropertyPage>> pages,
                                                             int startPage = 0)
{
  auto dialog = std::make_unique<COptionsTestDialog>();
  dialog->pages = std::move(pages);
  dialog->startPage = startPage;
  if (!dialog->Create(kTestDialog) || !dialog->made)
    return nullptr;
  dialog->SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dialog->ShowWindow(SW_SHOW);
  Pump();
  return dialog;
}

// --- A Wizard97 sheet for wizard pages ---

// Runs the given pages as a wizard; `look` runs once the first page is up
// (after its own wizard buttons), then the wizard ends with Cancel.
class CTestWizard : public CPropertySheetEx {
public:
  CTestWizard(std::vector<CPropertyPage*> pages, std::function<void(CPropertySheet&)> look)
      : CPropertySheetEx(kWizardCaption), look_(std::move(look))
  {
    m_psh.dwFlags |= PSH_WIZARD97;
    for (CPropertyPage* page : pages)
      AddPage(page);
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CPropertySheetEx::ClassMessageMap(), {MessageEntry(WM_USER + 7, &CTestWizard::OnLook)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    const BOOL answer = CPropertySheetEx::OnInitDialog();
    PostMessage(WM_USER + 7);
    return answer;
  }

private:
  LRESULT OnLook(WPARAM, LPARAM)
  {
    Pump();
    if (look_)
      look_(*this);
    EndDialog(IDCANCEL);
    return 0;
  }

  std::function<void(CPropertySheet&)> look_;
};

// --- Pictures ---

// A window's picture read in client coordinates of one of its windows.
class PictureReader {
public:
  PictureReader(const win::Picture& picture, HWND top) : picture_(picture)
  {
    RECT r{};
    ::GetWindowRect(top, &r);
    origin_ = {r.left, r.top};
  }
  COLORREF At(HWND window, int x, int y) const
  {
    POINT p{x, y};
    ::ClientToScreen(window, &p);
    const int px = p.x - origin_.x;
    const int py = p.y - origin_.y;
    if (px < 0 || py < 0 || px >= picture_.width || py >= picture_.height)
      return 0xFFFFFFFF;
    const std::uint32_t word = picture_.pixels[static_cast<std::size_t>(py) * picture_.width + px];
    return RGB((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
  }
  // Whether anything in the rectangle (client coordinates of `window`)
  // differs from `colour`.
  bool Marked(HWND window, const RECT& r, COLORREF colour) const
  {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(window, x, y) != colour)
          return true;
    return false;
  }

private:
  const win::Picture& picture_;
  POINT origin_{};
};

// The fixture every option page test starts from: the environment made, the
// model's values at their defaults, no input held, and no page left
// observing the style.
class OptionPagesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Model();
    Environment().Reclaim();
    ResetModel();
    win_test::ResetInput();
    observersBefore_ = Model().GetStyle().GetObservers().size();
  }
  void TearDown() override
  {
    win::InjectMouseButton(win::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(Model().GetStyle().GetObservers().size(), observersBefore_) << "a page still observes the style";
  }

private:
  std::size_t observersBefore_ = 0;
};

} // namespace option_pages_test
