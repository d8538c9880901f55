/*
 * Checks the public queries of XPathNode: which nodes and texts they return, what they throw, and
 * that they leave the document as it was. Attributes take part in a query as nodes, yet they must
 * show up neither in node results nor in the tree afterwards, so several tests compare the tree's
 * written form and the addresses of its records before and after. Further tests use trees built in
 * code, which can hold records and depths that a parsed document would not, and one large document
 * for long runs of slashes.
 */
#include "XPathTestSupport.h"

#include "tests/SmallStack.h"
#include "xml/XPathNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace vell::ext::xml;
using xmltest::ParsedText;
using xmltest::Write;
using xpathtest::Text;
using xpathtest::Texts;

namespace {

// Every record of the tree, to check that results point into it.
std::set<const XmlNodeRecord*> Records(const XmlNodeRecord* root)
{
  std::set<const XmlNodeRecord*> records;
  // An explicit stack replaces recursion, so the depth of the tree does not use up the call stack.
  std::vector<const XmlNodeRecord*> open{root};
  while (!open.empty()) {
    const XmlNodeRecord* record = open.back();
    open.pop_back();
    records.insert(record);
    for (std::uint32_t i = 0; i < record->childCount; ++i)
      open.push_back(record->children[i]);
  }
  return records;
}

// The thrown BString's text, or "no error".
std::string Thrown(const std::function<void()>& query)
{
  // Only a BString is caught. An exception object that escaped a query would pass through and fail
  // the test, so this also checks that queries throw the bare message.
  try {
    query();
  } catch (const BString& message) {
    return Text(message);
  }
  return "no error";
}

// The declaration is the document's child 0 and template its child 1. Below template, name,
// parameters and c are children 0, 1 and 2, the indices the tests use.
const char kDescription[] = "<?xml version=\"1.0\"?><template version=\"2\"><name>Classic</name>"
                            "<parameters><param key=\"title\"><type>String</type><name>Title</name></param>"
                            "<param key=\"size\" unit=\"px\"><type>Integer</type><default>12</default></param>"
                            "</parameters><c k=\"v\"><e/></c></template>";

class XPathNodeTest : public ::testing::Test {
protected:
  // Two starting points for the same tree: results differ between them because a leading slash
  // refers to the node the query runs from.
  XPathNode document() const { return XPathNode(parsed_.document()); }
  XPathNode templ() const { return XPathNode(parsed_.document().child(1)); }

  ParsedText parsed_{kDescription, kXmlAllOptions};
};

TEST_F(XPathNodeTest, AttributesAreReachableAsTexts)
{
  EXPECT_EQ(Texts(document().selectTexts("//c/@k")), std::vector<std::string>{"v"});
  EXPECT_EQ(Texts(templ().selectTexts("//c/@k")), std::vector<std::string>{"v"});
  // The queried node's own attributes never become attribute nodes.
  XPathNode c(parsed_.document().child(1).child(2));
  EXPECT_EQ(c.selectTexts("/@k").size(), 0);
  EXPECT_EQ(templ().selectTexts("/@version").size(), 0);
  EXPECT_EQ(Texts(document().selectTexts("/template/@version")), std::vector<std::string>{"2"});
  EXPECT_EQ(Texts(document().selectTexts("//param/@*")), (std::vector<std::string>{"title", "size", "px"}));
  EXPECT_EQ(Text(templ().selectText("//param[@unit = 'px']/default")), "12");
  EXPECT_EQ(Text(templ().selectText("//param[type = 'String']/@key")), "title");
  // A union comes back in document order, not in the order of its branches: the first param's type
  // precedes its name, though the name branch is written first.
  EXPECT_EQ(Texts(templ().selectTexts("//param[not(@unit)]/name|//param/type")),
            (std::vector<std::string>{"String", "Title", "Integer"}));
}

TEST_F(XPathNodeTest, SelectTextGivesTheFirstTextOrNothing)
{
  EXPECT_EQ(Text(document().selectText("//template/name")), "Classic");
  EXPECT_EQ(Text(document().selectText("//name")), "Classic");
  // No match gives a string with null data, so callers cannot assume a terminated text here.
  BString none = document().selectText("//missing");
  EXPECT_EQ(none.length(), 0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(document().selectText("//e").length(), 0);
  // A matched element without text still adds an empty entry, while a path that matches nothing
  // adds none, hence one entry and not two.
  EXPECT_EQ(Texts(document().selectTexts("//e|//missing")), std::vector<std::string>{""});
}

TEST_F(XPathNodeTest, SlashIsTheNodeTheQueryRunsFrom)
{
  XmlNodeRecord* parameters = parsed_.document().child(1).child(1).record();
  XmlNodeRecord* size = parameters->children[1];
  XPathNode param(size);
  // Only the subtree of the second param is searched, so the first param's "String" is not found.
  EXPECT_EQ(Texts(param.selectTexts("//type")), std::vector<std::string>{"Integer"});
  EXPECT_EQ(param.selectText("//name").length(), 0);
  EXPECT_EQ(Texts(XPathNode(parameters).selectTexts("//type")), (std::vector<std::string>{"String", "Integer"}));
  EXPECT_EQ(document().selectSingleNode("//template"), parsed_.document().child(1).record());
  EXPECT_EQ(document().selectSingleNode("/template/parameters/param[2]"), size);
  // A single slash reaches direct children only, and parameters lies one level below template.
  EXPECT_EQ(document().selectSingleNode("/parameters"), nullptr);
}

TEST_F(XPathNodeTest, InvalidExpressionsAreThrownAsTheirMessage)
{
  // A path has to start with a slash, and "//" needs a step after it. An empty expression is no
  // error; it selects nothing that this check looks at.
  EXPECT_EQ(Thrown([&] { document().selectNodes("template/name"); }), "Invalid XPath expression: 'template/name'");
  EXPECT_EQ(Thrown([&] { document().selectSingleNode("//"); }), "Invalid XPath expression: '//'");
  EXPECT_EQ(Thrown([&] { document().selectTexts("/bogus::a"); }), "Invalid axis specified: 'bogus'");
  EXPECT_EQ(Thrown([&] { document().selectText("//param[count(5)]"); }), "Invalid parameter passed to count: '5'");
  EXPECT_EQ(Thrown([&] { document().selectText("//param[@key > 1]"); }),
            "Parameters on the left and right side of an operation must be compatible");
  EXPECT_EQ(Thrown([&] { document().selectNodes(""); }), "no error");
}

TEST_F(XPathNodeTest, TheTreeIsTheSameAfterEveryQuery)
{
  const std::string before = Write(parsed_.document());
  const std::string compact = Write(parsed_.document(), false);
  // Records are compared by address, since a record replaced by an equal one would leave the
  // written text unchanged.
  const std::set<const XmlNodeRecord*> records = Records(parsed_.document().record());
  // Valid paths stand beside ones that are rejected at once or fail inside a predicate, because
  // the tree must be restored on the way out of an error as well.
  const char* queries[] = {"//@*",
                           "//param[@key = 'size']/@unit",
                           "//node()",
                           "/template",
                           "//c/@k/text()",
                           "template",
                           "//param[sum(@key)]",
                           "//*[translate('a', 'ab', 'c')]",
                           "/a/bogus::b"};
  for (const char* query : queries) {
    for (XPathNode node : {document(), templ()}) {
      // Thrown() serves here to swallow the message; whether the query failed does not matter.
      Thrown([&] { node.selectNodes(query); });
      Thrown([&] { node.selectTexts(query); });
      EXPECT_EQ(Write(parsed_.document()), before) << query;
      EXPECT_EQ(Write(parsed_.document(), false), compact) << query;
      EXPECT_EQ(Records(parsed_.document().record()), records) << query;
    }
  }
  // The text of an attribute outlives its attribute node.
  BStringArray units = document().selectTexts("//@unit|//@key");
  // The texts are read after the query has ended, when the nodes made for the attributes are no
  // longer in the tree. They are again in document order, key before unit.
  EXPECT_EQ(Texts(units), (std::vector<std::string>{"title", "size", "px"}));
}

TEST_F(XPathNodeTest, NodeResultsLeaveAttributeNodesOut)
{
  const std::set<const XmlNodeRecord*> records = Records(parsed_.document().record());
  NodeSet attributes = document().selectNodes("//@key");
  EXPECT_EQ(attributes.size(), 0);
  EXPECT_EQ(document().selectNodes("//c/@k/text()").size(), 0);
  EXPECT_EQ(document().selectSingleNode("//@*"), nullptr);
  // Everything, attribute nodes and their texts left out: the records of the
  // tree, the document itself included.
  NodeSet all = document().selectNodes("//node()|/.");
  // A set drops duplicates, so equal sizes below prove that no record was returned twice; the
  // comparison after it proves that none is missing or foreign.
  std::set<const XmlNodeRecord*> found;
  for (int i = 0; i < all.size(); ++i)
    found.insert(all[i]);
  EXPECT_EQ(found.size(), static_cast<std::size_t>(all.size()));
  EXPECT_EQ(found, records);
  // The parent of an attribute node is its element.
  NodeSet owners = document().selectNodes("//@unit/..|//@k/parent::*");
  // One owner comes from each branch: the second param is the only element with a unit, and c the
  // only one with k.
  ASSERT_EQ(owners.size(), 2);
  EXPECT_STREQ(owners[0]->name, "param");
  EXPECT_STREQ(owners[1]->name, "c");
}

TEST(XPathNodeBuiltTest, TypeThirteenRecordsOfATreeBuiltInCodeStay)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode root = parser.document().appendChild(kXmlElement);
  root.setName("r");
  XmlNode own = root.appendChild(kXmlElement);
  own.setName("mine");
  own.appendChild(kXmlCharacterData).setValue("kept");
  // The record belongs to the tree but now has the type of an attribute node. Cleaning up after a
  // query must therefore not go by the type alone, or this child would vanish with the query's own
  // nodes.
  own.record()->type = kXmlAttributeNode;
  XmlNode child = root.appendChild(kXmlElement);
  child.setName("x");
  child.appendAttribute("a", "1");

  XPathNode document(parser.document());
  // The retyped record matches "@*" like a real attribute, and its text is that of its child,
  // "kept".
  EXPECT_EQ(Texts(document.selectTexts("//@*")), (std::vector<std::string>{"kept", "1"}));
  EXPECT_EQ(root.childCount(), 2u);
  EXPECT_EQ(root.child(0).record(), own.record());
  // The attribute of x must not stay behind as a child.
  EXPECT_EQ(child.childCount(), 0u);
}

TEST(XPathNodeEmptyTest, AnEmptyNodeFindsNothing)
{
  // A default-built node has no tree. Valid queries then find nothing, but the expression is still
  // checked, so a malformed one throws as usual.
  XPathNode empty;
  EXPECT_EQ(empty.selectNodes("//a|/.").size(), 0);
  EXPECT_EQ(empty.selectSingleNode("/."), nullptr);
  EXPECT_EQ(empty.selectTexts("//a").size(), 0);
  EXPECT_EQ(empty.selectText("//a").length(), 0);
  EXPECT_EQ(Thrown([&] { empty.selectNodes("a"); }), "Invalid XPath expression: 'a'");
}

TEST(XPathNodeDepthTest, QueriesOnDeepTreesBuiltInCode)
{
  // Far deeper than a parsed tree may be.
  constexpr int kDepth = 20000;
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode node = parser.document();
  for (int i = 0; i < kDepth; ++i) {
    // The handle moves down to each new element, so after the loop it refers to the deepest one,
    // whose child count is checked below.
    node = node.appendChild(kXmlElement);
    node.setName("a");
    node.appendAttribute("k", "v");
  }
  XPathNode document(parser.document());
  // On a small stack, where a walk that recursed once a level would
  // overflow.
  int elements = 0, attributes = 0;
  // The counts are carried out through captured variables and checked after the call, on the
  // normal stack.
  test_support::RunOnSmallStack([&] {
    elements = document.selectNodes("//a").size();
    attributes = document.selectTexts("//@k").size();
  });
  EXPECT_EQ(elements, kDepth);
  EXPECT_EQ(attributes, kDepth);
  EXPECT_EQ(node.childCount(), 0u);
  // Builds "/a[a[a...]]" with 100 nested predicates. The document is deep enough to match them,
  // but the nesting of the expression itself is refused with a message.
  std::string nested = "/a";
  for (int i = 0; i < 100; ++i)
    nested += "[a";
  nested += std::string(100, ']');
  EXPECT_EQ(Thrown([&] { document.selectNodes(nested.c_str()); }), kXPathNestingMessage);
  // The refused query must leave the tree clear of attribute nodes too.
  EXPECT_EQ(node.childCount(), 0u);
}

} // namespace

namespace {

// A run of slashes is a run of descendant-or-self steps; repeats carried
// through them used to multiply at every step (seconds for 20 slashes on 30
// nodes) until a step handed on more than the 4M nodes it may. Forty of them
// over 1,000 elements, 20 chains 50 deep, select what one "//" does.
TEST(XPathNodeLargeTest, LongRunsOfSlashesOverALargeDocument)
{
  // Each chain nests 50 elements, and sm is chain * 50 + depth, so the values run from 0 to 999 in
  // document order and each occurs once.
  std::string text = "<r>";
  for (int chain = 0; chain < 20; ++chain) {
    for (int depth = 0; depth < 50; ++depth)
      text += "<s sm=\"" + std::to_string(chain * 50 + depth) + "\">";
    for (int depth = 0; depth < 50; ++depth)
      text += "</s>";
  }
  text += "</r>";
  ParsedText parsed(text, kXmlAllOptions);
  XPathNode document(parsed.document());

  const std::string slashes(40, '/');
  const std::vector<std::string> expected = Texts(document.selectTexts("//s/@sm"));
  // Stops here if the plain "//" query went wrong, as its result is the yardstick for the long
  // runs.
  ASSERT_EQ(expected.size(), 1000u);
  EXPECT_EQ(Texts(document.selectTexts((slashes + "s/@sm[text()]").c_str())), expected);
  EXPECT_EQ(Texts(document.selectTexts((slashes + "s[@sm = '7']/@sm").c_str())), std::vector<std::string>{"7"});
  // A counting predicate after the run sees the list of one "//".
  EXPECT_EQ(Texts(document.selectTexts((slashes + "r/descendant::s[last()]/@sm").c_str())),
            std::vector<std::string>{"999"});
}

} // namespace
