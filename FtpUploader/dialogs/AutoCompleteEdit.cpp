#include "FtpUploader/dialogs/AutoCompleteEdit.h"

IMPLEMENT_DYNAMIC(AutoCompleteList, CWnd)
IMPLEMENT_DYNAMIC(AutoCompleteEdit, CWnd)

AutoCompleteEdit::~AutoCompleteEdit() = default;

const MessageMap& AutoCompleteList::ClassMessageMap()
{
  static const MessageMap map{CWnd::ClassMessageMap(), {}};
  return map;
}

const MessageMap& AutoCompleteEdit::ClassMessageMap()
{
  static const MessageMap map{CWnd::ClassMessageMap(), {}};
  return map;
}
