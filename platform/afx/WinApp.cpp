#include "platform/afx/WinApp.h"

#include "platform/base/Registry.h"
#include "platform/gdi/Icons.h"

#include <atomic>
#include <cerrno>
#include <string>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {

std::atomic<CWinApp*> gApp{nullptr};

// The wait cursor's nesting and the cursor it replaced, on the UI thread.
int gWaitDepth = 0;
HCURSOR gCursorBeforeWait = nullptr;

void BeginWait()
{
  HCURSOR wait = ::LoadCursor(nullptr, IDC_WAIT);
  HCURSOR previous = ::SetCursor(wait);
  if (gWaitDepth++ == 0)
    gCursorBeforeWait = previous;
}

void EndWait()
{
  if (gWaitDepth == 0)
    return;
  if (--gWaitDepth == 0)
    ::SetCursor(gCursorBeforeWait);
}

} // namespace

CWinApp::CWinApp()
{
  gApp.store(this);
  if (!m_strAppName.LoadString(AFX_IDS_APP_TITLE))
    m_strAppName = program_invocation_short_name;
  m_pszAppName = m_strAppName;
}

CWinApp::~CWinApp()
{
  CWinApp* self = this;
  gApp.compare_exchange_strong(self, nullptr);
}

int CWinApp::Run()
{
  if (!InitInstance())
    return ExitInstance();
  // The application's own message loop is not needed: InitInstance runs
  // the program's windows in its own loops.
  return ExitInstance();
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue)
{
  std::string path = std::string("Software\\Quillix\\Profile\\") + (section ? section : "");
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return static_cast<UINT>(defaultValue);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  LONG status = ::RegQueryValueExA(opened, key, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(opened);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
    return static_cast<UINT>(defaultValue);
  return value;
}

void CWinApp::BeginWaitCursor()
{
  BeginWait();
}

void CWinApp::EndWaitCursor()
{
  EndWait();
}

CWinApp* AfxGetApp()
{
  return gApp.load();
}

CWnd* AfxGetMainWnd()
{
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

int AfxWinMain()
{
  CWinApp* app = AfxGetApp();
  if (!app)
    return 1;
  // The global application object is made before the program registers its
  // resources, so its name is looked up again now that they are there.
  CString title;
  if (title.LoadString(AFX_IDS_APP_TITLE)) {
    app->m_strAppName = title;
    app->m_pszAppName = app->m_strAppName;
  }
  return app->Run();
}

CWaitCursor::CWaitCursor()
{
  BeginWait();
}

CWaitCursor::~CWaitCursor()
{
  EndWait();
}
