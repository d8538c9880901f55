// Tells the user of pictures the current style names and cannot read (its
// marker, texture or mask): a note on the page that chose the picture, and a
// question before a run or a save that would go without it.
#pragma once

#include "model/StyleFiles.h"

#include <ctime>
#include <string>

#include <sys/types.h>

class CWnd;

// Before a batch, gallery, mail or save: true to go on, because every
// picture the style reads can be read or because the user chose to go on
// without the ones that cannot.
bool ConfirmStyleFiles();

// The note of a page: "Cannot read <name>: <reason>" in the page's control
// IDC_STYLE_FILE_NOTE, hidden while its picture reads or is not in use. A
// picture is read again only when its path or the file itself (identity,
// size, time) has changed, so that a page's refresh stays cheap.
class StyleFileNote {
public:
  explicit StyleFileNote(StyleFile file) : file_(file) {}

  void Update(CWnd& page);
  // Empty while nothing is wrong; the page may show the name shortened.
  const std::string& GetText() const { return text_; }

private:
  StyleFile file_;
  bool known_ = false;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = 0;
  timespec modified_{};
  std::string text_;
  std::string reason_;
};

// "Cannot read <name>: <reason>".
std::string UnreadablePictureText(const std::string& path, const ImageFileFailure& failure);
