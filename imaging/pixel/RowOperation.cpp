// Row-function lookup, the row processor's binding and converted path, and
// the small byte helpers that sit beside them.
#include "imaging/pixel/RowOperation.h"

#include "imaging/pixel/FormatConversion.h"

#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Null selects the built-in table. The setter's acq_rel exchange pairs with the acquire load in
// ConversionTable, so a thread that sees a new table pointer also sees the entries filled in
// before it was installed.
std::atomic<const RowFunctionEntry*> gConversionTableOverride{nullptr};

const RowFunctionEntry* ConversionTable()
{
  const RowFunctionEntry* table = gConversionTableOverride.load(std::memory_order_acquire);
  return table ? table : GetFormatConversionTable();
}

// A working-format side: the caller's position and size stay, the pixels are
// those of the working row.
void PointAtWorkingRow(RowSide& side, std::int32_t working, std::uint8_t* row)
{
  side.format = working;
  // Neither working format is indexed, so a palette kept from the caller's side would describe
  // nothing in this row.
  side.paletteCount = 0;
  side.palette = nullptr;
  side.row = row;
}

// Starts from a default side, so x, y and the palette stay at zero and null; the working row
// begins at the first pixel to process, whatever column that was in the image.
RowSide WorkingSide(std::int32_t working, std::uint8_t* row, const RowSide& sizeFrom)
{
  RowSide side;
  side.format = working;
  side.row = row;
  side.width = sizeFrom.width;
  side.height = sizeFrom.height;
  return side;
}

} // namespace

void NoOpRowFunction(RowOperation*, const RowRecord&) {}

RowFunction LookupRowFunction(const RowFunctionEntry* table, std::int32_t destinationFormat, std::int32_t sourceFormat,
                              int request)
{
  if (!table)
    return &NoOpRowFunction;
  // Both candidates are collected before the request is looked at, so a table may list the plain
  // and SIMD entries of a pair in either order.
  RowFunction plain = nullptr;
  RowFunction simd = nullptr;
  for (const RowFunctionEntry* entry = table; entry->function; ++entry) {
    if (entry->destinationFormat != destinationFormat || entry->sourceFormat != sourceFormat)
      continue;
    if (entry->variant == kRowVariantPlain)
      plain = entry->function;
    else if (entry->variant == kRowVariantMmx)
      simd = entry->function;
  }
  RowFunction chosen = nullptr;
  switch (request) {
  case kRowVariantPlain:
    chosen = plain;
    break;
  // An explicit SIMD request neither asks HasMmx nor falls back to the plain row; only the prefer
  // request does both.
  case kRowVariantMmx:
    chosen = simd;
    break;
  case kRowVariantPreferMmx:
    // A pair with only a plain entry gives that entry on any processor. A pair with only a SIMD
    // entry gives the no-op where HasMmx is false, because plain is still null.
    chosen = (simd && HasMmx()) ? simd : plain;
    break;
  default:
    break;
  }
  return chosen ? chosen : &NoOpRowFunction;
}

// RowOperation

void RowOperation::Bind(RowProcessor* binding, const RowRecord& record, int variant, int flags)
{
  const RowFunction function = SelectRowFunction(record.destination.format, record.source.format, variant, flags);
  // RowProcessor::Bind recognises a missing pair by comparing with NoOpRowFunction, so a null
  // stored here would pass for a successful binding and the conversion attempts would be skipped.
  SetBinding(binding, this, function ? function : &NoOpRowFunction);
}

void RowOperation::Unbind(RowProcessor* binding)
{
  ClearBinding(binding);
}

void RowOperation::SetBinding(RowProcessor* binding, RowOperation* boundOperation, RowFunction function)
{
  // Deletes an object adopted by an earlier binding; the operation stored next is not owned.
  binding->ownedBoundOperation_.reset();
  binding->boundOperation_ = boundOperation;
  binding->boundFunction_ = function;
}

void RowOperation::AdoptBinding(RowProcessor* binding, std::unique_ptr<RowOperation> boundOperation,
                                RowFunction function)
{
  // The raw pointer has to be read before the move on the next line empties the parameter.
  binding->boundOperation_ = boundOperation.get();
  binding->ownedBoundOperation_ = std::move(boundOperation);
  binding->boundFunction_ = function;
}

void RowOperation::ClearBinding(RowProcessor* binding)
{
  binding->boundOperation_ = nullptr;
  binding->ownedBoundOperation_.reset();
  binding->boundFunction_ = nullptr;
}

// RowProcessor

RowProcessor::WorkingRow::~WorkingRow()
{
  FreeAllocation(bytes_);
}

bool RowProcessor::WorkingRow::Reserve(std::size_t bytes)
{
  // The pointer test makes a first request for 0 bytes allocate too, so success means Get returns
  // a real row.
  if (bytes <= capacity_ && bytes_)
    return true;
  // The new block is obtained before the old one is freed, so a failure leaves row and capacity as
  // they were. The old pixels are not copied over, because RunConverted refills the row each time.
  auto* grown = static_cast<std::uint8_t*>(TryAllocate(std::max<std::size_t>(bytes, 1)));
  if (!grown)
    return false;
  FreeAllocation(bytes_);
  bytes_ = grown;
  capacity_ = bytes;
  return true;
}

RowProcessor::RowProcessor(RowOperation* operation, const RowRecord& record, int variant, int flag)
{
  Bind(operation, record, variant, flag);
}

RowProcessor::~RowProcessor()
{
  if (operation_)
    operation_->Unbind(this);
}

// Clears only the processor's own fields and tells the operation nothing, so Unbind calls the
// operation first, while operation_ is still set. The working rows and the conversion object are
// left for the next binding.
void RowProcessor::ResetBinding()
{
  operation_ = nullptr;
  boundOperation_ = nullptr;
  ownedBoundOperation_.reset();
  boundFunction_ = nullptr;
  converted_ = false;
  workingFormat_ = PixelFormat::None;
  sourceToWorking_ = nullptr;
  destinationToWorking_ = nullptr;
  workingToDestination_ = nullptr;
}

void RowProcessor::Unbind()
{
  if (operation_)
    operation_->Unbind(this);
  ResetBinding();
}

void RowProcessor::Bind(RowOperation* operation, const RowRecord& record, int variant, int flag)
{
  Unbind();
  if (!operation)
    return;
  operation_ = operation;
  boundOperation_ = nullptr;
  operation->Bind(this, record, variant, 1);
  // An operation of this kind keeps whatever it bound; its no-op is intended and must not start
  // the search for a working format.
  if (operation->GetKind() == RowOperation::kNone)
    return;
  if (boundFunction_ != &NoOpRowFunction)
    return;

  // No row for the pair itself: work in Bgr24 when no alpha is involved, else
  // (or when that fails too) in Bgra32.
  Unbind();
  // None is tested before HasAlpha is asked, so for an in-place operation the destination alone
  // decides whether Bgr24 is tried.
  const bool sourceHasAlpha = record.source.format != PixelFormat::None && PixelFormat::HasAlpha(record.source.format);
  if (!sourceHasAlpha && !PixelFormat::HasAlpha(record.destination.format)) {
    if (BindThroughFormat(PixelFormat::Bgr24, operation, record, variant, flag))
      return;
    Unbind();
  }
  // The result needs no check: on failure the no-op is bound and operation_ stays set, so a later
  // Unbind still reaches the operation.
  BindThroughFormat(PixelFormat::Bgra32, operation, record, variant, flag);
}

// Looks up the conversions first, then binds the operation to a record whose formats are replaced
// by the working one. With a Bgra32 source, an indexed destination and Bgra32 as working format,
// sourceToWorking_ stays null and only the two destination conversions are needed.
bool RowProcessor::BindThroughFormat(std::int32_t working, RowOperation* operation, const RowRecord& record,
                                     int variant, int)
{
  sourceToWorking_ = nullptr;
  destinationToWorking_ = nullptr;
  workingToDestination_ = nullptr;
  workingFormat_ = working;

  const RowFunctionEntry* conversions = ConversionTable();
  bool conversionsFound = true;
  // A side already in the working format keeps a null conversion, which RunConverted takes as the
  // sign to use the caller's row directly.
  if (record.source.format != PixelFormat::None && record.source.format != working) {
    sourceToWorking_ = LookupRowFunction(conversions, working, record.source.format, kRowVariantPreferMmx);
    conversionsFound = conversionsFound && sourceToWorking_ != &NoOpRowFunction;
  }
  // The destination needs both directions, since its pixels are brought in before the operation
  // runs and written back afterwards.
  if (record.destination.format != working) {
    destinationToWorking_ = LookupRowFunction(conversions, working, record.destination.format, kRowVariantPreferMmx);
    workingToDestination_ = LookupRowFunction(conversions, record.destination.format, working, kRowVariantPreferMmx);
    conversionsFound =
        conversionsFound && destinationToWorking_ != &NoOpRowFunction && workingToDestination_ != &NoOpRowFunction;
  }

  RowRecord workingRecord = record;
  workingRecord.destination.format = working;
  if (record.source.format != PixelFormat::None)
    workingRecord.source.format = working;

  // The Unbind before each attempt has cleared operation_, so it is set again for the destructor
  // and later Unbind calls.
  operation_ = operation;
  operation->Bind(this, workingRecord, variant, 1);

  // A format that cannot be brought into the working format (or back) would
  // leave the row function working on bytes nobody wrote, so the binding
  // fails as if the operation had no row there.
  if (boundFunction_ == &NoOpRowFunction || !conversionsFound) {
    // Here the operation found a row but a conversion is missing. The binding is released through
    // the operation, which may have handed over an object of its own, and the no-op is then stored
    // by hand so that IsNoOpBound reports the failure.
    if (boundFunction_ != &NoOpRowFunction) {
      operation->Unbind(this);
      boundOperation_ = operation;
      boundFunction_ = &NoOpRowFunction;
    }
    workingFormat_ = PixelFormat::None;
    sourceToWorking_ = nullptr;
    destinationToWorking_ = nullptr;
    workingToDestination_ = nullptr;
    converted_ = false;
    return false;
  }
  converted_ = true;
  return true;
}

void RowProcessor::Run(const RowRecord& record)
{
  if (converted_) {
    RunConverted(record);
    return;
  }
  if (boundFunction_)
    boundFunction_(boundOperation_, record);
}

void RowProcessor::RunConverted(const RowRecord& record)
{
  if (record.count <= 0 || !boundFunction_)
    return;
  // Four bytes per pixel are enough for either working format: 100 pixels reserve 400 bytes, of
  // which a Bgr24 row uses 300.
  const std::size_t rowBytes = static_cast<std::size_t>(record.count) * 4;
  // Both rows are reserved before any pixel is converted, so a shortage of memory leaves the
  // destination row untouched.
  if (sourceToWorking_ && !sourceWorkingRow_.Reserve(rowBytes))
    return;
  if (destinationToWorking_ && !destinationWorkingRow_.Reserve(rowBytes))
    return;

  // One conversion object for the life of the processor: its palette search
  // state (the exact-colour cache of an indexed destination) then carries from
  // row to row instead of starting cold on every row.
  if (!workingConversion_)
    workingConversion_ = std::make_unique<FormatConversion>();
  RowOperation* conversion = workingConversion_.get();
  // Starts as the caller's record; only a side that has a conversion is redirected below, so the
  // other is read or written in place.
  RowRecord working = record;

  if (sourceToWorking_) {
    RowRecord toWorking = record;
    toWorking.destination = WorkingSide(workingFormat_, sourceWorkingRow_.Get(), record.destination);
    sourceToWorking_(conversion, toWorking);
    PointAtWorkingRow(working.source, workingFormat_, sourceWorkingRow_.Get());
  }
  // The destination is loaded before the operation runs because a blending row reads it, and
  // because pixels the operation leaves alone must come back from the write-back with their old
  // values.
  if (destinationToWorking_) {
    RowRecord toWorking = record;
    toWorking.source = record.destination;
    toWorking.destination = WorkingSide(workingFormat_, destinationWorkingRow_.Get(), record.destination);
    destinationToWorking_(conversion, toWorking);
    PointAtWorkingRow(working.destination, workingFormat_, destinationWorkingRow_.Get());
  }

  boundFunction_(boundOperation_, working);

  if (workingToDestination_) {
    RowRecord back = record;
    back.source = WorkingSide(workingFormat_, destinationWorkingRow_.Get(), record.source);
    workingToDestination_(conversion, back);
  }
}

// Helpers

AlphaScaleRow SelectAlphaScaleRow(std::int32_t format)
{
  // Both rows are plain: they are short, and the compiler vectorises them.
  switch (format) {
  case PixelFormat::Bgra32:
    return &ScaleBgraAlphaRow;
  case PixelFormat::PremultipliedBgra32:
    return &ScalePremultipliedBgraRow;
  default:
    return nullptr;
  }
}

// The three parts always add up to length. With an address 5 past a multiple of 16, length 40,
// alignment 16 and block 8, the head is 16 - 5 = 11 bytes, the body 29 / 8 * 8 = 24 and the tail
// 5. Any of the three output pointers may be null.
void SplitAlignedRun(std::size_t* head, std::size_t* body, std::size_t* tail, const void* address, std::size_t length,
                     std::size_t alignment, std::size_t block)
{
  std::size_t headBytes = 0;
  if (alignment != 0) {
    headBytes = reinterpret_cast<std::uintptr_t>(address) % alignment;
    // The limit matters for runs that end before the next boundary; without it the subtraction
    // below would wrap around.
    if (headBytes != 0)
      headBytes = std::min(alignment - headBytes, length);
  }
  const std::size_t bodyBytes = block != 0 ? (length - headBytes) / block * block : 0;
  if (head)
    *head = headBytes;
  if (body)
    *body = bodyBytes;
  if (tail)
    *tail = length - headBytes - bodyBytes;
}

std::uint8_t* InvertBytes(void* bytes, std::size_t count)
{
  auto* p = static_cast<std::uint8_t*>(bytes);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Going through memcpy allows any alignment of the bytes. A count of 10 takes two words here
    // and leaves two bytes for the loop below.
    std::uint32_t word;
    std::memcpy(&word, p + i, 4);
    word = ~word;
    std::memcpy(p + i, &word, 4);
  }
  for (; i < count; ++i)
    p[i] = static_cast<std::uint8_t>(~p[i]);
  return p + count;
}

namespace testing_hooks {
// Takes effect at the next bind; a processor already bound keeps the conversion functions it
// looked up.
const RowFunctionEntry* SetFormatConversionTableOverride(const RowFunctionEntry* table)
{
  return gConversionTableOverride.exchange(table, std::memory_order_acq_rel);
}
} // namespace testing_hooks
