/*
 * Checks the double-precision vector types: lengths, conversion to and from float and double
 * arrays, and the operators. The operator test also fixes result types at compile time, since a
 * point minus a point must give a direction while a point plus or minus a direction stays a point.
 * Inputs are mostly chosen so that the results are exact.
 */
#include "foundation/vector3.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace ulv {
namespace {

void ExpectXyz(const EVectorBase3& v, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(v.x, x);
  EXPECT_DOUBLE_EQ(v.y, y);
  EXPECT_DOUBLE_EQ(v.z, z);
}

TEST(Vector3Test, LengthNormAndNormalize) {
  const EVector3 v(3.0, 4.0, 0.0);
  // Norm is the squared length, 9 + 16 = 25, and Length is its root.
  EXPECT_EQ(v.Norm(), 25.0);
  EXPECT_EQ(v.Length(), 5.0);
  EXPECT_EQ(ECoord3(3.0, 4.0, 0.0).DistanceToOrigin(), 5.0);

  struct Case {
    const char* name;
    EVector3 in;
    EVector3 expected;
  };
  // Normalize takes the wanted length. For (3, 0, 4) the length is 5, so the factor is 2 / 5 = 0.4
  // and the result (1.2, 0, 1.6). Vectors too short to divide by come back unchanged.
  const Case cases[] = {
      {"shorter than 1e-30 stays", EVector3(0.0, 0.0, 1e-31), EVector3(0.0, 0.0, 1e-31)},
      {"zero stays", EVector3(), EVector3()},
      {"rescaled to 2", EVector3(0.0, 0.0, 3.0), EVector3(0.0, 0.0, 2.0)},
      {"direction kept", EVector3(3.0, 0.0, 4.0), EVector3(1.2, 0.0, 1.6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EVector3 v2 = c.in;
    EVector3& r = v2.Normalize(2.0);
    EXPECT_EQ(&r, &v2);
    ExpectXyz(v2, c.expected.x, c.expected.y, c.expected.z);
  }
}

TEST(Vector3Test, ComponentsInAndOut) {
  const double d[3] = {1.5, -2.5, 3.5};
  const float f[3] = {0.25f, 0.5f, 0.75f};
  ExpectXyz(ECoord3(d), 1.5, -2.5, 3.5);
  ExpectXyz(EVector3(f), 0.25, 0.5, 0.75);
  // A bare nullptr would fit the float and the double pointer constructors alike, so the cast
  // picks one. Null gives zeros.
  ExpectXyz(ECoord3(static_cast<const double*>(nullptr)), 0.0, 0.0, 0.0);

  ECoord3 p;
  p.SetComponents(0.1f, 0.2f, 0.3f);  // widened from float
  // 0.1f widened to double is not 0.1, so the expected values must be widened in the same way.
  ExpectXyz(p, static_cast<double>(0.1f), static_cast<double>(0.2f), static_cast<double>(0.3f));
  p.SetComponents(1, 2, 3);  // integers take the double overload
  ExpectXyz(p, 1.0, 2.0, 3.0);
  p[2] = 7.0;
  EXPECT_EQ(p.GetComponent(2), 7.0);
  EXPECT_EQ(p[0], 1.0);

  EVector3 precise(0.1, 1e300, -0.0);
  float narrowed[3];
  precise.GetComponents(narrowed);
  EXPECT_EQ(narrowed[0], 0.1f);
  // 1e300 is beyond the range of float and narrows to infinity.
  EXPECT_TRUE(std::isinf(narrowed[1]));
  double wide[3];
  precise.GetComponents(wide);
  EXPECT_EQ(wide[0], 0.1);
  // -0.0 compares equal to 0.0, so only the sign bit shows that it was kept.
  EXPECT_TRUE(std::signbit(wide[2]));
}

TEST(Vector3Test, OperatorsKeepPointAndDirectionApart) {
  const ECoord3 p(1.0, 2.0, 3.0);
  const ECoord3 q(4.0, 6.0, 8.0);
  const EVector3 v(0.5, 0.25, -1.0);

  static_assert(std::is_same_v<decltype(p + v), ECoord3>);
  static_assert(std::is_same_v<decltype(v + v), EVector3>);
  static_assert(std::is_same_v<decltype(q - p), EVector3>);
  static_assert(std::is_same_v<decltype(p - v), ECoord3>);
  static_assert(std::is_same_v<decltype(-p), ECoord3>);
  static_assert(std::is_same_v<decltype(2.0 * p), ECoord3>);

  ExpectXyz(p + v, 1.5, 2.25, 2.0);
  ExpectXyz(q - p, 3.0, 4.0, 5.0);  // from p to q
  ExpectXyz(p - v, 0.5, 1.75, 4.0);
  ExpectXyz(v - v, 0.0, 0.0, 0.0);
  ExpectXyz(-p, -1.0, -2.0, -3.0);
  ExpectXyz(p * 2.0, 2.0, 4.0, 6.0);
  ExpectXyz(2.0 * v, 1.0, 0.5, -2.0);
  ExpectXyz(p / 4.0, 0.25, 0.5, 0.75);
  // The differences are 3, 4 and 5, whose squares add up to 50.
  EXPECT_EQ(p.Distance(q), std::sqrt(50.0));

  ECoord3 m = p;
  (m += v) -= v;
  ExpectXyz(m, 1.0, 2.0, 3.0);
  (m *= 3.0).Scale(2.0);
  ExpectXyz(m, 6.0, 12.0, 18.0);
  m /= 0.0;  // unguarded: multiplies by 1/0
  EXPECT_TRUE(std::isinf(m.x));

  const EVector3 a(1.0, 2.0, 3.0);
  const EVector3 b(-2.0, 0.5, 4.0);
  // Between two vectors, % is the dot product, here -2 + 1 + 12 = 11, and * is the cross product,
  // here (6.5, -10, 4.5).
  EXPECT_EQ(a % b, 1.0 * -2.0 + 2.0 * 0.5 + 3.0 * 4.0);
  ExpectXyz(a * b, 2.0 * 4.0 - 3.0 * 0.5, 3.0 * -2.0 - 1.0 * 4.0, 1.0 * 0.5 - 2.0 * -2.0);
  ExpectXyz(EVector3(1, 0, 0) * EVector3(0, 1, 0), 0.0, 0.0, 1.0);
}

}  // namespace
}  // namespace ulv

namespace ulv {
namespace {

TEST(Vector3DeathTest, ComponentOutOfRangeAssertsInDebugBuilds) {
  ECoord3 p(1, 2, 3);
  // Release builds read the last component; debug builds stop.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(p.GetComponent(3), 3.0), "out of range");
  // With NDEBUG the macro just runs its statement, so the inner check counts there: index -1 also
  // reads z, which is 3.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(p[-1], 3.0), "out of range");
}

}  // namespace
}  // namespace ulv
