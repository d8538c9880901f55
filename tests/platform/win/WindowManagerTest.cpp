// Windows: classes, the creation and destruction messages, attributes,
// properties and subclassing.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>

using namespace win_test;

namespace {

// Every lifecycle message of every window of the class, in order, with
// whether the window still counted as a window when it got it.
struct Journal {
  // Kept as a bare handle value: tests still compare it and pass it to IsWindow after the window
  // has been destroyed.
  HWND window;
  UINT message;
  // Sampled inside the procedure, because by the time the creating or destroying call returns the
  // handle may already be dead.
  bool isWindow;
};
// One list for all windows of the class, in the order the messages arrive, so the order between
// different windows can be checked. A test clears it just before the step it measures.
std::vector<Journal> gJournal;
// What WM_CREATE does: 0 lets the creation go on and -1 refuses it. The value 1 is never returned;
// it makes the procedure destroy the window from inside the message.
LRESULT gCreateAnswer = 0;
// The answer to WM_NCCREATE; FALSE ends the creation before WM_CREATE is sent.
LRESULT gNcCreateAnswer = TRUE;

// Answers the four lifecycle messages itself, so that the two globals alone decide how a creation
// ends. Everything else goes to DefWindowProc unrecorded.
LRESULT JournalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_NCCREATE:
    gJournal.push_back({window, message, IsWindow(window) != FALSE});
    return gNcCreateAnswer;
  case WM_CREATE:
    gJournal.push_back({window, message, IsWindow(window) != FALSE});
    if (gCreateAnswer == 1) {
      // WM_DESTROY and WM_NCDESTROY arrive nested in this call, so they stand in the journal after
      // the WM_CREATE entry made above. Answering 0 then leaves it to CreateWindowEx to notice
      // that the window is gone.
      DestroyWindow(window);
      return 0;
    }
    return gCreateAnswer;
  case WM_DESTROY:
  case WM_NCDESTROY:
    gJournal.push_back({window, message, IsWindow(window) != FALSE});
    return 0;
  default:
    return DefWindowProc(window, message, wParam, lParam);
  }
}

const char* JournalClass()
{
  // The static initializer registers the class on the first call only, since a second registration
  // under the same name would fail. The result is kept, so each later caller reports a failed
  // registration too.
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = JournalProc;
    wc.lpszClassName = "JournalWindow";
    return RegisterClass(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return "JournalWindow";
}

HWND CreateJournaled(DWORD style, HWND parent)
{
  return CreateWindowEx(0, JournalClass(), "", style, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
}

} // namespace

TEST(WindowManager, CreationAndDestructionMessagesInOrder)
{
  gJournal.clear();
  gCreateAnswer = 0;
  gNcCreateAnswer = TRUE;
  HWND top = CreateJournaled(WS_OVERLAPPED, nullptr);
  ASSERT_NE(top, nullptr);
  HWND first = CreateJournaled(WS_CHILD, top);
  HWND second = CreateJournaled(WS_CHILD, top);
  HWND grandchild = CreateJournaled(WS_CHILD, first);
  HWND owned = CreateJournaled(WS_POPUP, top);
  ASSERT_TRUE(first && second && grandchild && owned);
  // Five windows with WM_NCCREATE and WM_CREATE each make ten entries.
  EXPECT_EQ(gJournal.size(), 10u);
  EXPECT_EQ(gJournal[0].message, WM_NCCREATE);
  EXPECT_EQ(gJournal[1].message, WM_CREATE);
  EXPECT_TRUE(gJournal[0].isWindow);

  gJournal.clear();
  ASSERT_TRUE(DestroyWindow(top));
  struct Step {
    HWND window;
    UINT message;
  } expected[] = {
      // Owned windows go first, then the window tells its children after
      // itself and hears its own WM_NCDESTROY last.
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {top, WM_DESTROY},     {first, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {first, WM_NCDESTROY}, {second, WM_DESTROY},
      {second, WM_NCDESTROY},   {top, WM_NCDESTROY},
  };
  // Must stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(gJournal.size(), std::size(expected));
  for (std::size_t i = 0; i < gJournal.size(); ++i) {
    EXPECT_EQ(gJournal[i].window, expected[i].window) << i;
    EXPECT_EQ(gJournal[i].message, expected[i].message) << i;
    // The handle stays valid through WM_NCDESTROY, the last message; only after DestroyWindow has
    // returned does IsWindow deny it.
    EXPECT_TRUE(gJournal[i].isWindow) << i;
  }
  for (HWND gone : {top, first, second, grandchild, owned})
    EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(DestroyWindow(top));
}

TEST(WindowManager, FailedCreations)
{
  // Creating through the helper also registers "JournalWindow", which the table below names
  // directly.
  HWND parent = CreateJournaled(0, nullptr);
  HWND dead = CreateJournaled(0, nullptr);
  DestroyWindow(dead);
  // The two answers are loaded into the globals before each creation. The last three rows are
  // refused before any window exists, so their message lists are empty.
  struct Case {
    const char* what;
    LRESULT ncCreate;
    LRESULT create;
    const char* className;
    DWORD style;
    HWND parent;
    std::vector<UINT> messages;
  } cases[] = {
      {"WM_CREATE answers -1",
       TRUE,
       -1,
       "JournalWindow",
       0,
       nullptr,
       {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
      {"WM_NCCREATE answers FALSE", FALSE, 0, "JournalWindow", 0, nullptr, {WM_NCCREATE, WM_NCDESTROY}},
      {"destroyed itself in WM_CREATE",
       TRUE,
       1,
       "JournalWindow",
       0,
       nullptr,
       {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
      {"unknown class", TRUE, 0, "NoSuchClass", 0, nullptr, {}},
      {"child without parent", TRUE, 0, "JournalWindow", WS_CHILD, nullptr, {}},
      {"parent that is gone", TRUE, 0, "JournalWindow", WS_CHILD, dead, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also drops what the two windows made above have recorded.
    gJournal.clear();
    gNcCreateAnswer = c.ncCreate;
    gCreateAnswer = c.create;
    HWND window = CreateWindowEx(0, c.className, "", c.style, 0, 0, 1, 1, c.parent, nullptr, nullptr, nullptr);
    EXPECT_EQ(window, nullptr);
    std::vector<UINT> messages;
    for (const Journal& j : gJournal)
      messages.push_back(j.message);
    EXPECT_EQ(messages, c.messages);
    // CreateWindowEx answered null, so the journal is the only place to learn the handle of the
    // failed window.
    if (!gJournal.empty()) {
      EXPECT_FALSE(IsWindow(gJournal[0].window));
    }
  }
  // The globals outlive the test, so they go back to the answers that let a creation succeed.
  gNcCreateAnswer = TRUE;
  gCreateAnswer = 0;
  DestroyWindow(parent);
}

TEST(WindowManager, ClassRegistration)
{
  // Classes stay registered for the whole program: a fresh name for each run.
  static int run = 0;
  std::string name = "RegistrationTest" + std::to_string(++run);
  std::string otherCase = name;
  // Swaps the case of each letter and leaves digits alone: "RegistrationTest1" becomes
  // "rEGISTRATIONtEST1". The cast keeps a negative char out of islower.
  for (char& c : otherCase)
    c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));

  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = name.c_str();
  ATOM atom = RegisterClass(&wc);
  // Class atoms start at 0xC000, so this also rules out 0, the answer of a failed registration.
  EXPECT_GE(atom, 0xC000);
  wc.lpszClassName = otherCase.c_str();
  EXPECT_EQ(RegisterClass(&wc), 0) << "names compare without letter case";
  // An unused name, so that the missing procedure is the only reason left to refuse the class.
  wc.lpszClassName = "NoProcedure";
  wc.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClass(&wc), 0);

  WNDCLASS info{};
  ASSERT_TRUE(GetClassInfo(nullptr, otherCase.c_str(), &info));
  // CS_GLOBALCLASS is 0x4000 and CS_DBLCLKS is 0x0008.
  EXPECT_EQ(info.style, 0x4008u);
  EXPECT_EQ(info.lpfnWndProc, &DefWindowProc);
  // Looked up in the swapped case, the class still gives its name as it was registered.
  EXPECT_EQ(std::string(info.lpszClassName), name);
  EXPECT_FALSE(GetClassInfo(nullptr, "NoProcedure", &info));
}

TEST(WindowManager, AttributesTextAndGeometry)
{
  Recorder recorder;
  HWND top = CreateRecorded(recorder, WS_BORDER, nullptr, 0, "Caf\xc3\xa9 au lait");
  HWND child = CreateRecorded(recorder, WS_CHILD | WS_VISIBLE, top, 1042);
  HWND popup = CreateRecorded(recorder, WS_POPUP, top);
  ASSERT_TRUE(top && child && popup);

  EXPECT_EQ(GetDlgCtrlID(child), 1042);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(popup), top); // a popup's owner
  EXPECT_EQ(GetParent(top), nullptr);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(top, GWL_STYLE)), WS_BORDER);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)), WS_CHILD | WS_VISIBLE);
  // The setter answers the value it replaced.
  EXPECT_EQ(SetWindowLongPtr(child, GWLP_ID, 1043), 1042);
  EXPECT_EQ(GetDlgCtrlID(child), 1043);

  // The window name becomes the text; reading cuts at a whole character.
  char text[64];
  // Lengths count bytes: 3 for "Caf", 2 for the accented letter in UTF-8 and 8 for " au lait".
  EXPECT_EQ(GetWindowTextLength(top), 13);
  EXPECT_EQ(GetWindowText(top, text, sizeof text), 13);
  EXPECT_STREQ(text, "Caf\xc3\xa9 au lait");
  // A buffer of 5 has room for four bytes and the terminator. The fourth would be half of the
  // two-byte letter, so the copy ends after three.
  EXPECT_EQ(GetWindowText(top, text, 5), 3);
  EXPECT_STREQ(text, "Caf");
  EXPECT_TRUE(SetWindowText(top, "Other"));
  EXPECT_EQ(GetWindowText(top, text, sizeof text), 5);
  EXPECT_STREQ(text, "Other");
  // Reading the text on the owning thread goes through the window procedure as a message.
  EXPECT_EQ(recorder.log.back().message, WM_GETTEXT);

  RECT rect;
  ASSERT_TRUE(GetWindowRect(child, &rect));
  // Its own 10, 20 inside the parent's client area, which starts inside the
  // parent's one-pixel border at 11, 21.
  EXPECT_EQ(rect.left, 21);
  // 20 for the parent, 1 for its border and 20 for the child make 41; the far edges add the size
  // of 100 x 50.
  EXPECT_EQ(rect.top, 41);
  EXPECT_EQ(rect.right, 121);
  EXPECT_EQ(rect.bottom, 91);
  ASSERT_TRUE(GetClientRect(child, &rect));
  EXPECT_EQ(rect.right, 100);
  EXPECT_EQ(rect.bottom, 50);

  int data = 0;
  EXPECT_TRUE(SetProp(top, "XPWndProp_XpMenu", &data));
  // Property names compare without letter case, and setting a name again replaces its value.
  EXPECT_EQ(GetProp(top, "xpwndprop_xpmenu"), &data);
  EXPECT_TRUE(SetProp(top, "XPWndProp_XpMenu", &rect));
  EXPECT_EQ(GetProp(top, "XPWndProp_XpMenu"), &rect);
  EXPECT_EQ(GetProp(child, "XPWndProp_XpMenu"), nullptr);
  EXPECT_EQ(RemoveProp(top, "XPWNDPROP_XPMENU"), &rect);
  EXPECT_EQ(GetProp(top, "XPWndProp_XpMenu"), nullptr);
  // Left in place on purpose, to see that it goes with the window.
  EXPECT_TRUE(SetProp(top, "Again", &data));

  DestroyWindow(top);
  EXPECT_EQ(GetProp(top, "Again"), nullptr);
  EXPECT_EQ(GetWindowTextLength(top), 0);
  EXPECT_FALSE(GetWindowRect(top, &rect));
  EXPECT_FALSE(SetProp(top, "Again", &data));
}

namespace {
WNDPROC gSuperclass = nullptr;
int gSubclassCalls = 0;
// Passes every message on to the procedure it replaced. Adding 1000 to the answer for WM_USER
// makes it visible that both procedures ran.
LRESULT Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  ++gSubclassCalls;
  if (message == WM_USER)
    return 1000 + CallWindowProc(gSuperclass, window, message, wParam, lParam);
  return CallWindowProc(gSuperclass, window, message, wParam, lParam);
}
} // namespace

TEST(WindowManager, SubclassingFromTheOwningThreadOnly)
{
  Recorder recorder;
  recorder.handler = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER)
      return static_cast<LRESULT>(wParam);
    return std::nullopt;
  };
  HWND window = CreateRecorded(recorder);
  LONG_PTR original = GetWindowLongPtr(window, GWLP_WNDPROC);
  EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(&RecorderProc));

  // Starts at a value other than 0, so that the 0 expected below must come from the call.
  LONG_PTR fromOtherThread = -1;
  std::thread([&] {
    fromOtherThread = SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
  }).join();
  EXPECT_EQ(fromOtherThread, 0);
  EXPECT_EQ(GetWindowLongPtr(window, GWLP_WNDPROC), original);

  gSuperclass = reinterpret_cast<WNDPROC>(SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(gSuperclass), original);
  gSubclassCalls = 0;
  // The recorder's handler answers wParam, 5, and the subclass adds 1000.
  EXPECT_EQ(SendMessage(window, WM_USER, 5, 0), 1005);
  EXPECT_EQ(gSubclassCalls, 1);
  EXPECT_EQ(recorder.log.back().message, WM_USER); // the original still ran
  DestroyWindow(window);
  EXPECT_EQ(gSubclassCalls, 3); // WM_DESTROY and WM_NCDESTROY came through it too
}

TEST(WindowManager, OtherThreadsNeitherDestroyNorWaitForTheOwner)
{
  Recorder recorder;
  HWND window = CreateRecorded(recorder, 0, nullptr, 0, "busy owner");
  // This thread does not pump messages now: reading the text must not wait
  // for it, and destroying is refused.
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  // Starts as TRUE, so that only a refusal by DestroyWindow can make it FALSE.
  BOOL destroyed = TRUE;
  char text[32] = {};
  std::thread other([&] {
    GetWindowText(window, text, sizeof text);
    destroyed = DestroyWindow(window);
    finished.set_value();
  });
  // The bounded wait comes before the join, which has no time limit of its own. The join then
  // makes the results safe to read here.
  ASSERT_TRUE(Finishes(done));
  other.join();
  EXPECT_STREQ(text, "busy owner");
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(IsWindow(window));

  // WM_CLOSE left to DefWindowProc destroys the window.
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
}
