/*
 * Gives each thread a queue of posted messages, cross-thread sends and tasks, and carries work
 * from other threads to the one that owns the queue. A producer appends under kernel::Lock(),
 * raises the arrival count and wakes the queue's waiters; the owner takes entries out through
 * Retrieve, on which GetMessage and PeekMessage both rest. Window procedures and tasks run with
 * that lock released, so they can post and send in turn. CurrentQueue registers a queue on the
 * thread's first use, and EndThread empties it and marks it dead, after which posts, sends and
 * tasks are refused.
 */
#include "platform/win/MessageQueue.h"

#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"

#include <algorithm>
#include <unordered_map>

namespace win {

namespace {

// This lock guards the map alone; the posted, sent and task lists inside a queue are under
// kernel::Lock(). The code here lets go of one before it takes the other.
struct QueueRegistry {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> byThread;
};

// Never destroyed, like the window table.
QueueRegistry& Registry()
{
  static QueueRegistry* registry = new QueueRegistry;
  return *registry;
}

// Shares ownership with the registry and spares CurrentQueue the registry lock after a thread's
// first call.
thread_local std::shared_ptr<ThreadQueue> tQueue;

// The shared pointer keeps the queue object valid when its thread ends right after the lookup;
// callers then find `alive` false under kernel::Lock().
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId)
{
  QueueRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.byThread.find(threadId);
  return it == registry.byThread.end() ? nullptr : it->second;
}

// kernel::Lock() held.
void Complete(SentMessage& sent, LRESULT result)
{
  sent.result = result;
  sent.done = true;
  // A sender sleeps on its own queue's wait list, so that list is woken and not the receiver's.
  sent.sender->waiters.WakeAll();
}

// kernel::Lock() held.
bool PostLocked(ThreadQueue& queue, const MSG& msg)
{
  if (!queue.alive)
    return false;
  queue.posted.push_back(msg);
  // GetMessage sleeps only while this count equals the one it last saw. If it saw 7 and a post
  // lands before it sleeps, the count is 8 and the wait ends at once.
  ++queue.arrivals;
  queue.waiters.WakeAll();
  return true;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  return MSG{window, message, wParam, lParam, GetTickCount(), CursorPoint()};
}

// Runs on the ending thread, after its thread function, before its handle is
// signalled. Touches only the registry: this thread's own thread_local
// objects may already be gone.
void EndThread(void*)
{
  DWORD threadId = GetCurrentThreadId();
  ForgetThreadWindows(threadId);
  std::shared_ptr<ThreadQueue> queue;
  {
    QueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.byThread.find(threadId);
    if (it == registry.byThread.end())
      return;
    queue = std::move(it->second);
    registry.byThread.erase(it);
  }
  queue->timers.clear();
  std::lock_guard<std::mutex> guard(kernel::Lock());
  // Cleared in the same locked section that empties the lists: posters and senders test `alive`
  // under this lock, so nothing can be added once the lists have been emptied.
  queue->alive = false;
  queue->posted.clear();
  queue->input.clear();
  queue->tasks.clear();
  queue->hooks.clear();
  // Their senders wait without a time limit and would hang if the entries were merely dropped.
  for (auto& sent : queue->sent)
    Complete(*sent, 0);
  queue->sent.clear();
}

// Completes a message sent from another thread however its handling ends.
class Reply {
public:
  explicit Reply(SentMessage& sent) : sent_(sent) {}
  // Takes kernel::Lock() itself, so a Reply must not go out of scope while the lock is held. A
  // message whose window is gone is answered with the initial 0.
  ~Reply()
  {
    std::lock_guard<std::mutex> guard(kernel::Lock());
    Complete(sent_, result);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  LRESULT result = 0;

private:
  SentMessage& sent_;
};

// Takes one entry per round and removes it before handling it. A procedure that retrieves messages
// itself re-enters here and goes on with the rest, without running the same entry twice.
void HandleSentMessages(ThreadQueue& queue)
{
  for (;;) {
    // Declared before the Reply, which holds a reference to it, so that it is destroyed after the
    // answer is written.
    std::shared_ptr<SentMessage> sent;
    bool live = false;
    {
      std::lock_guard<std::mutex> guard(kernel::Lock());
      if (queue.sent.empty())
        return;
      sent = std::move(queue.sent.front());
      queue.sent.pop_front();
      live = !sent->target->gone;
    }
    Reply reply(*sent);
    if (live && tWindowProcHooks > 0)
      CallWindowProcHooks(sent->target->handle, sent->message, sent->wParam, sent->lParam, false);
    if (live)
      reply.result = CallProcedure(sent->target, sent->message, sent->wParam, sent->lParam);
  }
}

// A task that queues another for the same thread has it run in this same pass, since the list is
// looked at again each round.
void RunTasks(ThreadQueue& queue)
{
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(kernel::Lock());
      if (queue.tasks.empty())
        return;
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    task();
  }
}

// One look at the queue in retrieval order. `arrivals` receives the arrival
// count at the moment the posted messages were looked at.
bool Retrieve(ThreadQueue& queue, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove,
              std::uint64_t* arrivals)
{
  HandleSentMessages(queue);
  RunTasks(queue);
  {
    std::lock_guard<std::mutex> guard(kernel::Lock());
    // Read under the same lock as the scan below, so a message posted after the scan is sure to
    // raise the count beyond this value.
    if (arrivals)
      *arrivals = queue.arrivals;
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
      if (MatchesWindowFilter(it->hwnd, filter) && InRange(it->message, filterMin, filterMax)) {
        *msg = *it;
        if (remove) {
          queue.posted.erase(it);
          queue.messagePos = msg->pt;
          queue.messageTime = msg->time;
        }
        return true;
      }
    }
  }
  if (TakeInput(queue, msg, filter, filterMin, filterMax, remove))
    return true;
  {
    std::lock_guard<std::mutex> guard(kernel::Lock());
    // WM_QUIT is a flag, not a queue entry: it shows only when no posted message or input matches,
    // and several PostQuitMessage calls yield one message with the last code. Under a filter for a
    // particular window it stays pending.
    if (queue.quit && (!filter || filter == kThreadMessagesOnly)) {
      *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
      if (remove)
        queue.quit = false;
      return true;
    }
  }
  // TakePaint is not told about `remove`, because a WM_PAINT is made up from the window's dirty
  // state and there is no entry to take out.
  if (InRange(WM_PAINT, filterMin, filterMax) && TakePaint(queue, filter, msg))
    return true;
  return InRange(WM_TIMER, filterMin, filterMax) && TakeDueTimer(queue, filter, remove, msg);
}

// GetMessage sleeps until something arrives after its last look, a message is
// sent to the thread, or a timer it would take falls due.
class ArrivalCondition : public kernel::WakeCondition {
public:
  ArrivalCondition(ThreadQueue& queue, std::uint64_t seen, HWND filter, bool timers)
      : queue_(queue), seen_(seen), filter_(filter), timers_(timers)
  {
  }
  kernel::WaitList& Waiters() override { return queue_.waiters; }
  // The count alone is not enough. A send that arrives after Retrieve emptied the list but before
  // it read the count is already included in `seen`, so the lists are tested as well.
  bool IsReady() const override { return queue_.arrivals != seen_ || !queue_.sent.empty() || !queue_.tasks.empty(); }
  // When the message range excludes WM_TIMER, a due timer must not end the wait, as Retrieve would
  // not take it.
  std::uint64_t ReadyAt() const override { return timers_ ? NextTimerDue(queue_, filter_) : kernel::kNever; }

private:
  ThreadQueue& queue_;
  const std::uint64_t seen_;
  const HWND filter_;
  const bool timers_;
};

class InputCondition : public kernel::WakeCondition {
public:
  InputCondition(ThreadQueue& queue, DWORD mask) : queue_(queue), mask_(mask) {}
  kernel::WaitList& Waiters() override { return queue_.waiters; }
  bool IsReady() const override
  {
    if ((mask_ & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!queue_.posted.empty() || queue_.quit))
      return true;
    if ((mask_ & QS_SENDMESSAGE) && (!queue_.sent.empty() || !queue_.tasks.empty()))
      return true;
    // `paintMaybe` is a hint, so this can wake the caller with nothing left to paint; a retrieval
    // without a window filter then clears it.
    if ((mask_ & QS_PAINT) && queue_.paintMaybe)
      return true;
    return HasInput(queue_, mask_);
  }
  std::uint64_t ReadyAt() const override { return (mask_ & QS_TIMER) ? NextTimerDue(queue_, nullptr) : kernel::kNever; }

private:
  ThreadQueue& queue_;
  const DWORD mask_;
};

// A sender waits for its reply and, meanwhile, for messages sent to itself.
class ReplyCondition : public kernel::WakeCondition {
public:
  ReplyCondition(ThreadQueue& sender, const SentMessage& sent) : sender_(sender), sent_(sent) {}
  kernel::WaitList& Waiters() override { return sender_.waiters; }
  // Tasks are left out: a thread waiting for a reply handles sends only, and its tasks stay queued
  // until it next retrieves a message.
  bool IsReady() const override { return sent_.done || !sender_.sent.empty(); }

private:
  ThreadQueue& sender_;
  const SentMessage& sent_;
};

} // namespace

bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool RunOnThread(ThreadQueue& queue, std::function<void()> task)
{
  std::lock_guard<std::mutex> guard(kernel::Lock());
  if (!queue.alive)
    return false;
  queue.tasks.push_back(std::move(task));
  ++queue.arrivals;
  queue.waiters.WakeAll();
  return true;
}

std::shared_ptr<ThreadQueue> CurrentQueue()
{
  if (!tQueue) {
    DWORD threadId = GetCurrentThreadId();
    tQueue = std::make_shared<ThreadQueue>(threadId);
    {
      QueueRegistry& registry = Registry();
      std::lock_guard<std::mutex> guard(registry.lock);
      registry.byThread[threadId] = tQueue;
    }
    // Reached once per thread, when its queue is made, so the clean-up is registered once.
    AtThreadExit(EndThread, nullptr);
  }
  return tQueue;
}

void CloseWindowQueue(Window& window)
{
  std::lock_guard<std::mutex> guard(kernel::Lock());
  // Set under the lock that PostMessage and SendMessage hold when they test it, so nothing more is
  // queued for the window after the purge below.
  window.gone = true;
  ThreadQueue& queue = *window.queue;
  std::erase_if(queue.posted, [&](const MSG& msg) { return msg.hwnd == window.handle; });
  std::erase_if(queue.input, [&](const InputMessage& input) { return input.msg.hwnd == window.handle; });
  std::erase_if(queue.sent, [&](const std::shared_ptr<SentMessage>& sent) {
    if (sent->target.get() != &window)
      return false;
    Complete(*sent, 0);
    return true;
  });
}

bool GetModalMessage(MSG* msg, bool* quit)
{
  const BOOL got = ::GetMessage(msg, nullptr, 0, 0);
  if (quit)
    *quit = got == 0;
  // Taking WM_QUIT cleared the flag, so it is raised again with the same code. A result of -1 also
  // ends the loop, but posts nothing and leaves `quit` false.
  if (got == 0)
    PostQuitMessage(static_cast<int>(msg->wParam));
  return got > 0;
}

} // namespace win

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (!window) {
    std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
    std::lock_guard<std::mutex> guard(kernel::Lock());
    return win::PostLocked(*queue, win::MakeMessage(nullptr, message, wParam, lParam));
  }
  std::shared_ptr<win::Window> target = win::FindWindowObject(window);
  if (!target)
    return FALSE;
  std::lock_guard<std::mutex> guard(kernel::Lock());
  // Tested again under the lock, since the window can be destroyed between the lookup and this
  // point.
  return !target->gone && win::PostLocked(*target->queue, win::MakeMessage(window, message, wParam, lParam));
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
  std::shared_ptr<win::ThreadQueue> queue = win::QueueOfThread(threadId);
  if (!queue)
    return FALSE;
  std::lock_guard<std::mutex> guard(kernel::Lock());
  return win::PostLocked(*queue, win::MakeMessage(nullptr, message, wParam, lParam));
}

BOOL PostThreadTask(DWORD threadId, std::function<void()> task)
{
  std::shared_ptr<win::ThreadQueue> queue = win::QueueOfThread(threadId);
  return queue && win::RunOnThread(*queue, std::move(task)) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  std::shared_ptr<win::Window> target = win::FindWindowObject(window);
  if (!target)
    return 0;
  // A send within the thread bypasses the queue, so it overtakes messages already posted to the
  // window.
  if (target->threadId == GetCurrentThreadId()) {
    if (win::tWindowProcHooks > 0)
      win::CallWindowProcHooks(window, message, wParam, lParam, true);
    return win::CallProcedure(target, message, wParam, lParam);
  }

  std::shared_ptr<win::ThreadQueue> self = win::CurrentQueue();
  auto sent = std::make_shared<win::SentMessage>();
  sent->target = target;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  {
    std::lock_guard<std::mutex> guard(kernel::Lock());
    win::ThreadQueue& receiver = *target->queue;
    // Once the window is gone or its thread has ended nobody would complete the entry, and the
    // wait below would not end.
    if (target->gone || !receiver.alive)
      return 0;
    receiver.sent.push_back(sent);
    ++receiver.arrivals;
    receiver.waiters.WakeAll();
  }
  // Each wake means the reply is there or another thread has sent something here. If A and B send
  // to each other, each wakes for the other's message, handles it, and so completes the other's
  // wait.
  for (;;) {
    win::ReplyCondition condition(*self, *sent);
    kernel::Wait(nullptr, 0, false, INFINITE, &condition);
    {
      std::lock_guard<std::mutex> guard(kernel::Lock());
      if (sent->done)
        return sent->result;
    }
    win::HandleSentMessages(*self);
  }
}

BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
  if (!msg)
    return -1;
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  for (;;) {
    // Checked each round, because a procedure or task run by Retrieve can destroy the filter
    // window.
    if (window && window != win::kThreadMessagesOnly && !IsWindow(window))
      return -1;
    std::uint64_t seen = 0;
    // The number alone decides, so a WM_QUIT posted with PostMessage returns 0 too.
    if (win::Retrieve(*queue, msg, window, filterMin, filterMax, true, &seen))
      return msg->message == WM_QUIT ? 0 : 1;
    win::ArrivalCondition condition(*queue, seen, window, win::InRange(WM_TIMER, filterMin, filterMax));
    kernel::Wait(nullptr, 0, false, INFINITE, &condition);
  }
}

BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
  if (!msg)
    return FALSE;
  return win::Retrieve(*win::CurrentQueue(), msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0,
                       nullptr);
}

LRESULT DispatchMessage(const MSG* msg)
{
  if (!msg)
    return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure that a timer of this thread names is ever called, and a
    // timer killed since its message was taken calls nothing.
    auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (win::IsTimerProcedure(*win::CurrentQueue(), msg->hwnd, msg->wParam, procedure))
      procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  std::shared_ptr<win::Window> target = win::FindWindowObject(msg->hwnd);
  if (!target || target->threadId != GetCurrentThreadId())
    return 0;
  return win::CallProcedure(target, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  std::lock_guard<std::mutex> guard(kernel::Lock());
  queue->quit = true;
  queue->quitCode = exitCode;
  ++queue->arrivals;
  queue->waiters.WakeAll();
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
  // One result index is kept for the queue: with 2 handles, WAIT_OBJECT_0 and the next value mean
  // the handles and WAIT_OBJECT_0 + 2 means input.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles))
    return WAIT_FAILED;
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  win::InputCondition condition(*queue, wakeMask);
  return kernel::Wait(handles, count, waitAll != FALSE, milliseconds, &condition);
}
