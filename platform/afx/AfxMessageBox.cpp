#include "platform/afx/AfxMessageBox.h"

#include "platform/afx/WinApp.h"

#include "platform/base/Resources.h"
#include "platform/base/ShellFileOperation.h"
#include "platform/win/DeleteConfirmation.h"

#include <cerrno>
#include <vector>

namespace {

// The shell asks its delete confirmations through the framework's message
// boxes, which tests answer like any other.
[[maybe_unused]] const bool gShellAsksThroughMessageBoxes = [] {
  SetShellConfirmationHandler(&win::AskToDelete);
  return true;
}();

} // namespace

int AfxMessageBox(LPCSTR text, UINT type, UINT)
{
  // Owned by the window the user is in: the main window's last active popup.
  HWND owner = nullptr;
  if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
    owner = ::GetLastActivePopup(main->m_hWnd);
  CWinApp* app = AfxGetApp();
  return MessageBox(owner, text, app ? app->m_pszAppName : program_invocation_short_name, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
  // Strings have no length limit here: grow the buffer until one fits.
  std::vector<char> buffer(1024);
  for (;;) {
    int length = LoadStringA(nullptr, promptId, buffer.data(), static_cast<int>(buffer.size()));
    if (static_cast<std::size_t>(length) + 1 < buffer.size() || buffer.size() >= (1u << 20))
      break;
    buffer.resize(buffer.size() * 2);
  }
  return AfxMessageBox(buffer.data(), type, helpId);
}
