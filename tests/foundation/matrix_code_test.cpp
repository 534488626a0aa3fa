/*
 * Checks the compact code for a placement made of quarter turns: an identity flag, three indices
 * from 0 to 3 for the turns about x, y and z, and a translation. UlvConvMatrixData encodes when
 * its first argument is a matrix and decodes when it is a bool; both return 0 on success and 10
 * for arguments they refuse, and encoding returns -1 for a matrix that has no code. The last test
 * takes all 64 codes both ways.
 */
#include "foundation/matrix_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "foundation/matrix4.h"

namespace ulv {
namespace {

EMatrix4 Decode(bool identity, const int32_t idx[3], const double t[3]) {
  double out[16];
  EXPECT_EQ(UlvConvMatrixData(identity, idx, t, out), 0);
  return EMatrix4(out);
}

TEST(MatrixCodeTest, EncodesIdentityRotationsAndRefusesTheRest) {
  bool identity = false;
  int32_t idx[3] = {9, 9, 9};
  double t[3] = {9, 9, 9};

  // Deviations of 1e-13 are within tolerance, and the code drops them: the translation comes back
  // as exactly 0.
  EMatrix4 nearIdentity;
  nearIdentity[12] = 1e-13;
  nearIdentity[5] = 1.0 - 1e-13;
  for (const EMatrix4& m : {EMatrix4(), nearIdentity}) {
    double e[16];
    m.GetElements(e);
    EXPECT_EQ(UlvConvMatrixData(e, &identity, idx, t), 0);
    EXPECT_TRUE(identity);
    EXPECT_EQ(idx[0] | idx[1] | idx[2], 0);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[1], 0.0);
    EXPECT_EQ(t[2], 0.0);
  }
  EXPECT_EQ(UlvConvMatrixData(nullptr, &identity, idx, t), 0);  // null reads as the identity
  EXPECT_TRUE(identity);

  double e[16];
  EMatrix4().RotateZ(std::numbers::pi / 2).Translate(EVector3(1, 2, 3)).GetElements(e);
  EXPECT_EQ(UlvConvMatrixData(e, &identity, idx, t), 0);
  EXPECT_FALSE(identity);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 0);
  EXPECT_EQ(idx[2], 1);
  EXPECT_EQ(t[0], 1.0);
  EXPECT_EQ(t[1], 2.0);
  EXPECT_EQ(t[2], 3.0);

  struct Case {
    const char* name;
    EMatrix4 m;
  };
  EMatrix4 nan;
  nan[6] = std::numeric_limits<double>::quiet_NaN();
  // A refused matrix gives the same flag, indices and translation as a pure translation would, so
  // only the return value tells them apart. The last case bounds the tolerance from above: 1e-11
  // is too far off, where 1e-13 passed.
  const Case refused[] = {
      {"scaled by 2", EMatrix4().Scale(2.0).Translate(EVector3(4, 5, 6))},
      {"30 degrees", EMatrix4().RotateY(std::numbers::pi / 6)},
      {"NaN element", nan},
      {"off by 1e-11", EMatrix4().RotateX(0, 1).Translate(EVector3(4, 5, 6)).Scale(1.0 + 1e-11)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    c.m.GetElements(e);
    EXPECT_EQ(UlvConvMatrixData(e, &identity, idx, t), -1);
    EXPECT_FALSE(identity);
    EXPECT_EQ(idx[0] | idx[1] | idx[2], 0);
    EXPECT_EQ(t[0], c.m[12]);  // the translation is kept
    EXPECT_EQ(t[2], c.m[14]);
  }

  EXPECT_EQ(UlvConvMatrixData(e, nullptr, idx, t), 10);
  EXPECT_EQ(UlvConvMatrixData(e, &identity, nullptr, t), 10);
  EXPECT_EQ(UlvConvMatrixData(e, &identity, idx, nullptr), 10);
}

TEST(MatrixCodeTest, DecodesCodes) {
  const int32_t x1[3] = {1, 0, 0};
  const double zero[3] = {0, 0, 0};
  const EMatrix4 rx = Decode(false, x1, zero);
  const double rows[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(rx[i], rows[i]) << i;

  const double t[3] = {7, 8, 9};
  const EMatrix4 id = Decode(true, x1, t);  // identity: indices and translation ignored
  EXPECT_TRUE(id.IsSameMatrix(EMatrix4(), 0.0));
  double out[16];
  EXPECT_EQ(UlvConvMatrixData(true, nullptr, nullptr, out), 0);

  // Refused inputs write nothing.
  const int32_t bad[][3] = {{4, 0, 0}, {0, -1, 0}, {0, 0, 1000000}};
  for (const auto& b : bad) {
    for (double& o : out) o = 42.0;
    EXPECT_EQ(UlvConvMatrixData(false, b, t, out), 10);
    for (double o : out) EXPECT_EQ(o, 42.0);
  }
  EXPECT_EQ(UlvConvMatrixData(false, x1, t, nullptr), 10);
  EXPECT_EQ(UlvConvMatrixData(false, nullptr, t, out), 10);
  EXPECT_EQ(UlvConvMatrixData(false, x1, nullptr, out), 10);

  double m[16];
  UlvInitMatrixData(m);
  EXPECT_TRUE(EMatrix4(m).IsSameMatrix(EMatrix4(), 0.0));
  UlvInitMatrixData(nullptr);
}

// Every code decodes to its matrix, and that matrix encodes to the first code
// in search order (X outermost, Z innermost) with the same rotation; the 64
// codes cover the 24 quarter-turn rotations.
TEST(MatrixCodeTest, AllSixtyFourCodesRoundTrip) {
  // A translation other than zero keeps the all-zero code from being read back as the identity.
  const double t[3] = {-1.5, 2.25, 1e5};
  EMatrix4 decoded[64];
  for (int32_t i = 0; i < 64; ++i) {
    // i is 16 X + 4 Y + Z: 27 splits into 1, 2, 3.
    const int32_t idx[3] = {i / 16, (i / 4) % 4, i % 4};
    decoded[i] = Decode(false, idx, t);
    // The same as building the code by hand.
    const double c[4] = {1, 0, -1, 0};
    const double s[4] = {0, 1, 0, -1};
    EMatrix4 expected;
    // The tables hold exact cosines and sines of 0, 90, 180 and 270 degrees, so no rounding enters
    // and zero tolerance works.
    expected.RotateX(c[idx[0]], s[idx[0]]).RotateY(c[idx[1]], s[idx[1]]).RotateZ(c[idx[2]], s[idx[2]]);
    expected.Translate(EVector3(t[0], t[1], t[2]));
    EXPECT_TRUE(decoded[i].IsSameMatrix(expected, 0.0)) << i;
  }
  std::set<int32_t> firsts;
  for (int32_t i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    // Finds the lowest code with the same rotation; the loop ends at i at the latest, since a
    // matrix matches itself. Three half turns, code 2 * 16 + 2 * 4 + 2 = 42, cancel out, so their
    // first is 0.
    int32_t first = 0;
    while (!decoded[first].IsSameMatrix(decoded[i], 1e-12)) ++first;
    firsts.insert(first);

    double e[16];
    decoded[i].GetElements(e);
    bool identity = true;
    int32_t idx[3];
    double back[3];
    ASSERT_EQ(UlvConvMatrixData(e, &identity, idx, back), 0);
    EXPECT_FALSE(identity);
    EXPECT_EQ(idx[0] * 16 + idx[1] * 4 + idx[2], first);
    EXPECT_EQ(back[0], t[0]);
    EXPECT_EQ(back[1], t[1]);
    EXPECT_EQ(back[2], t[2]);
    EXPECT_TRUE(Decode(false, idx, back).IsSameMatrix(decoded[i], 1e-12));
  }
  EXPECT_EQ(firsts.size(), 24u);
}

}  // namespace
}  // namespace ulv
