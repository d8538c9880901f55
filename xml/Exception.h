// The shared library's exceptions. They carry a BString message and name their
// class through `className`, which works through a reference to the base.
// Inside the XPath engine every error is an XPathException; the engine's
// public queries turn it into a thrown BString.
#pragma once

#include "xml/BString.h"

namespace vell::common {

class Exception {
public:
  explicit Exception(const BString& message) : message_(message) {}
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  virtual ~Exception() = default;

  virtual BString className() const;
  virtual BString message() const { return message_; }

private:
  BString message_;
};

} // namespace vell::common

namespace vell::ext::xml {

using vell::common::BString;

class XmlException : public vell::common::Exception {
public:
  using Exception::Exception;
  BString className() const override;
};

class XPathException : public XmlException {
public:
  using XmlException::XmlException;
  BString className() const override;
};

} // namespace vell::ext::xml
