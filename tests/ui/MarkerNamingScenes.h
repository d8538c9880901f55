// The marker page and the naming page as the look pictures show them: the
// marker page the active tab of the options sheet in the test dialog, with
// placement 8 checked and a marker path shown; the naming page as the first
// page of a Wizard97 sheet with its side picture and an example name. Shared
// by the headless look test and the one on an X server.
#pragma once

#include "OptionPagesTestSupport.h"

#include "commands/MarkerCommand.h"
#include "model/SettingsSets.h"
#include "ui/MarkerPage.h"
#include "ui/NamingPage.h"

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace marker_naming_scene {

using namespace option_pages_test;

// The marker file the look shows, inside the program folder.
inline std::string MarkerFile()
{
  return Environment().ProgramFolder() + "/Textures/watermark.png";
}

// The options dialog at (40, 40) with the marker page up: marker on, the
// bottom-right cell, offsets, opacity and scale of a typical watermark.
inline std::unique_ptr<COptionsTestDialog> ShowMarkerPage()
{
  model_test::WritePng(MarkerFile(), 48, 24, true);
  ParameterSet& marker = SetOf("MarkerCommand");
  marker.At(MarkerCommand::kEnableMarker)->SetBool(true, true);
  marker.At(MarkerCommand::kMarkerPlacement)->SetInt(8);
  marker.At(MarkerCommand::kMarkerHorizontalOffset)->SetInt(12);
  marker.At(MarkerCommand::kMarkerVerticalOffset)->SetInt(10);
  marker.At(MarkerCommand::kMarkerOpacity)->SetInt(60);
  marker.At(MarkerCommand::kMarkerSize)->SetInt(80);
  marker.At(MarkerCommand::kMarkerFilePath)->SetString("{APP_PATH}/Textures/watermark.png");
  std::vector<std::unique_ptr<CPropertyPage>> pages;
  pages.push_back(std::make_unique<CMarkerPage>());
  return ShowOptionsDialog(std::move(pages));
}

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
