#include "platform/win/Controls.h"

#include <mutex>

namespace win {

void RegisterEditClass();
void RegisterButtonClasses();
void RegisterDialogClass();
void RegisterListBoxClass();
void RegisterScrollBarClass();
void RegisterComboBoxClass();
void RegisterProgressClass();
void RegisterTrackbarClass();
void RegisterUpDownClass();
void RegisterTooltipClass();
void RegisterTabControlClass();

void RegisterControlClasses()
{
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEditClass();
    RegisterButtonClasses();
    RegisterDialogClass();
    RegisterListBoxClass();
    RegisterScrollBarClass();
    RegisterComboBoxClass();
    RegisterProgressClass();
    RegisterTrackbarClass();
    RegisterUpDownClass();
    RegisterTooltipClass();
    RegisterTabControlClass();
  });
}

} // namespace win
