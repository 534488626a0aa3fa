/*
 * Checks the packing of a direction into 16 bits and its unpacking to three floats, first against
 * fixed codes and then over random and exhaustive input. The low 11 bits index a 45 by 45 grid of
 * the two smaller components, the next two name the dominant axis (3 means the zero vector), and
 * the top three hold the x, y and z signs. The later tests feed encoder output to the decoder and
 * back, so they rely on both directions agreeing.
 */
#include "outofcore/normal_tabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace ulv {
namespace {

uint16_t Code(double x, double y, double z) {
  unsigned short code = 0;
  UlvNormalTabel::UlvNormalD2I(UlvNormalD(x, y, z), &code);
  return code;
}

struct EncodeCase {
  const char* name;
  double x, y, z;
  uint16_t code;
};

// Expected code is row * 45 + column + axis * 2048 + signs * 8192. For (-1, -0.5, -0.25) x
// dominates, y gives row 22, z gives column 11, and three set signs add 7 * 8192. Ties go to the
// earlier axis, and 6144 is axis 3 with no signs.
const EncodeCase kEncodeCases[] = {
    {"x", 1, 0, 0, 0},
    {"y", 0, 1, 0, 2048},
    {"z", 0, 0, 1, 4096},
    {"minus x", -1, 0, 0, 8192},
    {"minus z", 0, 0, -1, 4096 + 32768},
    {"all negative", -1, -0.5, -0.25, 0 + 22 * 45 + 11 + 7 * 8192},
    {"x and y tie to x", 1, 1, 0, 1980},
    {"y and z tie to y", 0, 1, 1, 2048 + 1980},
    {"x and z tie to x", 1, 0, 1, 44},
    {"negative zero sets no sign", -0.0, -0.0, 1, 4096},
    {"largest below 0.01 is zero", 0.0099, -0.0099, 0.005, 6144},
    {"zero", 0, 0, 0, 6144},
    {"unnormalised", 10, 0, 0, 0},
    {"NaN component", std::numeric_limits<double>::quiet_NaN(), 1, 0, 6144},
    {"NaN on minor axis", 1, std::numeric_limits<double>::quiet_NaN(), 0, 6144},
    {"infinite", std::numeric_limits<double>::infinity(), 1, 0, 6144},
    {"infinite pair", -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 6144},
    // Finite but so large that a component times 45 overflows.
    {"largest doubles tie to x", 1.7e308, 1.7e308, 0, 1980},
    {"huge with a small minor", -1e308, 5e307, 1e290, 22 * 45 + 0 + 8192},
    {"huge diagonal", 4e306, 4e306, 4e306, 44 * 45 + 44},
};

TEST(NormalTabelTest, EncodesKnownNormals) {
  for (const EncodeCase& c : kEncodeCases) {
    EXPECT_EQ(Code(c.x, c.y, c.z), c.code) << c.name;
  }
}

struct DecodeCase {
  const char* name;
  uint16_t code;
  float x, y, z;
};

TEST(NormalTabelTest, DecodesAxesAndZero) {
  const float r = 0.70710677f;
  const DecodeCase cases[] = {
      {"x", 0, 1, 0, 0},           {"y", 2048, 0, 1, 0},       {"z", 4096, 0, 0, 1},
      {"minus z", 4096 + 32768, 0, 0, -1}, {"x and y", 1980, r, r, 0}, {"zero", 6144, 0, 0, 0},
      {"zero axis ignores signs", 6144 + 57344 + 100, 0, 0, 0},
  };
  for (const DecodeCase& c : cases) {
    // The 9s make an output the decoder leaves unwritten fail the comparison.
    float out[3] = {9, 9, 9};
    UlvNormalTabel::UlvNormalI2F(c.code, out);
    EXPECT_FLOAT_EQ(out[0], c.x) << c.name;
    EXPECT_FLOAT_EQ(out[1], c.y) << c.name;
    EXPECT_FLOAT_EQ(out[2], c.z) << c.name;
  }
}

TEST(NormalTabelTest, TableEntriesAreUnitVectorsOnTheGrid) {
  const UlvNormalF* table = UlvNormalTabel::UlvGetNormalTable();
  ASSERT_EQ(table, UlvNormalTabel::UlvGetNormalTable());
  for (int i = 0; i < 45; ++i) {
    for (int j = 0; j < 45; ++j) {
      const UlvNormalF& e = table[i * 45 + j];
      const double len = std::sqrt(double(e.x) * e.x + double(e.y) * e.y + double(e.z) * e.z);
      EXPECT_NEAR(len, 1.0, 1e-6);
      // Dividing by z cancels the normalisation, so this checks the grid step of 1/44 apart from
      // the length.
      EXPECT_NEAR(e.x / e.z, i / 44.0, 1e-6);
      EXPECT_NEAR(e.y / e.z, j / 44.0, 1e-6);
    }
  }
  // Entry (3, 7) computed as the table defines it, rounded once to float.
  const double len = std::sqrt((7 * 7 + 3 * 3) * 0.0001 + 0.1936);
  // Exact equality holds only for this order of operations: multiplying by 1 / len can round
  // differently from dividing by len.
  EXPECT_EQ(table[3 * 45 + 7].x, static_cast<float>(0.01 * 3 * (1 / len)));
  EXPECT_EQ(table[3 * 45 + 7].y, static_cast<float>(0.01 * 7 * (1 / len)));
  EXPECT_EQ(table[3 * 45 + 7].z, static_cast<float>((1 / len) * 0.44));
}

TEST(NormalTabelTest, IndicesBeyondTheTableDecodeToZero) {
  for (uint32_t f = 0; f < 3; ++f) {
    // The 11-bit index has room for 2048 values but the grid fills 45 * 45 = 2025, which leaves 23
    // spare per axis. 0xE000 sets all the signs.
    for (uint32_t index = 2025; index < 2048; ++index) {
      float out[3] = {9, 9, 9};
      UlvNormalTabel::UlvNormalI2F(static_cast<uint16_t>(f * 2048 + index + 0xE000), out);
      EXPECT_EQ(out[0], 0.0f);
      EXPECT_EQ(out[1], 0.0f);
      EXPECT_EQ(out[2], 0.0f);
    }
  }
}

TEST(NormalTabelTest, RandomNormalsComeBackWithinTwoDegrees) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> d(0.0, 1.0);
  double worst = 0;
  for (int k = 0; k < 200000; ++k) {
    double v[3] = {d(rng), d(rng), d(rng)};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len < 1e-6) continue;
    for (double& c : v) c /= len;
    float out[3];
    UlvNormalTabel::UlvNormalI2F(Code(v[0], v[1], v[2]), out);
    // Rounding can lift the dot product above 1, where acos gives NaN, and std::max would then
    // silently keep the old worst.
    const double dot = std::min(1.0, v[0] * out[0] + v[1] * out[1] + v[2] * out[2]);
    worst = std::max(worst, std::acos(dot) * 180.0 / M_PI);
  }
  EXPECT_LT(worst, 2.0);
}

// Vectors are compared, not codes, because several codes can share one vector: 2048 + 44 decodes
// to x and y equal, which encodes as 1980.
TEST(NormalTabelTest, EveryValidCodeIsStableThroughDecodeEncodeDecode) {
  int checked = 0;
  for (uint32_t signs = 0; signs < 8; ++signs) {
    for (uint32_t f = 0; f < 3; ++f) {
      for (uint32_t index = 0; index < 2025; ++index) {
        const uint16_t code = static_cast<uint16_t>(index + f * 2048 + signs * 8192);
        float once[3];
        UlvNormalTabel::UlvNormalI2F(code, once);
        float twice[3];
        UlvNormalTabel::UlvNormalI2F(Code(once[0], once[1], once[2]), twice);
        ASSERT_EQ(once[0], twice[0]) << code;  // == so that -0 and 0 agree
        ASSERT_EQ(once[1], twice[1]) << code;
        ASSERT_EQ(once[2], twice[2]) << code;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 8 * 3 * 2025);
}

}  // namespace
}  // namespace ulv
