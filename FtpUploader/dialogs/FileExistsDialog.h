// "The file already exists": asks what to do with a file the upload finds on
// the server already (skip, overwrite, resume, or cancel the upload). With
// "Apply for all files" the answer is remembered for the rest of the upload
// and later questions are answered without showing anything.
#pragma once

#include "platform/afx/Dialog.h"

#include <atomic>

class FileExistsDialog : public CDialog {
public:
  explicit FileExistsDialog(CWnd* parent = nullptr);

  void SetFileName(const CString& name) { m_fileName = name; }
  // IDOK at once, with the remembered action, when there is one; else the
  // dialog.
  INT_PTR DoModal() override;
  // An UploadProgressSink::FileExistsAction; 0 before a choice.
  int GetAction() const { return m_action; }
  // The upload thread forgets the answer before every upload while the UI
  // thread may read it, hence the atomic.
  static void ForgetAction() { s_rememberedAction.store(0); }
  static int RememberedAction() { return s_rememberedAction.load(); }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Enter chooses nothing.
  void OnOK() override {}
  void OnSkip();
  void OnOverwrite();
  void OnResume();
  void Choose(int action);

  int m_applyForAll = 0;
  CString m_fileName;
  int m_action = 0;

private:
  static std::atomic<int> s_rememberedAction;
};
