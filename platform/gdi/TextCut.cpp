#include "platform/gdi/TextCut.h"

#include "platform/gdi/Utf8.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace gdi {

std::string CutTextToFit(const std::string& text, TextCut shape,
                         const std::function<bool(const std::string& candidate)>& fits)
{
  const bool keepEnds = shape == TextCut::KeepEnds;
  const std::string shortest = keepEnds ? "..." : "......";
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) / 2)
    return shortest;
  if (fits(text))
    return text;
  // Where each character starts, and the end after the last.
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    NextCharacter(text.data(), text.size(), &pos);
  }
  const std::size_t characters = starts.size();
  starts.push_back(text.size());
  if (characters == 0 || (!keepEnds && characters < 3))
    return text;
  // Candidate i (1 .. last) cuts i characters (KeepEnds) or i from each end
  // (KeepMiddle); the last is the shortest.
  const std::size_t last = keepEnds ? characters : (characters - 1) / 2 + 1;
  const auto candidate = [&](std::size_t i) {
    if (i >= last)
      return shortest;
    if (keepEnds) {
      const std::size_t kept = characters - i;
      const std::size_t front = kept / 2;
      const std::size_t back = kept - front;
      return text.substr(0, starts[front]) + "..." + text.substr(starts[characters - back]);
    }
    return "..." + text.substr(starts[i], starts[characters - i] - starts[i]) + "...";
  };
  // The candidates narrow as i grows, so the first that fits is found by
  // halving rather than by measuring each of a long name's.
  std::size_t low = 1;
  std::size_t high = last;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (fits(candidate(middle)))
      high = middle;
    else
      low = middle + 1;
  }
  return candidate(low);
}

} // namespace gdi
