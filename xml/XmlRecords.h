// The plain records behind an XML tree, and the routines that make, grow and
// free them. Records, their pointer arrays and owned texts are malloc blocks.
// A record owns its attribute records, its child records and both arrays; it
// owns a name or value text only while the matching in-buffer flag is 0.
// Texts with the flag set point into the parse buffer, which the parser owns.
//
// Callers go through the handles of XmlNode.h; the XPath engine and the
// parser work on the records directly.
#pragma once

#include "xml/SharedArray.h"

#include <cstdint>

namespace vell::ext::xml {

enum XmlNodeType : int {
  kXmlNone = 0,
  kXmlDocument = 1,
  kXmlElement = 2,
  kXmlCharacterData = 3,
  kXmlCData = 4,
  kXmlComment = 5,
  kXmlProcessingInstruction = 6,
  kXmlInclude = 7,
  kXmlDoctype = 8,
  // Any declaration keyword but the three below.
  kXmlEntityDeclaration = 9,
  kXmlAttlistDeclaration = 10,
  kXmlElementDeclaration = 11,
  kXmlNotationDeclaration = 12,
  // Made and removed again by the XPath queries.
  kXmlAttributeNode = 13,
};

struct XmlAttributeRecord {
  char* name;
  unsigned char nameInBuffer;
  char* value;
  unsigned char valueInBuffer;
};

struct XmlNodeRecord {
  // The document points to itself, and so does a record cut out of its tree.
  XmlNodeRecord* parent;
  char* name;
  unsigned char nameInBuffer;
  int type;
  std::uint32_t attributeCount;
  std::uint32_t attributeCapacity;
  XmlAttributeRecord** attributes;
  std::uint32_t childCount;
  std::uint32_t childCapacity;
  XmlNodeRecord** children;
  char* value;
  unsigned char valueInBuffer;
};

using NodeSet = vell::common::SharedArray<XmlNodeRecord*>;

// A record of `type` with a one-slot attribute and child array where the type
// takes them at creation, null texts and both in-buffer flags 1. The parent is
// null. Null when memory fails.
XmlNodeRecord* NewNodeRecord(int type);
// Appends a new record of `type` to `node`'s children, growing the array by
// `growBy` slots when it is full (at least one). Null, and nothing appended,
// for a null node or when memory fails.
XmlNodeRecord* AppendChildRecord(XmlNodeRecord* node, int growBy, int type);
// An attribute record with null texts and both flags 1; null when memory fails.
XmlAttributeRecord* NewAttributeRecord();
XmlAttributeRecord* AppendAttributeRecord(XmlNodeRecord* node, int growBy);
// Frees `record`, all its descendants, their attributes, arrays and owned
// texts, without recursion. The record must already be out of any child
// array: the document, or a record cut out of its tree.
void FreeNodeTree(XmlNodeRecord* record);

} // namespace vell::ext::xml
