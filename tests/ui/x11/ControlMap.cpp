#include "ControlMap.h"

#include "platform/afx/Dialog.h"
#include "platform/afx/PropertySheet.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowTree.h"
#include "resources/ResourceIds.h"
#include "ui/OptionsPage.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace scripted_run {

namespace {

constexpr UINT kReadPagesMessage = WM_USER + 41;

// How far inside a control's edge a click lands: beyond the pixel or two by
// which the program's window at its least size (a first start) lies inside
// the template's, and beyond the edge a control draws.
constexpr LONG kInside = 6;

void Pump()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

bool Shown(HWND window)
{
  return (GetWindowLong(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Every control under `parent`, relative to `origin`; a place already taken
// by an id is kept, so the nearer level wins over the deeper one. Hidden
// controls count on the first level only, where the program shows one of
// several by its mode (Go! or the gallery's button, Next or Finish); below
// it a hidden window is a page not shown, whose ids other pages reuse.
void Record(HWND parent, POINT origin, std::map<int, RECT>& controls, bool firstLevel = true)
{
  std::vector<HWND> deeper;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const bool shown = Shown(child);
    if (!shown && !firstLevel)
      continue;
    const int id = GetDlgCtrlID(child);
    if (id != 0 && id != -1 && id != 0xFFFF && !controls.count(id)) {
      RECT r{};
      GetWindowRect(child, &r);
      controls[id] = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    if (shown)
      deeper.push_back(child);
  }
  for (HWND child : deeper)
    Record(child, origin, controls, false);
}

POINT Origin(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return {r.left, r.top};
}

SIZE SizeOf(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// The box's extent found by asking the frame what lies under each point of
// the caption's band.
POINT FindCloseBox(HWND window)
{
  RECT frame{};
  GetWindowRect(window, &frame);
  RECT client{};
  GetClientRect(window, &client);
  const int band = (frame.bottom - frame.top) - (client.bottom - client.top);
  LONG left = frame.right, top = frame.bottom, right = frame.left, bottom = frame.top;
  for (LONG y = frame.top; y < frame.top + band; ++y) {
    for (LONG x = frame.left; x < frame.right; ++x) {
      const LPARAM at = static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF));
      if (SendMessage(window, WM_NCHITTEST, 0, at) != HTCLOSE)
        continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (left >= right)
    throw std::runtime_error("the main window's caption has no close box");
  return {(left + right) / 2 - frame.left, (top + bottom) / 2 - frame.top};
}

struct PageSpec {
  UINT templateId;
  UINT captionId;
  UINT headerTitleId;
  UINT subTitleId;
  Surface surface;
};

// A wizard of plain pages that reads every page as it shows it and ends.
class CMapWizard : public CPropertySheetEx {
public:
  CMapWizard(UINT captionId, const std::vector<PageSpec>& specs, std::map<Surface, std::map<int, RECT>>& out,
             std::map<Surface, SIZE>& sizes)
      : CPropertySheetEx(captionId), specs_(specs), out_(out), sizes_(sizes)
  {
    for (const PageSpec& spec : specs) {
      pages_.push_back(
          std::make_unique<CPropertyPageEx>(spec.templateId, spec.captionId, spec.headerTitleId, spec.subTitleId));
      AddPage(pages_.back().get());
    }
    m_psh.dwFlags |= PSH_WIZARD97;
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CPropertySheetEx::ClassMessageMap(),
                                {MessageEntry(kReadPagesMessage, &CMapWizard::OnReadPages)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override
  {
    const BOOL answer = CPropertySheetEx::OnInitDialog();
    PostMessage(kReadPagesMessage);
    return answer;
  }

private:
  LRESULT OnReadPages(WPARAM, LPARAM)
  {
    const POINT origin = Origin(m_hWnd);
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      SetActivePage(static_cast<int>(i));
      // The pages' own classes set these as they become active; Finish
      // takes Next's place on the last.
      const bool last = i + 1 == specs_.size();
      SendMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(PSWIZB_BACK | (last ? PSWIZB_FINISH : PSWIZB_NEXT)));
      Pump();
      std::map<int, RECT>& controls = out_[specs_[i].surface];
      // The page's own hidden controls are left out: the program shows
      // them only in states the driver does not click.
      if (CPropertyPage* page = GetActivePage())
        Record(page->GetSafeHwnd(), origin, controls, false);
      Record(m_hWnd, origin, controls);
      sizes_[specs_[i].surface] = SizeOf(m_hWnd);
    }
    EndDialog(IDCANCEL);
    return 0;
  }

  std::vector<PageSpec> specs_;
  std::vector<std::unique_ptr<CPropertyPageEx>> pages_;
  std::map<Surface, std::map<int, RECT>>& out_;
  std::map<Surface, SIZE>& sizes_;
};

} // namespace

class MapBuilder {
public:
  static void Build(ControlMap& map)
  {
    std::map<Surface, std::map<int, RECT>> controls;
    std::map<Surface, SIZE> sizes;

    {
      CDialog main;
      if (!main.Create(IDD_MAIN, nullptr))
        throw std::runtime_error("the main window's template cannot be laid out");
      // The option pages of batch mode, in the program's order.
      std::vector<std::unique_ptr<CPropertyPage>> pages;
      COptionsSheet sheet;
      for (UINT id : {IDD_RESIZE, IDD_FRAME, IDD_MASK, IDD_SHADOW, IDD_MARKER, IDD_BACKGROUND}) {
        pages.push_back(std::make_unique<CPropertyPage>(id));
        sheet.AddPage(pages.back().get());
      }
      if (!sheet.CreateOverPlaceholder(IDC_OPTIONS_SHEET, &main))
        throw std::runtime_error("the option sheet cannot be laid out");
      Pump();
      Record(main.GetSafeHwnd(), Origin(main.GetSafeHwnd()), controls[Surface::Main]);
      sizes[Surface::Main] = SizeOf(main.GetSafeHwnd());
      map.closeBox_ = FindCloseBox(main.GetSafeHwnd());
      main.DestroyWindow();
      Pump();
    }

    CMapWizard startup(IDS_STARTUP_WIZARD,
                       {{IDD_STARTUP_MODE, IDS_STARTUP_WIZARD, IDS_STARTUP_STEP_1, IDS_STARTUP_MODE_SUBTITLE,
                         Surface::StartupMode},
                        {IDD_STARTUP_IMAGES, IDS_STARTUP_WIZARD, IDS_STARTUP_STEP_2, IDS_STARTUP_IMAGES_SUBTITLE,
                         Surface::StartupImages}},
                       controls, sizes);
    if (startup.DoModal() != IDCANCEL)
      throw std::runtime_error("the startup wizard cannot be laid out");

    CMapWizard batch(
        IDS_BATCH_PROCESS_WIZARD,
        {{IDD_NAMING, IDS_BATCH_WIZARD, IDS_BATCH_STEP_1, IDS_BATCH_NAMING_SUBTITLE, Surface::BatchNaming},
         {IDD_BATCH_OUTPUT, IDS_BATCH_WIZARD, IDS_BATCH_STEP_2, IDS_BATCH_OUTPUT_SUBTITLE, Surface::BatchOutput},
         {IDD_BATCH_PROCESS, IDS_BATCH_WIZARD, IDS_BATCH_STEP_3, IDS_BATCH_PROCESS_SUBTITLE, Surface::BatchProcess}},
        controls, sizes);
    if (batch.DoModal() != IDCANCEL)
      throw std::runtime_error("the batch wizard cannot be laid out");

    for (auto& [surface, places] : controls)
      map.layouts_[surface] = {sizes[surface], std::move(places)};
  }
};

ControlMap::ControlMap()
{
  MapBuilder::Build(*this);
}

const ControlMap& ControlMap::Get()
{
  static const ControlMap map;
  return map;
}

std::optional<RECT> ControlMap::Find(Surface surface, int id) const
{
  const auto layout = layouts_.find(surface);
  if (layout == layouts_.end())
    return std::nullopt;
  const auto place = layout->second.controls.find(id);
  if (place == layout->second.controls.end())
    return std::nullopt;
  return place->second;
}

RECT ControlMap::Place(Surface surface, int id) const
{
  if (const std::optional<RECT> place = Find(surface, id))
    return *place;
  throw std::out_of_range("no control " + std::to_string(id) + " on surface " +
                          std::to_string(static_cast<int>(surface)));
}

SIZE ControlMap::WindowSize(Surface surface) const
{
  const auto layout = layouts_.find(surface);
  return layout == layouts_.end() ? SIZE{} : layout->second.size;
}

POINT InsideTopLeft(const RECT& r)
{
  return {r.left + std::min<LONG>(kInside, (r.right - r.left) / 2),
          r.top + std::min<LONG>(kInside, (r.bottom - r.top) / 2)};
}

POINT NearLeftEdge(const RECT& r)
{
  return {r.left + std::min<LONG>(kInside, (r.right - r.left) / 2), (r.top + r.bottom) / 2};
}

POINT Middle(const RECT& r)
{
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace scripted_run
