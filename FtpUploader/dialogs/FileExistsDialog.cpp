/*
 * Each button passes its action to Choose, which reads the check box, keeps the action for later
 * questions if it is ticked, and ends the dialog; DoModal looks at that shared value before it
 * opens a window.
 */
#include "FtpUploader/dialogs/FileExistsDialog.h"

#include "FtpUploader/GalleryUploader.h"
#include "resources/ResourceIds.h"

std::atomic<int> FileExistsDialog::s_rememberedAction{0};

FileExistsDialog::FileExistsDialog(CWnd* parent) : CDialog(IDD_FILE_EXISTS, parent) {}

const MessageMap& FileExistsDialog::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          BnClickedEntry(IDC_SKIP_FILE, &FileExistsDialog::OnSkip),
          BnClickedEntry(IDC_OVERWRITE_FILE, &FileExistsDialog::OnOverwrite),
          BnClickedEntry(IDC_RESUME_FILE, &FileExistsDialog::OnResume),
      },
  };
  return map;
}

INT_PTR FileExistsDialog::DoModal()
{
  // Zero stands for no remembered answer, so no action may have that value.
  if (const int remembered = s_rememberedAction.load()) {
    m_action = remembered;
    return IDOK;
  }
  return CDialog::DoModal();
}

void FileExistsDialog::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_APPLY_FOR_ALL, m_applyForAll);
  DDX_Text(dx, IDC_EXISTING_FILE, m_fileName);
}

void FileExistsDialog::OnSkip() { Choose(ftp::UploadProgressSink::kSkip); }
void FileExistsDialog::OnOverwrite() { Choose(ftp::UploadProgressSink::kOverwrite); }
void FileExistsDialog::OnResume() { Choose(ftp::UploadProgressSink::kResume); }

void FileExistsDialog::Choose(int action)
{
  m_action = action;
  // Brings the check box into m_applyForAll, which the test below needs.
  if (!UpdateData(TRUE))
    return;
  if (m_applyForAll)
    s_rememberedAction.store(action);
  // The base version is named because this class's own OnOK is empty and would leave the dialog
  // open.
  CDialog::OnOK();
}
