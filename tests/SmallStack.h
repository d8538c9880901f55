// Runs work on a thread with a small stack of its own and waits for it. A
// walk that recursed once per level of a tree needs a stack in proportion to
// the tree's depth: on this stack it overflows at a depth a test can build in
// a moment, where the main thread's megabytes would take a tree ten times as
// deep to show it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

#include <pthread.h>

namespace test_support {

constexpr std::size_t kSmallStack = std::size_t{128} << 10;

// What `work` throws is thrown again here.
inline void RunOnSmallStack(const std::function<void()>& work, std::size_t bytes = kSmallStack)
{
  struct Run {
    const std::function<void()>& work;
    std::exception_ptr thrown;
  } run{work, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const bool sized = pthread_attr_setstacksize(&attributes, bytes) == 0;
  pthread_t thread;
  const bool started = sized && pthread_create(
                                    &thread, &attributes,
                                    [](void* argument) -> void* {
                                      Run& run = *static_cast<Run*>(argument);
                                      try {
                                        run.work();
                                      } catch (...) {
                                        run.thrown = std::current_exception();
                                      }
                                      return nullptr;
                                    },
                                    &run) == 0;
  pthread_attr_destroy(&attributes);
  if (!started)
    throw std::runtime_error("no thread with a small stack");
  pthread_join(thread, nullptr);
  if (run.thrown)
    std::rethrow_exception(run.thrown);
}

} // namespace test_support
