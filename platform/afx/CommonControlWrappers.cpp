#include "platform/afx/CommonControlWrappers.h"

#include "platform/afx/Dc.h"

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CImageList, CObject)

namespace {

constexpr char kTooltipClass[] = "tooltips_class32";

// The thread's framework tooltip control: one per thread, owned by no
// window, so it stays until the thread ends.
struct ThreadTooltip {
  HWND window = nullptr;

  ThreadTooltip() = default;
  ThreadTooltip(const ThreadTooltip&) = delete;
  ThreadTooltip& operator=(const ThreadTooltip&) = delete;
  ~ThreadTooltip()
  {
    if (window && ::IsWindow(window))
      ::DestroyWindow(window);
  }
};

ThreadTooltip& MyTooltip()
{
  thread_local ThreadTooltip tooltip;
  return tooltip;
}

} // namespace

BOOL CWnd::EnableToolTips(BOOL enable)
{
  ThreadTooltip& tooltip = MyTooltip();
  // Someone may have destroyed it; then it is made again when asked for.
  if (tooltip.window && !::IsWindow(tooltip.window))
    tooltip.window = nullptr;
  if (enable && !tooltip.window)
    tooltip.window = ::CreateWindowEx(0, kTooltipClass, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, nullptr, nullptr,
                                      nullptr, nullptr);
  return tooltip.window ? TRUE : FALSE;
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
  return CWnd::CreateEx(0, "msctls_updown32", nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
  return CWnd::CreateEx(0, kTooltipClass, nullptr, WS_POPUP | style, 0, 0, 0, 0, parent ? parent->m_hWnd : nullptr,
                        nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, const RECT* rect, UINT_PTR id)
{
  if (!window || !window->m_hWnd)
    return FALSE;
  TOOLINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = window->m_hWnd;
  info.uId = id;
  if (rect) {
    info.rect = *rect;
  } else {
    info.uFlags = TTF_IDISHWND;
    info.uId = reinterpret_cast<UINT_PTR>(window->m_hWnd);
  }
  // The control keeps a copy of the text.
  info.lpszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(::SendMessage(m_hWnd, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
  if (m_hImageList)
    return FALSE;
  m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList ? TRUE : FALSE;
}

BOOL CImageList::DeleteImageList()
{
  if (!m_hImageList)
    return FALSE;
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return ::ImageList_Destroy(list);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT style)
{
  return dc ? ::ImageList_Draw(m_hImageList, index, dc->m_hDC, at.x, at.y, style) : FALSE;
}
