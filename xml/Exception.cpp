/*
 * Builds each class's name as a new BString on every call, so the caller gets its own string.
 */
#include "xml/Exception.h"

namespace vell::common {

BString Exception::className() const
{
  return BString("Exception");
}

} // namespace vell::common

namespace vell::ext::xml {

BString XmlException::className() const
{
  return BString("XmlException");
}

BString XPathException::className() const
{
  return BString("XPathException");
}

} // namespace vell::ext::xml
