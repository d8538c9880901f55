#include "platform/base/Mapi.h"

#include "platform/base/MailMessage.h"
#include "platform/base/ModuleTable.h"
#include "platform/base/Shell.h"
#include "platform/base/TempPath.h"

#include <atomic>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> gWaitBoundMs{kMailWaitBoundMs};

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

ULONG SendAsMailFile(const std::string& subject, const std::string& body, const std::vector<std::string>& paths)
{
  std::string folder;
  if (!paths.empty()) {
    folder = FolderOf(paths.front());
  } else {
    char buffer[4096];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer)
      return MAPI_E_FAILURE;
    folder.assign(buffer, length);
  }
  const std::string target = FreeMailFilePath(folder);
  if (WriteMailFile(target, subject, body, paths) != 0)
    return MAPI_E_FAILURE;
  const auto opened =
      reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (opened > 32)
    return SUCCESS_SUCCESS;
  // Nobody will read it.
  ::unlink(target.c_str());
  return MAPI_E_FAILURE;
}

} // namespace

ULONG MAPISendMail(LHANDLE, std::uintptr_t, MapiMessage* message, FLAGS, ULONG)
{
  if (!message || (message->nFileCount > 0 && !message->lpFiles))
    return MAPI_E_FAILURE;
  const std::string subject = message->lpszSubject ? message->lpszSubject : "";
  const std::string body = message->lpszNoteText ? message->lpszNoteText : "";
  std::vector<std::string> paths;
  for (ULONG i = 0; i < message->nFileCount; ++i) {
    const char* path = message->lpFiles[i].lpszPathName;
    if (!path || !*path)
      return MAPI_E_FAILURE;
    // A relative name starting with '-' would read as one of the script's options.
    paths.push_back(path[0] == '-' ? std::string("./") + path : std::string(path));
  }

  std::vector<std::string> command = {"xdg-email", "--utf8"};
  // The script refuses an empty subject or body.
  if (!subject.empty())
    command.insert(command.end(), {"--subject", subject});
  if (!body.empty())
    command.insert(command.end(), {"--body", body});
  std::vector<std::string> links;
  for (const std::string& path : paths) {
    bool made = false;
    std::string handed = PlainAttachmentPath(path, made);
    if (made)
      links.push_back(handed);
    command.insert(command.end(), {"--attach", std::move(handed)});
  }

  const int status = RunAndWait(command, gWaitBoundMs.load());
  // Still running: the mail program was started in the foreground and has
  // the message; the links stay for it to read.
  if (status == 0 || status == kRunStillRunning)
    return SUCCESS_SUCCESS;
  for (const std::string& link : links)
    ::unlink(link.c_str());
  if (status == kXdgNoTool || status == kXdgToolFailed || status == kRunNotStarted)
    return SendAsMailFile(subject, body, paths);
  return MAPI_E_FAILURE;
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

void SetMailWaitBoundForTest(int milliseconds)
{
  gWaitBoundMs = milliseconds > 0 ? milliseconds : kMailWaitBoundMs;
}
