// What the batch wizard's tests share: photos made in code, a photo that
// holds a run up (its reader waits until the test lets it go on), the
// message boxes answered and recorded, the wizard's buttons read, and the
// wizard opened as "Go!" opens it.
#pragma once

#include "BatchWizardScenes.h"

#include "../TempFolder.h"
#include "../platform/afx/LoopScript.h"
#include "ReadGate.h"

#include "commands/JobRunner.h"
#include "platform/base/FileUtil.h"
#include "platform/win/MessageBox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace batch_wizard_test {

using namespace batch_wizard_scene;
namespace fs = std::filesystem;

inline const std::string kCreateQuestion = "Directory does not exist.\nWould you like to create it ?";
inline const std::string kNothingToProcess = "You have selected \"Leave Existing\" files option.\nAll the files with "
                                             "names from list already exist, have nothing to process.";
inline const std::string kDuplicateNames =
    "Some files in list have identical names.\nDuplicate names wil be supplied with numeric suffix.";

inline std::string ReadBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A complete JPEG file starts with SOI and ends with EOI.
inline bool IsCompleteJpeg(const fs::path& path)
{
  const std::string bytes = ReadBytes(path);
  return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
         static_cast<unsigned char>(bytes[bytes.size() - 1]) == 0xD9;
}

// The names in a folder, sorted.
inline std::vector<std::string> NamesIn(const fs::path& folder)
{
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Gate = test_support::ReadGate;

// The wizard's buttons as the user sees them.
struct Buttons {
  bool back = false;
  // Finish in the place of Next.
  bool finish = false;
  bool forward = false;
  bool cancel = false;
  bool operator==(const Buttons&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Buttons& b)
{
  return out << "{back " << b.back << ", " << (b.finish ? "Finish " : "Next ") << b.forward << ", cancel " << b.cancel
             << "}";
}

inline Buttons ReadButtons(HWND sheet)
{
  HWND finish = ::GetDlgItem(sheet, ID_WIZFINISH);
  HWND next = ::GetDlgItem(sheet, ID_WIZNEXT);
  Buttons b;
  b.back = ::IsWindowEnabled(::GetDlgItem(sheet, ID_WIZBACK)) != FALSE;
  b.finish = ::IsWindowVisible(finish) != FALSE;
  b.forward = ::IsWindowEnabled(b.finish ? finish : next) != FALSE;
  b.cancel = ::IsWindowEnabled(::GetDlgItem(sheet, IDCANCEL)) != FALSE;
  return b;
}

// The fixture: the model at its defaults with an empty list, a main window
// stand-in, message boxes recorded and answered (Yes to a question, OK to
// the rest), and folders for photos and output.
class BatchWizardTest : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    Model().GetImageList().RemoveAll();
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      messages.push_back(request.text);
      if ((request.type & 0xF) == MB_YESNO || (request.type & 0xF) == MB_YESNOCANCEL)
        return questionAnswer;
      return IDOK;
    });
  }
  void TearDown() override
  {
    for (Gate* gate : gates_)
      gate->Open();
    Model().GetJobRunner().Stop();
    Pump();
    Model().GetImageList().RemoveAll();
    SetMessageBoxHandler(previous_);
    OptionPagesTest::TearDown();
  }

  fs::path Photos() const { return photos_.Path(); }
  fs::path Output() const { return output_.Path(); }

  // A JPEG photo at `relative` under the photo folder, added to the list.
  std::string AddJpeg(const std::string& relative, int width, int height)
  {
    const fs::path path = Photos() / relative;
    fs::create_directories(path.parent_path());
    model_test::WriteJpeg(path.string(), width, height);
    Model().GetImageList().AddFile(path.string(), "", 0);
    return path.string();
  }
  std::string AddBroken(const std::string& relative)
  {
    const fs::path path = Photos() / relative;
    fs::create_directories(path.parent_path());
    model_test::WriteText(path.string(), "not a picture at all");
    Model().GetImageList().AddFile(path.string(), "", 0);
    return path.string();
  }
  Gate& AddGate(const std::string& name)
  {
    auto gate = std::make_unique<Gate>(Photos() / name);
    // Counted as read by the loader, so that only the job reads it.
    ImageCollection& list = Model().GetImageList();
    if (ImageItem* item = list.AddFile(gate->Path().string(), "", 0)) {
      list.Lock();
      item->loaded = true;
      list.Unlock();
    }
    gates_.push_back(gate.get());
    ownedGates_.push_back(std::move(gate));
    return *ownedGates_.back();
  }

  std::vector<std::string> messages;
  int questionAnswer = IDYES;
  FakeMainWindow mainWindow;

private:
  test_support::TempFolder photos_{"batch-photos"};
  test_support::TempFolder output_{"batch-output"};
  std::vector<Gate*> gates_;
  std::vector<std::unique_ptr<Gate>> ownedGates_;
  MessageBoxHandler previous_;
};

// Conditions and input for the steps of a LoopScript over the wizard.
inline bool Showing(CBatchWizardSheet& sheet, CPropertyPage& page)
{
  return sheet.m_hWnd && sheet.GetActivePage() == &page && page.m_hWnd && ::IsWindowVisible(page.m_hWnd);
}

inline HWND Item(CWnd& page, int id)
{
  return ::GetDlgItem(page.m_hWnd, id);
}

// Replaces the edit's text by typing, as a user would.
inline void TypeFolder(CWnd& page, const std::string& folder)
{
  HWND edit = Item(page, IDC_OUTPUT_FOLDER);
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  loop_script::Type(folder);
}

} // namespace batch_wizard_test
