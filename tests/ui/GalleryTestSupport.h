// The gallery wizard's pages without the gallery sheet: gallery templates
// written by the tests into a folder of their own and loaded into the
// model's template list (or the bundled ones of resources/app/Templates),
// and a Wizard97 sheet that runs the pages it is given, in the order given,
// with a script played inside its modal loop.
//
// Built on the option pages' bench (OptionPagesTestSupport.h): the model,
// its settings and program folder, injected input and picture reading.
#pragma once

#include "OptionPagesTestSupport.h"
#include "tests/TempFolder.h"
#include "tests/platform/afx/LoopScript.h"

#include "model/ApplicationModel.h"
#include "platform/win/MessageBox.h"
#include "resources/ResourceIds.h"
#include "template/TemplateDescription.h"
#include "template/TemplateList.h"
#include "ui/GeneratePage.h"
#include "ui/toolkit/NumericEdit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gallery_test {

using namespace option_pages_test;

// --- Templates written by the tests ---

// One <parameter> of a description, every field as the description's text:
// type "Integer" or "String", the bounds only for integers. A String's
// value is written in quotes, as descriptions hold their defaults.
struct TestParameter {
  std::string type;
  std::string name;
  std::string variable;
  std::string value;
  std::string minimum;
  std::string maximum;
};

inline TestParameter Text(const std::string& name, const std::string& variable, const std::string& value)
{
  return {"String", name, variable, value, "", ""};
}
inline TestParameter Number(const std::string& name, const std::string& variable, int value, int minimum,
                            int maximum)
{
  return {"Integer", name, variable, std::to_string(value), std::to_string(minimum), std::to_string(maximum)};
}

// A CSS variant with a screenshot of the given size.
struct TestCss {
  std::string name;
  int width = 0;
  int height = 0;
  // The thumbnails' background colour, "#RRGGBB"; none when empty.
  std::string thumbBack = "";
};

struct TestTemplate {
  // Also the name of its folder and description file.
  std::string name;
  std::vector<TestParameter> parameters;
  std::vector<TestCss> css;
  // The template's own screenshot; 0 x 0 writes none and leaves the
  // <screenshot> field out (the description then says so in a message).
  int shotWidth = 120;
  int shotHeight = 90;
  std::string description = "A test template.";
  std::string background = "#FFFFFF";
};

// The texts and numbers every bound parameter starts with in EveryParameter.
inline const std::string kTitle = "Holiday pictures";
inline const std::string kCopyright = "(c) 2026 Test";
inline const std::string kDescription = "Two weeks by the sea";
inline const std::string kHomeUrl = "https://quillix.example/home";
constexpr int kRows = 3;
constexpr int kColumns = 4;
constexpr int kPerPage = 12;

// Every parameter the four pages bind: the content page's four texts and
// the thumbnails page's three numbers, plus one the pages do not know.
inline TestTemplate EveryParameter()
{
  return {"Every",
          {Text("Title", "title$", kTitle), Text("Copyright Message", "copyright$", kCopyright),
           Text("Description", "description$", kDescription), Text("Home URL", "home$", kHomeUrl),
           Number("NumRows", "rows", kRows, 1, 10), Number("NumColumns", "columns", kColumns, 1, 8),
           Number("ImagesPerPage", "perpage", kPerPage, 1, 80), Text("Footer", "footer$", "unbound")},
          {},
          120,
          90,
          "Every parameter the wizard binds."};
}

inline TestTemplate OnlyTitle()
{
  return {"OnlyTitle", {Text("Title", "title$", "Only a title")}, {}, 120, 90, "Nothing but a title."};
}

inline TestTemplate NoParameters()
{
  return {"None", {}, {}, 120, 90, "No parameters at all."};
}

// Names are matched as written: "title" is not "Title".
inline TestTemplate LowerCaseTitle()
{
  return {"LowerCase",
          {Text("title", "title$", "lower case"), Number("numrows", "rows", 5, 1, 9)},
          {},
          120,
          90,
          "Names in lower case."};
}

// Three variants with screenshots of the sizes given, the template's own
// screenshot another size again.
inline TestTemplate CssVariants(std::vector<TestCss> css = {{"Wide", 200, 50}, {"Tall", 40, 160}, {"Square", 64, 64}})
{
  return {"Styles", {Text("Title", "title$", "With styles")}, std::move(css), 90, 60, "Three styles."};
}

inline std::string EscapeXml(const std::string& text)
{
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;

    default:
      out += c;
    }
  }
  return out;
}

inline std::string DescriptionXml(const TestTemplate& t)
{
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<template>\n";
  xml += " <name>" + EscapeXml(t.name) + "</name>\n";
  xml += " <scriptfile>script.qxt</scriptfile>\n";
  if (t.shotWidth > 0 && t.shotHeight > 0)
    xml += " <screenshot>shot.png</screenshot>\n";
  xml += " <defaultbackground>" + t.background + "</defaultbackground>\n";
  xml += " <description>" + EscapeXml(t.description) + "</description>\n";
  for (std::size_t i = 0; i < t.css.size(); ++i)
    xml += " <css name=\"" + EscapeXml(t.css[i].name) + "\" screenshot=\"css" + std::to_string(i) + ".png\"" +
           (t.css[i].thumbBack.empty() ? std::string() : " thumb_back=\"" + t.css[i].thumbBack + "\"") + "/>\n";
  for (const TestParameter& p : t.parameters) {
    xml += " <parameter><type>" + p.type + "</type><name>" + EscapeXml(p.name) + "</name><scriptvariable>" +
           p.variable + "</scriptvariable>";
    if (p.type == "String")
      xml += "<default>\"" + EscapeXml(p.value) + "\"</default>";
    else
      xml += "<min>" + p.minimum + "</min><max>" + p.maximum + "</max><default>" + p.value + "</default>";
    xml += "</parameter>\n";
  }
  xml += "</template>\n";
  return xml;
}

// Writes the template's folder below `root`: its description, an empty
// script and its screenshots. Answers the description's path.
inline std::string WriteTemplate(const std::filesystem::path& root, const TestTemplate& t)
{
  const std::filesystem::path folder = root / t.name;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (t.name + ".qxm"), std::ios::binary) << DescriptionXml(t);
  std::ofstream(folder / "script.qxt", std::ios::binary) << "' nothing to do\n";
  if (t.shotWidth > 0 && t.shotHeight > 0)
    model_test::WritePng((folder / "shot.png").string(), t.shotWidth, t.shotHeight, false);
  for (std::size_t i = 0; i < t.css.size(); ++i)
    model_test::WritePng((folder / ("css" + std::to_string(i) + ".png")).string(), t.css[i].width, t.css[i].height,
                         false);
  return (folder / (t.name + ".qxm")).string();
}

// The model's template list for one test: the templates written and loaded
// in the order given (or the bundled ones), none chosen yet. The list is
// emptied again at the end, so no later test meets these objects. Messages
// of the loading are collected, not answered by a person.
class TemplateBench {
public:
  TemplateBench()
  {
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      messages.push_back(request.text);
      return IDOK;
    });
  }
  ~TemplateBench()
  {
    Model().GetTemplateList().Clear();
    Model().SetCurrentTemplateIndex(-1);
    SetMessageBoxHandler(previous_);
  }
  TemplateBench(const TemplateBench&) = delete;
  TemplateBench& operator=(const TemplateBench&) = delete;

  void Use(const std::vector<TestTemplate>& templates)
  {
    TemplateList& list = Model().GetTemplateList();
    list.Clear();
    for (const TestTemplate& t : templates)
      EXPECT_EQ(list.LoadTemplate(WriteTemplate(folder_.Path(), t)).GetCode(), 0u) << t.name;
    EXPECT_EQ(list.GetCount(), static_cast<int>(templates.size())) << "a test template did not load";
    Model().SetCurrentTemplateIndex(-1);
  }

  // The templates the program ships, as the wizard's opener loads them.
  void UseBundled()
  {
    TemplateList& list = Model().GetTemplateList();
    list.Clear();
    EXPECT_EQ(list.LoadFolder(std::string(QUILLIX_APP_RESOURCES) + "/Templates", true).GetCode(), 0u);
    Model().SetCurrentTemplateIndex(-1);
  }

  // The loaded template of that name; null when there is none.
  static TemplateDescription* Find(const std::string& name)
  {
    for (int i = 0; i < Model().GetTemplateCount(); ++i)
      if (Model().GetTemplate(i)->GetName() == name)
        return Model().GetTemplate(i);
    return nullptr;
  }
  static int IndexOf(const std::string& name)
  {
    for (int i = 0; i < Model().GetTemplateCount(); ++i)
      if (Model().GetTemplate(i)->GetName() == name)
        return i;
    return -1;
  }

  std::filesystem::path Folder() const { return folder_.Path(); }

  std::vector<std::string> messages;

private:
  test_support::TempFolder folder_{"gallery-templates"};
  MessageBoxHandler previous_;
};

// A parameter's value as text; "(none)" for a name the template lacks.
inline std::string ValueOf(const TemplateDescription* t, const std::string& name)
{
  const TemplateParameter* parameter = t ? t->GetParameter(name) : nullptr;
  return parameter ? parameter->ToText() : "(none)";
}

// --- The wizard ---

// A Wizard97 sheet with the gallery wizard's caption over the pages given,
// in their order. The pages belong to the test and outlive the sheet.
class CGalleryTestWizard : public CPropertySheetEx {
public:
  explicit CGalleryTestWizard(const std::vector<CPropertyPage*>& pages) : CPropertySheetEx(IDS_GALLERY_WIZARD)
  {
    m_psh.dwFlags |= PSH_WIZARD97;
    for (CPropertyPage* page : pages)
      AddPage(page);
  }
};

// Runs the wizard modally with the steps played inside its loop; each step
// may wait (answer false) until what it needs is up. Answers DoModal's
// result. A script that cannot finish fails the test and cancels.
inline INT_PTR RunWizard(CGalleryTestWizard& wizard, std::vector<loop_script::LoopScript::Step> steps)
{
  loop_script::LoopScript script(std::move(steps));
  const INT_PTR answer = wizard.DoModal();
  EXPECT_TRUE(script.Finished()) << "the wizard ended before its script";
  return answer;
}

inline HWND SheetButton(const CPropertySheet& sheet, int id)
{
  return ::GetDlgItem(sheet.GetSafeHwnd(), id);
}

// Whether the button is there for the user: shown and enabled.
inline bool Offered(const CPropertySheet& sheet, int id)
{
  HWND button = SheetButton(sheet, id);
  return button && ::IsWindowVisible(button) && ::IsWindowEnabled(button);
}

// Clicks a wizard button (ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL)
// as a user would; a button not offered is not clicked and the step fails.
inline bool PressButton(const CPropertySheet& sheet, int id)
{
  if (!Offered(sheet, id)) {
    ADD_FAILURE() << "wizard button " << id << " is not offered";
    return false;
  }
  Click(SheetButton(sheet, id));
  return true;
}

// A step that waits until the page of that index is the active one and its
// posted wizard buttons have arrived.
inline loop_script::LoopScript::Step WaitForPage(CPropertySheet& sheet, int index)
{
  return [&sheet, index] {
    if (!sheet.GetSafeHwnd() || sheet.GetActiveIndex() != index)
      return false;
    Pump();
    return true;
  };
}

// A control of the active page.
inline HWND PageControl(const CPropertySheet& sheet, int id)
{
  CPropertyPage* page = sheet.GetActivePage();
  return page ? ::GetDlgItem(page->GetSafeHwnd(), id) : nullptr;
}

// Replaces an edit's whole text as a paste over a full selection does,
// with the edit's own change notice.
inline void ReplaceText(HWND edit, std::string_view text)
{
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  Pump();
  ::SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(std::string(text).c_str()));
  Pump();
}

// A gallery page of the tests' own (dialog 9530 of OptionPagesResources.rc):
// "NumRows" and "NumColumns" in numeric edits over boxes 9531 and 9532,
// "Footer" as text in 9533. It stands in for the pages after the content
// page where a test needs one.
constexpr UINT kNumbersPage = 9530;
constexpr int kRowsBox = 9531;
constexpr int kColumnsBox = 9532;
constexpr int kFooterBox = 9533;

class CNumbersTestPage : public CGeneratePage {
public:
  CNumbersTestPage() : CGeneratePage(kNumbersPage, 0, 0, 0) {}

  void LoadParameters() override
  {
    ++loads;
    LoadNumberParameter(rows, kRowsBox, "NumRows");
    LoadNumberParameter(columns, kColumnsBox, "NumColumns");
    LoadTextParameter(kFooterBox, "Footer");
  }
  void SaveParameters() override
  {
    ++saves;
    SaveNumberParameter(rows, "NumRows");
    SaveNumberParameter(columns, "NumColumns");
    SaveTextParameter(kFooterBox, "Footer");
  }
  BOOL OnSetActive() override
  {
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CGeneratePage::OnSetActive();
  }

  CNumericEdit rows;
  CNumericEdit columns;
  int loads = 0;
  int saves = 0;
};

// The fixture of the gallery page tests: the option pages' start, a
// template list of the test's own.
class GalleryPagesTest : public OptionPagesTest {
protected:
  TemplateBench templates;
};

} // namespace gallery_test
