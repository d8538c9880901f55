/*
 * Tests ErrorResult, a counted handle to a CBException, and the exception class itself. A failure
 * starts armed; asking for its code disarms it, and if nobody asks, the last handle to go throws
 * it. That state sits in the shared object, so a question put to one handle answers for the
 * others, while assigning or moving a handle arms it again. ThrownCode runs a lambda and gives the
 * code that escaped from it, or 0 if none did, which is how the tests watch destructors throw.
 */
#include "imaging/core/ErrorResult.h"

#include "platform/base/Allocation.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using imaging_test::ThrownCode;
ErrorResult Fail(std::uint32_t code)
{
  return ErrorResult(code);
}

// Tells a message kept in the exception's own buffer from one allocated elsewhere, by checking
// whether its address falls within the object's bytes.
bool InsideObject(const CBException& e, const char* p)
{
  auto* begin = reinterpret_cast<const char*>(&e);
  return p >= begin && p < begin + sizeof e;
}
} // namespace

TEST(ErrorResult, SuccessIsANullHandle)
{
  ErrorResult ok;
  EXPECT_TRUE(ok.Is(0));
  EXPECT_FALSE(ok.IsNot(0));
  EXPECT_EQ(ok.GetCode(), 0u);
  // Success needs no object at all, so it costs no allocation and has nothing to throw.
  EXPECT_EQ(ok.Peek(), nullptr);
  ErrorResult zero(0);
  EXPECT_EQ(zero.Peek(), nullptr);
}

TEST(ErrorResult, UnexaminedFailureThrowsWhenTheLastHandleGoes)
{
  // The returned handle is a temporary, and its destructor throws at the end of the statement.
  // That destructor must be declared as able to throw, since C++ would otherwise end the program.
  EXPECT_EQ(ThrownCode([] { Fail(101); }), 101u);
  EXPECT_EQ(ThrownCode([] {
              ErrorResult r = Fail(101);
              EXPECT_EQ(r.GetCode(), 101u);
            }),
            0u);
  EXPECT_EQ(ThrownCode([] {
              ErrorResult r = Fail(101);
              EXPECT_FALSE(r.Is(0)); // asking any question examines it
            }),
            0u);
  EXPECT_EQ(ThrownCode([] { EXPECT_TRUE(Fail(202).IsNot(0)); }), 0u);
}

TEST(ErrorResult, SharedFailureIsExaminedOnceAndReArmedByAssignment)
{
  EXPECT_EQ(ThrownCode([] {
              ErrorResult a = Fail(110);
              ErrorResult b = a;
              EXPECT_EQ(a.Peek(), b.Peek());
              EXPECT_EQ(a.Peek()->GetRefCount(), 2);
              // Asking b is enough: a refers to the same object, so neither handle throws on
              // leaving the lambda.
              EXPECT_TRUE(b.Is(110));
            }),
            0u);

  // Three heap handles, destroyed one at a time: only the last one throws.
  auto* a = new ErrorResult(Fail(110));
  // The handles live on the heap so that the test decides the order in which they go.
  auto* b = new ErrorResult(*a);
  b->GetCode();
  auto* c = new ErrorResult;
  *c = *b; // re-arms the shared failure
  // The count falls from 3 to 0 over these deletes. The failure was examined through b and armed
  // again by the assignment to c, so it comes out at the third.
  EXPECT_EQ(ThrownCode([&] { delete a; }), 0u);
  EXPECT_EQ(ThrownCode([&] { delete b; }), 0u);
  EXPECT_EQ(ThrownCode([&] { delete c; }), 110u);
}

TEST(ErrorResult, OverwritingTheLastUnexaminedHandleThrowsIt)
{
  EXPECT_EQ(ThrownCode([] {
              // This is the only reference to 203, so the assignment below drops it unexamined and
              // throws. The handles destroyed during that unwinding stay silent, and 203 is the
              // one code that gets out.
              ErrorResult a = Fail(203);
              ErrorResult b = Fail(204);
              b.GetCode();
              a = b;
            }),
            203u);
  // SetError and SetCode never throw what they replace.
  EXPECT_EQ(ThrownCode([] {
              ErrorResult a = Fail(203);
              a.SetError(204);
              a.SetCode(0);
              EXPECT_TRUE(a.Is(0));
            }),
            0u);
}

TEST(ErrorResult, MoveKeepsOneReferenceAndStaysArmed)
{
  EXPECT_EQ(ThrownCode([] {
              ErrorResult a = Fail(201);
              // Examines the failure, yet 201 is still thrown at the end because the move arms it
              // again.
              a.GetCode();
              ErrorResult b(std::move(a));
              EXPECT_EQ(a.Peek(), nullptr);
              // Peek only looks at the object and does not count as examining it; otherwise
              // nothing would be thrown here.
              EXPECT_EQ(b.Peek()->GetRefCount(), 1);
            }),
            201u);
}

TEST(ErrorResult, NothingIsThrownWhileAnotherExceptionUnwinds)
{
  bool caughtOriginal = false;
  try {
    // This handle is destroyed, unexamined, while the runtime_error unwinds. A second exception
    // leaving its destructor would call std::terminate, so it has to notice the unwinding and keep
    // quiet.
    ErrorResult r = Fail(101);
    throw std::runtime_error("first");
  } catch (const std::runtime_error&) {
    caughtOriginal = true;
  }
  EXPECT_TRUE(caughtOriginal); // the sanitizer run also proves the object was freed
}

TEST(ErrorResult, OutOfMemoryUsesTheSharedObjectAndNeverFreesIt)
{
  CBException& shared = SharedOutOfMemoryError();
  // Counts on the shared object are compared with this starting value, not with a fixed number.
  int before = shared.GetRefCount();
  {
    ErrorResult a;
    a.SetCode(102);
    EXPECT_EQ(a.Peek(), &shared);

    testing_hooks::FailNextAllocation();
    ErrorResult b(110); // cannot allocate: the failure becomes 102
    EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
    EXPECT_EQ(b.Peek(), &shared);
    EXPECT_EQ(shared.GetRefCount(), before + 2);
    // Also settles a, which points to the same shared object. Without a question to either handle,
    // leaving this block would throw 102.
    EXPECT_EQ(b.GetCode(), 102u);
  }
  EXPECT_EQ(shared.GetRefCount(), before);
  EXPECT_EQ(SharedOutOfMemoryError().GetCode(), 102u);

  // Unexamined, the shared failure still throws when its last handle goes.
  EXPECT_EQ(ThrownCode([] {
              ErrorResult r;
              r.SetCode(102);
            }),
            102u);
}

TEST(ErrorResult, FromExceptionCopiesTheCaughtObject)
{
  try {
    throw CBException(318);
  } catch (const CBException& e) {
    EXPECT_EQ(ThrownCode([&] { ErrorResult r = ErrorResult::FromException(e); }), 318u);
    ErrorResult r = ErrorResult::FromException(e);
    // The result must hold a heap copy, because the caught object belongs to the exception
    // machinery and does not last beyond its handler.
    EXPECT_NE(r.Peek(), &e);
    EXPECT_TRUE(r.Peek()->IsHeapOwned());
    EXPECT_EQ(r.GetCode(), 318u);
  }
  EXPECT_EQ(ErrorResult::FromException(CBException(0)).Peek(), nullptr);

  testing_hooks::FailNextAllocation();
  // The copy cannot be allocated, so the result reports 102 and the original 318 is lost.
  ErrorResult r = ErrorResult::FromException(CBException(318));
  testing_hooks::ResetAllocationFailure();
  EXPECT_EQ(r.GetCode(), 102u);
}

TEST(CBException, IsAStandardExceptionWithAFormattedMessage)
{
  try {
    CBException(202).ThrowCopy();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Undefined error - 202");
  }
}

namespace {
// Stands in for a host's message table: it knows code 200 and the id 0xFFFF, which supplies the
// fallback format, and returns false for the rest.
bool HostTexts(std::uint32_t id, char* buffer, int capacity)
{
  const char* text = id == 200 ? "Cannot create the file." : id == 0xFFFF ? "Error %u (%s) 100%%" : nullptr;
  if (!text)
    return false;
  std::strncpy(buffer, text, static_cast<std::size_t>(capacity));
  return true;
}
} // namespace

TEST(CBException, HostTextsAndTheFallbackFormat)
{
  SetErrorMessageSource(HostTexts);
  EXPECT_STREQ(CBException(200).what(), "Cannot create the file.");
  // The fallback format takes the code once; other conversions are kept as text.
  EXPECT_STREQ(CBException(201).what(), "Error 201 (%s) 100%");
  // Seven characters and the terminator fit, so "Error 201 (%s) 100%" is cut after the first
  // digit.
  char small[8];
  FormatErrorMessage(201, small, sizeof small);
  EXPECT_STREQ(small, "Error 2");
  // The source is shared by the whole process, so it is removed again for tests that expect the
  // built-in text.
  SetErrorMessageSource(nullptr);
  EXPECT_STREQ(CBException(201).what(), "Undefined error - 201");
}

TEST(CBException, CopiedMessagesStayInlineUpTo511Characters)
{
  struct Case {
    // The limit of 511 plus the terminator makes 512 bytes. Length 0 counts as a message too: the
    // copy stays empty and does not format "Undefined error - 101".
    std::size_t length;
    bool inlineBuffer;
  } cases[] = {{0, true}, {511, true}, {512, false}, {4000, false}};
  for (const Case& c : cases) {
    CBException source(101);
    std::string text(c.length, 'x');
    source.SetMessage(text.c_str());
    CBException copy(source);
    EXPECT_EQ(std::strlen(copy.what()), c.length);
    EXPECT_EQ(InsideObject(copy, copy.what()), c.inlineBuffer) << c.length;
    // A copy starts with its own count and is not marked as heap-owned.
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_FALSE(copy.IsHeapOwned());
  }
  // Without a message of its own, a copy formats one when asked.
  CBException plain(304);
  CBException copy(plain);
  EXPECT_STREQ(copy.what(), "Undefined error - 304");
}
