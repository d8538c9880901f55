// Type-ahead completion for an existing Edit or ComboBox of a dialog. The
// control is subclassed; while the user types, a list floating over the
// screen (a child of the desktop window) opens under it with the stored
// entries that match, the navigation keys walk through them and copy the
// selected one into the control, a click picks one, Enter or Esc closes it.
//
// The parent hears of the control only through ACM_NOTIFY: the control keeps
// its own change, focus and drop-down notifications to itself.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "platform/afx/Wnd.h"

#include <cstddef>
#include <string>
#include <vector>

// Sent to the control's parent with the control's id as lParam, and from the
// list to the control with the list's id.
constexpr UINT ACM_NOTIFY = WM_USER + 1200;
// wParam of ACM_NOTIFY: an entry was copied into the control (key or click).
constexpr WPARAM kAcmEntryChosen = 0x100;
// wParam of ACM_NOTIFY: the text changed by typing, after the list followed.
constexpr WPARAM kAcmTextTyped = 0x400;

// The mode bits of AutoCompleteEdit::SetMode.
enum AutoCompleteModeBits : int {
  // The whole text is matched against the search list.
  kAcListMode = 0x1,
  // Only the token around the caret (between separators) is matched and
  // replaced.
  kAcSeparatedListMode = 0x2,
  // The folder of a typed existing path is listed into the search list.
  kAcPathMode = 0x4,
  // The search list holds the names in the folder given to SetDirectory.
  kAcFolderListingMode = 0x8,
  // A navigation key in an empty control shows the whole search list.
  kAcShowAllOnKey = 0x10,
  // An entry matches when it holds the text anywhere, not only at its start.
  kAcMatchAnywhere = 0x20,
  // Folder reading leaves out subfolders.
  kAcSkipFolders = 0x10000,
  // Folder reading leaves out files.
  kAcSkipFiles = 0x20000,
};

class AutoCompleteEdit;

// The floating list of matches.
class AutoCompleteList : public CWnd {
public:
  DECLARE_DYNAMIC(AutoCompleteList)

  static constexpr UINT kId = 1000;
  // Rows shown before the list scrolls.
  static constexpr int kMaxRows = 8;
  // While shown, the list watches its control's parent at this interval and
  // hides when the parent has moved or changed size.
  static constexpr UINT kWatchMilliseconds = 200;
  // How long a clicked entry stays highlighted before the list hides.
  static constexpr UINT kClickFeedbackMilliseconds = 500;

  AutoCompleteList() = default;
  ~AutoCompleteList() override = default;

  // Makes the scroll bar and measures the rows; `owner` is told of clicks.
  void Init(AutoCompleteEdit* owner);

  // The matches of `text` become the shown list, sorted without regard to
  // case; the list shows under the control when there is one, and hides when
  // there is none or `text` is empty. Answers the number shown, or -1.
  int FindString(const std::string& text);
  // Shows every entry of the search list.
  void ShowAll();
  void Hide();

  // Moves the selection for a navigation key (VK_PRIOR ... VK_DOWN), wrapping
  // at both ends, scrolls it into view and answers its text.
  std::string SelectByKey(UINT key);
  // The selected entry; the first shown one when nothing is selected; "" when
  // nothing is shown.
  std::string GetCurrentText() const;
  // Scrolls `index` into view; answers whether it scrolled.
  bool EnsureVisible(int index, bool animate);

  void SetMatchAnywhere(bool on) { matchAnywhere_ = on; }
  bool MatchAnywhere() const { return matchAnywhere_; }

  // The stored entries.
  void AddSearchString(const std::string& entry);
  void SetSearchStrings(std::vector<std::string> entries);
  void RemoveSearchAll();
  std::size_t SearchCount() const { return search_.size(); }
  const std::string& SearchEntry(std::size_t index) const { return search_[index]; }

  // The shown entries, in their shown order.
  int ShownCount() const { return static_cast<int>(shown_.size()); }
  const std::string& ShownEntry(int index) const { return search_[shown_[static_cast<std::size_t>(index)]]; }
  int Selection() const { return selected_; }
  void SetSelection(int index);
  int TopIndex() const { return top_; }
  int RowsPerPage() const { return rows_; }
  int ItemHeight() const { return itemHeight_; }
  // The size the user gave the list with its grip; empty until then.
  const RECT& UserSize() const { return userSize_; }
  CScrollBar& ScrollBar() { return scrollBar_; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnPaint();
  LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
  void OnNcPaint();
  LRESULT OnNcHitTest(CPoint screen);
  LRESULT OnNcLButtonDown(WPARAM hit, LPARAM point);
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnActivateApp(BOOL active, DWORD thread);
  LRESULT OnMouseActivate(WPARAM wParam, LPARAM lParam);

private:
  friend class AutoCompleteEdit;

  static constexpr UINT_PTR kWatchTimer = 10;
  static constexpr UINT_PTR kClickTimer = 11;

  // The order of the search list without regard to case, made again only
  // after the list changed.
  void SortSearchOrder();
  // Shows the list under its control with its current entries.
  void ShowAndPlace(bool countChanged);
  void UpdateScrollBar();
  void PlaceScrollBar();
  int ItemAt(POINT point) const;
  void DrawGrip(HDC dc, const RECT& square);

  AutoCompleteEdit* owner_ = nullptr;
  bool matchAnywhere_ = false;
  // Every stored entry, its folded form (lower case, as the comparisons use
  // it) and their order without regard to case.
  std::vector<std::string> search_;
  std::vector<std::string> folded_;
  std::vector<std::size_t> order_;
  bool orderValid_ = true;
  // Indices into search_ of the shown entries, sorted.
  std::vector<std::size_t> shown_;
  std::string foldedText_;
  CScrollBar scrollBar_;
  RECT userSize_{};
  RECT parentRect_{};
  bool tracking_ = false;
  int top_ = 0;
  int itemHeight_ = 16;
  int rows_ = 0;
  int selected_ = -1;
};

class AutoCompleteEdit : public CWnd {
public:
  DECLARE_DYNAMIC(AutoCompleteEdit)

  AutoCompleteEdit() = default;
  ~AutoCompleteEdit() override;

  // Makes the list and finds out what the subclassed control is; a control
  // other than an Edit or a ComboBox leaves this object unattached.
  void Init();
  // Initialises first when needed; the bits of AutoCompleteModeBits. 0x10
  // alone is taken as 0x11.
  void SetMode(int bits);
  int Mode() const { return mode_; }
  // -1 unattached, 1 an Edit, 2 a ComboBox.
  int Kind() const { return kind_; }

  void AddSearchString(const std::string& entry);
  void AddSearchStrings(std::vector<std::string> entries);
  void RemoveSearchAll();
  // In folder-listing mode, lists `folder` into the search list.
  void SetDirectory(const std::string& folder);

  AutoCompleteList& List() { return list_; }
  const AutoCompleteList& List() const { return list_; }
  // The edit that holds the text: the control itself, or the ComboBox's.
  HWND EditWindow() const;

  // Handles a key for the list; false when the key is left to the control.
  bool HandleKey(UINT key, bool fromList);

  // The characters that split the text into tokens in separated-list mode;
  // path mode makes it "/".
  void SetSeparators(const std::string& separators) { separators_ = separators; }
  const std::string& Separators() const { return separators_; }

  // Token bounds in separated-list mode, in the text as last read.
  int FindTokenStart(int index) const;
  int FindTokenEnd(int index) const;

  // ComboBox pass-throughs; -1 or nothing for an Edit.
  int AddString(LPCSTR text);
  int SetDroppedWidth(UINT width);
  int FindString(int after, LPCSTR text) const;
  int SelectString(int after, LPCSTR text);
  void ShowDropDown(BOOL show = TRUE);
  void ResetContent();
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetCount() const;
  int GetLBText(int index, LPSTR buffer) const;
  void GetLBText(int index, CString& text) const;

  BOOL PreTranslateMessage(MSG* msg) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  LRESULT OnAcmNotify(WPARAM wParam, LPARAM lParam);
  void OnEditChange();
  void OnLoseFocus();

private:
  friend class AutoCompleteList;

  void OnTextChanged();
  void ReadDirectory(const std::string& path);
  void NotifyParent(WPARAM what);
  int CaretIndex() const;
  std::string ReadText() const;

  AutoCompleteList list_;
  std::string text_;
  std::string separators_;
  std::string lastFolder_;
  int mode_ = kAcListMode;
  bool busy_ = false;
  int kind_ = -1;
  HWND comboEdit_ = nullptr;
};
