// Reads XML text into a tree of records (XmlRecords.h). The parser works in
// place: it ends names and texts by writing NUL bytes into the text, and the
// records point straight into it. It is forgiving: it builds what it
// recognises and skips the rest, and reports only what it cannot survive
// (nesting deeper than kMaxXmlDepth, memory running out).
//
// Texts are UTF-8. Line ends are read as XML reads them: every CR LF, and
// every CR alone, becomes one LF (see NormalizeLineEnds for the CRs of older
// files). Character data and attribute values have their character
// references decoded (XmlText.h); nothing else does.
#pragma once

#include "xml/XmlNode.h"
#include "xml/XmlRecords.h"

#include <cstddef>
#include <cstdint>

namespace vell::ext::xml {

// Parse options: only the low 16 bits reach the parser; 0x1 and 0x20 do
// nothing. Callers pass 0xffff; the gallery project reader clears
// kXmlTrimCharacterData so that its texts keep their whitespace.
enum XmlParseOption : std::uint32_t {
  kXmlKeepProcessingInstructions = 0x2,
  // DOCTYPE becomes a record with its words as attributes; INCLUDE sections too.
  kXmlKeepDoctype = 0x4,
  kXmlKeepComments = 0x8,
  kXmlKeepCData = 0x10,
  kXmlTrimCharacterData = 0x40,
  kXmlTrimAttributeValues = 0x80,
  kXmlTrimCDataAndInclude = 0x100,
  kXmlTrimDeclarations = 0x200,
  // The DOCTYPE internal subset, when it is kept as text.
  kXmlTrimInternalSubset = 0x400,
  kXmlTrimComments = 0x800,
  // Every trim above collapses inner whitespace runs to one space as well.
  kXmlCollapseWhitespace = 0x1000,
  // The internal subset is parsed into declarations under the DOCTYPE record.
  kXmlParseInternalSubset = 0x2000,
  // Parsing ends right after the DOCTYPE internal subset.
  kXmlStopAfterInternalSubset = 0x4000,
  kXmlAllOptions = 0xffff,
  // For XmlParser::parseFile: keep the parser's current options.
  kXmlKeepCurrentOptions = 0x80000000,
};

// Deepest a record may sit below the node a parse starts from. Deeper input
// is refused, so that no walk over a parsed tree can exhaust the stack.
constexpr int kMaxXmlDepth = 1000;
// Largest file LoadTextFile reads.
constexpr std::size_t kMaxXmlFileSize = std::size_t{256} << 20;

// Parses the writable, NUL-terminated `text` into children of `node`, growing
// arrays by `growBy` slots, and returns where it stopped: the terminating NUL,
// or just after the DOCTYPE internal subset under kXmlStopAfterInternalSubset.
// Returns `text` unchanged when it or `node` is null, and null when the input
// nests deeper than kMaxXmlDepth or memory runs out; the records made until
// then stay in the tree.
char* ParseXmlText(char* text, XmlNodeRecord* node, int growBy, std::uint32_t options);

// Reads the whole file into a malloc'ed, NUL-terminated text; `*size` is its
// length in bytes. `chunkSize` is the read granularity. False, with a null
// text, when the file cannot be opened or read, is empty, or is larger than
// kMaxXmlFileSize.
bool LoadTextFile(const char* path, char** text, std::size_t* size, std::size_t chunkSize = 4096);

class XmlParser {
public:
  XmlParser(std::uint32_t options, int ownsTree, int growBy);
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;
  // Frees the tree when the parser owns it, and the text buffer.
  virtual ~XmlParser();

  std::uint32_t options() const { return options_; }
  // Returns the previous options.
  std::uint32_t setOptions(std::uint32_t options);

  // Replaces the tree by the file's. False, leaving the parser empty, when
  // the file cannot be read, is empty, holds a NUL byte before its end (it is
  // not text, and the parser would silently lose what follows), or nests
  // deeper than kMaxXmlDepth. `options` kXmlKeepCurrentOptions keeps the
  // current options.
  bool parseFile(const char* path, std::uint32_t options = kXmlKeepCurrentOptions);
  // An empty node when there is no document.
  XmlNode document() const { return XmlNode(document_); }
  // Starts an empty document to build for writing.
  void create();
  // Frees the tree, owned or not, and the text buffer.
  void clear();

private:
  XmlNodeRecord* document_ = nullptr;
  int growBy_;
  int ownsTree_;
  char* buffer_ = nullptr;
  char* parseEnd_ = nullptr;
  std::uint32_t options_;
};

} // namespace vell::ext::xml
