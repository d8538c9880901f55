/*
 * Answers one locale question, the default ANSI code page, from a constant string.
 */
#include "platform/base/Locale.h"

#include <cstring>

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size)
{
  if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT)
    return 0;
  if (type != LOCALE_IDEFAULTANSICODEPAGE)
    return 0;
  static constexpr char kUtf8[] = "65001";
  // Five digits plus the terminating zero make 6, so a size of 5 fails.
  constexpr int needed = static_cast<int>(sizeof kUtf8);
  if (size == 0)
    return needed;
  if (!data || size < needed)
    return 0;
  std::memcpy(data, kUtf8, sizeof kUtf8);
  return needed;
}
