// The window layer: windows, messages, queues and timers without a display,
// under the Windows names the program uses.
#pragma once

#include "platform/win/CommonControls.h"
#include "platform/win/Caret.h"
#include "platform/win/Controls.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Messages.h"
#include "platform/win/Paint.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/Timers.h"
#include "platform/win/UserTypes.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowTree.h"
