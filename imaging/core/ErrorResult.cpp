/*
 * Carries failures as counted CBException objects behind ErrorResult handles, and builds their
 * texts on demand. SetError and FromException allocate without throwing and fall back on one
 * shared 102 object; Take then counts the object and arms its unexamined flag. Is and GetCode
 * clear that flag, and the last Release throws a copy of a failure whose flag is still set. The
 * flag belongs to the object, so one handle's question answers for every handle that shares it.
 */
#include "imaging/core/ErrorResult.h"

#include "platform/base/Allocation.h"

#include <cstdio>
#include <cstring>

namespace {
std::atomic<ErrorMessageSource> gMessageSource{nullptr};

// Writes `format` into the buffer with its first integer conversion replaced by
// the code. Host texts are data, so nothing else in them is interpreted: the
// formatter never reads an argument that is not there.
void FormatWithCode(const char* format, std::uint32_t code, char* buffer, int capacity)
{
  if (capacity <= 0)
    return;
  char number[16];
  std::snprintf(number, sizeof number, "%u", code);
  int out = 0;
  bool substituted = false;
  // Drops characters once capacity - 1 are stored, which keeps the last byte for the terminator.
  auto put = [&](char c) {
    if (out < capacity - 1)
      buffer[out++] = c;
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    // Length modifiers are skipped, so "%lu" takes the code just as "%u" does.
    const char* q = p + 1;
    while (*q == 'l' || *q == 'h')
      ++q;
    // Only the first conversion is replaced: with code 7, "%u of %u" becomes "7 of %u".
    if (!substituted && (*q == 'u' || *q == 'd' || *q == 'i')) {
      for (const char* n = number; *n; ++n)
        put(*n);
      substituted = true;
      p = q;
      continue;
    }
    // p stays on the percent sign, so the next passes copy what follows it and "%s" or "%5u" comes
    // out unchanged.
    put('%');
  }
  buffer[out] = '\0';
}
} // namespace

void SetErrorMessageSource(ErrorMessageSource source)
{
  gMessageSource.store(source);
}

void FormatErrorMessage(std::uint32_t code, char* buffer, int capacity)
{
  if (!buffer || capacity <= 0)
    return;
  // Loaded once, so the null test and both calls use the same hook even if another thread replaces
  // it meanwhile.
  ErrorMessageSource source = gMessageSource.load();
  if (source && source(code, buffer, capacity)) {
    buffer[capacity - 1] = '\0';
    return;
  }
  char format[CBException::kInlineMessageSize];
  if (!source || !source(0xFFFF, format, sizeof format))
    std::strcpy(format, "Undefined error - %u");
  format[sizeof format - 1] = '\0';
  FormatWithCode(format, code, buffer, capacity);
}

// The count starts at 0, so a handle has to add its own reference; the text stays unset until
// what() or SetMessage needs it.
CBException::CBException(std::uint32_t code, void* context1, bool heapOwned, bool unexamined, void* context2,
                         void* context3)
    : code_(code), heapOwned_(heapOwned), unexamined_(unexamined), context_{context1, context2, context3}
{
  inlineMessage_[0] = '\0';
}

CBException::CBException(const CBException& other)
    : std::exception(other), code_(other.code_), heapOwned_(false),
      unexamined_(false), context_{other.context_[0], other.context_[1], other.context_[2]}
{
  inlineMessage_[0] = '\0';
  // The text is duplicated, not shared, because each object frees its own block.
  if (other.message_)
    SetMessage(other.message_);
}

CBException::~CBException()
{
  if (message_ && message_ != inlineMessage_)
    FreeAllocation(message_);
}

void* CBException::operator new(std::size_t bytes)
{
  if (void* p = TryAllocate(bytes))
    return p;
  throw std::bad_alloc();
}

void* CBException::operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
  return TryAllocate(bytes);
}

void CBException::operator delete(void* p) noexcept
{
  FreeAllocation(p);
}

const char* CBException::what() const noexcept
{
  if (!message_) {
    // Set before formatting: if the host's hook throws, the text stays empty and later calls
    // return it without asking again.
    message_ = inlineMessage_;
    try {
      FormatErrorMessage(code_, inlineMessage_, kInlineMessageSize);
    } catch (...) {
      inlineMessage_[0] = '\0';
    }
  }
  return message_;
}

void CBException::SetMessage(const char* text)
{
  if (message_ && message_ != inlineMessage_)
    FreeAllocation(message_);
  message_ = inlineMessage_;
  std::size_t length = std::strlen(text);
  // Up to 511 characters fit inline with their terminator; 512 need a block.
  if (length + 1 > static_cast<std::size_t>(kInlineMessageSize)) {
    if (auto* block = static_cast<char*>(TryAllocate(length + 1))) {
      std::memcpy(block, text, length + 1);
      message_ = block;
      return;
    }
    // Without memory the message is kept as far as the inline buffer reaches.
    length = kInlineMessageSize - 1;
  }
  std::memcpy(inlineMessage_, text, length);
  inlineMessage_[length] = '\0';
}

void CBException::ThrowCopy() const
{
  throw CBException(*this);
}

int CBException::Release()
{
  // fetch_sub returns the count before the subtraction. Acquire-release ordering makes other
  // threads' last writes visible before the object is deleted.
  int count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count > 0)
    return count;
  // A second exception during unwinding would end the program, so the failure is dropped in that
  // case.
  if (IsUnexamined() && std::uncaught_exceptions() == 0 && code_ != 0) {
    try {
      ThrowCopy();
    } catch (...) {
      // The copy is already in flight, so the original can be deleted before the copy is passed
      // on.
      if (heapOwned_)
        delete this;
      throw;
    }
  }
  if (heapOwned_)
    delete this;
  return 0;
}

// Neither object is marked heap-owned, so Release leaves both in place however often the count
// returns to zero.
CBException& SharedOutOfMemoryError()
{
  // Built on first use and never destroyed: handles may still hold it while
  // static objects are torn down at exit.
  static CBException* shared = ::new (std::nothrow) CBException(kErrOutOfMemory);
  static CBException fallback(kErrOutOfMemory);
  return shared ? *shared : fallback;
}

ErrorResult::ErrorResult(std::uint32_t code, void* context1, void* context2, void* context3)
{
  if (code != 0)
    SetError(code, context1, context2, context3);
}

ErrorResult::ErrorResult(const ErrorResult& other)
{
  if (other.error_)
    *this = other;
}

ErrorResult::ErrorResult(ErrorResult&& other) noexcept : error_(other.error_)
{
  // The reference moves with the pointer, so the count stays as it was.
  other.error_ = nullptr;
  if (error_ && error_->code_ != 0)
    error_->SetUnexamined(true);
}

// Self-assignment holds one object on both sides and changes nothing but the flag.
ErrorResult&
ErrorResult::operator=(const ErrorResult& other) // NOLINT(bugprone-unhandled-self-assignment,cert-oop54-cpp)
{
  CBException* old = error_;
  if (old != other.error_) {
    if (other.error_)
      other.error_->AddRef();
    error_ = other.error_;
  } else {
    old = nullptr;
  }
  if (error_ && error_->code_ != 0)
    error_->SetUnexamined(true);
  // Last, so that a throw leaves this handle holding the new value.
  if (old)
    old->Release();
  return *this;
}

// Throwing on release is the point of the handle: these may throw by design.
ErrorResult&
ErrorResult::operator=(ErrorResult&& other) // NOLINT(bugprone-exception-escape,performance-noexcept-move-constructor)
{
  if (this == &other)
    return *this;
  CBException* old = error_;
  if (old == other.error_) {
    // Two handles of one object: keep ours, drop the other's reference.
    old = other.error_;
    other.error_ = nullptr;
  } else {
    error_ = other.error_;
    other.error_ = nullptr;
  }
  if (error_ && error_->code_ != 0)
    error_->SetUnexamined(true);
  if (old)
    old->Release();
  return *this;
}

ErrorResult::~ErrorResult() noexcept(false) // NOLINT(bugprone-exception-escape)
{
  if (CBException* e = error_) {
    // Cleared first, because Release may throw.
    error_ = nullptr;
    e->Release();
  }
}

void ErrorResult::Take(CBException* e)
{
  // Expects an empty handle: a held object would be overwritten without being released.
  e->SetUnexamined(true);
  e->AddRef();
  error_ = e;
}

ErrorResult ErrorResult::FromException(const CBException& e)
{
  ErrorResult result;
  if (e.GetCode() == 0)
    return result;
  CBException* copy = new (std::nothrow) CBException(e);
  // The copy constructor yields an object that is not heap-owned; without this mark the last
  // Release would not delete it.
  if (copy)
    copy->heapOwned_ = true;
  else
    copy = &SharedOutOfMemoryError();
  result.Take(copy);
  return result;
}

void ErrorResult::SetError(std::uint32_t code, void* context1, void* context2, void* context3)
{
  if (CBException* old = error_) {
    error_ = nullptr;
    // Disarmed before the release, so replacing a failure does not throw the old one.
    old->SetUnexamined(false);
    old->Release();
  }
  if (code == 0)
    return;
  CBException* e = new (std::nothrow) CBException(code, context1, true, true, context2, context3);
  Take(e ? e : &SharedOutOfMemoryError());
}

void ErrorResult::SetCode(std::uint32_t code)
{
  if (code != kErrOutOfMemory) {
    SetError(code);
    return;
  }
  // For 102 no allocation is tried, since memory has just run out; the contexts are not recorded
  // either.
  if (CBException* old = error_) {
    error_ = nullptr;
    old->SetUnexamined(false);
    old->Release();
  }
  Take(&SharedOutOfMemoryError());
}

bool ErrorResult::Is(std::uint32_t code) const
{
  if (!error_)
    return code == 0;
  // Asking for any code counts as examining, so Succeeded() on a failure disarms it too.
  error_->SetUnexamined(false);
  return error_->code_ == code;
}

std::uint32_t ErrorResult::GetCode() const
{
  if (!error_)
    return 0;
  error_->SetUnexamined(false);
  return error_->code_;
}
