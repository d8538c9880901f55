#include "imaging/core/JpegTransform.h"

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/JpegSections.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The coefficients of the source and their transformed copy are held whole.
// The library refuses anything beyond this (it has no backing store to fall
// back on), so a small file that declares a huge canvas fails with 512
// instead of taking the machine's memory. It still admits some 170
// megapixels without subsampling.
constexpr long kMaxCoefficientMemory = 2L << 30;

using CoefficientArrays = std::array<jvirt_barray_ptr, MAX_COMPONENTS>;

// Block rows of the result built together; at least the largest sampling
// factor, so the compressor can read its MCU rows from the same arrays.
constexpr JDIMENSION kTileRows = 8;

JDIMENSION RoundUp(JDIMENSION value, int multiple)
{
  const auto m = static_cast<std::uint64_t>(multiple);
  return static_cast<JDIMENSION>((value + m - 1) / m * m);
}

// The blocks of a component across `pixels` of the image, as the library
// counts them: the component's samples ceil(pixels * factor / maxFactor),
// in whole blocks.
JDIMENSION BlocksFor(JDIMENSION pixels, int factor, int maxFactor)
{
  const std::uint64_t scaled = std::uint64_t{pixels} * static_cast<std::uint64_t>(factor);
  const std::uint64_t unit = static_cast<std::uint64_t>(maxFactor) * DCTSIZE;
  return static_cast<JDIMENSION>((scaled + unit - 1) / unit);
}

// What a transform code does, worked out once from the source's header.
//
// Every transform is, in the source's axes, a reversal of the columns, of the
// rows, or both, followed or not by the exchange of the axes. A reversed axis
// is cut to whole MCUs first: a partial MCU at its far edge would land at the
// near edge of the result, where the JPEG layout has no room for one.
struct TransformPlan {
  bool changes = false;
  bool reversesX = false;
  bool reversesY = false;
  bool transposes = false;
  int maxH = 1; // the source's largest sampling factors
  int maxV = 1;
  JDIMENSION keptWidth = 0; // the part of the source that is kept
  JDIMENSION keptHeight = 0;
  JDIMENSION width = 0; // the result's size
  JDIMENSION height = 0;
  // Makes a result block from a source block.
  void (*transformBlock)(const JCOEF* in, JCOEF* out) = nullptr;
};

// Coefficients are in natural order, row by row, the row being the vertical
// frequency. Reversing the samples of a block along an axis keeps the even
// cosines of that axis and negates the odd ones; exchanging the axes
// exchanges the frequencies. Every index and sign is known when this is
// compiled, so each variant is a straight run of moves.
template <bool Transposes, bool ReversesX, bool ReversesY> void TransformBlock(const JCOEF* in, JCOEF* out)
{
  for (int v = 0; v < DCTSIZE; ++v) {
    for (int u = 0; u < DCTSIZE; ++u) {
      const int row = Transposes ? u : v; // the source's vertical frequency
      const int column = Transposes ? v : u;
      const JCOEF value = in[row * DCTSIZE + column];
      const bool negates = (ReversesY && (row & 1)) != (ReversesX && (column & 1));
      out[v * DCTSIZE + u] = negates ? static_cast<JCOEF>(-value) : value;
    }
  }
}

TransformPlan MakePlan(int code, const jpeg_decompress_struct& d)
{
  TransformPlan plan;
  switch (code) {
  case kJpegFlipHorizontal:
    plan.reversesX = true;
    break;
  case kJpegFlipVertical:
    plan.reversesY = true;
    break;
  case kJpegTranspose:
    plan.transposes = true;
    break;
  case kJpegTransverse:
    plan.reversesX = plan.reversesY = plan.transposes = true;
    break;
  case kJpegRotate90:
    // The bottom row becomes the left column.
    plan.reversesY = plan.transposes = true;
    break;
  case kJpegRotate180:
    plan.reversesX = plan.reversesY = true;
    break;
  case kJpegRotate270:
    plan.reversesX = plan.transposes = true;
    break;
  default:
    break;
  }
  plan.changes = plan.reversesX || plan.reversesY || plan.transposes;

  for (int ci = 0; ci < d.num_components; ++ci) {
    plan.maxH = std::max(plan.maxH, d.comp_info[ci].h_samp_factor);
    plan.maxV = std::max(plan.maxV, d.comp_info[ci].v_samp_factor);
  }
  const JDIMENSION mcuWidth = static_cast<JDIMENSION>(plan.maxH * DCTSIZE);
  const JDIMENSION mcuHeight = static_cast<JDIMENSION>(plan.maxV * DCTSIZE);
  plan.keptWidth = plan.reversesX ? d.image_width / mcuWidth * mcuWidth : d.image_width;
  plan.keptHeight = plan.reversesY ? d.image_height / mcuHeight * mcuHeight : d.image_height;
  // Less than one MCU along a reversed axis leaves nothing that can be turned
  // exactly.
  if (plan.keptWidth == 0 || plan.keptHeight == 0)
    throw CBException(kErrInvalidArgument);
  plan.width = plan.transposes ? plan.keptHeight : plan.keptWidth;
  plan.height = plan.transposes ? plan.keptWidth : plan.keptHeight;

  // Indexed by transposes * 4 + reversesX * 2 + reversesY.
  static constexpr void (*kVariants[])(const JCOEF*, JCOEF*) = {
      TransformBlock<false, false, false>, TransformBlock<false, false, true>, TransformBlock<false, true, false>,
      TransformBlock<false, true, true>,   TransformBlock<true, false, false>, TransformBlock<true, false, true>,
      TransformBlock<true, true, false>,   TransformBlock<true, true, true>,
  };
  plan.transformBlock = kVariants[(plan.transposes ? 4 : 0) + (plan.reversesX ? 2 : 0) + (plan.reversesY ? 1 : 0)];
  return plan;
}

// The result's sampling factors of a component.
int ResultH(const TransformPlan& plan, const jpeg_component_info& c)
{
  return plan.transposes ? c.v_samp_factor : c.h_samp_factor;
}
int ResultV(const TransformPlan& plan, const jpeg_component_info& c)
{
  return plan.transposes ? c.h_samp_factor : c.v_samp_factor;
}

struct ResultBlocks {
  JDIMENSION across; // the blocks that hold the picture
  JDIMENSION down;
  JDIMENSION rowLength; // with the blocks that complete the last MCU
  JDIMENSION rows;
};

ResultBlocks BlocksOfResult(const TransformPlan& plan, const jpeg_component_info& c)
{
  const int maxH = plan.transposes ? plan.maxV : plan.maxH;
  const int maxV = plan.transposes ? plan.maxH : plan.maxV;
  ResultBlocks b;
  b.across = BlocksFor(plan.width, ResultH(plan, c), maxH);
  b.down = BlocksFor(plan.height, ResultV(plan, c), maxV);
  b.rowLength = RoundUp(b.across, ResultH(plan, c));
  b.rows = RoundUp(b.down, ResultV(plan, c));
  return b;
}

bool UsesWorkspace(const TransformPlan& plan)
{
  return plan.transposes || plan.reversesY;
}

// Asks for the arrays the result is built in. They must be requested before
// the coefficients are read, which is when the library makes all its arrays.
// A flip left-right needs none: it works within each block row in place.
void RequestWorkspace(j_decompress_ptr d, const TransformPlan& plan, CoefficientArrays& workspace)
{
  if (!UsesWorkspace(plan))
    return;
  for (int ci = 0; ci < d->num_components; ++ci) {
    const ResultBlocks b = BlocksOfResult(plan, d->comp_info[ci]);
    workspace[ci] = (*d->mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, FALSE, b.rowLength,
                                                   b.rows, kTileRows);
  }
}

// Sets the compressor, which has the source's parameters, to the result's
// size, sampling and quantisation tables.
void AdjustParameters(j_compress_ptr c, const TransformPlan& plan)
{
  c->image_width = plan.width;
  c->image_height = plan.height;
  if (!plan.transposes)
    return;
  for (int ci = 0; ci < c->num_components; ++ci)
    std::swap(c->comp_info[ci].h_samp_factor, c->comp_info[ci].v_samp_factor);
  for (JQUANT_TBL* table : c->quant_tbl_ptrs) {
    if (!table)
      continue;
    for (int v = 0; v < DCTSIZE; ++v)
      for (int u = v + 1; u < DCTSIZE; ++u)
        std::swap(table->quantval[v * DCTSIZE + u], table->quantval[u * DCTSIZE + v]);
  }
}

// The comments the source had, in front of the result's tables. (Whether they
// stay depends on whether the source's sections could be read; see below.)
void CopySavedComments(j_decompress_ptr d, j_compress_ptr c)
{
  for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next)
    if (m->marker == JPEG_COM)
      jpeg_write_marker(c, JPEG_COM, m->data, m->data_length);
}

// Mirrors the blocks of the kept columns within each block row.
void FlipRowsInPlace(j_decompress_ptr d, const TransformPlan& plan, const CoefficientArrays& coefficients)
{
  const auto common = reinterpret_cast<j_common_ptr>(d);
  for (int ci = 0; ci < d->num_components; ++ci) {
    const jpeg_component_info& comp = d->comp_info[ci];
    const JDIMENSION kept = BlocksFor(plan.keptWidth, comp.h_samp_factor, plan.maxH);
    for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
      JBLOCKROW row = (*d->mem->access_virt_barray)(common, coefficients[ci], y, 1, TRUE)[0];
      for (JDIMENSION left = 0; left < (kept + 1) / 2; ++left) {
        const JDIMENSION right = kept - 1 - left;
        JBLOCK held;
        plan.transformBlock(row[left], held);
        if (left != right)
          plan.transformBlock(row[right], row[left]);
        std::copy(std::begin(held), std::end(held), row[right]);
      }
    }
  }
}

// Builds the result in the workspace. Every result block that shows picture
// is taken from a source block that does; the blocks that only complete the
// last MCU are never coded from these arrays and are zeroed.
//
// The result is built kTileRows block rows at a time: when the axes are
// exchanged, those rows are neighbouring columns of the source, so each
// source row visited gives up kTileRows neighbouring blocks at once instead
// of one block per visit.
void FillWorkspace(j_decompress_ptr d, const TransformPlan& plan, const CoefficientArrays& coefficients,
                   const CoefficientArrays& workspace)
{
  const auto common = reinterpret_cast<j_common_ptr>(d);
  const auto clear = [](JBLOCKROW row, JDIMENSION from, JDIMENSION to) {
    for (JDIMENSION x = from; x < to; ++x)
      std::fill(std::begin(row[x]), std::end(row[x]), JCOEF{0});
  };
  for (int ci = 0; ci < d->num_components; ++ci) {
    const jpeg_component_info& comp = d->comp_info[ci];
    const ResultBlocks b = BlocksOfResult(plan, comp);
    const JDIMENSION keptAcross = BlocksFor(plan.keptWidth, comp.h_samp_factor, plan.maxH);
    const JDIMENSION keptDown = BlocksFor(plan.keptHeight, comp.v_samp_factor, plan.maxV);
    for (JDIMENSION top = 0; top < b.rows; top += kTileRows) {
      const JDIMENSION count = std::min(kTileRows, b.rows - top);
      JBLOCKARRAY out = (*d->mem->access_virt_barray)(common, workspace[ci], top, count, TRUE);
      const JDIMENSION live = top < b.down ? std::min(count, b.down - top) : 0;
      for (JDIMENSION t = 0; t < count; ++t)
        clear(out[t], t < live ? b.across : 0, b.rowLength);
      if (!plan.transposes) {
        for (JDIMENSION t = 0; t < live; ++t) {
          const JDIMENSION sourceY = plan.reversesY ? keptDown - 1 - (top + t) : top + t;
          JBLOCKROW in = (*d->mem->access_virt_barray)(common, coefficients[ci], sourceY, 1, FALSE)[0];
          for (JDIMENSION x = 0; x < b.across; ++x)
            plan.transformBlock(in[plan.reversesX ? keptAcross - 1 - x : x], out[t][x]);
        }
      } else if (live > 0) {
        // Result row top + t is source column top + t (counted from the
        // right when reversed); result column x is source row x.
        for (JDIMENSION x = 0; x < b.across; ++x) {
          const JDIMENSION sourceY = plan.reversesY ? keptDown - 1 - x : x;
          JBLOCKROW in = (*d->mem->access_virt_barray)(common, coefficients[ci], sourceY, 1, FALSE)[0];
          for (JDIMENSION t = 0; t < live; ++t)
            plan.transformBlock(in[plan.reversesX ? keptAcross - 1 - (top + t) : top + t], out[t][x]);
        }
      }
    }
  }
}

void ExecuteTransformation(j_decompress_ptr d, const TransformPlan& plan, const CoefficientArrays& coefficients,
                           const CoefficientArrays& workspace)
{
  if (!plan.changes)
    return;
  if (UsesWorkspace(plan))
    FillWorkspace(d, plan, coefficients, workspace);
  else
    FlipRowsInPlace(d, plan, coefficients);
}

// The compressor must see the result exactly as the workspace was laid out:
// it reads whole rows of the arrays by its own count of blocks.
bool ResultLayoutMatches(const jpeg_compress_struct& c, const jpeg_decompress_struct& d, const TransformPlan& plan)
{
  if (c.num_components != d.num_components)
    return false;
  for (int ci = 0; ci < c.num_components; ++ci) {
    const ResultBlocks b = BlocksOfResult(plan, d.comp_info[ci]);
    if (c.comp_info[ci].width_in_blocks != b.across || c.comp_info[ci].height_in_blocks != b.down)
      return false;
  }
  return true;
}

// Reads the coefficients of `source` (open), transforms them and writes the
// resulting JPEG to `output` (open for writing).
void TransformCoefficients(ImageStream& source, ImageStream& output, int code)
{
  JpegStreamManager reader(source);
  JpegStreamManager writer(output);
  // The compressor goes first: it codes from arrays the decompressor owns.
  JpegDecompressor decompressor;
  JpegCompressor compressor;
  jpeg_decompress_struct& d = decompressor.object;
  jpeg_compress_struct& c = compressor.object;

  ThrowIfFailed(compressor.Run([&] { jpeg_create_compress(&c); }));
  c.err->trace_level = 0;
  c.mem->max_memory_to_use = kMaxCoefficientMemory;
  ThrowIfFailed(decompressor.Run([&] { jpeg_create_decompress(&d); }));
  d.err->trace_level = c.err->trace_level;
  d.mem->max_memory_to_use = c.mem->max_memory_to_use;

  reader.AttachSource(&d);
  ThrowIfFailed(decompressor.Run([&] {
    jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
    jpeg_read_header(&d, TRUE);
  }));
  const TransformPlan plan = MakePlan(code, d);

  CoefficientArrays workspace{};
  jvirt_barray_ptr* read = nullptr;
  ThrowIfFailed(decompressor.Run([&] {
    RequestWorkspace(&d, plan, workspace);
    read = jpeg_read_coefficients(&d);
  }));
  // A source that never suspends always delivers the coefficients.
  if (!read)
    throw CBException(kErrJpegLibrary);
  CoefficientArrays coefficients{};
  std::copy(read, read + d.num_components, coefficients.begin());

  ThrowIfFailed(compressor.Run([&] {
    jpeg_copy_critical_parameters(&d, &c);
    AdjustParameters(&c, plan);
  }));
  writer.AttachDestination(&c);
  jvirt_barray_ptr* written = UsesWorkspace(plan) ? workspace.data() : coefficients.data();
  ThrowIfFailed(compressor.Run([&] {
    jpeg_write_coefficients(&c, written);
    CopySavedComments(&d, &c);
  }));
  if (!ResultLayoutMatches(c, d, plan))
    throw CBException(kErrJpegLibrary);
  ThrowIfFailed(decompressor.Run([&] { ExecuteTransformation(&d, plan, coefficients, workspace); }));
  ThrowIfFailed(compressor.Run([&] { jpeg_finish_compress(&c); }));
  ThrowIfFailed(decompressor.Run([&] { jpeg_finish_decompress(&d); }));
}

void CopyRest(ImageStream& from, ImageStream& to)
{
  std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
  for (;;) {
    const std::size_t count = from.Read(buffer.data(), buffer.size(), false);
    if (count == 0)
      return;
    to.Write(buffer.data(), count);
  }
}

} // namespace

ErrorResult TransformJpegLossless(ProgressContext* /*progress*/, ImageStream& source, ImageStream& destination,
                                  int code)
{
  // The library's output is staged in memory, and the destination written
  // only once it is complete and carries the source's sections. Rewriting a
  // destination in place would leave the old tail of a longer file after the
  // new end of image, and a destination made before the source is known good
  // would replace the user's file with a broken one (or, for the same path,
  // destroy the source).
  MemoryStream turned(kStreamWrite);
  JpegSections sections;
  bool keepsSections = false;
  {
    StreamReadSession reading(source);
    keepsSections = sections.Read(source, JpegSections::kParseExif);
    if (keepsSections) {
      sections.Purge();
      if (code >= kJpegFlipHorizontal && code <= kJpegRotate270)
        sections.SetUprightOrientation();
    }
    // The library reads from the start whatever the section reader saw: a
    // source with more sections than the store holds is still turned.
    source.Seek(0, kSeekBegin);
    TransformCoefficients(source, turned, code);
  }
  turned.Close();
  turned.Open(kStreamRead);

  // The result's own tables, frame and scan go behind the source's EXIF
  // block and first comment; its JFIF header and copied comments give way to
  // them. When either side's sections cannot be read, the library's output
  // stands as it is, with all the comments it copied.
  const bool rewrites = keepsSections && sections.Read(turned, JpegSections::kReadImageData);
  StreamWriteSession writing(destination);
  if (!rewrites || !sections.Write(destination)) {
    turned.Seek(0, kSeekBegin);
    CopyRest(turned, destination);
  }
  writing.Close();
  return ErrorResult();
}

ErrorResult TransformJpegFile(ProgressContext* progress, const std::string& sourcePath,
                              const std::string& destinationPath, int code)
{
  try {
    FileStream source(sourcePath.c_str());
    FileStream destination(destinationPath.c_str());
    return CommitWrite(destination, TransformJpegLossless(progress, source, destination, code));
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}
