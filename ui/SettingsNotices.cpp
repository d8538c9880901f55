#include "ui/SettingsNotices.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Strings.h"
#include "platform/base/Registry.h"
#include "resources/ResourceIds.h"

void TellSettingsStoreNotices()
{
  for (const SettingsStoreNotice& notice : TakeSettingsStoreNotices()) {
    const char* file = notice.file.empty() ? "settings.txt" : notice.file.c_str();
    CString text;
    if (notice.kind == SettingsStoreNotice::Kind::SetAside)
      text.Format(IDS_SETTINGS_SET_ASIDE, file, notice.reason.c_str(), notice.keptAs.c_str());
    else
      text.Format(IDS_SETTINGS_NOT_WRITTEN, file, notice.reason.c_str());
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONWARNING);
  }
}
