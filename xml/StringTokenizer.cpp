/*
 * Splits text in one scan from left to right, keeping the open quote pairs on a stack and cutting
 * only while that stack is empty. `AddPiece` trims or drops pieces as the flags ask, and the
 * tokens end up in an array of exact size.
 */
#include "xml/StringTokenizer.h"

#include <cstring>
#include <vector>

namespace vell::ext::xml {

namespace {
bool TextAt(const BString& text, int i, const BString& part)
{
  return i + part.length() <= text.length() &&
         std::memcmp(text.data() + i, part.data(), static_cast<std::size_t>(part.length())) == 0;
}

void AddPiece(std::vector<BString>& tokens, const BString& piece, int flags)
{
  BString trimmed = piece.trim();
  if ((flags & kTokenSkipEmpty) && trimmed.length() == 0)
    return;
  tokens.push_back((flags & kTokenTrim) ? trimmed : piece);
}
} // namespace

void StringTokenizer::addQuotePair(const BString& open, const BString& close, std::int32_t mode)
{
  pairs_.append(QuotePair{open, close, mode});
}

BStringArray StringTokenizer::tokenize(BString text, BString delimiters, int flags) const
{
  std::vector<BString> tokens;
  std::vector<const QuotePair*> stack;
  stack.reserve(5);
  int length = text.length();
  int start = 0;
  for (int i = 0; i < length; ++i) {
    bool justClosed = false;
    bool opaque = false;
    if (!stack.empty()) {
      const QuotePair* top = stack.back();
      // Closing is tested before opening, so where both texts are the same, as with quotes, the
      // second one closes the region.
      if (TextAt(text, i, top->close)) {
        stack.pop_back();
        justClosed = true;
      } else if (top->mode == 1) {
        opaque = true;
      }
    }
    // A closing character is already outside its region and may split. With delimiters "[]" and a
    // bracket pair, "[a][b]" gives "a" and "b": each bracket cuts, and "[" then opens its region
    // below.
    if (stack.empty()) {
      char c = *text.at(i);
      bool isDelimiter = false;
      for (int d = 0; d < delimiters.length() && !isDelimiter; ++d)
        isDelimiter = *delimiters.at(d) == c;
      if (isDelimiter) {
        if (i != start)
          AddPiece(tokens, text.mid(start, i - start), flags);
        if (flags & kTokenKeepDelimiters)
          tokens.push_back(text.mid(i, 1));
        start = i + 1;
      }
    }
    if (justClosed || opaque)
      continue;
    for (int p = 0; p < pairs_.size(); ++p) {
      if (TextAt(text, i, pairs_[p].open)) {
        stack.push_back(&pairs_[p]);
        break;
      }
    }
  }
  if (start < length)
    AddPiece(tokens, text.mid(start), flags);

  BStringArray result(static_cast<int>(tokens.size()));
  for (std::size_t i = 0; i < tokens.size(); ++i)
    result[static_cast<int>(i)] = tokens[i];
  return result;
}

} // namespace vell::ext::xml
