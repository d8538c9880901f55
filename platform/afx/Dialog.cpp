/*
 * Creates dialogs from templates, runs them modally, moves values between controls and members,
 * and routes commands outward. CreateFromTemplate ties the object to its window during creation,
 * and WindowProc answers WM_INITDIALOG by running OnInitDialog and then placing the dialog.
 * DoModal disables the owner, runs the loop until ended_ is set or the window goes away, and then
 * undoes its steps in a fixed order. UpdateData hands a CDataExchange to DoDataExchange, and a
 * value that fails leaves it through the exception thrown by Fail.
 */
#include "platform/afx/Dialog.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Temporaries.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/Threads.h"
#include "platform/win/ModalOwner.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct ExchangeFailed {};

// UpdateData asked from another thread runs on the dialog's own.
const UINT gUpdateDataMessage = ::RegisterWindowMessage("Quillix.UpdateData");

// Spaces and tabs only: a line break in the text makes the number fail.
bool IsBlank(char ch)
{
  return ch == ' ' || ch == '\t';
}

// A whole number with blanks around it and an optional sign; ASCII digits
// only, and within int.
bool ParseWholeNumber(const CString& text, int* value)
{
  const std::string& s = text.str();
  std::size_t i = 0;
  std::size_t end = s.size();
  while (i < end && IsBlank(s[i]))
    ++i;
  while (end > i && IsBlank(s[end - 1]))
    --end;
  bool negative = false;
  // One sign at most is taken, so "+-5" fails at the minus, which is no digit.
  if (i < end && (s[i] == '-' || s[i] == '+'))
    negative = s[i++] == '-';
  // Empty text, blanks alone and a lone sign all end here.
  if (i == end)
    return false;
  std::int64_t number = 0;
  for (; i < end; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    number = number * 10 + (s[i] - '0');
    // One more than INT_MAX may pass, so that "-2147483648" can be read; without its minus the
    // same number is refused below. Checking at each digit also keeps the 64-bit sum from
    // overflowing, however long the text is.
    if (number > std::int64_t{INT_MAX} + 1)
      return false;
  }
  if (negative)
    number = -number;
  if (number < INT_MIN || number > INT_MAX)
    return false;
  *value = static_cast<int>(number);
  return true;
}

// A failed exchange's message, owned by the dialog.
void TellUser(CDataExchange* dx, LPCSTR text)
{
  // Without an application object the process's own name is the title.
  CWinApp* app = AfxGetApp();
  ::MessageBox(dx->m_pDlgWnd->m_hWnd, text, app ? app->m_pszAppName : program_invocation_short_name,
               MB_OK | MB_ICONWARNING);
}

// The last int member DDX_Text changed, so that a failed range check can
// give it its earlier value back.
struct LastNumber {
  CDataExchange* exchange = nullptr;
  int* member = nullptr;
  int before = 0;
};
// One record for each thread, so exchanges running in dialogs of different threads do not mix.
thread_local LastNumber tLastNumber;

} // namespace

// The id is cut to 16 bits and carried in the name pointer, so there is no text to keep alive.
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(static_cast<WORD>(templateId))), m_pParentWnd(parent)
{
}

// The pointer is kept and the text is not copied, so the name must last until the dialog has been
// created.
CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

const MessageMap& CDialog::ClassMessageMap()
{
  // OK, Cancel and the close box reach the virtual OnOK and OnCancel through small forwarders, so
  // a derived class overrides those and needs no map entries of its own.
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          CommandEntry(IDOK, &CDialog::OnOKCommand),
          CommandEntry(IDCANCEL, &CDialog::OnCancelCommand),
          PlainEntry(WM_CLOSE, &CDialog::OnClose),
      },
  };
  return map;
}

INT_PTR CDialog::DialogProc(HWND, UINT, WPARAM, LPARAM)
{
  // The object sees every message first through its own procedure.
  return FALSE;
}

BOOL CDialog::CreateFromTemplate(HWND owner)
{
  if (m_hWnd || (!m_lpszTemplateName && !m_lpDialogTemplate))
    return FALSE;
  // The hook sets m_hWnd while the window is still being made, so that OnInitDialog, which runs
  // inside the create call, already has a window to work with.
  win::SetCreationHook(
      [](HWND window, void* object) {
        auto* self = static_cast<CDialog*>(object);
        self->m_hWnd = window;
        self->SubclassCreated(window);
      },
      this);
  // The template in memory wins when both kinds are set.
  HWND made = m_lpDialogTemplate
                  ? ::CreateDialogIndirectParam(nullptr, m_lpDialogTemplate, owner, &CDialog::DialogProc, 0)
                  : ::CreateDialogParam(nullptr, m_lpszTemplateName, owner, &CDialog::DialogProc, 0);
  // Cleared at once, or a window made later would be tied to this object.
  win::SetCreationHook(nullptr, nullptr);
  return made ? TRUE : FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_INITDIALOG) {
    // Both flags are set anew for each window, so an object that is shown again is centred again
    // unless it moves itself that time too.
    initialising_ = true;
    placedItself_ = false;
    const BOOL result = OnInitDialog();
    initialising_ = false;
    // OnInitDialog may have destroyed the window, which leaves nothing to centre.
    if (m_hWnd && !placedItself_)
      CentreOverOwner();
    return result;
  }
  // Only a real move counts. A resize or a show carries SWP_NOMOVE and leaves the dialog to be
  // centred. The message still goes on to the base class.
  if (message == WM_WINDOWPOSCHANGED && initialising_ && lParam &&
      !(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOMOVE))
    placedItself_ = true;
  // RegisterWindowMessage gives 0 when it fails, and 0 is also WM_NULL; without the second test
  // such a message would start an exchange.
  if (message == gUpdateDataMessage && gUpdateDataMessage != 0)
    return UpdateData(static_cast<BOOL>(wParam));
  return CWnd::WindowProc(message, wParam, lParam);
}

void CDialog::CentreOverOwner()
{
  // A child sits where its parent's layout puts it, and a template that
  // centres itself on the screen or gives screen coordinates has its place.
  const DWORD style = static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE));
  if ((style & WS_CHILD) || (style & (DS_ABSALIGN | DS_CENTER)))
    return;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  // An owner not on the screen gives nothing to centre over: the work area.
  if (owner && (!::IsWindowVisible(owner) || ::IsIconic(owner)))
    owner = nullptr;
  RECT frame{};
  ::GetWindowRect(m_hWnd, &frame);
  win::PlaceOverOwner(m_hWnd, owner, frame.right - frame.left, frame.bottom - frame.top);
}

BOOL CDialog::OnInitDialog()
{
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::ContinueModal()
{
  return ended_ ? FALSE : TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
  if (!m_hWnd)
    return FALSE;
  // F1 is the loop's, to become the help command.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1)
    return FALSE;
  // IsChild covers controls nested at any depth, but not popups that the dialog owns.
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
    return FALSE;
  // TRUE means that the message has been dealt with, so the loop must not dispatch it again.
  return ::IsDialogMessage(m_hWnd, msg);
}

void CDialog::EndDialog(int result)
{
  // Nothing is destroyed here. For a dialog made with Create no loop reads the flag, and the
  // window stays until DestroyWindow.
  ended_ = true;
  result_ = result;
}

INT_PTR CDialog::DoModal()
{
  if (m_hWnd)
    return -1;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    // Without a parent: the window the user is in, which may be a dialog
    // over the main window rather than the main window itself.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
      owner = ::GetLastActivePopup(main->m_hWnd);
  }
  win::ModalOwner disabled(owner);
  // From here on `owner` is the window ModalOwner settled on, which need not be the one passed in.
  owner = disabled.Owner();
  HWND focusBefore = ::GetFocus();
  // A drag or an open menu would keep the mouse from the dialog, so the window holding the capture
  // is told to give it up.
  if (HWND capture = ::GetCapture())
    ::SendMessage(capture, WM_CANCELMODE, 0, 0);

  modal_ = true;
  // Reset before the window is made, because OnInitDialog may already call EndDialog and a later
  // reset would lose that.
  ended_ = false;
  result_ = -1;
  INT_PTR result = -1;
  if (CreateFromTemplate(owner)) {
    ::ShowWindow(m_hWnd, SW_SHOW);
    result = RunModalLoop();
  }
  HWND self = m_hWnd;
  // The owner is enabled and activated before the dialog is destroyed. In the other order the
  // system would find the owner disabled and activate some other window.
  disabled.Release();
  if (owner && ::IsWindow(owner))
    ::SetActiveWindow(owner);
  if (self && ::IsWindow(self))
    ::DestroyWindow(self);
  // Handlers may have destroyed or disabled the old focus window during the loop.
  if (focusBefore && ::IsWindow(focusBefore) && ::IsWindowEnabled(focusBefore))
    ::SetFocus(focusBefore);
  modal_ = false;
  return result;
}

INT_PTR CDialog::RunModalLoop()
{
  // Remembered so that the check after each message can tell whether this object still belongs to
  // the same window.
  HWND self = m_hWnd;
  for (;;) {
    MSG msg;
    // An empty queue is the time to free temporary wrappers, so a pointer from FromHandle should
    // not be kept across a pass of this loop.
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
      afx::FreeTemporaries();
    if (::GetMessage(&msg, nullptr, 0, 0) <= 0) {
      // Every loop outside this one must end too.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return -1;
    }
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
        // Help goes to the main window, or to the dialog itself when there is none.
        CWnd* main = AfxGetMainWnd();
        HWND target = main && main->m_hWnd ? main->m_hWnd : self;
        ::SendMessage(target, WM_COMMAND, ID_HELP, 0);
      } else {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
    // The dialog's window went away under it (its owner was destroyed).
    if (!StillAttached(self, this))
      return ended_ ? result_ : -1;
    // ended_ is tested on its own because an override of ContinueModal may not look at it. If
    // ContinueModal ends the loop without EndDialog, the result is still -1.
    if (!ContinueModal() || ended_)
      return result_;
  }
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
  return Create(MAKEINTRESOURCE(static_cast<WORD>(templateId)), parent);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent)
{
  m_lpszTemplateName = templateName;
  m_pParentWnd = parent;
  modal_ = false;
  return CreateFromTemplate(parent ? parent->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(const DialogTemplate* dialogTemplate, CWnd* parent)
{
  if (!dialogTemplate || m_hWnd)
    return FALSE;
  m_pParentWnd = parent;
  modal_ = false;
  // The caller's template is borrowed for this call only, so the earlier pointer is put back
  // whether or not creation worked.
  const DialogTemplate* before = m_lpDialogTemplate;
  m_lpDialogTemplate = dialogTemplate;
  const BOOL made = CreateFromTemplate(parent ? parent->m_hWnd : nullptr);
  m_lpDialogTemplate = before;
  return made;
}

void CDialog::OnOK()
{
  // After a failed exchange the dialog stays open for the user to correct the value.
  if (!UpdateData(TRUE))
    return;
  EndDialog(IDOK);
}

void CDialog::OnCancel()
{
  EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
  if (!m_hWnd)
    return FALSE;
  // SendMessage waits until the dialog's thread has run UpdateData from WindowProc, so the caller
  // must not hold a lock which that thread needs.
  if (OwnerThread() != ::GetCurrentThreadId())
    return static_cast<BOOL>(::SendMessage(m_hWnd, gUpdateDataMessage, static_cast<WPARAM>(saveAndValidate), 0));
  CDataExchange dx(this, saveAndValidate);
  // The first failure ends DoDataExchange. Members exchanged before it keep their new values, and
  // later ones are not touched.
  try {
    DoDataExchange(&dx);
  } catch (const ExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

CWnd* CDialog::CommandOwner() const
{
  // The nearest parent or owner with an object of its own.
  for (HWND window = ::GetParent(m_hWnd); window; window = ::GetParent(window)) {
    if (CWnd* owner = FromHandlePermanent(window))
      return owner;
  }
  return nullptr;
}

// The dialog's own map comes first, then its owner, then the application. An owner that is itself
// a dialog passes the command on along its own owners in the same way.
BOOL CDialog::OnCmdMsg(UINT id, UINT code)
{
  if (OwnCmdMsg(id, code))
    return TRUE;
  if (CWnd* owner = CommandOwner(); owner && owner->OnCmdMsg(id, code))
    return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(id, code) : FALSE;
}

BOOL CDialog::OnUpdateCmdUI(CCmdUI* ui)
{
  if (OwnUpdateCmdUI(ui))
    return TRUE;
  if (CWnd* owner = CommandOwner(); owner && owner->OnUpdateCmdUI(ui))
    return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnUpdateCmdUI(ui) : FALSE;
}

// This follows the route of OnCmdMsg and must change with it, or an item could be enabled for a
// command that nobody takes.
BOOL CDialog::HasCommandHandler(UINT id) const
{
  if (CCmdTarget::HasCommandHandler(id))
    return TRUE;
  if (const CWnd* owner = CommandOwner(); owner && owner->HasCommandHandler(id))
    return TRUE;
  const CWinApp* app = AfxGetApp();
  return app ? app->HasCommandHandler(id) : FALSE;
}

HWND CDataExchange::PrepareCtrl(int id)
{
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  // Stored even when null, so a failure does not send the focus to a control from an earlier
  // exchange.
  m_hWndLastControl = control;
  m_bEditLastControl = false;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
  HWND control = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears it.
  m_bEditLastControl = true;
  return control;
}

void CDataExchange::Fail()
{
  if (m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl)
      ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  throw ExchangeFailed{};
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
  HWND control = dx->PrepareEditCtrl(id);
  if (!control)
    return;
  if (dx->m_bSaveAndValidate) {
    CWnd* wrapper = CWnd::FromHandle(control);
    wrapper->GetWindowText(value);
  } else {
    ::SetWindowText(control, value);
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
  HWND control = dx->PrepareEditCtrl(id);
  if (!control)
    return;
  if (dx->m_bSaveAndValidate) {
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    int parsed = 0;
    if (!ParseWholeNumber(text, &parsed)) {
      // The message comes before Fail, which throws; the focus is then set once the box has
      // closed.
      TellUser(dx, "Enter a whole number.");
      dx->Fail();
    }
    // The old value is noted before it is overwritten, because DDV_MinMaxInt gets only a copy of
    // the number and finds the member through this record.
    tLastNumber = {dx, &value, value};
    value = parsed;
  } else {
    CString text;
    text.Format("%d", value);
    ::SetWindowText(control, text);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
  HWND control = dx->PrepareCtrl(id);
  if (!control)
    return;
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
  else
    ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
  // A wrapper that already has a window is left alone, so repeated exchanges in either direction
  // are harmless.
  if (control.m_hWnd)
    return;
  HWND window = dx->PrepareCtrl(id);
  if (window)
    control.SubclassWindow(window);
}

// Call this straight after DDX_Text for the same member, since both the restored value and the
// focus come from the last exchange. If the member was 5 and the user types 200 for a range of 1
// to 100, DDX_Text stores 200 and notes 5; the check here fails and the member is 5 again.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum)
{
  if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
    return;
  // The member DDX_Text just set keeps the value it had.
  if (tLastNumber.exchange == dx && tLastNumber.member && *tLastNumber.member == value)
    *tLastNumber.member = tLastNumber.before;
  tLastNumber = {};
  CString text;
  text.Format("Enter a whole number from %d to %d.", minimum, maximum);
  TellUser(dx, text);
  dx->Fail();
}
