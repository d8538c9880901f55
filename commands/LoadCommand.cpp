#include "commands/LoadCommand.h"

#include "commands/CommandParameters.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "platform/base/FileUtil.h"

#include <memory>
#include <new>

namespace {

// Brings a freshly loaded image into a format the later commands take and
// hands it to `current`. Indexed pictures become 24-bit colour; premultiplied
// and indexed-alpha ones become straight 32-bit colour, so that their alpha
// survives. False, with `current` untouched, when that fails.
bool TakeLoadedImage(Image& current, Image& loaded)
{
  std::int32_t target = PixelFormat::None;
  switch (loaded.GetViewFormat()) {
  case PixelFormat::Grey8:
  case PixelFormat::GreyAlpha16:
  case PixelFormat::Bgr24:
  case PixelFormat::Bgra32:
    current.TakeOver(loaded);
    return true;
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
    target = PixelFormat::Bgr24;
    break;
  case PixelFormat::PremultipliedBgra32:
  case PixelFormat::IndexedAlpha16:
    target = PixelFormat::Bgra32;
    break;
  default:
    return false;
  }
  if (loaded.ViewAsFormat(target, kViewReadOnly).GetCode() != 0)
    return false;
  Image converted;
  if (converted.Create(loaded.GetWidth(), loaded.GetHeight(), target, nullptr, nullptr, 0).GetCode() != 0)
    return false;
  if (CopyImagePixels(converted, loaded).GetCode() != 0)
    return false;
  current.TakeOver(converted);
  return true;
}

} // namespace

LoadCommand::LoadCommand()
{
  name_ = "LoadCommand";
  parameters_.SetName(name_);
  LoadCommand::DefineParameters();
  // Every job supplies this command's values, so nothing is read from the
  // settings store.
}

void LoadCommand::DefineParameters()
{
  AddStringParameter(parameters_, kLoadFileName, "LoadFileName");
  // Read by nothing: the file is always loaded whole.
  AddIntegerParameter(parameters_, kDraftLoad, "DraftLoad", 0, 0, 0);
  AddIntegerParameter(parameters_, kLoadWidth, "LoadWidth", 0, 0, 0);
  AddIntegerParameter(parameters_, kLoadHeight, "LoadHeight", 0, 0, 0);
}

int LoadCommand::ReadImageFile(ProgressContext* progress, const std::string& path, Image& target) const
{
  return LoadImageFile(progress, path, target, nullptr, false, 0);
}

int LoadCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters)
    return kBadInput;
  const std::string path = ReadStringParameter(*context->parameters, kLoadFileName);
  if (path.empty())
    return kBadInput;

  if (!context->image)
    context->image = new Image;
  Image& current = *context->image;

  Image loaded;
  int code = 0;
  SetLastFileError(0);
  SetLastImageRefusal(kRefusalNone);
  ClearImageDamage();
  try {
    code = ReadImageFile(context->progress, path, loaded);
  } catch (const CBException& e) {
    // Missing and short files, and some readers' failures, arrive thrown.
    code = static_cast<int>(e.GetCode());
    if (code == 0)
      code = kErrInvalidArgument;
  } catch (const std::bad_alloc&) {
    code = kErrOutOfMemory;
  }
  if (code == kErrCancelled)
    return kCancelled;

  const int width = loaded.GetWidth();
  const int height = loaded.GetHeight();
  // A failed load empties the current image: holders of its pointer, the
  // preview above all, would otherwise go on showing the previous file's
  // picture as if it were this one.
  if (code != 0 || !TakeLoadedImage(current, loaded)) {
    current.Clear();
    context->NoteFailure(true, static_cast<std::uint32_t>(code), code != 0 ? GetLastFileError() : 0,
                         code != 0 ? GetLastImageRefusal() : kRefusalNone);
    return kBadInput;
  }
  // A photo cut short or damaged keeps what could be read, and is told.
  const int damage = GetLastImageDamage();
  context->NoteDamagedRead(damage);
  if (context->lastRead) {
    FileRead& read = *context->lastRead;
    read.path = path;
    read.width = width;
    read.height = height;
    read.damage = damage;
    read.examined = GetFileAttributeData(path.c_str(), &read.attributes);
  }
  return kSucceeded;
}
