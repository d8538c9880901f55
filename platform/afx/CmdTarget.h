// CCmdTarget: anything with a message map that commands can reach, windows
// and the application object alike.
#pragma once

#include "platform/afx/MessageMap.h"
#include "platform/afx/Object.h"

class CCmdUI;

class CCmdTarget : public CObject {
public:
  DECLARE_DYNAMIC(CCmdTarget)

  static const MessageMap& ClassMessageMap();
  virtual const MessageMap& GetMessageMap() const { return ClassMessageMap(); }

  // Runs the command entry for (code, id); FALSE when there is none. Code 0
  // is a menu item, an accelerator or a button's click.
  virtual BOOL OnCmdMsg(UINT id, UINT code);
  // Runs the command UI entry of `ui`'s id; FALSE when there is none.
  virtual BOOL OnUpdateCmdUI(CCmdUI* ui);
  // Whether a command entry for `id` exists where OnCmdMsg would look.
  virtual BOOL HasCommandHandler(UINT id) const;

protected:
  // This object's own entries only.
  BOOL OwnCmdMsg(UINT id, UINT code);
  BOOL OwnUpdateCmdUI(CCmdUI* ui);
};
