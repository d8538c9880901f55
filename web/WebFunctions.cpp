#include "web/WebFunctions.h"

#include "platform/base/AsciiCase.h"

COLORREF HtmlToColor(std::string_view text, bool& success)
{
  success = false;
  if (text.size() != 7 || text[0] != '#')
    return 0;
  // Each pair is exactly two digits: a number reader would also take a
  // leading blank or sign and let "#-1-1-1" through.
  int components[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigitValue(text[1 + 2 * i]);
    const int low = HexDigitValue(text[2 + 2 * i]);
    if (high < 0 || low < 0)
      return 0;
    components[i] = high * 16 + low;
  }
  success = true;
  return RGB(static_cast<BYTE>(components[0]), static_cast<BYTE>(components[1]), static_cast<BYTE>(components[2]));
}
