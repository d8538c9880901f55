/*
 * Exercises the handles through which a document tree is read and edited, along with child
 * iterators, tree walks, in-place text assignment and wildcard matching. Handles only point at
 * records, so a ParsedText or XmlParser stays in scope for as long as a test uses them. Trees come
 * either from parsed text, whose strings can lie in the parse buffer, or from create() followed by
 * appending nodes by hand. The two walkers are handed to traverse: one logs the visit and can stop
 * it, the other adds children while it runs.
 */
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vell::ext::xml;
using xmltest::ParsedText;

namespace {
// Records what a walk hands over, as "name" or "#type", with begin and end.
class Recorder : public XmlTreeWalker {
public:
  bool begin(XmlNode& node) override
  {
    seen.push_back(std::string("begin ") + node.name());
    return true;
  }
  // Returning false ends the walk. The entry from begin is counted too, so stopAfter = 3 lets only
  // two nodes through, the second of which stops it.
  bool forEach(XmlNode& node) override
  {
    seen.push_back(node.hasName() ? node.name() : "#" + std::to_string(node.record()->type));
    return seen.size() < stopAfter;
  }
  bool end(XmlNode& node) override
  {
    seen.push_back(std::string("end ") + node.name());
    return true;
  }
  std::vector<std::string> seen;
  // Ample for the small trees; a test with a deep tree has to raise it or the walk ends early.
  std::size_t stopAfter = 1000;
};

// Gives every element below the start node a child per attribute, as the
// XPath queries do, and so relies on counts being read after forEach.
class AttributeChildren : public XmlTreeWalker {
public:
  // The children added here are visited in their turn, but they have no attributes and add
  // nothing, so the walk comes to an end.
  bool forEach(XmlNode& node) override
  {
    for (std::uint32_t i = 0; i < node.record()->attributeCount; ++i)
      node.appendChild(kXmlElement).setName(node.attributeAt(i).record()->name);
    return true;
  }
};
} // namespace

TEST(XmlNodeTest, EmptyNodesAnswerEveryQuery)
{
  for (const XmlNode& node : {XmlNode(), XmlNode(nullptr)}) {
    EXPECT_TRUE(node.isEmpty());
    EXPECT_FALSE(node.isDocument() || node.isElement() || node.isCharacterData() || node.isComment());
    // Name and value are empty strings, not null, so callers can compare them without a check.
    EXPECT_STREQ(node.name(), "");
    EXPECT_STREQ(node.value(), "");
    EXPECT_EQ(node.childCount(), 0u);
    EXPECT_TRUE(node.child(0).isEmpty());
    EXPECT_TRUE(node.parent().isEmpty());
    EXPECT_TRUE(node.attributeAt(0).isEmpty());
    EXPECT_TRUE(node.findAttribute("*").isEmpty());
    EXPECT_FALSE(node.childrenBegin().isValid());
  }
  XmlNode empty;
  EXPECT_TRUE(empty.appendChild(kXmlElement).isEmpty());
  EXPECT_TRUE(empty.appendAttribute("a", "b").isEmpty());
  // attribute() adds what it does not find, but without a record there is nothing to add to.
  EXPECT_TRUE(empty.attribute("a").isEmpty());
}

TEST(XmlNodeTest, WalkingAParsedTree)
{
  ParsedText parsed("<r a='1'><x>text</x><!--c--><y/></r>", kXmlAllOptions);
  XmlNode document = parsed.document();
  EXPECT_TRUE(document.isDocument());
  // An empty parent lets a loop that climbs until isEmpty() stop at the document.
  EXPECT_TRUE(document.parent().isEmpty());
  XmlNode r = document.child(0);
  EXPECT_TRUE(r.isElement());
  EXPECT_EQ(r.parent().record(), document.record());
  // x, the comment and y; the attribute is kept apart and does not count as a child.
  EXPECT_EQ(r.childCount(), 3u);
  EXPECT_TRUE(r.child(3).isEmpty());
  EXPECT_STREQ(r.child(0).child(0).value(), "text");
  EXPECT_TRUE(r.child(0).child(0).isCharacterData());
  EXPECT_TRUE(r.child(1).isComment());
  EXPECT_FALSE(r.child(2).hasValue());
  EXPECT_TRUE(r.attributeAt(1).isEmpty());
  EXPECT_STREQ(r.attributeAt(0).value(), "1");
}

TEST(XmlNodeTest, Attributes)
{
  ParsedText parsed("<r a=\"yes\" b=\"no\" c=\"12abc\" d=\"\" title=\"T\"/>", kXmlAllOptions);
  XmlNode r = parsed.root();
  struct Case {
    const char* name;
    bool asBool;
    int asInt;
  } cases[] = {{"a", true, 0}, {"b", false, 0}, {"c", true, 12}, {"d", false, 0}};
  // "12abc" is both true and 12, so neither conversion needs the whole text to fit.
  for (const Case& c : cases) {
    EXPECT_EQ(r.attribute(c.name).asBool(), c.asBool) << c.name;
    EXPECT_EQ(r.attribute(c.name).asInt(), c.asInt) << c.name;
  }
  for (const char* truth : {"1", "t", "True", "y", "Y"}) {
    XmlNode e = r;
    // The returned handle is the one asked, because a lookup by name could find a "flag" from an
    // earlier round.
    XmlAttribute a = e.appendAttribute("flag", truth);
    EXPECT_TRUE(a.asBool()) << truth;
  }
  EXPECT_EQ(XmlAttribute().asInt(), 0);
  EXPECT_FALSE(XmlAttribute().asBool());
  // An empty attribute handle gives null here, unlike an empty node, whose value is "".
  EXPECT_EQ(XmlAttribute().value(), nullptr);

  // Reading a missing attribute adds it, so a second read finds the same one.
  std::uint32_t count = r.record()->attributeCount;
  XmlAttribute added = r.attribute("angle");
  EXPECT_STREQ(added.value(), "");
  EXPECT_EQ(r.record()->attributeCount, count + 1);
  EXPECT_EQ(r.attribute("angle").record(), added.record());
  // A pattern matches by wildcard, and names what it adds.
  EXPECT_STREQ(r.attribute("ti*").value(), "T");
  XmlAttribute pattern = r.attribute("zz*");
  EXPECT_STREQ(pattern.record()->name, "zz*");
  EXPECT_EQ(r.findAttribute(nullptr).record(), nullptr);
}

TEST(XmlNodeTest, AttributeAssignmentOwnership)
{
  ParsedText parsed("<r title=\"Holiday\"/>", kXmlAllOptions);
  XmlAttribute title = parsed.root().attribute("title");
  XmlAttributeRecord* record = title.record();

  // Shorter: overwritten inside the parse buffer, which keeps it.
  const char* inBuffer = record->value;
  // "Day" fits into the seven characters of "Holiday", so the pointer stays the same and
  // valueInBuffer stays 1, marking text that must not be freed by itself.
  title = "Day";
  EXPECT_EQ(record->value, inBuffer);
  EXPECT_EQ(record->valueInBuffer, 1);
  EXPECT_STREQ(title.value(), "Day");

  // Empty: nothing changes.
  title = "";
  EXPECT_STREQ(title.value(), "Day");
  title = static_cast<const char*>(nullptr);
  EXPECT_STREQ(title.value(), "Day");

  // Longer: an owned heap copy replaces it.
  title = "A longer holiday";
  EXPECT_FALSE(parsed.inBuffer(record->value));
  EXPECT_EQ(record->valueInBuffer, 0);
  title = 90L;
  EXPECT_STREQ(title.value(), "90");
  // A bool is written as a word, not as the number 1.
  title = true;
  EXPECT_STREQ(title.value(), "true");
  title = -7;
  EXPECT_STREQ(title.value(), "-7");

  // A text that is part of the old one.
  title = "abcdefghijklmnopqrst";
  // The source lies inside the text being replaced, so the old text must not be freed or
  // overwritten before it has been read. From offset 10 of the 20 letters, "klmnopqrst" remains.
  title = title.value() + 10;
  EXPECT_STREQ(title.value(), "klmnopqrst");
  // The same overlaps without a node: a null start, a text assigned to itself, and a tail of
  // itself. With the flag at 0 the text is on the heap and belongs to the caller, hence the free
  // at the end.
  char* owned = nullptr;
  unsigned char flag = 0;
  ASSERT_TRUE(SetTextInPlace(&owned, "x", &flag));
  ASSERT_TRUE(SetTextInPlace(&owned, owned, &flag));
  ASSERT_TRUE(SetTextInPlace(&owned, "longer", &flag));
  ASSERT_TRUE(SetTextInPlace(&owned, owned + 2, &flag));
  EXPECT_STREQ(owned, "nger");
  std::free(owned);
  EXPECT_FALSE(SetTextInPlace(nullptr, "x", &flag));
}

TEST(XmlNodeTest, EditingRespectsNodeTypes)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode document = parser.document();
  XmlNode root = document.appendChild(kXmlElement);
  ASSERT_FALSE(root.isEmpty());
  // Both flags start at 0, since a node made by hand has no text in a parse buffer.
  EXPECT_EQ(root.record()->nameInBuffer, 0);
  EXPECT_EQ(root.record()->valueInBuffer, 0);
  root.setName("root");
  // A setter that does not suit the node type does nothing and reports nothing: elements take no
  // value, character data takes no name.
  root.setValue("ignored");
  EXPECT_FALSE(root.hasValue());

  XmlNode text = root.appendChild(kXmlCharacterData);
  text.setValue("hello");
  text.setName("ignored");
  EXPECT_FALSE(text.hasName());
  EXPECT_STREQ(text.value(), "hello");
  EXPECT_TRUE(text.appendChild(kXmlElement).isEmpty());
  // Character data refuses children but does accept attributes.
  EXPECT_FALSE(text.appendAttribute("k", "v").isEmpty());

  XmlNode instruction = document.appendChild(kXmlProcessingInstruction);
  instruction.setName("xml");
  EXPECT_STREQ(instruction.name(), "xml");
  XmlNode comment = document.appendChild(kXmlComment);
  comment.setValue("c");
  EXPECT_STREQ(comment.value(), "c");
  EXPECT_TRUE(comment.appendChild(kXmlElement).isEmpty());
  EXPECT_EQ(document.childCount(), 3u);
  EXPECT_EQ(root.parent().record(), document.record());
}

TEST(XmlNodeTest, HandlesNeverOwnRecords)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNodeRecord* record;
  {
    // Five handles share two records and are destroyed together at the end of the block. If one of
    // them freed its record, the reads afterwards would touch freed memory.
    XmlNode made = parser.document().appendChild(kXmlElement);
    XmlNode copy = made;
    XmlNode assigned;
    assigned = copy;
    record = assigned.record();
    XmlAttribute a = made.appendAttribute("k", "v");
    XmlAttribute b = a;
  }
  // Every handle is gone, the records are not.
  EXPECT_EQ(parser.document().child(0).record(), record);
  EXPECT_STREQ(parser.document().child(0).attributeAt(0).value(), "v");
}

TEST(XmlNodeTest, ChildIterators)
{
  ParsedText parsed("<r><a/><b/><c/></r>", kXmlAllOptions);
  XmlNode r = parsed.root();
  std::string names;
  for (XmlChildIterator it = r.childrenBegin(); it != r.childrenEnd(); ++it)
    names += (*it).name();
  EXPECT_EQ(names, "abc");

  XmlChildIterator it = r.childrenBegin();
  EXPECT_TRUE(it.isValid());
  // One node per iterator, re-pointed at each dereference.
  XmlNode& first = *it;
  // Moving the iterator and dereferencing it again changes what the earlier reference shows, from
  // a to b. Code that wants to keep a child must copy the XmlNode.
  ++it;
  EXPECT_EQ(&*it, &first);
  EXPECT_STREQ(first.name(), "b");
  XmlChildIterator copy(it);
  EXPECT_NE(&*copy, &*it);
  EXPECT_TRUE(copy == it);
  ++copy;
  EXPECT_TRUE(it < copy && copy > it && it <= copy && copy >= it && it != copy);
  // The copy stands on c, index 2, so two steps back reach a.
  --copy;
  --copy;
  EXPECT_STREQ(copy->name(), "a");
  // An index past the end or below zero is allowed, and dereferencing there gives an empty node.
  copy.setIndex(3);
  EXPECT_TRUE(copy.isOutOfRange());
  EXPECT_TRUE((*copy).isEmpty());
  copy.setIndex(-1);
  EXPECT_TRUE(copy->isEmpty());
  copy.assign(r.childrenEnd());
  EXPECT_EQ(copy.index(), 3);

  XmlChildIterator none = r.child(0).childrenBegin();
  EXPECT_FALSE(none.isValid());
  EXPECT_TRUE(none.isOutOfRange());
}

TEST(XmlNodeTest, TraverseVisitsDescendantsInDocumentOrder)
{
  ParsedText parsed("<r><a><b/>t</a><c/></r>", kXmlAllOptions);
  Recorder all;
  EXPECT_TRUE(parsed.document().traverse(all));
  EXPECT_EQ(all.seen, (std::vector<std::string>{"begin ", "r", "a", "b", "#3", "c", "end "}));

  Recorder fromRoot;
  // The start node shows up in begin and end only, never in forEach.
  EXPECT_TRUE(parsed.root().traverse(fromRoot));
  EXPECT_EQ(fromRoot.seen, (std::vector<std::string>{"begin r", "a", "b", "#3", "c", "end r"}));

  Recorder stopping;
  stopping.stopAfter = 3;
  // A stopped walk returns false and does not call end, so the log has no closing entry.
  EXPECT_FALSE(parsed.document().traverse(stopping));
  EXPECT_EQ(stopping.seen, (std::vector<std::string>{"begin ", "r", "a"}));
}

TEST(XmlNodeTest, TraverseSeesChildrenAddedOnTheWay)
{
  ParsedText parsed("<r k='1'><x a='2' b='3'><y c='4'/></x></r>", kXmlAllOptions);
  AttributeChildren maker;
  EXPECT_TRUE(parsed.document().traverse(maker));
  // r has gained a child for its own attribute k, but new children go to the back, so x is still
  // the first.
  XmlNode x = parsed.root().child(0);
  ASSERT_EQ(x.childCount(), 3u);
  EXPECT_STREQ(x.child(1).name(), "a");
  EXPECT_STREQ(x.child(2).name(), "b");
  EXPECT_STREQ(x.child(0).child(0).name(), "c");
  // The start node itself is never handed over.
  EXPECT_EQ(parsed.document().childCount(), 1u);
}

TEST(XmlNodeTest, TraverseHandlesAnyDepth)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode node = parser.document();
  // A walk that used one call frame per level would risk exhausting the stack at this depth.
  for (int i = 0; i < 200000; ++i) {
    node = node.appendChild(kXmlElement);
    ASSERT_FALSE(node.isEmpty());
  }
  Recorder counter;
  counter.stopAfter = 1u << 30;
  EXPECT_TRUE(parser.document().traverse(counter));
  // One entry for each of the 200000 elements, plus begin and end.
  EXPECT_EQ(counter.seen.size(), 200002u);
}

// The pattern must cover the whole name, so "a*b" fails on "aXbYc". In a set, a "]" in first place
// is a member, and a set that is never closed still matches. A range that runs backwards is read
// as single characters: "[c-a]" matches "-" and "a" but not "b".
TEST(XmlNodeTest, MatchWildcard)
{
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"title", "title", true},
      {"title", "Title", false},
      {"t*", "title", true},
      {"*e", "title", true},
      {"*", "", true},
      {"**", "", true},
      {"", "", true},
      {"?", "", false},
      {"t?tle", "title", true},
      {"t?tle", "ttle", false},
      {"*l*", "title", true},
      {"*x*", "title", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[]a]", "]", true},
      {"[c-a]", "b", false},
      {"[c-a]", "-", true},
      {"[c-a]", "a", true},
      {"[-a]", "-", true},
      {"[a-]", "-", true},
      {"[ab", "b", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b", "aXbYc", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  EXPECT_FALSE(MatchWildcard(nullptr, "x"));
}
