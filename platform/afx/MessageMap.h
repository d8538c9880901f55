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
//             CommandEntry(IDC_START, &CCounterWnd::OnStart),
//             UpdateCommandUIEntry(IDC_START, &CCounterWnd::OnUpdateStart),
//         },
//     };
//     return map;
//   }
//
// Besides messages, a map holds commands (WM_COMMAND by id and notification
// code), WM_NOTIFY by code and id, command UI updates by id, and
// notifications a control handles itself (reflected from its parent).
//
// NamedEntries.h, included below, gives each window message the entry of
// its own name (LButtonDownEntry, InitMenuPopupEntry, ...).
#pragma once

#include "platform/afx/Coordinates.h"
#include "platform/win/User.h"

#include <functional>
#include <initializer_list>
#include <vector>

class CCmdTarget;
class CCmdUI;
class CDC;
class CMenu;
class CScrollBar;
class CWnd;

// The object for a window, a temporary one when it has none (Wnd.cpp).
CWnd* AfxWndFromHandle(HWND window);
CScrollBar* AfxScrollBarFromHandle(HWND window);
// The same for device contexts (Dc.cpp) and menus (Menu.cpp).
CDC* AfxDCFromHandle(HDC dc);
CMenu* AfxMenuFromHandle(HMENU menu);

enum class EntryKind {
  // A message by number.
  Message,
  // WM_COMMAND from a control with notification `code` and id `id`; code 0
  // also takes menu and accelerator commands.
  Command,
  // The command UI of `id`; the handler gets the CCmdUI in lParam.
  UpdateCommandUI,
  // WM_COMMAND with `code` sent to the parent of the control whose map this
  // is: the plain form consumes it, the extended form's FALSE passes it on.
  Reflect,
  ReflectEx,
  // WM_NOTIFY with `code` from the control with id `id`.
  Notify,
};

struct MessageMapEntry {
  // A fixed message number, or (when `registered` is set) the variable that
  // holds a registered message's number, read when messages arrive.
  UINT message = 0;
  const UINT* registered = nullptr;
  std::function<LRESULT(CCmdTarget& target, WPARAM wParam, LPARAM lParam)> handler;
  EntryKind kind = EntryKind::Message;
  UINT code = 0;
  UINT id = 0;

  bool Handles(UINT number) const
  {
    if (kind != EntryKind::Message)
      return false;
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

  // The most derived entry of `kind` for this code and id, else null.
  const MessageMapEntry* FindCommand(EntryKind kind, UINT code, UINT id) const
  {
    for (const MessageMap* map = this; map; map = map->base_) {
      for (const MessageMapEntry& entry : map->entries_) {
        if (entry.kind == kind && entry.code == code && entry.id == id)
          return &entry;
      }
    }
    return nullptr;
  }

private:
  const MessageMap* base_;
  std::vector<MessageMapEntry> entries_;
};

namespace afx_detail {
template <class T, class F> MessageMapEntry Entry(UINT message, F&& call)
{
  MessageMapEntry entry;
  entry.message = message;
  entry.handler = [call = std::forward<F>(call)](CCmdTarget& target, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return call(static_cast<T&>(target), wParam, lParam);
  };
  return entry;
}

template <class T> MessageMapEntry VoidEntry(UINT message, void (T::*handler)())
{
  return Entry<T>(message, [handler](T& window, WPARAM, LPARAM) -> LRESULT {
    (window.*handler)();
    return 0;
  });
}

// A mouse point packed in lParam: signed 16-bit client coordinates.
inline CPoint PackedPoint(LPARAM lParam)
{
  return CPoint(lParam);
}
} // namespace afx_detail

// Entries. Each takes a member function of the class T (a window class, or
// the application's for commands) with the handler form of its kind.

// Any message, with its parameters; the handler's result is the message's.
template <class T> MessageMapEntry MessageEntry(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM))
{
  return afx_detail::Entry<T>(
      message, [handler](T& window, WPARAM wParam, LPARAM lParam) { return (window.*handler)(wParam, lParam); });
}

// A registered message; `message` is the variable its number is kept in.
template <class T> MessageMapEntry RegisteredMessageEntry(const UINT& message, LRESULT (T::*handler)(WPARAM, LPARAM))
{
  MessageMapEntry entry = afx_detail::Entry<T>(
      0, [handler](T& window, WPARAM wParam, LPARAM lParam) { return (window.*handler)(wParam, lParam); });
  entry.registered = &message;
  return entry;
}

// WM_CREATE: the handler gets the CREATESTRUCT and answers 0, or -1 to fail
// the creation.
template <class T> MessageMapEntry CreateEntry(int (T::*handler)(LPCREATESTRUCT))
{
  return afx_detail::Entry<T>(WM_CREATE, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    return (window.*handler)(reinterpret_cast<LPCREATESTRUCT>(lParam));
  });
}

// WM_DESTROY.
template <class T> MessageMapEntry DestroyEntry(void (T::*handler)())
{
  return afx_detail::VoidEntry<T>(WM_DESTROY, handler);
}

// WM_TIMER: the handler gets the timer's id.
template <class T> MessageMapEntry TimerEntry(void (T::*handler)(UINT_PTR))
{
  return afx_detail::Entry<T>(WM_TIMER, [handler](T& window, WPARAM wParam, LPARAM) -> LRESULT {
    (window.*handler)(static_cast<UINT_PTR>(wParam));
    return 0;
  });
}

// Mouse buttons and moves (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...): the key flags
// and the point in client coordinates.
template <class T> MessageMapEntry MouseEntry(UINT message, void (T::*handler)(UINT flags, CPoint point))
{
  return afx_detail::Entry<T>(message, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<UINT>(wParam), afx_detail::PackedPoint(lParam));
    return 0;
  });
}

// WM_MOUSEWHEEL: the key flags, the signed delta and the point on the screen.
// A handler answering FALSE leaves the wheel to the parent.
template <class T> MessageMapEntry MouseWheelEntry(BOOL (T::*handler)(UINT flags, short delta, CPoint point))
{
  return afx_detail::Entry<T>(WM_MOUSEWHEEL, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return (window.*handler)(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), afx_detail::PackedPoint(lParam));
  });
}

// WM_HSCROLL and WM_VSCROLL: the scroll code, the position and the scroll
// bar control, null for the window's own bars.
template <class T>
MessageMapEntry ScrollEntry(UINT message, void (T::*handler)(UINT code, UINT position, CScrollBar* bar))
{
  return afx_detail::Entry<T>(message, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(LOWORD(wParam), HIWORD(wParam), AfxScrollBarFromHandle(reinterpret_cast<HWND>(lParam)));
    return 0;
  });
}

// WM_SETCURSOR: the window under the pointer, the hit-test code and the
// mouse message; TRUE when the handler set the cursor.
template <class T> MessageMapEntry SetCursorEntry(BOOL (T::*handler)(CWnd* window, UINT hitTest, UINT message))
{
  return afx_detail::Entry<T>(WM_SETCURSOR, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return (window.*handler)(AfxWndFromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
  });
}

// WM_ACTIVATE: WA_INACTIVE, WA_ACTIVE or WA_CLICKACTIVE, the window losing or
// gaining the activation (may be null), and whether this one is minimised.
template <class T> MessageMapEntry ActivateEntry(void (T::*handler)(UINT state, CWnd* other, BOOL minimized))
{
  return afx_detail::Entry<T>(WM_ACTIVATE, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(LOWORD(wParam), AfxWndFromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam) != 0);
    return 0;
  });
}

// WM_SYSCOMMAND: the command and its lParam.
template <class T> MessageMapEntry SysCommandEntry(void (T::*handler)(UINT id, LPARAM lParam))
{
  return afx_detail::Entry<T>(WM_SYSCOMMAND, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<UINT>(wParam), lParam);
    return 0;
  });
}

// WM_SIZE: the kind of change and the new client size.
template <class T> MessageMapEntry SizeEntry(void (T::*handler)(UINT type, int width, int height))
{
  return afx_detail::Entry<T>(WM_SIZE, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                      HIWORD(static_cast<std::uintptr_t>(lParam)));
    return 0;
  });
}

// Keys (WM_KEYDOWN, WM_KEYUP, WM_CHAR, ...): the key or character, the
// repeat count and the flags of lParam's high word.
template <class T> MessageMapEntry KeyEntry(UINT message, void (T::*handler)(UINT key, UINT repeat, UINT flags))
{
  return afx_detail::Entry<T>(message, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                      HIWORD(static_cast<std::uintptr_t>(lParam)));
    return 0;
  });
}

// WM_SETFOCUS, WM_KILLFOCUS and WM_CAPTURECHANGED: the other window (may be
// null).
template <class T> MessageMapEntry WindowEntry(UINT message, void (T::*handler)(CWnd* other))
{
  return afx_detail::Entry<T>(message, [handler, message](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    HWND other = reinterpret_cast<HWND>(message == WM_CAPTURECHANGED ? lParam : static_cast<LPARAM>(wParam));
    (window.*handler)(AfxWndFromHandle(other));
    return 0;
  });
}

// Messages without parameters: WM_PAINT, WM_CLOSE, WM_CANCELMODE, ...
template <class T> MessageMapEntry PlainEntry(UINT message, void (T::*handler)())
{
  return afx_detail::VoidEntry<T>(message, handler);
}

// A command: a menu item or accelerator with this id, or a click of the
// button with this id (BN_CLICKED is notification code 0).
template <class T> MessageMapEntry CommandEntry(UINT id, void (T::*handler)())
{
  MessageMapEntry entry = afx_detail::VoidEntry<T>(WM_COMMAND, handler);
  entry.kind = EntryKind::Command;
  entry.id = id;
  return entry;
}

// A notification from the control with this id (EN_CHANGE, CBN_SELCHANGE,
// CBN_DROPDOWN, CBN_KILLFOCUS, CBN_EDITCHANGE, LBN_SELCHANGE, ...).
template <class T> MessageMapEntry ControlEntry(WORD code, UINT id, void (T::*handler)())
{
  MessageMapEntry entry = CommandEntry(id, handler);
  entry.code = code;
  return entry;
}

template <class T> MessageMapEntry BnClickedEntry(UINT id, void (T::*handler)())
{
  return ControlEntry(BN_CLICKED, id, handler);
}
template <class T> MessageMapEntry EnChangeEntry(UINT id, void (T::*handler)())
{
  return ControlEntry(EN_CHANGE, id, handler);
}
template <class T> MessageMapEntry CbnSelChangeEntry(UINT id, void (T::*handler)())
{
  return ControlEntry(CBN_SELCHANGE, id, handler);
}
template <class T> MessageMapEntry CbnDropDownEntry(UINT id, void (T::*handler)())
{
  return ControlEntry(CBN_DROPDOWN, id, handler);
}
template <class T> MessageMapEntry CbnKillFocusEntry(UINT id, void (T::*handler)())
{
  return ControlEntry(CBN_KILLFOCUS, id, handler);
}
template <class T> MessageMapEntry CbnEditChangeEntry(UINT id, void (T::*handler)())
{
  return ControlEntry(CBN_EDITCHANGE, id, handler);
}
template <class T> MessageMapEntry LbnSelChangeEntry(UINT id, void (T::*handler)())
{
  return ControlEntry(LBN_SELCHANGE, id, handler);
}

// The command UI of `id`: the handler enables, checks or names the item.
template <class T> MessageMapEntry UpdateCommandUIEntry(UINT id, void (T::*handler)(CCmdUI* ui))
{
  MessageMapEntry entry = afx_detail::Entry<T>(WM_COMMAND, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    (window.*handler)(reinterpret_cast<CCmdUI*>(lParam));
    return 0;
  });
  entry.kind = EntryKind::UpdateCommandUI;
  entry.id = id;
  return entry;
}

// A notification the control handles itself, which its parent never sees.
template <class T> MessageMapEntry ControlReflectEntry(WORD code, void (T::*handler)())
{
  MessageMapEntry entry = afx_detail::VoidEntry<T>(WM_COMMAND, handler);
  entry.kind = EntryKind::Reflect;
  entry.code = code;
  return entry;
}

// The same, but the parent's entry runs too when the handler answers FALSE.
template <class T> MessageMapEntry ControlReflectExEntry(WORD code, BOOL (T::*handler)())
{
  MessageMapEntry entry =
      afx_detail::Entry<T>(WM_COMMAND, [handler](T& window, WPARAM, LPARAM) -> LRESULT { return (window.*handler)(); });
  entry.kind = EntryKind::ReflectEx;
  entry.code = code;
  return entry;
}

// Control colours and owner drawing.

class CDC;

// The kinds of control a WM_CTLCOLOR message asks for, as handlers get them.
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

namespace afx_detail {
// Every WM_CTLCOLOR message reaches one entry, kept under a number no window
// is sent; its handler gets these in lParam.
constexpr UINT kCtlColorKey = 0x0019;
// The control's own answer is a reflected entry under a code no WM_COMMAND
// notification has.
constexpr UINT kCtlColorReflectCode = 0x10000 | kCtlColorKey;

struct CtlColorArgs {
  HDC dc;
  HWND control;
  UINT kind;
};

inline bool IsCtlColor(UINT message)
{
  return message >= WM_CTLCOLOREDIT && message <= WM_CTLCOLORSTATIC;
}

inline CtlColorArgs CtlColorOf(UINT message, WPARAM wParam, LPARAM lParam)
{
  return {reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message - WM_CTLCOLOREDIT + CTLCOLOR_EDIT};
}

CDC* DcFromHandle(HDC dc);
} // namespace afx_detail

// WM_CTLCOLOR...: the control's DC, the control and its kind; the brush
// answered fills the control, null leaves it to the default colours.
template <class T> MessageMapEntry CtlColorEntry(HBRUSH (T::*handler)(CDC* dc, CWnd* control, UINT kind))
{
  return afx_detail::Entry<T>(afx_detail::kCtlColorKey, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    const auto& args = *reinterpret_cast<const afx_detail::CtlColorArgs*>(lParam);
    return reinterpret_cast<LRESULT>(
        (window.*handler)(afx_detail::DcFromHandle(args.dc), AfxWndFromHandle(args.control), args.kind));
  });
}

// The control's own colours, asked before its parent's entry: a brush
// answers, null lets the parent answer.
template <class T> MessageMapEntry CtlColorReflectEntry(HBRUSH (T::*handler)(CDC* dc, UINT kind))
{
  MessageMapEntry entry =
      afx_detail::Entry<T>(afx_detail::kCtlColorKey, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
        const auto& args = *reinterpret_cast<const afx_detail::CtlColorArgs*>(lParam);
        return reinterpret_cast<LRESULT>((window.*handler)(afx_detail::DcFromHandle(args.dc), args.kind));
      });
  entry.kind = EntryKind::Reflect;
  entry.code = afx_detail::kCtlColorReflectCode;
  return entry;
}

// WM_DRAWITEM and WM_MEASUREITEM: the control's id (0 for menus) and the
// item. Without an entry, a control's item goes to the control's own
// DrawItem (CWnd::OnDrawItem); a handler that draws only menu items hands
// the others to that default.
template <class T> MessageMapEntry DrawItemEntry(void (T::*handler)(int id, LPDRAWITEMSTRUCT item))
{
  return afx_detail::Entry<T>(WM_DRAWITEM, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
  });
}

template <class T> MessageMapEntry MeasureItemEntry(void (T::*handler)(int id, LPMEASUREITEMSTRUCT item))
{
  return afx_detail::Entry<T>(WM_MEASUREITEM, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    return TRUE;
  });
}

// WM_NOTIFY with this code from the control with this id: the handler gets
// the notification's header and the result to answer, 0 unless it sets one.
template <class T> MessageMapEntry NotifyEntry(UINT code, UINT id, void (T::*handler)(NMHDR* header, LRESULT* result))
{
  MessageMapEntry entry = afx_detail::Entry<T>(WM_NOTIFY, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    LRESULT result = 0;
    (window.*handler)(reinterpret_cast<NMHDR*>(lParam), &result);
    return result;
  });
  entry.kind = EntryKind::Notify;
  entry.code = code;
  entry.id = id;
  return entry;
}

#include "platform/afx/NamedEntries.h"
