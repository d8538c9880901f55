// Handles on the records of an XML tree. A handle is a value that points at a
// record and owns nothing: copying it shares the record, destroying it leaves
// the tree alone, and it goes stale when the tree is freed. Handles build
// documents for writing as well as read them; refused changes (wrong node
// type, null text, empty handle, no memory) leave the tree as it was.
#pragma once

#include "xml/XmlIterator.h"
#include "xml/XmlRecords.h"

#include <cstdint>

namespace vell::ext::xml {

class XmlAttribute {
public:
  XmlAttribute() = default;
  explicit XmlAttribute(XmlAttributeRecord* record) : record_(record) {}
  XmlAttribute(const XmlAttribute&) = default;
  XmlAttribute& operator=(const XmlAttribute&) = default;
  virtual ~XmlAttribute() = default;

  XmlAttributeRecord* record() const { return record_; }
  bool isEmpty() const { return !record_; }
  bool hasValue() const { return record_ && record_->value; }
  // Null when empty or without value.
  const char* value() const { return hasValue() ? record_->value : nullptr; }
  // Decimal; 0 without value.
  int asInt() const;
  // True when the value starts with "1", "t", "T", "y" or "Y".
  bool asBool() const;

  // An empty text changes nothing (see SetTextInPlace).
  void setValue(const char* text);
  XmlAttribute& operator=(const char* text);
  // "%ld".
  XmlAttribute& operator=(long value);
  XmlAttribute& operator=(int value) { return *this = static_cast<long>(value); }
  // "true" or "false".
  XmlAttribute& operator=(bool value);

private:
  XmlAttributeRecord* record_ = nullptr;
};

class XmlTreeWalker;

class XmlNode {
public:
  // An empty node has no record; a record of type 0 is empty as well.
  XmlNode() = default;
  explicit XmlNode(XmlNodeRecord* record) : record_(record) {}
  XmlNode(const XmlNode&) = default;
  XmlNode& operator=(const XmlNode&) = default;
  virtual ~XmlNode() = default;

  XmlNodeRecord* record() const { return record_; }

  bool isEmpty() const { return !record_ || record_->type == kXmlNone; }
  bool isDocument() const { return record_ && record_->parent == record_ && record_->type == kXmlDocument; }
  bool isElement() const { return is(kXmlElement); }
  bool isCharacterData() const { return is(kXmlCharacterData); }
  bool isCData() const { return is(kXmlCData); }
  bool isComment() const { return is(kXmlComment); }
  bool isProcessingInstruction() const { return is(kXmlProcessingInstruction); }

  bool hasName() const { return record_ && record_->name; }
  // "" when there is none.
  const char* name() const { return hasName() ? record_->name : ""; }
  bool hasValue() const { return record_ && record_->value; }
  const char* value() const { return hasValue() ? record_->value : ""; }

  // Empty for a record that is its own parent (the document, or a record cut
  // out of its tree) and for one without parent, so that a walk up ends.
  XmlNode parent() const;
  std::uint32_t childCount() const { return record_ ? record_->childCount : 0; }
  XmlNode child(std::uint32_t i) const;
  XmlChildIterator childrenBegin() const;
  XmlChildIterator childrenEnd() const;

  XmlAttribute attributeAt(std::uint32_t i) const;
  // The first attribute whose name matches `pattern` (MatchWildcard).
  XmlAttribute findAttribute(const char* pattern) const;
  // The found attribute; when none matches, a new one named by the pattern
  // text itself with an empty value, so reading a missing attribute adds it.
  XmlAttribute attribute(const char* pattern);

  // Heap copies of both texts; on any record with a record. Empty when
  // refused.
  XmlAttribute appendAttribute(const char* name, const char* value);
  // Only on a document or an element: a new child of `type` with owned
  // (still null) texts. Empty when refused.
  XmlNode appendChild(int type);
  // Only on an element or a processing instruction.
  void setName(const char* text);
  // Only on character data, CDATA or a comment.
  void setValue(const char* text);

  // Hands every node below this one to the walker's forEach, each before its
  // own children, in document order; see XmlTreeWalker. Works without
  // recursion, so tree depth does not matter.
  bool traverse(XmlTreeWalker& walker) const;

private:
  bool is(int type) const { return record_ && record_->type == type; }

  XmlNodeRecord* record_ = nullptr;
};

// A visitor for XmlNode::traverse. begin and end frame a walk started at depth
// 0; forEach sees every node below the start node (not the start node
// itself) before its children; false from any of them ends the walk with
// false. A node's child count is read after forEach has seen the node, so
// forEach may add children to the node it is handed, or remove them.
class XmlTreeWalker {
public:
  XmlTreeWalker() = default;
  virtual ~XmlTreeWalker() = default;

  virtual void push() { ++depth_; }
  virtual void pop() { --depth_; }
  virtual int depth() const { return depth_ < 0 ? 0 : depth_; }
  virtual bool begin(XmlNode& node);
  virtual bool forEach(XmlNode& node) = 0;
  virtual bool end(XmlNode& node);

private:
  int depth_ = 0;
};

// Sets the text in `*slot`, whose ownership `*inBuffer` tells (0: the record
// owns a heap text). A longer text than the old one replaces it by an owned
// heap copy; a shorter or equal one is copied over the old text in place,
// keeping its ownership; an empty one changes nothing. False when an argument
// is null or memory fails.
bool SetTextInPlace(char** slot, const char* text, unsigned char* inBuffer);

// True when all of `name` matches all of `pattern`, case-sensitively: "*"
// matches any run, "?" one character, "[...]" one character of a set ("!"
// first negates; "a-z" is a range when its ends ascend; "]" first is a
// member; the set ends at the next "]" or the end of the pattern).
bool MatchWildcard(const char* pattern, const char* name);

} // namespace vell::ext::xml
