#include "imaging/draw/EdgeTable.h"

#include "imaging/draw/CurveFlattening.h"
#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/PathGeometry.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/SpanSink.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A table taller than this (in sub-sample rows) or wider is refused rather
// than allocated: no image the program makes comes near it.
constexpr std::int64_t kMaxTableRows = std::int64_t{1} << 20;
constexpr std::int64_t kMaxTableWidth = std::int64_t{1} << 28;
constexpr int kUnset = -99999999;

// The pixel or sub-sample index of a coordinate: floor, except just below an
// integer. The caller keeps v inside the int range.
int PixelIndex(double v)
{
  return static_cast<int>(std::rint(v - 0.49999));
}

// The pixel of a crossing, for the renderers: clamped in floating point first.
int CrossingPixel(double x, int width)
{
  return std::clamp(PixelIndex(std::clamp(x, -1.0, width + 1.0)), 0, width);
}

bool IsFinite(const DPoint& p)
{
  return std::isfinite(p.x) && std::isfinite(p.y);
}

void RaiseWidest(EdgeTable& table, const EdgeRow& row)
{
  table.widestRow = std::max(table.widestRow, row.count);
}

bool InsertCrossing(EdgeRow& row, std::int32_t direction, double x)
{
  if (row.count >= row.capacity && !GrowCrossings(row))
    return false;
  int at = 0;
  while (at < row.count && row.crossings[at].x < x)
    ++at;
  // Rows are short: a loop moves the few crossings after it cheaper than a
  // call.
  for (int i = row.count; i > at; --i)
    row.crossings[i] = row.crossings[i - 1];
  row.crossings[at] = EdgeCrossing{x, direction};
  ++row.count;
  return true;
}

DRect ClampedDRect(const DRect& r)
{
  auto c = [](double v) { return std::clamp(v, -kMaxDeviceCoordinate, kMaxDeviceCoordinate); };
  return DRect{c(r.left), c(r.top), c(r.right), c(r.bottom)};
}

// Encloses a device rectangle in whole pixels and multiplies it by the
// oversampling; false when nothing is left.
bool SubsampleRect(RECT* out, DRect device, int oversampling)
{
  if (!(device.right > device.left) || !(device.bottom > device.top))
    return false;
  device = ClampedDRect(device);
  RECT pixels{static_cast<LONG>(std::floor(device.left + 1e-6)), static_cast<LONG>(std::floor(device.top + 1e-6)),
              static_cast<LONG>(std::ceil(device.right - 1e-6)), static_cast<LONG>(std::ceil(device.bottom - 1e-6))};
  if (pixels.right <= pixels.left || pixels.bottom <= pixels.top)
    return false;
  MultiplyRect(&pixels, oversampling);
  *out = pixels;
  return true;
}

int ClampOversampling(int requested)
{
  return std::clamp(requested, 1, kMaxOversampling);
}

} // namespace

EdgeTable* CreateEdgeTable(const RECT& rect, std::int32_t fillRule, std::int32_t requestedOversampling,
                           bool poolAllowed)
{
  const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
  const std::int64_t width = std::int64_t{rect.right} - rect.left;
  if (height <= 0 || width < 0 || width > kMaxTableWidth)
    return nullptr;
  const int oversampling = ClampOversampling(requestedOversampling);
  const std::int64_t rows = height + 2 * std::int64_t{oversampling};
  if (rows > kMaxTableRows)
    return nullptr;

  EdgeTable* table = TryNew<EdgeTable>();
  if (!table)
    return nullptr;
  table->store = AllocateEdgeRows(static_cast<int>(rows), poolAllowed);
  if (!table->store) {
    delete table;
    return nullptr;
  }
  table->left = rect.left;
  table->top = rect.top;
  table->right = rect.right;
  table->bottom = rect.bottom;
  table->oversampling = oversampling;
  table->requestedOversampling = requestedOversampling;
  table->rowCount = static_cast<std::int32_t>(height) + oversampling;
  table->allocatedRows = static_cast<std::int32_t>(rows);
  table->rows = table->store->rows;
  table->fillRule = fillRule;
  table->renderMode = kRenderPolygon;
  return table;
}

void FreeEdgeTable(EdgeTable* table)
{
  if (!table)
    return;
  ReleaseEdgeRows(table->store, table->allocatedRows);
  delete table;
}

namespace {

// AddCrossing's steps, inline where a builder adds many crossings to short
// rows.
inline bool PlaceCrossing(EdgeRow& row, std::int32_t direction, double x)
{
  EdgeCrossing* c = row.crossings;
  const int n = row.count;
  if (n == 0) {
    c[0] = EdgeCrossing{x, direction};
    row.count = 1;
    return true;
  }
  if (n == 1) {
    // The block holds four, so a second crossing never needs room.
    if (x >= c[0].x) {
      c[1] = EdgeCrossing{x, direction};
    } else {
      c[1] = c[0];
      c[0] = EdgeCrossing{x, direction};
    }
    row.count = 2;
    return true;
  }
  if (n >= row.capacity)
    return InsertCrossing(row, direction, x);
  int at = 0;
  while (at < n && c[at].x < x)
    ++at;
  // The crossings after it move up one by passing the new one along: a
  // short row costs a few moves rather than a call.
  EdgeCrossing moved{x, direction};
  for (int i = at; i < n; ++i)
    std::swap(moved, c[i]);
  c[n] = moved;
  row.count = n + 1;
  return true;
}

} // namespace

bool AddCrossing(EdgeRow& row, std::int32_t direction, double x)
{
  return PlaceCrossing(row, direction, x);
}

bool AddDirectedCrossing(EdgeRow& row, int x, std::int32_t direction)
{
  const double at = x;
  if (direction == kCrossingPixel && row.count >= 2)
    for (int i = 0; i < row.count; ++i)
      if (std::fabs(row.crossings[i].x - at) < kGeometryTolerance)
        return true;
  return AddCrossing(row, direction, at);
}

namespace {

// A polygon edge clipped to the band and made ready for its rows: the table
// rows [first, last) it crosses (none when first >= last) and its position
// at each row centre.
struct PreparedEdge {
  int first = 0;
  int last = 0;
  int g = 0;
  double x0 = 0;
  double step = 0;
  bool vertical = false;
  std::int32_t direction = kCrossingDown;
};

[[gnu::always_inline]] inline PreparedEdge PrepareEdge(const EdgeTable& table, DPoint p0, DPoint p1, double bandTop,
                                                       double bandBottom)
{
  PreparedEdge edge;
  if (!IsFinite(p0) || !IsFinite(p1))
    return edge;
  // Most edges lie inside the band: the clip's own first test, made here,
  // keeps their ends in registers.
  const bool inside = p0.y >= bandTop && p0.y <= bandBottom && p1.y >= bandTop && p1.y <= bandBottom;
  if (!inside && !ClipSegmentToBand(&p0, &p1, bandTop, bandBottom))
    return edge;
  if (p1.y < p0.y) {
    std::swap(p0, p1);
    edge.direction = kCrossingUp;
  }
  // Clipped to the band, the rows are inside the table (a flat segment kept
  // as it was may still lie outside: it adds no row anyway).
  const double top = std::clamp(p0.y, bandTop, bandBottom);
  const double bottom = std::clamp(p1.y, bandTop, bandBottom);
  const int g = static_cast<int>(std::rint(top)) - table.top;
  const int e = static_cast<int>(std::rint(bottom)) - table.top;
  if (g >= e)
    return edge;
  edge.first = std::max(g, 0);
  edge.last = std::min(e, table.allocatedRows);
  edge.g = g;
  edge.x0 = p0.x - table.left;
  const double dx = p1.x - p0.x;
  edge.vertical = std::fabs(dx) < kGeometryTolerance;
  // An edge of one row (many of a small curve's) needs no divide: a
  // quotient by one is the dividend.
  edge.step = edge.vertical ? 0.0 : e - g == 1 ? dx : dx / (e - g);
  return edge;
}

// The edge's crossings in the rows [from, to), each handed to add(row,
// direction, x).
template <class Add>
[[gnu::always_inline]] inline bool AddPreparedRows(EdgeTable& table, const PreparedEdge& edge, int from, int to,
                                                   Add&& add)
{
  // Held in locals: the rows written could otherwise be the edge's fields
  // for all the compiler knows.
  from = std::max(from, edge.first);
  to = std::min(to, edge.last);
  const int g = edge.g;
  const double x0 = edge.x0;
  const double step = edge.step;
  const bool vertical = edge.vertical;
  const std::int32_t direction = edge.direction;
  EdgeRow* rows = table.rows;
  bool complete = true;
  int widest = table.widestRow;
  for (int j = from; j < to; ++j) {
    EdgeRow& row = rows[j];
    complete &= add(row, direction, vertical ? x0 : x0 + step * (j - g));
    widest = std::max(widest, row.count);
  }
  table.widestRow = widest;
  return complete;
}

// The crossings of a polygon edge clipped to the band, one per row centre,
// each handed to add(row, direction, x).
template <class Add>
bool AddEdgeCrossings(EdgeTable& table, DPoint p0, DPoint p1, double bandTop, double bandBottom, Add&& add)
{
  const PreparedEdge edge = PrepareEdge(table, p0, p1, bandTop, bandBottom);
  return AddPreparedRows(table, edge, edge.first, edge.last, add);
}

// Edges a builder hands over together are taken this many at a time.
constexpr int kEdges = 64;

// A row's first crossings are inserted in place, as AddCrossing does: most
// rows never hold more, and need no sort. Later ones are appended.
constexpr int kInsertedCrossings = 16;

bool AppendCrossing(EdgeRow& row, std::int32_t direction, double x)
{
  if (row.count < kInsertedCrossings)
    return PlaceCrossing(row, direction, x);
  if (row.count >= row.capacity && !GrowCrossings(row))
    return false;
  row.crossings[row.count] = EdgeCrossing{x, direction, 0};
  ++row.count;
  return true;
}

// AddCrossing's own steps for the appended crossings, in the order they
// came: for rows with a position that is not a number, which no sort can
// order.
void InsertAppended(EdgeRow& row)
{
  EdgeCrossing* c = row.crossings;
  for (int k = kInsertedCrossings; k < row.count; ++k) {
    const EdgeCrossing moved = c[k];
    int at = 0;
    while (at < k && c[at].x < moved.x)
      ++at;
    std::memmove(c + at + 1, c + at, static_cast<std::size_t>(k - at) * sizeof(EdgeCrossing));
    c[at] = moved;
  }
}

void SortEdgeRow(EdgeRow& row)
{
  const int n = row.count;
  if (n <= kInsertedCrossings)
    return;
  EdgeCrossing* c = row.crossings;
  // AddCrossing puts each crossing before the equal ones present: among
  // equal positions the appended ones come later-first, then the inserted
  // ones in the order they already have.
  bool numbers = true;
  for (int i = 0; i < n; ++i) {
    numbers &= !std::isnan(c[i].x);
    c[i].order = i >= kInsertedCrossings ? n - 1 - i : n + i;
  }
  if (!numbers) {
    InsertAppended(row);
    return;
  }
  std::sort(c, c + n, [](const EdgeCrossing& a, const EdgeCrossing& b) {
    return a.x < b.x || (a.x == b.x && a.order < b.order);
  });
}

// Where each of K crossings added one by one to an empty row ends up, as
// PlaceCrossing places them, when no position is NaN: in order of x, and
// among equal positions the third and later ones first, the latest first,
// then the first and the second in that order. The tie key of the one added
// p-th:
constexpr int TieKey(int p, int k)
{
  return p >= 2 ? k - 1 - p : k - 2 + p;
}

// The place of each of K crossings in their row, less(a, b) telling whether
// the a-th added lies strictly left of the b-th.
template <int K, class Less>
constexpr void OrderPlaces(Less&& less, int* place)
{
  for (int p = 0; p < K; ++p)
    place[p] = 0;
  for (int p = 0; p < K; ++p)
    for (int q = p + 1; q < K; ++q) {
      // Of the two, the one with the higher tie key goes first only when it
      // lies strictly left of the other.
      const bool swapped = TieKey(q, K) < TieKey(p, K);
      const int low = swapped ? q : p;
      const int high = swapped ? p : q;
      const bool highFirst = less(high, low);
      place[low] += highFirst;
      place[high] += !highFirst;
    }
}

// x0 + -0 * n is x0 itself for every x0, -0 included, as a vertical edge's
// crossings must be; other edges step as AddPreparedRows steps them.
double RowStep(const PreparedEdge& edge)
{
  return edge.vertical ? -0.0 : edge.step;
}

// The rows [from, to), all crossed by the same K prepared edges (their
// indices in active, in the order they were given) and by no other: each
// empty row takes its K crossings at once, every crossing stored straight
// into the place the one-by-one insertion would leave it in. A row that
// already holds crossings takes them one by one. No step may be infinite,
// so that no position is NaN.
template <int K>
bool AddRowsTogether(EdgeTable& table, const PreparedEdge* edges, const int* active, int from, int to)
{
  double x0[K];
  double step[K];
  int g[K];
  std::int32_t direction[K];
  for (int p = 0; p < K; ++p) {
    const PreparedEdge& edge = edges[active[p]];
    x0[p] = edge.x0;
    step[p] = RowStep(edge);
    g[p] = edge.g;
    direction[p] = edge.direction;
  }
  EdgeRow* rows = table.rows;
  bool complete = true;
  int widest = std::max(table.widestRow, K);
  for (int j = from; j < to; ++j) {
    EdgeRow& row = rows[j];
    double x[K];
    for (int p = 0; p < K; ++p)
      x[p] = x0[p] + step[p] * (j - g[p]);
    if (row.count != 0) [[unlikely]] {
      for (int p = 0; p < K; ++p)
        complete &= AppendCrossing(row, direction[p], x[p]);
      widest = std::max(widest, row.count);
      continue;
    }
    int place[K];
    OrderPlaces<K>([&x](int a, int b) { return x[a] < x[b]; }, place);
    // A row's block holds four crossings.
    EdgeCrossing* c = row.crossings;
    for (int p = 0; p < K; ++p)
      c[place[p]] = EdgeCrossing{x[p], direction[p]};
    row.count = K;
  }
  table.widestRow = widest;
  return complete;
}

#if defined(__SSE2__)

// The comparisons that order four crossings, as bits: x0 < x2, x1 < x2,
// x0 < x3, x1 < x3, x1 < x0, x2 < x3 (lowest first); for each outcome the
// four places, in bytes from the row's start.
struct FourPlaces {
  std::uint8_t offset[4];
};

constexpr bool FourLess(int bits, int a, int b)
{
  constexpr int kPairs[6][2] = {{0, 2}, {1, 2}, {0, 3}, {1, 3}, {1, 0}, {2, 3}};
  for (int i = 0; i < 6; ++i)
    if (kPairs[i][0] == a && kPairs[i][1] == b)
      return (bits >> i) & 1;
  // The tie keys ask only for the pairs above.
  throw "an order no bit tells";
}

constexpr std::array<FourPlaces, 64> MakeFourPlaces()
{
  std::array<FourPlaces, 64> table{};
  for (int bits = 0; bits < 64; ++bits) {
    int place[4];
    OrderPlaces<4>([bits](int a, int b) { return FourLess(bits, a, b); }, place);
    for (int p = 0; p < 4; ++p)
      table[bits].offset[p] = static_cast<std::uint8_t>(place[p] * sizeof(EdgeCrossing));
  }
  return table;
}

constexpr std::array<FourPlaces, 64> kFourPlaces = MakeFourPlaces();

// AddRowsTogether for two or four edges, two positions to a register: each
// crossing is made whole in a register (its position, its direction and a
// zero order) and stored in one go at the place the comparisons' bits give.
template <int K>
bool AddRowsTogetherSimd(EdgeTable& table, const PreparedEdge* edges, const int* active, int from, int to)
{
  static_assert(K == 2 || K == 4);
  static_assert(sizeof(EdgeCrossing) == 16 && offsetof(EdgeCrossing, direction) == 8 &&
                offsetof(EdgeCrossing, order) == 12);
  constexpr int kPairs = K / 2;
  __m128d x0[kPairs];
  __m128d step[kPairs];
  __m128d t[kPairs]; // j - g of the row, which stays exact counted up
  __m128d word[K];   // a crossing's direction and order in the high half
  for (int h = 0; h < kPairs; ++h) {
    const PreparedEdge& a = edges[active[2 * h]];
    const PreparedEdge& b = edges[active[2 * h + 1]];
    x0[h] = _mm_set_pd(b.x0, a.x0);
    step[h] = _mm_set_pd(RowStep(b), RowStep(a));
    t[h] = _mm_set_pd(from - b.g, from - a.g);
  }
  for (int p = 0; p < K; ++p)
    word[p] = _mm_castsi128_pd(_mm_set_epi32(0, edges[active[p]].direction, 0, 0));
  const __m128d one = _mm_set1_pd(1.0);
  EdgeRow* rows = table.rows;
  bool complete = true;
  int widest = std::max(table.widestRow, K);
  for (int j = from; j < to; ++j) {
    EdgeRow& row = rows[j];
    __m128d x[kPairs];
    for (int h = 0; h < kPairs; ++h) {
      x[h] = _mm_add_pd(x0[h], _mm_mul_pd(step[h], t[h]));
      t[h] = _mm_add_pd(t[h], one);
    }
    if (row.count != 0) [[unlikely]] {
      for (int h = 0; h < kPairs; ++h) {
        complete &= AppendCrossing(row, edges[active[2 * h]].direction, _mm_cvtsd_f64(x[h]));
        complete &= AppendCrossing(row, edges[active[2 * h + 1]].direction, _mm_cvtsd_f64(_mm_unpackhi_pd(x[h], x[h])));
      }
      widest = std::max(widest, row.count);
      continue;
    }
    auto* c = reinterpret_cast<char*>(row.crossings);
    int offset[K];
    if constexpr (K == 2) {
      // The second goes first only when strictly left of the first.
      const int swapped = _mm_comilt_sd(_mm_unpackhi_pd(x[0], x[0]), x[0]);
      offset[0] = swapped * static_cast<int>(sizeof(EdgeCrossing));
      offset[1] = static_cast<int>(sizeof(EdgeCrossing)) - offset[0];
    } else {
      const __m128d a = x[0];
      const __m128d b = x[1];
      const int bits = _mm_movemask_pd(_mm_cmplt_pd(a, _mm_unpacklo_pd(b, b))) |
                       _mm_movemask_pd(_mm_cmplt_pd(a, _mm_unpackhi_pd(b, b))) << 2 |
                       _mm_movemask_pd(_mm_cmplt_pd(_mm_shuffle_pd(a, b, 1), _mm_shuffle_pd(a, b, 2))) << 4;
      const FourPlaces& places = kFourPlaces[bits];
      for (int p = 0; p < 4; ++p)
        offset[p] = places.offset[p];
    }
    for (int h = 0; h < kPairs; ++h) {
      _mm_storeu_pd(reinterpret_cast<double*>(c + offset[2 * h]), _mm_move_sd(word[2 * h], x[h]));
      _mm_storeu_pd(reinterpret_cast<double*>(c + offset[2 * h + 1]), _mm_unpackhi_pd(x[h], word[2 * h + 1]));
    }
    row.count = K;
  }
  table.widestRow = widest;
  return complete;
}

#endif

// AddRowsTogether, through the SIMD rows where there are some for K and
// simd allows them.
template <int K>
bool AddRows([[maybe_unused]] bool simd, EdgeTable& table, const PreparedEdge* edges, const int* active, int from,
             int to)
{
#if defined(__SSE2__)
  if constexpr (K == 2 || K == 4)
    if (simd)
      return AddRowsTogetherSimd<K>(table, edges, active, from, to);
#endif
  return AddRowsTogether<K>(table, edges, active, from, to);
}

// The crossings of long edges that cross the same rows, row after row: the
// rows are cut where an edge starts or ends, and each run of rows between
// two cuts takes the crossings of the edges over all of it, edge after edge
// as they were given, so that every row comes out as if the edges had been
// appended one by one.
bool AddLongEdgeRows(EdgeTable& table, const PreparedEdge* edges, int n)
{
  int cuts[2 * kEdges];
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (edges[i].first < edges[i].last) {
      cuts[m++] = edges[i].first;
      cuts[m++] = edges[i].last;
    }
  std::sort(cuts, cuts + m);
  m = static_cast<int>(std::unique(cuts, cuts + m) - cuts);
  // The SIMD rows give the plain rows' crossings, bit for bit.
  const bool simd = HasMmx();
  bool complete = true;
  for (int s = 0; s + 1 < m; ++s) {
    const int from = cuts[s];
    const int to = cuts[s + 1];
    int active[kEdges];
    int k = 0;
    bool finite = true;
    for (int i = 0; i < n; ++i)
      if (edges[i].first <= from && edges[i].last >= to) {
        active[k++] = i;
        finite &= std::isfinite(edges[i].step);
      }
    if (finite) {
      switch (k) {
      case 0:
        continue;
      case 1:
        complete &= AddRows<1>(simd, table, edges, active, from, to);
        continue;
      case 2:
        complete &= AddRows<2>(simd, table, edges, active, from, to);
        continue;
      case 3:
        complete &= AddRows<3>(simd, table, edges, active, from, to);
        continue;
      case 4:
        complete &= AddRows<4>(simd, table, edges, active, from, to);
        continue;
      default:
        break;
      }
    }
    // Many edges over the same rows, or a position that may not be a
    // number: one crossing at a time, still row after row.
    EdgeRow* rows = table.rows;
    int widest = table.widestRow;
    for (int j = from; j < to; ++j) {
      EdgeRow& row = rows[j];
      for (int p = 0; p < k; ++p) {
        const PreparedEdge& edge = edges[active[p]];
        complete &= AppendCrossing(row, edge.direction, edge.vertical ? edge.x0 : edge.x0 + edge.step * (j - edge.g));
      }
      widest = std::max(widest, row.count);
    }
    table.widestRow = widest;
  }
  return complete;
}

} // namespace

bool AddPolygonEdge(EdgeTable& table, DPoint p0, DPoint p1, double bandTop, double bandBottom)
{
  return AddEdgeCrossings(table, p0, p1, bandTop, bandBottom, [](EdgeRow& row, std::int32_t direction, double x) {
    return AddCrossing(row, direction, x);
  });
}

bool AppendPolygonEdge(EdgeTable& table, DPoint p0, DPoint p1, double bandTop, double bandBottom)
{
  return AddEdgeCrossings(table, p0, p1, bandTop, bandBottom, AppendCrossing);
}

bool AppendPolygonEdges(EdgeTable& table, const DPoint* from, const DPoint* to, int count, double bandTop,
                        double bandBottom)
{
  constexpr int kBandRows = 64;
  bool complete = true;
  for (int start = 0; start < count; start += kEdges) {
    const int n = std::min(kEdges, count - start);
    PreparedEdge edges[kEdges];
    std::int64_t crossings = 0;
    int lo = table.allocatedRows;
    int hi = 0;
    for (int i = 0; i < n; ++i) {
      edges[i] = PrepareEdge(table, from[start + i], to[start + i], bandTop, bandBottom);
      if (edges[i].first < edges[i].last) {
        crossings += edges[i].last - edges[i].first;
        lo = std::min(lo, edges[i].first);
        hi = std::max(hi, edges[i].last);
      }
    }
    if (lo >= hi)
      continue;
    // Short edges one after another already keep to neighbouring rows;
    // taking the rows one by one pays where long edges cross the same rows
    // again and again.
    const std::int64_t bands = (hi - lo + kBandRows - 1) / kBandRows;
    if (bands < 2 || bands * n * 16 > crossings) {
      for (int i = 0; i < n; ++i)
        complete &= AddPreparedRows(table, edges[i], edges[i].first, edges[i].last, AppendCrossing);
      continue;
    }
    complete &= AddLongEdgeRows(table, edges, n);
  }
  return complete;
}

bool AppendPolyline(EdgeTable& table, const DPoint* points, std::size_t count, double scale, double bandTop,
                    double bandBottom)
{
  if (count < 2)
    return true;
  bool complete = true;
  DPoint from{points[0].x * scale, points[0].y * scale};
  for (std::size_t i = 1; i < count; ++i) {
    const DPoint to{points[i].x * scale, points[i].y * scale};
    const PreparedEdge edge = PrepareEdge(table, from, to, bandTop, bandBottom);
    complete &= AddPreparedRows(table, edge, edge.first, edge.last, AppendCrossing);
    from = to;
  }
  return complete;
}

void SortEdgeRows(EdgeTable& table)
{
  // No row took more than the crossings placed in order.
  if (table.widestRow <= kInsertedCrossings)
    return;
  for (int r = 0; r < table.allocatedRows; ++r)
    SortEdgeRow(table.rows[r]);
}

EdgeTable* ScanConvertPolygon(const DPoint* points, int count, const RECT* clip, std::int32_t fillRule,
                              std::int32_t requestedOversampling, bool poolAllowed)
{
  if (!points || count < 2)
    return nullptr;
  DRect bounds{0, 0, 0, 0};
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (!IsFinite(points[i]))
      continue;
    const DPoint& p = points[i];
    bounds = any ? DRect{std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                         std::max(bounds.bottom, p.y)}
                 : DRect{p.x, p.y, p.x, p.y};
    any = true;
  }
  if (!any)
    return nullptr;
  if (clip) {
    DRect clipped;
    if (!IntersectRectDRect(&clipped, clip, &bounds))
      return nullptr;
    bounds = clipped;
  }
  const int oversampling = ClampOversampling(requestedOversampling);
  RECT rect;
  if (!SubsampleRect(&rect, bounds, oversampling))
    return nullptr;
  EdgeTable* table = CreateEdgeTable(rect, fillRule, requestedOversampling, poolAllowed);
  if (!table)
    return nullptr;
  const double s = oversampling;
  auto scaled = [s](const DPoint& p) { return DPoint{p.x * s, p.y * s}; };
  for (int i = 0; i < count; ++i) {
    const DPoint& from = points[i == 0 ? count - 1 : i - 1];
    AddPolygonEdge(*table, scaled(from), scaled(points[i]), table->top, table->bottom);
  }
  return table;
}

EdgeTable* ScanConvertTransformedPolygon(const DPoint* points, int count, const Matrix3* matrix, const RECT* clip,
                                         std::int32_t fillRule, std::int32_t requestedOversampling, bool poolAllowed)
{
  if (!matrix || count <= 0)
    return ScanConvertPolygon(points, count, clip, fillRule, requestedOversampling, poolAllowed);
  auto* mapped = static_cast<DPoint*>(TryAllocate(static_cast<std::size_t>(count) * sizeof(DPoint)));
  if (!mapped)
    return nullptr;
  MatrixTransformPointsTo(matrix, mapped, points, count);
  EdgeTable* table = ScanConvertPolygon(mapped, count, clip, fillRule, requestedOversampling, poolAllowed);
  FreeAllocation(mapped);
  return table;
}

RECT EdgeTableBounds(const EdgeTable& table)
{
  RECT rect{table.left, table.top, table.right, table.bottom};
  MulDivRect(&rect, 1, table.oversampling);
  return rect;
}

void OffsetEdgeTable(EdgeTable& table, int dx, int dy)
{
  table.left += dx * table.oversampling;
  table.right += dx * table.oversampling;
  table.top += dy * table.oversampling;
  table.bottom += dy * table.oversampling;
}

void RenderAliasedTable(const EdgeTable& table, SpanSink& sink)
{
  const int width = table.GetWidth();
  const int rows = std::min(table.rowCount, table.allocatedRows);
  auto emit = [&](int row, int start, int end) {
    if (end >= start)
      sink.PaintSolidSpan(table.left + start, table.top + row, 255, end - start + 1);
  };
  for (int r = 0; r < rows; ++r) {
    const EdgeRow& row = table.rows[r];
    const int n = row.count;
    if (n == 0)
      continue;
    const EdgeCrossing* c = row.crossings;
    const double firstX = c[0].x;
    const double lastX = c[n - 1].x;
    const int g = firstX >= width ? width : std::max(0, CrossingPixel(firstX, width));
    const int f = lastX <= -1 ? -1 : CrossingPixel(lastX, width);
    if (std::min(width, f) < g)
      continue;

    if (n == 2) {
      emit(r, CrossingPixel(c[0].x, width), CrossingPixel(c[1].x, width));
      continue;
    }
    // Spans of one row never share a pixel: a translucent brush must not
    // blend twice where two spans meet.
    int nextFree = 0;
    if (table.fillRule != 0) {
      for (int i = 0; i + 1 < n; i += 2) {
        const int start = std::max(CrossingPixel(c[i].x, width), nextFree);
        const int end = CrossingPixel(c[i + 1].x, width) - 1;
        emit(r, start, end);
        nextFree = std::max(nextFree, end + 1);
      }
      continue;
    }
    int winding = 0;
    int start = 0;
    for (int i = 0; i < n; ++i) {
      const int before = winding;
      winding += WindingStep(c[i].direction);
      const int pixel = CrossingPixel(c[i].x, width);
      if (before == 0 && winding != 0) {
        start = std::max(pixel, nextFree);
      } else if (before != 0 && winding == 0) {
        emit(r, start, pixel);
        nextFree = std::max(nextFree, pixel + 1);
      }
    }
    if (winding != 0 && n >= 2)
      emit(r, start, CrossingPixel(lastX, width));
  }
}

void RenderHairlineTable(const EdgeTable& table, SpanSink& sink)
{
  const int width = table.GetWidth();
  const int rows = std::min(table.rowCount, table.allocatedRows);
  for (int r = 0; r < rows; ++r) {
    const EdgeRow& row = table.rows[r];
    const EdgeCrossing* c = row.crossings;
    for (int i = 0; i < row.count; ++i) {
      if (!(c[i].x > -1 && c[i].x < width + 1))
        continue;
      const int pixel = PixelIndex(c[i].x);
      if (pixel < 0 || pixel >= width)
        continue;
      if (c[i].direction == kCrossingPixel) {
        sink.PaintSolidSpan(table.left + pixel, table.top + r, 255, 1);
        continue;
      }
      int balance = 0;
      for (int k = i; k < row.count; ++k) {
        if (c[k].direction == kCrossingUp)
          ++balance;
        else if (c[k].direction == kCrossingDown)
          --balance;
        if (balance == 0) {
          const int end = CrossingPixel(c[k].x, width);
          sink.PaintSolidSpan(table.left + pixel, table.top + r, 255, end - pixel + 1);
          i = k;
          break;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Pixel walks

bool WorkingSubsampleRect(RECT* out, const DRect& deviceRect, const RECT* clip, std::int32_t oversampling)
{
  DRect area = deviceRect;
  if (clip) {
    // The clip is inclusive: its right and bottom pixels belong to it.
    const RECT exclusive{clip->left, clip->top, clip->right + 1, clip->bottom + 1};
    DRect cut;
    if (!IntersectRectDRect(&cut, &exclusive, &area))
      return false;
    area = cut;
  }
  return SubsampleRect(out, area, ClampOversampling(oversampling));
}

std::unique_ptr<EdgeSink> CreateEdgeSink(EdgeTable** table, std::int32_t renderMode, const RasterParams* params,
                                         const DRect& deviceRect, const RECT* clip, bool poolAllowed)
{
  if (!params)
    params = &GetDefaultRasterParams();
  RECT rect;
  if (!WorkingSubsampleRect(&rect, deviceRect, clip, params->oversampling))
    return nullptr;

  std::unique_ptr<EdgeSink> sink(TryNew<EdgeSink>());
  if (!sink)
    return nullptr;
  EdgeTable* made = CreateEdgeTable(rect, params->fillRule, params->oversampling, poolAllowed);
  if (!made)
    return nullptr;
  made->renderMode = renderMode;
  sink->table_ = made;
  sink->scale_ = made->oversampling;
  // Walks reach one sub-sample past the right and bottom bounds, so that an
  // outline lying exactly on them (a shape with whole-pixel bounds) still
  // has its right and bottom edges.
  RectToDRect(&sink->rect_, &rect);
  sink->rect_.right += 1;
  sink->rect_.bottom += 1;
  sink->Begin();
  *table = made;
  return sink;
}

void EdgeSink::SetRenderMode(std::int32_t mode)
{
  table_->renderMode = mode;
}

double EdgeSink::GetTolerance() const
{
  return GetDefaultTolerance() / std::max(1, table_->requestedOversampling);
}

bool EdgeSink::Begin()
{
  firstDirection_ = -1;
  pixel_ = Pixel{kUnset, kUnset};
  previousPixel_.y = kUnset;
  earlierPixel_.y = kUnset;
  leavePixel_ = Pixel{kUnset, kUnset};
  return true;
}

bool EdgeSink::MoveTo(const DPoint& point, const Matrix3* matrix)
{
  PathVisitor::MoveTo(point, matrix);
  firstDirection_ = -1;
  pixel_ = Pixel{kUnset, kUnset};
  previousPixel_ = Pixel{kUnset, kUnset};
  leavePixel_ = Pixel{kUnset, kUnset};
  return true;
}

DPoint EdgeSink::ToDevice(DPoint p, const Matrix3* matrix) const
{
  if (matrix)
    MatrixTransformPoint(matrix, &p);
  if (scale_ != 1) {
    p.x *= scale_;
    p.y *= scale_;
  }
  return p;
}

bool EdgeSink::LineTo(const DPoint& point, const Matrix3* matrix)
{
  const DPoint a = ToDevice(current_, matrix);
  const DPoint b = ToDevice(point, matrix);
  current_ = point;
  // A point that is not finite would never let a walk reach its end.
  if (!IsFinite(a) || !IsFinite(b))
    return true;
  if (firstDirection_ == -1) {
    const double from = PixelIndex(std::clamp(a.y, -kMaxDeviceCoordinate * 16, kMaxDeviceCoordinate * 16));
    const double to = PixelIndex(std::clamp(b.y, -kMaxDeviceCoordinate * 16, kMaxDeviceCoordinate * 16));
    if (to < from)
      firstDirection_ = 0;
    else if (to > from)
      firstDirection_ = 1;
  }
  const DPoint start = ToDevice(figureStart_, matrix);
  if (!PointsEqual(b, start)) {
    Walk(a, b);
  } else if (!PointsEqual(a, b)) {
    Walk(a, b);
    CloseOutlineWalk(DPoint{b.x - table_->left, b.y - table_->top});
  }
  return true;
}

bool EdgeSink::InTable(int x, int y) const
{
  // One column and one row past the table hold the pixels of a right or
  // bottom edge lying exactly on the bounds; the renderers read them and the
  // painters clip them.
  return x >= 0 && x <= table_->GetWidth() && y >= 0 && y <= table_->GetHeight();
}

void EdgeSink::Cross(int x, int y, std::int32_t direction)
{
  if (direction != kCrossingUp && direction != kCrossingDown && direction != kCrossingLevel &&
      direction != kCrossingPixel)
    return;
  if (!InTable(x, y))
    return;
  EdgeRow& row = table_->rows[y];
  AddDirectedCrossing(row, x, direction);
  RaiseWidest(*table_, row);
}

void EdgeSink::Walk(DPoint a, DPoint b)
{
  if (!ClipSegmentToDRect(&a, &b, &rect_))
    return;
  // Clipping far-away segments works with products of huge coordinates: what
  // comes back may have overflowed, or lie a rounding error outside.
  if (!IsFinite(a) || !IsFinite(b))
    return;
  for (DPoint* p : {&a, &b}) {
    p->x = std::clamp(p->x, rect_.left, rect_.right);
    p->y = std::clamp(p->y, rect_.top, rect_.bottom);
  }
  const double left = table_->left;
  const double top = table_->top;
  a = DPoint{a.x - left, a.y - top};
  b = DPoint{b.x - left, b.y - top};
  const bool hairline = table_->renderMode == kRenderHairline;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  if (std::fabs(dx) < kGeometryTolerance && std::fabs(dy) < kGeometryTolerance) {
    if (hairline)
      Visit(PixelIndex(a.x), PixelIndex(a.y));
    return;
  }
  if (!hairline && std::fabs(dy) < kGeometryTolerance) {
    Visit(PixelIndex(b.x), PixelIndex(b.y));
    return;
  }

  const bool alongX = std::fabs(dx) >= std::fabs(dy);
  const double majorDelta = alongX ? dx : dy;
  const double direction = majorDelta > 0 ? 1.0 : -1.0;
  const double slope = (alongX ? dy : dx) / std::fabs(majorDelta);
  const double endMajor = alongX ? b.x : b.y;
  double major = alongX ? a.x : a.y;
  double minor = alongX ? a.y : a.x;
  Visit(PixelIndex(a.x), PixelIndex(a.y));
  // Clipped to the table, the walk takes at most its width or height steps.
  for (;;) {
    major += direction;
    minor += slope;
    if (direction > 0 ? major >= endMajor : major <= endMajor) {
      Visit(PixelIndex(b.x), PixelIndex(b.y));
      return;
    }
    if (alongX)
      Visit(PixelIndex(major), PixelIndex(minor));
    else
      Visit(PixelIndex(minor), PixelIndex(major));
  }
}

void EdgeSink::Visit(int x, int y)
{
  if (!InTable(x, y))
    return;
  if (table_->renderMode == kRenderHairline)
    Cross(x, y, kCrossingPixel);
  else
    TrackOutlineStep(x, y);
}

void EdgeSink::TrackOutlineStep(int x, int y)
{
  if (y == pixel_.y) {
    pixel_.x = x;
    return;
  }
  earlierPixel_ = previousPixel_;
  previousPixel_ = pixel_;
  pixel_ = Pixel{x, y};
  auto directionOf = [](int from, int to) { return from == kUnset || to == kUnset ? -1 : (to > from ? 1 : 0); };
  const int e = directionOf(previousPixel_.y, pixel_.y);
  const int f = directionOf(earlierPixel_.y, previousPixel_.y);
  if (e == -1)
    return;
  if (f == -1 && leavePixel_.y == kUnset)
    leavePixel_ = previousPixel_;
  if (f != -1 && e != f)
    Cross(previousPixel_.x, previousPixel_.y, e);
  Cross(x, y, e);
}

void EdgeSink::CloseOutlineWalk(const DPoint& end)
{
  if (!(end.x > -2 && end.x < table_->GetWidth() + 2 && end.y > -2 && end.y < table_->GetHeight() + 2))
    return;
  int x = PixelIndex(end.x);
  int y = PixelIndex(end.y);
  if (!InTable(x, y))
    return;
  // The turn at the figure's start is counted where the outline first left
  // the start's row: the start pixel itself when the figure began with a
  // vertical move, the far end of a level first edge otherwise.
  if (leavePixel_.y == y) {
    x = leavePixel_.x;
  }
  int direction = -1;
  if (previousPixel_.y != kUnset && pixel_.y != kUnset)
    direction = pixel_.y > previousPixel_.y ? 1 : pixel_.y < previousPixel_.y ? 0 : 3;
  if ((firstDirection_ == 0 || firstDirection_ == 1) && direction != -1 && direction != firstDirection_)
    Cross(x, y, firstDirection_);
}
