// The gallery wizard's template and content pages as their look pictures show
// them, shared by the headless look test and the one on an X server:
//
// - gallery-template: the bundled "Classic" template chosen, its second
//   style ("Dark") selected and that style's screenshot fitted into the
//   page;
// - gallery-content: a test template with all four texts, so every box is
//   enabled and filled;
// - gallery-content-bundled: the bundled "Classic" template with the four
//   texts a user would give it;
// - gallery-template-again and gallery-content-again: a template without
//   parameters (the content page's four boxes disabled), each page shown,
//   left and shown again.
//
// Each runs the pages in the test Wizard97 sheet and hands the sheet to
// `look` once the scene's page is up, then cancels.
#pragma once

#include "GalleryTestSupport.h"

#include "ui/ContentPage.h"
#include "ui/GalleryTemplatePage.h"

#include <functional>
#include <vector>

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

// The template and content pages over the one template `chosen`, played by
// the steps `script` gives for the wizard.
inline void RunOverTemplate(const TestTemplate& chosen,
                            const std::function<std::vector<LoopScript::Step>(CGalleryTestWizard&)>& script)
{
  TemplateBench templates;
  templates.Use({chosen});
  Model().SetCurrentTemplateIndex(0);
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  RunWizard(wizard, script(wizard));
}

inline void RunContentScene(const Look& look)
{
  TestTemplate every = EveryParameter();
  for (TestParameter& parameter : every.parameters)
    if (parameter.name == "Description")
      parameter.value = "Two weeks by the sea in June: the harbour, the old town and the boats at dusk.";
  RunOverTemplate(every, [&look](CGalleryTestWizard& wizard) -> std::vector<LoopScript::Step> {
    return {WaitForPage(wizard, 0), [&wizard] { return PressButton(wizard, ID_WIZNEXT); }, WaitForPage(wizard, 1),
            LookStep(wizard, look), CancelStep(wizard)};
  });
}

// Which page is up and whether for the first time.
struct Showing {
  int page = 0;
  bool again = false;
};
using ShowingLook = std::function<void(CGalleryTestWizard&, Showing)>;

// The template page, Next to the content page, Back to the template page,
// Next to the content page again: `look` sees each page on its first and on
// its second showing.
inline void RunShownAgainScene(const ShowingLook& look)
{
  TestTemplate none = NoParameters();
  none.description = "A template that asks for nothing: every box of the content page stays disabled.";
  auto at = [&look](Showing showing) -> Look { return [&look, showing](CGalleryTestWizard& w) { look(w, showing); }; };
  // Kept here: the steps hold them by reference.
  const Look looks[] = {at({0, false}), at({1, false}), at({0, true}), at({1, true})};
  RunOverTemplate(none, [&looks](CGalleryTestWizard& wizard) -> std::vector<LoopScript::Step> {
    auto press = [&wizard](int id) -> LoopScript::Step { return [&wizard, id] { return PressButton(wizard, id); }; };
    return {WaitForPage(wizard, 0), LookStep(wizard, looks[0]), press(ID_WIZNEXT),
            WaitForPage(wizard, 1), LookStep(wizard, looks[1]), press(ID_WIZBACK),
            WaitForPage(wizard, 0), LookStep(wizard, looks[2]), press(ID_WIZNEXT),
            WaitForPage(wizard, 1), LookStep(wizard, looks[3]), CancelStep(wizard)};
  });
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
