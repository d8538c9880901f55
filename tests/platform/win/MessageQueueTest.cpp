// Message queues: posted order, filters, WM_QUIT, destroyed windows,
// SendMessage across threads, MsgWaitForMultipleObjects, ended threads and
// many posting threads.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace win_test;

namespace {

// Empties the queue through the filter without dispatching, so no window procedure sees these
// posted messages. With the defaults everything is taken, since a range of 0 to 0 means no range.
std::vector<std::pair<HWND, UINT>> TakeAll(HWND filter = nullptr, UINT filterMin = 0, UINT filterMax = 0)
{
  std::vector<std::pair<HWND, UINT>> taken;
  MSG msg;
  while (PeekMessage(&msg, filter, filterMin, filterMax, PM_REMOVE))
    taken.emplace_back(msg.hwnd, msg.message);
  return taken;
}

// A thread that owns one window and pumps its messages until WM_QUIT, with the
// window's answers set up before it starts.
class ReceiverThread {
public:
  // Returns only once the window exists. The window and thread id are stored before the event is
  // set and read after the wait, so they need no lock.
  explicit ReceiverThread(std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler)
  {
    recorder_.handler = std::move(handler);
    ready_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] {
      threadId_ = GetCurrentThreadId();
      // Created on the new thread, because a window's messages go to the thread that made it.
      window_ = CreateRecorded(recorder_);
      SetEvent(ready_);
      MSG msg;
      // Ends at 0 for WM_QUIT and also at -1 for an error, which a plain truth test would take for
      // a message.
      while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    });
    EXPECT_EQ(WaitForSingleObject(ready_, kBound), WAIT_OBJECT_0);
  }
  // WM_QUIT goes in behind the messages already posted, so those are handled first. The event and
  // the recorder go only after the join, when the thread can no longer use them.
  ~ReceiverThread()
  {
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    CloseHandle(ready_);
  }
  HWND Window() const { return window_; }

private:
  Recorder recorder_;
  HANDLE ready_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::thread thread_;
};

} // namespace

TEST(MessageQueue, PostedMessagesKeepTheirOrder)
{
  Recorder recorder;
  HWND a = CreateRecorded(recorder);
  HWND b = CreateRecorded(recorder);
  ASSERT_TRUE(PostMessage(a, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostMessage(b, WM_USER + 3, 0, 0));
  ASSERT_TRUE(PostMessage(nullptr, WM_USER + 4, 0, 0)); // to this thread
  ASSERT_TRUE(PostMessage(a, WM_USER + 5, 0, 0));
  // Another thread's posts join the same queue, in its own order.
  std::thread([&] {
    PostMessage(b, WM_USER + 6, 0, 0);
    PostMessage(a, WM_USER + 7, 0, 0);
  }).join();

  // The join above ensures that both posts of the other thread are already in the queue. Window
  // and thread messages share one sequence, the latter with a null window.
  std::vector<std::pair<HWND, UINT>> expected = {
      {a, WM_USER + 1}, {nullptr, WM_USER + 2}, {b, WM_USER + 3}, {nullptr, WM_USER + 4},
      {a, WM_USER + 5}, {b, WM_USER + 6},       {a, WM_USER + 7},
  };
  EXPECT_EQ(TakeAll(), expected);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(MessageQueue, FiltersAndPeekingWithoutRemoving)
{
  Recorder recorder;
  HWND a = CreateRecorded(recorder);
  HWND b = CreateRecorded(recorder);
  PostMessage(a, WM_USER + 1, 0, 0);
  PostMessage(b, WM_USER + 2, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 3, 0, 0);
  PostMessage(a, WM_USER + 4, 0, 0);

  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  // The same message comes a second time, which shows that the first look left it in the queue.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u) << "PM_NOREMOVE took the message";

  // A window filter takes that window's messages; the others keep their order.
  EXPECT_EQ(TakeAll(b), (std::vector<std::pair<HWND, UINT>>{{b, WM_USER + 2}}));
  // A range filter, and (HWND)-1 for messages posted to the thread itself.
  EXPECT_EQ(TakeAll(nullptr, WM_USER + 4, WM_USER + 9), (std::vector<std::pair<HWND, UINT>>{{a, WM_USER + 4}}));
  HWND threadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
  ASSERT_TRUE(PeekMessage(&msg, threadOnly, WM_USER, WM_USER + 9, PM_REMOVE));
  // The older WM_USER + 1 also lies in the range but belongs to window `a`, so the thread-only
  // filter has to pass over it.
  EXPECT_EQ(msg.message, WM_USER + 3u);
  EXPECT_EQ(msg.hwnd, nullptr);

  // WM_QUIT waits behind the posted messages the filter takes, ignores a
  // range but not a window filter.
  PostQuitMessage(3);
  // Only WM_USER + 1 for `a` is still queued, outside the range, and the window filter holds back
  // WM_QUIT, so there is nothing to find.
  EXPECT_FALSE(PeekMessage(&msg, a, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  // WM_QUIT was posted while this message was still queued, so the message comes first, and the
  // next call returns 0 for the quit.
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // WM_QUIT is delivered once; after GetMessage has returned it the queue is empty.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

  DestroyWindow(b);
  // A filter naming a destroyed window is an error, reported as -1 and not as 0, the value kept
  // for WM_QUIT.
  EXPECT_EQ(GetMessage(&msg, b, 0, 0), -1);
  DestroyWindow(a);
}

TEST(MessageQueue, DestroyedWindowsTakeNoMessages)
{
  Recorder recorder;
  recorder.handler = [](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_DESTROY)
      PostMessage(window, WM_USER + 9, 0, 0); // still a window: accepted, then dropped
    return std::nullopt;
  };
  HWND doomed = CreateRecorded(recorder);
  Recorder otherRecorder;
  HWND other = CreateRecorded(otherRecorder);
  // The doomed window's posts lie on both sides of the other window's, so its removal must pick
  // them out and leave the one between.
  PostMessage(doomed, WM_USER + 1, 0, 0);
  PostMessage(other, WM_USER + 2, 0, 0);
  PostMessage(doomed, WM_USER + 3, 0, 0);
  DestroyWindow(doomed);

  EXPECT_EQ(TakeAll(), (std::vector<std::pair<HWND, UINT>>{{other, WM_USER + 2}}));
  // Once the window is gone a post is refused and a send returns 0 at once.
  EXPECT_FALSE(PostMessage(doomed, WM_USER + 4, 0, 0));
  EXPECT_EQ(SendMessage(doomed, WM_USER + 5, 0, 0), 0);
  // Stands for a message taken from the queue before its window was destroyed. Dispatching it must
  // give 0 and add nothing to the recorder's log.
  MSG stale{doomed, WM_USER + 6, 0, 0, 0, {0, 0}};
  std::size_t before = recorder.log.size();
  EXPECT_EQ(DispatchMessage(&stale), 0);
  EXPECT_EQ(recorder.log.size(), before);
  DestroyWindow(other);
}

TEST(MessageQueue, DispatchOnlyToThisThreadsWindows)
{
  Watchdog watchdog("DispatchOnlyToThisThreadsWindows");
  ReceiverThread receiver([](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 5; });
  MSG msg{receiver.Window(), WM_USER, 0, 0, 0, {0, 0}};
  // The handler would answer 5, so 0 shows that dispatching did not run it on the wrong thread.
  // The same message sent on the next line does reach it, on its own thread.
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_EQ(SendMessage(receiver.Window(), WM_USER, 0, 0), 5);
}

TEST(MessageQueue, SendToAThreadWaitingInMsgWaitForMultipleObjects)
{
  Watchdog watchdog("SendToAThreadWaitingInMsgWaitForMultipleObjects");
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Recorder recorder;
  DWORD handlerThread = 0;
  recorder.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != WM_USER + 1)
      return std::nullopt;
    // Written on the receiver and read here after SendMessage has returned, so the handler has
    // finished with it by then.
    handlerThread = GetCurrentThreadId();
    return static_cast<LRESULT>(wParam) + lParam;
  };
  HWND window = nullptr;
  DWORD receiverThread = 0;
  std::thread receiver([&] {
    receiverThread = GetCurrentThreadId();
    window = CreateRecorded(recorder);
    SetEvent(ready);
    // The loop of a wait that pumps: wake for the handle or for input.
    for (;;) {
      // With one handle, WAIT_OBJECT_0 means `stop` and WAIT_OBJECT_0 + 1 means input. A sent
      // message counts as input and is handled while PumpAll looks at the queue.
      DWORD result = MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT);
      if (result == WAIT_OBJECT_0)
        break;
      ASSERT_EQ(result, WAIT_OBJECT_0 + 1);
      PumpAll();
    }
    // Destroyed here because only the thread that created a window can destroy it.
    DestroyWindow(window);
  });
  ASSERT_EQ(WaitForSingleObject(ready, kBound), WAIT_OBJECT_0);

  EXPECT_EQ(SendMessage(window, WM_USER + 1, 20, 22), 42);
  EXPECT_EQ(handlerThread, receiverThread);
  // A second send shows that the receiver went back to its wait and wakes again.
  EXPECT_EQ(SendMessage(window, WM_USER + 1, 1, 2), 3);
  SetEvent(stop);
  receiver.join();
  CloseHandle(ready);
  CloseHandle(stop);
}

TEST(MessageQueue, SendHandledInsideANestedLoop)
{
  Watchdog watchdog("SendHandledInsideANestedLoop");
  constexpr UINT kStartNested = WM_USER + 1;
  constexpr UINT kQuestion = WM_USER + 2;
  constexpr UINT kEndNested = WM_USER + 3;
  // Changed only on the receiver's thread. Declared before the receiver, as is `depthAtQuestion`,
  // so both outlive the thread that uses them.
  int depth = 0;
  int depthAtQuestion = -1;
  HANDLE inNested = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ReceiverThread receiver([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == kStartNested) {
      // A modal loop inside a handler, as dialogs and progress waits run.
      ++depth;
      SetEvent(inNested);
      MSG msg;
      // The end message stops this loop without being dispatched, and control returns to the
      // receiver's outer loop.
      while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kEndNested)
        DispatchMessage(&msg);
      --depth;
      return 0;
    }
    if (message == kQuestion) {
      depthAtQuestion = depth;
      return 99;
    }
    return std::nullopt;
  });
  // Posted and not sent: a send would return only when the nested loop ends, and it is this thread
  // that has to end it.
  PostMessage(receiver.Window(), kStartNested, 0, 0);
  ASSERT_EQ(WaitForSingleObject(inNested, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(SendMessage(receiver.Window(), kQuestion, 0, 0), 99);
  // Depth 1 means that the question was answered from within the nested loop, not after it.
  EXPECT_EQ(depthAtQuestion, 1);
  // Goes into the queue ahead of the WM_QUIT from the receiver's destructor, so the nested loop
  // ends first and the quit is left for the outer one.
  PostMessage(receiver.Window(), kEndNested, 0, 0);
  CloseHandle(inNested);
}

TEST(MessageQueue, ThreadsSendingToEachOtherDoNotLockUp)
{
  Watchdog watchdog("ThreadsSendingToEachOtherDoNotLockUp");
  // This thread owns `mine`; the receiver's handler asks it something back
  // while this thread is still waiting for the receiver's answer.
  Recorder recorder;
  recorder.handler = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER + 7)
      return static_cast<LRESULT>(wParam * 2);
    return std::nullopt;
  };
  HWND mine = CreateRecorded(recorder);
  // Takes a copy of `mine`, so that window must exist before the receiver is made.
  ReceiverThread receiver([mine](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER + 6)
      return SendMessage(mine, WM_USER + 7, wParam, 0) + 1;
    return std::nullopt;
  });
  // The 10 goes to the receiver, comes back to `mine` to be doubled, and gets 1 added: 21. This
  // works only if a thread waiting in SendMessage still handles what is sent to it.
  EXPECT_EQ(SendMessage(receiver.Window(), WM_USER + 6, 10, 0), 21);
  EXPECT_EQ(recorder.Messages().back(), WM_USER + 7);
  DestroyWindow(mine);
}

TEST(MessageQueue, AnEndingThreadTakesItsWindowsAndReleasesItsSenders)
{
  Watchdog watchdog("AnEndingThreadTakesItsWindowsAndReleasesItsSenders");
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Recorder recorder;
  HWND window = nullptr;
  DWORD threadId = 0;
  // CreateThread takes a plain function pointer, so the lambda can capture nothing and gets the
  // test's variables through this struct.
  struct Shared {
    Recorder* recorder;
    HWND* window;
    HANDLE ready;
  } shared{&recorder, &window, ready};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        *s->window = CreateRecorded(*s->recorder);
        SetEvent(s->ready);
        // Wake for a sent message, then end without handling it.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
        // The wait only noticed the sent message. No call here takes it, so it is still unanswered
        // when the thread ends.
        return 0;
      },
      &shared, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, kBound), WAIT_OBJECT_0);

  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  // Starts at -1, so that the 0 expected below must come from the released SendMessage.
  LRESULT answer = -1;
  // Sent from a thread of its own, so this one can watch whether the call comes back.
  std::thread sender([&] {
    answer = SendMessage(window, WM_USER, 0, 0);
    finished.set_value();
  });
  ASSERT_TRUE(Finishes(done));
  sender.join();
  EXPECT_EQ(answer, 0);
  ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
  // The thread never called DestroyWindow; its end alone made the window handle and the thread's
  // queue invalid.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessage(threadId, WM_USER, 0, 0));
  // Only the creation messages ever ran: a thread's end sends nothing.
  EXPECT_EQ(recorder.Messages(), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
  CloseHandle(thread);
  CloseHandle(ready);
}

TEST(MessageQueue, MsgWaitForMultipleObjectsWakesForHandlesOrInput)
{
  Watchdog watchdog("MsgWaitForMultipleObjectsWakesForHandlesOrInput");
  // A manual-reset event: once set it stays set through the waits below, until ResetEvent.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  // A timeout of 0 makes these calls polls that report the present state without sleeping.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // The queued message was posted, not sent, so this mask does not count it.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);
  // Input counts while it is queued, looked at or not.
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  // Input is reported one past the last handle; with no handles that is WAIT_OBJECT_0 itself.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0) << "handles come first";
  // None of the waits took the message: exactly one is still there to pump.
  EXPECT_EQ(PumpAll(), 1);
  // The queue needs a place of its own, so the handle count must stay below MAXIMUM_WAIT_OBJECTS.
  EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, &event, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);

  // A thread asleep in the wait wakes when something is posted to it.
  ResetEvent(event);
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD threadId = 0;
  DWORD result = 0;
  std::thread waiter([&] {
    threadId = GetCurrentThreadId();
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
    SetEvent(ready);
    result = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
  });
  ASSERT_EQ(WaitForSingleObject(ready, kBound), WAIT_OBJECT_0);
  // A post to a thread that has no queue yet is refused, so the waiter makes its queue before it
  // sets `ready`. The result is the same whether the post comes before or during the wait, as
  // queued input counts either way.
  ASSERT_TRUE(PostThreadMessage(threadId, WM_USER, 0, 0));
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  CloseHandle(event);
  CloseHandle(ready);
}

TEST(MessageQueue, ManyThreadsPostingToOneWindow)
{
  Watchdog watchdog("ManyThreadsPostingToOneWindow");
  constexpr int kThreads = 8;
  constexpr int kEach = 5000;
  // Used by the handler, which runs on this thread, and read here after the loop, so it needs no
  // lock.
  std::map<int, int> next; // per sender, the sequence number expected next
  int received = 0;
  bool inOrder = true;
  Recorder recorder;
  recorder.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != WM_USER)
      return std::nullopt;
    // A sender's first message creates its entry with 0, which is the number that sender starts
    // from.
    int& expected = next[static_cast<int>(wParam)];
    inOrder = inOrder && lParam == expected;
    // Continues from the number received, not from the one expected; after a gap `inOrder` stays
    // false all the same.
    expected = static_cast<int>(lParam) + 1;
    ++received;
    return 0;
  };
  HWND window = CreateRecorded(recorder);
  // Counted by all the sender threads at once, so it has to be atomic.
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied, because the loop goes on changing its own variable while the threads run. It
    // travels as wParam to name the sender, with `i` as the sequence number in lParam.
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (!PostMessage(window, WM_USER, static_cast<WPARAM>(t), i))
          ++refused;
      }
    });
  }
  // Pump while they post; every wait is bounded, so a lost message fails the
  // test instead of hanging it.
  while (received < kThreads * kEach) {
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kBound, QS_ALLINPUT), WAIT_OBJECT_0) << received;
    PumpAll();
  }
  for (std::thread& sender : senders)
    sender.join();
  // With all senders joined nothing more can arrive, so anything found now would be a duplicate.
  EXPECT_EQ(PumpAll(), 0) << "more messages than were posted";
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(received, kThreads * kEach);
  EXPECT_TRUE(inOrder);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(next[t], kEach);
  DestroyWindow(window);
}
