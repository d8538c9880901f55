/*
 * Puts up a Yes/No box inside a ModalOwner's scope and counts any answer but IDYES as a refusal.
 */
#include "platform/win/DeleteConfirmation.h"

#include "platform/win/MessageBox.h"
#include "platform/win/ModalOwner.h"

namespace win {

bool AskToDelete(HWND owner, const std::string& question)
{
  const ModalOwner disabled(owner);
  return MessageBox(disabled.Owner(), question.c_str(), "Confirm File Delete", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace win
