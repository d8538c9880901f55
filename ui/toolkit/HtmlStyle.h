// The style in force at one point of a help or tooltip text: font, colours,
// alignment, table decoration and link. Tags push and pop copies of it.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

struct HtmlStyle {
  std::string elementName;
  int fontSize = 10;
  int fontWeight = 400;
  int italic = 0;
  int underline = 0;
  int strikeout = 0;
  // Drawn by the layout: fonts have no overline of their own.
  int overline = 0;
  std::string fontFace = "Microsoft Sans Serif";
  COLORREF textColor = 0;
  // The text background when opaque, and the first colour of backgrounds.
  COLORREF bkColor = 0xFFFFFF;
  COLORREF borderLightColor = 0;
  COLORREF borderDarkColor = 0;
  COLORREF middleColor = 0xFFFFFF;
  COLORREF endColor = 0xFFFFFF;
  // 1 transparent, 2 opaque.
  int bkMode = 1;
  // -1 none, else one of the painter's sixteen backgrounds.
  int bkEffect = -1;
  // "idres:", "iddll:" or "file:" followed by the id or the path.
  std::string bkImage;
  // 0 left, 1 centre, 2 right.
  int hAlign = 0;
  // 0 top, 1 middle, 2 bottom, 3 baseline.
  int vAlign = 3;
  // 0 none, 1 solid, 2 dashed, 3 dotted, 4 dash-dot, 5 dash-dot-dot, 6 double.
  int borderStyle = 0;
  int borderWidth = 0;
  // 0 none, 1 upper case, 2 lower case, 3 capitalised words.
  int textTransform = 0;
  int marginLeft = 2;
  int marginRight = 2;
  int marginTop = 2;
  int marginBottom = 2;
  int paddingLeft = 0;
  int paddingRight = 0;
  int paddingTop = 0;
  int paddingBottom = 0;
  // 0 none, 1 a target to open, 2 a message for the host.
  int linkKind = 0;
  std::string linkTarget;
};
