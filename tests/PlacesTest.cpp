// The places the build gives a test program arrive byte for byte, whatever
// the folder's name holds: spaces, quotes, backslashes, control characters,
// bytes of any encoding, a question mark pair; its generator expressions are
// evaluated first.
#include <gtest/gtest.h>

#include <string>

TEST(PlacesTest, EveryByteOfAPathArrivesAsItIs)
{
  // Every byte but the NUL, which no path holds, and the semicolon, which
  // separates the build's own lists; the build adds "/evaluated" through a
  // generator expression.
  std::string expected;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != ';')
      expected += static_cast<char>(byte);
  }
  expected += "?\?/?/evaluated";
  EXPECT_EQ(QUILLIX_PLACE_OF_EVERY_BYTE, expected);
}
