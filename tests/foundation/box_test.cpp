/*
 * Checks the double-precision axis-aligned box: its emptiness test, construction from six floats,
 * measures, corner numbering, union, intersection, hit tests and in-place edits. Most tests walk a
 * table of named cases, and the name is attached to each failure so the row can be found. Boxes
 * are compared component by component through one shared helper, with exact equality. The tests
 * share no mutable state, so their order does not matter.
 */
#include "foundation/box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ulv {
namespace {

// Ordered comparisons with a NaN are false, so the cases using this value pin down which way round
// the box's comparisons are written.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equality is exact, so expected values must be representable without rounding. A NaN component
// would fail even against NaN, which is why the NaN check in the Normalize test does not go
// through here.
void ExpectBox(const EBox& b, const ECoord3& min, const ECoord3& max) {
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b.GetMin()[i], min[i]) << "min " << i;
    EXPECT_EQ(b.GetMax()[i], max[i]) << "max " << i;
  }
}

// An inverted y or z still counts as non-empty; only min x <= max x failing makes a box empty. A
// NaN on either side of x fails that comparison too, and equal values pass it, so a flat box is
// not empty.
TEST(BoxTest, EmptinessLooksAtXOnly) {
  struct Case {
    const char* name;
    EBox box;
    bool empty;
  };
  const Case cases[] = {
      {"default", EBox(), true},
      {"min x = max x", EBox(ECoord3(2, 0, 0), ECoord3(2, 1, 1)), false},
      {"y inverted, x fine", EBox(ECoord3(0, 5, 0), ECoord3(1, 1, 1)), false},
      {"z inverted, x fine", EBox(ECoord3(0, 0, 5), ECoord3(1, 1, 1)), false},
      {"x inverted", EBox(ECoord3(1, 0, 0), ECoord3(0, 1, 1)), true},
      {"NaN min x", EBox(ECoord3(kNaN, 0, 0), ECoord3(1, 1, 1)), true},
      {"NaN max x", EBox(ECoord3(0, 0, 0), ECoord3(kNaN, 1, 1)), true},
      {"null float pointer", EBox(static_cast<const float*>(nullptr)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.box.IsEmpty(), c.empty) << c.name;
  ExpectBox(EBox(), ECoord3(1, 1, 1), ECoord3(0, 0, 0));
  ExpectBox(EBox(static_cast<const float*>(nullptr)), ECoord3(1, 1, 1), ECoord3(0, 0, 0));
}

TEST(BoxTest, FromFloatsAndMeasures) {
  // The order is min x, y, z, then max x, y, z. These values are exact in binary, so widening to
  // double loses nothing and the exact comparisons hold.
  const float f[6] = {-1.5f, 0.0f, 2.0f, 3.5f, 4.0f, 2.5f};
  const EBox b(f);
  ExpectBox(b, ECoord3(-1.5, 0.0, 2.0), ECoord3(3.5, 4.0, 2.5));
  EXPECT_EQ(b.Width(), 5.0);
  EXPECT_EQ(b.Height(), 4.0);
  EXPECT_EQ(b.Depth(), 0.5);
  const ECoord3 c = b.GetCenter();
  EXPECT_EQ(c.x, 1.0);
  EXPECT_EQ(c.y, 2.0);
  EXPECT_EQ(c.z, 2.25);
}

TEST(BoxTest, EightCornersNumberedLikeTheFloatCorners) {
  const EBox b(ECoord3(0, 0, 0), ECoord3(1, 2, 3));
  // Bit 4 of the number picks max x, bit 2 max y and bit 1 max z; a clear bit picks the min.
  // Number 5 is 4 + 1, giving max x, min y, max z: (1, 0, 3).
  const double expected[8][3] = {{0, 0, 0}, {0, 0, 3}, {0, 2, 0}, {0, 2, 3},
                                 {1, 0, 0}, {1, 0, 3}, {1, 2, 0}, {1, 2, 3}};
  for (char bits = 0; bits < 8; ++bits) {
    SCOPED_TRACE(static_cast<int>(bits));
    ECoord3 out;
    b.GetCorner(bits, out);
    const ECoord3 corner = b.GetCorner(bits);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(corner[i], expected[static_cast<int>(bits)][i]);
      EXPECT_EQ(out[i], corner[i]);
    }
  }
  const ECoord3 c5 = b.GetCorner(5);
  EXPECT_EQ(c5.x, 1.0);
  EXPECT_EQ(c5.y, 0.0);
  EXPECT_EQ(c5.z, 3.0);
}

TEST(BoxTest, UnionAndIntersection) {
  struct Case {
    const char* name;
    EBox a;
    EBox b;
    EBox unite;
    EBox intersect;
  };
  const EBox unit(ECoord3(0, 0, 0), ECoord3(1, 1, 1));
  const EBox zero(ECoord3(0, 0, 0), ECoord3(0, 0, 0));
  // Union takes the smaller min and larger max per axis. Intersection takes the larger min and
  // smaller max, and one inverted axis zeroes the whole box: on z only, max(0, 5) = 5 exceeds
  // min(1, 6) = 1. Touching faces give 1 and 1, which is kept as a box of no thickness.
  const Case cases[] = {
      {"disjoint", unit, EBox(ECoord3(2, 2, 2), ECoord3(3, 3, 3)),
       EBox(ECoord3(0, 0, 0), ECoord3(3, 3, 3)), zero},
      {"overlapping", unit, EBox(ECoord3(0.5, -1, 0.25), ECoord3(2, 0.5, 0.75)),
       EBox(ECoord3(0, -1, 0), ECoord3(2, 1, 1)), EBox(ECoord3(0.5, 0, 0.25), ECoord3(1, 0.5, 0.75))},
      {"disjoint on z only", unit, EBox(ECoord3(0, 0, 5), ECoord3(1, 1, 6)),
       EBox(ECoord3(0, 0, 0), ECoord3(1, 1, 6)), zero},
      {"touching face", unit, EBox(ECoord3(1, 0, 0), ECoord3(2, 1, 1)),
       EBox(ECoord3(0, 0, 0), ECoord3(2, 1, 1)), EBox(ECoord3(1, 0, 0), ECoord3(1, 1, 1))},
      // Emptiness is not tested: the default box pulls towards (1,1,1)-(0,0,0).
      {"with the default box", EBox(ECoord3(5, 5, 5), ECoord3(6, 6, 6)), EBox(),
       EBox(ECoord3(1, 1, 1), ECoord3(6, 6, 6)), zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EBox u = c.a;
    EBox& ur = (u += c.b);
    EXPECT_EQ(&ur, &u);
    ExpectBox(u, c.unite.GetMin(), c.unite.GetMax());
    // Both operators change their left operand, so each starts from a fresh copy of the case's
    // first box.
    EBox i = c.a;
    EBox& ir = (i *= c.b);
    EXPECT_EQ(&ir, &i);
    ExpectBox(i, c.intersect.GetMin(), c.intersect.GetMax());
  }
  EBox disjoint = unit;
  disjoint *= EBox(ECoord3(2, 2, 2), ECoord3(3, 3, 3));
  // IsEmpty therefore cannot tell a caller that two boxes were disjoint.
  EXPECT_FALSE(disjoint.IsEmpty());  // all zeros, which does not read as empty
}

TEST(BoxTest, Interference) {
  const EBox unit(ECoord3(0, 0, 0), ECoord3(1, 1, 1));
  struct BoxCase {
    const char* name;
    EBox other;
    bool hit;
  };
  // Bounds are inclusive, so sharing a face or a single corner is a hit, while a gap on one axis
  // is enough for a miss.
  const BoxCase boxes[] = {
      {"inside", EBox(ECoord3(0.25, 0.25, 0.25), ECoord3(0.5, 0.5, 0.5)), true},
      {"touching face", EBox(ECoord3(1, 0, 0), ECoord3(2, 1, 1)), true},
      {"touching corner", EBox(ECoord3(-1, -1, -1), ECoord3(0, 0, 0)), true},
      {"apart on y", EBox(ECoord3(0, 1.5, 0), ECoord3(1, 2, 1)), false},
      {"apart on z", EBox(ECoord3(0, 0, -2), ECoord3(1, 1, -0.5)), false},
      {"enclosing", EBox(ECoord3(-5, -5, -5), ECoord3(5, 5, 5)), true},
  };
  for (const BoxCase& c : boxes) {
    EXPECT_EQ(unit.IsInterference(c.other), c.hit) << c.name;
    // The answer must not depend on which box is asked, including when one encloses the other.
    EXPECT_EQ(c.other.IsInterference(unit), c.hit) << c.name << " (swapped)";
  }
  struct PointCase {
    const char* name;
    ECoord3 p;
    bool hit;
  };
  const PointCase points[] = {
      {"centre", ECoord3(0.5, 0.5, 0.5), true},
      {"on a face", ECoord3(1, 0.5, 0.5), true},
      {"on the min corner", ECoord3(0, 0, 0), true},
      {"outside on z", ECoord3(0.5, 0.5, 1.0000001), false},
      {"NaN", ECoord3(kNaN, 0.5, 0.5), false},
  };
  for (const PointCase& c : points) EXPECT_EQ(unit.IsInterference(c.p), c.hit) << c.name;
}

TEST(BoxTest, NormalizeTranslateExpand) {
  EBox b(ECoord3(3, 0, 5), ECoord3(1, 2, 4));
  b.Normalize();
  // Each axis is put in order by itself: x and z were inverted and swap, y stays as it was.
  ExpectBox(b, ECoord3(1, 0, 4), ECoord3(3, 2, 5));
  b.Translate(EVector3(1, -1, 0.5));
  ExpectBox(b, ECoord3(2, -1, 4.5), ECoord3(4, 1, 5.5));
  b.Expand(0.5);
  // The amount is added on both sides, so each extent grows by twice 0.5: x goes from 2..4 to
  // 1.5..4.5.
  ExpectBox(b, ECoord3(1.5, -1.5, 4), ECoord3(4.5, 1.5, 6));

  EBox nan(ECoord3(0, 0, 0), ECoord3(kNaN, 1, 1));
  nan.Normalize();  // max >= min does not hold for a NaN: swapped
  EXPECT_TRUE(std::isnan(nan.GetMin().x));
  EXPECT_EQ(nan.GetMax().x, 0.0);
}

}  // namespace
}  // namespace ulv
