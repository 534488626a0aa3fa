/*
 * Pins down the value types that the rest of the library compares and merges: how a box grows, and
 * how colours, points and triangles are ordered. The box test carries one box through successive
 * growth steps, so each expectation builds on the one before. The ordering tests run tables of
 * pairs, with bit-31 values among them because a signed comparison would put those below 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/color.h"
#include "foundation/mm_box.h"
#include "foundation/points.h"

namespace ulv {
namespace {

// Copies the bytes rather than casting the pointer, which would break the aliasing rules.
// Comparing bits demands the exact float, not a near one.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

TEST(MMBoxTest, EmptyBoxGrowsToWhatItMeets) {
  // A null source gives an inverted box: the minimum is a huge positive number and the maximum the
  // same number negated, so the first point grown into it replaces both.
  UlvMMBox box(nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Bits(box.Min()[i]), 0x7149F2CAu);
    EXPECT_EQ(Bits(box.Max()[i]), 0xF149F2CAu);
  }
  box.Grow(1.0f, 2.0f, 3.0f);
  const float once[6] = {1, 2, 3, 1, 2, 3};
  EXPECT_EQ(std::memcmp(box.v, once, sizeof(once)), 0);
  box.Grow(-1.0f, 5.0f, 3.0f);
  const float twice[6] = {-1, 2, 3, 1, 5, 3};
  EXPECT_EQ(std::memcmp(box.v, twice, sizeof(twice)), 0);

  const float other[6] = {0, -4, 2, 0.5f, 1, 9};
  // Each minimum and maximum is merged separately: y takes -4 from the other box but keeps its own
  // 5, while z takes both 2 and 9.
  box.Grow(UlvMMBox(other));
  const float merged[6] = {-1, -4, 2, 1, 5, 9};
  EXPECT_EQ(std::memcmp(box.v, merged, sizeof(merged)), 0);

  UlvMMBox empty(nullptr);
  box.Grow(empty);  // the empty box changes nothing
  EXPECT_EQ(std::memcmp(box.v, merged, sizeof(merged)), 0);
  empty.Grow(box);
  EXPECT_EQ(std::memcmp(empty.v, merged, sizeof(merged)), 0);
}

TEST(ColorTest, OrderIsUnsignedFlagsThenColour) {
  struct Case {
    const char* name;
    UlvColor a;
    UlvColor b;
    bool less;
  };
  const Case cases[] = {
      {"flags decide", {2, 100}, {4, 0}, true},
      {"colour breaks the tie", {2, 100}, {2, 101}, true},
      {"equal", {2, 100}, {2, 100}, false},
      {"bit-31 flag is large", {1, 0}, {0x80000000u, 0}, true},
      {"bit-31 flag is not small", {0x80000000u, 0}, {1, 0}, false},
      {"bit-31 colour is large", {2, 1}, {2, 0xFF000000u}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a < c.b, c.less) << c.name;
    // In a strict order two values differ exactly when one is less than the other, which ties !=
    // to <.
    EXPECT_EQ(c.a != c.b, c.less || c.b < c.a) << c.name;
  }
  // The inner parentheses keep the comma between the braces from splitting the macro's argument.
  EXPECT_TRUE((UlvColor{2, 1} != UlvColor{4, 1}));
  EXPECT_TRUE((UlvColor{2, 1} != UlvColor{2, 2}));
}

TEST(PointsTest, LexicographicUnsignedOrder) {
  struct Case {
    const char* name;
    uint32_t a[3];
    uint32_t b[3];
    bool less;
  };
  const Case cases[] = {
      {"second decides", {1, 2, 3}, {1, 3, 0}, true},
      {"first decides", {0, 9, 9}, {1, 0, 0}, true},
      {"third decides", {1, 1, 1}, {1, 1, 2}, true},
      {"equal", {1, 2, 3}, {1, 2, 3}, false},
      {"bit-31 x is large", {0x80000000u, 0, 0}, {1, 0, 0}, false},
      {"below bit-31 x", {1, 0, 0}, {0x80000000u, 0, 0}, true},
      {"bit-31 z", {1, 1, 0x80000000u}, {1, 1, 7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UlvPointI pa{c.a[0], c.a[1], c.a[2]};
    const UlvPointI pb{c.b[0], c.b[1], c.b[2]};
    const UlvTri ta{{c.a[0], c.a[1], c.a[2]}};
    const UlvTri tb{{c.b[0], c.b[1], c.b[2]}};
    EXPECT_EQ(pa < pb, c.less);
    EXPECT_EQ(ta < tb, c.less);
    EXPECT_EQ(pa == pb, !c.less && !(pb < pa));
  }
}

}  // namespace
}  // namespace ulv
