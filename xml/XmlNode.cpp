/*
 * Reads and changes the records behind the attribute and node handles, matches names against
 * wildcards and walks trees. Text setters of both handle kinds end in SetTextInPlace, where the
 * in-buffer flag decides whether the old text may be freed. Lookups that find nothing return empty
 * handles, which accept further calls. The walk is steered by the walker's depth and by what its
 * callbacks return.
 */
#include "xml/XmlNode.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vell::ext::xml {

namespace {
char* HeapCopy(const char* text)
{
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy)
    std::memcpy(copy, text, n);
  return copy;
}

// Matches one "[...]" set at `set` (just after the "[") against `c`; returns
// the position after the set.
const char* MatchSet(const char* set, unsigned char c, bool& matched)
{
  bool negate = *set == '!';
  if (negate)
    ++set;
  bool found = false;
  bool first = true;
  while (*set && (first || *set != ']')) {
    auto low = static_cast<unsigned char>(set[0]);
    // Reading set[2] stays inside the text: when set[1] is "-", set[2] is at worst the ending NUL.
    auto high = static_cast<unsigned char>(set[1] == '-' ? set[2] : 0);
    // A "-" without a greater end after it makes no range, so its characters count one by one:
    // "z-a" has the members "z", "-" and "a", while "a-c" takes "b" and moves on by three.
    if (set[1] == '-' && high != 0 && high != ']' && low < high) {
      found = found || (c >= low && c <= high);
      set += 3;
    } else {
      found = found || c == low;
      ++set;
    }
    first = false;
  }
  if (*set == ']')
    ++set;
  matched = found != negate;
  return set;
}
} // namespace

int XmlAttribute::asInt() const
{
  if (!hasValue())
    return 0;
  // strtol stops at the first non-digit and the clamp keeps the cast in range: "12px" gives 12,
  // "3000000000" gives 2147483647.
  long value = std::strtol(record_->value, nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

bool XmlAttribute::asBool() const
{
  if (!hasValue())
    return false;
  char c = record_->value[0];
  return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

void XmlAttribute::setValue(const char* text)
{
  if (record_ && text)
    SetTextInPlace(&record_->value, text, &record_->valueInBuffer);
}

XmlAttribute& XmlAttribute::operator=(const char* text)
{
  setValue(text);
  return *this;
}

XmlAttribute& XmlAttribute::operator=(long value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%ld", value);
  setValue(text);
  return *this;
}

XmlAttribute& XmlAttribute::operator=(bool value)
{
  setValue(value ? "true" : "false");
  return *this;
}

XmlNode XmlNode::parent() const
{
  if (!record_ || record_->parent == record_)
    return XmlNode();
  return XmlNode(record_->parent);
}

XmlNode XmlNode::child(std::uint32_t i) const
{
  if (!record_ || i >= record_->childCount || !record_->children)
    return XmlNode();
  return XmlNode(record_->children[i]);
}

XmlChildIterator XmlNode::childrenBegin() const
{
  return XmlChildIterator(record_, 0);
}

XmlChildIterator XmlNode::childrenEnd() const
{
  // Comparisons look at the index only, so the end is just the count, capped because an index is
  // an int. An empty handle gives 0 at both ends and a loop over it does not run.
  return XmlChildIterator(record_, static_cast<int>(std::min<std::uint32_t>(childCount(), INT_MAX)));
}

XmlAttribute XmlNode::attributeAt(std::uint32_t i) const
{
  if (!record_ || i >= record_->attributeCount || !record_->attributes)
    return XmlAttribute();
  return XmlAttribute(record_->attributes[i]);
}

XmlAttribute XmlNode::findAttribute(const char* pattern) const
{
  if (!pattern || !record_ || !record_->attributes)
    return XmlAttribute();
  for (std::uint32_t i = 0; i < record_->attributeCount; ++i) {
    XmlAttributeRecord* attribute = record_->attributes[i];
    if (attribute && attribute->name && MatchWildcard(pattern, attribute->name))
      return XmlAttribute(attribute);
  }
  return XmlAttribute();
}

XmlAttribute XmlNode::attribute(const char* pattern)
{
  XmlAttribute found = findAttribute(pattern);
  if (found.isEmpty() && pattern)
    return appendAttribute(pattern, "");
  return found;
}

XmlAttribute XmlNode::appendAttribute(const char* name, const char* value)
{
  if (!name || !value || isEmpty())
    return XmlAttribute();
  // Both copies are made before the record is appended, so running out of memory here leaves the
  // attribute list unchanged. Freeing a null copy below is harmless.
  char* nameCopy = HeapCopy(name);
  char* valueCopy = HeapCopy(value);
  XmlAttributeRecord* attribute = nameCopy && valueCopy ? AppendAttributeRecord(record_, 1) : nullptr;
  if (!attribute) {
    std::free(nameCopy);
    std::free(valueCopy);
    return XmlAttribute();
  }
  attribute->name = nameCopy;
  attribute->nameInBuffer = 0;
  attribute->value = valueCopy;
  attribute->valueInBuffer = 0;
  return XmlAttribute(attribute);
}

XmlNode XmlNode::appendChild(int type)
{
  if (!is(kXmlDocument) && !is(kXmlElement))
    return XmlNode();
  XmlNodeRecord* child = AppendChildRecord(record_, 1, type);
  if (!child)
    return XmlNode();
  // Marks the null texts as owned, so the first text set later becomes a heap copy and the free
  // before it gets a null pointer.
  child->nameInBuffer = 0;
  child->valueInBuffer = 0;
  return XmlNode(child);
}

void XmlNode::setName(const char* text)
{
  if (text && (is(kXmlElement) || is(kXmlProcessingInstruction)))
    SetTextInPlace(&record_->name, text, &record_->nameInBuffer);
}

void XmlNode::setValue(const char* text)
{
  if (text && (is(kXmlCharacterData) || is(kXmlCData) || is(kXmlComment)))
    SetTextInPlace(&record_->value, text, &record_->valueInBuffer);
}

bool XmlNode::traverse(XmlTreeWalker& walker) const
{
  // The walk keeps its own stack of open records in place of recursion; each
  // frame holds the child count read when the record was entered.
  struct Frame {
    XmlNodeRecord* record;
    std::uint32_t count;
    std::uint32_t next;
  };
  std::vector<Frame> open;

  XmlNode node(record_);
  if (walker.depth() == 0 && !walker.begin(node))
    return false;
  for (;;) {
    // `node` has just been entered.
    XmlNodeRecord* entered = node.record_;
    // An empty record is not pushed, so nothing below it is visited and the walk goes on with its
    // next sibling.
    if (entered && entered->type != kXmlNone) {
      walker.push();
      open.push_back({entered, entered->childCount, 0});
    } else if (walker.depth() == 0) {
      bool result = walker.end(node);
      if (open.empty() || !result)
        return result;
    } else if (open.empty()) {
      return true;
    }

    // Find the next node to enter, leaving finished records on the way.
    for (;;) {
      // There is always an open record here, as every path that empties the stack returns. The
      // reference is taken anew each round because push_back may move the frames.
      Frame& top = open.back();
      // A walker that removed children of an open record must not make the
      // walk read past the array.
      std::uint32_t count = std::min(top.count, top.record->childCount);
      if (top.next < count && top.record->children) {
        // The index advances before the child is entered, so the walk resumes at the next sibling
        // when this frame is on top again.
        XmlNodeRecord* child = top.record->children[top.next++];
        if (!child)
          continue;
        node = XmlNode(child);
        if (!walker.forEach(node))
          return false;
        if (walker.depth() == 0 && !walker.begin(node))
          return false;
        break;
      }
      // The handle is made before pop_back, which ends the life of the frame behind `top`.
      XmlNode finished(top.record);
      open.pop_back();
      walker.pop();
      // Leaving the start record brings a walk begun at depth 0 back to 0: with one child the
      // depth goes 1, 2, 1, 0, and then end gets the start node.
      if (walker.depth() == 0) {
        bool result = walker.end(finished);
        if (open.empty() || !result)
          return result;
      } else if (open.empty()) {
        return true;
      }
    }
  }
}

bool XmlTreeWalker::begin(XmlNode&)
{
  return true;
}

bool XmlTreeWalker::end(XmlNode&)
{
  return true;
}

bool SetTextInPlace(char** slot, const char* text, unsigned char* inBuffer)
{
  if (!slot || !text || !inBuffer)
    return false;
  std::size_t had = *slot ? std::strlen(*slot) : 0;
  std::size_t wanted = std::strlen(text);
  // The old text's length is the only known room. After "abc" is overwritten by "de", setting
  // "abc" again allocates, since only two characters are counted.
  if (had < wanted) {
    // Copy before freeing: the new text may be part of the old one.
    char* copy = HeapCopy(text);
    if (!copy)
      return false;
    // A text inside a parse buffer is no heap block of its own and must not be freed.
    if (!*inBuffer)
      std::free(*slot);
    *slot = copy;
    *inBuffer = 0;
  } else if (wanted > 0) {
    // memmove, because the new text may overlap the old one; the extra byte carries the NUL.
    std::memmove(*slot, text, wanted + 1);
  }
  return true;
}

bool MatchWildcard(const char* pattern, const char* name)
{
  if (!pattern || !name)
    return false;
  // Greedy matching that backtracks only to the last "*": enough, since a
  // later "*" can absorb whatever an earlier one would have.
  const char* p = pattern;
  const char* n = name;
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*n) {
    bool advanced = false;
    // The star first stands for an empty run; the pattern after it and the current name position
    // are kept for retries.
    if (*p == '*') {
      starPattern = ++p;
      starName = n;
      continue;
    }
    if (*p == '?') {
      ++p;
      advanced = true;
    } else if (*p == '[') {
      bool matched = false;
      const char* after = MatchSet(p + 1, static_cast<unsigned char>(*n), matched);
      if (matched) {
        p = after;
        advanced = true;
      }
    } else if (*p && *p == *n) {
      ++p;
      advanced = true;
    }
    if (advanced) {
      ++n;
      continue;
    }
    if (!starPattern)
      return false;
    // On a mismatch the last star takes one more character and matching restarts behind it. For
    // "a*c" against "abcc" it takes "b", then also the first "c", so that the last "c" ends both
    // texts.
    p = starPattern;
    n = ++starName;
  }
  // The name is used up, and stars left over match the empty run, so "a*" matches "a".
  while (*p == '*')
    ++p;
  return *p == '\0';
}

} // namespace vell::ext::xml
