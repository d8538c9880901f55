// Worker threads started through AfxBeginThread, the way the job runner starts
// its workers, and a window on the starting thread collecting what they post.
#include "platform/afx/WinThread.h"

#include "platform/afx/Wnd.h"
#include "platform/base/Events.h"
#include "platform/base/Interlocked.h"
#include "platform/base/Waits.h"

#include <gtest/gtest.h>

namespace {

// Milliseconds a test waits for a worker, so that a thread which never ends fails the test instead
// of hanging it.
constexpr DWORD kBound = 10000;

// Lives on the test's stack while the worker uses it through a bare pointer, so the test has to
// see the thread end before it returns. The gate must be set before the thread is resumed.
struct Work {
  HANDLE gate = nullptr;
  LONG runs = 0;
};

// Counts the run before blocking, so runs shows that the thread has started even while the gate is
// shut. The returned 42 becomes the thread's exit code.
UINT WaitAtGate(LPVOID param)
{
  auto* work = static_cast<Work*>(param);
  InterlockedIncrement(&work->runs);
  WaitForSingleObject(work->gate, INFINITE);
  return 42;
}

} // namespace

TEST(WinThread, StartedSuspendedDuplicatedThenResumed)
{
  Work work;
  work.gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CWinThread* thread = AfxBeginThread(WaitAtGate, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->m_bAutoDelete);
  EXPECT_NE(thread->m_nThreadID, 0u);
  HANDLE original = thread->m_hThread;
  HANDLE mine = nullptr;
  // Taken while the thread is still suspended, since after the resume the object may delete itself
  // and take m_hThread with it.
  ASSERT_TRUE(
      DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &mine, 0, FALSE, DUPLICATE_SAME_ACCESS));
  // Swapping 0 for 0 changes nothing: it is an atomic read of a counter the worker may write.
  EXPECT_EQ(InterlockedCompareExchange(&work.runs, 0, 0), 0) << "ran before it was resumed";
  // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
  EXPECT_EQ(thread->ResumeThread(), 1u);
  // From here on the object belongs to the thread.
  SetEvent(work.gate);
  ASSERT_EQ(WaitForSingleObject(mine, kBound), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(mine, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(work.runs, 1);
  // The object deleted itself and closed its handle; the duplicate stays good.
  EXPECT_EQ(WaitForSingleObject(original, 0), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(mine));
  CloseHandle(work.gate);
}

TEST(WinThread, KeptObjectAndImmediateStart)
{
  Work work;
  // This gate starts open, so the worker passes straight through once it is resumed.
  work.gate = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  CWinThread* thread = AfxBeginThread(WaitAtGate, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // Cleared before the resume, as a running worker could end and delete the object first. The
  // object and its handle then outlive the thread, and the test deletes it.
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, kBound), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 42u);
  delete thread;

  // Without CREATE_SUSPENDED it runs at once. The shut gate keeps it, and so
  // its self-deleting object, alive until its handle is duplicated.
  Work shut;
  shut.gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  thread = AfxBeginThread(WaitAtGate, &shut);
  ASSERT_NE(thread, nullptr);
  HANDLE mine = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &mine, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  SetEvent(shut.gate);
  ASSERT_EQ(WaitForSingleObject(mine, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(shut.runs, 1);
  CloseHandle(mine);
  CloseHandle(shut.gate);
  CloseHandle(work.gate);

  EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}

namespace {

constexpr UINT kStart = WM_USER + 10;
constexpr UINT kProgress = WM_USER + 11;
constexpr UINT kEnd = WM_USER + 12;

// Keeps what the worker posts in order of arrival. All three messages share one handler, so
// reports holds a single sequence across them.
class CCollectorWnd : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            MessageEntry(kStart, &CCollectorWnd::OnReport),
            MessageEntry(kProgress, &CCollectorWnd::OnReport),
            MessageEntry(kEnd, &CCollectorWnd::OnReport),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  std::vector<std::pair<WPARAM, LPARAM>> reports;
  DWORD handledOn = 0;

protected:
  LRESULT OnReport(WPARAM wParam, LPARAM lParam)
  {
    reports.emplace_back(wParam, lParam);
    handledOn = GetCurrentThreadId();
    return 0;
  }
};

// Posts 1 + 10 + 1 = 12 messages. Posting only queues them for the window's thread, so the worker
// does not wait for the handler, and they are all queued before it ends.
UINT Report(LPVOID param)
{
  HWND collector = static_cast<HWND>(param);
  PostMessage(collector, kStart, 1, 0);
  for (int percent = 10; percent <= 100; percent += 10)
    PostMessage(collector, kProgress, 1, percent);
  PostMessage(collector, kEnd, 1, 0);
  return 0;
}

} // namespace

TEST(WinThread, WorkerReportsToAWindowWhileTheStarterWaitsPumping)
{
  CCollectorWnd collector;
  ASSERT_TRUE(collector.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS | CS_GLOBALCLASS), "", WS_BORDER, 0, 0, 0, 0,
                                 nullptr, nullptr));
  CWinThread* thread = AfxBeginThread(Report, collector.GetSafeHwnd(), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  HANDLE worker = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &worker, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  thread->ResumeThread();

  // Wait for the worker while handling what arrives, until it has ended and
  // its last message is in.
  for (;;) {
    // Returns WAIT_OBJECT_0 once the worker has ended and the next value up when messages are
    // waiting. The result is tested only after the queue is drained: the worker posts before it
    // ends, so that last drain picks up whatever is left.
    DWORD result = MsgWaitForMultipleObjects(1, &worker, FALSE, kBound, QS_ALLINPUT);
    ASSERT_NE(result, WAIT_TIMEOUT);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&msg);
    if (result == WAIT_OBJECT_0)
      break;
  }
  ASSERT_EQ(collector.reports.size(), 12u);
  EXPECT_EQ(collector.reports.front(), std::make_pair(WPARAM{1}, LPARAM{0}));
  // Index 0 is the start and 11 the end, so 1 to 10 hold the progress values 10 to 100.
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(collector.reports[static_cast<std::size_t>(i)].second, i * 10);
  // Posted messages are handled on the thread that created the window, not on the worker.
  EXPECT_EQ(collector.handledOn, GetCurrentThreadId());
  CloseHandle(worker);
}
