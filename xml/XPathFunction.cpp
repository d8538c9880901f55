/*
 * Implements the function library that predicates call by name. Each function is a free function
 * with one common signature, wrapped in an object that carries its name and argument count, and a
 * table at the end binds the three together. A call enters through the virtual evaluate, which
 * forwards to the bound function; that function checks its arguments, converts them from the
 * candidate node where needed and returns a fresh value. The objects keep no state between calls,
 * and wrong arguments end the evaluation with an XPathException. NodeText, which supplies the text
 * of nodes to be summed, is also here.
 */
#include "xml/XPathFunction.h"

#include "xml/Exception.h"

#include <cmath>
#include <cstring>

namespace vell::ext::xml {

namespace {

using Rule = XPathValue (*)(const XPathFunction& self, const NodeSet& nodes, XmlNodeRecord* node,
                            const XPathTokenList& arguments);

// Every function is this class with its own rule: the objects hold nothing
// but name and count, so one object serves every call.
class LibraryFunction : public XPathFunction {
public:
  LibraryFunction(const char* name, std::int32_t argumentCount, Rule rule)
      : XPathFunction(BString(name), argumentCount), rule_(rule)
  {
  }
  XPathValue evaluate(const NodeSet& nodes, XmlNodeRecord* node, const XPathTokenList& arguments) const override
  {
    // Passes the object itself along so that checkParameter can put the function's name into its
    // error message.
    return rule_(*this, nodes, node, arguments);
  }

private:
  // A plain function pointer captures nothing, so whatever a rule needs must reach it through its
  // four parameters.
  Rule rule_;
};

// The argument as a string, after checking that it may be one.
BString StringArgument(const XPathFunction& self, const XPathValue& argument, XmlNodeRecord* node)
{
  // The check comes before the conversion, so an unsuitable argument is refused before any
  // location path in it is evaluated.
  self.checkParameter(argument, kXPathString);
  return argument.toString(node);
}

BString NameOf(const XmlNodeRecord* node)
{
  // Without a candidate node the name is built from a null pointer, the same way as for a record
  // whose name is null.
  return BString(node ? node->name : nullptr);
}

// "floor" and "round" take an integer literal as it is.
bool IsIntegerLiteral(const XPathValue& value)
{
  // Decided by the text of the value, not by its type tag.
  return value.text().isInteger(10);
}

XPathValue Count(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  // The path is evaluated from the candidate, so the count is of nodes reached from there and not
  // of the set being filtered.
  self.checkParameter(arguments[0], kXPathNodeSet);
  return XPathValue(arguments[0].toNodeSet(node).size());
}

XPathValue Last(const XPathFunction&, const NodeSet& nodes, XmlNodeRecord*, const XPathTokenList&)
{
  // Positions start at 1, so the size of the set being filtered is also the position of its last
  // node.
  return XPathValue(nodes.size());
}

XPathValue LocalName(const XPathFunction&, const NodeSet&, XmlNodeRecord* node, const XPathTokenList&)
{
  // Takes no argument and always describes the candidate. For "ns:type" the colon is at 2 and the
  // text from 3 on, "type", is returned; a name without a colon comes back whole.
  BString name = NameOf(node);
  int colon = name.find(":");
  return XPathValue(colon < 0 ? name : name.mid(colon + 1));
}

XPathValue Name(const XPathFunction&, const NodeSet&, XmlNodeRecord* node, const XPathTokenList&)
{
  return XPathValue(NameOf(node));
}

XPathValue Position(const XPathFunction&, const NodeSet& nodes, XmlNodeRecord* node, const XPathTokenList&)
{
  // Compares record pointers, not contents. If a node is repeated in the set, its first place
  // counts.
  for (int i = 0; i < nodes.size(); ++i) {
    if (nodes[i] == node)
      return XPathValue(i + 1);
  }
  // A candidate that is not in the set counts as the first.
  return XPathValue(1);
}

XPathValue Concat(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  // Called without arguments, the loop does not run and the result stays as constructed.
  BString result;
  for (int i = 0; i < arguments.size(); ++i)
    result += StringArgument(self, arguments[i], node);
  return XPathValue(result);
}

XPathValue Contains(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  BString text = StringArgument(self, arguments[0], node);
  BString part = StringArgument(self, arguments[1], node);
  return XPathValue(text.find(part) >= 0);
}

XPathValue NormalizeSpace(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node,
                          const XPathTokenList& arguments)
{
  return XPathValue(StringArgument(self, arguments[0], node).trim());
}

XPathValue StartsWith(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  BString text = StringArgument(self, arguments[0], node);
  BString start = StringArgument(self, arguments[1], node);
  return XPathValue(text.startsWith(start));
}

XPathValue String(const XPathFunction&, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  // No checkParameter here: the conversion itself decides what becomes of each kind of value.
  return XPathValue(arguments[0].toString(node));
}

XPathValue StringLength(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  return XPathValue(StringArgument(self, arguments[0], node).length());
}

XPathValue Substring(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  // All three arguments are checked before the first is converted, so a bad start or length is
  // reported without evaluating the text.
  self.checkParameter(arguments[0], kXPathString);
  self.checkParameter(arguments[1], kXPathInteger);
  self.checkParameter(arguments[2], kXPathInteger);
  BString text = arguments[0].toString(node);
  return XPathValue(text.mid(arguments[1].toInteger(), arguments[2].toInteger()));
}

XPathValue SubstringAfter(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node,
                          const XPathTokenList& arguments)
{
  BString text = StringArgument(self, arguments[0], node);
  BString separator = StringArgument(self, arguments[1], node);
  int at = text.find(separator);
  // Cuts at the separator, not behind it: for "a=b" and "=" the position is 1 and the result "=b".
  // When the separator is missing the whole text is returned, where XPath 1.0 gives an empty
  // string.
  return XPathValue(at < 0 ? text : text.mid(at));
}

XPathValue SubstringBefore(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node,
                           const XPathTokenList& arguments)
{
  BString text = StringArgument(self, arguments[0], node);
  BString separator = StringArgument(self, arguments[1], node);
  int at = text.find(separator);
  // For "a=b" and "=" the result is "a". Here too a missing separator gives the whole text.
  return XPathValue(at < 0 ? text : text.left(at));
}

XPathValue Translate(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  BString text = StringArgument(self, arguments[0], node);
  BString from = StringArgument(self, arguments[1], node);
  BString to = StringArgument(self, arguments[2], node);
  // The inner loop indexes both strings with the same j, so unequal lengths would read past the
  // end of the shorter one. XPath 1.0's removal of characters without a counterpart is therefore
  // not available.
  if (from.length() != to.length())
    throw XPathException(
        BString("The second and third parameters to XPath function 'translate' must be the same length"));
  BString result;
  // The buffer belongs to result and the loop fills every position of it; result must not be
  // changed until the loop is done.
  char* out = result.allocate(text.length());
  for (int i = 0; i < text.length(); ++i) {
    // Each mapping feeds the next position of `from`, so one character may
    // be mapped several times.
    char c = *text.at(i);
    // With from "ab" and to "bc", an "a" becomes "b" at j = 0 and then "c" at j = 1. With from
    // "ba" and to "cb" it stops at "b", so the order of the pairs matters.
    for (int j = 0; j < from.length(); ++j) {
      if (c == *from.at(j))
        c = *to.at(j);
    }
    out[i] = c;
  }
  return XPathValue(result);
}

XPathValue Ceiling(const XPathFunction& self, const NodeSet&, XmlNodeRecord*, const XPathTokenList& arguments)
{
  self.checkParameter(arguments[0], kXPathDouble);
  double value = arguments[0].toDouble();
  double truncated = std::trunc(value);
  // Truncation goes toward zero, which is already the ceiling for negative values: -2.5 gives -2.
  // For 2.1 the truncated 2 is smaller than the value, so 1 is added, giving 3. The result passes
  // through SaturatingInt because a plain cast of a double outside the range of int is undefined.
  return XPathValue(SaturatingInt(value <= truncated ? truncated : truncated + 1.0));
}

XPathValue Floor(const XPathFunction& self, const NodeSet&, XmlNodeRecord*, const XPathTokenList& arguments)
{
  self.checkParameter(arguments[0], kXPathDouble);
  // A whole number needs no rounding and skips the detour through double.
  if (IsIntegerLiteral(arguments[0]))
    return XPathValue(arguments[0].toInteger());
  return XPathValue(SaturatingInt(std::floor(arguments[0].toDouble())));
}

XPathValue Round(const XPathFunction& self, const NodeSet&, XmlNodeRecord*, const XPathTokenList& arguments)
{
  self.checkParameter(arguments[0], kXPathDouble);
  if (IsIntegerLiteral(arguments[0]))
    return XPathValue(arguments[0].toInteger());
  double value = arguments[0].toDouble();
  // Halves go away from zero: 2.5 becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3.
  return XPathValue(SaturatingInt(value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5)));
}

XPathValue Sum(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  self.checkParameter(arguments[0], kXPathNodeSet);
  NodeSet nodes = arguments[0].toNodeSet(node);
  // An empty node set sums to 0.
  double total = 0.0;
  for (int i = 0; i < nodes.size(); ++i) {
    BString text = NodeText(nodes[i]);
    // One node without a numeric text fails the whole sum; nothing is skipped.
    if (!text.isDouble())
      throw XPathException(BString("Node does not contain a valid numeric data for use with function 'sum'"));
    total += text.toDouble();
  }
  return XPathValue(total);
}

XPathValue Boolean(const XPathFunction&, const NodeSet&, XmlNodeRecord*, const XPathTokenList& arguments)
{
  // A value that cannot be converted is false instead of an error, because canConvert is asked
  // first and toBoolean is then not called.
  return XPathValue(arguments[0].canConvert(kXPathBoolean) && arguments[0].toBoolean());
}

XPathValue False(const XPathFunction&, const NodeSet&, XmlNodeRecord*, const XPathTokenList&)
{
  return XPathValue(false);
}

XPathValue Not(const XPathFunction& self, const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments)
{
  self.checkParameter(arguments[0], kXPathBoolean);
  // A node set needs the candidate to be evaluated, so it is handled apart: the result is true
  // exactly when nothing is found.
  if (arguments[0].type() == kXPathNodeSet)
    return XPathValue(arguments[0].toNodeSet(node).size() == 0);
  return XPathValue(!arguments[0].toBoolean());
}

XPathValue True(const XPathFunction&, const NodeSet&, XmlNodeRecord*, const XPathTokenList&)
{
  return XPathValue(true);
}

} // namespace

void XPathFunction::checkParameter(const XPathValue& value, int type) const
{
  // Only asks whether the conversion is possible; the caller still does it.
  if (!value.canConvert(type))
    throw XPathException("Invalid parameter passed to " + name_ + BString(": '") + value.text() + BString("'"));
}

BString NodeText(const XmlNodeRecord* node)
{
  if (!node)
    return BString::empty;
  if (node->type == kXmlCharacterData)
    return BString(node->value);
  // Guards the child count, the array and the first entry in turn before the first child is read.
  // Later children are not looked at.
  if (node->childCount == 0 || !node->children || !node->children[0])
    return BString::empty;
  return BString(node->children[0]->value);
}

std::vector<std::unique_ptr<XPathFunction>> MakeXPathFunctions()
{
  struct Entry {
    const char* name;
    std::int32_t argumentCount;
    Rule rule;
  };
  // The rules index their arguments without checking the size, so each count must cover the
  // highest index its rule uses. Only "concat", with -1, loops over whatever it gets.
  static constexpr Entry kFunctions[] = {
      {"count", 1, Count},
      {"last", 0, Last},
      {"local-name", 0, LocalName},
      {"name", 0, Name},
      {"position", 0, Position},
      {"concat", -1, Concat},
      {"contains", 2, Contains},
      {"normalize-space", 1, NormalizeSpace},
      {"starts-with", 2, StartsWith},
      {"string", 1, String},
      {"string-length", 1, StringLength},
      {"substring", 3, Substring},
      {"substring-after", 2, SubstringAfter},
      {"substring-before", 2, SubstringBefore},
      {"translate", 3, Translate},
      {"ceiling", 1, Ceiling},
      {"floor", 1, Floor},
      {"round", 1, Round},
      {"sum", 1, Sum},
      {"boolean", 1, Boolean},
      {"false", 0, False},
      {"not", 1, Not},
      {"true", 0, True},
  };
  // Each call builds a new set of objects, owned by the caller.
  std::vector<std::unique_ptr<XPathFunction>> functions;
  functions.reserve(std::size(kFunctions));
  for (const Entry& entry : kFunctions)
    functions.push_back(std::make_unique<LibraryFunction>(entry.name, entry.argumentCount, entry.rule));
  return functions;
}

} // namespace vell::ext::xml
