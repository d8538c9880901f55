// The application object: one global CWinApp-derived object, run by the
// program's entry. InitInstance does the program's work (a dialog-based
// program runs its main dialog there) and answers FALSE to end at once, after
// ExitInstance, whose result is the exit code. Commands that no window
// handles reach the application's message map last.
#pragma once

#include "platform/afx/Wnd.h"

class CWinApp : public CCmdTarget {
public:
  DECLARE_DYNAMIC(CWinApp)

  // The program's one application object; its name is string
  // AFX_IDS_APP_TITLE, else the executable's name.
  CWinApp();
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance() { return 0; }
  // Runs the application as the program's entry does.
  int Run();

  // A number from the settings under HKEY_CURRENT_USER
  // "Software\Quillix\Profile\<section>", else `defaultValue`.
  UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);

  // The wait cursor while any begin is not yet ended.
  void BeginWaitCursor();
  void EndWaitCursor();

  CWnd* m_pMainWnd = nullptr;
  CString m_strAppName;
  LPCSTR m_pszAppName = nullptr;
};

constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
constexpr UINT ID_HELP = 0xE146;
constexpr UINT WM_COMMANDHELP = 0x0365;

CWinApp* AfxGetApp();
// The application's main window, null without one.
CWnd* AfxGetMainWnd();
// Resources are all the program's own.
inline HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR)
{
  return nullptr;
}
// The program's entry: the application object's Run, or 1 without one.
int AfxWinMain();

// The wait cursor for the life of the object; nested ones count.
class CWaitCursor {
public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The controls need no set-up here.
inline void InitCommonControls() {}
inline BOOL Enable3dControls()
{
  return TRUE;
}
