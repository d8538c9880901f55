#include "xml/XPathPredicate.h"

#include "xml/Exception.h"
#include "xml/XPathOperator.h"

namespace vell::ext::xml {

namespace {

[[noreturn]] void Throw(const char* message)
{
  throw XPathException(BString(message));
}

bool IsText(const XPathValue& token, const char* text)
{
  return TextIs(token.text(), text);
}

// Puts `value` in place of tokens first..last.
void Replace(std::vector<XPathValue>& tokens, int first, int last, const XPathValue& value)
{
  tokens[static_cast<std::size_t>(first)] = value;
  tokens.erase(tokens.begin() + first + 1, tokens.begin() + last + 1);
}

} // namespace

XPathPredicate::XPathPredicate() : operators_(MakeXPathOperators()), functions_(MakeXPathFunctions())
{
  for (const auto& function : functions_)
    registerFunction(function.get());
}

XPathPredicate::~XPathPredicate() = default;

void XPathPredicate::registerFunction(XPathFunction* function)
{
  if (!isFunction(function->name()))
    functionNames_.push_back(function);
}

XPathFunction* XPathPredicate::findFunction(const BString& name) const
{
  for (XPathFunction* function : functionNames_) {
    if (function->name().compare(name) == 0)
      return function;
  }
  return nullptr;
}

int FindOperatorIndex(const std::vector<std::unique_ptr<XPathFunction>>& operators, const BString& name)
{
  for (std::size_t i = 0; i < operators.size(); ++i) {
    if (operators[i]->name().compare(name) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

XPathValue XPathPredicate::evaluate(const XPathTokenList& tokens, const NodeSet& nodes, XmlNodeRecord* node) const
{
  // A copy, so that the parsed list serves the next node unchanged.
  WorkList work;
  work.reserve(static_cast<std::size_t>(tokens.size()));
  for (int i = 0; i < tokens.size(); ++i)
    work.push_back(tokens[i]);

  // Groups and calls, innermost first: the first ")" closes the last "("
  // before it. Parentheses are known by their text, so a literal "(" counts.
  for (;;) {
    int open = -1;
    int close = -1;
    for (int i = 0; i < static_cast<int>(work.size()); ++i) {
      if (IsText(work[static_cast<std::size_t>(i)], "(")) {
        open = i;
      } else if (IsText(work[static_cast<std::size_t>(i)], ")")) {
        close = i;
        break;
      }
    }
    if (close < 0) {
      if (open >= 0)
        Throw("Invalid XPath expression given");
      break;
    }
    if (open <= 0)
      Throw("Invalid XPath expression given");
    if (work[static_cast<std::size_t>(open) - 1].type() == kXPathFunctionName) {
      XPathValue value = evaluateSection(nodes, work, open - 1, close, true, node);
      Replace(work, open - 1, close, value);
    } else {
      XPathValue value = evaluateSection(nodes, work, open + 1, close - 1, false, node);
      Replace(work, open, close, value);
    }
  }

  // A lone token keeps its text and tag: a number stays a number and a path
  // stays unevaluated, for the caller to judge.
  if (work.size() == 1)
    return work[0];
  return evaluateSection(nodes, work, 0, static_cast<int>(work.size()) - 1, false, node);
}

XPathValue XPathPredicate::evaluateSection(const NodeSet& nodes, const WorkList& tokens, int first, int last,
                                           bool functionCall, XmlNodeRecord* node) const
{
  if (functionCall)
    return callFunction(nodes, tokens, first, last, node);

  int count = last - first + 1;
  if (count <= 0 || count % 2 == 0)
    Throw("Invalid operation specified in XPath expression");
  WorkList work(tokens.begin() + first, tokens.begin() + last + 1);
  // Operand, operator, operand, ...: the tightest operator goes first, and of
  // equal ones the leftmost.
  for (;;) {
    int chosen = -1;
    int precedence = -1;
    for (std::size_t i = 1; i < work.size(); i += 2) {
      const XPathValue& token = work[i];
      if (token.type() != kXPathOperatorWord)
        throw XPathException("Invalid XPath operator '" + token.text() + BString("'"));
      int index = FindOperatorIndex(operators_, token.text());
      if (index > precedence) {
        precedence = index;
        chosen = static_cast<int>(i);
      }
    }
    if (chosen < 0)
      Throw("Invalid operation specified in XPath expression");

    const XPathValue& left = work[static_cast<std::size_t>(chosen) - 1];
    const XPathValue& right = work[static_cast<std::size_t>(chosen) + 1];
    if (!left.canConvert(right.type()))
      Throw("Parameters on the left and right side of an operation must be compatible");
    XPathTokenList arguments(2);
    arguments[0] = left;
    arguments[1] = right;
    XPathValue value = operators_[static_cast<std::size_t>(precedence)]->evaluate(nodes, node, arguments);
    if (work.size() == 3)
      return value;
    Replace(work, chosen - 1, chosen + 1, value);
  }
}

XPathValue XPathPredicate::callFunction(const NodeSet& nodes, const WorkList& tokens, int first, int last,
                                        XmlNodeRecord* node) const
{
  const XPathValue& name = tokens[static_cast<std::size_t>(first)];
  if (!IsText(tokens[static_cast<std::size_t>(first) + 1], "(") && !IsText(tokens[static_cast<std::size_t>(last)], ")"))
    Throw("Invalid parameters to function given to XPathPredicate::evaluateSection");

  // Arguments end at a "," (known by its text, as the parentheses) or at the
  // closing ")". A single token is passed as it is, so a path argument stays
  // a path for the function to evaluate; an empty argument is left out.
  std::vector<XPathValue> collected;
  int start = first + 2;
  for (int i = start; i <= last; ++i) {
    if (i != last && !IsText(tokens[static_cast<std::size_t>(i)], ","))
      continue;
    int count = i - start;
    if (count == 1)
      collected.push_back(tokens[static_cast<std::size_t>(start)]);
    else if (count > 1)
      collected.push_back(evaluateSection(nodes, tokens, start, i - 1, false, node));
    start = i + 1;
  }

  XPathFunction* function = findFunction(name.text());
  if (!function)
    throw XPathException("Invalid XPath function specified: '" + name.text() + BString("'"));
  if (function->argumentCount() != -1 && function->argumentCount() != static_cast<int>(collected.size()))
    throw XPathException("Invalid number of arguments passed to XPath function '" + name.text() + BString("'"));
  XPathTokenList arguments(static_cast<int>(collected.size()));
  for (std::size_t i = 0; i < collected.size(); ++i)
    arguments[static_cast<int>(i)] = collected[i];
  return function->evaluate(nodes, node, arguments);
}

} // namespace vell::ext::xml
