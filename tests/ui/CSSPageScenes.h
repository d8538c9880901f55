// The page font and colour page as its look picture shows it, shared by the
// headless look test and the one on an X server: the page alone in the test
// Wizard97 sheet, started from a test template whose font and five colours
// all differ from the defaults, the sample page under the colour rows.
#pragma once

#include "GalleryTestSupport.h"

#include "ui/CSSPage.h"

#include <functional>
#include <vector>

namespace css_page_scene {

using namespace gallery_test;
using loop_script::LoopScript;

// The first template's font and colours, as the page shows them.
struct CssValues {
  std::string family;
  std::string size;
  // Background, text, links, visited links, active links.
  std::vector<std::string> colours;
};

inline const CssValues kSceneValues{"Georgia, Times New Roman, Times, serif",
                                    "small",
                                    {"#FFF4D6", "#202020", "#1040C0", "#802080", "#D02010"}};

inline const char* const kColourParameters[CCSSPage::kColourCount] = {"BackgroundColor", "TextColor", "LinkColor",
                                                                      "VisitedLinkColor", "ActiveLinkColor"};

// A template holding the page's seven String parameters with these values.
inline TestTemplate CssTemplate(const std::string& name, const CssValues& values)
{
  TestTemplate t{name, {Text("FontFamily", "family$", values.family), Text("FontSize", "size$", values.size)},
                 {}, 120, 90, "Fonts and colours."};
  for (int i = 0; i < CCSSPage::kColourCount; ++i)
    t.parameters.push_back(
        Text(kColourParameters[i], "colour" + std::to_string(i) + "$", values.colours[static_cast<std::size_t>(i)]));
  return t;
}

using Look = std::function<void(CGalleryTestWizard&)>;

inline void RunCssScene(const Look& look)
{
  TemplateBench templates;
  templates.Use({CssTemplate("Fonts", kSceneValues)});
  CCSSPage page;
  CGalleryTestWizard wizard({&page});
  RunWizard(wizard, {WaitForPage(wizard, 0),
                     [&wizard, &look] {
                       // The pointer away from every button, so none is drawn hot.
                       win::InjectMouseMove({5000, 5000});
                       Pump();
                       ::UpdateWindow(wizard.m_hWnd);
                       look(wizard);
                       return true;
                     },
                     [&wizard] {
                       ::PostMessage(wizard.m_hWnd, WM_COMMAND, IDCANCEL, 0);
                       return true;
                     }});
}

} // namespace css_page_scene
