// Row operations: every per-pixel step of the pixel engine is an object that,
// for one pair of pixel formats, picks a plain function processing one row.
// Each operation kind keeps a table of row functions keyed by destination
// format, source format and processor variant. A RowProcessor binds an
// operation to the formats of a row pair once and then runs it row after row;
// when the operation has no function for the pair, the processor brings both
// rows into Bgr24 (no alpha involved) or Bgra32, runs the function there and
// converts the result back.
#pragma once

#include "imaging/core/PixelFormat.h"
#include "platform/base/DibHeaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class Image;
class RowOperation;
class RowProcessor;

// One side of a row step.
struct RowSide {
  std::int32_t format = PixelFormat::None; // on the source side, None means no source
  std::int32_t paletteCount = 0;
  const RGBQUAD* palette = nullptr; // the grey ramp for the grey formats
  std::uint8_t* row = nullptr;      // first byte of the first pixel to process
  std::int32_t x = 0;               // column of that pixel in the image (bit position of packed rows)
  std::int32_t y = 0;
  std::int32_t width = 0; // the image's size
  std::int32_t height = 0;

  // Format and palette as the image is seen now (the grey ramp for grey
  // views), and the position; row, width and height are left as they are.
  // Defined with the image operations.
  void Init(const Image& image, std::int32_t column, std::int32_t rowIndex);
};

// What every row function receives. In-place operations use only the
// destination; their source format is None.
struct RowRecord {
  RowSide destination;
  RowSide source;
  std::int32_t count = 0; // pixels to process

  // RowSide::Init for the source side.
  void InitSource(const Image& image, std::int32_t column, std::int32_t rowIndex);
};

// Reads count pixels of the source row and writes count pixels of the
// destination row. Parameters (blend mode, colour, operator) come from the
// operation, which is never null.
using RowFunction = void (*)(RowOperation* operation, const RowRecord& record);

// Processor variants of a row-table entry, and the requests of
// LookupRowFunction. Variant 1 is the SIMD row (SSE2 on x86-64, plain code
// elsewhere); it writes exactly the bytes of the plain row.
constexpr int kRowVariantPlain = 0;
constexpr int kRowVariantMmx = 1;
// Request only: the SIMD row when the table has one and HasMmx allows it,
// else the plain row. Every binder of the program asks for this.
constexpr int kRowVariantPreferMmx = 2;

// A row table is an array of these ended by an entry whose function is null.
// A pair may have a plain and a SIMD entry; a pair may be missing.
struct RowFunctionEntry {
  std::int32_t destinationFormat;
  std::int32_t sourceFormat;
  std::int32_t variant; // kRowVariantPlain or kRowVariantMmx
  RowFunction function;
};

// Does nothing. Failed lookups give it instead of null, so a bound processor
// always has something to call; binding to it is how a missing pair shows.
void NoOpRowFunction(RowOperation* operation, const RowRecord& record);

// Scans the whole table; a later entry for the same pair and variant replaces
// an earlier one. Request 0 plain, 1 SIMD, 2 SIMD when present and HasMmx
// allows it, else plain. A null table, a missing candidate or any other
// request gives NoOpRowFunction, never null.
RowFunction LookupRowFunction(const RowFunctionEntry* table, std::int32_t destinationFormat, std::int32_t sourceFormat,
                              int request);

// The base of every row operation.
class RowOperation {
public:
  // Operation kinds.
  static constexpr std::int32_t kNone = 0; // binds, runs nothing
  static constexpr std::int32_t kChannelInsert = 4;
  static constexpr std::int32_t kComposite = 9;
  static constexpr std::int32_t kLayerBlend = 11;
  static constexpr std::int32_t kBrush = 12;
  static constexpr std::int32_t kFormatConversion = 13;
  static constexpr std::int32_t kIndexGather = 14;
  static constexpr std::int32_t kUnpremultiply = 16;
  static constexpr std::int32_t kFill = 18;
  static constexpr std::int32_t kPremultiply = 25;

  explicit RowOperation(std::int32_t kind) : kind_(kind) {}
  virtual ~RowOperation() = default;

  std::int32_t GetKind() const { return kind_; }

  // A new, independent copy with the same parameters.
  virtual std::unique_ptr<RowOperation> Clone() const = 0;

  // Stores into the processor the operation to hand to the row function and
  // the function SelectRowFunction gives for the record's formats (the no-op
  // when it gives null). Overrides that keep per-binding state (LayerBlend)
  // use the protected helpers below.
  virtual void Bind(RowProcessor* binding, const RowRecord& record, int variant, int flags);

  // Clears the processor's operation and function, deleting a bound operation
  // the processor was given to own (see AdoptBinding).
  virtual void Unbind(RowProcessor* binding);

  // The row function for the pair, or null when there is none.
  virtual RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                        int flags) const = 0;

protected:
  RowOperation(const RowOperation&) = default;
  RowOperation& operator=(const RowOperation&) = default;

  // For Bind overrides: pass `boundOperation` (not owned) to `function`.
  static void SetBinding(RowProcessor* binding, RowOperation* boundOperation, RowFunction function);
  // For Bind overrides that hand the row function an object of their own:
  // the processor owns it until Unbind.
  static void AdoptBinding(RowProcessor* binding, std::unique_ptr<RowOperation> boundOperation, RowFunction function);
  static void ClearBinding(RowProcessor* binding);

private:
  std::int32_t kind_;
};

// Binds one operation to one pair of formats and runs it row by row. The
// operation must outlive the processor; a processor belongs to one thread.
class RowProcessor {
public:
  RowProcessor() = default;
  RowProcessor(RowOperation* operation, const RowRecord& record, int variant = kRowVariantPreferMmx, int flag = 0);
  ~RowProcessor();
  RowProcessor(const RowProcessor&) = delete;
  RowProcessor& operator=(const RowProcessor&) = delete;

  // Binds directly, or through Bgr24 when neither format has alpha, then
  // through Bgra32; when all fail the processor is bound to the no-op. An
  // earlier binding is released first. The flag has no effect.
  void Bind(RowOperation* operation, const RowRecord& record, int variant = kRowVariantPreferMmx, int flag = 0);

  // Runs one row. Nothing happens on an unbound processor, and on the
  // converted path when the working rows cannot be had (the next row tries
  // again). The record's formats must be those it was bound for.
  void Run(const RowRecord& record);

  // Releases the binding; nothing when no operation is set.
  void Unbind();

  bool IsBound() const { return converted_ || boundFunction_ != nullptr; }
  bool IsNoOpBound() const { return boundFunction_ == &NoOpRowFunction; }
  bool IsConverted() const { return converted_; }
  // The working format of a converted binding, None otherwise.
  std::int32_t GetWorkingFormat() const { return workingFormat_; }
  RowOperation* GetOperation() const { return operation_; }
  RowOperation* GetBoundOperation() const { return boundOperation_; }
  RowFunction GetBoundFunction() const { return boundFunction_; }

private:
  friend class RowOperation;

  bool BindThroughFormat(std::int32_t working, RowOperation* operation, const RowRecord& record, int variant, int flag);
  void RunConverted(const RowRecord& record);
  void ResetBinding();

  RowOperation* operation_ = nullptr;
  RowOperation* boundOperation_ = nullptr;
  std::unique_ptr<RowOperation> ownedBoundOperation_;
  RowFunction boundFunction_ = nullptr;
  bool converted_ = false;
  std::int32_t workingFormat_ = PixelFormat::None;
  RowFunction sourceToWorking_ = nullptr;
  RowFunction destinationToWorking_ = nullptr;
  RowFunction workingToDestination_ = nullptr;

  // A row in the working format, kept between rows (and bindings) and grown
  // only when a longer row comes, so converted rows allocate nothing after
  // the first.
  class WorkingRow {
  public:
    WorkingRow() = default;
    ~WorkingRow();
    WorkingRow(const WorkingRow&) = delete;
    WorkingRow& operator=(const WorkingRow&) = delete;
    // Room for at least `bytes`; false (keeping the old row) when it cannot be had.
    bool Reserve(std::size_t bytes);
    std::uint8_t* Get() const { return bytes_; }

  private:
    std::uint8_t* bytes_ = nullptr; // from TryAllocate
    std::size_t capacity_ = 0;
  };
  WorkingRow sourceWorkingRow_;
  WorkingRow destinationWorkingRow_;
  // The FormatConversion handed to the working-format conversion rows; made
  // on the first converted row and kept, like the working rows.
  std::unique_ptr<RowOperation> workingConversion_;
};

// The pixel-format conversion table (defined with FormatConversion). The
// converted path of RowProcessor hands its rows a FormatConversion of its own.
const RowFunctionEntry* GetFormatConversionTable();

// Alpha-weight rows: (pixels, count, factor), each weighted byte becomes
// (t + (t >> 8) + 128) >> 8 with t = byte × factor in 16-bit arithmetic.
using AlphaScaleRow = void (*)(std::uint8_t* pixels, int count, int factor);

// For Bgra32 the row that weights the alpha byte, for PremultipliedBgra32 the
// row that weights all four bytes; null for other formats.
AlphaScaleRow SelectAlphaScaleRow(std::int32_t format);

// Splits a run of `length` bytes at `address` into a head up to the next
// multiple of `alignment` (0 when aligned, never more than length), a body
// of whole `block`s and the tail left over. An alignment of 0 counts as
// aligned; a block of 0 gives no body.
void SplitAlignedRun(std::size_t* head, std::size_t* body, std::size_t* tail, const void* address, std::size_t length,
                     std::size_t alignment, std::size_t block);

// Complements count bytes in place; returns the position past the last.
std::uint8_t* InvertBytes(void* bytes, std::size_t count);

namespace testing_hooks {
// Makes the row processor convert through `table` instead of
// GetFormatConversionTable, so converted paths can be tested with a small
// table of known rows; null restores the real table. Returns the previous
// override. Not for use while other threads bind processors.
const RowFunctionEntry* SetFormatConversionTableOverride(const RowFunctionEntry* table);
} // namespace testing_hooks
