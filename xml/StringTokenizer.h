// Cuts a string into pieces at single delimiter characters, except inside
// quoted regions declared as pairs of opening and closing texts. The XPath
// engine makes every lexical split with it. Pieces are views into the input.
#pragma once

#include "xml/BString.h"
#include "xml/SharedArray.h"

#include <cstdint>

namespace vell::ext::xml {

using vell::common::BString;
using vell::common::BStringArray;

struct QuotePair {
  BString open;
  BString close;
  // 1: opaque, no pair opens inside; anything else lets pairs nest.
  std::int32_t mode = 0;
};

// Flags of StringTokenizer::tokenize.
enum TokenizeFlag : int {
  // Each delimiter that splits the text is a one-character token too.
  kTokenKeepDelimiters = 1,
  // Pieces are trimmed (BString::trim).
  kTokenTrim = 2,
  // Pieces empty after trimming are dropped.
  kTokenSkipEmpty = 4,
};

class StringTokenizer {
public:
  StringTokenizer() = default;

  // Pairs are tried in the order added; the first whose opening text matches wins.
  void addQuotePair(const BString& open, const BString& close, std::int32_t mode);
  // Every character of `delimiters` splits. An empty text gives no token; a
  // region left open runs to the end of the text.
  BStringArray tokenize(BString text, BString delimiters, int flags) const;

private:
  vell::common::SharedArray<QuotePair> pairs_;
};

} // namespace vell::ext::xml
