// "Change the name of any image" (dialog 271): the gallery titles of the main
// image list, one list entry per image in list order, the selected image's
// thumbnail beside the list and its title in "New name:". Typing renames the
// selected entry at once; the images take the entries' titles only on OK.
//
// The list's loader may remove a file that fails to load while the dialog is
// open, so an entry remembers the serial of the item it was made from rather
// than trusting that entries and items still share an index.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "platform/afx/Dialog.h"
#include "ui/toolkit/PictureHostWnd.h"

#include <cstdint>
#include <vector>

// A single-line edit that turns Enter into the command 6666 to its parent
// (with its own handle) instead of letting the dialog press its default
// button; every other key is the edit's as usual.
class EnterForwardingEdit : public CEdit {
public:
  static constexpr UINT kEnterCommand = 6666;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  // The dialog manager asks before it takes Enter for the default button:
  // the edit claims Enter, and only Enter, for itself.
  LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
};

class CImageNamesDlg : public CDialog {
public:
  explicit CImageNamesDlg(CWnd* parent = nullptr);

  // The entry selected when the dialog opens; one outside the list selects
  // nothing.
  void SetStartIndex(int index) { m_startIndex = index; }
  int GetStartIndex() const { return m_startIndex; }

  // The selected entry's title into the edit and its image's picture into
  // the host; nothing without a selection.
  void ShowSelected();
  // The selected entry becomes the edit's text, and stays selected.
  void RenameSelected();

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  // Each image still in the list takes its own entry's title.
  void OnOK() override;

  CListBox m_titles;
  EnterForwardingEdit m_name;
  CPictureHostWnd m_picture;
  int m_startIndex = 0;
  // The serial of each entry's image, in entry order.
  std::vector<std::uint64_t> m_serials;
};
