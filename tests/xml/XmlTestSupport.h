// Fixtures for the XML tests: a text parsed in memory, temporary files, and
// writing a node to a string.
#pragma once

#include "platform/base/FileUtil.h"
#include "tests/TempFolder.h"
#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace xmltest {

using namespace vell::ext::xml;

// A text parsed in place into a document record of its own.
class ParsedText {
public:
  ParsedText(const std::string& text, std::uint32_t options)
      : size_(text.size()), buffer_(static_cast<char*>(std::malloc(text.size() + 1))),
        document_(NewNodeRecord(kXmlDocument))
  {
    std::memcpy(buffer_, text.data(), text.size());
    buffer_[text.size()] = '\0';
    document_->parent = document_;
    end_ = ParseXmlText(buffer_, document_, 4, options);
  }
  ParsedText(const ParsedText&) = delete;
  ParsedText& operator=(const ParsedText&) = delete;
  ~ParsedText()
  {
    FreeNodeTree(document_);
    std::free(buffer_);
  }

  XmlNode document() const { return XmlNode(document_); }
  XmlNode root() const { return document().child(0); }
  // Where the parse stopped, as an offset into the text; -1 when it failed.
  long stop() const { return end_ ? end_ - buffer_ : -1; }
  bool inBuffer(const char* text) const { return text >= buffer_ && text <= buffer_ + size_; }

private:
  std::size_t size_;
  char* buffer_;
  XmlNodeRecord* document_;
  char* end_ = nullptr;
};

inline std::string Write(const XmlNode& node, bool indented = true)
{
  std::ostringstream out;
  if (!indented)
    out.flags(std::ios_base::fmtflags{});
  out << node;
  return out.str();
}

class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("xml") {}
};

// The way a file the user keeps is written: beside it, then renamed over it.
inline bool WriteFile(const std::string& path, const std::string& bytes)
{
  FileReplacer replacer;
  return replacer.Begin(path) == 0 && WriteFully(replacer.Descriptor(), bytes.data(), bytes.size()) == 0 &&
         replacer.Commit() == 0;
}

} // namespace xmltest
