// Pixel-format conversion rows. The table holds one row for each pair of
// formats converted directly; every other pair is reached by the row
// processor through Bgr24 or Bgra32 working rows, so any format converts to
// any other. The same rows bring rows into and out of the processor's working
// format, serve the same-format copies of compositing, and copy image
// rectangles between formats.
//
// Conversions into indexed formats search the destination palette for the
// nearest entry. A row searches once for its first pixel and again only when
// a pixel's B, G or R differs from the previous source pixel's. Searches are
// exact unless the caller hands the operation a PaletteIndexCache in which it
// registered the destination palette; then they take that cache's RGB565
// answers, as the drawing engine wants while it draws.
//
// Packed destinations (Indexed1, Indexed4) get only the bits of the pixels
// converted; the other pixels of the first and last byte keep their values,
// and an index too wide for the format is cut to its 1 or 4 bits rather than
// spilling into a neighbour. Indices beyond a source palette's count read as
// black.
#pragma once

#include "imaging/pixel/RowOperation.h"

#include <cstdint>
#include <memory>

class NearestColorCache;
class PaletteIndexCache;

// The conversion table: 42 plain rows and one SIMD row (the premultiplying
// Bgra32 to PremultipliedBgra32), ended by a null entry.
// GetFormatConversionTable gives the same table.
const RowFunctionEntry* GetConversionTable();

// Converts rows between pixel formats. It has no parameters. It keeps the
// palette-search state of the rows run with it: once a row has searched one
// palette often enough, an exact search cache for that palette, dropped when
// the palette's entries change. So a conversion bound for a whole image
// searches quickly, and one made for a single short row costs nothing. Rows
// run with any other operation (the processor's working conversions) search
// directly, with the same results. One thread at a time.
class FormatConversion : public RowOperation {
public:
  FormatConversion();
  ~FormatConversion() override;
  FormatConversion(const FormatConversion&) = delete;
  FormatConversion& operator=(const FormatConversion&) = delete;

  // A new conversion with the same palette cache and fresh search state.
  std::unique_ptr<RowOperation> Clone() const override;
  // The table's row for the pair; flags are ignored.
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;

  // The palette search of one row; defined with the rows.
  class PaletteSearch;

  // Not owned; belongs to the caller's thread. Palettes registered in it are
  // searched through its RGB565 answers.
  PaletteIndexCache* paletteCache = nullptr;

private:
  struct SearchCache;
  struct FreeSearchCache {
    void operator()(SearchCache* cache) const;
  };

  // The exact search cache for the palette, kept while its entries stay the
  // same; null when none could be made (searches then run directly).
  NearestColorCache* PrepareSearchCache(const RGBQUAD* entries, int count);

  std::unique_ptr<SearchCache, FreeSearchCache> searchCache_;
  int uncachedSearches_ = 0;
  bool searchCacheFailed_ = false;
};
