// The framework's message boxes: the program's name as the caption, the text
// given or taken from the string table. They go through MessageBox, so tests
// answer them with SetMessageBoxHandler.
#pragma once

#include "platform/win/MessageBox.h"

int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text is string `promptId` of the string table (empty when there is none).
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
