// The XPath evaluator: a subset of XPath 1.0 with rules of its own. An
// expression is a "|" union of location paths; each path runs step by step
// over the twelve axes from the context node, and the bracketed predicates of
// a step go to the predicate engine (XPathPredicate.h). The result is the
// union of all paths, in document order, each record once.
//
// Every path starts at the context node: "/" never jumps to the document
// root. "//type" run on a parameter element finds the type elements inside
// that parameter only; the template and project readers rely on it. A path
// must start with "/" or "//" and no member may end with "/".
//
// Attribute nodes are child records of type 13 that XPathNode's queries add
// below the query node before evaluating (XPathNode.h); here they are plain
// children that come after an element's other children.
#pragma once

#include "xml/BString.h"
#include "xml/SharedArray.h"
#include "xml/XPathPredicate.h"
#include "xml/XPathValue.h"
#include "xml/XmlRecords.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vell::ext::xml {

using vell::common::BStringArray;

struct LocationStep {
  // One of the twelve axis names; anything else fails when the step runs.
  BString axis;
  // "node()", "*", "text()", "comment()", "processing-instruction()" or an
  // element name.
  BString nodeTest;
  // One token list per predicate, in order.
  SharedArray<XPathTokenList> predicates;
};

using LocationPath = SharedArray<LocationStep>;
// One path per member of a "|" union.
using LocationPathList = SharedArray<LocationPath>;

// How deeply evaluations may nest: a path inside a predicate is evaluated for
// every candidate, and may hold predicates of its own. Deeper expressions
// fail with kXPathNestingMessage.
constexpr int kMaxXPathNesting = 64;
inline constexpr const char* kXPathNestingMessage = "XPath expression nested too deeply";

// How many nodes, repeats counted, a step may hand to the next. Repeats are
// kept only while a later predicate can count them, and "//" runs count as
// one step, so only queries built to multiply them come near; they fail with
// kXPathSizeMessage.
constexpr std::size_t kMaxXPathNodes = std::size_t{1} << 22;
inline constexpr const char* kXPathSizeMessage = "XPath expression selects too many nodes";

// Splits `expression` into its paths and steps. Predicate texts are parsed by
// `predicate`, which is made on first need. Throws "Invalid XPath expression:
// '...'" for a member that does not start with "/" or that ends with "/". An
// empty expression gives no path.
LocationPathList ParseLocationPath(const BString& expression, std::unique_ptr<XPathPredicate>& predicate);

// Puts `nodes` in document order with every record once.
NodeSet SortDocumentOrder(const NodeSet& nodes);

class XPath {
public:
  explicit XPath(XmlNodeRecord* context) : context_(context) {}
  XPath(const XPath&) = delete;
  XPath& operator=(const XPath&) = delete;
  ~XPath();

  void setContextNode(XmlNodeRecord* context) { context_ = context; }

  // Parses and evaluates `expression` anew at every call. Without a context
  // node nothing is found.
  NodeSet evaluate(const BString& expression);
  NodeSet evaluateNodes(const char* expression) { return evaluate(BString(expression)); }
  // For each node, the value of its first child (an element's text, an
  // attribute node's value), or an empty text. The texts are copies.
  BStringArray evaluateTexts(const char* expression);
  // Null when nothing matches.
  XmlNodeRecord* evaluateFirstNode(const char* expression);
  // BString::empty when nothing matches.
  BString evaluateFirstText(const char* expression);

  // The nodes the step reaches from `nodes`, in the order its axis appends
  // them; repeats are possible and are removed only by evaluate.
  NodeSet evaluateStep(const NodeSet& nodes, const LocationStep& step);
  static bool matchNodeTest(const XmlNodeRecord* record, const LocationStep& step);
  // The nodes of `nodes` that every predicate of the step keeps.
  NodeSet applyPredicates(const NodeSet& nodes, const LocationStep& step);

private:
  XPathPredicate& predicate();
  // With `once`, repeats no longer count: the descendant axes reach each
  // node once over the whole set.
  std::vector<XmlNodeRecord*> runStep(const std::vector<XmlNodeRecord*>& nodes, const LocationStep& step, bool once);
  std::vector<XmlNodeRecord*> keepPassing(const std::vector<XmlNodeRecord*>& nodes, const LocationStep& step);

  XmlNodeRecord* context_;
  std::unique_ptr<XPathPredicate> predicate_;
};

} // namespace vell::ext::xml
