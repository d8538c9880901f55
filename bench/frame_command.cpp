// The frame command on a 12-megapixel picture: a styled frame with a texture
// (opacity 50, turned 30 degrees, scale 150) and a bevel frame with roundness
// 20, and, for the shares, the mask builders and the lighting alone at the
// same sizes. The texture is painted only when the drawing canvas is part of
// the build; without it the styled frame keeps its plain band.
#include "SyntheticPhoto.h"
#include "commands/FrameCommand.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/Image.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/BevelLighting.h"
#include "imaging/pixel/FrameEffect.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LibraryTables.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The whole command is timed first, then its mask building and lighting separately, with the same
// picture size, band and roundness so that the times can be set against each other. The inputs are
// a photo and a texture file, each made once on first use and shared from then on. Every benchmark
// prepares its images and parameters before its loop, and the loops that change a picture start
// each pass from a new Image.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kBand = 40;

const Image& Photo()
{
  static const Image photo = [] {
    // The library is initialised here, ahead of the first image, so a benchmark that begins with
    // Photo() needs no setup of its own.
    InitImagingLibrary();
    Image image;
    MakeSyntheticPhoto(image, kWidth, kHeight).GetCode();
    return image;
  }();
  return photo;
}

std::string TexturePath()
{
  // The command takes its texture by file name, so the picture has to exist as a PNG on disk. The
  // first call writes it while the parameters are being filled in, before timing starts.
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "quillix-bench-texture.png").string();
    Image texture;
    MakeSyntheticPhoto(texture, 128, 128).GetCode();
    SavePngFile(nullptr, file.c_str(), texture, false).GetCode();
    return file;
  }();
  return path;
}

void BM_FrameCommand(benchmark::State& state, int mode)
{
  FrameCommand command;
  // One set serves all passes. The context only receives its address, so it has to outlive the
  // loop.
  ParameterSet set = command.GetParameters();
  set.GetParameter(FrameCommand::kMode)->SetInt(mode);
  set.GetParameter(FrameCommand::kWidth)->SetInt(kBand);
  if (mode == FrameCommand::kModeStyled) {
    set.GetParameter(FrameCommand::kTextureName)->SetString(TexturePath());
    set.GetParameter(FrameCommand::kTextureOpacity)->SetInt(50);
    set.GetParameter(FrameCommand::kTextureAngle)->SetInt(30);
    set.GetParameter(FrameCommand::kTextureScale)->SetInt(150);
  } else {
    set.GetParameter(FrameCommand::kRoundness)->SetInt(20);
  }
  for (auto _ : state) {
    // Made anew inside the loop so that a pass does not frame the result of the one before; its
    // cost is part of the measured time.
    Image picture(Photo());
    ProcessingContext context;
    context.image = &picture;
    context.parameters = &set;
    if (command.Execute(&context) != 0)
      state.SkipWithError("frame failed");
    benchmark::DoNotOptimize(picture.GetWidth());
  }
}
BENCHMARK_CAPTURE(BM_FrameCommand, styled_texture, FrameCommand::kModeStyled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameCommand, bevel_round20, FrameCommand::kModeBevel)->Unit(benchmark::kMillisecond);

// The styled frame's masks at its canvas size.
void BM_StyledFrameMasks(benchmark::State& state)
{
  // The band is added on both sides: 4000 + 2 * 40 = 4080 by 3000 + 2 * 40 = 3080. The bevel masks
  // below keep the picture's own 4000 by 3000.
  const int w = kWidth + 2 * kBand;
  const int h = kHeight + 2 * kBand;
  Image coverage, height, outline;
  coverage.CreateGrey8(w, h, nullptr).GetCode();
  height.CreateGrey8(w, h, nullptr).GetCode();
  outline.CreateGrey8(w, h, nullptr).GetCode();
  for (auto _ : state)
    BuildStyledFrameMasks(nullptr, coverage, height, outline, kBand, 0).GetCode();
}
BENCHMARK(BM_StyledFrameMasks)->Unit(benchmark::kMillisecond);

void BM_BevelFrameMasks(benchmark::State& state)
{
  // Allocated once and written again by each pass, so only the building is timed. Band 40 and
  // roundness 20 match the bevel case of BM_FrameCommand.
  Image shape, height, spare;
  shape.CreateGrey8(kWidth, kHeight, nullptr).GetCode();
  height.CreateGrey8(kWidth, kHeight, nullptr).GetCode();
  spare.CreateGrey8(kWidth, kHeight, nullptr).GetCode();
  for (auto _ : state)
    BuildBevelFrameMasks(nullptr, shape, height, spare, kBand, 20).GetCode();
}
BENCHMARK(BM_BevelFrameMasks)->Unit(benchmark::kMillisecond);

// The bevel frame's lighting of the whole Bgra32 picture.
void BM_FrameLighting(benchmark::State& state)
{
  Image source;
  source.CreateBgra32(kWidth, kHeight, nullptr).GetCode();
  Image photo(Photo());
  // Brings the photo into the Bgra32 image that the lighting reads, once and outside the timing.
  CopyImageRect(source, nullptr, photo, nullptr);
  Image heightMap, shape, spare, height;
  heightMap.CreateGrey8(kWidth + 2, kHeight + 2, nullptr).GetCode();
  // height is a window onto the inside of heightMap, from (1, 1) up to (4001, 3001), which is
  // exactly 4000 by 3000. The mask builder writes through it, and ApplyBevel then gets the larger
  // map with a margin of one pixel on each side. The sharing must be set up before the masks are
  // built, or the heights would not land in heightMap.
  height.ShareRect(heightMap, 1, 1, kWidth + 1, kHeight + 1, true).GetCode();
  shape.CreateGrey8(kWidth, kHeight, nullptr).GetCode();
  spare.CreateGrey8(kWidth, kHeight, nullptr).GetCode();
  BuildBevelFrameMasks(nullptr, shape, height, spare, kBand, 20).GetCode();
  BevelParams params;
  params.azimuth = 315;
  params.elevation = 45;
  params.intensity = 25;
  params.gloss = 60;
  params.strength = 0.2;
  for (auto _ : state) {
    Image result;
    // Starts from the unlit source each time, so lighting never builds up over passes; this copy
    // is timed along with ApplyBevel.
    result.CopyFrom(source).GetCode();
    ApplyBevel(nullptr, params, source, heightMap, &shape, result, 0, nullptr).GetCode();
  }
}
BENCHMARK(BM_FrameLighting)->Unit(benchmark::kMillisecond);

} // namespace
