// A file the program reads that has become a FIFO (a listed photo replaced
// on disk, a style's marker, a list or a template): every reader refuses it
// at once, saying why, and none waits for some other program to write to it.
#include "FtpUploader/FtpDataSink.h"
#include "commands/FileCopy.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "model/ApplicationModel.h"
#include "model/CurrentPreset.h"
#include "model/JobReportText.h"
#include "platform/base/FileUtil.h"
#include "platform/base/MailMessage.h"
#include "platform/win/MessageBox.h"
#include "template/TemplateScriptHost.h"
#include "tests/FifoReader.h"
#include "tests/TempFolder.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"
#include "xml/XmlParser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using test_support::EndsWithoutAWriter;

// The reason a picture reader gave, or its code when it gave none.
std::string PictureOutcome(const std::function<int()>& read)
{
  SetLastFileError(0);
  int code = 0;
  try {
    code = read();
  } catch (const CBException& e) {
    code = static_cast<int>(e.GetCode());
  }
  if (code == kErrFileOpen && GetLastFileError() != 0)
    return DescribeFileError(GetLastFileError());
  return "code " + std::to_string(code);
}

TEST(FifoReaders, EveryReaderRefusesAFifoAtOnceWithItsReason)
{
  model_test::ModelEnvironment environment;
  test_support::TempFolder folder("fifo-readers");
  const std::string fifo = folder.File("b.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ApplicationModel model;

  struct Reader {
    const char* what;
    std::function<std::string()> read;
    std::string outcome;
  };
  const std::string reason = "not a regular file";
  const std::vector<Reader> readers = {
      {"a photo, marker, texture or mask",
       [&] {
         return PictureOutcome([&] {
           Image picture;
           return LoadImageFile(nullptr, fifo, picture, nullptr, false, 0);
         });
       },
       reason},
      {"a thumbnail",
       [&] {
         return PictureOutcome([&] {
           Image picture;
           return LoadImageThumbnail(fifo, picture, 64, 64, nullptr, true, 0xFFFFFF);
         });
       },
       reason},
      {"a style",
       [&] {
         ProcessingStyle style;
         return CurrentPreset::ReadFile(fifo, style) == -1 ? "refused" : "read";
       },
       "refused"},
      {"an image list", [&] { return model.ReadListingFile(fifo).GetCode() == kErrFileOpen ? "refused" : "read"; },
       "refused"},
      {"a template's script",
       [&] {
         TemplateScriptHost host;
         return host.AppendScriptFile(fifo).GetCode() == kErrFileOpen ? "refused" : "read";
       },
       "refused"},
      {"a template's description or a project",
       [&] {
         char* text = nullptr;
         std::size_t size = 0;
         const bool read = vell::ext::xml::LoadTextFile(fifo.c_str(), &text, &size);
         std::free(text);
         return read ? "read" : "refused";
       },
       "refused"},
      {"a mail's picture", [&] { return DescribeFileError(WriteMailFile(folder.File("mail.eml"), "s", "b", {fifo})); },
       reason},
      {"a gallery's original sent",
       [&] {
         ftp::FtpFileSink sink;
         errno = 0;
         return sink.Open(fifo, "rb") ? "read" : DescribeFileError(errno);
       },
       reason},
      {"a picture copied whole",
       [&] {
         SetLastFileError(0);
         const std::uint32_t code = CopyFileCreatingFolder(fifo, folder.File("copy.jpg")).GetCode();
         return code == kErrFileOpen ? DescribeFileError(GetLastFileError()) : "code " + std::to_string(code);
       },
       reason},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.what);
    std::string outcome;
    EXPECT_TRUE(EndsWithoutAWriter(fifo, [&] { outcome = reader.read(); })) << "it waited for a writer";
    EXPECT_EQ(outcome, reader.outcome);
  }
  EXPECT_FALSE(fs::exists(folder.File("mail.eml")));
  EXPECT_FALSE(fs::exists(folder.File("copy.jpg")));
}

// A batch over a photo that became a FIFO after it was listed: the run tells
// it with the reason and writes the photos before and after it.
TEST(FifoReaders, ABatchTellsAPhotoThatBecameAFifoAndWritesTheOthers)
{
  model_test::ModelEnvironment environment;
  test_support::TempFolder pictures("fifo-batch-in");
  test_support::TempFolder output("fifo-batch-out");
  std::vector<std::string> boxes;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return IDOK;
  });
  {
    ApplicationModel model;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      model_test::WriteJpeg(pictures.File(name), 40, 30);
      model.GetImageList().AddFile(pictures.File(name), "", 0);
    }
    const std::string fifo = pictures.File("b.jpg");
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    test_support::FifoWatch watch(fifo);
    model_test::QuietSink sink;
    ASSERT_EQ(model.StartBatchJob(&sink, output.Path().string() + "/", false, true, false).GetCode(), 0u);
    model.GetJobRunner().WaitAll();
    win_test::PumpAll();
    EXPECT_FALSE(watch.Released()) << "the run waited for a writer";
    EXPECT_EQ(DescribeJobReport(model.GetBatchReport()),
              "2 of 3 pictures were written. This one was not:\n\nb.jpg: not a regular file");
    EXPECT_TRUE(fs::is_regular_file(output.File("a.jpg")));
    EXPECT_TRUE(fs::is_regular_file(output.File("c.jpg")));
    EXPECT_FALSE(fs::exists(output.File("b.jpg")));
  }
  win_test::PumpAll();
  SetMessageBoxHandler(previous);
  EXPECT_TRUE(boxes.empty());
}

} // namespace
