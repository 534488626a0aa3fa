/*
 * Checks a writer and a reader that move through a byte buffer of fixed size, and a helper that
 * tells whether a count of items fits in a given size. The first test writes six values and reads
 * them back from the same vector, so byte order and round trip are proved together. The others go
 * past the end and expect a refusal that changes nothing.
 */
#include "foundation/byte_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace ulv {
namespace {

TEST(ByteIoTest, WritesAndReadsLittleEndianValues) {
  // 1 + 2 + 4 + 8 + 4 + 8 = 27, so the six writes fill the buffer exactly, and a skipped byte
  // would still show 0xEE.
  std::vector<uint8_t> bytes(27, 0xEE);
  UlvByteWriter writer(bytes);
  EXPECT_TRUE(writer.Write<uint8_t>(0x01));
  EXPECT_TRUE(writer.Write<uint16_t>(0x0302));
  EXPECT_TRUE(writer.Write<uint32_t>(0x07060504u));
  EXPECT_TRUE(writer.Write<uint64_t>(0x0F0E0D0C0B0A0908ull));
  EXPECT_TRUE(writer.Write<float>(1.0f));
  EXPECT_TRUE(writer.Write<double>(-2.0));
  EXPECT_EQ(writer.GetRemaining(), 0u);
  const std::vector<uint8_t> expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                         0x0F, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0};
  EXPECT_EQ(bytes, expected);

  UlvByteReader reader(bytes);
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0;
  uint64_t d = 0;
  float e = 0;
  double f = 0;
  EXPECT_TRUE(reader.Read(&a) && reader.Read(&b) && reader.Read(&c) && reader.Read(&d) && reader.Read(&e) &&
              reader.Read(&f));
  EXPECT_EQ(a, 0x01);
  EXPECT_EQ(b, 0x0302);
  EXPECT_EQ(c, 0x07060504u);
  EXPECT_EQ(d, 0x0F0E0D0C0B0A0908ull);
  EXPECT_EQ(e, 1.0f);
  EXPECT_EQ(f, -2.0);
  uint32_t at = 0;
  // Offset 3 is where the 32-bit value starts, after 1 + 2 bytes; ReadAt reaches it although the
  // position already stands at the end.
  EXPECT_TRUE(reader.ReadAt(3, &at));
  EXPECT_EQ(at, 0x07060504u);
}

// Nothing beyond the end is touched, a failed step keeps the position, and a
// hostile length allocates nothing.
TEST(ByteIoTest, RefusesEverythingPastTheEnd) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  UlvByteReader reader(bytes);
  ASSERT_TRUE(reader.Seek(2));
  uint32_t value = 0;
  EXPECT_FALSE(reader.Read(&value));
  EXPECT_EQ(reader.GetPosition(), 2u);
  // An end computed as offset + 4 would wrap to 2 and seem to lie inside the five bytes.
  EXPECT_FALSE(reader.ReadAt(std::numeric_limits<uint64_t>::max() - 1, &value));
  EXPECT_FALSE(reader.ReadAt(2, &value));
  EXPECT_FALSE(reader.Skip(4));
  EXPECT_FALSE(reader.Seek(6));
  std::vector<uint8_t> out;
  EXPECT_FALSE(reader.ReadBytes(&out, std::numeric_limits<uint64_t>::max()));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(reader.ReadBytes(&out, 3));
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 4, 5}));
  EXPECT_TRUE(reader.ReadBytes(&out, 0));

  std::vector<uint8_t> target(3, 0xAA);
  UlvByteWriter writer(target);
  EXPECT_FALSE(writer.Write<uint32_t>(1));
  EXPECT_FALSE(writer.WriteAt<uint16_t>(2, 1));
  EXPECT_FALSE(writer.FillZero(4));
  EXPECT_EQ(target, (std::vector<uint8_t>(3, 0xAA)));
  // This needs the whole buffer, so it also proves that the refused writes left the position at 0.
  EXPECT_TRUE(writer.FillZero(3));
  EXPECT_EQ(target, (std::vector<uint8_t>(3, 0)));
}

TEST(ByteIoTest, CountsAreCheckedWithoutOverflow) {
  EXPECT_TRUE(UlvFitsCount(4, 48, 12));
  EXPECT_FALSE(UlvFitsCount(5, 48, 12));
  EXPECT_FALSE(UlvFitsCount(0x2000000000000000ull, 16, 8));  // 8 x count wraps to 0
}

}  // namespace
}  // namespace ulv
