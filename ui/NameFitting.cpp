#include "ui/NameFitting.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextCut.h"
#include "platform/win/FolderTree.h"
#include "platform/win/Messages.h"
#include "platform/win/User.h"

std::string FitNameInLine(HWND control, const std::string& name,
                          const std::function<std::string(const std::string& shown)>& compose)
{
  const std::string shown = win::ReadableName(name);
  std::string line = compose(shown);
  RECT client{};
  if (shown.empty() || !control || !::GetClientRect(control, &client))
    return line;
  HDC dc = ::GetDC(control);
  if (!dc)
    return line;
  HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(control, WM_GETFONT, 0, 0)));
  const auto fits = [&](const std::string& text) {
    SIZE size{};
    ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx <= client.right - client.left;
  };
  line = compose(
      gdi::CutTextToFit(shown, gdi::TextCut::KeepEnds, [&](const std::string& cut) { return fits(compose(cut)); }));
  ::SelectObject(dc, previous);
  ::ReleaseDC(control, dc);
  return line;
}
