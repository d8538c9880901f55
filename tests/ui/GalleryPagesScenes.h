// The gallery wizard's template and content pages as their look pictures show
// them, shared by the headless look test and the one on an X server:
//
// - gallery-template: the bundled "Classic" template chosen, its second
//   style ("Dark") selected and that style's screenshot fitted into the
//   page;
// - gallery-content: a test template with all four texts, so every box is
//   enabled and filled;
// - gallery-content-bundled: the bundled "Classic" template with the four
//   texts a user would give it.
//
// Each runs the pages in the test Wizard97 sheet and hands the sheet to
// `look` once the scene's page is up, then cancels.
#pragma once

#include "GalleryTestSupport.h"

#include "ui/ContentPage.h"
#include "ui/GalleryTemplatePage.h"

#include <functional>

namespace gallery_pages_scene {

using namespace gallery_test;
using loop_script::LoopScript;

using Look = std::function<void(CGalleryTestWizard&)>;

inline LoopScript::Step LookStep(CGalleryTestWizard& wizard, const Look& look)
{
  return [&wizard, &look] {
    // The pointer away from every button, so none is drawn hot.
    win::InjectMouseMove({5000, 5000});
    Pump();
    ::UpdateWindow(wizard.m_hWnd);
    look(wizard);
    return true;
  };
}

inline LoopScript::Step CancelStep(CGalleryTestWizard& wizard)
{
  return [&wizard] {
    ::PostMessage(wizard.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    return true;
  };
}

inline void RunTemplateScene(const Look& look)
{
  TemplateBench templates;
  templates.UseBundled();
  Model().SetCurrentTemplateIndex(TemplateBench::IndexOf("Classic"));
  TemplateDescription* classic = TemplateBench::Find("Classic");
  if (classic && classic->GetCssCount() > 1)
    classic->SelectCss(1);
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  RunWizard(wizard, {WaitForPage(wizard, 0), LookStep(wizard, look), CancelStep(wizard)});
}

inline void RunContentScene(const Look& look)
{
  TemplateBench templates;
  TestTemplate every = EveryParameter();
  for (TestParameter& parameter : every.parameters)
    if (parameter.name == "Description")
      parameter.value = "Two weeks by the sea in June: the harbour, the old town and the boats at dusk.";
  templates.Use({every});
  Model().SetCurrentTemplateIndex(0);
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  RunWizard(wizard, {WaitForPage(wizard, 0), [&wizard] { return PressButton(wizard, ID_WIZNEXT); },
                     WaitForPage(wizard, 1), LookStep(wizard, look), CancelStep(wizard)});
}

inline void RunBundledContentScene(const Look& look)
{
  TemplateBench templates;
  templates.UseBundled();
  const int classic = TemplateBench::IndexOf("Classic");
  Model().SetCurrentTemplateIndex(classic);
  if (TemplateDescription* t = TemplateBench::Find("Classic")) {
    const std::pair<const char*, const char*> texts[] = {
        {"Title", "Summer by the sea"},
        {"Copyright Message", "(c) 2026 Ann Example"},
        {"Description", "Two weeks by the sea in June:\r\nthe harbour, the old town and the boats at dusk."},
        {"Home URL", "https://example.org/"},
    };
    for (const auto& [name, text] : texts)
      if (TemplateParameter* parameter = t->GetParameter(name))
        parameter->FromText(text);
  }
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  RunWizard(wizard, {WaitForPage(wizard, 0), [&wizard] { return PressButton(wizard, ID_WIZNEXT); },
                     WaitForPage(wizard, 1), LookStep(wizard, look), CancelStep(wizard)});
}

} // namespace gallery_pages_scene
