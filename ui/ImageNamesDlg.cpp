/*
 * Edits titles in a list box and copies them to the images only at the end. Opening records a
 * title and a serial for each image at the same index; selecting an entry fills the edit and the
 * picture, and typing replaces the entry's text. Each later access to an image looks its serial up
 * again under the list's lock.
 */
#include "ui/ImageNamesDlg.h"

#include "model/ApplicationModel.h"
#include "model/ImageCollection.h"
#include "resources/ResourceIds.h"

// --- EnterForwardingEdit ---

const MessageMap& EnterForwardingEdit::ClassMessageMap()
{
  static const MessageMap map{
      CEdit::ClassMessageMap(),
      {
          KeyDownEntry(&EnterForwardingEdit::OnKeyDown),
          MessageEntry(WM_GETDLGCODE, &EnterForwardingEdit::OnGetDlgCode),
      },
  };
  return map;
}

void EnterForwardingEdit::OnKeyDown(UINT key, UINT, UINT)
{
  if (key != VK_RETURN) {
    Default();
    return;
  }
  // Default is not called for Enter, so the edit itself never handles the key. The command reaches
  // the dialog's map, which runs RenameSelected.
  if (HWND parent = ::GetParent(m_hWnd))
    ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(kEnterCommand, 0), reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT EnterForwardingEdit::OnGetDlgCode(WPARAM, LPARAM lParam)
{
  LRESULT code = Default();
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  // The message pointer is null when the dialog manager asks in general rather than about a key.
  // Tab and Esc keep the default answer and still work as dialog keys.
  if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_RETURN)
    code |= DLGC_WANTALLKEYS;
  return code;
}

// --- CImageNamesDlg ---

CImageNamesDlg::CImageNamesDlg(CWnd* parent) : CDialog(IDD_IMAGE_NAMES, parent) {}

const MessageMap& CImageNamesDlg::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          LbnSelChangeEntry(IDC_IMAGE_TITLES, &CImageNamesDlg::ShowSelected),
          EnChangeEntry(IDC_NEW_IMAGE_NAME, &CImageNamesDlg::RenameSelected),
          CommandEntry(EnterForwardingEdit::kEnterCommand, &CImageNamesDlg::RenameSelected),
      },
  };
  return map;
}

BOOL CImageNamesDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  m_titles.SubclassDlgItem(IDC_IMAGE_TITLES, this);
  m_name.SubclassDlgItem(IDC_NEW_IMAGE_NAME, this);
  m_picture.CreateOverPlaceholder(IDC_IMAGE_NAME_PICTURE, this, 0, WS_EX_STATICEDGE);

  ImageCollection& images = GetApplicationModel()->GetImageList();
  {
    // One lock covers the whole loop, so titles and serials come from the same state of the list.
    // Entry n must stay paired with m_serials[n], which requires a list box that does not sort.
    ThumbnailListLock hold(images);
    const int count = images.Count();
    m_serials.clear();
    m_serials.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const ImageItem* item = images.GetItem(i);
      m_titles.AddString(item->title.c_str());
      m_serials.push_back(item->GetSerial());
    }
  }
  if (m_startIndex >= 0 && m_startIndex < m_titles.GetCount())
    m_titles.SetCurSel(m_startIndex);
  // SetCurSel sends no LBN_SELCHANGE, so the edit and picture are filled by a direct call.
  ShowSelected();
  return TRUE;
}

void CImageNamesDlg::ShowSelected()
{
  const int selected = m_titles.GetCurSel();
  if (selected < 0 || static_cast<std::size_t>(selected) >= m_serials.size())
    return;
  CString title;
  m_titles.GetText(selected, title);
  // Setting a single-line edit's text raises EN_CHANGE, so RenameSelected runs and puts the same
  // title back into the entry. It ends there, because reselecting sends no notification.
  m_name.SetWindowText(title);

  // A copy made under the lock: the loader may publish into the item, or
  // remove it, as soon as the lock is released.
  Image picture;
  ImageCollection& images = GetApplicationModel()->GetImageList();
  {
    ThumbnailListLock hold(images);
    // If the image of entry 1 has been removed, the image of entry 3 now sits at index 2; the
    // serial still finds it. A negative index means the image is gone, and the host then gets an
    // empty picture.
    const int index = images.IndexOfSerial(m_serials[static_cast<std::size_t>(selected)], selected);
    if (index >= 0) {
      ImageItem* item = images.GetItem(index);
      if (item->picture.HasPixels() && picture.CopyFrom(item->picture).IsNot(0))
        picture = Image();
    }
  }
  m_picture.SetImage(picture);
}

void CImageNamesDlg::RenameSelected()
{
  const int selected = m_titles.GetCurSel();
  if (selected < 0)
    return;
  CString text;
  m_name.GetWindowText(text);
  // A list box cannot change an entry's text in place, so the entry is deleted and inserted at the
  // same index, which keeps it paired with its serial. Deleting drops the selection, hence the
  // SetCurSel.
  m_titles.DeleteString(static_cast<UINT>(selected));
  m_titles.InsertString(selected, text);
  m_titles.SetCurSel(selected);
}

void CImageNamesDlg::OnOK()
{
  ImageCollection& images = GetApplicationModel()->GetImageList();
  {
    ThumbnailListLock hold(images);
    // Images that joined the list after the dialog opened have no entry here and keep their
    // titles.
    for (std::size_t entry = 0; entry < m_serials.size(); ++entry) {
      const int index = images.IndexOfSerial(m_serials[entry], static_cast<int>(entry));
      if (index < 0)
        continue;
      CString title;
      m_titles.GetText(static_cast<int>(entry), title);
      images.GetItem(index)->title = title.str();
    }
  }
  CDialog::OnOK();
}
