// The tests' font: a FontFace over FreeType with DejaVu Sans loaded from its
// file by path, so no font lookup decides what the pictures show. Outlines
// and metrics are read unscaled and scaled here, so they do not depend on
// the FreeType version's hinter or its fixed-point scaling. Bitmaps come from
// FreeType's own renderer, unhinted.
#pragma once

#include "imaging/draw/FontFace.h"

#include <memory>
#include <string>

namespace draw_test {

// The face the goldens were made with and the version string it must carry.
inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansVersion = "Version 2.37";

class FreeTypeFontFace final : public FontFace {
public:
  // Null when the file cannot be read as a font. size is the em in user
  // units.
  static std::shared_ptr<FreeTypeFontFace> Open(const std::string& path, double size);
  ~FreeTypeFontFace() override;

  // The font's own version string (name 5), empty when it has none.
  std::string GetVersionString() const;
  void SetCharSet(std::uint8_t charSet) { charSet_ = charSet; }
  void SetRendersBitmaps(bool renders) { rendersBitmaps_ = renders; }

  bool IsGlyphBlank(std::uint32_t c) override;
  bool CanRenderBitmaps() override { return rendersBitmaps_; }
  bool GetGlyphMetrics(std::uint32_t c, GlyphMetrics* metrics) override;
  bool GetGlyphOutline(std::uint32_t c, Path** outline) override;
  bool GetGlyphBitmapSize(std::uint32_t c, const Matrix3& matrix, std::int32_t* width, std::int32_t* height) override;
  bool RenderGlyphBitmap(std::uint32_t c, const Matrix3& matrix, int bits, Image* out, POINT* origin) override;
  bool GetAdvances(TextCharIterator& text, double* advances) override;
  FontDescription GetDescription() override { return FontDescription{charSet_}; }

private:
  struct Library;
  FreeTypeFontFace(std::unique_ptr<Library> library, double size);
  // The glyph unscaled into the face's slot; false without a glyph for c.
  bool LoadUnscaled(std::uint32_t c);
  // The glyph under the face matrix (y up) into the slot, rendered when
  // asked, else as its outline.
  bool LoadTransformed(std::uint32_t c, const Matrix3& faceMatrix, int bits, bool render);

  std::unique_ptr<Library> library_;
  double unitScale_ = 0;
  std::uint8_t charSet_ = 0;
  bool rendersBitmaps_ = true;
};

} // namespace draw_test
