// Helpers the drawing-engine tests share: a visitor that writes down what it
// is handed, the items of a source drained into a list, and a span sink that
// keeps the spans.
#pragma once

#include "imaging/draw/PathSource.h"
#include "imaging/draw/PathVisitor.h"
#include "imaging/draw/SpanSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace draw_test {

struct Call {
  char kind; // 'M' move, 'L' line
  double x;
  double y;
};

class RecordingVisitor : public PathVisitor {
public:
  bool MoveTo(const DPoint& p, const Matrix3* m) override
  {
    PathVisitor::MoveTo(p, m);
    calls.push_back({'M', p.x, p.y});
    return true;
  }
  bool LineTo(const DPoint& p, const Matrix3*) override
  {
    current_ = p;
    calls.push_back({'L', p.x, p.y});
    return true;
  }
  int Lines() const
  {
    int n = 0;
    for (const Call& c : calls)
      n += c.kind == 'L';
    return n;
  }
  std::vector<Call> calls;
};

inline std::vector<PathItem> Drain(PathSource* source, std::vector<int>* batchSizes = nullptr)
{
  std::vector<PathItem> items;
  EXPECT_TRUE(source->Reset());
  const PathItem* batch = nullptr;
  int count = 0;
  while (source->NextBatch(&batch, &count)) {
    if (batchSizes)
      batchSizes->push_back(count);
    items.insert(items.end(), batch, batch + count);
  }
  EXPECT_EQ(batch, nullptr);
  EXPECT_EQ(count, 0);
  return items;
}

// "M0,0 L3,0 ..." of the items' kinds and end points (close as "Z").
inline std::string Describe(const std::vector<PathItem>& items)
{
  std::string out;
  for (const PathItem& item : items) {
    if (!out.empty())
      out += ' ';
    static const char kKinds[] = "MLQCAZ";
    out += item.kind >= 0 && item.kind <= 5 ? kKinds[item.kind] : '?';
    if (item.kind != kPathClose) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%g,%g", item.end.x, item.end.y);
      out += buffer;
    }
  }
  return out;
}

} // namespace draw_test

namespace draw_test {

struct Span {
  int x;
  int y;
  int coverage;
  int count;
  bool operator==(const Span&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Span& s)
{
  return out << "{" << s.x << ", " << s.y << ", " << s.coverage << ", " << s.count << "}";
}

class SpanRecorder : public SpanSink {
public:
  void PaintSolidSpan(int x, int y, int coverage, int count) override { spans.push_back({x, y, coverage, count}); }
  void PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count) override
  {
    for (int i = 0; i < count; ++i)
      spans.push_back({x + i, y, coverage[i], 1});
  }
  std::vector<Span> spans;
};

// Coverage by pixel; a pixel painted twice by one render is a fault.
class CoverageMap : public SpanSink {
public:
  void PaintSolidSpan(int x, int y, int coverage, int count) override
  {
    for (int i = 0; i < count; ++i)
      Put(x + i, y, coverage);
  }
  void PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count) override
  {
    for (int i = 0; i < count; ++i)
      Put(x + i, y, coverage[i]);
  }
  int At(int x, int y) const
  {
    const auto it = pixels.find({x, y});
    return it == pixels.end() ? 0 : it->second;
  }
  long Sum() const
  {
    long sum = 0;
    for (const auto& [at, value] : pixels)
      sum += value;
    return sum;
  }
  std::map<std::pair<int, int>, int> pixels;
  // Hairlines mark a corner pixel once for each line through it.
  bool repeatsAllowed = false;

private:
  void Put(int x, int y, int coverage)
  {
    const auto [it, added] = pixels.emplace(std::make_pair(x, y), coverage);
    if (!added && repeatsAllowed)
      it->second = std::max(it->second, coverage);
    else
      EXPECT_TRUE(added) << "painted twice: " << x << ", " << y;
  }
};

} // namespace draw_test
