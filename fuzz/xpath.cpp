// Runs an XPath expression from the fuzz input through the four queries,
// from the document and from its first element below the root. Errors must
// come out as a thrown BString and nothing else; the tree must be the same
// after every query, also one that throws; node results must be records of
// the tree (never the attribute nodes a query makes and frees), in document
// order, each once.
//
// Input: an XML document, a NUL byte, then the expression up to the next NUL
// byte. Without a NUL byte the whole input is the expression, run over a
// small fixed project.
#include "xml/XPathNode.h"
#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vell::ext::xml;

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

const char kProject[] = "<?xml version=\"1.0\"?><!--project--><project version=\"2\"><name>Trip</name>"
                        "<files count=\"3\"><file n=\"1\" path=\"a.jpg\" selected=\"true\"><caption>Lake</caption>"
                        "<size>12</size></file><file n=\"2\" path=\"b.jpg\"><caption>Hill &amp; dale</caption>"
                        "<size>7.5</size></file><file n=\"3\"><?note later?><![CDATA[raw <text>]]></file></files>"
                        "<x:y z=\"w\"><file n=\"4\"/></x:y></project>";

// A predicate's paths are evaluated once per candidate, and paths inside
// them again per candidate of theirs: the cost is the size of the tree to the
// power of the nesting. Deeper inputs only burn time.
constexpr int kMaxBrackets = 2;
constexpr std::size_t kMaxLength = 512;
constexpr std::size_t kMaxDocument = 1024;

int BracketNesting(const std::string& text)
{
  int depth = 0;
  int deepest = 0;
  for (char c : text) {
    if (c == '[')
      deepest = std::max(deepest, ++depth);
    else if (c == ']')
      --depth;
  }
  return deepest;
}

class Project {
public:
  explicit Project(const std::string& text)
      : text_(static_cast<char*>(std::malloc(text.size() + 1))), document_(NewNodeRecord(kXmlDocument))
  {
    Check(text_ && document_);
    std::memcpy(text_, text.c_str(), text.size() + 1);
    document_->parent = document_;
    parsed_ = ParseXmlText(text_, document_, 4, kXmlAllOptions) != nullptr;
    // Every record in document order.
    std::vector<const XmlNodeRecord*> open{document_};
    while (!open.empty()) {
      const XmlNodeRecord* record = open.back();
      open.pop_back();
      rank_.emplace(record, static_cast<int>(rank_.size()));
      for (std::uint32_t i = record->childCount; i > 0; --i)
        open.push_back(record->children[i - 1]);
    }
  }
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;
  ~Project()
  {
    FreeNodeTree(document_);
    std::free(text_);
  }

  bool parsed() const { return parsed_; }
  XPathNode document() const { return XPathNode(document_); }
  // The first element below the first element (the files element of the
  // fixed project), else the document.
  XPathNode inner() const
  {
    const XmlNodeRecord* root = FirstElement(document_);
    const XmlNodeRecord* below = root ? FirstElement(root) : nullptr;
    return XPathNode(const_cast<XmlNodeRecord*>(below ? below : document_));
  }

  std::string write() const
  {
    std::ostringstream out;
    out.flags(std::ios_base::fmtflags{});
    out << XmlNode(document_);
    return out.str();
  }

  void checkOrder(const NodeSet& nodes) const
  {
    int last = -1;
    for (int i = 0; i < nodes.size(); ++i) {
      auto found = rank_.find(nodes[i]);
      Check(found != rank_.end());
      Check(found->second > last);
      last = found->second;
    }
  }

private:
  static const XmlNodeRecord* FirstElement(const XmlNodeRecord* record)
  {
    for (std::uint32_t i = 0; i < record->childCount; ++i)
      if (record->children[i] && record->children[i]->type == kXmlElement)
        return record->children[i];
    return nullptr;
  }

  char* text_;
  XmlNodeRecord* document_;
  bool parsed_ = false;
  std::unordered_map<const XmlNodeRecord*, int> rank_;
};

std::size_t Touch(const BString& text)
{
  std::size_t sum = 0;
  for (int i = 0; i < text.length(); ++i)
    sum += static_cast<unsigned char>(*text.at(i));
  return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  std::string expression = nul == std::string::npos ? input : input.substr(nul + 1);
  expression.resize(std::strlen(expression.c_str()));
  if (expression.size() > kMaxLength || BracketNesting(expression) > kMaxBrackets)
    return 0;
  if (nul != std::string::npos && nul > kMaxDocument)
    return 0;

  static const Project fixed(kProject);
  const std::unique_ptr<Project> own =
      nul == std::string::npos ? nullptr : std::make_unique<Project>(input.substr(0, nul));
  const Project& project = own ? *own : fixed;
  if (!project.parsed())
    return 0;
  const std::string before = project.write();
  volatile std::size_t sink = 0;
  for (const XPathNode& node : {project.document(), project.inner()}) {
    try {
      NodeSet nodes = node.selectNodes(expression.c_str());
      project.checkOrder(nodes);
      XmlNodeRecord* first = node.selectSingleNode(expression.c_str());
      Check(first == (nodes.size() > 0 ? nodes[0] : nullptr));
    } catch (const BString& message) {
      sink = sink + Touch(message);
    }
    Check(project.write() == before);
    try {
      BStringArray texts = node.selectTexts(expression.c_str());
      for (int i = 0; i < texts.size(); ++i)
        sink = sink + Touch(texts[i]);
      BString text = node.selectText(expression.c_str());
      Check(texts.size() > 0 ? text.compare(texts[0]) == 0 : text.length() == 0);
    } catch (const BString& message) {
      sink = sink + Touch(message);
    }
    Check(project.write() == before);
  }
  return 0;
}
