#include "ui/StyleFileNotice.h"

#include "model/ApplicationModel.h"
#include "model/MessageText.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Wnd.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "resources/ResourceIds.h"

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

// The note on one line: a name too long for it is cut in its middle, so that
// the reason stays in view.
std::string FitNote(HWND note, const std::string& name, const std::string& reason)
{
  const auto compose = [&](const std::string& shown) { return FormatString(IDS_STYLE_FILE_NOT_READ, {shown, reason}); };
  std::string text = compose(name);
  RECT client{};
  ::GetClientRect(note, &client);
  HDC dc = ::GetDC(note);
  if (!dc)
    return text;
  HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(note, WM_GETFONT, 0, 0)));
  const auto fits = [&](const std::string& candidate) {
    SIZE size{};
    ::GetTextExtentPoint32(dc, candidate.c_str(), static_cast<int>(candidate.size()), &size);
    return size.cx <= client.right - client.left;
  };
  // Cut at character starts: UTF-8 continuation bytes are 10xxxxxx.
  const auto continuation = [&](std::size_t at) { return at < name.size() && (name[at] & 0xC0) == 0x80; };
  std::size_t front = name.size() / 2;
  std::size_t back = name.size() - front;
  while (!fits(text) && front + back > 2) {
    if (front >= back) {
      do
        --front;
      while (front > 0 && continuation(front));
    } else {
      do
        --back;
      while (back > 0 && continuation(name.size() - back));
    }
    text = compose(name.substr(0, front) + "..." + name.substr(name.size() - back));
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(note, dc);
  return text;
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
    reason_.clear();
    if (!path.empty()) {
      const ImageFileFailure failure = TryReadImageFile(path);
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
