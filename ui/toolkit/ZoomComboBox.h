// The zoom boxes' combo box: a class of their own with nothing added, so
// that the dialogs holding one name it as such.
#pragma once

#include "platform/afx/ControlWrappers.h"

class CZoomComboBox : public CComboBox {};
