/*
 * Checks the grid that turns float coordinates into integers of 1, 2 or 4 bytes and back, and the
 * block of normals stored as 16-bit codes. The encoding helpers follow one order: choose the form,
 * size the buffer from that choice, then encode with the same choice, because form, size and bytes
 * must agree. Golden byte lists pin the stored layout, round trips bound the loss, and cut or
 * inconsistent input must make the decoders return false without a large allocation. Decoded
 * normals are compared with the table's own decoding, since a code need not give back the source
 * vector exactly.
 */
#include "outofcore/display_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "outofcore/normal_tabel.h"

namespace ulv {
namespace {

const float kZero[3] = {0, 0, 0};

UlvDisplayGrid Grid(uint32_t width, float step = 0.01f, const float* origin = kZero) {
  return UlvDisplayGrid(width, origin, step);
}

// The form is chosen once and passed to both the size and the encode call; a different flag in
// either would make the buffer and the written bytes disagree.
std::vector<uint8_t> EncodeCoordinates(const UlvDisplayGrid& grid, const float* box, const std::vector<float>& xyz,
                                       bool* small = nullptr) {
  const uint64_t n = xyz.size() / 3;
  const bool isSmall = grid.ChoosesSmallForm(box, xyz.data(), n);
  if (small != nullptr) *small = isSmall;
  // The 0xEE filler makes a byte that the encoder skips show up in a golden comparison, where a
  // zero filler could pass for a stored 0.
  std::vector<uint8_t> bytes(grid.CoordinateBlockSize(isSmall, n), 0xEE);
  grid.EncodeCoordinateBlock(isSmall, box, xyz.data(), n, bytes.data());
  return bytes;
}

// Casting a double outside the int64_t range, or NaN, is undefined in C++, so such input has to
// yield INT64_MIN by a test made beforehand. The bounds are not symmetric: -2^63 is itself
// representable, while 2^63 is not, and 9223372036854774784 is the largest double below it.
TEST(TruncateTest, ChecksTheRangeBeforeTheCast) {
  EXPECT_EQ(UlvTruncateToInt64(2.9), 2);
  EXPECT_EQ(UlvTruncateToInt64(-2.9), -2);
  EXPECT_EQ(UlvTruncateToInt64(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(UlvTruncateToInt64(9223372036854774784.0), 9223372036854774784);
  EXPECT_EQ(UlvTruncateToInt64(9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(UlvTruncateToInt64(-1e300), INT64_MIN);
  EXPECT_EQ(UlvTruncateToInt64(std::numeric_limits<double>::infinity()), INT64_MIN);
  EXPECT_EQ(UlvTruncateToInt64(std::numeric_limits<double>::quiet_NaN()), INT64_MIN);
}

TEST(DisplayGridTest, QuantisesIntoTheGridRange) {
  const float origin[3] = {-5, 0, 10};
  const UlvDisplayGrid grid(4, origin, 0.5f);
  EXPECT_EQ(grid.Quantise(0, -5.0f), 0u);
  // (-4.76 + 5) / 0.5 is 0.48, which truncates to cell 0; a value belongs to the cell whose lower
  // edge it has reached, not to the nearest edge.
  EXPECT_EQ(grid.Quantise(0, -4.76f), 0u);
  EXPECT_EQ(grid.Quantise(0, -4.5f), 1u);
  EXPECT_EQ(grid.Quantise(2, 9.0f), 0u);  // below the origin
  // The float nearest to 2147483500 is 2147483520, so the division gives 4294967040 steps, and the
  // result is held at the grid's upper limit of 4294967000.
  EXPECT_EQ(grid.Quantise(1, 2147483500.0f), 4294967000u);
  EXPECT_EQ(grid.Quantise(1, 3e9f), 4294967000u);
  // More than 2^63 steps and NaN leave the truncation's range: grid value 0.
  EXPECT_EQ(grid.Quantise(1, 1e30f), 0u);
  EXPECT_EQ(grid.Quantise(1, std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(grid.Quantise(1, std::numeric_limits<float>::infinity()), 0u);
}

TEST(DisplayGridTest, DecodesCellCentresInDoubleThenFloat) {
  const float origin[3] = {1.25f, 0, 0};
  const UlvDisplayGrid grid(4, origin, 0.01f);
  // A grid value decodes to the middle of its cell, hence 100.5 steps for 100. The product and the
  // origin are added in double, and the sum is rounded to float once; rounding earlier could
  // change the last bit.
  EXPECT_EQ(grid.Dequantise(0, 100), static_cast<float>(100.5 * static_cast<double>(0.01f) + 1.25));
  EXPECT_EQ(grid.Dequantise(1, 0), static_cast<float>(0.5 * static_cast<double>(0.01f)));
  // (float)q rounds first: 16777217 becomes 16777216.
  EXPECT_EQ(grid.Dequantise(1, 16777217), static_cast<float>(16777216.0 * static_cast<double>(0.01f)));
  // The small form adds the half step to the stored byte before the element origin, here 7.5 +
  // 1000 = 1007.5, and does so in float. The order matters for large origins, where float can no
  // longer hold the half.
  const float small = (static_cast<float>(7) + 0.5f) + static_cast<float>(1000);
  EXPECT_EQ(grid.DequantiseSmall(0, 7, 1000), static_cast<float>(small * static_cast<double>(0.01f) + 1.25));
}

// In the small form each value is one byte relative to an element origin, so the extent has to fit
// in a byte with some room: the limit is 250 steps, not 255, and 250 itself is already refused.
// With a step of 0.01, 2.5 units are refused and 2.499 units, about 249.9 steps, are accepted.
TEST(DisplayGridTest, SmallFormNeedsAnExtentBelow250Steps) {
  const float box[6] = {0, 0, 0, 1, 1, 1};
  const std::vector<float> inside = {0, 0, 0, 1, 1, 0.5f};
  const std::vector<float> exactly250 = {0, 0, 0, 2.5f, 0, 0};
  const std::vector<float> below250 = {0, 0, 0, 2.4990f, 0, 0};
  struct Case {
    const char* name;
    uint32_t width;
    const std::vector<float>* xyz;
    bool small;
  } const cases[] = {
      {"W 4 inside", 4, &inside, true},       {"W 2 inside", 2, &inside, true},
      {"W 1 never", 1, &inside, false},       {"exactly 250 steps", 4, &exactly250, false},
      {"just below 250 steps", 4, &below250, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Grid(c.width).ChoosesSmallForm(box, c.xyz->data(), c.xyz->size() / 3), c.small) << c.name;
  }
  // An element without points takes the plain form, and the null pointer that comes with a count
  // of 0 is accepted.
  EXPECT_FALSE(Grid(4).ChoosesSmallForm(box, nullptr, 0));
  // The block box takes part: with an all-zero box an element far from the
  // origin spans from 0 to itself.
  const float zeroBox[6] = {0, 0, 0, 0, 0, 0};
  // The points themselves span 0.5 units, 50 steps, which would fit. The zero box alone stretches
  // that to about 10000 steps and forces the plain form.
  const std::vector<float> far = {100, 100, 100, 100.5f, 100, 100};
  EXPECT_FALSE(Grid(4).ChoosesSmallForm(zeroBox, far.data(), 2));
  const float farBox[6] = {100, 100, 100, 101, 101, 101};
  EXPECT_TRUE(Grid(4).ChoosesSmallForm(farBox, far.data(), 2));
  // A NaN extent counts as below.
  const float nanBox[6] = {0, 0, std::numeric_limits<float>::quiet_NaN(), 1, 1, 1};
  EXPECT_TRUE(Grid(4).ChoosesSmallForm(nanBox, inside.data(), 2));
}

// Sizes for the three points: the small form takes 1 flag byte, three origin words of the grid
// width and 9 value bytes, so 22 bytes at width 4 and 16 at width 2. The plain form takes the flag
// and nine values of the grid width, so 10 bytes at width 1. Multi-byte values are little-endian.
TEST(DisplayGridTest, GoldenCoordinateBlocks) {
  const float box[6] = {0, 0, 0, 1, 1, 0};
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  bool small = false;
  // Small form, W 4: flag, origin as three u32, one byte per value.
  EXPECT_EQ(EncodeCoordinates(Grid(4), box, tri, &small),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 100, 100, 0}));
  EXPECT_TRUE(small);
  // Small form, W 2: the origin as three u16.
  EXPECT_EQ(EncodeCoordinates(Grid(2), box, tri),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 100, 100, 0}));
  // W 1: always plain, one byte per value.
  EXPECT_EQ(EncodeCoordinates(Grid(1), box, tri), (std::vector<uint8_t>{0, 0, 0, 0, 100, 0, 0, 100, 100, 0}));
  // Plain W 2 for an element too large for the small form.
  const std::vector<float> wide = {0, 0, 0, 3, 0.02f, 0};
  // 3 units are 300 steps, above the small limit; 300 is 0x012C and is stored as 2C 01. The block
  // takes 1 + 6 * 2 = 13 bytes.
  EXPECT_EQ(EncodeCoordinates(Grid(2), box, wide),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 2, 0, 0, 0}));
}

TEST(DisplayGridTest, ClampsStoredValuesToTheWidth) {
  // One more than 4294967000 steps above the origin.
  const float origin[3] = {0, 0, 0};
  const float box[6] = {0, 0, 0, 0, 0, 0};
  const std::vector<float> big = {4294967001.0f, 0, 0};  // rounds to 4294967040 in float
  const UlvDisplayGrid w4(4, origin, 1.0f), w2(2, origin, 1.0f), w1(1, origin, 1.0f);
  // 4294967000 is 0xFFFFFED8. Width 4 stops at this limit, while the narrower widths stop at 65535
  // and 255 instead of dropping the high bytes.
  EXPECT_EQ(EncodeCoordinates(w4, box, big), (std::vector<uint8_t>{0, 0xD8, 0xFE, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(EncodeCoordinates(w2, box, big), (std::vector<uint8_t>{0, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(EncodeCoordinates(w1, box, big), (std::vector<uint8_t>{0, 0xFF, 0, 0}));
  // Small form: a value below the element origin stores 0, above 255 steps 255
  // (only reachable when the kept small flag no longer fits the element).
  const std::vector<float> spread = {1, 1, 1, 5, 1, 1};
  std::vector<uint8_t> bytes(w4.CoordinateBlockSize(true, 2));
  const float smallBox[6] = {1, 1, 1, 2, 2, 2};
  // The flag is passed directly here, as an in-place store does with a kept flag. Both points are
  // taken relative to origin (1, 1, 1), so x = 5 is stored as 4.
  w4.EncodeCoordinateBlock(true, smallBox, spread.data(), 2, bytes.data());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 0, 0}));
}

TEST(DisplayGridTest, RoundTripsWithinHalfAStep) {
  std::mt19937 rng(3);
  const float origin[3] = {-10, -20, 5};
  const float box[6] = {-10, -20, 5, 30, 10, 50};
  for (uint32_t width : {1u, 2u, 4u}) {
    // One byte covers 255 steps, so width 1 gets the coarse step 0.5, which reaches 127.5 units
    // above the origin. A step of 0.01 would cover 2.55 units and clamp most of the wide elements.
    const float step = width == 1 ? 0.5f : 0.01f;
    const UlvDisplayGrid grid(width, origin, step);
    for (int element = 0; element < 200; ++element) {
      // Half the elements small (within 2 units), half spread over the box.
      const float spread = element % 2 == 0 ? 2.0f : (width == 1 ? 100.0f : 40.0f);
      std::uniform_real_distribution<float> d(0.0f, spread);
      std::vector<float> xyz(3 * (1 + rng() % 20));
      for (size_t i = 0; i < xyz.size(); ++i) {
        xyz[i] = std::min(box[3 + i % 3], origin[i % 3] + d(rng));
        // 127 units are 254 steps, inside the byte range; a clamped value would miss the half-step
        // bound for a reason other than rounding.
        if (width == 1) xyz[i] = std::min(xyz[i], origin[i % 3] + 127.0f);
      }
      bool small = false;
      const std::vector<uint8_t> bytes = EncodeCoordinates(grid, box, xyz, &small);
      std::vector<float> back;
      // Starting from the opposite value proves that the decoder writes the flag.
      bool backSmall = !small;
      bool equal = true;
      uint64_t consumed = 0;
      ASSERT_TRUE(grid.DecodeCoordinateBlock(bytes.data(), bytes.size(), xyz.size() / 3, &back, &backSmall,
                                             &consumed, &equal));
      EXPECT_EQ(backSmall, small);
      EXPECT_EQ(consumed, bytes.size());
      ASSERT_EQ(back.size(), xyz.size());
      // Decoding to cell centres bounds the error by half a step; the extra 1e-5 absorbs float
      // rounding at coordinates of up to 50.
      for (size_t i = 0; i < xyz.size(); ++i) EXPECT_NEAR(back[i], xyz[i], step * 0.5 + 1e-5) << width;
    }
  }
}

TEST(DisplayGridTest, DecodingIsBoundedByTheSpan) {
  const float box[6] = {0, 0, 0, 1, 1, 1};
  const std::vector<float> pair = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  for (uint32_t width : {1u, 2u, 4u}) {
    const std::vector<uint8_t> bytes = EncodeCoordinates(Grid(width), box, pair);
    std::vector<float> xyz;
    bool small = false;
    uint64_t consumed = 0;
    bool equal = false;
    ASSERT_TRUE(Grid(width).DecodeCoordinateBlock(bytes.data(), bytes.size(), 2, &xyz, &small, &consumed, &equal));
    EXPECT_TRUE(equal) << "two equal stored points";
    // Each shorter prefix has to fail with the output still empty, so the needed length is checked
    // before the first value is appended.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<float> out;
      EXPECT_FALSE(Grid(width).DecodeCoordinateBlock(bytes.data(), cut, 2, &out, &small, &consumed)) << cut;
      EXPECT_TRUE(out.empty());
    }
  }
  // A hostile vertex count fails before anything is allocated.
  const uint8_t plain[4] = {0, 1, 2, 3};
  std::vector<float> out;
  bool small = false;
  uint64_t consumed = 0;
  // At width 4 the plain form would need 12 bytes per point, about 51 GB for this count, against 3
  // bytes present. The zero capacity shows that nothing was reserved.
  EXPECT_FALSE(Grid(4).DecodeCoordinateBlock(plain, sizeof(plain), 0xFFFFFFFFu, &out, &small, &consumed));
  EXPECT_EQ(out.capacity(), 0u);
  // A small flag of any value but 1 reads the plain form.
  const uint8_t seven[4] = {7, 10, 20, 30};
  ASSERT_TRUE(Grid(1).DecodeCoordinateBlock(seven, sizeof(seven), 1, &out, &small, &consumed));
  EXPECT_FALSE(small);
  EXPECT_EQ(out[2], Grid(1).Dequantise(2, 30));
}

std::vector<float> Repeat(const std::vector<float>& normal, size_t count) {
  std::vector<float> out;
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), normal.begin(), normal.end());
  return out;
}

// The plan carries the chosen form and the total size with the mode byte included, so Encode needs
// the plan made from these same normals.
std::vector<uint8_t> EncodeNormals(const std::vector<float>& normals) {
  const UlvElementNormals::Plan plan = UlvElementNormals::Choose(normals.data(), normals.size() / 3);
  std::vector<uint8_t> bytes(plan.iBytes, 0xEE);
  UlvElementNormals::Encode(plan, normals.data(), normals.size() / 3, bytes.data());
  return bytes;
}

// A run is a length byte and a 16-bit code, 3 bytes, against 2 bytes per normal plainly. Runs are
// chosen when the plain size exceeds 1.5 times the run size, both without the mode byte: three
// equal normals give 6 > 4.5. A length byte holds at most 255, so 600 equal normals become 255 +
// 255 + 90.
TEST(ElementNormalsTest, ChoosesRunsOnlyWhenSmaller) {
  const std::vector<float> z = {0, 0, 1};
  EXPECT_EQ(EncodeNormals(Repeat(z, 600)),
            (std::vector<uint8_t>{1, 255, 0x00, 0x10, 255, 0x00, 0x10, 90, 0x00, 0x10}));
  EXPECT_EQ(EncodeNormals({1, 0, 0, 0, 1, 0, 0, 0, 1}), (std::vector<uint8_t>{0, 0, 0, 0, 8, 0, 16}));
  // Two equal normals: 4 bytes plainly against 3 as one run; 4 > 4.5 fails.
  EXPECT_EQ(EncodeNormals(Repeat(z, 2)), (std::vector<uint8_t>{0, 0, 16, 0, 16}));
  EXPECT_EQ(EncodeNormals(Repeat(z, 3)), (std::vector<uint8_t>{1, 3, 0, 16}));
  EXPECT_EQ(EncodeNormals({}), (std::vector<uint8_t>{0}));
  // A run that reaches 255 ends even when the next code is the same; a
  // change of code ends a run too.
  std::vector<float> mixed = Repeat(z, 256);
  mixed.insert(mixed.end(), {1, 0, 0});
  EXPECT_EQ(EncodeNormals(mixed), (std::vector<uint8_t>{1, 255, 0, 16, 1, 0, 16, 1, 0, 0}));
}

TEST(ElementNormalsTest, DecodesBothFormsExactly) {
  std::vector<float> normals;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, 3);
  const float choices[4][3] = {{0, 0, 1}, {0.6f, 0.8f, 0}, {0, -1, 0}, {0, 0, 0}};
  for (int i = 0; i < 1000; ++i) {
    // Stretches of 50 equal normals alternate with 50 random picks. The full list favours runs,
    // while the slice taken below, normals 50 to 99, is one random stretch and favours the plain
    // form.
    const float* c = choices[i / 50 % 2 == 0 ? 0 : pick(rng)];
    normals.insert(normals.end(), c, c + 3);
  }
  for (const std::vector<float>& source : {normals, std::vector<float>(normals.begin() + 150, normals.begin() + 300)}) {
    const std::vector<uint8_t> bytes = EncodeNormals(source);
    std::vector<float> back;
    uint64_t consumed = 0;
    ASSERT_TRUE(UlvElementNormals::Decode(bytes.data(), bytes.size(), source.size() / 3, &back, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    ASSERT_EQ(back.size(), source.size());
    for (size_t i = 0; i < source.size(); i += 3) {
      float expect[3];
      UlvNormalTabel::UlvNormalI2F(UlvNormalTabel::Encode(source[i], source[i + 1], source[i + 2]), expect);
      EXPECT_EQ(back[i], expect[0]);
      EXPECT_EQ(back[i + 1], expect[1]);
      EXPECT_EQ(back[i + 2], expect[2]);
    }
  }
}

TEST(ElementNormalsTest, EveryCodeDecodesBitForBitAsTheTable) {
  std::vector<uint8_t> bytes = {0};
  for (uint32_t code = 0; code < 65536; ++code) {
    bytes.push_back(static_cast<uint8_t>(code));
    bytes.push_back(static_cast<uint8_t>(code >> 8));
  }
  std::vector<float> out;
  uint64_t consumed = 0;
  ASSERT_TRUE(UlvElementNormals::Decode(bytes.data(), bytes.size(), 65536, &out, &consumed));
  for (uint32_t code = 0; code < 65536; ++code) {
    float expect[3];
    UlvNormalTabel::UlvNormalI2F(static_cast<uint16_t>(code), expect);
    // A byte comparison tells -0 from 0 and would match identical NaNs, neither of which == does.
    ASSERT_EQ(std::memcmp(&out[3 * code], expect, sizeof(expect)), 0) << code;
  }
}

// Run lengths have to add up to n exactly: 2 + 3 fits 5, while 2 + 4 and 2 + 2 are refused. The
// mode byte is required even for n = 0, and a mode other than 1 reads as plain.
TEST(ElementNormalsTest, RefusesDamagedRuns) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t n;
    bool ok;
  } const cases[] = {
      {"exact runs", {1, 2, 0, 16, 3, 0, 8}, 5, true},
      {"run of length 0", {1, 0, 0, 16, 5, 0, 8}, 5, false},
      {"run passes n", {1, 2, 0, 16, 4, 0, 8}, 5, false},
      {"runs end short of n", {1, 2, 0, 16, 2, 0, 8}, 5, false},
      {"run cut short", {1, 2, 0, 16, 3, 0}, 5, false},
      {"plain cut short", {0, 0, 16, 0}, 2, false},
      {"other mode reads plainly", {9, 0, 16, 0, 8}, 2, true},
      {"no mode byte", {}, 0, false},
      {"no normals", {1}, 0, true},
      {"hostile count", {1, 255, 0, 16}, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    std::vector<float> out;
    uint64_t consumed = 0;
    EXPECT_EQ(UlvElementNormals::Decode(c.bytes.data(), c.bytes.size(), c.n, &out, &consumed), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(consumed, c.bytes.size()) << c.name;
    } else {
      // A failed decode may leave the runs read so far, so the output is bounded rather than
      // empty. The small capacity shows that growth follows the bytes present, not the claimed
      // count.
      EXPECT_LE(out.size(), 3 * c.n) << c.name;
      EXPECT_LT(out.capacity(), 1000u) << c.name;
    }
  }
}

}  // namespace
}  // namespace ulv
