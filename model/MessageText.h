// The words of the program's messages: string-table texts with their slots
// filled, and reasons that start a sentence. Every message that names a file
// or counts something is made here, so that a name is shown as it is and a
// count in full.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// One value for a slot: a text, or a number shown in full 64 bits.
class SlotValue {
public:
  SlotValue(std::string_view text) : text_(text) {}
  SlotValue(const std::string& text) : text_(text) {}
  SlotValue(const char* text) : text_(text ? text : "") {}
  template <std::integral Number>
  requires(!std::same_as<Number, bool> && !std::same_as<Number, char>) SlotValue(Number number)
      : number_(static_cast<std::int64_t>(number)), isNumber_(true)
  {
  }

  void AppendTo(std::string& out) const;

private:
  std::string_view text_;
  std::int64_t number_ = 0;
  bool isNumber_ = false;
};

// `pattern` with each slot ("%s", "%d", "%i", "%u") given the next value in
// order, and "%%" made one percent sign. A value goes in as it is: a name
// holding "%s" or "%d" is never filled in turn. A slot left without a value,
// and a percent sign that starts no slot, stay as they stand.
std::string FillSlots(std::string_view pattern, std::initializer_list<SlotValue> values);
// The same for string `id` of the string table.
std::string FormatString(unsigned id, std::initializer_list<SlotValue> values);

// `text` with a capital first letter: a reason told in lower case, as the
// run reports and the system's words tell theirs, where it starts a line.
std::string WithCapital(std::string text);
// `text` with a small first letter, where it follows a colon inside a line;
// a word of capitals ("PNG", "JPEG") keeps them.
std::string WithoutCapital(std::string text);
