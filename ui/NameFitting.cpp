#include "ui/NameFitting.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/Utf8.h"
#include "platform/win/FolderTree.h"
#include "platform/win/Messages.h"
#include "platform/win/User.h"

#include <cstddef>
#include <vector>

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
  if (!fits(line)) {
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < shown.size();) {
      starts.push_back(pos);
      gdi::NextCharacter(shown.data(), shown.size(), &pos);
    }
    const std::size_t characters = starts.size();
    starts.push_back(shown.size());
    // Candidate k cuts k characters, one more from the front than from the
    // back when k is odd; the last keeps "..." alone. The lines narrow as k
    // grows, so the first that fits is found by halving rather than by
    // measuring each.
    const auto candidate = [&](std::size_t cut) {
      const std::size_t kept = characters - cut;
      const std::size_t front = kept - kept / 2;
      const std::size_t back = kept / 2;
      return compose(shown.substr(0, starts[front]) + "..." + shown.substr(starts[characters - back]));
    };
    std::size_t low = 1;
    std::size_t high = characters;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (fits(candidate(middle)))
        high = middle;
      else
        low = middle + 1;
    }
    line = candidate(low);
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(control, dc);
  return line;
}
