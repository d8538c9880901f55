// XML throughput on a gallery project of 10,000 images (about 5 MB written
// indented): parsing with the project reader's options, with LF line ends and
// with the CR LF of the files the program keeps, and writing the tree back
// indented, both in bytes of XML text per second.
#include "GalleryProject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

using namespace vell::ext::xml;

namespace {

using benchproject::kProjectOptions;

constexpr int kImages = 10000;

const std::string& Project()
{
  static const std::string text = benchproject::MakeProject(kImages);
  return text;
}

// The same project as the program keeps it on disk, every LF a CR LF.
const std::string& ProjectWithCrLf()
{
  static const std::string text = [] {
    std::string lines;
    for (char c : Project())
      lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
  }();
  return text;
}

// Takes the written bytes and drops them, so only the writer is measured.
class DiscardBuffer : public std::streambuf {
protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void BM_ParseProject(benchmark::State& state, const std::string& (*project)())
{
  const std::string& text = project();
  char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    XmlNodeRecord* document = NewNodeRecord(kXmlDocument);
    document->parent = document;
    state.ResumeTiming();

    char* end = ParseXmlText(buffer, document, 4, kProjectOptions);
    benchmark::DoNotOptimize(end);

    state.PauseTiming();
    FreeNodeTree(document);
    state.ResumeTiming();
  }
  std::free(buffer);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK_CAPTURE(BM_ParseProject, Lf, Project)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseProject, CrLf, ProjectWithCrLf)->Unit(benchmark::kMillisecond);

void BM_WriteProject(benchmark::State& state)
{
  const std::string& text = Project();
  char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  XmlNodeRecord* document = NewNodeRecord(kXmlDocument);
  document->parent = document;
  ParseXmlText(buffer, document, 4, kProjectOptions);
  DiscardBuffer discard;
  std::ostream out(&discard);
  for (auto _ : state)
    out << XmlNode(document);
  FreeNodeTree(document);
  std::free(buffer);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);

} // namespace
