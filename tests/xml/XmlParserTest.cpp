#include "XmlTestSupport.h"
#include "xml/XmlText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace vell::ext::xml;
using xmltest::ParsedText;

namespace {
constexpr std::uint32_t kAll = kXmlAllOptions;
constexpr std::uint32_t kProject = kXmlAllOptions & ~kXmlTrimCharacterData;

// The tree below `record` in one line: each record as type, name and value
// ("~" for none), its children in braces.
std::string Dump(const XmlNodeRecord* record)
{
  std::string out;
  for (std::uint32_t i = 0; i < record->childCount; ++i) {
    const XmlNodeRecord* child = record->children[i];
    out += "[" + std::to_string(child->type) + " " + (child->name ? child->name : "~") + " " +
           (child->value ? child->value : "~");
    if (child->childCount > 0)
      out += " {" + Dump(child) + "}";
    out += "]";
  }
  return out;
}

std::string Attr(const XmlNode& node, std::uint32_t i, bool name)
{
  XmlAttributeRecord* a = node.attributeAt(i).record();
  const char* text = a ? (name ? a->name : a->value) : nullptr;
  return text ? text : "<null>";
}

// A writable text in pages of its own that counts how often the parse of it
// enters a page: only the two pages entered last are open, so the first touch
// of any other faults, opens it and closes the older. A parse that reads its
// text a fixed number of times enters that many times as many pages as the
// text has; one that searches the rest of the text again for each of many
// constructs enters a number that grows with the square of the length. The
// count follows where the parse reads, never how fast. One at a time.
class PageEntries {
public:
  explicit PageEntries(const std::string& text)
      : pageSize_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))), pages_((text.size() + pageSize_) / pageSize_)
  {
    void* region = mmap(nullptr, pages_ * pageSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
      throw std::runtime_error("no pages for the text");
    text_ = static_cast<char*>(region);
    std::memcpy(text_, text.data(), text.size());
    text_[text.size()] = '\0';
    mprotect(text_, pages_ * pageSize_, PROT_NONE);
    active_ = this;
    struct sigaction enter = {};
    enter.sa_sigaction = &Enter;
    enter.sa_flags = SA_SIGINFO;
    sigemptyset(&enter.sa_mask);
    sigaction(SIGSEGV, &enter, &previous_);
  }
  PageEntries(const PageEntries&) = delete;
  PageEntries& operator=(const PageEntries&) = delete;
  ~PageEntries()
  {
    sigaction(SIGSEGV, &previous_, nullptr);
    active_ = nullptr;
    munmap(text_, pages_ * pageSize_);
  }

  char* text() const { return text_; }
  std::size_t pages() const { return pages_; }
  long entries() const { return entries_; }

private:
  static void Enter(int, siginfo_t* info, void*)
  {
    PageEntries* self = active_;
    char* at = static_cast<char*>(info->si_addr);
    if (at < self->text_ || at >= self->text_ + self->pages_ * self->pageSize_) {
      // Not the text's: the fault, met again on return, goes to whoever
      // handled it before.
      sigaction(SIGSEGV, &self->previous_, nullptr);
      return;
    }
    char* page = self->text_ + static_cast<std::size_t>(at - self->text_) / self->pageSize_ * self->pageSize_;
    if (self->open_[1])
      mprotect(self->open_[1], self->pageSize_, PROT_NONE);
    self->open_[1] = self->open_[0];
    self->open_[0] = page;
    mprotect(page, self->pageSize_, PROT_READ | PROT_WRITE);
    self->entries_ = self->entries_ + 1;
  }

  static inline PageEntries* active_ = nullptr;
  std::size_t pageSize_;
  std::size_t pages_;
  char* text_ = nullptr;
  char* open_[2] = {};
  volatile long entries_ = 0;
  struct sigaction previous_ = {};
};
} // namespace

TEST(XmlParserTest, ElementsAttributesAndEndTags)
{
  // The empty tag whose last value is followed by "/>" closes its element,
  // and an end tag closes whatever is open whatever its name.
  const std::string text = "<r><a x=\"1\" y='two'/><b k = \"v\" flag></wrong><c/></r>";
  ParsedText parsed(text, kAll);
  XmlNode r = parsed.root();
  ASSERT_STREQ(r.name(), "r");
  ASSERT_EQ(r.childCount(), 3u);
  XmlNode a = r.child(0);
  EXPECT_EQ(a.childCount(), 0u);
  EXPECT_EQ(Attr(a, 0, true), "x");
  EXPECT_EQ(Attr(a, 0, false), "1");
  EXPECT_EQ(Attr(a, 1, false), "two");
  XmlNode b = r.child(1);
  EXPECT_EQ(Attr(b, 0, false), "v");
  EXPECT_EQ(Attr(b, 1, true), "flag");
  EXPECT_EQ(Attr(b, 1, false), "<null>");
  EXPECT_STREQ(r.child(2).name(), "c");
  EXPECT_TRUE(parsed.inBuffer(a.name()));
  EXPECT_EQ(parsed.stop(), static_cast<long>(text.size()));
}

TEST(XmlParserTest, CharacterDataTrimming)
{
  struct Case {
    const char* text;
    std::uint32_t options;
    const char* value; // null: no child at all
  } cases[] = {
      {"<a> \t\n </a>", kAll, nullptr},
      {"<a> word </a>", 0, " word "},
      {"<a> word </a>", kXmlTrimCharacterData, "word"},
      {"<a> one \t\n two </a>", kXmlTrimCharacterData | kXmlCollapseWhitespace, "one two"},
      {"<a> one \t\n two </a>", kXmlTrimCharacterData, "one \t\n two"},
      // Bytes from 0x80 up are never whitespace.
      {"<a> \xc3\xa9 x \xc2\xa0 </a>", kXmlTrimCharacterData, "\xc3\xa9 x \xc2\xa0"},
  };
  for (const Case& c : cases) {
    ParsedText parsed(c.text, c.options);
    XmlNode a = parsed.root();
    if (!c.value) {
      EXPECT_EQ(a.childCount(), 0u) << c.text;
      continue;
    }
    ASSERT_EQ(a.childCount(), 1u) << c.text;
    EXPECT_TRUE(a.child(0).isCharacterData());
    EXPECT_STREQ(a.child(0).value(), c.value) << c.text;
  }
}

TEST(XmlParserTest, AttributeValueTrimming)
{
  const char* text = "<a v=\"  x \t y  \"/>";
  EXPECT_EQ(Attr(ParsedText(text, 0).root(), 0, false), "  x \t y  ");
  EXPECT_EQ(Attr(ParsedText(text, kXmlTrimAttributeValues).root(), 0, false), "x \t y");
  EXPECT_EQ(Attr(ParsedText(text, kProject).root(), 0, false), "x y");
}

TEST(XmlParserTest, ProcessingInstructionsCommentsAndCData)
{
  const char* text = "<?xml version=\"1.0\"?><!--  note  --><r><![CDATA[ a<b&c ]]><![INCLUDE[ inc ]]>"
                     "<?pi a=\"x?y\" b='2'?></r>";
  ParsedText all(text, kAll);
  XmlNode declaration = all.document().child(0);
  ASSERT_TRUE(declaration.isProcessingInstruction());
  EXPECT_STREQ(declaration.name(), "xml");
  EXPECT_EQ(Attr(declaration, 0, true), "version");
  EXPECT_EQ(Attr(declaration, 0, false), "1.0");
  EXPECT_EQ(declaration.attributeAt(1).record(), nullptr);
  ASSERT_TRUE(all.document().child(1).isComment());
  EXPECT_STREQ(all.document().child(1).value(), "note");
  XmlNode r = all.document().child(2);
  ASSERT_EQ(r.childCount(), 3u);
  EXPECT_TRUE(r.child(0).isCData());
  EXPECT_STREQ(r.child(0).value(), "a<b&c");
  EXPECT_EQ(r.child(1).record()->type, kXmlInclude);
  EXPECT_STREQ(r.child(1).value(), "inc");
  // A "?" inside a quoted value does not end the instruction.
  EXPECT_EQ(Attr(r.child(2), 0, false), "x?y");
  EXPECT_EQ(Attr(r.child(2), 1, false), "2");

  // Untrimmed, and each kind skipped when its option is off.
  ParsedText kept(text, kXmlKeepComments | kXmlKeepCData | kXmlKeepDoctype);
  ASSERT_EQ(kept.document().childCount(), 2u);
  EXPECT_STREQ(kept.document().child(0).value(), "  note  ");
  XmlNode keptRoot = kept.document().child(1);
  ASSERT_EQ(keptRoot.childCount(), 2u);
  EXPECT_STREQ(keptRoot.child(0).value(), " a<b&c ");
  EXPECT_STREQ(keptRoot.child(1).value(), " inc ");
  ParsedText none(text, 0);
  ASSERT_EQ(none.document().childCount(), 1u);
  EXPECT_STREQ(none.root().name(), "r");
  EXPECT_EQ(none.root().childCount(), 0u);
}

TEST(XmlParserTest, Doctype)
{
  const char* text = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" 'x.dtd'><html/>";
  ParsedText parsed(text, kAll);
  XmlNode doctype = parsed.document().child(0);
  ASSERT_EQ(doctype.record()->type, kXmlDoctype);
  std::vector<std::string> attributes;
  for (std::uint32_t i = 0; i < doctype.record()->attributeCount; ++i)
    attributes.push_back(Attr(doctype, i, true) + "=" + Attr(doctype, i, false));
  EXPECT_EQ(attributes, (std::vector<std::string>{"html=html", "PUBLIC=PUBLIC", "<null>=-//W3C//DTD XHTML 1.0//EN",
                                                  "<null>=x.dtd"}));
  EXPECT_STREQ(parsed.document().child(1).name(), "html");

  ParsedText skipped(text, kAll & ~kXmlKeepDoctype);
  ASSERT_EQ(skipped.document().childCount(), 1u);
  EXPECT_STREQ(skipped.root().name(), "html");
}

TEST(XmlParserTest, InternalSubset)
{
  const char* text = "<!DOCTYPE d [ <!ENTITY % p \"v>]w\"> <!ATTLIST a b CDATA #IMPLIED> <!ELEMENT a ANY>"
                     " <!NOTATION n SYSTEM \"n\"> ]><d/>";
  // Parsed into declarations; a "]" or ">" inside a quoted value ends nothing.
  ParsedText parsed(text, kAll & ~kXmlStopAfterInternalSubset);
  XmlNode doctype = parsed.document().child(0);
  ASSERT_EQ(doctype.childCount(), 4u);
  struct Expected {
    int type;
    const char* name;
    const char* value;
  } expected[] = {{kXmlEntityDeclaration, "%p", "\"v>]w\""},
                  {kXmlAttlistDeclaration, "a", "b CDATA #IMPLIED"},
                  {kXmlElementDeclaration, "a", "ANY"},
                  {kXmlNotationDeclaration, "n", "SYSTEM \"n\""}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(doctype.child(i).record()->type, expected[i].type);
    EXPECT_STREQ(doctype.child(i).name(), expected[i].name);
    EXPECT_STREQ(doctype.child(i).value(), expected[i].value);
  }
  EXPECT_STREQ(parsed.document().child(1).name(), "d");

  // Kept as one text, trimmed by its own option.
  ParsedText textOnly("<!DOCTYPE d [ <!ELEMENT a ANY> [x] ]><d/>", kXmlKeepDoctype | kXmlTrimInternalSubset);
  EXPECT_EQ(textOnly.document().child(0).childCount(), 0u);
  EXPECT_STREQ(textOnly.document().child(0).value(), "<!ELEMENT a ANY> [x]");

  // Stopping right after the subset.
  ParsedText stopped(text, kAll);
  EXPECT_EQ(stopped.document().childCount(), 1u);
  EXPECT_EQ(stopped.stop(), static_cast<long>(std::string(text).find("]>") + 1));

  // A subset whose brackets never balance is left out.
  ParsedText open("<!DOCTYPE d [ [ <!ENTITY e 'x'> <r/>", kAll);
  EXPECT_EQ(open.document().child(0).childCount(), 0u);
  EXPECT_EQ(open.document().child(0).record()->value, nullptr);
  EXPECT_STREQ(open.document().child(1).name(), "r");
}

// Malformed declarations and subsets: a declaration missing its name keeps
// what it has and is closed; a parsed subset leaves the DOCTYPE's value as
// its parse cut it; an extra end tag inside a parsed subset climbs out of the
// DOCTYPE. A bracket inside a quoted entity value still ends no subset.
TEST(XmlParserTest, MalformedDeclarationsAndSubsets)
{
  constexpr std::uint32_t kParsed = kAll & ~kXmlStopAfterInternalSubset;
  struct Case {
    const char* text;
    std::uint32_t options;
    const char* tree;
  } const cases[] = {
      {"<r><!ENTITY><a/></r>", kAll, "[2 r ~ {[9 ~ ~][2 a ~]}]"},
      {"<r><!ATTLIST\"x\"><a/></r>", kAll, "[2 r ~ {[10 ~ ~][2 a ~]}]"},
      {"<r><!ENTITY \"x\"><a/></r>", kAll, "[2 r ~ {[9  ~][2 a ~]}]"},
      {"<r><!ENTITY % \"x\"><a/></r>", kAll, "[2 r ~ {[9 % \"x\"][2 a ~]}]"},
      {"<r><!ENTITY e 'v'><a/></r>", kAll, "[2 r ~ {[9 e 'v'][2 a ~]}]"},
      // The value keeps what the subset's parse left of it.
      {"<!DOCTYPE d [ <!ELEMENT a ANY> ]><d/>", kParsed, "[8 ~  <!ELEMENT {[11 a ANY]}][2 d ~]"},
      {"<!DOCTYPE d [ <!ELEMENT a ANY> ]><d/>", kXmlKeepDoctype, "[8 ~  <!ELEMENT a ANY> ][2 d ~]"},
      // An extra end tag: what follows in the subset lands beside the DOCTYPE.
      {"<!DOCTYPE d [</x><!ENTITY e 'v'>]><d/>", kParsed, "[8 ~ ~][9 e 'v'][2 d ~]"},
      {"<!DOCTYPE d [</x>M]><d/>", kParsed, "[8 ~ ~][3 ~ M][2 d ~]"},
      {"<r><!DOCTYPE d [<!ELEMENT a ANY></x></y><!ELEMENT b ANY>]></r><s/>", kParsed,
       "[2 r ~ {[8 ~ <!ELEMENT {[11 a ANY]}]}][11 b ANY][2 s ~]"},
      // Unchanged: a "]" inside a quoted entity value ends nothing.
      {"<!DOCTYPE d [<!ENTITY e 'a]b'>]><d/>", kParsed, "[8 ~ <!ENTITY {[9 e 'a]b']}][2 d ~]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedText parsed(c.text, c.options);
    ASSERT_NE(parsed.stop(), -1);
    EXPECT_EQ(Dump(parsed.document().record()), c.tree);
  }
}

TEST(XmlParserTest, MixedContentIsKept)
{
  ParsedText parsed("<p>one<b>two</b>three<br/>four<i x='1'/>five<!--c-->six</p>", kXmlTrimCharacterData);
  std::vector<std::string> texts;
  for (auto it = parsed.root().childrenBegin(); it != parsed.root().childrenEnd(); ++it) {
    if (it->isCharacterData())
      texts.emplace_back(it->value());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "three", "four", "five", "six"}));
}

TEST(XmlParserTest, CharacterReferencesAreDecoded)
{
  ParsedText parsed("<t a=\"&lt;&gt;&amp;&quot;&apos;\" b='Tom & Jerry &nbsp;'>&#233;t&#xE9; &#128512; "
                    "&bogus; & &#0; &#xD800; &#x110000; &#12</t>",
                    0);
  XmlNode t = parsed.root();
  EXPECT_EQ(Attr(t, 0, false), "<>&\"'");
  // Files of earlier versions escaped nothing: a bare "&" stays.
  EXPECT_EQ(Attr(t, 1, false), "Tom & Jerry &nbsp;");
  EXPECT_STREQ(t.child(0).value(), "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80 &bogus; & &#0; &#xD800; &#x110000; &#12");
}

// Line ends in the file are read as XML reads them; a CR that the text
// itself holds comes as a reference. A run of CRs before an LF is what files
// of earlier versions hold for one line end of a text.
TEST(XmlParserTest, LineEndsReadAsOneLineFeed)
{
  struct Case {
    const char* text;
    const char* read;
  } const cases[] = {
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\nb", "a\nb"},
      {"a\r\r\nb\r\r\r\nc", "a\nb\nc"},
      {"a\r\n\r\nb", "a\n\nb"},
      {"a\n\rb\r\rc", "a\n\nb\n\nc"},
      {"a&#13;\r\nb&#13;&#10;c&#xD;", "a\r\nb\r\nc\r"},
      {"\r\nedge\r", "\nedge\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    const std::string text = c.text;
    ParsedText parsed("<t\r\na=\"" + text + "\"\r\n>" + text + "<!--" + text + "--></t>\r\n", kXmlKeepComments);
    const XmlNode t = parsed.root();
    EXPECT_EQ(Attr(t, 0, true), "a");
    EXPECT_EQ(Attr(t, 0, false), c.read);
    EXPECT_STREQ(t.child(0).value(), c.read);
    ASSERT_TRUE(t.child(1).isComment());
    // A comment decodes no reference, but its line ends are read alike.
    EXPECT_EQ(std::string(t.child(1).value()).find('\r'), std::string::npos);
  }
}

TEST(XmlParserTest, NestingDepthIsBounded)
{
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
      text += "<a>";
    return text + "x";
  };
  ParsedText deepest(nested(kMaxXmlDepth - 1), kAll);
  EXPECT_NE(deepest.stop(), -1);
  ParsedText limit(nested(kMaxXmlDepth), kAll);
  EXPECT_EQ(limit.stop(), -1);
  ParsedText hostile(nested(200000), kAll);
  EXPECT_EQ(hostile.stop(), -1);
  // Records of an internal subset count from the DOCTYPE.
  std::string subset = "<!DOCTYPE d [" + nested(kMaxXmlDepth - 1) + "]><d/>";
  EXPECT_NE(ParsedText("<!DOCTYPE d [" + nested(kMaxXmlDepth - 2) + "]><d/>", kAll).stop(), -1);
  EXPECT_EQ(ParsedText(subset, kAll & ~kXmlStopAfterInternalSubset).stop(), -1);
}

TEST(XmlParserTest, SubsetsDoNotNest)
{
  // A DOCTYPE inside a subset has no subset of its own; the outer one ends at
  // the first "]" that balances.
  ParsedText parsed("<!DOCTYPE a [<!DOCTYPE b [<!ENTITY e \"x\">]> <!ELEMENT a ANY>]><a/>",
                    kAll & ~kXmlStopAfterInternalSubset);
  XmlNode outer = parsed.document().child(0);
  ASSERT_EQ(outer.record()->type, kXmlDoctype);
  ASSERT_GE(outer.childCount(), 1u);
  XmlNode inner = outer.child(0);
  EXPECT_EQ(inner.record()->type, kXmlDoctype);
  EXPECT_EQ(inner.childCount(), 0u);
  EXPECT_STREQ(parsed.document().child(parsed.document().childCount() - 1).name(), "a");
}

// Repeated constructs whose end is missing (a subset's "]", an instruction's
// "?>") are searched for once, not once each, and the parse goes on to the
// end of the text. Read a fixed number of times, the text costs the same page
// entries a page at twice the repetitions (five at both); searched again for
// each construct, twice as many (some 1,000 a page at the smaller, 2,100 at
// the larger).
TEST(XmlParserTest, RepeatedConstructsWithoutAnEndAreSearchedForOnce)
{
  constexpr int kRepetitions[] = {2000, 4000};
  constexpr double kLinearGrowth = 1.25;
  double entriesPerPage[2] = {};
  for (int size = 0; size < 2; ++size) {
    std::string hostile;
    for (int i = 0; i < kRepetitions[size]; ++i)
      hostile += "<!DOCTYPE d [><?p a?";
    SCOPED_TRACE(hostile.size());
    PageEntries text(hostile);
    XmlNodeRecord* document = NewNodeRecord(kXmlDocument);
    document->parent = document;
    const char* end = ParseXmlText(text.text(), document, 4, kAll);
    entriesPerPage[size] = static_cast<double>(text.entries()) / static_cast<double>(text.pages());
    FreeNodeTree(document);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - text.text(), static_cast<long>(hostile.size()));
  }
  EXPECT_LT(entriesPerPage[1], kLinearGrowth * entriesPerPage[0])
      << entriesPerPage[0] << " entries a page at " << kRepetitions[0] << " repetitions, " << entriesPerPage[1]
      << " at " << kRepetitions[1];
}

TEST(XmlParserTest, EveryTruncationStaysInsideTheBuffer)
{
  // Every prefix of a text with every construct, each ending in the middle of
  // something; the sanitizer build checks each read.
  const std::string text =
      "<?xml version=\"1.0\"?><!DOCTYPE d PUBLIC \"p\" 's' [ <!ENTITY % e \"a>b\"> <!ELEMENT x ANY> "
      "<!-- c --> <![INCLUDE[ i ]]> ]><!--note--><d a='1' b=\"&amp;&#65;\" c d = \"2\"><![CDATA[x]]>"
      "<e/>t&lt;<f g=\"h\"/>u</f><?pi x?></d>";
  for (std::uint32_t options : {0u, kAll, kProject, kAll & ~kXmlStopAfterInternalSubset, 0x3fffu}) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
      ParsedText parsed(text.substr(0, n), options);
      EXPECT_NE(parsed.stop(), -1);
    }
  }
}

TEST(XmlParserTest, ParseFile)
{
  xmltest::TempFolder folder;
  XmlParser parser(kAll, 1, 4);
  EXPECT_FALSE(parser.parseFile(nullptr));
  EXPECT_FALSE(parser.parseFile(folder.File("missing.xml").c_str()));
  EXPECT_TRUE(parser.document().isEmpty());

  std::string empty = folder.File("empty.xml");
  ASSERT_TRUE(xmltest::WriteFile(empty, ""));
  EXPECT_FALSE(parser.parseFile(empty.c_str()));

  // A file far longer than one read chunk is read whole.
  std::string big = "<list>";
  for (int i = 0; i < 3000; ++i)
    big += "<item n=\"" + std::to_string(i) + "\"/>";
  big += "</list>";
  std::string path = folder.File("big.xml");
  ASSERT_TRUE(xmltest::WriteFile(path, big));
  ASSERT_TRUE(parser.parseFile(path.c_str()));
  EXPECT_TRUE(parser.document().isDocument());
  XmlNode list = parser.document().child(0);
  ASSERT_EQ(list.childCount(), 3000u);
  EXPECT_STREQ(list.child(2999).attributeAt(0).value(), "2999");

  // The options kept by kXmlKeepCurrentOptions are those set last.
  std::string text = folder.File("text.xml");
  ASSERT_TRUE(xmltest::WriteFile(text, "<a> word </a>"));
  EXPECT_EQ(parser.setOptions(kProject), kAll);
  ASSERT_TRUE(parser.parseFile(text.c_str(), kXmlKeepCurrentOptions));
  EXPECT_STREQ(parser.document().child(0).child(0).value(), " word ");
  ASSERT_TRUE(parser.parseFile(text.c_str(), kAll));
  EXPECT_STREQ(parser.document().child(0).child(0).value(), "word");
  EXPECT_EQ(parser.options(), kAll);
}

TEST(XmlParserTest, ParseFileRefusesWhatItCannotReadWhole)
{
  xmltest::TempFolder folder;
  XmlParser parser(kAll, 1, 4);
  struct Case {
    std::string bytes;
    bool ok;
  } cases[] = {
      // A NUL with text after it would silently end the document there.
      {std::string("<a>x</a>\0<b/>", 13), false},
      {std::string("<a>x</a>\0\0\0", 11), true},
      {"<a>x</a>", true},
  };
  std::string deep;
  for (int i = 0; i <= kMaxXmlDepth; ++i)
    deep += "<a>";
  for (const Case& c : cases) {
    std::string path = folder.File("case.xml");
    ASSERT_TRUE(xmltest::WriteFile(path, c.bytes));
    EXPECT_EQ(parser.parseFile(path.c_str()), c.ok);
    EXPECT_EQ(parser.document().isEmpty(), !c.ok);
  }
  std::string path = folder.File("deep.xml");
  ASSERT_TRUE(xmltest::WriteFile(path, deep));
  EXPECT_FALSE(parser.parseFile(path.c_str()));
  EXPECT_TRUE(parser.document().isEmpty());
}

TEST(XmlParserTest, CreateGivesAnEmptyDocument)
{
  XmlParser parser(kAll, 1, 4);
  parser.create();
  XmlNode document = parser.document();
  EXPECT_TRUE(document.isDocument());
  EXPECT_EQ(document.childCount(), 0u);
  EXPECT_TRUE(document.parent().isEmpty());
  parser.clear();
  EXPECT_TRUE(parser.document().isEmpty());
}

TEST(XmlParserTest, WhitespaceRoutines)
{
  struct Case {
    const char* text;
    const char* trimmed;
    const char* collapsed;
  } cases[] = {{"  a  b \t", "a  b", "a b"}, {"\x01x\x1f", "x", "x"}, {"", "", ""}, {" \n ", "", ""}};
  for (const Case& c : cases) {
    std::string a = c.text, b = c.text;
    char* p = a.data();
    char* q = b.data();
    ASSERT_TRUE(TrimText(&p));
    ASSERT_TRUE(CollapseWhitespace(&q));
    EXPECT_STREQ(p, c.trimmed);
    EXPECT_STREQ(q, c.collapsed);
  }
  EXPECT_FALSE(TrimText(nullptr));
  char* none = nullptr;
  EXPECT_FALSE(CollapseWhitespace(&none));

  char* grown = nullptr;
  ASSERT_TRUE(AppendText(&grown, "ab"));
  ASSERT_TRUE(AppendText(&grown, "cd"));
  EXPECT_STREQ(grown, "abcd");
  std::free(grown);
}
