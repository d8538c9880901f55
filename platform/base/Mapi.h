// Handing a message with attachments to the user's mail program. The program
// reaches it the way it reaches any optional system module: LoadLibraryA of
// "MAPI32.DLL", then GetProcAddress of "MAPISendMail". The platform layer
// carries that module itself; its MAPISendMail runs xdg-email, or writes the
// message as an .eml file and opens it where no mail tool takes it.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using LHANDLE = std::uintptr_t;
using FLAGS = ULONG;

// One attachment. A position of 0xFFFFFFFF places it nowhere in the body.
struct MapiFileDesc {
  ULONG nPosition = 0;
  LPSTR lpszPathName = nullptr;
};

// A message with no recipients: the user addresses it in the mail program.
// A null or empty subject or note text is left out.
struct MapiMessage {
  LPSTR lpszSubject = nullptr;
  LPSTR lpszNoteText = nullptr;
  ULONG nFileCount = 0;
  MapiFileDesc* lpFiles = nullptr;
};

constexpr FLAGS MAPI_LOGON_UI = 0x1;
constexpr FLAGS MAPI_DIALOG = 0x8;

constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;
constexpr ULONG MAPI_E_LOGIN_FAILURE = 3;

// The entry's type, for the pointer GetProcAddress gives.
using LPMAPISENDMAIL = ULONG (*)(LHANDLE session, std::uintptr_t parent, MapiMessage* message, FLAGS flags,
                                 ULONG reserved);

// Runs `xdg-email --utf8 [--subject S] [--body B] [--attach PATH]...` and
// waits for it a bounded time (RunAndWait: the thread's windows keep
// answering): exit 0 is SUCCESS_SUCCESS; exit 3 (no mail tool), 4 (the tool
// failed) or no xdg-email at all writes the message as an .eml file beside
// the first attachment and runs `xdg-open` on it, waiting the same bound:
// SUCCESS_SUCCESS when that exits 0, MAPI_E_FAILURE (and the file removed)
// otherwise; any other answer of xdg-email is MAPI_E_FAILURE. A program
// still running at its bound answers SUCCESS_SUCCESS and is watched: when it
// fails within the watch (kShellWatchMs from its start), the message was
// not taken after all, and the thread's late failure (below) is called; no
// second message is opened then. One that ends well, or after the watch (a
// mail program kept open for hours), has taken the message. An attachment
// whose name the script would garble is handed over as a hard link with a
// plain name in the same folder, left there for the mail program to read
// later. Session, parent, flags and reserved are not used.
ULONG MAPISendMail(LHANDLE session, std::uintptr_t parent, MapiMessage* message, FLAGS flags, ULONG reserved);

// Told when a hand-off MAPISendMail left running fails within its watch;
// called once, on a thread of this layer.
using MailLateFailure = std::function<void()>;
// The late failure of the hand-offs MAPISendMail starts on the calling
// thread from now on. Returns the previous one.
MailLateFailure SetMailLateFailure(MailLateFailure failure);

// What LoadLibraryA("MAPI32.DLL") finds, for tests of the callers' failures.
enum class MailModuleForTest {
  kPresent,
  kAbsent,
  kWithoutSendMail,
};
void SetMailModuleForTest(MailModuleForTest state);

// How long MAPISendMail waits for xdg-email; 0 or less restores the 5 s.
void SetMailWaitBoundForTest(int milliseconds);

// The longest time MAPISendMail waits for xdg-email to end.
constexpr int kMailWaitBoundMs = 5000;
