// The JPEG options dialog's run: one RequestProcessing over a 2-MP photo at
// quality 85 (encode into memory on the run's thread, decode back, show once
// its end has come through the queue), beside the encoder and the decoder
// alone without any callback, so that what the run's thread, its reports
// and the showing add can be read off the pair.
#pragma once

#include "MessagePump.h"
#include "SyntheticPhoto.h"

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Waits.h"
#include "platform/win/MessageQueue.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/JpegOptionsDlg.h"

#include <benchmark/benchmark.h>

namespace views_jpeg {

inline constexpr int kPhotoWidth = 1632;
inline constexpr int kPhotoHeight = 1224;
inline constexpr int kQuality = 85;

inline const Image& Photo()
{
  static const Image photo = [] {
    Image made;
    static_cast<void>(MakeSyntheticPhoto(made, kPhotoWidth, kPhotoHeight).GetCode());
    return made;
  }();
  return photo;
}

inline void BM_JpegOptionsRun(benchmark::State& state)
{
  static_cast<void>(InitImagingLibrary());
  RegisterProgramResources();
  Image source(Photo());
  CJpegOptionsDlg dialog;
  dialog.SetSourceImage(&source);
  dialog.SetQuality(kQuality);
  if (!dialog.Create(IDD_JPEG_OPTIONS)) {
    state.SkipWithError("dialog 113 could not be made");
    return;
  }
  dialog.ShowWindow(SW_SHOW);
  // The first run, started as the dialog was made, is not timed.
  while (dialog.IsProcessing()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    PumpMessages();
  }
  for (auto _ : state) {
    dialog.RequestProcessing();
    while (dialog.IsProcessing()) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
      PumpMessages();
    }
    benchmark::DoNotOptimize(dialog.GetDisplayedImage().HasPixels());
  }
  dialog.DestroyWindow();
}
BENCHMARK(BM_JpegOptionsRun)->Unit(benchmark::kMillisecond);

inline void BM_JpegOptionsFloor(benchmark::State& state)
{
  const Image& source = Photo();
  JpegOptions options;
  options.quality = kQuality;
  for (auto _ : state) {
    MemoryStream stream;
    Image decoded;
    if (WriteJpegStream(nullptr, stream, source, &options).GetCode() != 0 ||
        ReadJpegStream(nullptr, stream, decoded).GetCode() != 0) {
      state.SkipWithError("the round trip failed");
      return;
    }
    benchmark::DoNotOptimize(decoded.HasPixels());
  }
}
BENCHMARK(BM_JpegOptionsFloor)->Unit(benchmark::kMillisecond);

} // namespace views_jpeg
