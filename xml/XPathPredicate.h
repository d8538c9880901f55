// The expression engine behind the bracketed predicates of a location path.
// It owns the function and operator objects, turns a predicate text into a
// flat list of typed tokens once (XPathParser.cpp), and evaluates that list
// for each candidate node. There is no grammar tree: evaluation reduces the
// parenthesised groups and function calls innermost first, then the operators
// by a fixed precedence, on a fresh copy of the tokens for every node.
#pragma once

#include "xml/XPathFunction.h"
#include "xml/XPathValue.h"

#include <memory>
#include <vector>

namespace vell::ext::xml {

class XPathPredicate {
public:
  XPathPredicate();
  XPathPredicate(const XPathPredicate&) = delete;
  XPathPredicate& operator=(const XPathPredicate&) = delete;
  ~XPathPredicate();

  // The token list of a predicate text (without its brackets); see
  // XPathParser.h. Never fails: malformed text shows up as an error when the
  // list is evaluated.
  XPathTokenList parse(const BString& text) const;

  // Adds `function` to the names looked up unless its name is known; the
  // object stays owned by its list.
  void registerFunction(XPathFunction* function);
  bool isFunction(const BString& name) const { return findFunction(name) != nullptr; }
  // Exact, case-sensitive; null when unknown.
  XPathFunction* findFunction(const BString& name) const;
  // Lowest precedence first.
  const std::vector<std::unique_ptr<XPathFunction>>& operators() const { return operators_; }

  // The value of `tokens` for the candidate `node` of the node set `nodes`.
  XPathValue evaluate(const XPathTokenList& tokens, const NodeSet& nodes, XmlNodeRecord* node) const;

private:
  using WorkList = std::vector<XPathValue>;

  // The value of tokens first..last. With `functionCall`, first is the
  // function name and last its ")".
  XPathValue evaluateSection(const NodeSet& nodes, const WorkList& tokens, int first, int last, bool functionCall,
                             XmlNodeRecord* node) const;
  XPathValue callFunction(const NodeSet& nodes, const WorkList& tokens, int first, int last, XmlNodeRecord* node) const;

  std::vector<std::unique_ptr<XPathFunction>> operators_;
  std::vector<std::unique_ptr<XPathFunction>> functions_;
  std::vector<XPathFunction*> functionNames_;
};

// The place of the first operator called `name`, which is its precedence; -1
// for none ("mult" and "," are operator words without an operator).
int FindOperatorIndex(const std::vector<std::unique_ptr<XPathFunction>>& operators, const BString& name);

} // namespace vell::ext::xml
