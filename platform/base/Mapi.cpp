#include "platform/base/Mapi.h"

#include "platform/base/MailMessage.h"
#include "platform/base/ModuleTable.h"
#include "platform/base/Shell.h"
#include "platform/base/TempPath.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> gWaitBoundMs{kMailWaitBoundMs};
thread_local MailLateFailure tLateFailure;

// xdg-email's answers that mean no mail tool took the address.
constexpr int kXdgNoTool = 3;
constexpr int kXdgToolFailed = 4;

std::string FolderOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool Exists(const std::string& path)
{
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// "message.eml", or "message(1).eml" and on when that is taken: a message
// still open in the mail program keeps its file.
std::string FreeMailFilePath(const std::string& folder)
{
  std::string path = folder + "message.eml";
  for (int n = 1; Exists(path); ++n)
    path = folder + "message(" + std::to_string(n) + ").eml";
  return path;
}

// The message and its attachments.
struct HandOff {
  std::string subject;
  std::string body;
  std::vector<std::string> paths;
  // Plain-named links made for xdg-email.
  std::vector<std::string> links;
  // Told when a program left running fails within its watch.
  MailLateFailure lateFailure;
};

// Exit 0, or still running at the bound: the opener, or the mail program
// it started in the foreground, has the message, unless it fails within
// its watch (an opener that tried every browser it knows and gave up); past
// that, whatever it answers is its own business: the user may have sent or
// closed the message long before.
ULONG SendAsMailFile(const std::shared_ptr<const HandOff>& handOff)
{
  std::string folder;
  if (!handOff->paths.empty()) {
    folder = FolderOf(handOff->paths.front());
  } else {
    char buffer[4096];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer)
      return MAPI_E_FAILURE;
    folder.assign(buffer, length);
  }
  const std::string target = FreeMailFilePath(folder);
  if (WriteMailFile(target, handOff->subject, handOff->body, handOff->paths) != 0)
    return MAPI_E_FAILURE;
  RunLateEnd lateEnd = [handOff, target](int late) {
    if (late == 0)
      return;
    ::unlink(target.c_str());
    if (handOff->lateFailure)
      handOff->lateFailure();
  };
  const int status = RunAndWait({"xdg-open", target}, gWaitBoundMs.load(), std::move(lateEnd));
  if (status == 0 || status == kRunStillRunning)
    return SUCCESS_SUCCESS;
  // Nobody will read it.
  ::unlink(target.c_str());
  return MAPI_E_FAILURE;
}

// What follows xdg-email's answer.
ULONG AfterMailTool(const std::shared_ptr<const HandOff>& handOff, int status)
{
  if (status == 0)
    return SUCCESS_SUCCESS;
  for (const std::string& link : handOff->links)
    ::unlink(link.c_str());
  if (status == kXdgNoTool || status == kXdgToolFailed || status == kRunNotStarted)
    return SendAsMailFile(handOff);
  return MAPI_E_FAILURE;
}

} // namespace

ULONG MAPISendMail(LHANDLE, std::uintptr_t, MapiMessage* message, FLAGS, ULONG)
{
  if (!message || (message->nFileCount > 0 && !message->lpFiles))
    return MAPI_E_FAILURE;
  auto handOff = std::make_shared<HandOff>();
  handOff->lateFailure = tLateFailure;
  handOff->subject = message->lpszSubject ? message->lpszSubject : "";
  handOff->body = message->lpszNoteText ? message->lpszNoteText : "";
  for (ULONG i = 0; i < message->nFileCount; ++i) {
    const char* path = message->lpFiles[i].lpszPathName;
    if (!path || !*path)
      return MAPI_E_FAILURE;
    // A relative name starting with '-' would read as one of the script's options.
    handOff->paths.push_back(path[0] == '-' ? std::string("./") + path : std::string(path));
  }

  std::vector<std::string> command = {"xdg-email", "--utf8"};
  // The script refuses an empty subject or body.
  if (!handOff->subject.empty())
    command.insert(command.end(), {"--subject", handOff->subject});
  if (!handOff->body.empty())
    command.insert(command.end(), {"--body", handOff->body});
  for (const std::string& path : handOff->paths) {
    bool made = false;
    std::string handed = PlainAttachmentPath(path, made);
    if (made)
      handOff->links.push_back(handed);
    command.insert(command.end(), {"--attach", std::move(handed)});
  }

  // Still running at the bound: a mail program started in the foreground
  // has the message, and the links stay for it to read. A failure soon
  // after (a mail tool that gave up trying) is told, but the message file
  // is not opened then: a late answer never brings a second message. Past
  // the watch its exit status, hours later perhaps, says how the user left
  // that program, not whether the hand-off worked.
  std::shared_ptr<const HandOff> shared = std::move(handOff);
  RunLateEnd lateEnd = [shared](int late) {
    if (late == 0)
      return;
    for (const std::string& link : shared->links)
      ::unlink(link.c_str());
    if (shared->lateFailure)
      shared->lateFailure();
  };
  const int status = RunAndWait(command, gWaitBoundMs.load(), std::move(lateEnd));
  if (status == kRunStillRunning)
    return SUCCESS_SUCCESS;
  return AfterMailTool(shared, status);
}

void SetMailModuleForTest(MailModuleForTest state)
{
  switch (state) {
  case MailModuleForTest::kPresent:
    RegisterBuiltInModule("MAPI32.DLL", {{"MAPISendMail", reinterpret_cast<FARPROC>(&MAPISendMail)}});
    break;
  case MailModuleForTest::kAbsent:
    UnregisterBuiltInModule("MAPI32.DLL");
    break;
  case MailModuleForTest::kWithoutSendMail:
    RegisterBuiltInModule("MAPI32.DLL", {});
    break;
  }
}

MailLateFailure SetMailLateFailure(MailLateFailure failure)
{
  MailLateFailure previous = std::move(tLateFailure);
  tLateFailure = std::move(failure);
  return previous;
}

void SetMailWaitBoundForTest(int milliseconds)
{
  gWaitBoundMs = milliseconds > 0 ? milliseconds : kMailWaitBoundMs;
}
