// The frame: sizes and placement of each mode on each picture format, the
// lighting parameters, the texture's hand-over to the painter, masks from the
// program folder, inside and outside the band, and cancellation.
#include "commands/FrameCommand.h"

#include "commands/JobReport.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/Color.h"
#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/InjectedFileFaults.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FakeModelServices.h"
#include "tests/commands/FileCommandsTestSupport.h"
#include "tests/imaging/DamagedPictureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using commands_test::FakeModelServices;
using commands_test::RunCommandOn;
using commands_test::SettingsStore;
using file_commands_test::CancellingProgress;
using file_commands_test::TempFolder;

// Every pixel differs from its neighbours; with alpha, opaque everywhere.
Image Picture(std::int32_t format, int width, int height)
{
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.PixelAddress(y, x, 1);
      for (int c = 0; c < bytes; ++c)
        p[c] = static_cast<std::uint8_t>(x * 29 + y * 13 + c * 71 + 1);
      if (PixelFormat::HasAlpha(format))
        p[bytes - 1] = 255;
    }
  return image;
}

// B, G, R of a picture pixel as the frame sees it (grey spread to colour).
std::uint32_t ColourOf(Image& image, int x, int y)
{
  const std::uint8_t* p = image.PixelAddress(y, x, 1);
  const std::int32_t format = image.GetViewFormat();
  if (format == PixelFormat::Grey8 || format == PixelFormat::GreyAlpha16)
    return p[0] * 0x010101u;
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

int AlphaOf(Image& image, int x, int y)
{
  return image.PixelAddress(y, x, 1)[3];
}

// A Grey8 mask file of 10 x 10: 0 in the first `clearColumns` columns, 255
// in the rest.
std::string WriteHalfMask(const std::string& path, int clearColumns = 5)
{
  Image mask;
  EXPECT_EQ(mask.CreateGrey8(10, 10, nullptr).GetCode(), 0u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      *mask.PixelAddress(y, x, 1) = static_cast<std::uint8_t>(x < clearColumns ? 0 : 255);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_EQ(SavePngFile(nullptr, path.c_str(), mask, false).GetCode(), 0u);
  return path;
}

struct PainterCall {
  int calls = 0;
  int opacity = -1;
  Matrix3 matrix{};
  int textureWidth = 0;
};
PainterCall gPainterCall;

int RecordingPainter(Image& target, Image& texture, const AffineMatrix* transform, int opacity)
{
  ++gPainterCall.calls;
  gPainterCall.opacity = opacity;
  gPainterCall.matrix = *transform->GetMatrix();
  gPainterCall.textureWidth = texture.GetWidth();
  // Something the result shows: the band turns pure blue before lighting.
  const Color blue(0, 0, 255, 255);
  target.Fill(&blue);
  return 0;
}

class FrameCommandTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    gPainterCall = PainterCall{};
    previousPainter_ = FrameCommand::SetTexturePainter(&RecordingPainter);
  }
  void TearDown() override { FrameCommand::SetTexturePainter(previousPainter_); }

  ParameterSet Set(int mode)
  {
    ParameterSet set = command_.GetParameters();
    set.GetParameter(FrameCommand::kMode)->SetInt(mode);
    return set;
  }
  static void SetString(ParameterSet& set, int index, const std::string& value)
  {
    set.GetParameter(index)->SetString(value);
  }
  static void SetInt(ParameterSet& set, int index, int value) { set.GetParameter(index)->SetInt(value); }
  static void SetBool(ParameterSet& set, int index, bool value) { set.GetParameter(index)->SetBool(value, true); }

  SettingsStore store_;
  TempFolder folder_;
  FakeModelServices model_{folder_.Path().string()};
  FrameCommand command_;
  FrameCommand::TexturePainter previousPainter_ = nullptr;
};

TEST_F(FrameCommandTest, EachModeOnEachFormatGivesBgra32OfItsSize)
{
  const std::string mask = WriteHalfMask(folder_.File("Masks/half.png"));
  for (const std::int32_t format :
       {PixelFormat::Grey8, PixelFormat::GreyAlpha16, PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    SCOPED_TRACE(format);
    Image original = Picture(format, 100, 80);

    // Styled frame: the picture sits at (10, 10) of a canvas 20 larger.
    Image styled = Picture(format, 100, 80);
    ParameterSet set = Set(FrameCommand::kModeStyled);
    ASSERT_EQ(RunCommandOn(command_, styled, set), 0);
    ASSERT_EQ(styled.GetViewFormat(), PixelFormat::Bgra32);
    EXPECT_EQ(styled.GetWidth(), 120);
    EXPECT_EQ(styled.GetHeight(), 100);
    for (const auto& [x, y] : {std::pair{20, 20}, std::pair{50, 40}, std::pair{79, 59}}) {
      EXPECT_EQ(ColourOf(styled, x + 10, y + 10), ColourOf(original, x, y)) << x << "," << y;
      EXPECT_EQ(AlphaOf(styled, x + 10, y + 10), 255);
    }
    EXPECT_EQ(AlphaOf(styled, 5, 50), 255); // the band

    // Bevel frame: the size stays, the picture stays opaque, the border is
    // lit.
    Image bevelled = Picture(format, 100, 80);
    set = Set(FrameCommand::kModeBevel);
    ASSERT_EQ(RunCommandOn(command_, bevelled, set), 0);
    ASSERT_EQ(bevelled.GetViewFormat(), PixelFormat::Bgra32);
    EXPECT_EQ(bevelled.GetWidth(), 100);
    EXPECT_EQ(bevelled.GetHeight(), 80);
    EXPECT_EQ(AlphaOf(bevelled, 50, 40), 255);
    EXPECT_NE(ColourOf(bevelled, 1, 40), ColourOf(original, 1, 40)); // lit

    // Mode 0 with a mask: only the alpha changes.
    Image masked = Picture(format, 100, 80);
    set = Set(FrameCommand::kModeNone);
    SetBool(set, FrameCommand::kEnableMask, true);
    SetString(set, FrameCommand::kMaskPathName, mask);
    ASSERT_EQ(RunCommandOn(command_, masked, set), 0);
    EXPECT_EQ(masked.GetWidth(), 100);
    EXPECT_EQ(masked.GetHeight(), 80);
    EXPECT_TRUE(PixelFormat::HasAlpha(masked.GetViewFormat()));
    const int alphaByte = masked.GetBitsPerPixel() / 8 - 1;
    EXPECT_EQ(masked.PixelAddress(40, 10, 1)[alphaByte], 0);
    EXPECT_EQ(masked.PixelAddress(40, 90, 1)[alphaByte], 255);
    EXPECT_EQ(masked.PixelAddress(40, 90, 1)[0], original.PixelAddress(40, 90, 1)[0]);
  }
}

TEST_F(FrameCommandTest, RoundnessMakesTheBevelFramesCornersTransparent)
{
  for (const int roundness : {0, 40}) {
    Image picture = Picture(PixelFormat::Bgr24, 100, 80);
    ParameterSet set = Set(FrameCommand::kModeBevel);
    SetInt(set, FrameCommand::kRoundness, roundness);
    ASSERT_EQ(RunCommandOn(command_, picture, set), 0);
    if (roundness == 0)
      EXPECT_GT(AlphaOf(picture, 0, 0), 0);
    else
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{99, 0}, std::pair{0, 79}, std::pair{99, 79}})
        EXPECT_EQ(AlphaOf(picture, x, y), 0) << x << "," << y;
    EXPECT_EQ(AlphaOf(picture, 50, 40), 255);
  }
}

TEST_F(FrameCommandTest, BevelParametersFollowTheSettings)
{
  struct Case {
    int lightAngle;
    int thickness;
    int azimuth;
    double strength;
  };
  for (const Case& c : {Case{45, 20, 315, 0.2}, Case{0, 100, 360, 1.0}, Case{359, 1, 1, 0.01}}) {
    ParameterSet set = Set(FrameCommand::kModeStyled);
    SetInt(set, FrameCommand::kLightAngle, c.lightAngle);
    SetInt(set, FrameCommand::kFrameThickness, c.thickness);
    SetInt(set, FrameCommand::kLightAltitude, 30);
    for (const int mode : {FrameCommand::kModeStyled, FrameCommand::kModeBevel}) {
      const BevelParams params = FrameCommand::MakeBevelParams(set, mode);
      EXPECT_EQ(params.azimuth, c.azimuth);
      EXPECT_DOUBLE_EQ(params.strength, c.strength);
      EXPECT_EQ(params.elevation, 30);
      EXPECT_EQ(params.intensity, 25);
      EXPECT_EQ(params.brightness, 0);
      EXPECT_EQ(params.gloss, mode == FrameCommand::kModeStyled ? 100 : 60);
      EXPECT_EQ(params.highlightColor, 0xFFFFFFu);
      EXPECT_EQ(params.size, 20);
    }
  }
}

TEST_F(FrameCommandTest, TextureIsHandedToThePainterWithItsTransformAndOpacity)
{
  Image texture = Picture(PixelFormat::Bgr24, 16, 16);
  const std::string path = folder_.File("Textures/wood.png");
  std::filesystem::create_directories(folder_.File("Textures"));
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), texture, false).GetCode(), 0u);

  Image picture = Picture(PixelFormat::Bgr24, 100, 80);
  ParameterSet set = Set(FrameCommand::kModeStyled);
  SetString(set, FrameCommand::kTextureName, "{APP_PATH}\\Textures\\wood.png");
  SetInt(set, FrameCommand::kTextureOpacity, 50);
  SetInt(set, FrameCommand::kTextureAngle, 30);
  SetInt(set, FrameCommand::kTextureScale, 150);
  SetInt(set, FrameCommand::kTextureOffsetX, 7);
  SetInt(set, FrameCommand::kTextureOffsetY, -3);
  ASSERT_EQ(RunCommandOn(command_, picture, set), 0);
  EXPECT_EQ(gPainterCall.calls, 1);
  EXPECT_EQ(gPainterCall.opacity, 127);
  EXPECT_EQ(gPainterCall.textureWidth, 16);
  AffineMatrix expected;
  expected.Rotate(30);
  expected.Scale(1.5, 1.5);
  expected.Translate(7, -3);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(gPainterCall.matrix.m[i], expected.GetMatrix()->m[i], 1e-12) << i;
  // The painted band shows through the lighting: blue outweighs red.
  const std::uint8_t* band = picture.PixelAddress(50, 5, 1);
  EXPECT_GT(band[0], band[2]);
}

// Fills the band with one colour, as the built-in painter must do with a
// texture of that colour.
int FlatPainter(Image& target, Image&, const AffineMatrix*, int)
{
  const Color flat(220, 140, 30, 255);
  target.Fill(&flat);
  return 0;
}

TEST_F(FrameCommandTest, BuiltInPainterTilesTheTextureOverTheBand)
{
  // The painter this build installs paints through the drawing canvas.
  ASSERT_NE(previousPainter_, nullptr);
  Image texture;
  const Color flat(220, 140, 30, 255);
  ASSERT_EQ(texture.CreateBgr24(16, 16, &flat).GetCode(), 0u);
  const std::string path = folder_.File("Textures/flat.png");
  std::filesystem::create_directories(folder_.File("Textures"));
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), texture, false).GetCode(), 0u);

  ParameterSet set = Set(FrameCommand::kModeStyled);
  SetString(set, FrameCommand::kTextureName, "{APP_PATH}\\Textures\\flat.png");
  SetInt(set, FrameCommand::kTextureAngle, 30);
  SetInt(set, FrameCommand::kTextureScale, 150);
  Image painted = Picture(PixelFormat::Bgr24, 100, 80);
  FrameCommand::SetTexturePainter(previousPainter_);
  ASSERT_EQ(RunCommandOn(command_, painted, set), 0);
  Image expected = Picture(PixelFormat::Bgr24, 100, 80);
  FrameCommand::SetTexturePainter(&FlatPainter);
  ASSERT_EQ(RunCommandOn(command_, expected, set), 0);

  // A one-colour texture, rotated and scaled, covers the band with exactly
  // its colour: the lit frames are the same to the byte.
  ASSERT_EQ(painted.GetWidth(), expected.GetWidth());
  ASSERT_EQ(painted.GetHeight(), expected.GetHeight());
  const int rowBytes = painted.GetWidth() * painted.GetBitsPerPixel() / 8;
  for (int y = 0; y < painted.GetHeight(); ++y)
    ASSERT_EQ(std::memcmp(painted.PixelAddress(y, 0, 1), expected.PixelAddress(y, 0, 1), rowBytes), 0) << y;
  // And the band does show the texture's colour through the lighting.
  const std::uint8_t* band = painted.PixelAddress(50, 5, 1);
  EXPECT_GT(band[2], band[0]);
}

TEST_F(FrameCommandTest, MissingTextureGivesThePlainColourBand)
{
  Image plain = Picture(PixelFormat::Bgr24, 60, 40);
  ParameterSet set = Set(FrameCommand::kModeStyled);
  set.GetParameter(FrameCommand::kFrameColor)->SetColor(RGB(200, 30, 60), true);
  ASSERT_EQ(RunCommandOn(command_, plain, set), 0);

  Image missing = Picture(PixelFormat::Bgr24, 60, 40);
  SetString(set, FrameCommand::kTextureName, folder_.File("none.png"));
  ASSERT_EQ(RunCommandOn(command_, missing, set), 0);
  EXPECT_EQ(gPainterCall.calls, 0);
  ASSERT_EQ(missing.GetWidth(), plain.GetWidth());
  for (int y = 0; y < plain.GetHeight(); ++y)
    ASSERT_EQ(std::memcmp(missing.PixelAddress(y, 0, 80), plain.PixelAddress(y, 0, 80), 80 * 4), 0) << y;
}

TEST_F(FrameCommandTest, MaskFromTheProgramFolderIsStretchedToThePicture)
{
  WriteHalfMask(folder_.File("Masks/half.png"));
  Image picture = Picture(PixelFormat::Bgr24, 100, 80);
  ParameterSet set = Set(FrameCommand::kModeNone);
  SetBool(set, FrameCommand::kEnableMask, true);
  SetBool(set, FrameCommand::kStretch, false);
  SetString(set, FrameCommand::kMaskPathName, "{APP_PATH}\\Masks\\half.png");
  EXPECT_TRUE(command_.IsActive(&set));
  ASSERT_EQ(RunCommandOn(command_, picture, set), 0);
  ASSERT_EQ(picture.GetViewFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(AlphaOf(picture, 20, 40), 0);
  EXPECT_EQ(AlphaOf(picture, 80, 40), 255);
}

TEST_F(FrameCommandTest, EnabledMaskWithoutPathIsNoMask)
{
  ParameterSet set = Set(FrameCommand::kModeNone);
  SetBool(set, FrameCommand::kEnableMask, true);
  EXPECT_FALSE(command_.IsActive(&set));
  Image none = Picture(PixelFormat::Bgr24, 40, 30);
  ASSERT_EQ(RunCommandOn(command_, none, set), 0);
  EXPECT_EQ(none.GetViewFormat(), PixelFormat::Bgr24);

  for (const int mode : {FrameCommand::kModeStyled, FrameCommand::kModeBevel}) {
    ParameterSet with = Set(mode);
    SetBool(with, FrameCommand::kEnableMask, true);
    EXPECT_TRUE(command_.IsActive(&with));
    ParameterSet without = Set(mode);
    Image a = Picture(PixelFormat::Bgr24, 40, 30);
    Image b = Picture(PixelFormat::Bgr24, 40, 30);
    ASSERT_EQ(RunCommandOn(command_, a, with), 0);
    ASSERT_EQ(RunCommandOn(command_, b, without), 0);
    for (int y = 0; y < a.GetHeight(); ++y)
      ASSERT_EQ(std::memcmp(a.PixelAddress(y, 0, a.GetWidth()), b.PixelAddress(y, 0, b.GetWidth()),
                            static_cast<std::size_t>(a.GetWidth()) * 4),
                0);
  }
}

TEST_F(FrameCommandTest, MaskOutsideTheFrameShapesTheWholeFramedImage)
{
  // Clear in the first fifth: stretched to the canvas the soft edge lies
  // between 13 and 28; stretched to the picture it would end near 10 + 25.
  const std::string mask = WriteHalfMask(folder_.File("fifth.png"), 2);
  Image picture = Picture(PixelFormat::Bgr24, 100, 80);
  ParameterSet set = Set(FrameCommand::kModeStyled);
  SetBool(set, FrameCommand::kEnableMask, true);
  SetString(set, FrameCommand::kMaskPathName, mask);
  SetInt(set, FrameCommand::kMaskPosition, 1);
  ASSERT_EQ(RunCommandOn(command_, picture, set), 0);
  ASSERT_EQ(picture.GetWidth(), 120);
  EXPECT_EQ(AlphaOf(picture, 5, 50), 0);
  EXPECT_EQ(AlphaOf(picture, 13, 50), 0);
  EXPECT_EQ(AlphaOf(picture, 28, 50), 255);
  EXPECT_EQ(AlphaOf(picture, 100, 50), 255);

  // The mask also flattens the band's relief where it is clear: lit without
  // relief, the band's left part is one flat colour from top to bottom.
  Image unmasked = Picture(PixelFormat::Bgr24, 100, 80);
  SetBool(set, FrameCommand::kEnableMask, false);
  ASSERT_EQ(RunCommandOn(command_, unmasked, set), 0);
  EXPECT_NE(ColourOf(unmasked, 2, 50), ColourOf(unmasked, 8, 50));
  EXPECT_EQ(ColourOf(picture, 2, 50), ColourOf(picture, 8, 50));

  SetBool(set, FrameCommand::kEnableMask, true);

  // Inside the frame the masked-out part of the picture turns white and the
  // band stays whole.
  Image inside = Picture(PixelFormat::Bgr24, 100, 80);
  SetInt(set, FrameCommand::kMaskPosition, 0);
  ASSERT_EQ(RunCommandOn(command_, inside, set), 0);
  EXPECT_EQ(ColourOf(inside, 12, 50), 0xFFFFFFu);
  EXPECT_EQ(AlphaOf(inside, 12, 50), 255);
  EXPECT_EQ(AlphaOf(inside, 5, 50), 255);
}

TEST_F(FrameCommandTest, CancelWhileTheMaskLoadsKeepsTheImage)
{
  const std::string mask = WriteHalfMask(folder_.File("half.png"));
  for (const int mode : {FrameCommand::kModeNone, FrameCommand::kModeStyled, FrameCommand::kModeBevel}) {
    Image picture = Picture(PixelFormat::Bgr24, 40, 30);
    const std::uint8_t* pixels = picture.PixelAddress(0, 0, 1);
    ParameterSet set = Set(mode);
    SetBool(set, FrameCommand::kEnableMask, true);
    SetString(set, FrameCommand::kMaskPathName, mask);
    CancellingProgress cancelling;
    EXPECT_EQ(RunCommandOn(command_, picture, set, &cancelling.root), -6) << mode;
    EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgr24);
    EXPECT_EQ(picture.GetWidth(), 40);
    EXPECT_EQ(picture.PixelAddress(0, 0, 1), pixels);
  }
}

// A JPEG of 600 x 300 in fine grain, so that the file runs to several of the
// reader's blocks: dark in its left half, light in its right.
std::string WriteGrainyJpeg(const std::string& path)
{
  Image grain = imaging_test::GrainyGrey8(600, 300, 0, 160);
  JpegOptions best;
  best.quality = 100;
  EXPECT_EQ(SaveJpegFile(nullptr, path.c_str(), grain, &best).GetCode(), 0u);
  return path;
}

bool SamePixels(Image& a, Image& b)
{
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetViewFormat() != b.GetViewFormat())
    return false;
  const std::size_t rowBytes =
      static_cast<std::size_t>(a.GetWidth()) * static_cast<std::size_t>(a.GetBitsPerPixel() / 8);
  for (int y = 0; y < a.GetHeight(); ++y)
    if (std::memcmp(a.PixelAddress(y, 0, a.GetWidth()), b.PixelAddress(y, 0, b.GetWidth()), rowBytes) != 0)
      return false;
  return true;
}

// A mask or texture whose file breaks off part way (a read error of a
// failing disk or share), or that the reader could read only in part (a
// copy cut short, bytes flipped in the middle), is one that could not be
// loaded, never half of one; the run's report names it for the picture.
TEST_F(FrameCommandTest, AMaskOrTextureNotReadWholeIsNotUsedAndIsNamed)
{
  const std::string grain = WriteGrainyJpeg(folder_.File("grain.jpg"));
  const std::uint64_t readable = std::filesystem::file_size(grain) * 6 / 10;
  // Past the reader's first block, so that rows come before the break.
  ASSERT_GT(readable, JpegStreamManager::kBufferSize);
  Image grey = imaging_test::GrainyGrey8(600, 300, 0, 160);
  const std::string cut = folder_.File("cut");
  std::filesystem::create_directories(cut);

  struct Broken {
    std::string path;
    // Reads fail with EIO past this many bytes of the file; 0: never.
    std::uint64_t readable;
  };
  std::vector<Broken> broken = {{grain, readable}};
  for (const imaging_test::PictureFile& file : imaging_test::WritePictureFiles(cut, grey))
    if (file.damage != kDamageNone)
      broken.push_back({file.path, 0});

  for (const Broken& b : broken) {
    SCOPED_TRACE(b.path);
    // Runs the step as a job of a run with a report, which is read once the
    // picture counts as written.
    const auto run = [&](Image& picture, const ParameterSet& set, std::vector<JobReport::LeftOut>* leftOut) {
      InjectedFileFaults faults(folder_.Path().string());
      if (b.readable != 0)
        faults.FailReadsAfter(b.readable);
      ProcessingContext context;
      context.image = &picture;
      context.parameters = &set;
      context.report = std::make_shared<JobReport>(std::vector<std::string>{"photo.jpg"});
      int result = 0;
      try {
        result = command_.Execute(&context);
      } catch (...) {
        context.report->NoteWritten(0);
        *leftOut = context.report->GetNotes().at(0).leftOut;
        throw;
      }
      context.report->NoteWritten(0);
      const std::vector<JobReport::Note> notes = context.report->GetNotes();
      *leftOut = notes.empty() ? std::vector<JobReport::LeftOut>{} : notes.front().leftOut;
      return result;
    };
    const auto named = [](const std::vector<JobReport::LeftOut>& leftOut, JobReport::StylePicture picture,
                          const std::string& path) {
      return leftOut.size() == 1 && leftOut.front().picture == picture && leftOut.front().path == path;
    };

    // Mode 0: the mask is all the step does, and the step fails with the
    // picture as it was.
    {
      Image picture = Picture(PixelFormat::Bgr24, 100, 80);
      Image original = Picture(PixelFormat::Bgr24, 100, 80);
      ParameterSet set = Set(FrameCommand::kModeNone);
      SetBool(set, FrameCommand::kEnableMask, true);
      SetString(set, FrameCommand::kMaskPathName, b.path);
      std::vector<JobReport::LeftOut> leftOut;
      try {
        run(picture, set, &leftOut);
        ADD_FAILURE() << "the picture was masked";
      } catch (const CBException& e) {
        EXPECT_EQ(e.GetCode(), 101u);
      }
      EXPECT_TRUE(SamePixels(picture, original));
      EXPECT_TRUE(named(leftOut, JobReport::StylePicture::kMask, b.path));
    }

    // The frame modes go on without the mask, whichever part it shapes.
    for (const int mode : {FrameCommand::kModeStyled, FrameCommand::kModeBevel}) {
      for (const int position : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << ", position " << position);
        ParameterSet set = Set(mode);
        SetInt(set, FrameCommand::kMaskPosition, position);
        Image without = Picture(PixelFormat::Bgr24, 100, 80);
        ASSERT_EQ(RunCommandOn(command_, without, set), 0);
        SetBool(set, FrameCommand::kEnableMask, true);
        SetString(set, FrameCommand::kMaskPathName, b.path);
        Image with = Picture(PixelFormat::Bgr24, 100, 80);
        std::vector<JobReport::LeftOut> leftOut;
        ASSERT_EQ(run(with, set, &leftOut), 0);
        EXPECT_TRUE(SamePixels(with, without));
        EXPECT_TRUE(named(leftOut, JobReport::StylePicture::kMask, b.path));
      }
    }

    // The styled frame's band keeps its plain colour.
    ParameterSet set = Set(FrameCommand::kModeStyled);
    Image plain = Picture(PixelFormat::Bgr24, 100, 80);
    ASSERT_EQ(RunCommandOn(command_, plain, set), 0);
    SetString(set, FrameCommand::kTextureName, b.path);
    Image textured = Picture(PixelFormat::Bgr24, 100, 80);
    const int painted = gPainterCall.calls;
    std::vector<JobReport::LeftOut> leftOut;
    ASSERT_EQ(run(textured, set, &leftOut), 0);
    EXPECT_EQ(gPainterCall.calls, painted);
    EXPECT_TRUE(SamePixels(textured, plain));
    EXPECT_TRUE(named(leftOut, JobReport::StylePicture::kTexture, b.path));
  }

  // Read whole, the same file is painted, and nothing is named.
  ParameterSet set = Set(FrameCommand::kModeStyled);
  SetString(set, FrameCommand::kTextureName, grain);
  Image textured = Picture(PixelFormat::Bgr24, 100, 80);
  const int painted = gPainterCall.calls;
  ProcessingContext context;
  context.image = &textured;
  context.parameters = &set;
  context.report = std::make_shared<JobReport>(std::vector<std::string>{"photo.jpg"});
  ASSERT_EQ(command_.Execute(&context), 0);
  context.report->NoteWritten(0);
  EXPECT_EQ(gPainterCall.calls, painted + 1);
  EXPECT_TRUE(context.report->GetNotes().empty());
}

// Cancels once the run is past the mask builders, in the lighting.
int CancelInSecondHalf(ProgressContext& context)
{
  return context.GetPosition() > 60 ? 1 : 0;
}

TEST_F(FrameCommandTest, CancelDuringTheBevelReturnsCancelled)
{
  Image picture = Picture(PixelFormat::Bgr24, 400, 300);
  const std::uint8_t* pixels = picture.PixelAddress(0, 0, 1);
  ParameterSet set = Set(FrameCommand::kModeBevel);
  ProgressContext root;
  root.SetProgressCallback(&CancelInSecondHalf);
  root.SetCancelCallback(&CancelInSecondHalf);
  EXPECT_EQ(RunCommandOn(command_, picture, set, &root), -6);
  EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(picture.PixelAddress(0, 0, 1), pixels);
}

} // namespace
