// How the imaging library reports failure. An operation returns an
// ErrorResult: null on success, otherwise a shared, reference-counted
// CBException carrying the code. A failure that nobody asks about is not lost:
// when its last handle goes away unexamined, the exception is thrown.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

// The library's result codes; the application layers add their own through
// the same handle.
enum BErrorCode : std::uint32_t {
  kErrSuccess = 0,
  kErrCancelled = 100,
  kErrInvalidArgument = 101,
  kErrOutOfMemory = 102,
  kErrJpegComponents = 103,
  kErrNoSourceImage = 106,
  kErrWrongState = 110,
  kErrFileCreate = 200,
  kErrFileOpen = 201,
  kErrFileRead = 202,
  kErrFileWrite = 203,
  kErrFileDelete = 204,
  kErrFileSeek = 208,
  kErrBadBmp = 300,
  kErrBadGif = 304,
  kErrTiffRead = 318,
  kErrJpegLibrary = 512,
  kErrJpegThumbnailOrientation = 524,
  kErrPngLibrary = 551,
  kErrPngInfo = 554,
  kErrBitmapBits = 801,
  kErrBitmapCompression = 806,
};

class CBException : public std::exception {
public:
  static constexpr int kInlineMessageSize = 512;

  explicit CBException(std::uint32_t code, void* context1 = nullptr, bool heapOwned = false, bool unexamined = false,
                       void* context2 = nullptr, void* context3 = nullptr);
  // The copy is a plain value: not counted, not heap-owned, examined.
  CBException(const CBException& other);
  CBException& operator=(const CBException&) = delete;
  ~CBException() override;

  const char* what() const noexcept override;
  [[noreturn]] virtual void ThrowCopy() const;

  std::uint32_t GetCode() const { return code_; }
  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one handle's reference. When it was the last, an unexamined failure
  // is thrown (unless another exception is already in flight) and a
  // heap-owned object deletes itself either way.
  int Release();
  void SetMessage(const char* text);

  bool IsUnexamined() const { return unexamined_.load(std::memory_order_relaxed); }
  void SetUnexamined(bool on) { unexamined_.store(on, std::memory_order_relaxed); }
  bool IsHeapOwned() const { return heapOwned_; }
  int GetRefCount() const { return refCount_.load(std::memory_order_relaxed); }
  void* GetContext(int i) const { return context_[i]; }

  // Heap objects come from the allocator that tests can make fail.
  static void* operator new(std::size_t bytes);
  static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;

private:
  friend class ErrorResult;

  std::uint32_t code_;
  std::atomic<std::int32_t> refCount_{0};
  bool heapOwned_;
  // Shared by every thread that holds the out-of-memory singleton, hence atomic.
  std::atomic<bool> unexamined_;
  mutable char* message_ = nullptr;
  mutable char inlineMessage_[kInlineMessageSize];
  void* context_[3];
};

// The one object every handle takes when no new exception can be allocated.
CBException& SharedOutOfMemoryError();

// Fills the buffer with the text for a code: the host's text when it has one
// (see SetErrorMessageSource), else the host's text 65535 used as a format,
// else "Undefined error - %u". Never writes more than capacity characters.
void FormatErrorMessage(std::uint32_t code, char* buffer, int capacity);

// A host supplies message texts by id through this hook; it returns false when
// it has no text for the id. Without a hook no code has a text of its own.
using ErrorMessageSource = bool (*)(std::uint32_t id, char* buffer, int capacity);
void SetErrorMessageSource(ErrorMessageSource source);

class ErrorResult {
public:
  ErrorResult() = default;
  // Code 0 gives success.
  explicit ErrorResult(std::uint32_t code, void* context1 = nullptr, void* context2 = nullptr,
                       void* context3 = nullptr);
  ErrorResult(const ErrorResult& other);
  // Moving hands the object over and re-arms it, as a copy followed by the
  // destruction of the source would.
  ErrorResult(ErrorResult&& other) noexcept;
  ErrorResult& operator=(const ErrorResult& other);
  // Not noexcept: releasing the handle it replaces may throw that failure.
  ErrorResult&
  operator=(ErrorResult&& other); // NOLINT(performance-noexcept-move-constructor,bugprone-exception-escape)
  ~ErrorResult() noexcept(false); // NOLINT(bugprone-exception-escape)

  // A caught exception as a result: a counted copy, unexamined.
  static ErrorResult FromException(const CBException& e);

  // Replace the held failure (never throwing it) with a new one.
  void SetError(std::uint32_t code, void* context1 = nullptr, void* context2 = nullptr, void* context3 = nullptr);
  // As SetError, but 102 always takes the shared out-of-memory object.
  void SetCode(std::uint32_t code);

  // The three questions mark the failure as examined.
  bool Is(std::uint32_t code) const;
  bool IsNot(std::uint32_t code) const { return !Is(code); }
  std::uint32_t GetCode() const;

  // For tests and diagnostics: the held object, null on success. Asking does
  // not count as examining.
  const CBException* Peek() const { return error_; }

private:
  void Take(CBException* e);
  CBException* error_ = nullptr;
};

// Convenience for the common "succeeded?" question.
inline bool Succeeded(const ErrorResult& r)
{
  return r.Is(0);
}
