// A small GIF writer for the tests: LZW-encoded frames with their tables,
// and the blocks around them, so that a test can build a file whole, cut it
// or craft its code stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace gif_test {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r, g, b;
};

// --- A small GIF writer -------------------------------------------------------

// Codes packed least significant bit first, as GIF image data carries them.
class CodeWriter {
public:
  void Put(int code, int size)
  {
    accumulator_ |= static_cast<std::uint32_t>(code) << bits_;
    bits_ += size;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bits_ -= 8;
    }
  }
  Bytes Finish()
  {
    if (bits_ > 0)
      bytes_.push_back(static_cast<std::uint8_t>(accumulator_));
    bits_ = 0;
    accumulator_ = 0;
    return bytes_;
  }

private:
  Bytes bytes_;
  std::uint32_t accumulator_ = 0;
  int bits_ = 0;
};

// The GIF variable-length LZW encoder: a clear code first, the code size
// growing as the decoder's table will, and a clear code whenever the table is
// full.
inline Bytes LzwEncode(const Bytes& indices, int minimumCodeSize)
{
  const int clear = 1 << minimumCodeSize;
  const int end = clear + 1;
  int size = minimumCodeSize + 1;
  int next = clear + 2;
  std::map<std::pair<int, int>, int> table;
  CodeWriter out;
  out.Put(clear, size);
  int prefix = -1;
  for (std::uint8_t index : indices) {
    if (prefix < 0) {
      prefix = index;
      continue;
    }
    const auto found = table.find({prefix, index});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    out.Put(prefix, size);
    if (next < 4096) {
      table[{prefix, index}] = next++;
      if (next > (1 << size) && size < 12)
        ++size;
    } else {
      out.Put(clear, size);
      table.clear();
      next = clear + 2;
      size = minimumCodeSize + 1;
    }
    prefix = index;
  }
  if (prefix >= 0)
    out.Put(prefix, size);
  out.Put(end, size);
  return out.Finish();
}

// Data split into sub-blocks of at most 255 bytes, with the terminator.
inline Bytes SubBlocks(const Bytes& data, std::size_t blockSize = 255)
{
  Bytes out;
  for (std::size_t i = 0; i < data.size(); i += blockSize) {
    const std::size_t n = std::min(blockSize, data.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0);
  return out;
}

inline void Append(Bytes& to, const Bytes& more)
{
  to.insert(to.end(), more.begin(), more.end());
}

inline void AppendWord(Bytes& to, int value)
{
  to.push_back(static_cast<std::uint8_t>(value));
  to.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The packed size field for a table of `count` entries (2 to 256), and the
// table padded to that size.
inline int SizeField(std::size_t count)
{
  int field = 0;
  while ((std::size_t{2} << field) < count)
    ++field;
  return field;
}

inline Bytes ColorTable(const std::vector<Rgb>& colors)
{
  Bytes out;
  for (const Rgb& c : colors) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  out.resize(3 * (std::size_t{2} << SizeField(colors.size())), 0);
  return out;
}

inline Bytes Header(int width, int height, const std::vector<Rgb>& globalTable, const char* signature = "GIF89a")
{
  Bytes out(signature, signature + 6);
  AppendWord(out, width);
  AppendWord(out, height);
  out.push_back(globalTable.empty() ? 0 : static_cast<std::uint8_t>(0x80 | SizeField(globalTable.size())));
  out.push_back(0); // background
  out.push_back(0); // aspect
  if (!globalTable.empty())
    Append(out, ColorTable(globalTable));
  return out;
}

// The rows of a height-row image in the order an interlaced file stores them.
inline std::vector<int> InterlacedOrder(int height)
{
  std::vector<int> order;
  const int starts[] = {0, 4, 2, 1};
  const int steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < height; y += steps[pass])
      order.push_back(y);
  return order;
}

struct Frame {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  std::vector<Bytes> rows; // top to bottom, one index per byte
  bool interlaced = false;
  std::vector<Rgb> localTable;
  int minimumCodeSize = 8;
};

// Image descriptor, local table and image data; `data` replaces the encoded
// rows when given (for crafted code streams).
inline Bytes ImageBlock(const Frame& f, const Bytes* data = nullptr, std::size_t blockSize = 255)
{
  Bytes out{0x2C};
  AppendWord(out, f.left);
  AppendWord(out, f.top);
  AppendWord(out, f.width);
  AppendWord(out, f.height);
  std::uint8_t packed = f.interlaced ? 0x40 : 0;
  if (!f.localTable.empty())
    packed |= static_cast<std::uint8_t>(0x80 | SizeField(f.localTable.size()));
  out.push_back(packed);
  if (!f.localTable.empty())
    Append(out, ColorTable(f.localTable));
  out.push_back(static_cast<std::uint8_t>(f.minimumCodeSize));
  if (data) {
    Append(out, SubBlocks(*data, blockSize));
    return out;
  }
  Bytes indices;
  if (f.interlaced) {
    for (int y : InterlacedOrder(static_cast<int>(f.rows.size())))
      Append(indices, f.rows[static_cast<std::size_t>(y)]);
  } else {
    for (const Bytes& row : f.rows)
      Append(indices, row);
  }
  Append(out, SubBlocks(LzwEncode(indices, f.minimumCodeSize)));
  return out;
}

inline Bytes GraphicControl(int disposal, bool transparent, int transparentIndex)
{
  return Bytes{0x21,
               0xF9,
               4,
               static_cast<std::uint8_t>(disposal << 2 | (transparent ? 1 : 0)),
               10,
               0,
               static_cast<std::uint8_t>(transparentIndex),
               0};
}

inline Bytes SimpleGif(const std::vector<Rgb>& table, const Frame& frame)
{
  Bytes file = Header(frame.width, frame.height, table);
  Append(file, ImageBlock(frame));
  file.push_back(0x3B);
  return file;
}

inline std::vector<Rgb> Colors(int count)
{
  std::vector<Rgb> colors;
  colors.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    colors.push_back(Rgb{static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 3)});
  return colors;
}

// Rows of pseudo-random indices below `colors`, never index 0 when `avoidZero`.
inline std::vector<Bytes> NoiseRows(int width, int height, int colors, bool avoidZero = false, std::uint32_t seed = 1)
{
  std::vector<Bytes> rows(static_cast<std::size_t>(height), Bytes(static_cast<std::size_t>(width)));
  for (Bytes& row : rows)
    for (std::uint8_t& v : row) {
      seed = seed * 1103515245u + 12345u;
      const int range = avoidZero ? colors - 1 : colors;
      v = static_cast<std::uint8_t>((seed >> 16) % static_cast<std::uint32_t>(range) + (avoidZero ? 1 : 0));
    }
  return rows;
}

} // namespace gif_test
