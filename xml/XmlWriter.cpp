#include "xml/XmlWriter.h"

#include "xml/XmlText.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

namespace vell::ext::xml {

namespace {
// Output collects here and goes to the stream in large writes.
constexpr std::size_t kFlushAt = 1 << 16;

void AppendReference(std::string& out, unsigned char c)
{
  char reference[8];
  int n = std::snprintf(reference, sizeof reference, "&#%u;", c);
  out.append(reference, static_cast<std::size_t>(n));
}

bool IsWhitespace(const char* text)
{
  while (IsXmlSpace(static_cast<unsigned char>(*text)))
    ++text;
  return !*text;
}

bool IsCharacterData(const XmlNodeRecord* record)
{
  return record && record->type == kXmlCharacterData;
}

// Whether the text at `index` starts a run of texts (which the reader sees as
// one) that holds nothing but whitespace.
bool StartsWhitespaceRun(const XmlNodeRecord* parent, std::uint32_t index)
{
  if (index > 0 && IsCharacterData(parent->children[index - 1]))
    return false;
  for (std::uint32_t i = index; i < parent->childCount && IsCharacterData(parent->children[i]); ++i) {
    if (parent->children[i]->value && !IsWhitespace(parent->children[i]->value))
      return false;
  }
  return true;
}

// Appends `text` with the markup characters of character data as entity
// references. A CR is written as a reference too: the reader takes a CR in
// the file for a line end (and the program's files put one before every LF),
// so only a reference brings it back. The reader skips whitespace between
// nodes, so a text of nothing but whitespace (`protect`) keeps its first byte
// as a reference, which tells it from layout.
void AppendCharacterData(std::string& out, const char* text, bool protect)
{
  const char* p = text;
  if (protect && *p)
    AppendReference(out, static_cast<unsigned char>(*p++));
  const char* run = p;
  for (; *p; ++p) {
    const char* reference = *p == '&' ? "&amp;" : *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
    if (!reference && *p != '\r')
      continue;
    out.append(run, static_cast<std::size_t>(p - run));
    if (reference)
      out.append(reference);
    else
      AppendReference(out, '\r');
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(p - run));
}

// Appends an attribute value for double quotes. The project reader trims
// attribute values and collapses the whitespace inside them, which would
// change titles and paths; so every whitespace byte that is not a single
// space between two other bytes is written as a character reference, which
// the reader decodes only after trimming.
void AppendAttributeValue(std::string& out, const char* value)
{
  std::size_t length = std::strlen(value);
  const char* run = value;
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    const char* reference = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : nullptr;
    bool encodeSpace = IsXmlSpace(c) &&
                       (c != ' ' || i == 0 || i + 1 == length || IsXmlSpace(static_cast<unsigned char>(value[i - 1])));
    if (!reference && !encodeSpace)
      continue;
    out.append(run, static_cast<std::size_t>(value + i - run));
    if (reference)
      out.append(reference);
    else
      AppendReference(out, c);
    run = value + i + 1;
  }
  out.append(run, static_cast<std::size_t>(value + length - run));
}

class Writer {
public:
  Writer(std::ostream& stream, XmlIndentBuffer& indent, bool formatted)
      : stream_(stream), indent_(indent), formatted_(formatted)
  {
  }

  // Writes `record`, child `index` of `parent` when it has one.
  void Write(const XmlNodeRecord* record, const XmlNodeRecord* parent = nullptr, std::uint32_t index = 0);

private:
  // Writes the record, or only its start when its children follow; true then.
  bool Start(const XmlNodeRecord* record, const XmlNodeRecord* parent, std::uint32_t index);
  void Finish(const XmlNodeRecord* record);
  void StartTag(const XmlNodeRecord* record);
  void LineEnd()
  {
    if (formatted_)
      out_ += '\n';
  }
  bool Flush();

  std::ostream& stream_;
  XmlIndentBuffer& indent_;
  bool formatted_;
  std::string out_;
};

const char* NameOf(const XmlNodeRecord* record)
{
  return record->name ? record->name : "anonymous";
}

// The quote character still open at the end of `text`, or 0.
char OpenQuoteAtEnd(const char* text)
{
  char quote = 0;
  for (; *text; ++text) {
    if (quote ? *text == quote : (*text == '"' || *text == '\''))
      quote = quote ? '\0' : *text;
  }
  return quote;
}

bool IsDeclaration(const XmlNodeRecord* record)
{
  return record && record->type >= kXmlEntityDeclaration && record->type <= kXmlNotationDeclaration;
}

bool Writer::Flush()
{
  if (!out_.empty() && stream_.good())
    stream_.write(out_.data(), static_cast<std::streamsize>(out_.size()));
  out_.clear();
  return stream_.good();
}

void Writer::StartTag(const XmlNodeRecord* record)
{
  out_ += '<';
  if (record->type == kXmlProcessingInstruction)
    out_ += '?';
  out_ += NameOf(record);
  for (std::uint32_t i = 0; i < record->attributeCount && record->attributes; ++i) {
    const XmlAttributeRecord* attribute = record->attributes[i];
    if (!attribute || !attribute->name)
      continue;
    out_ += ' ';
    out_ += attribute->name;
    if (attribute->value) {
      out_ += "=\"";
      AppendAttributeValue(out_, attribute->value);
      out_ += '"';
    }
  }
}

bool Writer::Start(const XmlNodeRecord* record, const XmlNodeRecord* parent, std::uint32_t index)
{
  out_ += indent_.text();
  switch (record->type) {
  case kXmlElement:
  case kXmlProcessingInstruction: {
    StartTag(record);
    const XmlNodeRecord* only = record->childCount == 1 && record->children ? record->children[0] : nullptr;
    if (record->type == kXmlProcessingInstruction) {
      out_ += "?>";
    } else if (record->childCount == 0) {
      out_ += "/>";
    } else if (only && only->type == kXmlCharacterData) {
      out_ += '>';
      if (only->value)
        AppendCharacterData(out_, only->value, IsWhitespace(only->value));
      out_ += "</";
      out_ += NameOf(record);
      out_ += '>';
    } else {
      out_ += '>';
      LineEnd();
      indent_.push();
      return true;
    }
    break;
  }
  case kXmlCharacterData:
    if (record->value)
      AppendCharacterData(out_, record->value,
                          parent ? StartsWhitespaceRun(parent, index) : IsWhitespace(record->value));
    break;
  case kXmlCData:
  case kXmlComment:
  case kXmlInclude: {
    static constexpr const char* kOpen[] = {"<![CDATA[", "<!--", "", "<![INCLUDE["};
    static constexpr const char* kClose[] = {"]]>", "-->", "", "]]>"};
    int slot = record->type - kXmlCData;
    if (record->value) {
      out_ += kOpen[slot];
      out_ += record->value;
      out_ += kClose[slot];
    }
    break;
  }
  case kXmlDoctype: {
    out_ += "<!DOCTYPE";
    for (std::uint32_t i = 0; i < record->attributeCount && record->attributes; ++i) {
      const XmlAttributeRecord* attribute = record->attributes[i];
      if (!attribute)
        continue;
      if (attribute->name) {
        out_ += ' ';
        out_ += attribute->name;
      } else if (attribute->value) {
        // A literal read between single quotes may hold double ones.
        char quote = std::strchr(attribute->value, '"') ? '\'' : '"';
        out_ += ' ';
        out_ += quote;
        out_ += attribute->value;
        out_ += quote;
      }
    }
    // A DOCTYPE with children is written from them (its declarations only);
    // what is left of its value after a parsed subset is not the subset.
    if (record->childCount > 0 && record->children) {
      out_ += formatted_ ? '\n' : ' ';
      out_ += '[';
      out_ += formatted_ ? '\n' : ' ';
      indent_.push();
      return true;
    }
    if (record->value) {
      out_ += " [";
      out_ += record->value;
      out_ += ']';
    }
    out_ += '>';
    break;
  }
  case kXmlEntityDeclaration:
  case kXmlAttlistDeclaration:
  case kXmlElementDeclaration:
  case kXmlNotationDeclaration: {
    static constexpr const char* kKeyword[] = {"<!ENTITY", "<!ATTLIST", "<!ELEMENT", "<!NOTATION"};
    // A declaration read without a name is written as its bare keyword, which
    // reads back as the same nameless record.
    out_ += kKeyword[record->type - kXmlEntityDeclaration];
    if (record->name) {
      out_ += ' ';
      out_ += record->name;
      if (record->value) {
        out_ += ' ';
        out_ += record->value;
        // A quote left open would carry the reader's search for the end of
        // the declaration on through whatever follows it.
        if (record->type == kXmlEntityDeclaration) {
          if (char quote = OpenQuoteAtEnd(record->value))
            out_ += quote;
        }
      }
    }
    out_ += '>';
    break;
  }
  default:
    break;
  }
  LineEnd();
  return false;
}

void Writer::Finish(const XmlNodeRecord* record)
{
  indent_.pop();
  if (record->type == kXmlDoctype) {
    out_ += "]>";
  } else {
    out_ += indent_.text();
    out_ += "</";
    out_ += NameOf(record);
    out_ += '>';
  }
  LineEnd();
}

void Writer::Write(const XmlNodeRecord* record, const XmlNodeRecord* parent, std::uint32_t index)
{
  if (!record || !stream_.good())
    return;
  // Records whose children are being written, with the next child to write.
  struct Frame {
    const XmlNodeRecord* record;
    std::uint32_t next;
  };
  std::vector<Frame> open;
  if (Start(record, parent, index))
    open.push_back({record, 0});
  while (!open.empty()) {
    if (out_.size() >= kFlushAt && !Flush())
      return;
    Frame& top = open.back();
    const XmlNodeRecord* parent = top.record;
    if (top.next < parent->childCount && parent->children) {
      std::uint32_t at = top.next++;
      const XmlNodeRecord* child = parent->children[at];
      // A DOCTYPE holds only its declarations in the written subset.
      if (!child || (parent->type == kXmlDoctype && !IsDeclaration(child)))
        continue;
      if (Start(child, parent, at))
        open.push_back({child, 0});
      continue;
    }
    Finish(parent);
    open.pop_back();
  }
  Flush();
}
} // namespace

void XmlIndentBuffer::push()
{
  if (indent_)
    text_ += indent_;
  ++depth_;
}

void XmlIndentBuffer::pop()
{
  if (depth_ <= 0)
    return;
  if (indent_ && !text_.empty())
    text_.pop_back();
  --depth_;
}

void WriteNode(std::ostream& stream, XmlIndentBuffer& indent, const XmlNodeRecord* record, bool formatted)
{
  Writer(stream, indent, formatted).Write(record);
}

namespace {
void WriteChildren(std::ostream& stream, XmlIndentBuffer& indent, const XmlNodeRecord* parent, bool formatted)
{
  Writer writer(stream, indent, formatted);
  for (std::uint32_t i = 0; i < parent->childCount && parent->children; ++i)
    writer.Write(parent->children[i], parent, i);
}
} // namespace

std::ostream& operator<<(std::ostream& stream, const XmlNode& node)
{
  if (!stream.good() || node.isEmpty())
    return stream;
  bool formatted = (stream.flags() & ~std::ios_base::skipws) != std::ios_base::fmtflags{};
  XmlIndentBuffer indent(formatted ? '\t' : '\0');
  const XmlNodeRecord* record = node.record();
  if (node.isDocument()) {
    WriteChildren(stream, indent, record, formatted);
  } else {
    WriteNode(stream, indent, record, formatted);
  }
  stream.flush();
  return stream;
}

} // namespace vell::ext::xml
