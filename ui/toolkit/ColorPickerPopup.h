// The drop-down palette under a colour button: a pick-from-screen box (an
// eyedropper that samples any pixel of the screen), 40 named colours in 8
// columns and a more-colours box that opens the colour dialog. It holds the
// mouse capture for its whole life, tells its owner about every highlighted
// colour while the user browses and ends with exactly one final message,
// CPM_PICKCOLOR or CPM_CANCEL, after which its window goes and the object,
// made with new, deletes itself. The opener keeps no pointer to it.
//
// User-interface thread only; the popup runs in the caller's message loop,
// whose pre-translation hands its messages to the tooltips.
#pragma once

#include "platform/afx/CommonControlWrappers.h"
#include "platform/afx/Wnd.h"

// Sent to the owner. TRACK: wParam the colour of the newly highlighted
// position. PICK and CANCEL (final): wParam the colour, lParam the caller's
// value.
constexpr UINT CPM_TRACKCOLOR = WM_USER + 1001;
constexpr UINT CPM_PICKCOLOR = WM_USER + 1004;
constexpr UINT CPM_CANCEL = WM_USER + 1005;

// The value the pick-from-screen box stands for; no table colour has its
// high byte set.
constexpr COLORREF kPickFromScreenColour = 0xFF000000;

// Positions besides the table's indices 0 .. 39.
constexpr int kPickerNoBox = -1;
constexpr int kPickerMoreBox = -2;
constexpr int kPickerPickBox = -3;

struct PickerColour {
  // Also the box's tooltip text.
  const char* name;
  COLORREF colour;
};
constexpr int kPickerColourCount = 40;
extern const PickerColour kPickerColours[kPickerColourCount];

class CColorPickerPopup : public CWnd {
public:
  CColorPickerPopup();
  ~CColorPickerPopup() override;

  // Opens the popup with its top-left corner at (x, y) on the screen (moved
  // inside the desktop's work area), owned by `owner`, and takes the
  // capture. Null texts keep the default ones. False when the window cannot
  // be made; the caller then still owns the object.
  bool Create(int x, int y, COLORREF initial, CWnd* owner, LPCSTR pickText, LPCSTR moreText, LPARAM callerValue);

  int GetHotIndex() const { return m_hotIndex; }
  int GetSelectedIndex() const { return m_selectedIndex; }
  // Client rectangles of a table index or of the two boxes.
  RECT PositionRect(int position) const;

  BOOL PreTranslateMessage(MSG* msg) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnActivateApp(BOOL active, DWORD thread);
  void OnKillFocus(CWnd* next);
  BOOL OnQueryNewPalette();
  void OnPaletteChanged(CWnd* changer);
  void OnPaint();
  void OnDestroy();
  void PostNcDestroy() override;

private:
  void Layout();
  int PositionAt(CPoint point) const;
  void Highlight(int position);
  void End(UINT message);
  void SampleUnderCursor();
  void DrawPosition(HDC dc, int position);
  void DrawColourBox(HDC dc, int index);
  void DrawMoreBox(HDC dc);
  void DrawPickBox(HDC dc);
  void DrawEdgeOf(HDC dc, int position, RECT inner);
  void DrawSwatch(HDC dc, const RECT& rect, COLORREF colour);
  void RedrawPosition(int position);

  int m_colourCount = kPickerColourCount;
  int m_columns = 8;
  int m_rows = 5;
  int m_boxSize = 18;
  int m_margin = 2;
  // The left edge of the colour grid: centred in a window its texts made
  // wider than the grid.
  int m_gridLeft = 2;
  int m_hotIndex = kPickerNoBox;
  int m_selectedIndex = kPickerNoBox;
  CString m_pickText = "Click to pick from screen";
  CString m_moreText = "More Colors...";
  RECT m_moreRect{};
  RECT m_pickRect{};
  // On the screen.
  RECT m_windowRect{};
  // The owner's, borrowed: never deleted.
  HFONT m_font = nullptr;
  HPALETTE m_palette = nullptr;
  COLORREF m_initialColour = 0;
  COLORREF m_currentColour = 0;
  CToolTipCtrl m_tooltip;
  // Reached through its handle: it may go first.
  HWND m_owner = nullptr;
  bool m_colourDialogOpen = false;
  bool m_buttonDown = false;
  bool m_eyedropperArmed = false;
  COLORREF m_sampledColour = 0;
  LPARAM m_callerValue = 0;
  // The final message went out; a window going after it sends no other.
  bool m_finalSent = false;
  // Set once the window is made; from then on the object deletes itself.
  bool m_selfDeleting = false;
};
