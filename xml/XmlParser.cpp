#include "xml/XmlParser.h"

#include "platform/base/FileUtil.h"
#include "platform/base/ReadOpen.h"
#include "xml/XmlText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::ext::xml {

namespace {
char* SkipSpace(char* p)
{
  while (IsXmlSpace(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

char* SkipName(char* p)
{
  while (IsXmlNameChar(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

// The first `c` at or after `p`, or the terminating NUL.
char* FindChar(char* p, char c)
{
  char* found = std::strchr(p, c);
  return found ? found : p + std::strlen(p);
}

// The first `text` at or after `p`, or the terminating NUL.
char* FindText(char* p, const char* text)
{
  char* found = std::strstr(p, text);
  return found ? found : p + std::strlen(p);
}

bool StartsWith(const char* p, const char* text)
{
  return std::strncmp(p, text, std::strlen(text)) == 0;
}

// The first ">" outside a quoted section (either quote, closed by the same);
// when a quote never closes, the first ">" at all, as the writer puts one
// after every declaration it writes.
char* FindCloseOutsideQuotes(char* p)
{
  char quote = 0;
  for (char* q = p; *q; ++q) {
    if (quote) {
      if (*q == quote)
        quote = 0;
    } else if (*q == '"' || *q == '\'') {
      quote = *q;
    } else if (*q == '>') {
      return q;
    }
  }
  return FindChar(p, '>');
}

// The "]" that ends a DOCTYPE internal subset starting at `subset`, or null
// when the brackets never balance. Nested brackets are counted; comments and
// declarations are stepped over whole, so a bracket inside an entity value
// does not count. With `parsed`, entity declarations end as the parser reads
// them, at the first ">" outside quotes. A subset kept as text ends every
// declaration at its first ">": a quote it leaves open could otherwise be
// closed by whatever the writer puts after the subset, and the text would not
// read back as it was.
char* FindSubsetEnd(char* subset, bool parsed)
{
  int nesting = 1;
  char* p = subset;
  while (*p) {
    if (StartsWith(p, "<!--")) {
      p = FindText(p + 4, "-->");
      if (*p)
        p += 3;
      continue;
    }
    if (p[0] == '<' && p[1] == '!' && IsXmlNameChar(static_cast<unsigned char>(p[2])) &&
        !StartsWith(p + 2, "DOCTYPE")) {
      char* keyword = p + 2;
      char* keywordEnd = SkipName(keyword);
      std::size_t length = static_cast<std::size_t>(keywordEnd - keyword);
      bool plain = (length == 7 && (StartsWith(keyword, "ATTLIST") || StartsWith(keyword, "ELEMENT"))) ||
                   (length == 8 && StartsWith(keyword, "NOTATION"));
      p = plain || !parsed ? FindChar(keywordEnd, '>') : FindCloseOutsideQuotes(keywordEnd);
      if (*p)
        ++p;
      continue;
    }
    if (*p == '[') {
      ++nesting;
    } else if (*p == ']' && --nesting == 0) {
      return p;
    }
    ++p;
  }
  return nullptr;
}

// Ends the text at `end` when the text has not ended there already; returns
// the position after it.
char* Terminate(char* end)
{
  if (!*end)
    return end;
  *end = '\0';
  return end + 1;
}

// One run of ParseXmlText over a text, below one node. The internal subset
// of a DOCTYPE is parsed by a nested run.
class TextParser {
public:
  // `inSubset`: the run reads a DOCTYPE internal subset.
  TextParser(XmlNodeRecord* node, int depth, int growBy, std::uint32_t options, bool inSubset)
      : start_(node), current_(node), depth_(depth), growBy_(growBy), options_(options), inSubset_(inSubset)
  {
  }

  // Where the parse stopped, or null when it failed.
  char* Run(char* text);
  // An end tag closed the node the run started from.
  bool ClimbedOut() const { return climbedOut_; }

private:
  // How a construct hands over to what follows it.
  struct Next {
    char* at;
    // Content follows, so text there becomes character data; otherwise the
    // bytes up to the next "<" are skipped.
    bool content;
  };

  bool Option(std::uint32_t bit) const { return (options_ & bit) != 0; }
  void Trim(char** text, std::uint32_t bit) const;

  // Appends a record of `type` and makes it current; null when the depth
  // limit or memory fails, which ends the parse.
  XmlNodeRecord* Open(int type);
  // The current node becomes its parent.
  void Close();
  XmlNodeRecord* AddLeaf(int type, char* value);

  // Reads content from `p`; returns the position just after the "<" that
  // starts the next markup, or null at the end of the text (or on failure).
  char* Content(char* p);
  char* SkipToMarkup(char* p);
  Next Markup(char* p);
  Next Element(char* p);
  Next ProcessingInstruction(char* p);
  Next Bang(char* p);
  Next Section(char* p, const char* close, int type, bool keep, std::uint32_t trimBit);
  Next Doctype(char* p);
  Next Declaration(char* p);
  // Reads the attribute list of the current element, or of the current
  // processing instruction when `instructionEnd` is set: the position after
  // its closing "?", which is NUL now and bounds every scan inside it.
  Next Attributes(char* p, char* instructionEnd);
  // Goes on after an attribute list that ended at `p`, whose byte was `c`.
  Next EndOfTag(char* p, char c, char* instructionEnd);

  XmlNodeRecord* start_;
  XmlNodeRecord* current_;
  int depth_;
  int growBy_;
  std::uint32_t options_;
  bool inSubset_;
  char* end_ = nullptr;
  bool failed_ = false;
  bool stopped_ = false;
  bool climbedOut_ = false;
  // Searches that found nothing up to the end of the text, which nothing
  // after them can find either; remembering them keeps hostile repetitions
  // of a construct from making the parse quadratic.
  bool noInstructionEnd_ = false;
  bool noSubsetEnd_ = false;
};

void TextParser::Trim(char** text, std::uint32_t bit) const
{
  if (!Option(bit))
    return;
  if (Option(kXmlCollapseWhitespace))
    CollapseWhitespace(text);
  else
    TrimText(text);
}

XmlNodeRecord* TextParser::Open(int type)
{
  if (depth_ >= kMaxXmlDepth) {
    failed_ = true;
    return nullptr;
  }
  XmlNodeRecord* record = AppendChildRecord(current_, growBy_, type);
  if (!record) {
    failed_ = true;
    return nullptr;
  }
  current_ = record;
  ++depth_;
  return record;
}

void TextParser::Close()
{
  // Any open record may be closed, also from inside a DOCTYPE's subset: an
  // extra end tag there climbs out of it. Only the top of the tree (its own
  // parent) stays where it is.
  if (current_->parent != current_) {
    climbedOut_ = climbedOut_ || current_ == start_;
    current_ = current_->parent;
    if (depth_ > 0)
      --depth_;
  }
}

XmlNodeRecord* TextParser::AddLeaf(int type, char* value)
{
  XmlNodeRecord* record = Open(type);
  if (record) {
    record->value = value;
    Close();
  }
  return record;
}

char* TextParser::Run(char* text)
{
  end_ = text;
  char* markup = Content(text);
  while (markup && !failed_) {
    Next next = Markup(markup);
    if (failed_ || stopped_)
      break;
    markup = next.content ? Content(next.at) : SkipToMarkup(next.at);
  }
  return failed_ ? nullptr : end_;
}

char* TextParser::SkipToMarkup(char* p)
{
  char* lt = FindChar(p, '<');
  if (!*lt) {
    end_ = lt;
    return nullptr;
  }
  return lt + 1;
}

char* TextParser::Content(char* p)
{
  char* start = p;
  p = SkipSpace(p);
  if (*p == '<')
    return p + 1;
  if (!*p) {
    end_ = p;
    return nullptr;
  }
  char* lt = FindChar(p, '<');
  char* after = Terminate(lt);
  // Decoding comes before trimming, so that a reference to whitespace counts
  // as whitespace: the writer leaves the whitespace of texts as it is.
  DecodeCharacterReferences(start);
  Trim(&start, kXmlTrimCharacterData);
  if (*start && !AddLeaf(kXmlCharacterData, start))
    return nullptr;
  if (after == lt) {
    end_ = lt;
    return nullptr;
  }
  return after;
}

TextParser::Next TextParser::Markup(char* p)
{
  unsigned char c = static_cast<unsigned char>(*p);
  if (c == '?')
    return ProcessingInstruction(p + 1);
  if (c == '!')
    return Bang(p + 1);
  if (c == '/') {
    // End tags close whatever is open, whatever name they carry.
    char* gt = FindChar(p, '>');
    Close();
    return {*gt ? gt + 1 : gt, true};
  }
  if (IsXmlNameChar(c))
    return Element(p);
  return {p, false};
}

TextParser::Next TextParser::Element(char* p)
{
  XmlNodeRecord* element = Open(kXmlElement);
  if (!element)
    return {p, false};
  element->name = p;
  char* nameEnd = SkipName(p);
  char c = *nameEnd;
  Terminate(nameEnd);
  if (c == '/') {
    char* gt = FindChar(nameEnd + 1, '>');
    Close();
    return {*gt ? gt + 1 : gt, true};
  }
  if (IsXmlSpace(static_cast<unsigned char>(c)))
    return Attributes(nameEnd + 1, nullptr);
  return {c ? nameEnd + 1 : nameEnd, true};
}

TextParser::Next TextParser::ProcessingInstruction(char* p)
{
  if (!Option(kXmlKeepProcessingInstructions) || !IsXmlNameChar(static_cast<unsigned char>(*p))) {
    char* gt = FindChar(p, '>');
    return {*gt ? gt + 1 : gt, true};
  }
  // The instruction ends at its "?>"; a "?" alone ends it only when no "?>"
  // follows at all. Ending it there with a NUL bounds every scan inside it.
  char* mark = noInstructionEnd_ ? nullptr : std::strstr(p, "?>");
  if (!mark) {
    noInstructionEnd_ = true;
    mark = FindChar(p, '?');
  }
  char* after = Terminate(mark);
  XmlNodeRecord* instruction = Open(kXmlProcessingInstruction);
  if (!instruction)
    return {p, false};
  instruction->name = p;
  char* nameEnd = SkipName(p);
  char c = *nameEnd;
  Terminate(nameEnd);
  if (IsXmlSpace(static_cast<unsigned char>(c)))
    return Attributes(nameEnd + 1, after);
  return EndOfTag(nameEnd, c, after);
}

TextParser::Next TextParser::Attributes(char* p, char* instructionEnd)
{
  XmlNodeRecord* owner = current_;
  for (;;) {
    p = SkipSpace(p);
    if (!IsXmlNameChar(static_cast<unsigned char>(*p)))
      return EndOfTag(p, *p, instructionEnd);
    XmlAttributeRecord* attribute = AppendAttributeRecord(owner, growBy_);
    if (!attribute) {
      failed_ = true;
      return {p, false};
    }
    attribute->name = p;
    char* nameEnd = SkipName(p);
    char* q = SkipSpace(nameEnd);
    if (*q == '=')
      q = SkipSpace(q + 1);
    char c = *q;
    // Ending the name may overwrite `c` itself when nothing came between.
    Terminate(nameEnd);
    if (c != '"' && c != '\'') {
      if (q == nameEnd)
        return EndOfTag(q, c, instructionEnd);
      p = q;
      continue;
    }
    char* value = q + 1;
    char* close = FindChar(value, c);
    p = Terminate(close);
    attribute->value = value;
    // Trimming comes before decoding here, so whitespace the writer wrote as
    // a reference survives the reader's trimming.
    Trim(&attribute->value, kXmlTrimAttributeValues);
    DecodeCharacterReferences(attribute->value);
    if (p == close)
      return EndOfTag(p, '\0', instructionEnd);
    if (!instructionEnd && (*p == '/' || *p == '>'))
      return EndOfTag(p, *p, nullptr);
  }
}

TextParser::Next TextParser::EndOfTag(char* p, char c, char* instructionEnd)
{
  if (instructionEnd) {
    // A processing instruction goes on to its end whatever it holds.
    Close();
    p = SkipSpace(instructionEnd);
    return {*p == '>' ? p + 1 : p, true};
  }
  if (c == '>')
    return {p + 1, true};
  if (c == '/') {
    Close();
    p = SkipSpace(p + 1);
    return {*p == '>' ? p + 1 : p, true};
  }
  if (!c)
    return {p, true};
  char* gt = FindChar(p + 1, '>');
  return {*gt ? gt + 1 : gt, true};
}

TextParser::Next TextParser::Bang(char* p)
{
  if (StartsWith(p, "--"))
    return Section(p + 2, "-->", kXmlComment, Option(kXmlKeepComments), kXmlTrimComments);
  if (StartsWith(p, "[CDATA["))
    return Section(p + 7, "]]>", kXmlCData, Option(kXmlKeepCData), kXmlTrimCDataAndInclude);
  if (StartsWith(p, "[INCLUDE["))
    return Section(p + 9, "]]>", kXmlInclude, Option(kXmlKeepDoctype), kXmlTrimCDataAndInclude);
  if (StartsWith(p, "DOCTYPE"))
    return Doctype(p + 7);
  if (IsXmlNameChar(static_cast<unsigned char>(*p)))
    return Declaration(p);
  return {p, false};
}

TextParser::Next TextParser::Section(char* p, const char* close, int type, bool keep, std::uint32_t trimBit)
{
  char* end = FindText(p, close);
  char* after = *end ? end + std::strlen(close) : end;
  if (keep) {
    Terminate(end);
    XmlNodeRecord* record = AddLeaf(type, p);
    if (!record)
      return {p, false};
    Trim(&record->value, trimBit);
  }
  return {after, true};
}

TextParser::Next TextParser::Doctype(char* p)
{
  bool keep = Option(kXmlKeepDoctype);
  XmlNodeRecord* doctype = nullptr;
  if (keep && !(doctype = Open(kXmlDoctype)))
    return {p, false};
  auto addAttribute = [&](char* name, char* value) {
    if (!doctype)
      return true;
    XmlAttributeRecord* attribute = AppendAttributeRecord(doctype, 1);
    if (!attribute) {
      failed_ = true;
      return false;
    }
    attribute->name = name;
    attribute->value = value;
    return true;
  };

  // The type name, then words and quoted literals; `c` is the byte at `p`,
  // which ending the previous word may have overwritten.
  p = SkipSpace(p);
  char* name = p;
  p = SkipName(p);
  char c = *p;
  Terminate(p);
  if (!addAttribute(name, name))
    return {p, false};
  for (;;) {
    if (IsXmlSpace(static_cast<unsigned char>(c))) {
      p = SkipSpace(p + 1);
      c = *p;
    } else if (IsXmlNameChar(static_cast<unsigned char>(c))) {
      char* word = p;
      p = SkipName(p);
      c = *p;
      Terminate(p);
      if (!addAttribute(word, word))
        return {p, false};
    } else if (c == '"' || c == '\'') {
      char* literal = p + 1;
      char* close = FindChar(literal, c);
      p = Terminate(close);
      c = p == close ? '\0' : *p;
      if (!addAttribute(nullptr, literal))
        return {p, false};
    } else {
      break;
    }
  }

  // A subset whose brackets never balance is left out, and the parse goes on
  // at the next ">". After one such, no later subset is searched for: the
  // search would run to the end of the text again. A DOCTYPE inside a subset
  // gets none either, so that subsets cannot nest.
  char* close = nullptr;
  if (c == '[' && !inSubset_ && !noSubsetEnd_) {
    close = FindSubsetEnd(p + 1, doctype && Option(kXmlParseInternalSubset));
    noSubsetEnd_ = !close;
  }
  if (close) {
    char* subset = p + 1;
    p = Terminate(close);
    if (doctype) {
      doctype->value = subset;
      if (Option(kXmlParseInternalSubset)) {
        const std::size_t length = static_cast<std::size_t>(close - subset);
        TextParser nested(doctype, depth_, growBy_, options_, true);
        if (!nested.Run(subset)) {
          failed_ = true;
          return {p, false};
        }
        // The declarations are the subset now, and the value keeps what the
        // NUL bytes of their parse left of the text. A DOCTYPE with children
        // is written from them; one without, from its value, so a value whose
        // records went elsewhere (cut short, or climbed out of the DOCTYPE)
        // is dropped rather than written back to be read a second time.
        if (doctype->childCount == 0 && (std::strlen(subset) != length || nested.ClimbedOut()))
          doctype->value = nullptr;
      }
      if (Option(kXmlStopAfterInternalSubset)) {
        end_ = p;
        stopped_ = true;
        return {p, false};
      }
      if (!Option(kXmlParseInternalSubset))
        Trim(&doctype->value, kXmlTrimInternalSubset);
    }
  }
  if (doctype)
    Close();
  if (c == '>')
    return {p + 1, true};
  if (!c)
    return {p, true};
  // Past every byte the declaration overwrote, on to its ">".
  char* gt = FindChar(close ? p : p + 1, '>');
  return {*gt ? gt + 1 : gt, true};
}

TextParser::Next TextParser::Declaration(char* p)
{
  char* keyword = p;
  p = SkipName(p);
  char c = *p;
  Terminate(p);
  int type = kXmlEntityDeclaration;
  if (std::strcmp(keyword, "ATTLIST") == 0)
    type = kXmlAttlistDeclaration;
  else if (std::strcmp(keyword, "ELEMENT") == 0)
    type = kXmlElementDeclaration;
  else if (std::strcmp(keyword, "NOTATION") == 0)
    type = kXmlNotationDeclaration;
  XmlNodeRecord* declaration = Open(type);
  if (!declaration)
    return {p, false};
  auto giveUp = [&](char* at, char at_c) -> Next {
    // Missing whitespace: the declaration keeps what it has.
    Close();
    if (at_c == '>')
      return {at + 1, true};
    if (!at_c)
      return {at, true};
    char* gt = FindChar(at + 1, '>');
    return {*gt ? gt + 1 : gt, true};
  };
  if (!IsXmlSpace(static_cast<unsigned char>(c)))
    return giveUp(p, c);

  // The declared name. "%" directly before it stays part of it; "%", space
  // and a name are joined into "%name" by moving the "%" up to the name.
  p = SkipSpace(p + 1);
  char* name = p;
  char* nameEnd;
  if (*p == '%' && IsXmlNameChar(static_cast<unsigned char>(p[1]))) {
    nameEnd = SkipName(p + 1);
  } else if (*p == '%' && IsXmlNameChar(static_cast<unsigned char>(*SkipSpace(p + 1))) && SkipSpace(p + 1) > p + 1) {
    char* word = SkipSpace(p + 1);
    word[-1] = '%';
    name = word - 1;
    nameEnd = SkipName(word);
  } else {
    nameEnd = SkipName(p);
    if (*p == '%')
      nameEnd = p + 1;
  }
  c = *nameEnd;
  Terminate(nameEnd);
  // The run of name characters, however short: an empty one too.
  declaration->name = name;
  if (!IsXmlSpace(static_cast<unsigned char>(c)))
    return giveUp(nameEnd, c);

  p = SkipSpace(nameEnd + 1);
  char* end = type == kXmlEntityDeclaration ? FindCloseOutsideQuotes(p) : FindChar(p, '>');
  char* after = Terminate(end);
  declaration->value = p;
  Trim(&declaration->value, kXmlTrimDeclarations);
  Close();
  return {after, true};
}
} // namespace

char* ParseXmlText(char* text, XmlNodeRecord* node, int growBy, std::uint32_t options)
{
  if (!text || !node)
    return text;
  // Once for the whole text, before any reference is decoded: a CR written
  // as a reference is a CR of the text, not a line end of the file.
  NormalizeLineEnds(text);
  TextParser parser(node, 0, growBy, options & 0xffff, false);
  return parser.Run(text);
}

bool LoadTextFile(const char* path, char** text, std::size_t* size, std::size_t chunkSize)
{
  if (text)
    *text = nullptr;
  if (!path || !text || !size)
    return false;
  *size = 0;
  int fd = OpenFileForReading(path);
  if (fd < 0)
    return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  // Read the whole file whatever it holds: the size is only a first guess,
  // for a file that changes as it is read.
  std::size_t step = chunkSize > 1 ? chunkSize : 4096;
  std::size_t capacity = step;
  if (st.st_size > 0 && static_cast<std::size_t>(st.st_size) < kMaxXmlFileSize)
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  char* buffer = static_cast<char*>(std::malloc(capacity + 1));
  std::size_t used = 0;
  bool ok = buffer != nullptr;
  while (ok) {
    if (used == capacity) {
      std::size_t grown = capacity + std::max(capacity / 2, step);
      char* moved = grown <= kMaxXmlFileSize + 1 ? static_cast<char*>(std::realloc(buffer, grown + 1)) : nullptr;
      if (!moved) {
        ok = false;
        break;
      }
      buffer = moved;
      capacity = grown;
    }
    std::size_t got = 0;
    int error = ReadFully(fd, buffer + used, capacity - used, &got);
    used += got;
    if (error) {
      ok = false;
    } else if (used < capacity) {
      break;
    }
  }
  ::close(fd);
  if (!ok || used == 0 || used > kMaxXmlFileSize) {
    std::free(buffer);
    return false;
  }
  buffer[used] = '\0';
  *text = buffer;
  *size = used;
  return true;
}

XmlParser::XmlParser(std::uint32_t options, int ownsTree, int growBy)
    : growBy_(growBy), ownsTree_(ownsTree), options_(options)
{
}

XmlParser::~XmlParser()
{
  if (ownsTree_)
    FreeNodeTree(document_);
  std::free(buffer_);
}

std::uint32_t XmlParser::setOptions(std::uint32_t options)
{
  std::uint32_t previous = options_;
  options_ = options;
  return previous;
}

bool XmlParser::parseFile(const char* path, std::uint32_t options)
{
  if (!path)
    return false;
  clear();
  if (options != kXmlKeepCurrentOptions)
    options_ = options;
  std::size_t size = 0;
  if (!LoadTextFile(path, &buffer_, &size))
    return false;
  // A NUL byte with more text after it: the file is not text, and parsing
  // would end at the NUL without a word. Trailing NUL padding is harmless.
  const char* nul = static_cast<const char*>(std::memchr(buffer_, '\0', size));
  if (nul) {
    for (const char* p = nul; p < buffer_ + size; ++p) {
      if (*p) {
        clear();
        return false;
      }
    }
  }
  document_ = NewNodeRecord(kXmlDocument);
  if (!document_) {
    clear();
    return false;
  }
  document_->parent = document_;
  parseEnd_ = ParseXmlText(buffer_, document_, growBy_, options_);
  if (!parseEnd_) {
    clear();
    return false;
  }
  return true;
}

void XmlParser::create()
{
  clear();
  document_ = NewNodeRecord(kXmlDocument);
  if (document_)
    document_->parent = document_;
}

void XmlParser::clear()
{
  FreeNodeTree(document_);
  document_ = nullptr;
  std::free(buffer_);
  buffer_ = nullptr;
  parseEnd_ = nullptr;
}

} // namespace vell::ext::xml
