/*
 * Splits marked-up text into runs and tags, then takes a tag apart. Repeated calls to NextToken
 * with one position yield the text before a tag and the tag's inside without its brackets. The
 * three readers walk that inside in the same way, moving the caller's position past what they have
 * read.
 */
#include "ui/toolkit/HtmlDrawer.h"
#include "ui/toolkit/HtmlText.h"

std::string CHtmlDrawer::NextToken(std::string_view text, size_t& pos, std::string& tag) const
{
  tag.clear();
  std::string run;
  while (pos < text.size()) {
    const size_t stop = text.find_first_of("<\n\r\t", pos);
    if (stop == std::string_view::npos) {
      run.append(text.substr(pos));
      pos = text.size();
      break;
    }
    run.append(text.substr(pos, stop - pos));
    pos = stop + 1;
    const char c = text[stop];
    if (c != '<') {
      // Without the switch a line break joins its neighbours: no space.
      if (m_lineBreakChars) {
        // The break character itself becomes the tag, so "\r\n" comes out as two tokens, the
        // second with an empty run.
        tag.assign(1, c);
        break;
      }
      continue;
    }
    if (pos >= text.size() || text[pos] == '<') {
      // "<<" is one "<"; so is a "<" that ends the text.
      run.push_back('<');
      pos = std::min(pos + 1, text.size());
      continue;
    }
    const size_t close = text.find('>', pos);
    const size_t end = close == std::string_view::npos ? text.size() : close;
    // With no '>' left, the rest of the text becomes the tag and the scan ends.
    tag.assign(text.substr(pos, end - pos));
    pos = close == std::string_view::npos ? text.size() : close + 1;
    break;
  }
  return run;
}

std::string CHtmlDrawer::ReadTagName(std::string_view tag, size_t& pos)
{
  while (pos < tag.size() && html::IsBlank(tag[pos]))
    ++pos;
  const size_t start = pos;
  while (pos < tag.size() && !html::IsBlank(tag[pos]) && tag[pos] != '=')
    ++pos;
  return std::string(tag.substr(start, pos - start));
}

std::string CHtmlDrawer::ReadAttributeName(std::string_view tag, size_t& pos)
{
  while (pos < tag.size() && !html::IsNameStart(tag[pos]))
    ++pos;
  const size_t start = pos;
  while (pos < tag.size() && !html::IsBlank(tag[pos]) && tag[pos] != '=')
    ++pos;
  return std::string(tag.substr(start, pos - start));
}

std::string CHtmlDrawer::ReadAttributeValue(std::string_view tag, size_t& pos, char separator,
                                            std::string_view terminators)
{
  while (pos < tag.size() && html::IsBlank(tag[pos]))
    ++pos;
  // Without the separator the value is empty and the position stays on the character found, so the
  // next name can be read from there.
  if (pos >= tag.size() || tag[pos] != separator)
    return {};
  ++pos;
  while (pos < tag.size() && (html::IsBlank(tag[pos]) || terminators.find(tag[pos]) != std::string_view::npos))
    ++pos;
  if (pos < tag.size() && tag[pos] == '"') {
    const size_t close = tag.find('"', pos + 1);
    if (close == std::string_view::npos) {
      // An unclosed quote swallows the rest of the tag and gives nothing.
      pos = tag.size();
      return {};
    }
    std::string value(tag.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    return value;
  }
  const size_t start = pos;
  // A blank ends an unquoted value only if it is among the terminators.
  while (pos < tag.size() && terminators.find(tag[pos]) == std::string_view::npos)
    ++pos;
  return std::string(tag.substr(start, pos - start));
}
