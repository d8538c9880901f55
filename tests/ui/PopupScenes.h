// What the popup and chooser tests, their look and their X server twin
// share: an owner dialog with an anchor button that records what the popups
// tell it, the texture chooser's test bar (numeric edits and "Done", doing
// with the chooser what the frame page does), and the three popups of
// look/thumbnail-popups.png, each opened next to its anchor button.
#pragma once

#include "TestThumbnailList.h"

#include "platform/afx/Dialog.h"
#include "platform/afx/MessageMap.h"
#include "platform/base/ResourceModule.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"
#include "ui/ThumbnailChooserWnd.h"
#include "ui/ThumbnailPopup.h"
#include "ui/ThumbnailView.h"
#include "ui/toolkit/NeTrackPopup.h"
#include "ui/toolkit/NumericEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace popup_scene {

constexpr UINT kViewId = 888;
constexpr UINT kAnchorId = 1051;
constexpr UINT kBarId = 112;
constexpr UINT kDoneId = 1005;
// The bar's numeric edits, over placeholders of these ids.
constexpr UINT kFirstEditId = 1200;
constexpr int kEditCount = 3;

// Pumps this thread's messages as the framework's loops do.
inline int Pump()
{
  int count = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return count;
}

// --- The owner -------------------------------------------------------------------

inline const DialogItemTemplate kOwnerItems[] = {
    {"Button", "Pick Up a Style...", static_cast<int>(kAnchorId), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
     8, 8, 80, 14},
};
inline const DialogTemplate kOwnerTemplate{0,         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                                           0,         0,
                                           0,         180,
                                           40,        "Owner",
                                           8,         FW_NORMAL,
                                           0,         0,
                                           "MS Shell Dlg", kOwnerItems,
                                           std::size(kOwnerItems)};

struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // TVM_ENDPOPUP: whether the window named in wParam (a chooser) or the
  // popup's frame still stood when the owner handled it.
  bool windowStood;
  // TVM_POPUPDESTROYING and the chooser's TVM_ENDPOPUP: the window
  // rectangle as the owner could read it.
  RECT rect;
};

// The window that opens the popups: it records what they tell it.
class OwnerDialog : public CDialog {
public:
  OwnerDialog() { m_lpDialogTemplate = &kOwnerTemplate; }

  // Makes the dialog at (x, y) on the screen and shows it.
  void Open(int x, int y)
  {
    CreateIndirect(&kOwnerTemplate);
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(SW_SHOW);
    Pump();
  }
  // The anchor button's screen rectangle, widened as the pages widen it.
  RECT Anchor(int inflate = 0) const
  {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, static_cast<int>(kAnchorId)), &r);
    r = RECT{r.left - inflate, r.top - inflate, r.right + inflate, r.bottom + inflate};
    return r;
  }
  std::vector<Heard> Of(UINT message) const
  {
    std::vector<Heard> of;
    for (const Heard& h : heard)
      if (h.message == message)
        of.push_back(h);
    return of;
  }

  std::vector<Heard> heard;
  // The frame of the popup under test, to tell whether it stood.
  HWND popupFrame = nullptr;
  std::function<void(const Heard&)> onHeard;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CDialog::ClassMessageMap(),
        {
            RegisteredMessageEntry(TVM_ENDPOPUP, &OwnerDialog::OnEndPopup),
            RegisteredMessageEntry(TVM_POPUPDESTROYING, &OwnerDialog::OnPopupDestroying),
            RegisteredMessageEntry(TVM_SELCHANGE, &OwnerDialog::OnSelChange),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  LRESULT Record(UINT message, WPARAM wParam, LPARAM lParam, HWND window)
  {
    Heard h{message, wParam, lParam, window && ::IsWindow(window), RECT{}};
    if (h.windowStood)
      ::GetWindowRect(window, &h.rect);
    heard.push_back(h);
    if (onHeard)
      onHeard(heard.back());
    return 0;
  }
  LRESULT OnEndPopup(WPARAM wParam, LPARAM lParam)
  {
    // A chooser names its window; a popup only itself, which nobody may
    // reach: its frame is what the test watches.
    HWND window = lParam == -1 && ::IsWindow(reinterpret_cast<HWND>(wParam)) ? reinterpret_cast<HWND>(wParam)
                                                                              : popupFrame;
    return Record(TVM_ENDPOPUP, wParam, lParam, window);
  }
  LRESULT OnPopupDestroying(WPARAM wParam, LPARAM lParam)
  {
    return Record(TVM_POPUPDESTROYING, wParam, lParam, reinterpret_cast<HWND>(wParam));
  }
  LRESULT OnSelChange(WPARAM wParam, LPARAM lParam) { return Record(TVM_SELCHANGE, wParam, lParam, nullptr); }
};

// --- The chooser's bar -----------------------------------------------------------

// Placeholders for the numeric edits and the "Done" button, in the manner of
// the texture properties.
inline const DialogItemTemplate kBarItems[] = {
    {"Static", "Angle", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 6, 8, 30, 8},
    {"Static", "", static_cast<int>(kFirstEditId), WS_CHILD, 0, 38, 6, 40, 12},
    {"Static", "Scale", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 86, 8, 30, 8},
    {"Static", "", static_cast<int>(kFirstEditId + 1), WS_CHILD, 0, 118, 6, 40, 12},
    {"Static", "Opacity", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 6, 24, 30, 8},
    {"Static", "", static_cast<int>(kFirstEditId + 2), WS_CHILD, 0, 38, 22, 40, 12},
    {"Button", "Done", static_cast<int>(kDoneId), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 118, 22, 40,
     14},
};
inline const DialogTemplate kBarTemplate{kBarId,       WS_CHILD | DS_CONTROL | DS_SETFONT,
                                         WS_EX_CONTROLPARENT, 0,
                                         0,            166,
                                         42,           "",
                                         8,            FW_NORMAL,
                                         0,            0,
                                         "MS Shell Dlg", kBarItems,
                                         std::size(kBarItems)};

// Counts the bars alive, so tests see each deleted once.
inline int& LiveBars()
{
  static int live = 0;
  return live;
}

// What every test bar heard, kept past the bars themselves (the chooser
// deletes its bar as it goes).
inline std::vector<Heard>& BarsHeard()
{
  static std::vector<Heard> heard;
  return heard;
}

// What the texture properties do with the chooser: the relayed selection
// is recorded, and "Done" and a double click destroy the chooser's window.
class TestBar : public CDialog {
public:
  TestBar() : values_{45, 100, 80}
  {
    m_lpDialogTemplate = &kBarTemplate;
    ++LiveBars();
  }
  ~TestBar() override { --LiveBars(); }

  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    for (int i = 0; i < kEditCount; ++i)
      edits_[i].CreateOverPlaceholder(kFirstEditId + static_cast<UINT>(i), this, 0, 500, values_[i]);
    return TRUE;
  }

  CNumericEdit& Edit(int i) { return edits_[i]; }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CDialog::ClassMessageMap(),
        {
            RegisteredMessageEntry(TVM_SELCHANGE, &TestBar::OnSelChange),
            RegisteredMessageEntry(TVM_SELDBLCLK, &TestBar::OnSelDblClk),
            BnClickedEntry(kDoneId, &TestBar::OnDone),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  LRESULT OnSelChange(WPARAM wParam, LPARAM lParam)
  {
    BarsHeard().push_back({TVM_SELCHANGE, wParam, lParam, true, RECT{}});
    return 0;
  }
  LRESULT OnSelDblClk(WPARAM wParam, LPARAM lParam)
  {
    BarsHeard().push_back({TVM_SELDBLCLK, wParam, lParam, true, RECT{}});
    ::DestroyWindow(::GetParent(m_hWnd));
    return 0;
  }
  void OnDone() { ::DestroyWindow(::GetParent(m_hWnd)); }

  int values_[kEditCount];
  CNumericEdit edits_[kEditCount];
};

// --- Geometry ----------------------------------------------------------------------

// The middle of item i's cell on the screen.
inline POINT CellPoint(CThumbnailView& view, int i)
{
  CRect cell = view.GetCellRect(i);
  const CPoint scroll = view.GetScrollPosition();
  POINT p{(cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y};
  ::ClientToScreen(view.m_hWnd, &p);
  return p;
}

inline void Click(POINT at, bool twice = false)
{
  win::InjectMouseMove(at);
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
  if (twice) {
    win::InjectMouseButton(win::MouseButton::Left, true);
    win::InjectMouseButton(win::MouseButton::Left, false);
  }
  Pump();
}

inline RECT Union(const RECT& a, const RECT& b)
{
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// --- The look ---------------------------------------------------------------------

// Masks as the mask folder holds them: grey pictures, white where the frame
// shows. Shapes by index: an oval, a rounded window, a diamond, soft bars.
class MaskList : public ui_test::TestThumbnailList {
public:
  explicit MaskList(int count) : TestThumbnailList(count, SIZE{80, 60})
  {
    static const char* const kNames[] = {"Oval.png", "Window.png", "Diamond.png", "Bars.png"};
    for (int i = 0; i < count; ++i) {
      items[static_cast<std::size_t>(i)].caption = kNames[i % 4];
      auto mask = std::make_unique<Image>();
      mask->CreateGrey8(80, 60, nullptr).GetCode();
      for (int y = 0; y < 60; ++y) {
        std::uint8_t* row = nullptr;
        mask->GetRow(&row, y).GetCode();
        for (int x = 0; x < 80; ++x) {
          const double u = (x - 39.5) / 40.0;
          const double v = (y - 29.5) / 30.0;
          double value = 0;
          switch (i % 4) {
          case 0:
            value = (1.0 - (u * u + v * v)) * 6.0;
            break;
          case 1:
            value = (0.8 - std::max(std::abs(u), std::abs(v))) * 12.0;
            break;
          case 2:
            value = (0.9 - std::abs(u) - std::abs(v)) * 8.0;
            break;
          default:
            value = 0.5 + 0.5 * std::sin(x * 0.35);
            break;
          }
          row[x] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 1.0) * 255.0);
        }
      }
      masks_.push_back(std::move(mask));
    }
  }
  Image* GetImage(int i) override
  {
    return i >= 0 && i < static_cast<int>(masks_.size()) ? masks_[static_cast<std::size_t>(i)].get() : nullptr;
  }

private:
  std::vector<std::unique_ptr<Image>> masks_;
};

// Presets as the style popup names them, with result sizes.
inline void NamePresets(ui_test::TestThumbnailList& list)
{
  static const char* const kNames[] = {"Soft Frame.qxst",         "BW.qxst",
                                       "Sepia Postcard Border with Drop Shadow.qxst",
                                       "Web 800.qxst",           "Polaroid.qxst"};
  for (std::size_t i = 0; i < list.items.size(); ++i)
    list.items[i].caption = kNames[i % std::size(kNames)];
}

enum LookPopup { kStylePopup, kMaskPopup, kTextureChooser, kLookPopupCount };

// The three popups, one after the other, each opened next to the anchor
// button of its owner and handed with the screen area to show (the owner
// and the popup) to `shot`.
struct LookScene {
  std::function<void()> settle = [] { Pump(); };

  void Play(const std::function<void(LookPopup, const RECT& area)>& shot)
  {
    for (int p = 0; p < kLookPopupCount; ++p) {
      const auto which = static_cast<LookPopup>(p);
      OwnerDialog owner;
      owner.Open(40, 40);
      static const char* const kCaptions[kLookPopupCount][2] = {
          {"Quillix", "Pick Up a Style..."}, {"Mask", "Load"}, {"Frame", "Settings..."}};
      owner.SetWindowText(kCaptions[which][0]);
      owner.SetDlgItemText(static_cast<int>(kAnchorId), kCaptions[which][1]);
      settle();
      RECT popupRect{};
      if (which == kStylePopup || which == kMaskPopup) {
        std::unique_ptr<ui_test::TestThumbnailList> list;
        if (which == kStylePopup) {
          list = std::make_unique<ui_test::TestThumbnailList>(5, SIZE{120, 120});
          NamePresets(*list);
        } else {
          list = std::make_unique<MaskList>(6);
        }
        list->canReorder = false;
        CThumbnailPopup* popup =
            CThumbnailPopup::Create(which == kStylePopup ? "Pick Up a Style" : "Pick Up a Mask", &owner, list.get(),
                                    kViewId, owner.Anchor(), RECT{}, false);
        if (!popup)
          continue;
        popup->MultiSelect = false;
        if (which == kStylePopup) {
          popup->ShowTexts = true;
          popup->UpdateCellSize();
        } else {
          popup->NormalFillColor = 0;
          popup->SelectedFillColor = 0x804040;
          popup->TintSelection = true;
        }
        popup->SelectItem(which == kStylePopup ? 2 : 1);
        popup->Show();
        settle();
        const HWND frame = popup->GetFrame().m_hWnd;
        ::GetWindowRect(frame, &popupRect);
        shot(which, Area(owner, popupRect));
        ::SendMessage(popup->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        settle();
      } else {
        ui_test::TestThumbnailList list(10, SIZE{80, 60});
        list.canReorder = false;
        CThumbnailChooserWnd chooser;
        chooser.SetOwner(&owner);
        chooser.SetBar(new TestBar, kBarId);
        RECT anchor = owner.Anchor(5);
        if (!chooser.Create("Pick Up a Texture", &owner, &list, kViewId, anchor, RECT{}, false))
          continue;
        CThumbnailView& view = *chooser.GetView();
        view.NormalFillColor = GetSysColor(COLOR_WINDOW);
        view.SelectedFillColor = GetSysColor(COLOR_WINDOW);
        view.MultiSelect = false;
        view.SelectItem(3);
        view.SetFocus();
        chooser.Show();
        settle();
        ::GetWindowRect(chooser.m_hWnd, &popupRect);
        shot(which, Area(owner, popupRect));
        chooser.End();
        settle();
      }
      owner.DestroyWindow();
      settle();
    }
  }

  static RECT Area(const OwnerDialog& owner, const RECT& popup)
  {
    RECT ownerRect{};
    ::GetWindowRect(owner.m_hWnd, &ownerRect);
    const RECT both = Union(ownerRect, popup);
    return RECT{std::max<LONG>(both.left - 10, 0), std::max<LONG>(both.top - 10, 0), both.right + 10,
                both.bottom + 10};
  }
};

// The pictures side by side on a grey sheet, tops aligned.
inline win::Picture LookSheet(const std::vector<win::Picture>& tiles)
{
  constexpr int kGap = 8;
  win::Picture sheet;
  for (const win::Picture& t : tiles) {
    sheet.width += t.width + kGap;
    sheet.height = std::max(sheet.height, t.height + 2 * kGap);
  }
  sheet.width += kGap;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 0x808080);
  int x = kGap;
  for (const win::Picture& t : tiles) {
    for (int row = 0; row < t.height; ++row)
      for (int column = 0; column < t.width; ++column)
        sheet.pixels[static_cast<std::size_t>(kGap + row) * sheet.width + x + column] =
            t.pixels[static_cast<std::size_t>(row) * t.width + column] & 0xFFFFFF;
    x += t.width + kGap;
  }
  return sheet;
}

inline win::Picture CropScreen(const win::Picture& screen, const RECT& r)
{
  const int right = std::min<int>(r.right, screen.width);
  const int bottom = std::min<int>(r.bottom, screen.height);
  win::Picture out{std::max(right - static_cast<int>(r.left), 0), std::max(bottom - static_cast<int>(r.top), 0), {}};
  for (int y = r.top; y < bottom; ++y)
    for (int x = r.left; x < right; ++x)
      out.pixels.push_back(screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x) & 0xFFFFFF);
  return out;
}

} // namespace popup_scene
