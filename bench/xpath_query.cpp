// XPath queries on gallery projects of 1,000 to 10,000 images, run from the
// document through XPathNode::selectNodes as the project reader runs them:
// every image ("//file", the project's image elements), and the images a
// predicate keeps. Queries per second are the items per second; the
// complexity fit tells how the cost grows with the number of images.
//
// Every query first gives each element below the document its attribute
// nodes and removes them at the end; the query of the root element alone
// measures that share.
#include "GalleryProject.h"
#include "xml/XPathNode.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace vell::ext::xml;

namespace {

class ParsedProject {
public:
  explicit ParsedProject(int images)
  {
    std::string text = benchproject::MakeProject(images);
    buffer_ = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(buffer_, text.c_str(), text.size() + 1);
    document_ = NewNodeRecord(kXmlDocument);
    document_->parent = document_;
    ParseXmlText(buffer_, document_, 4, benchproject::kProjectOptions);
  }
  ParsedProject(const ParsedProject&) = delete;
  ParsedProject& operator=(const ParsedProject&) = delete;
  ~ParsedProject()
  {
    FreeNodeTree(document_);
    std::free(buffer_);
  }
  XPathNode document() const { return XPathNode(document_); }

private:
  char* buffer_;
  XmlNodeRecord* document_;
};

const ParsedProject& Project(int images)
{
  static std::map<int, std::unique_ptr<ParsedProject>> projects;
  auto& project = projects[images];
  if (!project)
    project = std::make_unique<ParsedProject>(images);
  return *project;
}

void RunQuery(benchmark::State& state, const char* expression, int expected)
{
  int images = static_cast<int>(state.range(0));
  XPathNode document = Project(images).document();
  for (auto _ : state) {
    NodeSet nodes = document.selectNodes(expression);
    if (expected >= 0 && nodes.size() != expected) {
      state.SkipWithError("wrong number of nodes");
      break;
    }
    benchmark::DoNotOptimize(nodes);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetComplexityN(images);
}

void BM_SelectImages(benchmark::State& state)
{
  RunQuery(state, "//file", static_cast<int>(state.range(0)));
}

void BM_SelectByPredicate(benchmark::State& state)
{
  // Every third image is selected.
  int images = static_cast<int>(state.range(0));
  RunQuery(state, "//file[@selected = 'true']", (images + 2) / 3);
}

void BM_AttributeNodesOnly(benchmark::State& state)
{
  RunQuery(state, "/QuillixGalleryProject", 1);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
  for (int images : {1000, 2000, 5000, 10000})
    benchmark->Arg(images);
  benchmark->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK(BM_SelectImages)->Apply(Sizes);
BENCHMARK(BM_SelectByPredicate)->Apply(Sizes);
BENCHMARK(BM_AttributeNodesOnly)->Apply(Sizes);

} // namespace
