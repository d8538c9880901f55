#include "XPathTestSupport.h"

#include "tests/SmallStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vell::ext::xml;
using xmltest::ParsedText;
using xpathtest::Describe;
using xpathtest::Text;

namespace {

// Elements are named by their name and attribute n (see Describe); with
// attribute nodes the tree is
//   /: ?xml !top r
//   r: a1 c a6
//   a1: 't1' b2 !c a3 @n=1        b2: @n=2        a3: b4 @n=3     b4: @n=4
//   c: ?pi b5 [cd]                b5: 't5' @n=5   a6: @n=6
const char kDocument[] = "<?xml version=\"1.0\"?><!--top--><r>"
                         "<a n=\"1\">t1<b n=\"2\"/><!--c--><a n=\"3\"><b n=\"4\"/></a></a>"
                         "<c><?pi data?><b n=\"5\">t5</b><![CDATA[cd]]></c>"
                         "<a n=\"6\"/></r>";

class XPathTest : public ::testing::Test {
protected:
  XPathTest() { xpathtest::AddAttributeNodes(parsed_.document().record()); }

  XmlNodeRecord* document() const { return parsed_.document().record(); }
  // r, after the declaration and the comment.
  XmlNodeRecord* root() const { return parsed_.document().child(2).record(); }

  std::string Select(XmlNodeRecord* context, const char* expression)
  {
    try {
      XPath path(context);
      return Describe(path.evaluateNodes(expression));
    } catch (const XPathException& error) {
      return "error:" + Text(error.message());
    }
  }

  ParsedText parsed_{kDocument, kXmlAllOptions};
};

struct Case {
  const char* expression;
  const char* expected;
};

TEST_F(XPathTest, AxesAndNodeTestsFromTheDocument)
{
  static const Case kCases[] = {
      // Node tests on the child axis.
      {"/r", "r"},
      {"/*", "r"},
      {"/node()", "?xml !top r"},
      {"/r/*", "a1 c a6"},
      {"/r/a", "a1 a6"},
      {"/r/c/node()", "?pi b5 [cd]"},
      {"/r/c/text()", "[cd]"},
      {"/r/c/b/text()", "'t5'"},
      {"//comment()", "!top !c"},
      {"//processing-instruction()", "?xml ?pi"},
      {"/r/a/node()", "'t1' b2 !c a3 @n=1 @n=6"},
      {"/r/a/*", "b2 a3"},
      {"/r/A", ""},
      {"/r/child::c", "c"},
      // Descendants, with "//" and spelled out.
      {"//a", "a1 a3 a6"},
      {"//b", "b2 b4 b5"},
      {"/descendant::b", "b2 b4 b5"},
      {"/r/descendant-or-self::a", "a1 a3 a6"},
      {"/r/c/descendant-or-self::*", "c b5"},
      {"//a/descendant::b", "b2 b4"},
      // Attribute nodes come after the element's other descendants.
      {"//@n", "@n=2 @n=4 @n=3 @n=1 @n=5 @n=6"},
      {"//b/@n", "@n=2 @n=4 @n=5"},
      {"/r/a/@*", "@n=1 @n=6"},
      {"/r/a/attribute::n", "@n=1 @n=6"},
      {"/r/a/@node()", ""},
      {"/r/a/@N", ""},
      // Upward; the document is not an element.
      {"//b/parent::*", "a1 a3 c"},
      {"//b/..", "a1 a3 c"},
      {"//b/parent::a", "a1 a3"},
      {"/r/..", ""},
      {"/r/parent::node()", ""},
      {"//b/ancestor::*", "r a1 a3 c"},
      {"//b/ancestor::a", "a1 a3"},
      {"//b/ancestor-or-self::a", "a1 a3"},
      {"//b/ancestor-or-self::*", "r a1 b2 a3 b4 c b5"},
      {"//@n/parent::b", "b2 b4 b5"},
      // Sideways, only from elements.
      {"/r/a/following-sibling::*", "c a6"},
      {"/r/a/preceding-sibling::*", "a1 c"},
      {"/r/c/b/following-sibling::node()", "[cd]"},
      {"/r/c/text()/following-sibling::node()", ""},
      {"/r/c/following::*", "a6"},
      {"/r/c/b/following::node()", "[cd] a6 @n=6 '6'"},
      {"/r/c/preceding::*", "a1 b2 a3 b4"},
      {"/r/c/preceding::comment()", "!top !c"},
      // Self: the node test is not applied.
      {"/.", "/"},
      {"/self::node()", "/"},
      {"/r/*/self::c", "a1 c a6"},
      {"/r/a/.", "a1 a6"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Select(document(), test.expression), test.expected) << test.expression;
}

TEST_F(XPathTest, PathsStartAtTheContextNode)
{
  XmlNodeRecord* c = root()->children[1];
  XmlNodeRecord* a1 = root()->children[0];
  static const Case kFromC[] = {
      {"//b", "b5"}, {"/b", "b5"}, {"/*", "b5"}, {"/..", "r"}, {"/.", "c"}, {"//a", ""},
  };
  for (const Case& test : kFromC)
    EXPECT_EQ(Select(c, test.expression), test.expected) << test.expression;
  EXPECT_EQ(Select(a1, "//b"), "b2 b4");
  EXPECT_EQ(Select(root(), "/a|/c"), "a1 c a6");
}

TEST_F(XPathTest, ResultsAreInDocumentOrderWithoutRepeats)
{
  static const Case kCases[] = {
      // b4 is below both a1 and a3.
      {"//a//b", "b2 b4"},
      {"//b|//a", "a1 b2 a3 b4 b5 a6"},
      {"/r/a|/r/a", "a1 a6"},
      {"/r/c|/r/a|//b/..", "a1 a3 c a6"},
      {"//b/ancestor::*|//@n", "r a1 @n=2 a3 @n=4 @n=3 @n=1 c @n=5 @n=6"},
      // An empty member stands for the context node.
      {"|/r", "/ r"},
      {"/r|", "r"},
      {"", ""},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Select(document(), test.expression), test.expected) << test.expression;
}

// Repeats stay only while a later predicate can count them, and runs of
// "//" act as one: results are those of the paths as written.
TEST_F(XPathTest, RepeatsCountOnlyWherePredicatesCanSeeThem)
{
  static const Case kCases[] = {
      {"////b", "b2 b4 b5"},
      {"//////a//////b", "b2 b4"},
      {"////a/descendant::b[@n = '4']", "b4"},
      {"////a//b[not(@n = '2')]", "b4"},
      // Counting predicates still see the repeats of earlier steps: b4 is
      // below a1 and a3.
      {"//a/descendant::b[3]", "b4"},
      {"////a/descendant::b[last()]", "b4"},
      {"//a/descendant::b[position() = 2]", "b4"},
      {"//a/descendant-or-self::b[3]", "b4"},
      {"//a/descendant-or-self::b[4]", ""},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Select(document(), test.expression), test.expected) << test.expression;
}

TEST_F(XPathTest, PredicatesFilterEachGroupOfTheirAxis)
{
  static const Case kCases[] = {
      // child: the candidates of each context node separately.
      {"//a[1]", "a1 a3"},
      {"/r/a[2]", "a6"},
      {"/r/*[last()]", "a6"},
      {"/r/*[1.9]", "a1"},
      {"/r/*[0]", ""},
      {"/r/*[position() = 2]", "c"},
      // descendant: the whole result at once.
      {"//a/descendant::b[1]", "b2"},
      // b4 is below a1 and a3, so it is counted twice: b2 b4 b4.
      {"//a/descendant::b[3]", "b4"},
      {"//a/descendant::b[last()]", "b4"},
      {"/r/descendant::b[2]", "b4"},
      {"/r/a/following-sibling::*[1]", "c"},
      // ancestor: each ancestor alone, so every one is first.
      {"//b[@n = '4']/ancestor::*[1]", "r a1 a3"},
      {"//b[@n = '4']/ancestor-or-self::*[1]", "a3 b4"},
      {"/r/a[@n = '6']", "a6"},
      {"/r/a[@n]", "a1 a6"},
      {"/r/*[not(@n)]", "c"},
      {"/r/*[b]", "a1 c"},
      {"/r/*[b][2]", "c"},
      {"/r/a[a/b]", "a1"},
      // A path with a leading "/" runs from the context node of the query.
      {"/r/c[/r/a]", "c"},
      {"/r/c[b]", "c"},
      {"/r/c[/b]", ""},
      {"/r/c[/r]", "c"},
      {"/r/c[/nothing]", ""},
      // A value that cannot be a boolean empties the step; "true" and
      // "false" are strings that are not empty, so they keep everything.
      {"/r/*['abc']", ""},
      {"/r/*['false']", "a1 c a6"},
      {"/r/*[true]", ""},
      {"/r/*[true()]", "a1 c a6"},
      {"/r/*[name() = 'c']", "c"},
      {"/r/*[string(b)]", ""},
      {"/r/*[b = 't5']", "c"},
      {"/r/a[@n = '1'][a]", "a1"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Select(document(), test.expression), test.expected) << test.expression;
}

TEST_F(XPathTest, ParseAndAxisErrors)
{
  static const Case kCases[] = {
      {"r", "error:Invalid XPath expression: 'r'"},
      {"r/a", "error:Invalid XPath expression: 'r/a'"},
      {"/r/", "error:Invalid XPath expression: '/r/'"},
      {"//", "error:Invalid XPath expression: '//'"},
      {"/", "error:Invalid XPath expression: '/'"},
      {"/r|a", "error:Invalid XPath expression: '/r|a'"},
      {"/r||/a", "error:Invalid XPath expression: '/r||/a'"},
      {"/bogus::a", "error:Invalid axis specified: 'bogus'"},
      {"/child ::a", "error:Invalid axis specified: 'child '"},
      // Every step runs, even on an empty set.
      {"/nothing/bogus::a", "error:Invalid axis specified: 'bogus'"},
      {"/r[(1) = 1]", "error:Invalid XPath expression given"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Select(document(), test.expression), test.expected) << test.expression;
}

TEST_F(XPathTest, TextsAreTheValuesOfFirstChildren)
{
  XPath path(document());
  const char* expression = "/r/a|/r/c/b|//b/@n|/r/c/text()|/r/a/text()";
  EXPECT_EQ(Describe(path.evaluateNodes(expression)), "a1 't1' @n=2 @n=4 b5 @n=5 [cd] a6");
  // Elements give their first child's text, attribute nodes their value;
  // text and CDATA records have no children, and a6's first child is its
  // attribute node, which has no value of its own.
  std::vector<std::string> expected = {"t1", "", "2", "4", "t5", "5", "", ""};
  EXPECT_EQ(xpathtest::Texts(path.evaluateTexts(expression)), expected);
  EXPECT_EQ(Text(path.evaluateFirstText("/r/c/b")), "t5");
  EXPECT_EQ(path.evaluateFirstText("/nothing").length(), 0);
  EXPECT_EQ(path.evaluateFirstNode("/nothing"), nullptr);
  EXPECT_EQ(path.evaluateFirstNode("/r|//b"), root());
}

TEST(XPathParseTest, StepsOfALocationPath)
{
  std::unique_ptr<XPathPredicate> predicate;
  LocationPathList paths = ParseLocationPath(BString("//a/.. | /@k/./b[1][@x = 'a/b|c]'] /child::*[y[1]]"), predicate);
  ASSERT_EQ(paths.size(), 2);
  auto describe = [](const LocationPath& path) {
    std::string text;
    for (int i = 0; i < path.size(); ++i) {
      text += (i ? " " : "") + Text(path[i].axis) + "::" + Text(path[i].nodeTest);
      for (int p = 0; p < path[i].predicates.size(); ++p)
        text += "[" + std::to_string(path[i].predicates[p].size()) + "]";
    }
    return text;
  };
  EXPECT_EQ(describe(paths[0]), "descendant-or-self::node() child::a parent::node()");
  EXPECT_EQ(describe(paths[1]), "attribute::k self::node() child::b[1][3] child::*[1]");
  ASSERT_NE(predicate, nullptr);
  EXPECT_EQ(Text(paths[1][2].predicates[1][2].text()), "a/b|c]");
  EXPECT_EQ(Text(paths[1][3].predicates[0][0].text()), "y[1]");

  std::unique_ptr<XPathPredicate> none;
  EXPECT_EQ(ParseLocationPath(BString("/a/b"), none).size(), 1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ParseLocationPath(BString(""), none).size(), 0);
}

TEST(XPathEmptyTest, NoContextNodeFindsNothing)
{
  XPath path(nullptr);
  EXPECT_EQ(path.evaluateNodes("/a|/.").size(), 0);
  EXPECT_THROW(path.evaluateNodes("a"), XPathException);
}

// Builds a chain of `depth` elements named a below a document.
class Chain {
public:
  explicit Chain(int depth) : document_(NewNodeRecord(kXmlDocument))
  {
    document_->parent = document_;
    XmlNode node(document_);
    for (int i = 0; i < depth; ++i) {
      node = node.appendChild(kXmlElement);
      node.setName("a");
    }
    leaf_ = node.record();
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  ~Chain() { FreeNodeTree(document_); }
  XmlNodeRecord* document() const { return document_; }
  XmlNodeRecord* leaf() const { return leaf_; }

private:
  XmlNodeRecord* document_;
  XmlNodeRecord* leaf_;
};

// Deeper than a parsed tree may be; a walk that recursed once a level would
// overflow the small stack the queries run on.
TEST(XPathDepthTest, TreesDeeperThanParsedOnesAreWalkedWithoutRecursion)
{
  constexpr int kDepth = 20000;
  Chain chain(kDepth);
  XPath path(chain.document());
  NodeSet all;
  std::size_t ancestors = 0, preceding = 0;
  test_support::RunOnSmallStack([&] {
    all = path.evaluateNodes("//a|/a");
    path.setContextNode(chain.leaf());
    ancestors = path.evaluateNodes("/ancestor::a").size();
    preceding = path.evaluateNodes("/preceding::*").size();
  });
  ASSERT_EQ(all.size(), kDepth);
  EXPECT_EQ(all[0], chain.document()->children[0]);
  EXPECT_EQ(all[kDepth - 1], chain.leaf());
  EXPECT_EQ(ancestors, static_cast<std::size_t>(kDepth - 1));
  EXPECT_EQ(preceding, 0u);
}

TEST(XPathDepthTest, NestedPredicatesAreBounded)
{
  Chain chain(200);
  auto nested = [](int levels) {
    std::string text = "/a";
    for (int i = 0; i < levels; ++i)
      text += "[a";
    return text + std::string(static_cast<std::size_t>(levels), ']');
  };
  XPath path(chain.document());
  EXPECT_EQ(path.evaluateNodes(nested(kMaxXPathNesting - 2).c_str()).size(), 1);
  try {
    path.evaluateNodes(nested(150).c_str());
    FAIL() << "no error";
  } catch (const XPathException& error) {
    EXPECT_EQ(Text(error.message()), kXPathNestingMessage);
  }
  // The count is back to zero after the error.
  EXPECT_EQ(path.evaluateNodes(nested(kMaxXPathNesting - 2).c_str()).size(), 1);
}

TEST(XPathSortTest, SortDocumentOrderKeepsEachRecordOnce)
{
  ParsedText parsed("<r><a><b/></a><c/></r>", kXmlAllOptions);
  XmlNodeRecord* r = parsed.root().record();
  XmlNodeRecord* a = r->children[0];
  XmlNodeRecord* b = a->children[0];
  XmlNodeRecord* c = r->children[1];
  NodeSet nodes(6);
  XmlNodeRecord* order[] = {c, b, r, a, b, parsed.document().record()};
  for (int i = 0; i < 6; ++i)
    nodes[i] = order[i];
  EXPECT_EQ(Describe(SortDocumentOrder(nodes)), "/ r a b c");
  NodeSet one(1);
  one[0] = c;
  EXPECT_EQ(SortDocumentOrder(one)[0], c);
  EXPECT_EQ(SortDocumentOrder(NodeSet()).size(), 0);
}

} // namespace
