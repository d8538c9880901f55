// The naming page as its look picture shows it: the first page of a Wizard97
// sheet with its side picture and an example name. (The marker page's scene
// is one of the options sheet's, OptionPageScenes.h.) Shared by the headless
// look test and the one on an X server.
#pragma once

#include "OptionPagesTestSupport.h"

#include "model/SettingsSets.h"
#include "ui/NamingPage.h"

#include <functional>

namespace marker_naming_scene {

using namespace option_pages_test;

// The naming rules of the look: prefix "web_", numbers from 7, three digits.
inline void SetNamingRules()
{
  ParameterSet& settings = Settings();
  settings.At(AppSetting::NamePrefixSuffixUsage)->SetBool(true, true);
  settings.At(AppSetting::NamePrefixSuffixMode)->SetInt(0);
  settings.At(AppSetting::NamePrefixSuffix)->SetString("web_");
  settings.At(AppSetting::NameAutoincrementUsage)->SetBool(true, true);
  settings.At(AppSetting::NameAutoincrementStart)->SetInt(7);
  settings.At(AppSetting::NamePaddingZeroes)->SetInt(3);
  settings.At(AppSetting::NameIgnoreFilename)->SetBool(false, true);
}

// Runs a wizard whose first page is the naming page; `look` runs once it is
// up, then the wizard ends.
inline void RunNamingWizard(CNamingPage& page, const std::function<void(CPropertySheet&)>& look)
{
  CTestWizard wizard({&page}, look);
  wizard.DoModal();
}

} // namespace marker_naming_scene
