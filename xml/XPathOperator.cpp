/*
 * Computes one two-operand step of a predicate, once XPathPredicate has chosen the operator and
 * reduced both sides to single values. One Operator class serves the whole table and switches on
 * its Operation: or, and and mod are handled directly, the rest go through ClassOf to onDoubles,
 * onIntegers or onText. An operand may still be an unevaluated path, which only the text branch
 * resolves, running it from the candidate node.
 */
#include "xml/XPathOperator.h"

#include "xml/Exception.h"

#include <cstdint>
#include <limits>

namespace vell::ext::xml {

namespace {

// The six comparisons must stay together, Equal first and Greater last, because isComparison tests
// that range. Precedence comes from the order of kOperators, not from here.
enum class Operation {
  Or,
  And,
  Equal,
  NotEqual,
  LessOrEqual,
  Less,
  GreaterOrEqual,
  Greater,
  Plus,
  Minus,
  Times,
  Div,
  Mod
};

enum class NumberClass { Double, Integer, Text };

NumberClass ClassOf(const XPathValue& left, const XPathValue& right)
{
  if (left.type() == kXPathDouble || right.type() == kXPathDouble)
    return NumberClass::Double;
  if (left.type() == kXPathInteger || right.type() == kXPathInteger)
    return NumberClass::Integer;
  return NumberClass::Text;
}

[[noreturn]] void ThrowDivideByZero()
{
  throw XPathException(BString("Divide by zero encountered in XPath expression"));
}

// Integer results that leave the 32-bit range become doubles rather than
// wrapping around.
XPathValue IntegerResult(std::int64_t value)
{
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return XPathValue(static_cast<double>(value));
  return XPathValue(static_cast<int>(value));
}

// Greater is the default case, so callers pass comparisons only; an arithmetic operation would be
// answered as if it were >.
template <typename T> bool Compare(Operation operation, T left, T right)
{
  switch (operation) {
  case Operation::Equal:
    return left == right;
  case Operation::NotEqual:
    return left != right;
  case Operation::LessOrEqual:
    return left <= right;
  case Operation::Less:
    return left < right;
  case Operation::GreaterOrEqual:
    return left >= right;
  default:
    return left > right;
  }
}

// "=" between operands that are not numbers. It is not the negation of "!=":
// a path here stands for the text of its first node (or, against another
// path, for its nodes), while "!=" compares the toString texts.
bool TextEqual(const XPathValue& left, const XPathValue& right, XmlNodeRecord* node)
{
  // A boolean on either side decides first, and the other operand then counts by its truth value:
  // 'x' equals true because the string is not empty.
  if (left.type() == kXPathBoolean || right.type() == kXPathBoolean)
    return left.toBoolean() == right.toBoolean();
  bool leftPath = left.type() == kXPathNodeSet;
  bool rightPath = right.type() == kXPathNodeSet;
  if (!leftPath && !rightPath)
    return left.toString(node).compare(right.toString(node)) == 0;
  if (leftPath != rightPath) {
    const XPathValue& path = leftPath ? left : right;
    const XPathValue& other = leftPath ? right : left;
    NodeSet nodes = path.toNodeSet(node);
    // A path without nodes equals nothing, not even an empty text.
    if (nodes.size() == 0)
      return false;
    return NodeText(nodes[0]).compare(other.toString(node)) == 0;
  }
  // Node identity, position by position.
  NodeSet leftNodes = left.toNodeSet(node);
  NodeSet rightNodes = right.toNodeSet(node);
  // Two different nodes with the same text are unequal here, while two paths that both find
  // nothing are equal.
  if (leftNodes.size() != rightNodes.size())
    return false;
  for (int i = 0; i < leftNodes.size(); ++i) {
    if (leftNodes[i] != rightNodes[i])
      return false;
  }
  return true;
}

class Operator : public XPathFunction {
public:
  Operator(const char* word, Operation operation) : XPathFunction(BString(word), 2), operation_(operation) {}

  XPathValue evaluate(const NodeSet&, XmlNodeRecord* node, const XPathTokenList& arguments) const override
  {
    const XPathValue& left = arguments[0];
    const XPathValue& right = arguments[1];
    switch (operation_) {
    case Operation::Or:
      checkParameter(left, kXPathBoolean);
      checkParameter(right, kXPathBoolean);
      return XPathValue(left.toBoolean() || right.toBoolean());
    case Operation::And:
      checkParameter(left, kXPathBoolean);
      checkParameter(right, kXPathBoolean);
      return XPathValue(left.toBoolean() && right.toBoolean());
    case Operation::Mod:
      return modulo(left, right);
    default:
      break;
    }
    // The check goes one way, from left to the tag of right, as canConvert does in
    // evaluateSection, so swapping the operands can change the outcome.
    checkParameter(left, right.type());
    switch (ClassOf(left, right)) {
    case NumberClass::Double:
      return onDoubles(left.toDouble(), right.toDouble());
    case NumberClass::Integer:
      return onIntegers(left, right);
    default:
      return onText(left, right, node);
    }
  }

private:
  bool isComparison() const { return operation_ >= Operation::Equal && operation_ <= Operation::Greater; }

  // The remainder takes the sign of the dividend: -7 and 2 give -1.
  XPathValue modulo(const XPathValue& left, const XPathValue& right) const
  {
    checkParameter(left, kXPathInteger);
    checkParameter(right, kXPathInteger);
    std::int64_t dividend = left.toInteger();
    std::int64_t divisor = right.toInteger();
    if (divisor == 0)
      ThrowDivideByZero();
    // 64 bits, so that the most negative int modulo -1 is 0 and defined.
    return XPathValue(static_cast<int>(dividend % divisor));
  }

  XPathValue onDoubles(double left, double right) const
  {
    if (isComparison())
      return XPathValue(Compare(operation_, left, right));
    switch (operation_) {
    case Operation::Plus:
      return XPathValue(left + right);
    case Operation::Minus:
      return XPathValue(left - right);
    case Operation::Times:
      return XPathValue(left * right);
    default:
      // Division by zero throws instead of giving an infinity; negative zero compares equal to 0.0
      // and is caught too.
      if (right == 0.0)
        ThrowDivideByZero();
      return XPathValue(left / right);
    }
  }

  XPathValue onIntegers(const XPathValue& leftValue, const XPathValue& rightValue) const
  {
    // Both values fit in 32 bits, so sums, differences and products cannot overflow 64 bits:
    // 2147483647 + 1 is 2147483648 here and leaves IntegerResult as a double.
    std::int64_t left = leftValue.toInteger();
    std::int64_t right = rightValue.toInteger();
    if (isComparison())
      return XPathValue(Compare(operation_, left, right));
    switch (operation_) {
    case Operation::Plus:
      return IntegerResult(left + right);
    case Operation::Minus:
      return IntegerResult(left - right);
    case Operation::Times:
      return IntegerResult(left * right);
    default:
      // Must come before the % below, which is undefined for a zero divisor.
      if (right == 0)
        ThrowDivideByZero();
      // A division that leaves a remainder is done again on the operands as
      // doubles: 7 div 2 is 3.5.
      if (left % right != 0)
        return XPathValue(leftValue.toDouble() / rightValue.toDouble());
      // An exact quotient stays an integer, as 8 div 2 is 4; only the lowest int divided by -1
      // leaves the range and becomes a double.
      return IntegerResult(left / right);
    }
  }

  XPathValue onText(const XPathValue& left, const XPathValue& right, XmlNodeRecord* node) const
  {
    switch (operation_) {
    case Operation::Equal:
      return XPathValue(TextEqual(left, right, node));
    case Operation::Plus:
      // One string is enough to concatenate, and a path beside it adds the value of its first
      // node; two paths or two booleans end in the exception below.
      if (left.type() == kXPathString || right.type() == kXPathString)
        return XPathValue(left.toString(node) + right.toString(node));
      break;
    case Operation::Minus:
    case Operation::Times:
    case Operation::Div:
      break;
    default:
      // The sign of the text comparison is measured against 0: '10' < '5' holds because '1' sorts
      // before '5'.
      return XPathValue(Compare(operation_, left.toString(node).compare(right.toString(node)), 0));
    }
    throw XPathException("Incompatible types for XPath operator '" + name() + BString("'"));
  }

  Operation operation_;
};

} // namespace

std::vector<std::unique_ptr<XPathFunction>> MakeXPathOperators()
{
  struct Entry {
    const char* word;
    Operation operation;
  };
  // A row's position is both its precedence and the index by which evaluateSection picks the
  // object, so moving a row changes results. In 7 - 2 + 1 the - at index 9 beats the + at 8,
  // giving 5 first and then 6.
  static constexpr Entry kOperators[] = {
      {"or", Operation::Or},
      {"and", Operation::And},
      {"=", Operation::Equal},
      {"!=", Operation::NotEqual},
      {"<=", Operation::LessOrEqual},
      {"<", Operation::Less},
      {">=", Operation::GreaterOrEqual},
      {">", Operation::Greater},
      {"+", Operation::Plus},
      {"-", Operation::Minus},
      {"*", Operation::Times},
      {"div", Operation::Div},
      {"mod", Operation::Mod},
  };
  std::vector<std::unique_ptr<XPathFunction>> operators;
  operators.reserve(std::size(kOperators));
  for (const Entry& entry : kOperators)
    operators.push_back(std::make_unique<Operator>(entry.word, entry.operation));
  return operators;
}

} // namespace vell::ext::xml
