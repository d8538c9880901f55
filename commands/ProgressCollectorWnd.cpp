#include "commands/ProgressCollectorWnd.h"

#include "commands/ProcessingMessages.h"
#include "commands/ProgressWorker.h"
#include "imaging/core/ProgressContext.h"

#include <algorithm>
#include <cstdint>

namespace {

// The collector's own messages, posted to itself by Reset and SetSink.
constexpr UINT kResetReportsMessage = 0x6BF;
constexpr UINT kSinkChangedMessage = 0x6C0;

} // namespace

CProgressCollectorWnd::CProgressCollectorWnd()
{
  LPCSTR className = AfxRegisterWndClass(CS_DBLCLKS | CS_GLOBALCLASS);
  CreateEx(0, className, "", WS_BORDER, 0, 0, 0, 0, nullptr, nullptr);
  window_ = m_hWnd;
}

CProgressCollectorWnd::~CProgressCollectorWnd()
{
  threadProgress_.clear();
  if (m_hWnd)
    DestroyWindow();
}

const MessageMap& CProgressCollectorWnd::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          MessageEntry(PCM_THREADSTART, &CProgressCollectorWnd::OnThreadStart),
          MessageEntry(PCM_THREADEND, &CProgressCollectorWnd::OnThreadEnd),
          MessageEntry(PCM_PROGRESS, &CProgressCollectorWnd::OnProgress),
          MessageEntry(kResetReportsMessage, &CProgressCollectorWnd::OnResetReports),
          MessageEntry(kSinkChangedMessage, &CProgressCollectorWnd::OnSinkChanged),
      },
  };
  return map;
}

void CProgressCollectorWnd::Reset()
{
  cancel_.store(0);
  generation_.fetch_add(1);
  // Without a window no handler can run, so the reports may be reset here.
  if (!window_ || !::PostMessage(window_, kResetReportsMessage, 0, 0))
    ResetReports();
}

void CProgressCollectorWnd::Cancel()
{
  cancel_.store(1);
}

void CProgressCollectorWnd::SetSink(ProgressWorker* sink)
{
  cancelSink_.store(sink);
  if (!window_ || !::PostMessage(window_, kSinkChangedMessage, 0, reinterpret_cast<LPARAM>(sink)))
    sink_ = sink;
}

bool CProgressCollectorWnd::IsCancelled() const
{
  if (cancel_.load() != 0)
    return true;
  ProgressWorker* sink = cancelSink_.load();
  return sink && sink->IsCancelled();
}

bool CProgressCollectorWnd::IsCancelledFor(std::uint32_t generation) const
{
  return generation != generation_.load() || IsCancelled();
}

LRESULT CProgressCollectorWnd::OnThreadStart(WPARAM key, LPARAM)
{
  if (threadProgress_.empty()) {
    if (sink_)
      sink_->OnBegin();
    lastReported_ = 0;
  }
  threadProgress_[static_cast<int>(key)] = 0;
  return 0;
}

LRESULT CProgressCollectorWnd::OnThreadEnd(WPARAM key, LPARAM)
{
  auto it = threadProgress_.find(static_cast<int>(key));
  if (it == threadProgress_.end())
    return -1;
  threadProgress_.erase(it);
  if (threadProgress_.empty() && sink_)
    sink_->OnEnd();
  return 0;
}

LRESULT CProgressCollectorWnd::OnProgress(WPARAM key, LPARAM percent)
{
  // The workers post far faster than a window repaints: only the newest of
  // the reports already queued counts.
  MSG queued;
  while (::PeekMessage(&queued, window_, PCM_PROGRESS, PCM_PROGRESS, PM_REMOVE)) {
    key = queued.wParam;
    percent = queued.lParam;
  }
  auto it = threadProgress_.find(static_cast<int>(key));
  if (it == threadProgress_.end())
    return 0;
  it->second = static_cast<int>(std::clamp<LPARAM>(percent, 0, 100));
  std::uint64_t sum = 0;
  for (const auto& [thread, value] : threadProgress_)
    sum += static_cast<std::uint64_t>(value);
  const int average = static_cast<int>(sum / threadProgress_.size());
  const int value = std::max(average, lastReported_);
  lastReported_ = value;
  if (sink_)
    sink_->OnProgress(value);
  return 0;
}

LRESULT CProgressCollectorWnd::OnResetReports(WPARAM, LPARAM)
{
  ResetReports();
  return 0;
}

LRESULT CProgressCollectorWnd::OnSinkChanged(WPARAM, LPARAM sink)
{
  sink_ = reinterpret_cast<ProgressWorker*>(sink);
  return 0;
}

void CProgressCollectorWnd::ResetReports()
{
  // Workers of the run being replaced that have not ended yet will never be
  // reported on again; their sink still gets the end of its run, so whoever
  // waits for that end is not left waiting.
  const bool unfinished = !threadProgress_.empty();
  threadProgress_.clear();
  if (unfinished && sink_)
    sink_->OnEnd();
}

int CollectorProgressCallback(ProgressContext& context)
{
  // A null window would post to the worker's own queue.
  auto window = static_cast<HWND>(context.GetUserWord1());
  if (window)
    ::PostMessage(window, PCM_PROGRESS, static_cast<WPARAM>(context.GetUserWord3()), context.GetPosition());
  return 0;
}

int CollectorCancelCallback(ProgressContext& context)
{
  const auto* collector = static_cast<const CProgressCollectorWnd*>(context.GetUserWord2());
  return collector && collector->IsCancelledFor(context.GetUserWord4()) ? 1 : 0;
}
