#include "imaging/draw/AntiAliasedRaster.h"

#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/SpanSink.h"
#include "imaging/pixel/KernelWindow.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Start offsets of the column rules: a crossing covers the column it lies in
// unless it lies in its last hundred-thousandth (or hundredth).
constexpr double kCountStart = 0.49999;
constexpr double kWeightedStart = 0.49;
constexpr double kWeightedWindingStart = 0.5;

// A crossing position as a column: clamped in floating point first, so that
// no huge or undefined position reaches an integer conversion.
int Column(double v, int width)
{
#if defined(__SSE2__)
  // Without a branch: maxsd answers its second operand when the first is
  // not a number, so NaN goes to 0 as every position left of the table does,
  // and the conversion rounds as rint does (to nearest, halves to even).
  const __m128d held = _mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_setzero_pd()), _mm_set_sd(width));
  return _mm_cvtsd_si32(held);
#else
  if (!(v > 0))
    return 0;
  if (v > width)
    return width;
  // Rounds as rint does (to nearest, halves to even) for 0 < v < 2^52, in
  // two additions.
  constexpr double kRound = 4503599627370496.0;
  return static_cast<int>((v + kRound) - kRound);
#endif
}

// Calls covered(start, end) for every covered stretch [start, end) of one
// sub-sample row, in increasing order and never overlapping.
template <class Covered>
void ForEachCoveredRun(const EdgeRow& row, int width, std::int32_t fillRule, double pairStart, double windingStart,
                       Covered&& covered)
{
  const int n = row.count;
  const EdgeCrossing* c = row.crossings;
  int lastEnd = 0;
  auto cover = [&](int start, int end) {
    start = std::max(start, lastEnd);
    if (end > start) {
      covered(start, end);
      lastEnd = end;
    }
  };
  if (n < 2)
    return;
  if (n == 2) {
    cover(Column(c[0].x - pairStart, width), Column(c[1].x, width));
    return;
  }
  if (fillRule != 0) {
    for (int i = 0; i + 1 < n; i += 2)
      cover(Column(c[i].x - pairStart, width), Column(c[i + 1].x, width));
    return;
  }
  int winding = 0;
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const int before = winding;
    winding += WindingStep(c[i].direction);
    if (before == 0 && winding != 0)
      start = Column(c[i].x - windingStart, width);
    else if (before != 0 && winding == 0)
      cover(start, Column(c[i].x, width));
  }
}

// Division of a column by the oversampling without the divide instruction,
// which would dominate the work of every covered stretch. With m the
// multiplier rounded up, c·m / 2^32 exceeds c / n by less than c·15 / 2^32 /
// n, which keeps the quotient exact for every column of the widest table
// (2^28) and any oversampling up to 16; the product stays below 2^61.
class ColumnDivider {
public:
  explicit ColumnDivider(int n) : n_(n), multiplier_(((std::uint64_t{1} << 32) + n - 1) / n) {}
  int Quotient(int column) const { return static_cast<int>((static_cast<std::uint64_t>(column) * multiplier_) >> 32); }
  int Remainder(int column, int quotient) const { return column - quotient * n_; }
  // Any value (a table position, which may lie past the widest column),
  // truncated as the divide instruction does: once a group, so the
  // instruction itself.
  int Divide(int value) const { return value / n_; }

private:
  int n_;
  std::uint64_t multiplier_;
};

// The columns a group of sub-rows reaches, widened to whole pixels; false
// when it reaches none.
bool GroupExtent(const EdgeTable& table, const ColumnDivider& columns, int firstRow, int rows, double startOffset,
                 int* start, int* end)
{
  const int width = table.GetWidth();
  const int n = table.oversampling;
  int lo = width;
  int hi = 0;
  for (int r = firstRow; r < firstRow + rows; ++r) {
    const EdgeRow& row = table.rows[r];
    if (row.count == 0)
      continue;
    lo = std::min(lo, Column(row.crossings[0].x - startOffset, width));
    hi = std::max(hi, Column(row.crossings[row.count - 1].x, width));
  }
  if (hi <= lo)
    return false;
  *start = columns.Quotient(lo) * n;
  *end = std::min(columns.Quotient(hi + n - 1), columns.Quotient(width + n - 1)) * n;
  return true;
}

// Per-call scratch of the renderers: freed on every way out.
template <class T> struct Scratch {
  explicit Scratch(std::size_t count) : data(static_cast<T*>(TryAllocateZeroed(count * sizeof(T)))) {}
  ~Scratch() { FreeAllocation(data); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* data;
};

int GroupRows(const EdgeTable& table, int firstRow)
{
  return std::min(table.oversampling, table.allocatedRows - firstRow);
}

// ---------------------------------------------------------------------------
// The cone table

constexpr std::uint16_t kConeTable[5][5] = {
    {3912, 2934, 1956, 978, 0},
    {2934, 2529, 1725, 819, 0},
    {1956, 1725, 1145, 385, 0},
    {978, 819, 385, 0, 0},
    {0, 0, 0, 0, 0},
};

// Row r, pair k: the weight for the sub-sample's own pixel and for the pixel
// on its right; the sums are what four covered columns of a row give.
struct ConePairs {
  std::uint32_t own[5][5];
  std::uint32_t right[5][5];
  std::uint32_t fullOwn[5];
  std::uint32_t fullRight[5];
};

const ConePairs& GetConePairs()
{
  static ConePairs pairs;
  static std::once_flag built;
  std::call_once(built, [] {
    for (int r = 0; r < 5; ++r) {
      pairs.fullOwn[r] = 0;
      pairs.fullRight[r] = 0;
      for (int k = 0; k < 5; ++k) {
        pairs.own[r][k] = kConeTable[r][k];
        pairs.right[r][k] = kConeTable[r][4 - k];
        if (k < 4) {
          pairs.fullOwn[r] += pairs.own[r][k];
          pairs.fullRight[r] += pairs.right[r][k];
        }
      }
    }
  });
  return pairs;
}

// One pixel row's counters of the table cone filter: single contributions,
// and differences for runs of whole pixels that all get the same amount.
// A bit a pixel marks the counters written: the row is read and cleared
// there only, the stretches between them being of one value.
struct ConeCounters {
  std::int32_t* direct;
  std::int32_t* steps;
  std::uint64_t* marked;
  int lo;
  int hi; // inclusive; lo > hi when untouched

  void Touch(int q)
  {
    marked[q >> 6] |= std::uint64_t{1} << (q & 63);
    lo = std::min(lo, q);
    hi = std::max(hi, q);
  }
  // Columns [start, end) of one sub-row, with pair row r.
  void Add(const ConePairs& pairs, int r, int start, int end)
  {
    const int firstWhole = (start + 3) >> 2;
    const int endWhole = end >> 2;
    if (firstWhole < endWhole) {
      for (int x = start; x < firstWhole * 4; ++x)
        AddColumn(pairs, r, x);
      steps[firstWhole] += static_cast<std::int32_t>(pairs.fullOwn[r]);
      steps[endWhole] -= static_cast<std::int32_t>(pairs.fullOwn[r]);
      steps[firstWhole + 1] += static_cast<std::int32_t>(pairs.fullRight[r]);
      steps[endWhole + 1] -= static_cast<std::int32_t>(pairs.fullRight[r]);
      Touch(firstWhole);
      Touch(firstWhole + 1);
      Touch(endWhole);
      Touch(endWhole + 1);
      for (int x = endWhole * 4; x < end; ++x)
        AddColumn(pairs, r, x);
    } else {
      for (int x = start; x < end; ++x)
        AddColumn(pairs, r, x);
    }
  }
  void AddColumn(const ConePairs& pairs, int r, int x)
  {
    const int q = x >> 2;
    direct[q] += static_cast<std::int32_t>(pairs.own[r][x & 3]);
    direct[q + 1] += static_cast<std::int32_t>(pairs.right[r][x & 3]);
    Touch(q);
    Touch(q + 1);
  }
  // Calls each(q) for the marked pixels in increasing order, clearing them.
  template <class Each> void Drain(Each&& each)
  {
    if (lo <= hi)
      for (int word = lo >> 6; word <= (hi >> 6); ++word) {
        for (std::uint64_t bits = marked[word]; bits != 0; bits &= bits - 1) {
          const int q = word * 64 + std::countr_zero(bits);
          each(q);
          direct[q] = steps[q] = 0;
        }
        marked[word] = 0;
      }
    lo = INT32_MAX;
    hi = -1;
  }
};

} // namespace

std::uint16_t GetConeTableWeight(int i, int j)
{
  if (i < 0 || i > 4 || j < 0 || j > 4)
    return 0;
  return kConeTable[i][j];
}

int GetConeFilterSpread(int row, int column)
{
  const ConePairs& p = GetConePairs();
  if (row < 0 || row > 3 || column < 0 || column > 3)
    return 0;
  return static_cast<int>(p.own[row][column] + p.right[row][column] + p.own[4 - row][column] +
                          p.right[4 - row][column]);
}

bool RenderEdgeTable(const EdgeTable* table, SpanSink& sink, std::int32_t filterType)
{
  if (!table)
    return true;
  if (table->renderMode == kRenderAliased) {
    RenderAliasedTable(*table, sink);
    return true;
  }
  if (table->renderMode == kRenderHairline) {
    RenderHairlineTable(*table, sink);
    return true;
  }
  if (table->requestedOversampling <= 1) {
    RenderAliasedTable(*table, sink);
    return true;
  }
  switch (filterType) {
  case kFilterTableCone:
    if (table->oversampling == 4)
      return RenderTableConeFilter(*table, sink);
    return RenderTableCone(*table, sink);
  case kFilterGaussian:
    return RenderTableGaussian(*table, sink);
  case kFilterCone:
    return RenderTableCone(*table, sink);
  default:
    return RenderTableBoxCount(*table, sink);
  }
}

namespace {

// Writes one pixel row of coverage: single pixels into the byte row, and
// stretches of one value as solid spans when they are long (an opaque brush
// then writes them straight into the target), so that the work of a row
// follows its edges rather than its width. What is painted is what one
// coverage span of all the bytes would paint. Where the sink's rows lie in
// memory and the whole row is inside its clip, the spans are written with
// the sink's own row functions rather than through a call each.
class CoverageRowWriter {
public:
  // The byte row holds this much more than the pixels written into it.
  static constexpr int kSlack = 16;

  // direct: the sink's rows, or null; used when the pixels x..x + last of
  // row y all lie inside its clip. emptyPixels: whether Pixel may be given
  // 0, which a span must not start or end with.
  CoverageRowWriter(SpanSink& sink, const DirectSpanRows* direct, std::uint8_t* bytes, int x, int y, int last,
                    bool emptyPixels)
      : sink_(sink), bytes_(bytes), x_(x), y_(y), emptyPixels_(emptyPixels)
  {
    if (direct && y >= direct->top && y < direct->bottom && x >= direct->left &&
        std::int64_t{x} + last < direct->right) {
      direct_ = direct;
      row_ = direct->origin + static_cast<std::ptrdiff_t>(y) * direct->stride +
             static_cast<std::ptrdiff_t>(x) * direct->pixelBytes;
    }
  }

  void Constant(int at, int length, std::uint8_t value)
  {
    // An empty stretch ends the span however short it is: blending its
    // pixels would change none of them.
    if (length >= kSolidRun || value == 0) {
      Flush();
      if (value)
        Solid(at, length, value);
      start_ = end_ = at + length;
      return;
    }
    if (start_ == end_)
      start_ = end_ = at;
#if defined(__SSE2__)
    // Shorter than kSolidRun: one store, into the slack at the worst; the
    // bytes past the stretch are written again before they are read.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes_ + at), _mm_set1_epi8(static_cast<char>(value)));
#else
    std::memset(bytes_ + at, value, static_cast<std::size_t>(length));
#endif
    end_ = at + length;
  }
  void Pixel(int at, std::uint8_t value)
  {
    if (start_ == end_)
      start_ = end_ = at;
    bytes_[at] = value;
    end_ = at + 1;
  }
  void Flush()
  {
    int start = start_;
    int end = end_;
    if (emptyPixels_) {
      while (start < end && bytes_[start] == 0)
        ++start;
      while (end > start && bytes_[end - 1] == 0)
        --end;
    }
    if (end > start) {
      if (direct_) {
        std::uint8_t* row = row_ + static_cast<std::ptrdiff_t>(start) * direct_->pixelBytes;
        // A shape's edge in the next row mostly lies near this one, and
        // that row's first touch would otherwise wait on memory.
        if (y_ + 1 < direct_->bottom)
          __builtin_prefetch(row + direct_->stride, 1);
        direct_->coverageRow(row, *direct_->color, bytes_ + start, direct_->opacity, end - start);
      } else {
        sink_.PaintCoverageSpan(x_ + start, y_, bytes_ + start, end - start);
      }
    }
    start_ = end_;
  }

  // Constant stretches this long go to the sink as solid spans.
  static constexpr int kSolidRun = 16;

private:
  static_assert(kSolidRun <= kSlack, "a short stretch is one store into the byte row");

  void Solid(int at, int length, std::uint8_t value)
  {
    if (direct_ && value == 255) {
      std::uint8_t* row = row_ + static_cast<std::ptrdiff_t>(at) * direct_->pixelBytes;
      if (direct_->fillWords) {
        direct_->fillWords(row, direct_->fillWord, length);
        return;
      }
      if (direct_->fillTriples) {
        direct_->fillTriples(row, direct_->fillPattern, length);
        return;
      }
    }
    sink_.PaintSolidSpan(x_ + at, y_, value, length);
  }

  SpanSink& sink_;
  const DirectSpanRows* direct_ = nullptr;
  std::uint8_t* row_ = nullptr; // pixel x_ of row y_ in the sink's rows
  std::uint8_t* bytes_;
  int x_;
  int y_;
  bool emptyPixels_;
  int start_ = 0;
  int end_ = 0;
};

// A group of sub-rows that each hold kStretches covered stretches, where the
// k-th stretch of every sub-row starts in a few pixels, ends in a few pixels
// after those, and ends before any (k + 1)-th stretch starts. The pixels
// between a stretch's starts and its ends are covered whole, those between
// its ends and the next one's starts not at all; the others are counted
// directly, without cells or marks.
template <int kStretches> struct StretchGroup {
  struct Ends {
    int leftFirst = INT32_MAX; // the pixels where the stretches start
    int leftLast = -1;
    int rightFirst = INT32_MAX; // the pixels of their last columns
    int rightLast = -1;
  };
  int a[kStretches][kMaxOversampling];
  int b[kStretches][kMaxOversampling];
  Ends ends[kStretches];

  // False when the group is not of this shape. Its sub-rows must hold two
  // crossings a stretch, paired off by either rule as ForEachCoveredRun
  // pairs them.
  bool Take(const EdgeTable& table, int first, int n, const ColumnDivider& columns)
  {
    if (n > kMaxOversampling)
      return false;
    const EdgeRow* rows = table.rows + first;
    const int width = table.GetWidth();
    const bool pairsByWinding = kStretches > 1 && table.fillRule == 0;
    // Kept in locals: the stores into a and b could be the ends' for all
    // the compiler knows.
    Ends found[kStretches];
    for (int i = 0; i < n; ++i) {
      const EdgeRow& row = rows[i];
      if (row.count != 2 * kStretches)
        return false;
      const EdgeCrossing* c = row.crossings;
      for (int k = 0; k < kStretches; ++k) {
        const EdgeCrossing& in = c[2 * k];
        const EdgeCrossing& out = c[2 * k + 1];
        if (pairsByWinding &&
            (WindingStep(in.direction) == 0 || WindingStep(in.direction) + WindingStep(out.direction) != 0))
          return false;
        const int s = Column(in.x - kCountStart, width);
        const int e = Column(out.x, width);
        if (e <= s)
          return false;
        a[k][i] = s;
        b[k][i] = e;
        const int pa = columns.Quotient(s);
        const int pb = columns.Quotient(e - 1);
        found[k].leftFirst = std::min(found[k].leftFirst, pa);
        found[k].leftLast = std::max(found[k].leftLast, pa);
        found[k].rightFirst = std::min(found[k].rightFirst, pb);
        found[k].rightLast = std::max(found[k].rightLast, pb);
      }
    }
    for (int k = 0; k < kStretches; ++k) {
      const Ends& e = ends[k] = found[k];
      if (e.leftLast >= e.rightFirst || e.leftLast - e.leftFirst >= CoverageRowWriter::kSolidRun ||
          e.rightLast - e.rightFirst >= CoverageRowWriter::kSolidRun || (k > 0 && ends[k - 1].rightLast >= e.leftFirst))
        return false;
    }
    return true;
  }
  // The sub-samples of pixel p that the k-th stretches cover.
  int Covered(int k, int p, int n) const
  {
    const int from = p * n;
    const int to = from + n;
    auto in = [&](int i) { return std::max(0, std::min(b[k][i], to) - std::max(a[k][i], from)); };
    // The default oversampling, unrolled.
    if (n == 3)
      return in(0) + in(1) + in(2);
    int covered = 0;
    for (int i = 0; i < n; ++i)
      covered += in(i);
    return covered;
  }
  // Writes the group's pixel row; coverage(c) is the value of c covered
  // sub-samples.
  template <class Coverage>
  void Write(SpanSink& sink, const DirectSpanRows* direct, std::uint8_t* bytes, int x, int y, int n,
             Coverage&& coverage) const
  {
    const int lo = ends[0].leftFirst;
    CoverageRowWriter writer(sink, direct, bytes, x, y, ends[kStretches - 1].rightLast - lo, false);
    for (int k = 0; k < kStretches; ++k) {
      const Ends& e = ends[k];
      if (k > 0 && e.leftFirst > ends[k - 1].rightLast + 1)
        writer.Constant(ends[k - 1].rightLast + 1 - lo, e.leftFirst - ends[k - 1].rightLast - 1, 0);
      for (int p = e.leftFirst; p <= e.leftLast; ++p)
        writer.Pixel(p - lo, coverage(Covered(k, p, n)));
      if (e.rightFirst > e.leftLast + 1)
        writer.Constant(e.leftLast + 1 - lo, e.rightFirst - e.leftLast - 1, coverage(n * n));
      for (int p = e.rightFirst; p <= e.rightLast; ++p)
        writer.Pixel(p - lo, coverage(Covered(k, p, n)));
    }
    writer.Flush();
  }
};

} // namespace

bool RenderTableBoxCount(const EdgeTable& table, SpanSink& sink)
{
  const int n = table.oversampling;
  const int width = table.GetWidth();
  const int pixels = (width + n - 1) / n;
  // What a pixel's sub-samples add to its own coverage, and what they add
  // to every pixel after it (a stretch's whole pixels): the two side by side,
  // read and cleared together.
  struct Cell {
    std::int32_t own;
    std::int32_t after;
  };
  Scratch<Cell> cells(static_cast<std::size_t>(pixels) + 1);
  Scratch<std::uint8_t> bytes(static_cast<std::size_t>(pixels) + 1 + CoverageRowWriter::kSlack);
  // One bit a pixel: the pixels where coverage may change, visited in
  // order by scanning the words, with no sort.
  Scratch<std::uint64_t> marked(static_cast<std::size_t>(pixels) / 64 + 2);
  if (!cells.data || !bytes.data || !marked.data)
    return false;
  DirectSpanRows direct;
  const bool hasDirect = sink.GetDirectRows(&direct);
  const ColumnDivider columns(n);
  const int k = 65280 / (n * n);
  const int bias = 65280 - k * n * n;
  auto coverage = [k, bias](int covered) { return static_cast<std::uint8_t>((covered * k + bias) >> 8); };

  const bool wholeLeft = table.left % n == 0;
  const bool wholeTop = table.top % n == 0;
  const int leftPixel = table.left / n;
  const int topPixel = table.top / n;
  const int rows = std::min(table.rowCount, table.allocatedRows);
  // Tables made for a device rectangle start on whole pixels, where the
  // pixel of a position needs no divide.
  auto pixelX = [&](int column) { return wholeLeft ? leftPixel + column : columns.Divide(table.left + column * n); };
  for (int first = 0, group = 0; first < rows; first += n, ++group) {
    const int groupRows = GroupRows(table, first);
    const int y = wholeTop ? topPixel + group : columns.Divide(table.top + first);
    // Most groups of a shape's rows cross it once or twice in each sub-row,
    // with a short partly covered stretch of pixels at either end of each
    // crossing. Such a group's pixels are counted directly, with the same
    // spans as below.
    if (groupRows == n) {
      const DirectSpanRows* rowsHere = hasDirect ? &direct : nullptr;
      const int crossings = table.rows[first].count;
      if (crossings == 2) {
        StretchGroup<1> one;
        if (one.Take(table, first, n, columns)) {
          one.Write(sink, rowsHere, bytes.data, pixelX(one.ends[0].leftFirst), y, n, coverage);
          continue;
        }
      } else if (crossings == 4) {
        StretchGroup<2> two;
        if (two.Take(table, first, n, columns)) {
          two.Write(sink, rowsHere, bytes.data, pixelX(two.ends[0].leftFirst), y, n, coverage);
          continue;
        }
      }
    }
    // The lowest and highest pixel marked: every column is held to the
    // table, so the marks stay inside the scratch rows whatever order a
    // row's crossings come in (NaN positions sort anywhere), and the scan
    // below reaches and clears them all.
    int lo = INT32_MAX;
    int hi = -1;
    // A stretch of columns adds to the pixels it touches: the partly covered
    // one it starts in and the one it ends in directly, the whole ones in
    // between as a step after its first pixel, taken back at its last. Between
    // the pixels so marked the coverage does not change.
    auto mark = [&](int p) { marked.data[p >> 6] |= std::uint64_t{1} << (p & 63); };
    // The step is taken back in the pixel of the stretch's last column, so
    // that every pixel marked holds a covered sub-sample: no span the
    // writer makes starts or ends on an empty pixel.
    for (int i = 0; i < groupRows; ++i)
      ForEachCoveredRun(table.rows[first + i], width, table.fillRule, kCountStart, kCountStart, [&](int a, int b) {
        const int pa = columns.Quotient(a);
        const int pb = columns.Quotient(b - 1);
        lo = std::min(lo, pa);
        hi = std::max(hi, pb);
        mark(pa);
        if (pa == pb) {
          cells.data[pa].own += b - a;
          return;
        }
        cells.data[pa].own += n - columns.Remainder(a, pa);
        cells.data[pa].after += n;
        cells.data[pb].own += columns.Remainder(b - 1, pb) + 1 - n;
        cells.data[pb].after -= n;
        mark(pb);
      });
    if (hi < 0)
      continue;

    // Every step is taken back by the highest mark, so nothing is left to
    // write after it.
    CoverageRowWriter writer(sink, hasDirect ? &direct : nullptr, bytes.data, pixelX(lo), y, hi - lo, false);
    int whole = 0;
    int p = lo;
    const int lastWord = hi >> 6;
    for (int word = lo >> 6; word <= lastWord; ++word) {
      // The inside of a wide shape: empty words passed over four at a time,
      // none written.
      while (word + 4 <= lastWord &&
             (marked.data[word] | marked.data[word + 1] | marked.data[word + 2] | marked.data[word + 3]) == 0)
        word += 4;
      while (marked.data[word] == 0 && word < lastWord)
        ++word;
      for (std::uint64_t bits = marked.data[word]; bits != 0; bits &= bits - 1) {
        const int at = word * 64 + std::countr_zero(bits);
        if (at > p)
          writer.Constant(p - lo, at - p, coverage(whole));
        Cell& cell = cells.data[at];
        writer.Pixel(at - lo, coverage(cell.own + whole));
        whole += cell.after;
        cell = Cell{0, 0};
        p = at + 1;
      }
      marked.data[word] = 0;
    }
    writer.Flush();
  }
  return true;
}

namespace {

// A stretch of columns [start, end).
struct Stretch {
  int start;
  int end;
};

// The stretches covered in every sub-row of a group, in order, into out
// (room for all the rows' stretches together); their count. Pixels wholly inside them
// are fully covered.
template <class Runs> int CommonStretches(int rows, Runs&& runsOf, Stretch* out, Stretch* spare)
{
  int count = 0;
  runsOf(0, [&](int a, int b) { out[count++] = Stretch{a, b}; });
  for (int r = 1; r < rows && count > 0; ++r) {
    int kept = 0;
    int i = 0;
    runsOf(r, [&](int a, int b) {
      while (i < count && out[i].end <= a)
        ++i;
      for (int j = i; j < count && out[j].start < b; ++j) {
        const int l = std::max(a, out[j].start);
        const int h = std::min(b, out[j].end);
        if (h > l)
          spare[kept++] = Stretch{l, h};
      }
    });
    std::copy(spare, spare + kept, out);
    count = kept;
  }
  return count;
}

} // namespace

bool RenderTableWeighted(const EdgeTable& table, SpanSink& sink, const std::uint16_t* weights)
{
  const int n = table.oversampling;
  const int width = table.GetWidth();
  // Whole pixels, so that the last one's weights are all there.
  const int columns = (width + n - 1) / n * n;
  const std::size_t rowSize = static_cast<std::size_t>(columns);
  Scratch<std::uint16_t> accumulators(rowSize * static_cast<std::size_t>(n));
  Scratch<std::uint16_t> weightRows(rowSize * static_cast<std::size_t>(n));
  if (!accumulators.data || !weightRows.data)
    return false;
  // Each weight row repeats its row of the matrix across the width.
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < columns; ++c)
      weightRows.data[rowSize * i + c] = weights[i * n + c % n];
  const SampleOps& ops = GetU16SampleOps();
  const ColumnDivider divider(n);

  // What a fully covered pixel comes to, through the same row operations:
  // the inside of a shape is written as that value without adding up its
  // columns.
  int fullValue = 0;
  {
    std::uint16_t sum[kMaxKernelSize] = {};
    std::uint16_t acc[kMaxKernelSize];
    for (int i = 0; i < n; ++i) {
      std::uint16_t* row = i == 0 ? sum : acc;
      std::fill(row, row + n, 0xFFFF);
      ops.And(row, weightRows.data + rowSize * i, n);
      if (i > 0)
        ops.Add(sum, acc, n);
    }
    unsigned total = 0;
    for (int j = 0; j < n; ++j)
      total += sum[j];
    fullValue = static_cast<int>(total >> 8);
  }
  // Shorter insides are added up like the rest.
  constexpr int kMinimumInside = 4;
  // The stretches common to a group's sub-rows and its insides: at most as
  // many as the sub-rows have stretches together.
  int widest = 0;
  for (int r = 0; r < table.allocatedRows; ++r)
    widest = std::max(widest, table.rows[r].count);
  const std::size_t stretchRoom = static_cast<std::size_t>(n) * (static_cast<std::size_t>(widest) / 2 + 1);
  Scratch<Stretch> common(stretchRoom);
  Scratch<Stretch> spare(stretchRoom);
  Scratch<Stretch> insides(stretchRoom);
  Scratch<Stretch> touched(stretchRoom);
  if (!common.data || !spare.data || !insides.data || !touched.data)
    return false;

  const int rows = std::min(table.rowCount, table.allocatedRows);
  for (int first = 0; first < rows; first += n) {
    const int groupRows = GroupRows(table, first);
    int start = 0;
    int end = 0;
    if (!GroupExtent(table, divider, first, groupRows, kWeightedStart, &start, &end))
      continue;
    auto runsOf = [&](int i, auto&& covered) {
      ForEachCoveredRun(table.rows[first + i], width, table.fillRule, kWeightedStart, kWeightedWindingStart, covered);
    };
    // The fully covered pixels, relative to start.
    int insideCount = 0;
    if (groupRows == n) {
      const int stretches = CommonStretches(n, runsOf, common.data, spare.data);
      for (int k = 0; k < stretches; ++k) {
        // A winding run may begin a column before the extent.
        const int a = std::max(common.data[k].start, start);
        const int b = std::min(common.data[k].end, end);
        if (b <= a)
          continue;
        const int from = divider.Quotient(a - start + n - 1);
        const int to = divider.Quotient(b - start);
        if (to - from >= kMinimumInside)
          insides.data[insideCount++] = Stretch{from, to};
      }
    }
    // The pixels any sub-row reaches, relative to start: the others stay
    // empty and are not added up.
    int touchedCount = 0;
    for (int i = 0; i < groupRows; ++i)
      runsOf(i, [&](int a, int b) {
        a = std::max(a, start);
        b = std::min(b, end);
        if (b > a)
          touched.data[touchedCount++] = Stretch{divider.Quotient(a - start), divider.Quotient(b - start + n - 1)};
      });
    std::sort(touched.data, touched.data + touchedCount,
              [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    int merged = 0;
    for (int k = 0; k < touchedCount; ++k) {
      if (merged > 0 && touched.data[k].start <= touched.data[merged - 1].end)
        touched.data[merged - 1].end = std::max(touched.data[merged - 1].end, touched.data[k].end);
      else
        touched.data[merged++] = touched.data[k];
    }
    touchedCount = merged;
    // The columns added up: those of the touched pixels outside the insides
    // (each inside lies within one touched stretch).
    auto addUp = [&](auto&& each) {
      int k = 0;
      for (int t = 0; t < touchedCount; ++t) {
        int from = touched.data[t].start;
        const int to = touched.data[t].end;
        for (; k < insideCount && insides.data[k].start < to; ++k) {
          if (insides.data[k].start > from)
            each(start + from * n, start + insides.data[k].start * n);
          from = insides.data[k].end;
        }
        if (to > from)
          each(start + from * n, start + to * n);
      }
    };
    std::uint16_t* sum = accumulators.data;
    for (int i = 0; i < n; ++i) {
      std::uint16_t* acc = accumulators.data + rowSize * i;
      addUp([&](int a, int b) { std::fill(acc + a, acc + b, 0); });
      // Covered columns are filled only where they are added up.
      if (i < groupRows)
        runsOf(i, [&](int a, int b) {
          addUp([&](int from, int to) {
            const int l = std::max(a, from);
            const int h = std::min(b, to);
            if (h > l)
              std::fill(acc + l, acc + h, 0xFFFF);
          });
        });
      addUp([&](int a, int b) {
        ops.And(acc + a, weightRows.data + rowSize * i + a, b - a);
        if (i > 0)
          ops.Add(sum + a, acc + a, b - a);
      });
    }
    sum += start;
    // Neighbouring pixels of equal coverage go out as one span.
    const int y = divider.Divide(table.top + first);
    int runStart = 0;
    int runValue = 0;
    const int pixels = divider.Quotient(end - start);
    int inside = 0;
    int reached = 0;
    for (int p = 0; p <= pixels;) {
      while (reached < touchedCount && touched.data[reached].end <= p)
        ++reached;
      int value = -1;
      int next = p + 1;
      if (inside < insideCount && p == insides.data[inside].start) {
        value = fullValue;
        next = insides.data[inside++].end;
      } else if (p < pixels && (reached == touchedCount || p < touched.data[reached].start)) {
        value = 0;
        next = reached == touchedCount ? pixels : touched.data[reached].start;
      } else if (p < pixels) {
        unsigned total = 0;
        for (int j = 0; j < n; ++j)
          total += sum[p * n + j];
        value = static_cast<int>(total >> 8);
      }
      if (value != runValue) {
        if (runValue > 0)
          sink.PaintSolidSpan(divider.Divide(table.left + start) + runStart, y, runValue, p - runStart);
        runStart = p;
        runValue = value;
      }
      p = next;
    }
  }
  return true;
}

bool RenderTableConeFilter(const EdgeTable& table, SpanSink& sink)
{
  const ConePairs& pairs = GetConePairs();
  const int width = table.GetWidth();
  const int pixels = (width + 3) / 4;
  const std::size_t size = static_cast<std::size_t>(pixels) + 3;
  Scratch<std::int32_t> store(size * 4);
  Scratch<std::uint8_t> bytes(size + CoverageRowWriter::kSlack);
  const std::size_t words = size / 64 + 1;
  Scratch<std::uint64_t> marks(words * 2);
  if (!store.data || !bytes.data || !marks.data)
    return false;
  ConeCounters rowsOf[2] = {{store.data, store.data + size, marks.data, INT32_MAX, -1},
                            {store.data + 2 * size, store.data + 3 * size, marks.data + words, INT32_MAX, -1}};
  DirectSpanRows direct;
  const bool hasDirect = sink.GetDirectRows(&direct);
  ConeCounters* current = &rowsOf[0];
  ConeCounters* next = &rowsOf[1];

  const int rows = std::min(table.rowCount, table.allocatedRows);
  for (int first = 0; first < rows; first += 4) {
    const int groupRows = std::min(4, table.allocatedRows - first);
    for (int a = 0; a < groupRows; ++a)
      ForEachCoveredRun(table.rows[first + a], width, table.fillRule, kCountStart, kCountStart, [&](int s, int e) {
        current->Add(pairs, a, s, e);
        if (a > 0)
          next->Add(pairs, 4 - a, s, e);
      });
    // The pixels lo..hi (held to the row), as one coverage row.
    const int lo = current->lo;
    const int hi = std::min(current->hi, pixels);
    if (lo > hi) {
      current->Drain([](int) {});
      std::swap(current, next);
      continue;
    }
    CoverageRowWriter writer(sink, hasDirect ? &direct : nullptr, bytes.data, table.left / 4 + lo,
                             (table.top + first) / 4, hi - lo, true);
    std::int32_t whole = 0;
    int p = lo;
    current->Drain([&](int q) {
      if (q > hi)
        return;
      if (q > p)
        writer.Constant(p - lo, q - p, static_cast<std::uint8_t>(whole >> 8));
      whole += current->steps[q];
      writer.Pixel(q - lo, static_cast<std::uint8_t>((current->direct[q] + whole) >> 8));
      p = q + 1;
    });
    if (p <= hi)
      writer.Constant(p - lo, hi + 1 - p, static_cast<std::uint8_t>(whole >> 8));
    writer.Flush();
    std::swap(current, next);
  }
  return true;
}

void BoxWeights(double* weights, int columns, int rows, double)
{
  const double w = 1.0 / (static_cast<double>(columns) * rows);
  std::fill(weights, weights + columns * rows, w);
}

namespace {

void Normalise(double* weights, int count)
{
  double sum = 0;
  for (int i = 0; i < count; ++i)
    sum += weights[i];
  if (sum > 0)
    for (int i = 0; i < count; ++i)
      weights[i] /= sum;
}

} // namespace

void ConeWeights(double* weights, int columns, int rows, double radius)
{
  const double cx = (columns - 1) / 2.0;
  const double cy = (rows - 1) / 2.0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const double w = 1 - std::sqrt((i - cy) * (i - cy) + (j - cx) * (j - cx)) / radius;
      weights[i * columns + j] = w > 0 ? w : 0;
    }
  Normalise(weights, columns * rows);
}

void GaussianWeights(double* weights, int columns, int rows, double sigma)
{
  const double cx = (columns - 1) / 2.0;
  const double cy = (rows - 1) / 2.0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j)
      weights[i * columns + j] = std::exp(-((i - cy) * (i - cy) + (j - cx) * (j - cx)) / (2 * sigma * sigma));
  Normalise(weights, columns * rows);
}

void QuantizeWeights(std::uint16_t* out, int total, const double* weights, int rows, int columns)
{
  const int count = rows * columns;
  long left = total;
  for (int i = 0; i < count; ++i) {
    const double w = weights[i];
    const double v = std::isfinite(w) && w > 0 ? std::min(1.0, w) * total : 0.0;
    const long q = std::min(left, static_cast<long>(v));
    out[i] = static_cast<std::uint16_t>(q);
    left -= q;
  }
  if (count > 0)
    out[count / 2] = static_cast<std::uint16_t>(out[count / 2] + left);
}

bool RenderTableWithWeights(const EdgeTable& table, SpanSink& sink, const double* weights)
{
  const int n = table.oversampling;
  std::uint16_t quantised[kMaxKernelSize * kMaxKernelSize];
  QuantizeWeights(quantised, 65535, weights, n, n);
  return RenderTableWeighted(table, sink, quantised);
}

bool RenderTableWithKernel(const EdgeTable& table, SpanSink& sink, KernelFunction kernel, double parameter)
{
  const int n = table.oversampling;
  double weights[kMaxKernelSize * kMaxKernelSize];
  (kernel ? kernel : BoxWeights)(weights, n, n, parameter);
  return RenderTableWithWeights(table, sink, weights);
}

bool RenderTableCone(const EdgeTable& table, SpanSink& sink)
{
  return RenderTableWithKernel(table, sink, ConeWeights, table.oversampling);
}

bool RenderTableGaussian(const EdgeTable& table, SpanSink& sink)
{
  return RenderTableWithKernel(table, sink, GaussianWeights, table.oversampling);
}
