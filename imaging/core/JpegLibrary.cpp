/*
 * Connects the JPEG library to the program's streams, error codes and cancelling through the
 * callbacks the library offers. Fatal errors, stream failures and cancels all end in a long jump
 * to the setjmp of the guarded call that is running; a stream or cancel code is stored in the
 * error manager before the jump. Callbacks get back from a library struct to the record that holds
 * it by a cast, which works because the struct is the first member. Reading and writing share one
 * block buffer, so a manager serves one direction at a time.
 */
#include "imaging/core/JpegLibrary.h"

#include "imaging/core/ImageStream.h"
#include "imaging/core/ProgressContext.h"

#include <jerror.h>

#include <algorithm>
#include <cstdlib>

void JpegErrorExit(j_common_ptr object)
{
  (*object->err->output_message)(object);
  auto* errors = reinterpret_cast<JpegErrorManager*>(object->err);
  // streamFailure is left as it stands: 0 makes Run return 512, and a code stored by FailStream is
  // returned instead.
  std::longjmp(errors->jump, 1);
}

// The flags are set here and not cleared again, so they add up over all the calls made on the
// object.
void JpegEmitMessage(j_common_ptr object, int level)
{
  auto* errors = reinterpret_cast<JpegErrorManager*>(object->err);
  // Level -1 is a warning: the library goes on and makes up what it lacks.
  // Only those that mean lost pixels count; the others (an unusual marker,
  // bytes between segments, an odd colour transform) leave the picture as
  // the file holds it.
  if (level < 0) {
    switch (object->err->msg_code) {
    case JWRN_JPEG_EOF:
      errors->endOfFile = true;
      break;
    case JWRN_HIT_MARKER:
      errors->lackedData = true;
      break;
    case JWRN_EXTRANEOUS_DATA:
      errors->extraneousData = true;
      break;
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      errors->corruptData = true;
      break;
    default:
      break;
    }
  }
  // The library's own hook also counts warnings and sorts out trace levels, so it gets the message
  // whether a flag was set or not.
  if (errors->libraryEmit)
    (*errors->libraryEmit)(object, level);
}

namespace {

// Ends the running library call with the stream's code. Called outside any
// catch handler: a long jump must not leave a caught exception behind.
[[noreturn]] void FailStream(j_common_ptr object, std::uint32_t code, int messageCode)
{
  // Stored before error_exit, because the jump goes straight back to Run and nothing after that
  // call is reached.
  reinterpret_cast<JpegErrorManager*>(object->err)->streamFailure = code;
  object->err->msg_code = messageCode;
  (*object->err->error_exit)(object);
  // error_exit never returns; should a replaced one do so, stopping here is
  // all that is left.
  std::abort();
}

// How far the watched passes are, 0 to 1.
double PassesDone(const jpeg_progress_mgr& library, int firstPass, int passCount)
{
  // With total_passes 5, firstPass 1 and a count of 0, four passes are watched; two passes
  // completed and the third half done give (2 - 1 + 0.5) / 4 = 0.375.
  const int passes = passCount > 0 ? passCount : library.total_passes - firstPass;
  if (passes <= 0)
    return 1.0;
  double done = library.completed_passes - firstPass;
  // A limit of 0 cannot be divided by, so the pass under way then adds nothing.
  if (library.pass_limit > 0)
    done += std::min(1.0, static_cast<double>(library.pass_counter) / static_cast<double>(library.pass_limit));
  return std::clamp(done / passes, 0.0, 1.0);
}

void CheckCancel(j_common_ptr object)
{
  auto* check = reinterpret_cast<JpegCancelCheck*>(object->progress);
  bool cancelled = false;
  // No exception may cross the library's frames: a check that fails stops.
  try {
    // Without a range from ReportPasses both ends are 0, and the context is asked about cancelling
    // without its position being moved.
    if (check->to > check->from) {
      const double done = PassesDone(check->library, check->firstPass, check->passCount);
      // From 20 to 60 with 0.375 done gives 20 + 15 = 35.
      const int position = check->from + static_cast<int>(done * (check->to - check->from));
      // The fraction falls when the library raises its pass total; the maximum keeps the position
      // from falling with it.
      check->reached = std::max(check->reached, position);
      cancelled = check->progress->SetPosition(check->reached) != 0;
    } else {
      cancelled = check->progress->IsCancelled();
    }
  } catch (...) {
    cancelled = true;
  }
  // The jump waits until the try block is left, so no caught exception is still held when it is
  // made.
  if (!cancelled)
    return;
  // A cancel is no error: nothing is written to standard error.
  auto* errors = reinterpret_cast<JpegErrorManager*>(object->err);
  // Run returns this code just as it returns one from a failed stream.
  errors->streamFailure = kErrCancelled;
  std::longjmp(errors->jump, 1);
}

} // namespace

JpegCancelCheck::JpegCancelCheck(ProgressContext* context) : library{}, progress(context)
{
  library.progress_monitor = CheckCancel;
}

void JpegCancelCheck::ReportPasses(int fromPosition, int toPosition, int first, int count)
{
  from = fromPosition;
  to = toPosition;
  firstPass = first;
  passCount = count;
  reached = fromPosition;
}

void JpegCancelCheck::Attach(j_common_ptr object)
{
  if (progress)
    object->progress = &library;
}

JpegStreamManager::JpegStreamManager(ImageStream& stream)
    : destination_{}, source_{}, stream_(&stream), buffer_(new JOCTET[kBufferSize])
{
  destination_.owner = this;
  destination_.library.init_destination = InitDestination;
  destination_.library.empty_output_buffer = EmptyOutputBuffer;
  destination_.library.term_destination = TermDestination;
  source_.owner = this;
  source_.library.init_source = InitSource;
  source_.library.fill_input_buffer = FillInputBuffer;
  source_.library.skip_input_data = SkipInputData;
  source_.library.resync_to_restart = jpeg_resync_to_restart;
  source_.library.term_source = TermSource;
}

void JpegStreamManager::AttachDestination(j_compress_ptr compressor)
{
  compressor->dest = &destination_.library;
}

void JpegStreamManager::AttachSource(j_decompress_ptr decompressor)
{
  source_.library.next_input_byte = nullptr;
  // An empty buffer makes the library call FillInputBuffer for its first byte.
  source_.library.bytes_in_buffer = 0;
  decompressor->src = &source_.library;
}

JpegStreamManager& JpegStreamManager::From(j_compress_ptr compressor)
{
  return *reinterpret_cast<DestinationPart*>(compressor->dest)->owner;
}

JpegStreamManager& JpegStreamManager::From(j_decompress_ptr decompressor)
{
  return *reinterpret_cast<SourcePart*>(decompressor->src)->owner;
}

void JpegStreamManager::InitDestination(j_compress_ptr compressor)
{
  JpegStreamManager& m = From(compressor);
  m.destination_.library.next_output_byte = m.buffer_.get();
  m.destination_.library.free_in_buffer = kBufferSize;
}

void JpegStreamManager::WriteOut(j_compress_ptr compressor, std::size_t count)
{
  if (const std::uint32_t failure = StreamFailureOf(kErrFileWrite, [&] { stream_->Write(buffer_.get(), count); }))
    FailStream(reinterpret_cast<j_common_ptr>(compressor), failure, JERR_FILE_WRITE);
}

boolean JpegStreamManager::EmptyOutputBuffer(j_compress_ptr compressor)
{
  JpegStreamManager& m = From(compressor);
  // The library calls this when the buffer is full, so the whole block goes out and free_in_buffer
  // is not consulted.
  m.WriteOut(compressor, kBufferSize);
  m.destination_.library.next_output_byte = m.buffer_.get();
  m.destination_.library.free_in_buffer = kBufferSize;
  return TRUE;
}

void JpegStreamManager::TermDestination(j_compress_ptr compressor)
{
  JpegStreamManager& m = From(compressor);
  // What is no longer free has been filled: 65536 - 65000 free leaves 536 bytes to write.
  const std::size_t pending = kBufferSize - m.destination_.library.free_in_buffer;
  if (pending > 0)
    m.WriteOut(compressor, pending);
  // Flushing here brings a late write failure out inside the guarded call, where it can still
  // become a code.
  if (const std::uint32_t failure = StreamFailureOf(kErrFileWrite, [&] { m.stream_->Flush(); }))
    FailStream(reinterpret_cast<j_common_ptr>(compressor), failure, JERR_FILE_WRITE);
}

void JpegStreamManager::InitSource(j_decompress_ptr decompressor)
{
  From(decompressor).startOfFile_ = true;
}

boolean JpegStreamManager::FillInputBuffer(j_decompress_ptr decompressor)
{
  JpegStreamManager& m = From(decompressor);
  std::size_t count = 0;
  if (const std::uint32_t failure =
          StreamFailureOf(kErrFileRead, [&] { count = m.stream_->Read(m.buffer_.get(), kBufferSize, false); }))
    FailStream(reinterpret_cast<j_common_ptr>(decompressor), failure, JERR_FILE_READ);

  if (count == 0) {
    // An empty stream is a fatal error, since there are no rows to keep; after a first block the
    // end is only a warning.
    if (m.startOfFile_)
      ERREXIT(decompressor, JERR_INPUT_EMPTY);
    // A file that ends early is completed with an end of image, so the rows
    // decoded so far are kept.
    WARNMS(decompressor, JWRN_JPEG_EOF);
    m.buffer_[0] = 0xFF;
    m.buffer_[1] = JPEG_EOI;
    count = 2;
  }
  m.source_.library.next_input_byte = m.buffer_.get();
  m.source_.library.bytes_in_buffer = count;
  m.startOfFile_ = false;
  return TRUE;
}

void JpegStreamManager::SkipInputData(j_decompress_ptr decompressor, long count)
{
  if (count <= 0)
    return;
  jpeg_source_mgr& source = From(decompressor).source_.library;
  // To skip 1000 bytes with 300 buffered, 700 remain after the first block, and the refilled
  // buffer is advanced by 700. Past the end of the file each refill supplies the two marker bytes,
  // so the loop still ends.
  while (static_cast<std::size_t>(count) > source.bytes_in_buffer) {
    count -= static_cast<long>(source.bytes_in_buffer);
    FillInputBuffer(decompressor);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Nothing needs giving back: the caller opened the stream and the manager owns the buffer. Bytes
// read ahead of the library stay consumed.
void JpegStreamManager::TermSource(j_decompress_ptr) {}
