// The answer a box gets when nobody is there to answer it: the button that
// backs out (Cancel, No, Abort), or OK when that is the only one.
#pragma once

#include "platform/win/MessageBox.h"

inline int BackingOutAnswer(UINT type)
{
  switch (type & 0x0F) {
  case MB_OKCANCEL:
  case MB_YESNOCANCEL:
  case MB_RETRYCANCEL:
    return IDCANCEL;
  case MB_YESNO:
    return IDNO;
  case MB_ABORTRETRYIGNORE:
    return IDABORT;
  default:
    return IDOK;
  }
}
