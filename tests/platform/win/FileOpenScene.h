// The file-open dialog of look/file-open.png: a folder of three subfolders
// and twenty pictures under the image filter, two pictures chosen with the
// mouse. The headless look test and the X server test show the same.
#pragma once

#include "FileDialogDriver.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace win_test {

struct FileOpenScene {
  static constexpr const char kFilter[] =
      "All Image Files\0*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.tif;*.tiff;*.gif;\0(*.JPG,*.JPEG) JPEG - JFIF "
      "Compliant\0*.jpg;*.jpeg\0(*.GIF) GIF Files\0*.gif\0(*.BMP) Windows or OS/2 Bitmap\0*.bmp;*.dib\0(*.PNG) "
      "Portable Network Graphics\0*.png\0(*.TIF,*.TIFF) Tagged Image File Format\0*.tif;*.tiff\0All Files\0*.*\0";
  static constexpr const char* kChosen[2] = {"IMG_4102.jpg", "IMG_4105.png"};

  // Fills `folder` with what the dialog shows.
  static void Fill(const std::string& folder)
  {
    for (const char* name : {"Holidays", "Family", "Scans"})
      std::filesystem::create_directories(folder + "/" + name);
    for (int i = 1; i <= 20; ++i)
      std::ofstream(folder + "/IMG_" + std::to_string(4100 + i) + (i % 5 == 0 ? ".png" : ".jpg")) << "x";
    std::ofstream(folder + "/notes.txt") << "x";
  }
  // The first step of the script: the two pictures chosen.
  static void Choose(HWND dialog)
  {
    ClickRow(dialog, kChosen[0]);
    ClickRow(dialog, kChosen[1], {VK_CONTROL});
  }
  // The second step: the folder row shows a fixed name instead of the
  // temporary folder's, so the picture is the same from run to run.
  static void Settle(HWND dialog)
  {
    SetDlgItemText(dialog, win::file_dialog::kFolderEdit, "/home/user/pictures");
    UpdateWindow(dialog);
  }
};

} // namespace win_test
