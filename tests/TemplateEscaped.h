// What the bundled gallery templates make of a user's text on their pages,
// for the tests that read those pages.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// A user's text as the pages carry it: markup, quotes and "#" as
// references, control bytes dropped but tab and line ends, CR LF and a lone
// CR as LF, and with `lineBreaks` each line end after a <br>.
inline std::string TemplateEscaped(const std::string& text, bool lineBreaks = false)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    case '#':
      out += "&#35;";
      break;
    case '\r':
      if (i + 1 < text.size() && text[i + 1] == '\n')
        break;
      [[fallthrough]];
    case '\n':
      out += lineBreaks ? "<br>\n" : "\n";
      break;
    default:
      if (c == '\t' || (c >= 0x20 && c != 0x7F))
        out += static_cast<char>(c);
    }
  }
  return out;
}

} // namespace test_support
