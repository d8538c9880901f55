// Parses arbitrary bytes as XML and checks that writing is stable: a tree
// written compact, read back with the same options and written again gives
// the same text. Reads must stay inside the buffer whatever the input. Every
// node also goes through the accessors the project and template readers use:
// attribute look-up by wildcard pattern and the numeric and boolean readers.
//
// Input: bytes 0 and 1 are the parse options (low byte first), the rest is
// the XML text.
#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

using namespace vell::ext::xml;

namespace {
void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

class Document {
public:
  explicit Document(const char* bytes, std::size_t size)
      : text_(static_cast<char*>(std::malloc(size + 1))), record_(NewNodeRecord(kXmlDocument))
  {
    Check(text_ && record_);
    std::memcpy(text_, bytes, size);
    text_[size] = '\0';
    record_->parent = record_;
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document()
  {
    FreeNodeTree(record_);
    std::free(text_);
  }

  XmlNode Node() const { return XmlNode(record_); }
  bool Parse(std::uint32_t options) { return ParseXmlText(text_, record_, 4, options) != nullptr; }
  std::string Write(bool formatted) const
  {
    std::ostringstream out;
    if (!formatted)
      out.flags(std::ios_base::fmtflags{});
    out << XmlNode(record_);
    return out.str();
  }

private:
  char* text_;
  XmlNodeRecord* record_;
};

// Counts what a walk sees, to run the walker over every parsed shape, and
// reads every node as the readers do.
class Counter : public XmlTreeWalker {
public:
  bool forEach(XmlNode& node) override
  {
    ++seen;
    for (std::uint32_t i = 0; i < node.record()->attributeCount; ++i) {
      const XmlAttribute attribute = node.attributeAt(i);
      sink += static_cast<std::size_t>(attribute.asInt()) + attribute.asBool();
    }
    static const char* const kPatterns[] = {"*", "?", "*a*", "n?me", "path", "sel*ed", "*d", "*.*", "**?*"};
    for (const char* pattern : kPatterns)
      sink += node.findAttribute(pattern).isEmpty() ? 0 : 1;
    // A name used as a pattern finds at least its own attribute.
    if (node.record()->attributeCount > 0) {
      const XmlAttribute first = node.attributeAt(0);
      if (first.record() && first.record()->name && !std::strpbrk(first.record()->name, "*?"))
        Check(!node.findAttribute(first.record()->name).isEmpty());
    }
    return true;
  }
  std::size_t seen = 0;
  std::size_t sink = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2)
    return 0;
  std::uint32_t options = data[0] | (data[1] << 8);
  Document first(reinterpret_cast<const char*>(data + 2), size - 2);
  if (!first.Parse(options))
    return 0;
  Counter counter;
  Check(first.Node().traverse(counter));

  std::string compact = first.Write(false);
  // Indented output differs in layout only; it is written to run the code.
  Check(first.Write(true).size() >= compact.size());

  Document second(compact.data(), compact.size());
  Check(second.Parse(options));
  std::string again = second.Write(false);
  if (again != compact) {
    // An extra end tag inside a parsed subset puts what follows it beside the
    // DOCTYPE; written after it, that is past where a parse that stops after
    // the subset reads. Once dropped, the text stays as it is.
    Check((options & kXmlStopAfterInternalSubset) != 0);
    Document third(again.data(), again.size());
    Check(third.Parse(options));
    Check(third.Write(false) == again);
  }
  return 0;
}
