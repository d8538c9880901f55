// The frame of the gallery wizard's pages: controls bound by name to the
// parameters of a gallery template, so that one template can offer a title
// box and another a row count without the pages knowing the template.
//
// A page loads its controls from the model's current template when its
// window is made and at every activation, and writes them back at every
// deactivation and when its window goes (so Cancel keeps what was typed).
// It writes only into the template it last loaded from: going back to the
// first page and choosing another template must not pour the old
// template's values into the new one's parameters of the same names.
//
// User-interface thread only.
#pragma once

#include "ui/OptionsPage.h"

#include <span>
#include <string>

class CNumericEdit;
class TemplateDescription;
class TemplateParameter;

// Enables or disables the sheet's Cancel, which also governs Esc, the close
// box and Alt+F4. A sheet without one is left alone.
void EnableSheetCancel(CWnd* sheet, bool enable);

// How a run takes over the wizards' running pages (the batch wizard's
// process page, the gallery wizard's output page) and gives them back.
//
// Disables the controls `ids` of `page`; one that held the focus hands it to
// `runButton`, so that the keyboard still reaches the run.
void DisableForRun(HWND page, std::span<const int> ids, HWND runButton);
// The run's button reads "Abort" and its progress bar shows, at 0.
void ShowRunProgress(HWND page, HWND runButton, int progressBar);
// The button takes its idle caption back and the bar hides.
void HideRunProgress(HWND page, HWND runButton, const char* caption, int progressBar);
// A page that is the progress sink of a job whose wait was given up (the
// program is quitting) goes with its wizard: the job runner's workers are
// stopped and what they posted is taken now, before the quit is, so that no
// report is left for a page that is gone.
void StopAbandonedRun();

class CGeneratePage : public CPropertyPagePlus {
public:
  DECLARE_DYNAMIC(CGeneratePage)

  CGeneratePage() = default;
  CGeneratePage(UINT templateId, UINT captionId, UINT headerTitleId, UINT subTitleId);

  // Fill the page's controls from the page's template; the base does
  // nothing. Called with the template already chosen (see BoundTemplate).
  virtual void LoadParameters() {}
  // Write the controls back into the page's template; the base does
  // nothing. Not called when that template is gone.
  virtual void SaveParameters() {}

  // The template the page binds to: the model's current one from the start
  // of each load until the next, null when there was none.
  TemplateDescription* BoundTemplate() const { return m_template; }

  // Binding by name, case-sensitive, to the bound template. Only Integer
  // and String parameters are bound.
  bool HasTemplateParameter(const std::string& name, int type) const;
  TemplateParameter* GetTemplateParameter(const std::string& name) const;
  // With a String parameter of that name the control shows its value and
  // is enabled; without one it is emptied and disabled. A multi-line box
  // gets every line end of the value as CR LF.
  void LoadTextParameter(UINT id, const std::string& name);
  void SaveTextParameter(UINT id, const std::string& name);
  // With an Integer parameter the numeric edit takes the place of the
  // control `id` (an edit of an earlier load included) with the parameter's
  // range and value; without one the control under `id` is disabled, and a
  // numeric edit of an earlier load gives way to a disabled box.
  void LoadNumberParameter(CNumericEdit& edit, UINT id, const std::string& name);
  // Only while the edit exists, made by a load from this template.
  void SaveNumberParameter(CNumericEdit& edit, const std::string& name);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OnDestroy();
  // Pages post their wizard buttons to the sheet.
  void SetWizardButtons(DWORD flags);

private:
  // Moves the focus that a box destroyed or disabled under it held.
  void HandFocusOn(HWND disabled);
  // Chooses the model's current template and loads from it.
  void Load();
  // Saves when the bound template is still one of the model's.
  void Save();

  TemplateDescription* m_template = nullptr;
};
