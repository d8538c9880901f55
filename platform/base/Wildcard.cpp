/*
 * Compares a name with a pattern in one loop, without recursion.
 */
#include "platform/base/Wildcard.h"

#include <cctype>

namespace {

char Folded(char c)
{
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

bool MatchesWildcard(const std::string& pattern, const std::string& name)
{
  // Greedy match with one back-tracking point: the last '*' seen.
  std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string::npos) {
      // Let the last '*' swallow one more character and retry. With "a*bc" and "abbc", 'c' fails
      // on the second 'b', so the star takes the first 'b' and "bc" then fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}
