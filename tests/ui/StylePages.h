// The style pages of the main dialog's options sheet, in its tab order,
// each wrapped so that a test can count its refreshes.
#pragma once

#include "OptionPagesTestSupport.h"

#include "ui/BackgroundPage.h"
#include "ui/FramePage.h"
#include "ui/MarkerPage.h"
#include "ui/MaskPage.h"
#include "ui/ResizePage.h"
#include "ui/ShadowPage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace option_pages_test {

// A page that counts how often it is told to refresh.
template <class Page> class Counted : public Page {
public:
  int OnStyleChanged() override
  {
    ++refreshes;
    return Page::OnStyleChanged();
  }
  // The count so far, then zero.
  int Take() { return std::exchange(refreshes, 0); }

  int refreshes = 0;
};

// The six style pages in the main dialog's order: resize, frame, mask,
// shadow, marker, background. Their tabs take two rows.
inline std::vector<std::unique_ptr<CPropertyPage>> MakeStylePages()
{
  std::vector<std::unique_ptr<CPropertyPage>> pages;
  pages.push_back(std::make_unique<Counted<CResizePage>>());
  pages.push_back(std::make_unique<Counted<CFramePage>>());
  pages.push_back(std::make_unique<Counted<CMaskPage>>());
  pages.push_back(std::make_unique<Counted<CShadowPage>>());
  pages.push_back(std::make_unique<Counted<CMarkerPage>>());
  pages.push_back(std::make_unique<Counted<CBackgroundPage>>());
  return pages;
}

// The index of a page class in a dialog's sheet, -1 when absent.
template <class Page> int IndexOf(COptionsTestDialog& dialog)
{
  for (int i = 0; i < dialog.sheet.GetPageCount(); ++i)
    if (dynamic_cast<Page*>(dialog.sheet.GetPage(i)))
      return i;
  return -1;
}

// Every parameter of every set of the style, by "Set.Parameter".
inline std::map<std::string, std::string> StyleValues()
{
  std::map<std::string, std::string> values;
  for (const auto& [name, set] : Model().GetStyle().GetSets())
    for (const std::string& entry : ValuesOf(set)) {
      const auto equals = entry.find('=');
      values[name + "." + entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  return values;
}

// The "Set.Parameter" names whose values differ.
inline std::vector<std::string> ChangedNames(const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after)
{
  std::vector<std::string> changed;
  for (const auto& [name, value] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != value)
      changed.push_back(name);
  }
  return changed;
}

} // namespace option_pages_test
