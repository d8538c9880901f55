#include "ui/StyleFileNotice.h"

#include "model/ApplicationModel.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Wnd.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace {

std::string FileNameOf(const std::string& path)
{
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FillIn(unsigned id, const std::string& first, const std::string& second = {})
{
  std::string text = LoadTemplateString(id);
  std::size_t from = 0;
  for (const std::string* value : {&first, &second}) {
    const std::size_t slot = text.find("%s", from);
    if (slot == std::string::npos)
      break;
    text.replace(slot, 2, *value);
    from = slot + value->size();
  }
  return text;
}

} // namespace

std::string UnreadablePictureText(const std::string& path, const ImageFileFailure& failure)
{
  return FillIn(IDS_STYLE_FILE_NOT_READ, FileNameOf(path), DescribeImageFileFailure(failure));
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
  const std::string text = FillIn(IDS_STYLE_FILES_UNREADABLE, DescribeStyleFileProblems(problems));
  return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
}

void StyleFileNote::Update(CWnd& page)
{
  ApplicationModel* model = GetApplicationModel();
  const std::string path =
      model ? StyleFileInUse(model->GetStyle(), file_, ApplicationModel::GetProgramFolder()) : std::string();
  struct stat st {};
  const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
  const bool same = known_ && path == path_ && (exists ? st.st_dev == device_ && st.st_ino == inode_ &&
                                                             st.st_size == size_ &&
                                                             st.st_mtim.tv_sec == modified_.tv_sec &&
                                                             st.st_mtim.tv_nsec == modified_.tv_nsec
                                                       : device_ == 0 && inode_ == 0);
  if (!same) {
    known_ = true;
    path_ = path;
    device_ = exists ? st.st_dev : 0;
    inode_ = exists ? st.st_ino : 0;
    size_ = exists ? st.st_size : 0;
    modified_ = exists ? st.st_mtim : timespec{};
    text_.clear();
    if (!path.empty()) {
      const ImageFileFailure failure = TryReadImageFile(path);
      if (failure.code != 0)
        text_ = UnreadablePictureText(path, failure);
    }
  }
  if (!page.m_hWnd)
    return;
  HWND note = ::GetDlgItem(page.m_hWnd, IDC_STYLE_FILE_NOTE);
  if (!note)
    return;
  ::SetWindowText(note, text_.c_str());
  ::ShowWindow(note, text_.empty() ? SW_HIDE : SW_SHOW);
}
