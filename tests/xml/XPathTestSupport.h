// Fixtures for the XPath tests: node sets written as short text, attribute
// nodes made as the queries make them, and predicate values written as
// "tag:text" so that tables can hold them.
#pragma once

#include "XmlTestSupport.h"
#include "xml/Exception.h"
#include "xml/XPath.h"
#include "xml/XPathPredicate.h"

#include <string>
#include <vector>

namespace xpathtest {

using namespace vell::ext::xml;

inline std::string Text(const BString& text)
{
  return std::string(text.data() ? text.data() : "", static_cast<std::size_t>(text.length()));
}

inline std::vector<std::string> Texts(const BStringArray& texts)
{
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(texts.size()));
  for (int i = 0; i < texts.size(); ++i)
    result.push_back(Text(texts[i]));
  return result;
}

inline const char* AttributeValue(const XmlNodeRecord* record, const char* name)
{
  for (std::uint32_t i = 0; i < record->attributeCount; ++i) {
    if (std::strcmp(record->attributes[i]->name, name) == 0)
      return record->attributes[i]->value;
  }
  return nullptr;
}

// An element is its name followed by its attribute n ("a" with n="1" is
// "a1"); text is quoted, a comment "!" and its text, an instruction "?" and
// its name, CDATA in brackets, an attribute node "@" name "=" value, the
// document "/".
inline std::string Describe(const XmlNodeRecord* record)
{
  switch (record->type) {
  case kXmlDocument:
    return "/";
  case kXmlElement: {
    const char* n = AttributeValue(record, "n");
    return std::string(record->name ? record->name : "") + (n ? n : "");
  }
  case kXmlCharacterData:
    return "'" + std::string(record->value ? record->value : "") + "'";
  case kXmlCData:
    return "[" + std::string(record->value ? record->value : "") + "]";
  case kXmlComment:
    return "!" + std::string(record->value ? record->value : "");
  case kXmlProcessingInstruction:
    return "?" + std::string(record->name ? record->name : "");
  case kXmlAttributeNode: {
    const XmlNodeRecord* text = record->childCount > 0 ? record->children[0] : nullptr;
    return "@" + std::string(record->name ? record->name : "") + "=" + (text && text->value ? text->value : "");
  }
  default:
    return "#" + std::to_string(record->type);
  }
}

inline std::string Describe(const NodeSet& nodes)
{
  std::string text;
  for (int i = 0; i < nodes.size(); ++i)
    text += (i ? " " : "") + Describe(nodes[i]);
  return text;
}

// Attribute nodes as a query makes them, for tests of the evaluator alone.
inline void AddAttributeNodes(XmlNodeRecord* record)
{
  for (std::uint32_t c = 0; c < record->childCount; ++c) {
    XmlNodeRecord* child = record->children[c];
    std::uint32_t attributes = child->type == kXmlElement ? child->attributeCount : 0;
    AddAttributeNodes(child);
    XmlNode node(child);
    for (std::uint32_t i = 0; i < attributes; ++i) {
      XmlNode attribute = node.appendChild(kXmlElement);
      attribute.setName(child->attributes[i]->name);
      attribute.appendChild(kXmlCharacterData).setValue(child->attributes[i]->value);
      attribute.record()->type = kXmlAttributeNode;
    }
  }
}

// The value of a predicate for `node` among `nodes`, as "tag:text", or
// "error:" and the message.
inline std::string Evaluate(const char* predicate, XmlNodeRecord* node = nullptr, const NodeSet& nodes = NodeSet())
{
  try {
    XPathPredicate engine;
    XPathValue value = engine.evaluate(engine.parse(BString(predicate)), nodes, node);
    return std::to_string(value.type()) + ":" + Text(value.text());
  } catch (const XPathException& error) {
    return "error:" + Text(error.message());
  }
}

} // namespace xpathtest
