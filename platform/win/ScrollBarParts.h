// What the scroll bar control and the window bars share: the scroll
// information held to its range, the layout of arrows, track and thumb along
// a bar, and their painting. Nothing outside platform/win includes this.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/UserTypes.h"

namespace win {

struct ScrollData {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  // Where the thumb stands while it is dragged.
  int trackPos = 0;
  bool tracking = false;
};

// The highest position: maximum - page + 1, never below the minimum.
int HighestScrollPosition(const ScrollData& data);
// Takes what `info` sets and holds the position to the range.
void ApplyScrollInfo(ScrollData& data, const SCROLLINFO& info);
// Fills what `info` asks for; the track position is the position unless the
// thumb is being dragged.
void ReadScrollInfo(const ScrollData& data, SCROLLINFO& info);
// There is something to scroll: the range exceeds the page.
bool ScrollRangeExceedsPage(const ScrollData& data);

enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// Along the bar, from its start: the arrows are squares at both ends, the
// thumb's length follows the page (never shorter than a few pixels).
struct ScrollLayout {
  int length = 0;
  int arrow = 0;
  int thumbStart = 0;
  int thumbLength = 0;
};
ScrollLayout LayoutScrollBar(int length, int across, const ScrollData& data);
ScrollPart ScrollPartAt(const ScrollLayout& layout, int along);
// The position the thumb stands for when the pointer is at `along`, with the
// thumb grabbed `grab` pixels from its start.
int ScrollTrackPosition(const ScrollLayout& layout, const ScrollData& data, int along, int grab);
// SB_LINEUP, SB_LINEDOWN, SB_PAGEUP or SB_PAGEDOWN.
WORD ScrollCodeOf(ScrollPart part);

// The scroll bar control's own information (its thread's controls only);
// null for another window.
ScrollData* ControlScrollData(HWND window);

// Paints a bar into `rect`: arrows, the track in the scroll-bar colour and a
// raised thumb; the pressed part looks pushed. A bar with nothing to scroll,
// or a disabled one, has inactive arrows and no thumb.
void PaintScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollData& data, ScrollPart pressed, bool enabled);

} // namespace win
