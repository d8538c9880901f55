// The about box, opened from the main window's system menu: the program's
// picture and a short text, both from the resources, and OK. A resource
// that is missing leaves its place empty; the box still opens and closes.
//
// User-interface thread only.
#pragma once

#include "platform/afx/Dialog.h"
#include "ui/toolkit/HtmlHostWnd.h"
#include "ui/toolkit/PictureHostWnd.h"

class CAboutDlg : public CDialog {
public:
  explicit CAboutDlg(CWnd* parent = nullptr);

  CPictureHostWnd& GetPicture() { return m_picture; }
  CHtmlHostWnd& GetText() { return m_text; }

protected:
  BOOL OnInitDialog() override;

private:
  CPictureHostWnd m_picture;
  CHtmlHostWnd m_text;
};
