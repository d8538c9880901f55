// Drives a MemoryStream with a small program taken from the input and checks
// every step against a plain model of what the stream must do: reads return
// only bytes that were written (or zeros for gaps), positions and sizes agree,
// and every failure is a CBException with the code the model expects.
//
// Input: byte 0 is the program length L, bytes 1..L the program, the rest the
// content the stream starts with. Each program step is one op byte followed by
// its arguments; missing argument bytes read as 0.
//   op % 8: 0 Open(arg % 5)  1 Close  2 Read(arg16 % 4097, exact = op bit 3)
//           3 Seek(int32 arg, origin = (op >> 3) % 4)  4 GetSize
//           5 Write(arg bytes of content)  6 ReadByte  7 Delete
#include "imaging/core/ImageStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
struct Model {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
  int mode = kStreamClosed;

  bool CanRead() const { return mode == kStreamRead || mode == kStreamReadWrite; }
  bool CanWrite() const { return mode == kStreamReadWrite || mode == kStreamWrite; }
};

struct Program {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t Next()
  {
    if (left == 0)
      return 0;
    --left;
    return *p++;
  }
  std::uint32_t Next16() { return Next() | (Next() << 8); }
  std::int32_t Next32()
  {
    std::uint32_t v = Next16();
    v |= Next16() << 16;
    return static_cast<std::int32_t>(v);
  }
};

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// Runs one stream step; the code it threw, or 0.
template <typename F> std::uint32_t Run(F&& f)
{
  try {
    f();
  } catch (const CBException& e) {
    std::uint32_t c = e.GetCode();
    Check(c == 101 || c == 102 || c == 110 || (c >= 200 && c <= 204) || c == 208);
    return c;
  }
  return 0;
}

void Write(MemoryStream& stream, Model& model, const std::uint8_t* data, std::size_t count)
{
  std::uint32_t expected = 0;
  if (!model.CanWrite())
    expected = 110;
  else if (count > 0 && model.position + count > MemoryStream::kMaxSize)
    expected = 102;
  Check(Run([&] { stream.Write(data, count); }) == expected);
  if (expected || count == 0)
    return;
  std::size_t end = model.position + count;
  if (end > model.bytes.size())
    model.bytes.resize(end, 0);
  std::memcpy(model.bytes.data() + model.position, data, count);
  model.position = end;
}

void Read(MemoryStream& stream, Model& model, std::size_t count, bool exact)
{
  std::vector<std::uint8_t> got(count + 1, 0xA5);
  std::size_t n = 0;
  std::uint32_t code = Run([&] { n = stream.Read(got.data(), count, exact); });
  if (!model.CanRead()) {
    Check(code == 110);
    return;
  }
  if (model.bytes.empty()) {
    Check(code == 202);
    return;
  }
  std::size_t available = model.position < model.bytes.size() ? model.bytes.size() - model.position : 0;
  std::size_t copied = std::min(count, available);
  bool shortExact = exact && copied != count;
  Check(code == (shortExact ? 202u : 0u));
  if (!shortExact)
    Check(n == copied && std::memcmp(got.data(), model.bytes.data() + model.position, copied) == 0);
  Check(got[count] == 0xA5); // nothing beyond the count was written
  model.position += copied;
}

void Seek(MemoryStream& stream, Model& model, std::int64_t offset, int origin)
{
  constexpr auto kMax = static_cast<std::int64_t>(MemoryStream::kMaxSize);
  std::int64_t result = -1;
  std::uint32_t code = Run([&] { result = stream.Seek(offset, origin); });
  if (model.mode == kStreamClosed) {
    Check(code == 110);
    return;
  }
  std::int64_t base = origin == kSeekCurrent ? static_cast<std::int64_t>(model.position)
                      : origin == kSeekEnd   ? static_cast<std::int64_t>(model.bytes.size())
                                             : 0;
  std::int64_t target = base + offset;
  std::uint32_t expected = 0;
  if (origin < kSeekBegin || origin > kSeekEnd || (origin == kSeekEnd && offset > 0) || target < 0)
    expected = 208;
  else if (target > kMax)
    expected = 102;
  Check(code == expected);
  if (expected == 0) {
    Check(result == target);
    model.position = static_cast<std::size_t>(target);
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  std::size_t programSize = std::min<std::size_t>(data[0], size - 1);
  Program program{data + 1, programSize};
  const std::uint8_t* content = data + 1 + programSize;
  std::size_t contentSize = size - 1 - programSize;

  MemoryStream stream(kStreamWrite);
  Model model;
  model.mode = kStreamWrite;
  Write(stream, model, content, contentSize);
  stream.Close();
  model.mode = kStreamClosed;
  model.position = 0;

  std::size_t contentAt = 0;
  while (program.left > 0) {
    std::uint8_t op = program.Next();
    switch (op % 8) {
    case 0: {
      int mode = program.Next() % 5;
      Check(Run([&] { stream.Open(mode); }) == (model.mode == kStreamClosed ? 0u : 110u));
      if (model.mode == kStreamClosed) {
        model.mode = mode;
        model.position = 0;
      }
      break;
    }
    case 1:
      stream.Close();
      model.mode = kStreamClosed;
      model.position = 0;
      break;
    case 2:
      Read(stream, model, program.Next16() % 4097, (op >> 3) & 1);
      break;
    case 3:
      Seek(stream, model, program.Next32(), (op >> 3) % 4);
      break;
    case 4: {
      std::int64_t got = -1;
      std::uint32_t code = Run([&] { got = stream.GetSize(); });
      Check(model.mode == kStreamClosed ? code == 110 : (code == 0 && got == std::int64_t(model.bytes.size())));
      break;
    }
    case 5: {
      // Writes far out would only measure the allocator.
      if (model.position > (1u << 20))
        break;
      std::uint8_t chunk[256];
      std::size_t count = program.Next();
      for (std::size_t i = 0; i < count; ++i)
        chunk[i] = contentSize ? content[contentAt++ % contentSize] : static_cast<std::uint8_t>(i);
      Write(stream, model, chunk, count);
      break;
    }
    case 6: {
      if (!model.CanRead() || model.bytes.empty()) {
        Check(Run([&] { stream.ReadByte(); }) == (model.CanRead() ? 202u : 110u));
        break;
      }
      bool atEnd = model.position >= model.bytes.size();
      std::uint8_t got = stream.ReadByte();
      Check(got == (atEnd ? 0 : model.bytes[model.position]));
      if (!atEnd)
        ++model.position;
      break;
    }
    case 7:
      stream.Delete();
      model = Model{};
      break;
    }
  }
  return 0;
}
