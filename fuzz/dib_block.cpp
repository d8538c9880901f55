// Packed bitmap blocks come from outside the program (bitmap resources,
// clipboard-style imports), so attaching one must never read past the block,
// whatever its header claims. The input is the block itself.
#include "imaging/core/Image.h"

#include <cstdint>
#include <cstring>

namespace {
// Reads every row of the image as it is seen, then through a Bgra32 view and a
// channel view where the storage allows them.
void TouchRows(Image& image)
{
  volatile std::uint8_t sink = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, -1).IsNot(0))
      return;
    int bytes = (image.GetBitsPerPixel() * image.GetWidth() + 7) / 8;
    for (int i = 0; i < bytes; ++i)
      sink = sink ^ row[i];
    row[0] = row[0]; // writes back through the view on unlock
    image.UnlockRow(y);
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block)
    return 0;
  if (size) {
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
  }
  Image image;
  if (image.AttachDib(SharedGlobalHandle(block), WholeRect, 0, 0, -1).IsNot(0))
    return 0;
  TouchRows(image);
  if (image.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly).Is(0))
    TouchRows(image);
  image.ViewAsFormat(-1, kViewReadWrite).GetCode();
  for (ChannelSelector s = 0; s <= 7; ++s) {
    if (image.SelectChannel(s, kViewReadWrite).Is(0))
      TouchRows(image);
    image.ViewChannel(kNoChannelView, kViewReadWrite).GetCode();
  }
  return 0;
}
