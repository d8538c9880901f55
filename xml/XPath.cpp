#include "xml/XPath.h"

#include "xml/Exception.h"
#include "xml/StringTokenizer.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vell::ext::xml {

namespace {

using Records = std::vector<XmlNodeRecord*>;

// Paths inside predicates are evaluated by XPath objects of their own, made
// deep inside the evaluation of the outer one; the count of evaluations
// under way on this thread bounds the nesting and with it the stack.
thread_local int tNesting = 0;

class NestingGuard {
public:
  NestingGuard()
  {
    if (tNesting >= kMaxXPathNesting)
      throw XPathException(BString(kXPathNestingMessage));
    ++tNesting;
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  ~NestingGuard() { --tNesting; }
};

// Null for the document (its own parent), a record cut out of its tree, and a
// record made without parent.
XmlNodeRecord* ParentOf(const XmlNodeRecord* record)
{
  return record && record->parent != record ? record->parent : nullptr;
}

bool IsElement(const XmlNodeRecord* record)
{
  return record && record->type == kXmlElement;
}

template <typename Visit> void ForEachChild(const XmlNodeRecord* record, Visit visit)
{
  if (!record || !record->children)
    return;
  for (std::uint32_t i = 0; i < record->childCount; ++i) {
    if (XmlNodeRecord* child = record->children[i])
      visit(child);
  }
}

Records CollectSiblings(const XmlNodeRecord* record)
{
  Records siblings;
  ForEachChild(ParentOf(record), [&](XmlNodeRecord* child) { siblings.push_back(child); });
  return siblings;
}

// The siblings after `record` or those before it, in document order.
Records SiblingsBeside(const XmlNodeRecord* record, bool after)
{
  Records siblings = CollectSiblings(record);
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] != record)
      continue;
    if (after)
      return Records(siblings.begin() + static_cast<std::ptrdiff_t>(i) + 1, siblings.end());
    return Records(siblings.begin(), siblings.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return {};
}

// Pre-order, so in document order; a stack of its own in place of
// recursion, since trees built in code may be deeper than parsed ones.
void CollectDescendantsOrSelf(XmlNodeRecord* record, const LocationStep& step, Records& out)
{
  struct Frame {
    XmlNodeRecord* record;
    std::uint32_t next;
  };
  if (XPath::matchNodeTest(record, step))
    out.push_back(record);
  std::vector<Frame> open{{record, 0}};
  while (!open.empty()) {
    Frame& top = open.back();
    if (!top.record->children || top.next >= top.record->childCount) {
      open.pop_back();
      continue;
    }
    XmlNodeRecord* child = top.record->children[top.next++];
    if (!child)
      continue;
    if (XPath::matchNodeTest(child, step))
      out.push_back(child);
    open.push_back({child, 0});
  }
}

// The descendants of `record` (and itself, with `self`) that no earlier call
// with the same `seen` reached, in document order. A record seen before had
// all of its descendants seen with it, so its subtree is passed over whole:
// over a whole set of records each one is visited once.
void CollectDescendantsOnce(XmlNodeRecord* record, const LocationStep& step, bool self,
                            std::unordered_set<const XmlNodeRecord*>& seen, Records& out)
{
  struct Frame {
    XmlNodeRecord* record;
    std::uint32_t next;
  };
  if (self) {
    if (!seen.insert(record).second)
      return;
    if (XPath::matchNodeTest(record, step))
      out.push_back(record);
  } else if (seen.count(record) > 0) {
    return;
  }
  std::vector<Frame> open{{record, 0}};
  while (!open.empty()) {
    Frame& top = open.back();
    if (!top.record->children || top.next >= top.record->childCount) {
      open.pop_back();
      continue;
    }
    XmlNodeRecord* child = top.record->children[top.next++];
    if (!child || !seen.insert(child).second)
      continue;
    if (XPath::matchNodeTest(child, step))
      out.push_back(child);
    open.push_back({child, 0});
  }
}

// The siblings after (or before) `record`, each with its descendants.
Records DescendantsOfSiblings(const XmlNodeRecord* record, bool after, const LocationStep& step)
{
  Records group;
  for (XmlNodeRecord* sibling : SiblingsBeside(record, after))
    CollectDescendantsOrSelf(sibling, step, group);
  return group;
}

NodeSet ToNodeSet(const Records& records)
{
  NodeSet nodes(static_cast<int>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i)
    nodes[static_cast<int>(i)] = records[i];
  return nodes;
}

Records ToRecords(const NodeSet& nodes)
{
  Records records;
  records.reserve(static_cast<std::size_t>(nodes.size()));
  for (int i = 0; i < nodes.size(); ++i)
    records.push_back(nodes[i]);
  return records;
}

// Document order without giving every record its path of child indexes:
// the records and their ancestors form a small tree of their own, which one
// walk down from its roots puts in order. The cost follows the number of
// records reached and the children of their ancestors, not the depth of the
// tree times the size of the set.
Records SortRecords(const Records& records)
{
  if (records.size() < 2)
    return records;
  struct Reached {
    XmlNodeRecord* parent = nullptr;
    // Reached children, so that a walk over a long child array stops early.
    std::uint32_t children = 0;
    bool selected = false;
    bool entered = false;
  };
  std::unordered_map<const XmlNodeRecord*, Reached> reached;
  reached.reserve(records.size() * 2);
  Records roots;
  std::size_t selected = 0;
  for (XmlNodeRecord* record : records) {
    auto [found, added] = reached.try_emplace(record);
    if (!found->second.selected) {
      found->second.selected = true;
      ++selected;
    }
    // Climb until a record reached before; each record counts once among
    // its parent's children.
    for (XmlNodeRecord* current = record; added;) {
      XmlNodeRecord* parent = ParentOf(current);
      reached[current].parent = parent;
      if (!parent) {
        roots.push_back(current);
        break;
      }
      auto [up, upAdded] = reached.try_emplace(parent);
      ++up->second.children;
      current = parent;
      added = upAdded;
    }
  }

  Records sorted;
  sorted.reserve(selected);
  struct Frame {
    XmlNodeRecord* record;
    std::uint32_t next;
    std::uint32_t left;
  };
  std::vector<Frame> open;
  auto enter = [&](XmlNodeRecord* record, Reached& state) {
    state.entered = true;
    if (state.selected)
      sorted.push_back(record);
    if (state.children > 0)
      open.push_back({record, 0, state.children});
  };
  for (XmlNodeRecord* root : roots) {
    enter(root, reached[root]);
    while (!open.empty()) {
      Frame& top = open.back();
      if (top.left == 0 || !top.record->children || top.next >= top.record->childCount) {
        open.pop_back();
        continue;
      }
      XmlNodeRecord* child = top.record->children[top.next++];
      auto found = child ? reached.find(child) : reached.end();
      if (found == reached.end() || found->second.parent != top.record || found->second.entered)
        continue;
      --top.left;
      enter(child, found->second);
    }
  }
  // A record its parent does not list has no place in the order; it is kept,
  // after the others.
  if (sorted.size() < selected) {
    for (XmlNodeRecord* record : records) {
      Reached& state = reached[record];
      if (!state.entered) {
        state.entered = true;
        sorted.push_back(record);
      }
    }
  }
  return sorted;
}

bool IsWholeResultAxis(const BString& axis)
{
  return TextIs(axis, "descendant") || TextIs(axis, "descendant-or-self") || TextIs(axis, "self") ||
         TextIs(axis, "attribute");
}

// Whether a predicate's value may depend on where its candidate stands in
// the list or on how long the list is: a number (kept when it equals the
// position), or position() and last(). Paths inside it run from the
// candidate and see nothing of the list. Anything that may make a number
// counts, so the answer errs towards yes.
bool CanCountCopies(const XPathTokenList& tokens)
{
  static const char* const kNumeric[] = {"last",  "position", "count", "sum",          "number",
                                         "floor", "ceiling",  "round", "string-length"};
  static const char* const kArithmetic[] = {"+", "-", "*", "div", "mult", "mod"};
  for (int i = 0; i < tokens.size(); ++i) {
    const XPathValue& token = tokens[i];
    switch (token.type()) {
    case kXPathInteger:
    case kXPathDouble:
      return true;
    case kXPathFunctionName:
      for (const char* name : kNumeric)
        if (TextIs(token.text(), name))
          return true;
      break;
    case kXPathOperatorWord:
      for (const char* word : kArithmetic)
        if (TextIs(token.text(), word))
          return true;
      break;
    default:
      break;
    }
  }
  return false;
}

// Steps pass their repeats on, and a later step whose predicates count
// positions over its whole result sees them. Up to the last step that may
// count them the repeats stay; after it they change nothing but the cost
// (every other axis filters the nodes of each context node apart, and the end
// result is a set), so they are dropped there, before "//a//b//c" multiplies
// them.
int FirstStepWithoutRepeats(const LocationPath& path)
{
  int from = 0;
  for (int s = 0; s < path.size(); ++s) {
    const LocationStep& step = path[s];
    if (!IsWholeResultAxis(step.axis))
      continue;
    for (int p = 0; p < step.predicates.size(); ++p) {
      if (CanCountCopies(step.predicates[p])) {
        from = s + 1;
        break;
      }
    }
  }
  return from;
}

// "descendant-or-self::node()" without predicates, the step "//" stands for.
// Two of them in a row select what one does.
bool IsPlainDescendantOrSelf(const LocationStep& step)
{
  return step.predicates.size() == 0 && TextIs(step.axis, "descendant-or-self") && TextIs(step.nodeTest, "node()");
}

void CheckSize(const Records& records)
{
  if (records.size() > kMaxXPathNodes)
    throw XPathException(BString(kXPathSizeMessage));
}

// The first occurrence of each record, in order.
Records WithoutRepeats(const Records& records)
{
  if (records.size() < 2)
    return records;
  std::unordered_set<const XmlNodeRecord*> seen;
  seen.reserve(records.size());
  Records unique;
  unique.reserve(records.size());
  for (XmlNodeRecord* record : records) {
    if (seen.insert(record).second)
      unique.push_back(record);
  }
  return unique;
}

StringTokenizer PathTokenizer()
{
  StringTokenizer tokenizer;
  tokenizer.addQuotePair(BString("\""), BString("\""), 1);
  tokenizer.addQuotePair(BString("'"), BString("'"), 1);
  tokenizer.addQuotePair(BString("["), BString("]"), 2);
  return tokenizer;
}

} // namespace

LocationPathList ParseLocationPath(const BString& expression, std::unique_ptr<XPathPredicate>& predicate)
{
  StringTokenizer tokenizer = PathTokenizer();
  BStringArray split =
      tokenizer.tokenize(expression, BString("/|"), kTokenKeepDelimiters | kTokenTrim | kTokenSkipEmpty);
  std::vector<BString> tokens;
  tokens.reserve(static_cast<std::size_t>(split.size()) + 1);
  for (int i = 0; i < split.size(); ++i)
    tokens.push_back(split[i]);

  std::vector<LocationPath> paths;
  std::vector<LocationStep> current;
  auto store = [&] {
    LocationPath path(static_cast<int>(current.size()));
    for (std::size_t i = 0; i < current.size(); ++i)
      path[static_cast<int>(i)] = current[i];
    paths.push_back(path);
    current.clear();
  };

  std::size_t i = 0;
  while (i < tokens.size()) {
    if (TextIs(tokens[i], "|")) {
      if (i + 1 == tokens.size())
        break;
      store();
      ++i;
    }
    if (!TextIs(tokens[i], "/") || i + 1 == tokens.size())
      throw XPathException("Invalid XPath expression: '" + expression + BString("'"));

    BString text = tokens[i + 1];
    if (TextIs(text, "/")) {
      // "//" reads as a slash, this step and another slash.
      text = "descendant-or-self::node()";
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 2, BString("/"));
    } else if (TextIs(text, ".")) {
      text = "self::node()";
    } else if (TextIs(text, "..")) {
      text = "parent::node()";
    }

    LocationStep step;
    int bracket = text.find("[");
    if (bracket >= 0) {
      BStringArray predicates = tokenizer.tokenize(text.mid(bracket), BString("[]"), kTokenTrim | kTokenSkipEmpty);
      if (!predicate)
        predicate = std::make_unique<XPathPredicate>();
      for (int p = 0; p < predicates.size(); ++p)
        step.predicates.append(predicate->parse(predicates[p]));
      text = text.left(bracket).trim();
    }
    int axisEnd = text.find("::");
    if (axisEnd >= 0) {
      step.axis = text.left(axisEnd);
      text = text.mid(axisEnd + 2);
    } else {
      step.axis = "child";
    }
    if (text.startsWith("@")) {
      step.axis = "attribute";
      text = text.mid(1);
    }
    step.nodeTest = text;
    current.push_back(step);
    i += 2;
  }
  if (!current.empty())
    store();

  LocationPathList list(static_cast<int>(paths.size()));
  for (std::size_t p = 0; p < paths.size(); ++p)
    list[static_cast<int>(p)] = paths[p];
  return list;
}

NodeSet SortDocumentOrder(const NodeSet& nodes)
{
  if (nodes.size() < 2)
    return nodes;
  return ToNodeSet(SortRecords(ToRecords(nodes)));
}

XPath::~XPath() = default;

XPathPredicate& XPath::predicate()
{
  if (!predicate_)
    predicate_ = std::make_unique<XPathPredicate>();
  return *predicate_;
}

NodeSet XPath::evaluate(const BString& expression)
{
  NestingGuard guard;
  LocationPathList paths = ParseLocationPath(expression, predicate_);
  if (!context_)
    return NodeSet();
  Records result;
  for (int p = 0; p < paths.size(); ++p) {
    const LocationPath& path = paths[p];
    int from = FirstStepWithoutRepeats(path);
    Records current{context_};
    bool unique = true;
    for (int s = 0; s < path.size(); ++s) {
      if (s > 0 && IsPlainDescendantOrSelf(path[s]) && IsPlainDescendantOrSelf(path[s - 1]))
        continue;
      const bool once = s >= from;
      if (!unique && once) {
        current = WithoutRepeats(current);
        unique = true;
      }
      // From one node every axis reaches each node once; from several, only
      // these three keep the nodes apart, and the descendant axes when
      // repeats no longer count.
      const BString& axis = path[s].axis;
      bool keepsApart = current.size() <= 1 ||
                        (unique && (TextIs(axis, "child") || TextIs(axis, "self") || TextIs(axis, "attribute"))) ||
                        (once && (TextIs(axis, "descendant") || TextIs(axis, "descendant-or-self")));
      // From a single node the axes reach each node once on their own.
      current = runStep(current, path[s], once && current.size() > 1);
      CheckSize(current);
      unique = keepsApart;
    }
    result.insert(result.end(), current.begin(), current.end());
  }
  return ToNodeSet(SortRecords(result));
}

BStringArray XPath::evaluateTexts(const char* expression)
{
  NodeSet nodes = evaluate(BString(expression));
  BStringArray texts(nodes.size());
  for (int i = 0; i < nodes.size(); ++i) {
    const XmlNodeRecord* record = nodes[i];
    const XmlNodeRecord* first = record->childCount > 0 && record->children ? record->children[0] : nullptr;
    // Copies: an attribute node's text goes with the node when the query
    // ends.
    if (first && first->type != kXmlNone)
      texts[i] = BString(first->value);
  }
  return texts;
}

XmlNodeRecord* XPath::evaluateFirstNode(const char* expression)
{
  NodeSet nodes = evaluate(BString(expression));
  return nodes.size() > 0 ? nodes[0] : nullptr;
}

BString XPath::evaluateFirstText(const char* expression)
{
  BStringArray texts = evaluateTexts(expression);
  return texts.size() > 0 ? texts[0] : BString::empty;
}

NodeSet XPath::evaluateStep(const NodeSet& nodes, const LocationStep& step)
{
  return ToNodeSet(runStep(ToRecords(nodes), step, false));
}

NodeSet XPath::applyPredicates(const NodeSet& nodes, const LocationStep& step)
{
  return ToNodeSet(keepPassing(ToRecords(nodes), step));
}

bool XPath::matchNodeTest(const XmlNodeRecord* record, const LocationStep& step)
{
  const BString& test = step.nodeTest;
  if (TextIs(test, "node()"))
    return true;
  if (!record)
    return false;
  switch (record->type) {
  case kXmlElement:
    return TextIs(test, "*") || (record->name && test.compare(record->name) == 0);
  case kXmlCharacterData:
  case kXmlCData:
    return TextIs(test, "text()");
  case kXmlComment:
    return TextIs(test, "comment()");
  case kXmlProcessingInstruction:
    return TextIs(test, "processing-instruction()");
  default:
    return false;
  }
}

std::vector<XmlNodeRecord*> XPath::keepPassing(const std::vector<XmlNodeRecord*>& nodes, const LocationStep& step)
{
  int count = step.predicates.size();
  if (count == 0)
    return nodes;
  Records candidates = nodes;
  for (int p = 0; p < count; ++p) {
    const XPathTokenList& tokens = step.predicates[p];
    NodeSet current = ToNodeSet(candidates);
    Records kept;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      XmlNodeRecord* candidate = candidates[i];
      XPathValue value = predicate().evaluate(tokens, current, candidate);
      bool keep = false;
      switch (value.type()) {
      case kXPathInteger:
      case kXPathDouble:
        keep = static_cast<std::size_t>(value.toInteger()) == i + 1;
        break;
      case kXPathNodeSet:
        keep = value.toNodeSet(value.text().startsWith("/") ? context_ : candidate).size() > 0;
        break;
      default:
        // A value that cannot be a boolean ends the whole step, the nodes
        // already kept included.
        if (!value.canConvert(kXPathBoolean))
          return {};
        keep = value.toBoolean();
        break;
      }
      if (keep)
        kept.push_back(candidate);
    }
    candidates = std::move(kept);
  }
  return candidates;
}

std::vector<XmlNodeRecord*> XPath::runStep(const std::vector<XmlNodeRecord*>& nodes, const LocationStep& step,
                                           bool once)
{
  const BString& axis = step.axis;
  auto passes = [&](const XmlNodeRecord* record) { return matchNodeTest(record, step); };
  Records result;
  auto append = [&](const Records& group) {
    result.insert(result.end(), group.begin(), group.end());
    CheckSize(result);
  };
  std::unordered_set<const XmlNodeRecord*> seen;

  if (TextIs(axis, "child")) {
    for (XmlNodeRecord* node : nodes) {
      Records group;
      ForEachChild(node, [&](XmlNodeRecord* child) {
        if (passes(child))
          group.push_back(child);
      });
      append(keepPassing(group, step));
    }
  } else if (TextIs(axis, "descendant")) {
    Records all;
    for (XmlNodeRecord* node : nodes) {
      if (once)
        CollectDescendantsOnce(node, step, false, seen, all);
      else
        ForEachChild(node, [&](XmlNodeRecord* child) { CollectDescendantsOrSelf(child, step, all); });
      CheckSize(all);
    }
    result = keepPassing(all, step);
  } else if (TextIs(axis, "parent")) {
    for (XmlNodeRecord* node : nodes) {
      XmlNodeRecord* parent = ParentOf(node);
      if (IsElement(parent) && passes(parent))
        append(keepPassing({parent}, step));
    }
  } else if (TextIs(axis, "ancestor")) {
    for (XmlNodeRecord* node : nodes) {
      for (XmlNodeRecord* up = ParentOf(node); IsElement(up); up = ParentOf(up)) {
        if (passes(up))
          append(keepPassing({up}, step));
      }
    }
  } else if (TextIs(axis, "following-sibling") || TextIs(axis, "preceding-sibling")) {
    bool after = TextIs(axis, "following-sibling");
    for (XmlNodeRecord* node : nodes) {
      if (!IsElement(node))
        continue;
      Records group;
      for (XmlNodeRecord* sibling : SiblingsBeside(node, after)) {
        if (passes(sibling))
          group.push_back(sibling);
      }
      append(keepPassing(group, step));
    }
  } else if (TextIs(axis, "following") || TextIs(axis, "preceding")) {
    bool after = TextIs(axis, "following");
    for (XmlNodeRecord* node : nodes) {
      if (!IsElement(node))
        continue;
      append(keepPassing(DescendantsOfSiblings(node, after, step), step));
      for (XmlNodeRecord* up = ParentOf(node); IsElement(up); up = ParentOf(up))
        append(keepPassing(DescendantsOfSiblings(up, after, step), step));
    }
  } else if (TextIs(axis, "descendant-or-self")) {
    Records all;
    for (XmlNodeRecord* node : nodes) {
      if (once)
        CollectDescendantsOnce(node, step, true, seen, all);
      else
        CollectDescendantsOrSelf(node, step, all);
      CheckSize(all);
    }
    result = keepPassing(all, step);
  } else if (TextIs(axis, "ancestor-or-self")) {
    for (XmlNodeRecord* node : nodes) {
      if (passes(node))
        append({node});
      Records ancestors;
      for (XmlNodeRecord* up = ParentOf(node); IsElement(up); up = ParentOf(up)) {
        if (passes(up))
          ancestors.push_back(up);
      }
      append(keepPassing(ancestors, step));
    }
  } else if (TextIs(axis, "self")) {
    result = keepPassing(nodes, step);
  } else if (TextIs(axis, "attribute")) {
    bool any = TextIs(step.nodeTest, "*");
    Records all;
    for (XmlNodeRecord* node : nodes) {
      ForEachChild(node, [&](XmlNodeRecord* child) {
        if (child->type == kXmlAttributeNode && (any || (child->name && step.nodeTest.compare(child->name) == 0)))
          all.push_back(child);
      });
      CheckSize(all);
    }
    result = keepPassing(all, step);
  } else {
    throw XPathException("Invalid axis specified: '" + axis + BString("'"));
  }
  return result;
}

} // namespace vell::ext::xml
