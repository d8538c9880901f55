/*
 * Fills slots by copying the pattern byte by byte and appending the next value where a slot
 * starts, and changes the case of a text's first ASCII letter. The slot's letter only marks the
 * place: the value itself decides whether text or a number goes in. "%d of %s" with 3 and "a%d"
 * gives "3 of a%d".
 */
#include "model/MessageText.h"

#include "platform/afx/Strings.h"

void SlotValue::AppendTo(std::string& out) const
{
  if (isNumber_)
    out += std::to_string(number_);
  else
    out += text_;
}

std::string FillSlots(std::string_view pattern, std::initializer_list<SlotValue> values)
{
  std::string text;
  text.reserve(pattern.size());
  const SlotValue* next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A percent sign at the very end gets '\0' here, matches no slot and is copied.
    const char kind = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c != '%') {
      text += c;
    } else if (kind == '%') {
      text += '%';
      ++i;
    } else if ((kind == 's' || kind == 'd' || kind == 'i' || kind == 'u') && next != values.end()) {
      (next++)->AppendTo(text);
      ++i;
    } else {
      text += c;
    }
  }
  return text;
}

std::string FormatString(unsigned id, std::initializer_list<SlotValue> values)
{
  CString pattern;
  pattern.LoadString(id);
  return FillSlots(pattern.str(), values);
}

std::string WithCapital(std::string text)
{
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string WithoutCapital(std::string text)
{
  // A single letter counts as a word: "A" becomes "a".
  const bool word = text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z');
  if (word && !text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}
