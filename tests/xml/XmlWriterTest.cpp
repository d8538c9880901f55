/*
 * Checks the text that the XML writer makes of a node tree, against literal strings and by reading
 * it back. Trees are built by hand on an XmlParser after create(), or parsed from a string by
 * ParsedText; Write() then streams a node, indented by default and compact when the stream's
 * format flags are cleared. The round trips write a tree, parse that text and write it again, so
 * writer and parser have to agree on escapes, line ends and which whitespace is mere layout. The
 * tests share no state, since each builds its own trees.
 */
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace vell::ext::xml;
using xmltest::ParsedText;
using xmltest::Write;

namespace {
// Character data is read untrimmed, so blanks at the edges of an element's text count; attribute
// values are still trimmed and collapsed, which the writer has to counter with references.
constexpr std::uint32_t kProject = kXmlAllOptions & ~kXmlTrimCharacterData;

// The node is a handle passed by value: the child lands in the caller's tree, and the returned
// handle can be the parent of the next call.
XmlNode Element(XmlNode parent, const char* name)
{
  XmlNode node = parent.appendChild(kXmlElement);
  node.setName(name);
  return node;
}

// Comments and CDATA sections hold their text as a value just as character data does, so the type
// alone tells them apart.
XmlNode Text(XmlNode parent, const char* text, int type = kXmlCharacterData)
{
  XmlNode node = parent.appendChild(type);
  node.setValue(text);
  return node;
}

std::string ReadFile(const std::string& path)
{
  // Binary mode keeps each CR LF as it is on disk. A file that cannot be opened reads as an empty
  // string, which then fails the caller's comparison.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(XmlWriterTest, IndentedLayout)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode document = parser.document();
  Text(document, "Quillix Gallery Project File Definition", kXmlComment);
  XmlNode declaration = document.appendChild(kXmlProcessingInstruction);
  declaration.setName("xml");
  declaration.appendAttribute("version", "1.0");
  XmlNode root = Element(document, "QuillixGalleryProject");
  XmlNode version = Element(root, "version");
  version.appendAttribute("software_version", "1.8T Build 20");
  Text(version, "1.83");
  XmlNode list = Element(root, "FileList");
  XmlNode file = Element(list, "file");
  file.attribute("selected") = true;
  file.attribute("angle") = 90L;
  file.appendAttribute("path", "/photos/a.jpg");

  // Children stand one tab deeper than their parent, but an element whose only child is text stays
  // on one line, as "version" does. The comment comes before the declaration because nodes are
  // written in tree order.
  EXPECT_EQ(Write(document), "<!--Quillix Gallery Project File Definition-->\n"
                             "<?xml version=\"1.0\"?>\n"
                             "<QuillixGalleryProject>\n"
                             "\t<version software_version=\"1.8T Build 20\">1.83</version>\n"
                             "\t<FileList>\n"
                             "\t\t<file selected=\"true\" angle=\"90\" path=\"/photos/a.jpg\"/>\n"
                             "\t</FileList>\n"
                             "</QuillixGalleryProject>\n");
  // A node other than the document is written as itself, from the left.
  EXPECT_EQ(Write(list), "<FileList>\n\t<file selected=\"true\" angle=\"90\" path=\"/photos/a.jpg\"/>\n</FileList>\n");
  EXPECT_EQ(Write(document, false), "<!--Quillix Gallery Project File Definition--><?xml version=\"1.0\"?>"
                                    "<QuillixGalleryProject><version software_version=\"1.8T Build 20\">1.83</version>"
                                    "<FileList><file selected=\"true\" angle=\"90\" path=\"/photos/a.jpg\"/>"
                                    "</FileList></QuillixGalleryProject>");
}

TEST(XmlWriterTest, ElementForms)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode document = parser.document();
  XmlNode root = Element(document, "root");
  Text(root, "only");
  EXPECT_EQ(Write(root), "<root>only</root>\n");
  Element(root, "next");
  EXPECT_EQ(Write(root), "<root>\n\tonly\n\t<next/>\n</root>\n");

  XmlNode anonymous = document.appendChild(kXmlElement);
  EXPECT_EQ(Write(anonymous), "<anonymous/>\n");
  Text(anonymous, "t");
  EXPECT_EQ(Write(anonymous), "<anonymous>t</anonymous>\n");
  XmlNode attribute = document.appendChild(kXmlElement);
  attribute.appendAttribute("flag", "");
  // An attribute record without a name is left out.
  XmlAttributeRecord* unnamed = attribute.appendAttribute("x", "unnamed").record();
  // The name is released before the pointer is cleared, so it does not leak; left set, the pointer
  // would have the writer read freed memory.
  std::free(unnamed->name);
  unnamed->name = nullptr;
  EXPECT_EQ(Write(attribute), "<anonymous flag=\"\"/>\n");

  // Nothing for an empty node or a stream that failed.
  EXPECT_EQ(Write(XmlNode()), "");
  std::ostringstream failed;
  // The stream is failed before the insertion, and root has content, so an empty result can only
  // come from the stream's state.
  failed.setstate(std::ios_base::badbit);
  failed << root;
  EXPECT_EQ(failed.str(), "");
}

TEST(XmlWriterTest, DoctypeAndDeclarations)
{
  // The first literal holds double quotes and is therefore written back in single quotes, while
  // 's' style literals without them get double ones. "% p" becomes the name "%p", and the comment
  // in the subset does not come back.
  ParsedText parsed("<!DOCTYPE d PUBLIC 'a \"q\" b' \"s\" [ <!ENTITY % p \"v>]w\"><!ELEMENT d ANY><!--x--> ]><d/>",
                    kXmlAllOptions & ~kXmlStopAfterInternalSubset);
  EXPECT_EQ(Write(parsed.document()), "<!DOCTYPE d PUBLIC 'a \"q\" b' \"s\"\n"
                                      "[\n"
                                      "\t<!ENTITY %p \"v>]w\">\n"
                                      "\t<!ELEMENT d ANY>\n"
                                      "]>\n"
                                      "<d/>\n");
  // With only the DOCTYPE option the subset is one text value instead of child declarations, and
  // is written between the brackets as it stands.
  ParsedText text("<!DOCTYPE d [<!ELEMENT d ANY>]><d/>", kXmlKeepDoctype);
  EXPECT_EQ(Write(text.document(), false), "<!DOCTYPE d [<!ELEMENT d ANY>]><d/>");
}

// What the parser makes of malformed declarations and subsets is written so
// that it reads back as the same tree: nameless declarations as their bare
// keyword, a DOCTYPE with children from its declarations alone.
TEST(XmlWriterTest, MalformedDeclarationsAndSubsetsWriteBackAsRead)
{
  constexpr std::uint32_t kParsed = kXmlAllOptions & ~kXmlStopAfterInternalSubset;
  // A null name and an empty one differ: <!ENTITY> has none and gives the bare keyword, while
  // <!ENTITY "x"> has an empty one and leaves a space after the keyword. In the last case the
  // extra end tag moves the entity beside the DOCTYPE, which is left without children and so
  // without brackets.
  struct Case {
    const char* text;
    const char* written;
  } const cases[] = {
      {"<r><!ENTITY></r>", "<r><!ENTITY></r>"},
      {"<r><!ENTITY \"x\"><!NOTATION></r>", "<r><!ENTITY ><!NOTATION></r>"},
      {"<!DOCTYPE d [ <!-- only a comment --> ]><d/>", "<!DOCTYPE d [ ]><d/>"},
      {"<!DOCTYPE d [</x><!ENTITY e 'v'>]><d/>", "<!DOCTYPE d><!ENTITY e 'v'><d/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedText parsed(c.text, kParsed);
    const std::string written = Write(parsed.document(), false);
    EXPECT_EQ(written, c.written);
    ParsedText again(written, kParsed);
    EXPECT_EQ(Write(again.document(), false), written);
  }
}

TEST(XmlWriterTest, SpecialCharactersAreEscaped)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode item = Element(parser.document(), "item");
  // Values are written in double quotes, so only that quote needs escaping and the single one
  // stays.
  item.appendAttribute("title", "Tom & Jerry <3> \"quoted\" 'single'");
  // A space becomes a reference at either edge and after another space: of the two in "two
  // spaces" the first stays plain and the second is &#32;. Tab and line feed are always references
  // here, unlike in character data.
  item.appendAttribute("path", " two  spaces\tand\na break ");
  Text(item, "a < b && c > d \"q\" ]]>\r\n\tline");
  EXPECT_EQ(Write(item, false), "<item title=\"Tom &amp; Jerry &lt;3&gt; &quot;quoted&quot; 'single'\" "
                                "path=\"&#32;two &#32;spaces&#9;and&#10;a break&#32;\">"
                                "a &lt; b &amp;&amp; c &gt; d \"q\" ]]&gt;&#13;\n\tline</item>");
  // A text of whitespace alone keeps its first byte as a reference, and a CR
  // anywhere in it.
  Text(Element(parser.document(), "blank"), "\n\r\n");
  // Whitespace alone would be dropped as layout when read with all options; one leading reference
  // is enough to keep it. Here LF gives &#10;, CR gives &#13; and the last LF stays plain.
  EXPECT_EQ(Write(parser.document().child(1), false), "<blank>&#10;&#13;\n</blank>");
}

TEST(XmlWriterTest, RoundTripOfEveryNodeKindAndCharacter)
{
  // Every node kind the program writes and reads, every markup character, the
  // whitespace the reader would trim or collapse, control bytes and UTF-8.
  const char* kTexts[] = {"plain",
                          "a < b & c > d",
                          "\"double\" and 'single'",
                          "&amp; &#65; already escaped",
                          "  padded  ",
                          "two  spaces\tand\ttabs\r\nlines",
                          "\x01\x1f control",
                          "caf\xc3\xa9 \xe2\x82\xac",
                          "]]> and -- and ?>",
                          " ",
                          "\t\n",
                          "typed\r\nin two lines\r\n",
                          "lone\nLF and lone\rCR",
                          "\r\n",
                          "\n\r\r\n"};
  XmlParser builder(kXmlAllOptions, 1, 4);
  builder.create();
  XmlNode document = builder.document();
  Text(document, "Quillix Gallery Project File Definition", kXmlComment);
  XmlNode declaration = document.appendChild(kXmlProcessingInstruction);
  declaration.setName("xml");
  declaration.appendAttribute("version", "1.0");
  // The value holds the instruction's own end mark, which must not end it when read back.
  declaration.appendAttribute("note", "a \"b\" ?> c");
  XmlNode root = Element(document, "QuillixGalleryProject");
  XmlNode list = Element(root, "FileList");
  // Each text is tested twice, as an attribute value and as character data, because the two are
  // escaped by different rules.
  for (const char* text : kTexts) {
    XmlNode file = Element(list, "file");
    file.appendAttribute("title", text);
    Text(Element(root, "param"), text);
  }
  // CDATA has no escapes, so the text comes close to the end mark "]]>" without containing it.
  Text(Element(root, "data"), "x < y & z ]] >", kXmlCData);
  Text(root, "a remark", kXmlComment);
  Element(root, "empty");

  // Kept as the program keeps its text files, with CR LF line ends.
  auto withCrLf = [](const std::string& text) {
    // Only line ends written as plain LF are widened: a CR belonging to a text is already &#13; by
    // now, so the reader can tell the two apart.
    std::string lines;
    for (char c : text)
      lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
  };
  xmltest::TempFolder folder;
  std::string path = folder.File("project.qxgal");
  std::string written = Write(document);
  ASSERT_TRUE(xmltest::WriteFile(path, withCrLf(written + "\n\n")));

  XmlParser reader(kXmlAllOptions, 1, 4);
  // This has to precede parseFile, which is given no options of its own below.
  reader.setOptions(kProject);
  ASSERT_TRUE(reader.parseFile(path.c_str()));
  // The comment and the declaration are children 0 and 1. The indentation and the blank lines at
  // the end must yield no nodes, or the indexes used from here on would shift.
  XmlNode read = reader.document().child(2);
  ASSERT_STREQ(read.name(), "QuillixGalleryProject");
  XmlNode readList = read.child(0);
  std::size_t count = std::size(kTexts);
  ASSERT_EQ(readList.childCount(), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(readList.child(i).findAttribute("title").value(), kTexts[i]) << i;
    // FileList is child 0 of the root, so the param for text i is child 1 + i, and "data" follows
    // them at 1 + count.
    EXPECT_STREQ(read.child(1 + i).child(0).value(), kTexts[i]) << i;
  }
  EXPECT_STREQ(reader.document().child(1).attributeAt(1).value(), "a \"b\" ?> c");
  EXPECT_STREQ(read.child(1 + count).child(0).value(), "x < y & z ]] >");
  EXPECT_EQ(Write(reader.document()), written);
  EXPECT_EQ(ReadFile(path), withCrLf(written + "\n\n"));
}

TEST(XmlWriterTest, CompactRoundTripKeepsMixedContent)
{
  // The &#32; between two tags is a text of its own; written as a plain blank it could be lost as
  // layout on the second read.
  const std::string text = "<p>one <b>two</b> three<br/>&#32;<i x=\"&lt;\"/>\t<!--c-->x</p>";
  ParsedText first(text, 0x00ff);
  std::string written = Write(first.document(), false);
  ParsedText second(written, 0x00ff);
  EXPECT_EQ(Write(second.document(), false), written);
  // Equal child counts show that no text between the tags was dropped or merged on the way.
  EXPECT_EQ(second.root().childCount(), first.root().childCount());
}

TEST(XmlWriterTest, DeepTreesAreWrittenWithoutRecursion)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode node = parser.document();
  // A writer that called itself for each level would need 100000 nested calls and could exhaust
  // the stack.
  const int depth = 100000;
  for (int i = 0; i < depth; ++i)
    node = Element(node, "d");
  std::string written = Write(parser.document(), false);
  // All but the innermost element have a start and an end tag, and the innermost is an empty tag:
  // 3 * 99999 + 4 + 4 * 99999 = 699997 bytes.
  EXPECT_EQ(written.size(), std::string("<d>").size() * (depth - 1) + std::string("<d/>").size() +
                                std::string("</d>").size() * (depth - 1));
}
