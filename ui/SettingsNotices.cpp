/*
 * Turns each notice taken from the settings store into one warning box, in the order taken. The
 * notice's kind picks the text, and the file and reason fill it in.
 */
#include "ui/SettingsNotices.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Strings.h"
#include "platform/base/Registry.h"
#include "resources/ResourceIds.h"

void TellSettingsStoreNotices()
{
  for (const SettingsStoreNotice& notice : TakeSettingsStoreNotices()) {
    // A notice without a file name is told as being about settings.txt.
    const char* file = notice.file.empty() ? "settings.txt" : notice.file.c_str();
    const char* reason = notice.reason.c_str();
    CString text;
    // Only the two set-aside kinds have a third argument, the name the file was kept under.
    switch (notice.kind) {
    case SettingsStoreNotice::Kind::SetAside:
      text.Format(IDS_SETTINGS_SET_ASIDE, file, reason, notice.keptAs.c_str());
      break;
    case SettingsStoreNotice::Kind::SetAsideWhileSaving:
      text.Format(IDS_SETTINGS_SET_ASIDE_WHILE_SAVING, file, reason, notice.keptAs.c_str());
      break;
    case SettingsStoreNotice::Kind::Unreadable:
      text.Format(IDS_SETTINGS_UNREADABLE, file, reason);
      break;
    case SettingsStoreNotice::Kind::DamagedNotMoved:
      text.Format(IDS_SETTINGS_DAMAGED_NOT_MOVED, file, reason);
      break;
    case SettingsStoreNotice::Kind::NotWritten:
      text.Format(IDS_SETTINGS_NOT_WRITTEN, file, reason);
      break;
    }
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONWARNING);
  }
}
