// Writes records as XML text, indented (one TAB per level, a line break after
// every node) or compact (neither). Character data and attribute values are
// written with "&", "<" and ">" (and in attribute values the double quote) as
// references, so every text reads back as it was; see XmlWriter.cpp for the
// whitespace (a CR among it) that is written as references too. Other texts are written as
// they are stored.
#pragma once

#include "xml/XmlNode.h"

#include <iosfwd>
#include <string>

namespace vell::ext::xml {

class XmlIndentBuffer {
public:
  // `indent` TAB, or 0 for none.
  explicit XmlIndentBuffer(char indent) : indent_(indent) {}
  virtual ~XmlIndentBuffer() = default;

  void push();
  void pop();
  const std::string& text() const { return text_; }
  int depth() const { return depth_; }

private:
  char indent_;
  std::string text_;
  int depth_ = 0;
};

// Writes `record` and everything below it, each record after the indent text
// and, when `formatted`, followed by a line break. Works without recursion.
void WriteNode(std::ostream& stream, XmlIndentBuffer& indent, const XmlNodeRecord* record, bool formatted);

// Writes a document as its children in order, any other node as itself;
// nothing for an empty node or a stream that is not good. Compact when the
// stream's format flags hold nothing but skipws (clear them for that), else
// indented: a freshly made stream writes indented.
std::ostream& operator<<(std::ostream& stream, const XmlNode& node);

} // namespace vell::ext::xml
