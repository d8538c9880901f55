/*
 * Turns a LOGFONT into a shared FontFace with pixel metrics, and code points into grey coverage
 * bitmaps. A request runs from the mapped family through fontconfig's file and FreeType's face to
 * the metrics, and the finished face is kept in a registry. Glyphs are then rendered on demand
 * from that face and kept in a cache of their own. The registry, the open files, each FreeType
 * face and the glyph cache have separate locks, and no two of them are held at once, so their
 * order cannot deadlock. Registry, files and cache live until the process ends, which is why raw
 * FontFile pointers can serve as handles and cache keys.
 */
#include "platform/gdi/Fonts.h"

#include "platform/base/AsciiCase.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>

namespace gdi {

namespace {

constexpr const char kSans[] = "DejaVu Sans";
constexpr const char kSerif[] = "DejaVu Serif";
constexpr const char kMono[] = "DejaVu Sans Mono";
constexpr const char kPackage[] = "fonts-dejavu-core";

// The size DEFAULT_GUI_FONT has, and what a height of 0 asks for.
constexpr int kDefaultPixels = 11;

// One font file, opened once. FreeType's faces are not safe to use from two
// threads at once, so each carries its own lock; a glyph is rendered under it
// only on a cache miss.
struct FontFile {
  // Also holds the current pixel size and the last loaded glyph, so any use that sets or reads
  // those must keep the lock from start to end.
  FT_Face face = nullptr;
  std::mutex lock;
};

// Entries are never erased, so a FontFile pointer handed out by OpenFile stays valid for the whole
// run.
struct Library {
  std::mutex lock; // FT_New_Face and the file map
  FT_Library library = nullptr;
  std::map<std::string, std::unique_ptr<FontFile>> files;
};

// The static initialiser runs once even when threads race for it. If FreeType fails to start,
// library stays null and OpenFile reports an error for each path instead of crashing.
Library& TheLibrary()
{
  static Library* library = [] {
    auto* l = new Library;
    if (FT_Init_FreeType(&l->library) != 0) {
      l->library = nullptr;
      return l;
    }
    // Whatever FREETYPE_PROPERTIES asks for, TrueType fonts use their own
    // instructions through the current interpreter.
    FT_UInt version = TT_INTERPRETER_VERSION_40;
    FT_Property_Set(l->library, "truetype", "interpreter-version", &version);
    return l;
  }();
  return *library;
}

// Looks the path up and opens it under one lock, so two threads asking for the same file get one
// FontFile. A failed open is not remembered, so a later call tries again.
FontFile* OpenFile(const std::string& path, std::string* error)
{
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  auto it = lib.files.find(path);
  if (it != lib.files.end())
    return it->second.get();
  auto file = std::make_unique<FontFile>();
  if (!lib.library || FT_New_Face(lib.library, path.c_str(), 0, &file->face) != 0) {
    *error = "cannot read the font file " + path + " (package " + kPackage + ")";
    return nullptr;
  }
  // The pointer is taken before the move, which leaves file empty; the map then owns the object at
  // the same address.
  FontFile* raw = file.get();
  lib.files.emplace(path, std::move(file));
  return raw;
}

// Converts font units to whole pixels, rounding towards plus infinity when up is set and towards
// minus infinity otherwise. Integer division truncates towards zero, so each sign needs its own
// form: 1901 units at 12 pixels and 2048 per em is 22812 / 2048, which gives 12 rounded up and 11
// rounded down.
std::int64_t Scale(std::int64_t units, int pixels, int unitsPerEm, bool up)
{
  const std::int64_t n = units * pixels;
  if (up)
    return n >= 0 ? (n + unitsPerEm - 1) / unitsPerEm : -((-n) / unitsPerEm);
  return n >= 0 ? n / unitsPerEm : -((-n + unitsPerEm - 1) / unitsPerEm);
}

// Rounds to the nearest pixel, halves away from zero, for measures where being a fraction short
// clips nothing.
int RoundScale(std::int64_t units, int pixels, int unitsPerEm)
{
  return static_cast<int>(std::lround(static_cast<double>(units) * pixels / unitsPerEm));
}

// The glyph cache: one map for every face and thread, dropped whole when it
// would pass its byte limit, so no sequence of sizes and texts grows it
// without bound. Glyphs in use stay alive through their shared pointers.
struct GlyphKey {
  const FontFile* file;
  int pixels;
  bool italic;
  char32_t code;
  bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const
  {
    std::size_t h = std::hash<const void*>()(k.file);
    // Size and slant are packed into one number without overlap, 13 pixels upright giving 26 and
    // italic 27, and the multiplication spreads it over the high bits.
    h ^= (static_cast<std::size_t>(k.pixels) << 1 | k.italic) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::size_t>(k.code) * 0xC2B2AE3D27D4EB4Full;
    return h;
  }
};

constexpr std::size_t kCacheBytes = std::size_t{32} << 20;

struct GlyphCache {
  std::shared_mutex lock;
  std::unordered_map<GlyphKey, std::shared_ptr<const Glyph>, GlyphKeyHash> glyphs;
  // Estimated cost of the entries in the map; it must change together with glyphs, under the
  // exclusive lock.
  std::size_t bytes = 0;
};

GlyphCache& TheCache()
{
  static GlyphCache* cache = new GlyphCache;
  return *cache;
}

// Never returns null: a failing step gives back the glyph as filled so far, at worst empty with
// advance 0, and GlyphFor caches that too. The file's lock covers the whole body because the size
// and the glyph slot belong to the shared face.
std::shared_ptr<const Glyph> Render(FontFile& file, int pixels, bool italic, char32_t code)
{
  auto glyph = std::make_shared<Glyph>();
  std::lock_guard<std::mutex> guard(file.lock);
  FT_Face face = file.face;
  // Set on each call, since another size may have used the same face in between. A width of 0
  // means the same as the height.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0)
    return glyph;
  FT_UInt index = FT_Get_Char_Index(face, code);
  // Index 0 is the font's missing-glyph box. If U+FFFD is absent as well, the index stays 0 and
  // that box is drawn.
  if (index == 0)
    index = FT_Get_Char_Index(face, 0xFFFD);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) != 0)
    return glyph;
  // FindFaceFile asks only for upright files, so italics are made by slanting the outline, which
  // has to happen before it is rendered.
  if (italic)
    FT_GlyphSlot_Oblique(face->glyph);
  // Advances are in 64ths of a pixel, and adding 32 rounds to the nearest: 435 becomes 467 >> 6 =
  // 7. It is stored before rendering so that a glyph that fails to render still moves the pen.
  glyph->advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph->left = face->glyph->bitmap_left;
  glyph->top = face->glyph->bitmap_top;
  glyph->width = static_cast<int>(bitmap.width);
  glyph->rows = static_cast<int>(bitmap.rows);
  glyph->coverage.resize(static_cast<std::size_t>(glyph->width) * static_cast<std::size_t>(glyph->rows));
  for (int y = 0; y < glyph->rows; ++y) {
    // FreeType's rows may be padded, so pitch steps through the source while the copy is packed at
    // exactly width bytes a row.
    const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    std::copy_n(src, glyph->width, glyph->coverage.begin() + static_cast<std::ptrdiff_t>(y) * glyph->width);
  }
  return glyph;
}

} // namespace

// The result points to a constant string and needs no freeing. Names are compared whole, so
// "Courier New Bold" finds no row and falls through to the sans family.
const char* MappedFamily(const char* faceName)
{
  static const struct {
    const char* name;
    const char* family;
  } table[] = {
      {"Times New Roman", kSerif}, {"Georgia", kSerif}, {"Courier", kMono}, {"Courier New", kMono},
      {kSerif, kSerif},            {kMono, kMono},
  };
  if (faceName) {
    for (const auto& entry : table) {
      if (EqualNoCase(faceName, entry.name))
        return entry.family;
    }
  }
  // "Microsoft Sans Serif", "MS Shell Dlg", "Arial", "Verdana", "Geneva",
  // "System", no name and every name we do not know.
  return kSans;
}

// Fontconfig answers with its nearest font even when the family is absent, so the answer counts
// only if both the family and the file name are the expected ones.
std::string FindFaceFile(const std::string& family, bool bold, std::string* error)
{
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = FcInit() != FcFalse;
    // fontconfig keeps caches that only FcFini gives back; without it every
    // leak check at exit would report them.
    if (ready)
      std::atexit(FcFini);
  });
  static const char* const allowed[] = {"DejaVuSans.ttf",      "DejaVuSans-Bold.ttf",      "DejaVuSerif.ttf",
                                        "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf",       "DejaVuSansMono-Bold.ttf"};
  std::string file;
  if (ready) {
    static std::mutex lock; // fontconfig's configuration is not ours to share
    // Held until the match is copied out and both patterns are destroyed.
    std::lock_guard<std::mutex> guard(lock);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    FcChar8* matchedFamily = nullptr;
    // Both strings belong to match, so the path is copied into file before match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
        family == reinterpret_cast<const char*>(matchedFamily))
      file = reinterpret_cast<const char*>(path);
    if (match)
      FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  const std::size_t slash = file.find_last_of('/');
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string expected = family == kSans ? "DejaVuSans" : family == kSerif ? "DejaVuSerif" : "DejaVuSansMono";
  // Catches a wrong weight as well: asking for bold serif accepts DejaVuSerif-Bold.ttf and refuses
  // DejaVuSerif.ttf. When fontconfig did not start or matched another family, file is empty and
  // ends here too.
  if (base != expected + (bold ? "-Bold.ttf" : ".ttf") ||
      std::find_if(std::begin(allowed), std::end(allowed), [&](const char* a) { return base == a; }) ==
          std::end(allowed)) {
    *error = "the font " + family + (bold ? " Bold" : "") + " is missing" +
             (file.empty() ? "" : " (fontconfig offers " + file + ")") + ": install the package " + kPackage;
    return {};
  }
  return file;
}

// Builds and keeps the faces; as a friend of FontFace it fills the private fields before the
// object is shared as const.
class FaceRegistry {
public:
  static std::shared_ptr<const FontFace> Get(const LOGFONT& lf, std::string* error)
  {
    // A name that fills all 32 bytes has no terminator, so the length is bounded by the field.
    std::string faceName(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    const char* family = MappedFamily(faceName.c_str());
    const bool bold = lf.lfWeight >= FW_SEMIBOLD;
    const bool italic = lf.lfItalic != 0;

    static std::mutex lock;
    static auto* faces = new std::map<std::tuple<std::string, bool, bool, bool, bool, LONG>,
                                      std::shared_ptr<const FontFace>>;
    // Keyed by the mapped family, so "Arial" and "Verdana" share one face. Clamping the height
    // merges requests that end at the same size anyway, since both signs reach their largest size
    // well inside 4000.
    const auto key = std::make_tuple(std::string(family), bold, italic, lf.lfUnderline != 0, lf.lfStrikeOut != 0,
                                     std::clamp<LONG>(lf.lfHeight, -4 * kMaxFontPixels, 4 * kMaxFontPixels));
    {
      // Released before the slow work of finding and opening the file, so other threads can still
      // fetch faces that are ready.
      std::lock_guard<std::mutex> guard(lock);
      auto it = faces->find(key);
      if (it != faces->end())
        return it->second;
    }

    const std::string path = FindFaceFile(family, bold, error);
    if (path.empty())
      return nullptr;
    FontFile* file = OpenFile(path, error);
    if (!file)
      return nullptr;

    auto face = std::make_shared<FontFace>();
    face->file_ = path;
    face->fileHandle_ = file;
    face->italic_ = italic;
    face->underline_ = lf.lfUnderline != 0;
    face->strikeOut_ = lf.lfStrikeOut != 0;
    {
      std::lock_guard<std::mutex> guard(file->lock);
      FT_Face ft = file->face;
      // The fallback keeps a face that reports no em size from causing a division by zero.
      const int em = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
      // FreeType gives the descender as negative below the baseline; it is negated here so both
      // parts can be added up.
      const std::int64_t ascender = ft->ascender, descender = -std::int64_t{ft->descender};
      int pixels = kDefaultPixels;
      // A negative height is the em size itself, a positive one the full cell, and 0 keeps the
      // default.
      if (lf.lfHeight < 0) {
        pixels = static_cast<int>(std::min<std::int64_t>(-std::int64_t{lf.lfHeight}, kMaxFontPixels));
      } else if (lf.lfHeight > 0) {
        // A cell height: the largest size whose ascent and descent fit it.
        const std::int64_t cell = std::min<std::int64_t>(lf.lfHeight, 2 * kMaxFontPixels);
        // A first estimate, rounded to nearest, that may be slightly too large because ascent and
        // descent are each rounded up afterwards.
        pixels = static_cast<int>(std::clamp<std::int64_t>(
            (cell * em + (ascender + descender) / 2) / std::max<std::int64_t>(1, ascender + descender), 1,
            kMaxFontPixels));
        // With 2048 units per em, ascender 1901 and descender 483, a cell of 16 starts at 14
        // pixels. That needs 13 + 4 = 17 rows, as does 13 pixels; 12 needs 12 + 3 = 15 and is
        // taken.
        while (pixels > 1 && Scale(ascender, pixels, em, true) + Scale(descender, pixels, em, true) > cell)
          --pixels;
      }
      face->pixelSize_ = pixels;

      TEXTMETRIC& tm = face->metrics_;
      // Rounded up so that no partly covered row falls outside the line height.
      tm.tmAscent = static_cast<LONG>(Scale(ascender, pixels, em, true));
      tm.tmDescent = static_cast<LONG>(Scale(descender, pixels, em, true));
      tm.tmHeight = tm.tmAscent + tm.tmDescent;
      // The part of the height beyond the em size, so 15 rows at 12 pixels leave 3.
      tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - pixels);
      tm.tmExternalLeading = 0;
      const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      tm.tmAveCharWidth = os2 ? RoundScale(os2->xAvgCharWidth, pixels, em) : pixels / 2;
      tm.tmMaxCharWidth = RoundScale(ft->max_advance_width, pixels, em);
      tm.tmWeight = lf.lfWeight > 0 ? std::clamp<LONG>(lf.lfWeight, FW_THIN, FW_HEAVY) : FW_NORMAL;
      tm.tmOverhang = 0;
      tm.tmDigitizedAspectX = 96;
      tm.tmDigitizedAspectY = 96;
      tm.tmFirstChar = 0x20;
      tm.tmLastChar = 0xFF;
      tm.tmDefaultChar = '?';
      tm.tmBreakChar = ' ';
      tm.tmItalic = italic ? 1 : 0;
      tm.tmUnderlined = face->underline_ ? 1 : 0;
      tm.tmStruckOut = face->strikeOut_ ? 1 : 0;
      const bool mono = std::string(family) == kMono;
      const BYTE familyBits = mono ? 0x30 : std::string(family) == kSerif ? 0x10 : 0x20;
      tm.tmPitchAndFamily = static_cast<BYTE>(familyBits | TMPF_VECTOR | TMPF_TRUETYPE | (mono ? 0 : TMPF_FIXED_PITCH));
      tm.tmCharSet = lf.lfCharSet;

      face->underlineThickness_ = std::max(1, RoundScale(ft->underline_thickness, pixels, em));
      // The font gives the middle of the bar, negative below the baseline. Flipping the sign and
      // taking off half the thickness gives its top row: position -130 and thickness 90 at 100
      // pixels and 2048 per em become 6 - 4 / 2 = 4. The minimum of 1 keeps the bar off the
      // baseline.
      face->underlineTop_ = std::max(1, RoundScale(-ft->underline_position, pixels, em) -
                                            face->underlineThickness_ / 2);
      if (os2) {
        face->strikeThickness_ = std::max(1, RoundScale(os2->yStrikeoutSize, pixels, em));
        // The font measures upwards and StrikeTop downwards, hence the sign.
        face->strikeTop_ = -RoundScale(os2->yStrikeoutPosition, pixels, em);
      } else {
        face->strikeThickness_ = face->underlineThickness_;
        face->strikeTop_ = -tm.tmAscent / 3;
      }
    }

    // Another thread may have added the same key meanwhile. emplace then keeps the earlier face
    // and this one is dropped, so callers with equal keys share one object.
    std::lock_guard<std::mutex> guard(lock);
    return faces->emplace(key, std::move(face)).first->second;
  }
};

std::shared_ptr<const FontFace> FontFace::Get(const LOGFONT& logFont, std::string* error)
{
  try {
    return FaceRegistry::Get(logFont, error);
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return nullptr;
  }
}

// Hits take only the shared lock, so threads drawing cached text do not wait for each other. On a
// miss no cache lock is held while rendering; two threads may then render the same glyph, and each
// returns a valid copy while the map keeps the first.
std::shared_ptr<const Glyph> FontFace::GlyphFor(char32_t code) const
{
  GlyphCache& cache = TheCache();
  const GlyphKey key{static_cast<const FontFile*>(fileHandle_), pixelSize_, italic_, code};
  {
    std::shared_lock<std::shared_mutex> guard(cache.lock);
    auto it = cache.glyphs.find(key);
    if (it != cache.glyphs.end())
      return it->second;
  }
  std::shared_ptr<const Glyph> glyph = Render(*static_cast<FontFile*>(fileHandle_), pixelSize_, italic_, code);
  // The 64 is an allowance for the map node and bookkeeping around each glyph, so that even blank
  // glyphs count towards the limit.
  const std::size_t bytes = glyph->coverage.size() + sizeof(Glyph) + 64;
  std::unique_lock<std::shared_mutex> guard(cache.lock);
  if (cache.bytes + bytes > kCacheBytes) {
    cache.glyphs.clear();
    cache.bytes = 0;
  }
  // Counted only when really inserted, otherwise a glyph rendered twice would inflate the total.
  if (cache.glyphs.emplace(key, glyph).second)
    cache.bytes += bytes;
  return glyph;
}

// ASCII advances skip the cache lock and hashing after the first use. Relaxed order is enough
// because each slot stands alone and racing threads store the same value. The stored advances also
// survive a clearing of the glyph cache.
int FontFace::Advance(char32_t code) const
{
  if (code < 128) {
    const int known = asciiAdvance_[code].load(std::memory_order_relaxed);
    if (known >= 0)
      return known;
    const int advance = GlyphFor(code)->advance;
    asciiAdvance_[code].store(advance, std::memory_order_relaxed);
    return advance;
  }
  return GlyphFor(code)->advance;
}

std::size_t CachedGlyphCount()
{
  GlyphCache& cache = TheCache();
  std::shared_lock<std::shared_mutex> guard(cache.lock);
  return cache.glyphs.size();
}

std::size_t GlyphCacheByteLimit()
{
  return kCacheBytes;
}

// Reports 0.0.0 when the library could not be started.
std::string FreeTypeVersion()
{
  FT_Int major = 0, minor = 0, patch = 0;
  if (TheLibrary().library)
    FT_Library_Version(TheLibrary().library, &major, &minor, &patch);
  char text[48];
  std::snprintf(text, sizeof text, "FreeType %d.%d.%d", major, minor, patch);
  return text;
}

std::string DejaVuVersion()
{
  std::string error;
  const std::string path = FindFaceFile(kSans, false, &error);
  FontFile* file = path.empty() ? nullptr : OpenFile(path, &error);
  if (!file)
    return "none";
  std::lock_guard<std::mutex> guard(file->lock);
  const TT_Header* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(file->face, FT_SFNT_HEAD));
  if (!head)
    return "unknown";
  char text[32];
  // The revision is 16.16 fixed point: 155320 / 65536 is 2.36999, printed as 2.37.
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(head->Font_Revision) / 65536.0);
  return text;
}

} // namespace gdi
