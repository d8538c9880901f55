/*
 * Puts a failed script run in front of the user and, on request, writes the script to disk for
 * viewing. The caller fills the public strings before the modal call, which takes a copy of the
 * process-wide presenter under a lock and runs either that copy or the real dialog.
 * FormatScriptErrorText builds the error text from the run's message, scratch text and line
 * number.
 */
#include "template/ScriptErrorDialog.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Shell.h"
#include "platform/base/TempPath.h"
#include "template/TemplateScriptHost.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

std::mutex gPresenterLock;
ScriptErrorDialog::Presenter gPresenter;

} // namespace

ScriptErrorDialog::Presenter ScriptErrorDialog::SetPresenter(Presenter presenter)
{
  const std::lock_guard<std::mutex> hold(gPresenterLock);
  Presenter previous = std::move(gPresenter);
  gPresenter = std::move(presenter);
  return previous;
}

const MessageMap& ScriptErrorDialog::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          BnClickedEntry(kViewScriptId, &ScriptErrorDialog::OnViewScript),
      },
  };
  return map;
}

INT_PTR ScriptErrorDialog::DoModal()
{
  Presenter presenter;
  {
    const std::lock_guard<std::mutex> hold(gPresenterLock);
    // Copied so that the call below runs with the lock released; a presenter that itself calls
    // SetPresenter would otherwise block on this non-recursive mutex.
    presenter = gPresenter;
  }
  return presenter ? presenter(*this) : CDialog::DoModal();
}

BOOL ScriptErrorDialog::OnInitDialog()
{
  CDialog::OnInitDialog();
  SetDlgItemText(kErrorTextId, errorText.c_str());
  SetDlgItemText(kLineTextId, lineText.c_str());
  return TRUE;
}

void ScriptErrorDialog::OnViewScript()
{
  char folder[4096];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  // Made exclusively with a name of its own and mode 0600: nothing another
  // user placed in the temporary folder is followed or overwritten.
  std::string pattern = length > 0 && length < sizeof folder ? std::string(folder) + "errXXXXXX.txt" : std::string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps replaces the six X in place, hence the writable, terminated copy; 4 is the length of
  // ".txt", the suffix it leaves alone.
  const int fd = pattern.empty() ? -1 : ::mkstemps(name.data(), 4);
  if (fd < 0) {
    AfxMessageBox("Can't create temporary script file");
    return;
  }
  const bool written = WriteFully(fd, program.data(), program.size()) == 0;
  // Closed even after a failed write, and the result counts, since a delayed write error may
  // surface only here.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(name.data());
    AfxMessageBox("Can't create temporary script file");
    return;
  }
  // A presenter can get here with no dialog window created; the parent's window, or none, then
  // stands in.
  HWND owner = m_hWnd ? m_hWnd : (m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
  ShellExecuteA(owner, "open", name.data(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string FormatScriptErrorText(const std::string& message, const std::string& scratch, int lineNumber)
{
  std::string text = message;
  // "Bad type", "near x" and 7 give "Bad type\nnear x\nLine number: 7"; equal texts appear once.
  if (scratch != message)
    text += "\n" + scratch;
  text += "\nLine number: " + std::to_string(lineNumber);
  return text;
}

std::string FormatScriptErrorText(const TemplateScriptHost& host)
{
  return FormatScriptErrorText(host.GetMessage(), host.GetScratchText(), host.GetLineNumber());
}
