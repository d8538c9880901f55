// What the gallery run's tests share: the batch wizard's bench (photos made
// in code, a photo that holds a run up, message boxes answered and
// recorded) with a template list of the tests' own, the shell's actions and
// the script error dialog recorded, and the output folder page run alone in
// a Wizard97 sheet or with a page before it.
#pragma once

#include "BatchWizardTestSupport.h"
#include "GalleryTestSupport.h"

#include "platform/base/Shell.h"
#include "template/ScriptErrorDialog.h"
#include "ui/GeneratePageDirectories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gallery_output_test {

using namespace batch_wizard_test;
using gallery_test::CGalleryTestWizard;
using gallery_test::TemplateBench;
using gallery_test::TestTemplate;
using loop_script::LoopScript;
using Step = LoopScript::Step;

// One step that waits for `ready`, then does `act`.
inline Step When(std::function<bool()> ready, std::function<void()> act)
{
  return [ready = std::move(ready), act = std::move(act)] {
    if (!ready())
      return false;
    act();
    return true;
  };
}

// A script that writes one page, and one that stops with an error.
inline const std::string kPageScript = "<html><body>made</body></html>\n";
inline const std::string kFailingScript = "<?qxb print nosuch$(1, qxb?>\n";

// The %XX escapes of a URL decoded, hexadecimal digits of either case.
inline std::string DecodeUrl(const std::string& url)
{
  auto digit = [](char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() + 0 && digit(url[i + 1]) >= 0 && digit(url[i + 2]) >= 0) {
      out += static_cast<char>(digit(url[i + 1]) * 16 + digit(url[i + 2]));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

inline void WebSettingsBool(int id, bool value)
{
  if (CGenericParameter* parameter = Model().GetWebGallerySettings().GetParameter(id))
    parameter->SetBool(value, true);
}

class GalleryOutputTest : public BatchWizardTest {
protected:
  void SetUp() override
  {
    BatchWizardTest::SetUp();
    previousShell_ = SetShellActionRecorder([this](ShellAction& action) {
      actions.push_back(action.command);
      action.exitStatus = openerAnswer;
    });
    previousPresenter_ = ScriptErrorDialog::SetPresenter([this](ScriptErrorDialog& dialog) {
      scriptErrors.push_back(dialog.errorText);
      return IDOK;
    });
  }
  void TearDown() override
  {
    ScriptErrorDialog::SetPresenter(previousPresenter_);
    SetShellActionRecorder(previousShell_);
    BatchWizardTest::TearDown();
  }

  // A template whose script is `script`, loaded and chosen.
  void UseTemplate(const std::string& script = kPageScript, TestTemplate t = gallery_test::NoParameters())
  {
    templates.Use({t});
    model_test::WriteText((templates.Folder() / t.name / "script.qxt").string(), script);
    Model().SetCurrentTemplateIndex(0);
  }

  // Runs the sheet over the pages with the steps played inside its loop.
  INT_PTR Run(const std::vector<CPropertyPage*>& pages, std::vector<Step> steps)
  {
    CGalleryTestWizard wizard(pages);
    sheet = &wizard;
    INT_PTR result = 0;
    {
      LoopScript script(std::move(steps));
      result = wizard.DoModal();
      EXPECT_TRUE(script.Finished()) << "the wizard ended before its script";
    }
    sheet = nullptr;
    return result;
  }

  bool Shown(CPropertyPage& page) const
  {
    return sheet && sheet->m_hWnd && sheet->GetActivePage() == &page && page.m_hWnd && ::IsWindowVisible(page.m_hWnd);
  }

  std::vector<std::vector<std::string>> actions;
  // What the desktop's opener answers.
  int openerAnswer = 0;
  std::vector<std::string> scriptErrors;
  TemplateBench templates;
  CGalleryTestWizard* sheet = nullptr;

private:
  ShellActionRecorder previousShell_;
  ScriptErrorDialog::Presenter previousPresenter_;
};

} // namespace gallery_output_test
