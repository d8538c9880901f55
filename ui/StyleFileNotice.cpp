#include "ui/StyleFileNotice.h"

#include "model/ApplicationModel.h"
#include "model/MessageText.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Wnd.h"
#include "resources/ResourceIds.h"
#include "ui/NameFitting.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace {

std::string FileNameOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The note on one line: a name too long for it is cut in its middle, so that
// the reason stays in view.
std::string FitNote(HWND note, const std::string& name, const std::string& reason)
{
  return FitNameInLine(note, name, [&](const std::string& shown) {
    return FormatString(IDS_STYLE_FILE_NOT_READ, {shown, reason});
  });
}

} // namespace

std::string UnreadablePictureText(const std::string& path, const ImageFileFailure& failure)
{
  return FormatString(IDS_STYLE_FILE_NOT_READ, {FileNameOf(path), DescribeImageFileFailure(failure)});
}

bool ConfirmStyleFiles()
{
  ApplicationModel* model = GetApplicationModel();
  if (!model)
    return true;
  const std::vector<StyleFileProblem> problems =
      FindUnreadableStyleFiles(model->GetStyle(), ApplicationModel::GetProgramFolder());
  if (problems.empty())
    return true;
  const std::string text = FormatString(IDS_STYLE_FILES_UNREADABLE, {DescribeStyleFileProblems(problems)});
  return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
}

void StyleFileNote::Update(CWnd& page)
{
  ApplicationModel* model = GetApplicationModel();
  const std::string path =
      model ? StyleFileInUse(model->GetStyle(), file_, ApplicationModel::GetProgramFolder()) : std::string();
  struct stat st {};
  const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
  const bool same = known_ && path == path_ &&
                    (exists ? st.st_dev == device_ && st.st_ino == inode_ && st.st_size == size_ &&
                                  st.st_mtim.tv_sec == modified_.tv_sec && st.st_mtim.tv_nsec == modified_.tv_nsec
                            : device_ == 0 && inode_ == 0);
  if (!same) {
    known_ = true;
    path_ = path;
    device_ = exists ? st.st_dev : 0;
    inode_ = exists ? st.st_ino : 0;
    size_ = exists ? st.st_size : 0;
    modified_ = exists ? st.st_mtim : timespec{};
    text_.clear();
    reason_.clear();
    if (!path.empty()) {
      const ImageFileFailure failure = TryReadImageFile(path, MustBeReadWhole(file_));
      if (failure.code != 0) {
        text_ = UnreadablePictureText(path, failure);
        reason_ = DescribeImageFileFailure(failure);
      }
    }
  }
  if (!page.m_hWnd)
    return;
  HWND note = ::GetDlgItem(page.m_hWnd, IDC_STYLE_FILE_NOTE);
  if (!note)
    return;
  const std::string shown = text_.empty() ? text_ : FitNote(note, FileNameOf(path_), reason_);
  ::SetWindowText(note, shown.c_str());
  ::ShowWindow(note, text_.empty() ? SW_HIDE : SW_SHOW);
}
