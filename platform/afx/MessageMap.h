// Message maps: each window class lists the messages it handles, and a
// message it does not list is looked up in its base class's map, up to CWnd's.
// A class with a map of its own declares
//
//   static const MessageMap& ClassMessageMap();
//   const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }
//
// and defines the map once, chained to its base class's:
//
//   const MessageMap& CCounterWnd::ClassMessageMap()
//   {
//     static const MessageMap map{
//         CWnd::ClassMessageMap(),
//         {
//             MessageEntry(WM_USER + 1, &CCounterWnd::OnCount),
//             TimerEntry(&CCounterWnd::OnTimer),
//         },
//     };
//     return map;
//   }
#pragma once

#include "platform/win/User.h"

#include <functional>
#include <initializer_list>
#include <vector>

class CWnd;

struct MessageMapEntry {
  // A fixed message number, or (when `registered` is set) the variable that
  // holds a registered message's number, read when messages arrive.
  UINT message = 0;
  const UINT* registered = nullptr;
  std::function<LRESULT(CWnd& window, WPARAM wParam, LPARAM lParam)> handler;

  bool Handles(UINT number) const
  {
    return registered ? (*registered != 0 && *registered == number) : message == number;
  }
};

class MessageMap {
public:
  // `base` is null for CWnd's own map only.
  MessageMap(const MessageMap* base, std::initializer_list<MessageMapEntry> entries) : base_(base), entries_(entries) {}
  MessageMap(const MessageMap& base, std::initializer_list<MessageMapEntry> entries) : MessageMap(&base, entries) {}

  // The entry of the most derived map that handles the message, else null.
  const MessageMapEntry* Find(UINT message) const
  {
    for (const MessageMap* map = this; map; map = map->base_) {
      for (const MessageMapEntry& entry : map->entries_) {
        if (entry.Handles(message))
          return &entry;
      }
    }
    return nullptr;
  }

private:
  const MessageMap* base_;
  std::vector<MessageMapEntry> entries_;
};

// Entries. Each takes a member function of the window class T (derived from
// CWnd) with the handler form of its kind.

// Any message, with its parameters; the handler's result is the message's.
template <class T> MessageMapEntry MessageEntry(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM))
{
  return {message, nullptr, [handler](CWnd& window, WPARAM wParam, LPARAM lParam) {
            return (static_cast<T&>(window).*handler)(wParam, lParam);
          }};
}

// A registered message; `message` is the variable its number is kept in.
template <class T> MessageMapEntry RegisteredMessageEntry(const UINT& message, LRESULT (T::*handler)(WPARAM, LPARAM))
{
  return {0, &message, [handler](CWnd& window, WPARAM wParam, LPARAM lParam) {
            return (static_cast<T&>(window).*handler)(wParam, lParam);
          }};
}

// WM_CREATE: the handler gets the CREATESTRUCT and answers 0, or -1 to fail
// the creation.
template <class T> MessageMapEntry CreateEntry(int (T::*handler)(LPCREATESTRUCT))
{
  return {WM_CREATE, nullptr, [handler](CWnd& window, WPARAM, LPARAM lParam) -> LRESULT {
            return (static_cast<T&>(window).*handler)(reinterpret_cast<LPCREATESTRUCT>(lParam));
          }};
}

// WM_DESTROY.
template <class T> MessageMapEntry DestroyEntry(void (T::*handler)())
{
  return {WM_DESTROY, nullptr, [handler](CWnd& window, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(window).*handler)();
            return 0;
          }};
}

// WM_TIMER: the handler gets the timer's id.
template <class T> MessageMapEntry TimerEntry(void (T::*handler)(UINT_PTR))
{
  return {WM_TIMER, nullptr, [handler](CWnd& window, WPARAM wParam, LPARAM) -> LRESULT {
            (static_cast<T&>(window).*handler)(static_cast<UINT_PTR>(wParam));
            return 0;
          }};
}
