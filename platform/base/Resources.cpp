/*
 * Keeps the program's strings by 16-bit id and copies them out into caller buffers. Lookups try
 * the registered strings first and then the one table set by the caller, scanned in order. Both
 * live in one function-local object behind one mutex; only pointers are stored, so the text is
 * read where the tables hold it.
 */
#include "platform/base/Resources.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

struct StringTables {
  std::mutex lock;
  std::map<WORD, const char*> registered;
  const ResourceString* set = nullptr;
  std::size_t setCount = 0;
};

StringTables& Tables()
{
  static StringTables tables;
  return tables;
}

const char* FindString(WORD id)
{
  StringTables& tables = Tables();
  std::lock_guard<std::mutex> guard(tables.lock);
  auto found = tables.registered.find(id);
  if (found != tables.registered.end())
    return found->second;
  for (std::size_t i = 0; i < tables.setCount; ++i) {
    // An entry with null text is passed over, so a later entry of the same id can still answer.
    if ((tables.set[i].id & 0xFFFFu) == id && tables.set[i].text)
      return tables.set[i].text;
  }
  return nullptr;
}

// The longest prefix of at most `limit` bytes that ends on a character
// boundary: a cut never leaves half a UTF-8 sequence at the end.
std::size_t WholeCharacters(const char* text, std::size_t length, std::size_t limit)
{
  if (length <= limit)
    return length;
  std::size_t n = limit;
  // Here length > limit, so text[n] is the first byte left out; a continuation byte there means
  // the cut falls inside a character. With "aé" (61 C3 A9) and limit 2, text[2] is A9, so n drops
  // to 1.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    --n;
  return n;
}

} // namespace

void RegisterResourceStrings(const ResourceString* entries, std::size_t count)
{
  StringTables& tables = Tables();
  std::lock_guard<std::mutex> guard(tables.lock);
  for (std::size_t i = 0; entries && i < count; ++i) {
    if (entries[i].text)
      tables.registered[static_cast<WORD>(entries[i].id & 0xFFFFu)] = entries[i].text;
  }
}

void SetResourceStringTable(const ResourceString* entries, std::size_t count)
{
  StringTables& tables = Tables();
  std::lock_guard<std::mutex> guard(tables.lock);
  tables.set = entries;
  tables.setCount = entries ? count : 0;
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int capacity)
{
  if (!buffer || capacity <= 0)
    return 0;
  const char* text = FindString(static_cast<WORD>(id & 0xFFFFu));
  if (!text) {
    buffer[0] = '\0';
    return 0;
  }
  const std::size_t n = WholeCharacters(text, std::strlen(text), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
