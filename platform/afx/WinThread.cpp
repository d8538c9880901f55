#include "platform/afx/WinThread.h"

CWinThread::~CWinThread()
{
  if (m_hThread)
    CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security)
{
  if (m_hThread)
    return FALSE;
  m_hThread = ::CreateThread(security, stackSize, &CWinThread::Run, this, flags, &m_nThreadID);
  return m_hThread ? TRUE : FALSE;
}

DWORD CWinThread::ResumeThread()
{
  return ::ResumeThread(m_hThread);
}

DWORD CWinThread::Run(LPVOID self)
{
  auto* thread = static_cast<CWinThread*>(self);
  UINT code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  // The object describes this thread only while it runs.
  if (thread->m_bAutoDelete)
    delete thread;
  return code;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security)
{
  if (!proc)
    return nullptr;
  // Self-deleting when the thread ends (m_bAutoDelete): the framework's
  // object model, so a raw owning pointer.
  auto* thread = new CWinThread(proc, param);
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  if (!(flags & CREATE_SUSPENDED))
    thread->ResumeThread();
  return thread;
}
