// E-mail sending: the selected images rendered through the current style into
// JPEG files, then handed to the user's mail client as the attachments of a
// new message, which the user addresses and sends there.
//
// Each send renders into a folder of its own ("mail-" and a unique part,
// private to the user) inside the program's temporary folder. The mail client
// reads the attachments when the user sends, long after the hand-off
// returned, so a folder that reached a mail client stays, and so does one
// the user was told to find the images in; any other goes at once. Folders
// of earlier sends go once they are a week old.
#pragma once

#include "commands/ProgressWorker.h"
#include "imaging/core/ErrorResult.h"
#include "platform/afx/Dialog.h"

#include <ctime>
#include <string>
#include <vector>

// What SendImagesByMail answers when nothing could be handed over.
inline constexpr std::uint32_t kErrMailNotSent = 124;

// Hands the files to the mail client as one new message: the subject and
// body name their count and total size. Missing files are left out. 0 once
// the mail library was asked to send, whatever it answered (a failure is
// told with a message box naming the files' folder, the user's abort and a
// failed logon silently); 124, told, when the mail library or its entry is
// missing or none of the files exists. A hand-off that fails only after this
// returned, within the mail tool's watch, is told the same way later, from
// this thread's message loop. `keepFiles`,
// when given, tells whether the files must stay: the mail client took the
// message and reads them later, or the user was told where they are.
ErrorResult SendImagesByMail(const std::vector<std::string>& paths, bool* keepFiles = nullptr);

// The texts of a message with attachments of `count` files and `totalBytes`.
std::string MailSubject(std::size_t count);
std::string MailSizeText(std::uint64_t totalBytes);
std::string MailBody(std::size_t count, std::uint64_t totalBytes);

// Makes a new folder "mail-XXXXXX" that only the user can enter inside
// `parent` (which ends with '/'); its path ending with '/', or empty when it
// cannot be made.
std::string MakeMailFolder(const std::string& parent);
// How long the folder of a send that reached a mail client is kept.
inline constexpr std::time_t kMailFolderLifetime = std::time_t{7} * 24 * 60 * 60;
// Removes the folders "mail-*" directly inside `parent` last modified more
// than kMailFolderLifetime before `now`, with what they hold. Links and
// files of such names are no folder of ours and stay.
void RemoveOldMailFolders(const std::string& parent, std::time_t now);

// Dialog 254: a progress bar while the images are rendered, and "Cancel". The
// opener runs it modally; it starts the work once it is on screen, mails the
// files when the rendering ended uncancelled, and closes itself.
class CSendImagesDlg : public CDialog, public ProgressWorker {
public:
  // The timer that starts the run once the dialog is on screen.
  static constexpr UINT_PTR kStartTimer = 512;

  explicit CSendImagesDlg(CWnd* parent = nullptr);

  // The folder of the last run (ending with '/'); empty before one. It is
  // gone unless its files had to stay.
  const std::string& GetMailFolder() const { return m_mailFolder; }
  // Whether the last run kept its files: a mail client reads them, or the
  // user was told where they are.
  bool KeptFiles() const { return m_keepFiles; }

  void OnProgress(int percent) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  // During a run: asks the job to stop, and the dialog closes once the run
  // has cleaned up. While the files are handed over: stops waiting for the
  // mail tool, and the dialog closes. Otherwise: ends the dialog.
  void OnCancel() override;
  void OnCancelButton();
  void OnTimer(UINT_PTR id);

  // The whole run: render, mail, clean up, close.
  void Run();
  // The last batch run's files, in job order, to the mail client.
  void SendFiles();
  // Removes the run's folder with what it holds.
  void DeleteTemporaryFiles();

  std::string m_mailFolder;
  bool m_keepFiles = false;
  // While the files are being handed to the mail tool.
  bool m_handingOver = false;
};
