/*
 * Checks that an exception keeps its dynamic class name and shares its message buffer when seen
 * through a base reference, and that the message survives being copied and thrown on alone.
 */
#include "xml/Exception.h"

#include <gtest/gtest.h>

#include <string>

using vell::common::BString;
using vell::common::Exception;
using vell::ext::xml::XmlException;
using vell::ext::xml::XPathException;

TEST(ExceptionTest, ClassNamesThroughABaseReference)
{
  BString message("Cannot convert value to boolean");
  Exception base(message);
  XmlException xml(message);
  XPathException xpath(message);
  struct Case {
    // A reference keeps the dynamic type; an Exception held by value would slice the derived
    // objects and className() would answer for the base.
    const Exception& exception;
    const char* name;
  } cases[] = {{base, "Exception"}, {xml, "XmlException"}, {xpath, "XPathException"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.exception.className().data(), c.name);
    // The message is shared, not copied.
    EXPECT_EQ(c.exception.message().data(), message.data());
  }
}

TEST(ExceptionTest, ThrownByValueAndCaughtAsAnyBase)
{
  auto raise = [] { throw XPathException(BString("Invalid axis specified: 'bogus'")); };
  try {
    raise();
    FAIL() << "nothing thrown";
  } catch (const Exception& caught) {
    EXPECT_STREQ(caught.className().data(), "XPathException");
    EXPECT_STREQ(caught.message().data(), "Invalid axis specified: 'bogus'");
  }
  EXPECT_THROW(raise(), XmlException);

  // What the queries do at their boundary: rethrow the message alone.
  try {
    try {
      raise();
    } catch (const XmlException& e) {
      // The copy is destroyed while the thrown message unwinds, so the text compared below has to
      // outlive it.
      XmlException copy(e);
      throw copy.message();
    }
  } catch (const BString& text) {
    EXPECT_STREQ(text.data(), "Invalid axis specified: 'bogus'");
  }
}
