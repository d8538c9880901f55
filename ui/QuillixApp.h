// The program's application object. InitInstance prepares the libraries and
// runs the main window as a modal dialog; when that dialog ends, in whatever
// way, the program ends: ExitInstance shuts the model, the job runner and the
// imaging library down in that order, so no thread outlives what it uses.
#pragma once

#include "platform/afx/WinApp.h"

class CQuillixApp : public CWinApp {
public:
  CQuillixApp() = default;

  // Always FALSE: there is no message loop of the application's own.
  BOOL InitInstance() override;
  // 0, or 1 when an exception left the main dialog.
  int ExitInstance() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  // ID_HELP: the main window's help command.
  void OnHelp();

  // An exception left the main dialog; InitInstance reported it.
  bool m_failed = false;
};
