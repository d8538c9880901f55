// Shortening a text that does not fit its room by cutting characters out of
// it and marking the cut with "...". Every window that shortens a file name
// goes through here, so one name is cut the same way wherever it shows; each
// window keeps its own measure of what fits (its font, its room, the words
// around the name).
#pragma once

#include <functional>
#include <string>

namespace gdi {

// What of a text too long stays in view.
enum class TextCut {
  // Its start and its end, "..." between them: the end holds the extension
  // and the number photos of one series differ by.
  KeepEnds,
  // Its middle, "..." before and after it.
  KeepMiddle,
};

// `text` when `fits` takes it; otherwise the first candidate `fits` takes,
// the candidates narrowing from the widest:
// - KeepEnds: all but c characters (c = 1, 2, ...) around "...", down to
//   "..." alone;
// - KeepMiddle: "..." + the text without its first k and last k characters
//   + "..." (k = 1, 2, ...), down to "......"; a text of fewer than three
//   characters is never shortened.
// The two sides of a cut differ by one character at most, and where they
// differ the end's side has the odd one: KeepEnds keeps (n - c) / 2
// characters of the start and the rest of the end; KeepMiddle cuts as many
// from each end. Only whole characters are cut: a byte that starts no
// well-formed UTF-8 sequence is a character of its own. An empty text is
// never shortened. When nothing fits, the last candidate is taken. A text
// too long to be measured at all (a byte count beyond half the int range) is
// not measured: it gets the last candidate.
std::string CutTextToFit(const std::string& text, TextCut shape,
                         const std::function<bool(const std::string& candidate)>& fits);

} // namespace gdi
