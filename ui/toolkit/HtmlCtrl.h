// CHTMLCtrl: a web page view placed in a dialog as an ordinary child
// control, over a placeholder of the dialog's template. It shows HTML text
// the program hands it, and turns links to "app:" addresses into calls of
// OnAppCommand instead of navigations.
//
// The control is a member of its dialog or page, so its object outlives its
// window; text set after the window has gone is only kept.
#pragma once

#include "platform/afx/HtmlView.h"

class CHTMLCtrl : public CHtmlView {
public:
  DECLARE_DYNAMIC(CHTMLCtrl)

  CHTMLCtrl() = default;

  // Replaces the parent's child `id` by the control, with its style,
  // rectangle and id, and starts the first (empty) document; FALSE when the
  // parent has no such child or the window cannot be made.
  BOOL CreateOverPlaceholder(UINT id, CWnd* parent);
  // Shows `text` (UTF-8), once the first document has completed if that has
  // not happened yet. With `replaceAccented`, the ten lower-case accented
  // vowels become their entities first.
  void SetHtmlText(LPCSTR text, bool replaceAccented);

  // A link to "app:" and a command; the base does nothing.
  virtual void OnAppCommand(LPCSTR command);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // Not deleted with its window.
  void PostNcDestroy() override {}
  void OnBeforeNavigate2(LPCSTR url, BOOL* cancel) override;
  void OnDocumentComplete(LPCSTR url) override;

private:
  void OnDestroy();
  LRESULT OnMouseActivateMessage(WPARAM wParam, LPARAM lParam);

  CString text_;
  bool documentReady_ = false;
};

// Reads RT_HTML resource `id` into `text`, its bytes up to the first NUL.
// With `checkOnly`, or when there is no such resource, only answers whether
// it exists; the text is also left alone when the resource cannot be loaded
// or locked, and the answer is then false.
bool LoadHtmlResourceText(UINT id, CString& text, bool checkOnly);
