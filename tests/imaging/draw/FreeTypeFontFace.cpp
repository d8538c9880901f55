/*
 * Opens a font file through FreeType and answers glyph questions from it: blankness, metrics,
 * outlines, bitmap sizes, bitmaps and advances. Queries look a character up, load its glyph into
 * the face's single slot and read the slot before the next load overwrites it. Outlines and
 * metrics take the unscaled load and are multiplied by unitScale_, while bitmap work loads under a
 * caller's matrix at the size set in Open. Outline decomposition runs through C callbacks that
 * share one builder and stop at the first failed path call.
 */
#include "FreeTypeFontFace.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/TextCharIterator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <cmath>
#include <cstring>

namespace draw_test {

// Owns both FreeType handles. The face goes first, because FT_Done_FreeType also destroys the
// faces that belong to the library. The null checks cover an Open that gave up before either
// handle was made.
struct FreeTypeFontFace::Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Library()
  {
    if (face)
      FT_Done_Face(face);
    if (library)
      FT_Done_FreeType(library);
  }
};

namespace {

// Font units (y up) into glyph space (y down) while a path is built.
struct OutlineBuilder {
  Path* path;
  double scale;
  bool ok = true;
  bool open = false;

  // Scales and turns the y axis over. With a scale of 1/128 the font point (256, 512) becomes (2,
  // -4), above the baseline in y-down space.
  DPoint At(const FT_Vector* v) const { return DPoint{v->x * scale, -v->y * scale}; }
};

OutlineBuilder& Builder(void* user)
{
  return *static_cast<OutlineBuilder*>(user);
}

// FreeType reports where a contour starts but not where it ends, so a new start closes the contour
// before it. The last one has no successor and is closed by GetGlyphOutline. A nonzero return
// makes FT_Outline_Decompose stop.
int MoveTo(const FT_Vector* to, void* user)
{
  OutlineBuilder& b = Builder(user);
  if (b.open)
    b.ok = b.ok && b.path->Close(nullptr);
  b.ok = b.ok && b.path->MoveTo(b.At(to), nullptr);
  b.open = true;
  return b.ok ? 0 : 1;
}

int LineTo(const FT_Vector* to, void* user)
{
  OutlineBuilder& b = Builder(user);
  b.ok = b.ok && b.path->LineTo(b.At(to), nullptr);
  return b.ok ? 0 : 1;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
  OutlineBuilder& b = Builder(user);
  b.ok = b.ok && b.path->QuadTo(b.At(control), b.At(to), nullptr);
  return b.ok ? 0 : 1;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
  OutlineBuilder& b = Builder(user);
  b.ok = b.ok && b.path->CubicTo(b.At(c1), b.At(c2), b.At(to), nullptr);
  return b.ok ? 0 : 1;
}

// Converts to FreeType's 16.16 fixed point, so 0.5 becomes 32768. NaN gives 0, and values beyond
// the 32-bit range are clamped before the cast: 40000 would scale to 2621440000 and becomes
// 2147483647.
FT_Fixed Fixed(double v)
{
  if (!(v == v))
    return 0;
  const double scaled = std::round(v * 65536.0);
  if (scaled > 2147483647.0)
    return 2147483647;
  if (scaled < -2147483647.0)
    return -2147483647;
  return static_cast<FT_Fixed>(scaled);
}

} // namespace

// Any early return destroys the Library, which releases whatever handles exist by then.
std::shared_ptr<FreeTypeFontFace> FreeTypeFontFace::Open(const std::string& path, double size)
{
  auto library = std::make_unique<Library>();
  if (FT_Init_FreeType(&library->library) != 0)
    return nullptr;
  if (FT_New_Face(library->library, path.c_str(), 0, &library->face) != 0)
    return nullptr;
  if (FT_Select_Charmap(library->face, FT_ENCODING_UNICODE) != 0)
    return nullptr;
  // One em of size pixels at 72 dots an inch: a pixel is a user unit.
  if (FT_Set_Char_Size(library->face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0)
    return nullptr;
  // The constructor is private, out of std::make_shared's reach, hence the plain new.
  return std::shared_ptr<FreeTypeFontFace>(new FreeTypeFontFace(std::move(library), size));
}

// unitScale_ reads the face through library_, so library_ must stay declared before it in the
// class. A size of 16 with 2048 units to the em gives 1/128.
FreeTypeFontFace::FreeTypeFontFace(std::unique_ptr<Library> library, double size)
    : library_(std::move(library)), unitScale_(size / library_->face->units_per_EM)
{
}

// Defaulted here rather than in the header because unique_ptr needs the complete Library type to
// delete it.
FreeTypeFontFace::~FreeTypeFontFace() = default;

// Walks the name records and returns the first version string stored for the Macintosh or
// Microsoft platform; records of other platforms are passed over.
std::string FreeTypeFontFace::GetVersionString() const
{
  const FT_UInt count = FT_Get_Sfnt_Name_Count(library_->face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(library_->face, i, &name) != 0 || name.name_id != TT_NAME_ID_VERSION_STRING)
      continue;
    std::string text;
    if (name.platform_id == TT_PLATFORM_MACINTOSH) {
      text.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    } else if (name.platform_id == TT_PLATFORM_MICROSOFT) {
      // UTF-16 big-endian; the version string is ASCII.
      for (FT_UInt k = 1; k < name.string_len; k += 2)
        text.push_back(static_cast<char>(name.string[k]));
    } else {
      continue;
    }
    return text;
  }
  return {};
}

bool FreeTypeFontFace::LoadUnscaled(std::uint32_t c)
{
  const FT_UInt index = FT_Get_Char_Index(library_->face, c);
  // Index 0 is FreeType's answer for a character the charmap lacks.
  if (index == 0)
    return false;
  // A matrix set on the face would apply to this load too, so it is cleared first.
  FT_Set_Transform(library_->face, nullptr, nullptr);
  return FT_Load_Glyph(library_->face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0 &&
         library_->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
}

// Only the matrix's 2 x 2 part reaches FreeType; its translation is ignored. The slot keeps the
// result after the face's transform is cleared again.
bool FreeTypeFontFace::LoadTransformed(std::uint32_t c, const Matrix3& faceMatrix, int bits, bool render)
{
  const FT_UInt index = FT_Get_Char_Index(library_->face, c);
  if (index == 0)
    return false;
  FT_Matrix matrix{Fixed(faceMatrix.m[0]), Fixed(faceMatrix.m[1]), Fixed(faceMatrix.m[3]), Fixed(faceMatrix.m[4])};
  FT_Set_Transform(library_->face, &matrix, nullptr);
  const FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (render ? FT_LOAD_RENDER : 0) |
                         (bits == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  const bool ok = FT_Load_Glyph(library_->face, index, flags) == 0;
  FT_Set_Transform(library_->face, nullptr, nullptr);
  return ok && library_->face->glyph->format == (render ? FT_GLYPH_FORMAT_BITMAP : FT_GLYPH_FORMAT_OUTLINE);
}

// A character without a glyph counts as blank, just like a glyph without contours such as a space.
bool FreeTypeFontFace::IsGlyphBlank(std::uint32_t c)
{
  return !LoadUnscaled(c) || library_->face->glyph->outline.n_contours == 0;
}

bool FreeTypeFontFace::GetGlyphMetrics(std::uint32_t c, GlyphMetrics* metrics)
{
  if (!LoadUnscaled(c))
    return false;
  const FT_Glyph_Metrics& m = library_->face->glyph->metrics;
  *metrics = GlyphMetrics{{m.horiBearingX * unitScale_, m.horiBearingY * unitScale_, m.width * unitScale_,
                           m.height * unitScale_, m.horiAdvance * unitScale_, 0}};
  return true;
}

// A glyph without contours is success with a null outline. Otherwise the caller receives the new
// path and must release it; on failure the outline stays null.
bool FreeTypeFontFace::GetGlyphOutline(std::uint32_t c, Path** outline)
{
  *outline = nullptr;
  if (!LoadUnscaled(c))
    return false;
  if (library_->face->glyph->outline.n_contours == 0)
    return true;
  Path* path = NewPath();
  if (!path)
    return false;
  OutlineBuilder builder{path, unitScale_};
  const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (FT_Outline_Decompose(&library_->face->glyph->outline, &funcs, &builder) != 0 || !builder.ok ||
      (builder.open && !path->Close(nullptr))) {
    path->Release();
    return false;
  }
  *outline = path;
  return true;
}

bool FreeTypeFontFace::GetGlyphBitmapSize(std::uint32_t c, const Matrix3& matrix, std::int32_t* width,
                                          std::int32_t* height)
{
  // The matrix works in y-down space and the face in y-up. Turning y over on both sides of it
  // changes the sign of the two off-diagonal terms alone.
  Matrix3 faceMatrix = matrix;
  faceMatrix.m[1] = -faceMatrix.m[1];
  faceMatrix.m[3] = -faceMatrix.m[3];
  if (!LoadTransformed(c, faceMatrix, 8, false))
    return false;
  // The outline's box on whole pixels, as the renderer sizes its bitmap,
  // without rendering it.
  FT_BBox box;
  // The box is in 1/64 pixel. An xMin of -10 rounds down to -64 and an xMax of 130 up to 192,
  // which makes 256 / 64 = 4 pixels.
  FT_Outline_Get_CBox(&library_->face->glyph->outline, &box);
  *width = static_cast<std::int32_t>((((box.xMax + 63) & -64) - (box.xMin & -64)) / 64);
  *height = static_cast<std::int32_t>((((box.yMax + 63) & -64) - (box.yMin & -64)) / 64);
  return true;
}

// The matrix goes to the face as it stands, so unlike in GetGlyphBitmapSize it must already be
// y-up. An empty bitmap is success with a cleared image.
bool FreeTypeFontFace::RenderGlyphBitmap(std::uint32_t c, const Matrix3& matrix, int bits, Image* out, POINT* origin)
{
  if (!LoadTransformed(c, matrix, bits, true))
    return false;
  const FT_GlyphSlot slot = library_->face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  const int width = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  origin->x = slot->bitmap_left;
  // bitmap_top counts upwards from the baseline, so a top of 12 becomes -12 in y-down space.
  origin->y = -slot->bitmap_top;
  if (width == 0 || rows == 0) {
    out->Clear();
    return true;
  }
  const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    return false;
  if (out->Create(width, rows, mono ? PixelFormat::Indexed1 : PixelFormat::Grey8, nullptr, nullptr, -1).GetCode() != 0)
    return false;
  // One-bit rows are padded to whole bytes: 10 pixels take 2.
  const std::size_t rowBytes = mono ? static_cast<std::size_t>(width + 7) / 8 : static_cast<std::size_t>(width);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = nullptr;
    if (out->GetRow(&row, y).GetCode() != 0)
      return false;
    // Copied row by row, since FreeType's pitch may differ from the image's row stride.
    std::memcpy(row, bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch, rowBytes);
  }
  return true;
}

// Needs room for two doubles per character. It stops at the first character without metrics,
// leaving the pairs before it already written.
bool FreeTypeFontFace::GetAdvances(TextCharIterator& text, double* advances)
{
  const int length = text.GetLength();
  for (int i = 0; i < length; ++i) {
    GlyphMetrics metrics;
    if (!GetGlyphMetrics(text.Next(), &metrics))
      return false;
    advances[2 * i] = metrics.AdvanceX();
    advances[2 * i + 1] = metrics.AdvanceY();
  }
  return true;
}

} // namespace draw_test
