// What the JPEG codec and the lossless transformation share on the JPEG
// library's side: an error manager whose fatal errors come back to a guarded
// call as a code, and one record that is the library's destination manager
// when writing and its source manager when reading, over an ImageStream.
//
// The library reports fatal errors by a long jump. So no C++ exception may
// pass through its frames and no object with a destructor may live between
// the jump's target and the library call: every call that can fail runs
// inside JpegLibraryObject::Run, whose setjmp is the only target, and the
// stream callbacks turn the stream's exceptions into a stored code and a
// library error.
#pragma once

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "imaging/core/ErrorResult.h"

#include <csetjmp>
#include <cstdint>
#include <memory>

class ImageStream;
class ProgressContext;

struct JpegErrorManager {
  jpeg_error_mgr library; // first, so the library's pointer is also ours
  std::jmp_buf jump;
  // The code of a stream failure that ended the library call; 0 for errors
  // of the library itself.
  std::uint32_t streamFailure = 0;
  // What the library's warnings said of the data: it goes on past an early
  // end or damaged data and fills the rest in grey.
  // The file ended; the library was handed an end marker instead.
  bool endOfFile = false;
  // Rows still wanted data where a marker stood (the end marker handed in
  // for a file that ended early, or one inside damaged data).
  bool lackedData = false;
  // Codes the tables do not hold, lost restart markers, scans out of order.
  bool corruptData = false;
  // Bytes the library skipped to reach a marker: between segments a
  // harmless oddity of some writers, after the last row a sign that the
  // rows were decoded from damaged data.
  bool extraneousData = false;
  // The library's own way of telling a message, which stays in use.
  void (*libraryEmit)(j_common_ptr, int) = nullptr;
};

// The error exit of every library object: writes the library's message to
// standard error and jumps back to the guarded call that is running.
[[noreturn]] void JpegErrorExit(j_common_ptr object);
// The message hook of every library object: keeps in the error manager what
// the warnings say of the data, then tells the message as the library would.
void JpegEmitMessage(j_common_ptr object, int level);

// A compressor or decompressor with its error manager, destroyed on every way
// out. Not movable: the library keeps pointers into it.
template <typename Object> class JpegLibraryObject {
public:
  JpegLibraryObject()
  {
    object.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = JpegErrorExit;
    errors.libraryEmit = errors.library.emit_message;
    errors.library.emit_message = JpegEmitMessage;
  }
  JpegLibraryObject(const JpegLibraryObject&) = delete;
  JpegLibraryObject& operator=(const JpegLibraryObject&) = delete;
  ~JpegLibraryObject() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&object)); }

  // Runs `call`, which makes library calls on this object. Returns 0, or the
  // code of the failure that ended it: the stream's own when a stream
  // callback failed, else 512. After a failure the object may only be
  // destroyed.
  template <typename Call> [[gnu::noinline]] std::uint32_t Run(Call&& call)
  {
    if (setjmp(errors.jump))
      return errors.streamFailure ? errors.streamFailure : static_cast<std::uint32_t>(kErrJpegLibrary);
    call();
    return 0;
  }

  Object object{};
  JpegErrorManager errors;
};

// Asks the progress context whether to cancel from inside the library's
// long calls, which otherwise run to their end whatever the caller wants:
// the passes that finish an optimised or progressive file, and the scans of
// a file of several scans that are read before its first row. A cancel ends
// the guarded call with kErrCancelled. Attached only for those calls; a null
// context attaches nothing.
struct JpegCancelCheck {
  jpeg_progress_mgr library; // first, so the library's pointer is also ours
  ProgressContext* progress = nullptr;

  explicit JpegCancelCheck(ProgressContext* context);
  JpegCancelCheck(const JpegCancelCheck&) = delete;
  JpegCancelCheck& operator=(const JpegCancelCheck&) = delete;

  // Moves the context's position from `from` to `to` with the library's
  // passes while attached: over `passCount` passes from its pass
  // `firstPass` on, or with a count of 0 over every pass from there to its
  // last. The position never goes back, also where the library finds more
  // scans than it foresaw. Without this, the position stays as it is.
  void ReportPasses(int from, int to, int firstPass, int passCount);
  void Attach(j_common_ptr object);
  static void Detach(j_common_ptr object) { object->progress = nullptr; }

  // What ReportPasses chose, and the position reached.
  int from = 0;
  int to = 0;
  int firstPass = 0;
  int passCount = 0;
  int reached = 0;
};

// The codecs throw the failures their guarded calls return; 0 passes.
inline void ThrowIfFailed(std::uint32_t code)
{
  if (code)
    throw CBException(code);
}

using JpegCompressor = JpegLibraryObject<jpeg_compress_struct>;
using JpegDecompressor = JpegLibraryObject<jpeg_decompress_struct>;

// Moves bytes between the library and a stream (opened by the caller) in
// blocks of kBufferSize. Must outlive the library object it is attached to.
class JpegStreamManager {
public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit JpegStreamManager(ImageStream& stream);
  JpegStreamManager(const JpegStreamManager&) = delete;
  JpegStreamManager& operator=(const JpegStreamManager&) = delete;

  void AttachDestination(j_compress_ptr compressor);
  void AttachSource(j_decompress_ptr decompressor);

private:
  struct DestinationPart {
    jpeg_destination_mgr library; // first: the callbacks get a pointer to it
    JpegStreamManager* owner;
  };
  struct SourcePart {
    jpeg_source_mgr library;
    JpegStreamManager* owner;
  };

  static void InitDestination(j_compress_ptr compressor);
  static boolean EmptyOutputBuffer(j_compress_ptr compressor);
  static void TermDestination(j_compress_ptr compressor);
  static void InitSource(j_decompress_ptr decompressor);
  static boolean FillInputBuffer(j_decompress_ptr decompressor);
  static void SkipInputData(j_decompress_ptr decompressor, long count);
  static void TermSource(j_decompress_ptr decompressor);

  static JpegStreamManager& From(j_compress_ptr compressor);
  static JpegStreamManager& From(j_decompress_ptr decompressor);
  // Writes to the stream; a stream failure becomes a library error.
  void WriteOut(j_compress_ptr compressor, std::size_t count);

  DestinationPart destination_;
  SourcePart source_;
  ImageStream* stream_;
  std::unique_ptr<JOCTET[]> buffer_;
  bool startOfFile_ = false;
};
