// A bench-only owner-drawn list: the owner paints each visible row into a
// memory DC the way list boxes and the thumbnail lists do (selection fill,
// single-line text with an ellipsis, a focus rectangle). Shared by the GDI,
// control and window benchmarks.
#pragma once

#include "platform/gdi/Gdi.h"

#include <string>
#include <vector>

namespace bench_support {

class OwnerDrawnList {
public:
  OwnerDrawnList(int itemCount, int rowHeight) : rowHeight_(rowHeight)
  {
    items_.reserve(static_cast<std::size_t>(itemCount));
    for (int i = 0; i < itemCount; ++i)
      items_.push_back("Photo " + std::to_string(i) + " - IMG_" + std::to_string(20260000 + i * 7) +
                       ".jpg, 4032 x 3024, taken on the beach at sunset");
  }

  int Count() const { return static_cast<int>(items_.size()); }
  void SetTop(int top) { top_ = top; }
  void SetSelection(int index) { selected_ = index; }

  // Paints the rows visible in width x height, as WM_DRAWITEM would ask.
  void Paint(HDC dc, int width, int height) const
  {
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (int row = 0; row * rowHeight_ < height; ++row) {
      const int index = top_ + row;
      if (index >= Count())
        break;
      RECT item{0, row * rowHeight_, width, (row + 1) * rowHeight_};
      DrawItem(dc, item, index);
    }
    SelectObject(dc, oldFont);
  }

private:
  void DrawItem(HDC dc, RECT item, int index) const
  {
    const bool selected = index == selected_;
    if (selected)
      FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text{item.left + 4, item.top, item.right - 4, item.bottom};
    const std::string& label = items_[static_cast<std::size_t>(index)];
    DrawText(dc, label.c_str(), static_cast<int>(label.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (selected)
      DrawFocusRect(dc, &item);
  }

  int rowHeight_;
  int top_ = 0;
  int selected_ = -1;
  std::vector<std::string> items_;
};

} // namespace bench_support
