// Worker threads of the framework. AfxBeginThread starts `proc(param)` on a
// thread of its own, suspended if asked, and hands back the CWinThread that
// describes it. With m_bAutoDelete (the default) the object deletes itself,
// and so closes m_hThread, when the thread ends: a caller that waits for the
// thread keeps a handle of its own (DuplicateHandle) before letting it run.
#pragma once

#include "platform/base/Threads.h"

using AFX_THREADPROC = UINT (*)(LPVOID param);

class CWinThread {
public:
  CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
  // Closes m_hThread.
  virtual ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread, suspended with CREATE_SUSPENDED. The stack size is the
  // system's.
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  AFX_THREADPROC m_pfnThreadProc;
  LPVOID m_pThreadParams;

private:
  static DWORD Run(LPVOID self);
};

// Null when no thread could be started. Priorities are not available to
// ordinary Linux programs, so `priority` is accepted and left alone.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
