/*
 * Pins down the arithmetic of EMatrix4 and EFixedMatrix4, where points are row vectors, p * (A *
 * B) applies A first, and the translation sits in elements 12 to 14. Small cases compare with
 * matrices written out by hand; random ones check identities such as a * inverse = 1, using a
 * determinant computed here and not by the class. EFixedMatrix4 also remembers its classification
 * in a flag word, so its tests follow how that word is filled, copied and cleared. The last test
 * relies on assertions and is built only without NDEBUG.
 */
#include "foundation/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <cstring>
#include <random>

#include "foundation/box.h"
#include "foundation/mm_box.h"

namespace ulv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

EMatrix4 Rows(std::initializer_list<double> values) {
  double e[16];
  int i = 0;
  for (double v : values) e[i++] = v;
  return EMatrix4(e);
}

EMatrix4 Diag(double a, double b, double c, double d) {
  return Rows({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}

// A zero tolerance means exact equality, under which -0.0 still equals 0.0 but a NaN fails. That
// makes this stricter than IsSameMatrix, which lets a NaN difference pass.
void ExpectMatrix(const EMatrix4& m, const EMatrix4& expected, double tol = 0.0) {
  for (int32_t i = 0; i < 16; ++i) {
    if (tol == 0.0) {
      EXPECT_EQ(m[i], expected[i]) << "element " << i;
    } else {
      EXPECT_NEAR(m[i], expected[i], tol) << "element " << i;
    }
  }
}

void ExpectXyz(const EVectorBase3& v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Determinant by cofactor expansion, independent of the LU code.
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
// Expands along row 0, with alternating signs. For Diag(2, 4, 8, 1) only column 0 contributes: 2 *
// (4 * 8 * 1) = 64.
double Det4(const EMatrix4& m) {
  double det = 0.0;
  for (int32_t col = 0; col < 4; ++col) {
    double minor[9];
    int k = 0;
    for (int32_t r = 1; r < 4; ++r) {
      for (int32_t c = 0; c < 4; ++c) {
        if (c != col) minor[k++] = m[r * 4 + c];
      }
    }
    const double cofactor = Det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5],
                                 minor[6], minor[7], minor[8]);
    det += (col % 2 == 0 ? 1.0 : -1.0) * m[col] * cofactor;
  }
  return det;
}

EMatrix4 RandomMatrix(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> d(-2.0, 2.0);
  double e[16];
  for (double& v : e) v = d(rng);
  return EMatrix4(e);
}

// Setting column 3 to (0, 0, 0, 1) keeps w at 1 for every point, so no divide can change a
// transformed result.
EMatrix4 Affine(EMatrix4 m) {
  m[3] = m[7] = m[11] = 0.0;
  m[15] = 1.0;
  return m;
}

TEST(Matrix4Test, ConstructionAndAccess) {
  ExpectMatrix(EMatrix4(), Diag(1, 1, 1, 1));
  ExpectMatrix(EMatrix4(static_cast<const double*>(nullptr)), Diag(1, 1, 1, 1));

  double a[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = r * 10 + c;
  }
  EMatrix4 m(a);
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(m.GetElement(r, c), r * 10.0 + c);
      EXPECT_EQ(m[static_cast<int32_t>(r * 4 + c)], r * 10.0 + c);
    }
  }
  double flat[16];
  m.GetElements(flat);
  EXPECT_EQ(flat[6], 12.0);
  m.GetElements(static_cast<double*>(nullptr));  // nothing to do
  double back[4][4];
  m.GetElements(back);
  EXPECT_EQ(back[3][1], 31.0);

  EMatrix4 t = m;
  EMatrix4& tr = t.Transpose();
  EXPECT_EQ(&tr, &t);
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(t.GetElement(r, c), m.GetElement(c, r));
  }
  EMatrix4 s;
  s.SetElements(back);
  ExpectMatrix(s, m);
  s.SetZero();
  ExpectMatrix(s, Diag(0, 0, 0, 0));
  s.Initialize();
  ExpectMatrix(s, EMatrix4());
}

// Scaling multiplies columns 0 to 2 in all four rows, the translation row included: (1, 2, 3)
// becomes (2, 4, 6), while the 0.5 in column 3 and m[15] stay. Dividing by s is the same as
// scaling by 1 / s, except that a divisor near zero changes nothing.
TEST(Matrix4Test, ScaleActsOnColumnsZeroToTwo) {
  EMatrix4 m;
  ExpectMatrix(m.Scale(2.0), Diag(2, 2, 2, 1));

  EMatrix4 t;
  t.Translate(EVector3(1, 2, 3));
  t[3] = 0.5;  // column 3 is never scaled
  const EMatrix4 expected = Rows({2, 0, 0, 0.5, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1});
  ExpectMatrix(t * 2.0, expected);
  ExpectMatrix(2.0 * t, expected);
  EMatrix4 u = t;
  ExpectMatrix(u *= 2.0, expected);
  ExpectMatrix(t / 0.5, expected);
  ExpectMatrix(t / 1e-13, t);  // too small to divide by: unchanged
  EMatrix4 v = t;
  ExpectMatrix(v /= 0.0, t);
  ExpectMatrix(EMatrix4().Scale(1, 2, 3), Diag(1, 2, 3, 1));
}

// Translate multiplies by a translation matrix on the right, so the offset is weighted by m[15]:
// with m[15] = 2 the offset (1, 2, 3) adds (2, 4, 6).
TEST(Matrix4Test, TranslateUsesM15) {
  EMatrix4 m = Diag(1, 1, 1, 2);
  m.Translate(EVector3(1, 2, 3));
  EXPECT_EQ(m[12], 2.0);
  EXPECT_EQ(m[13], 4.0);
  EXPECT_EQ(m[14], 6.0);
}

// Inverse() reports failure through its return value and must not leave a half-reduced matrix
// behind. The limit applies to a row's size as well as to the determinant: Diag(1e-7, 1e-7, 1e-7,
// 1) has rows well above 1e-20, but its determinant is 1e-21.
TEST(Matrix4Test, InverseOfSingularMatricesFailsAndLeavesThemAlone) {
  struct Case {
    const char* name;
    EMatrix4 m;
  };
  const Case cases[] = {
      {"zero row", Rows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3})},
      {"row below 1e-20", Diag(1, 1, 1e-21, 1)},
      {"dependent rows", Rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1})},
      {"determinant below 1e-20", Diag(1e-7, 1e-7, 1e-7, 1)},
      {"NaN", Rows({kNaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"zero", Diag(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EMatrix4 m = c.m;
    EXPECT_FALSE(m.Inverse());
    for (int32_t i = 0; i < 16; ++i) {
      EXPECT_TRUE(m[i] == c.m[i] || (std::isnan(m[i]) && std::isnan(c.m[i])));
    }
  }
  EMatrix4 d = Diag(2, 4, 8, 1);
  EXPECT_TRUE(d.Inverse());
  ExpectMatrix(d, Diag(0.5, 0.25, 0.125, 1));
}

TEST(Matrix4Test, RandomMatricesInverseProductsAndMirror) {
  std::mt19937_64 rng(20240601);
  int mirrored = 0;
  int checked = 0;
  for (int n = 0; n < 200; ++n) {
    const EMatrix4 a = RandomMatrix(rng);
    const EMatrix4 b = RandomMatrix(rng);
    // Nearly singular matrices magnify rounding beyond the tolerances below, so such pairs are
    // skipped; the count after the loop makes sure that enough pairs remain.
    if (std::fabs(Det4(a)) < 1e-3 || std::fabs(Det4(b)) < 1e-3) continue;
    ++checked;
    EMatrix4 inv = a;
    ASSERT_TRUE(inv.Inverse());
    EXPECT_TRUE((a * inv).IsSameMatrix(EMatrix4(), 1e-9)) << n;
    EXPECT_TRUE((inv * a).IsSameMatrix(EMatrix4(), 1e-9)) << n;
    EXPECT_TRUE(((a / b) * b).IsSameMatrix(a, 1e-8)) << n;
    EMatrix4 q = a;
    q /= b;
    ExpectMatrix(q, a / b);
    EXPECT_TRUE((1.0 / a).IsSameMatrix(inv, 1e-15));
    EXPECT_TRUE((3.0 / a).IsSameMatrix(inv * 3.0, 1e-12));

    EMatrix4 c = a;
    c *= b;
    ExpectMatrix(c, a * b);

    // On the affine parts: row vectors compose left to right, and the mirror
    // test agrees with the sign of the determinant.
    const EMatrix4 affine = Affine(a);
    const ECoord3 p(0.3, -0.7, 1.1);
    const ECoord3 once = p * (affine * Affine(b));
    const ECoord3 twice = (p * affine) * Affine(b);
    ExpectXyz(once, twice.x, twice.y, twice.z, 1e-12);
    // With column 3 at (0, 0, 0, 1) this equals the determinant of the upper-left 3x3, whose sign
    // tells whether handedness flips. Near zero the sign is unreliable.
    const double det = Det4(affine);
    if (std::fabs(det) < 1e-6) continue;
    EXPECT_EQ(affine.IsMirrorMatrix(), det < 0.0) << n;
    if (det < 0.0) ++mirrored;
  }
  EXPECT_GT(checked, 150);
  EXPECT_GT(mirrored, 20);
}

TEST(Matrix4Test, RowVectorsComposeLeftToRight) {
  EMatrix4 a;
  a.RotateZ(kPi / 2);
  EMatrix4 b;
  b.Translate(EVector3(10, 0, 0));
  // p * (A * B): rotate first, then translate.
  ExpectXyz(ECoord3(1, 0, 0) * (a * b), 10, 1, 0);
  ExpectXyz(ECoord3(1, 0, 0) * (b * a), 0, 11, 0);
  // Composing members multiply on the right: the same as the product.
  EMatrix4 c = a;
  c.Translate(EVector3(10, 0, 0));
  ExpectMatrix(c, a * b);
}

// When the divisor has no inverse, the division operators go on as if it were the identity: a /
// singular is a, and 2.0 / singular is the identity scaled by 2. The quotient carries no sign of
// this, so code that has to know calls Inverse() and looks at its result.
TEST(Matrix4Test, SingularDivisorIsTakenAsTheIdentity) {
  EMatrix4 a;
  a.RotateX(0.3).Translate(EVector3(1, 2, 3));
  const EMatrix4 singular = Diag(1, 1, 0, 1);
  ExpectMatrix(a / singular, a);
  EMatrix4 b = a;
  ExpectMatrix(b /= singular, a);
  ExpectMatrix(2.0 / singular, Diag(2, 2, 2, 1));
}

TEST(Matrix4Test, Rotations) {
  EMatrix4 z;
  z.RotateZ(kPi / 2);
  ExpectXyz(ECoord3(1, 0, 0) * z, 0, 1, 0);
  EMatrix4 axis;
  axis.Rotate(kPi / 2, EVector3(0, 0, 5));
  EXPECT_TRUE(axis.IsSameMatrix(z, 1e-15));
  EMatrix4 cs;
  cs.Rotate(0.6, 0.8, EVector3(0, 0, 1));
  ExpectMatrix(cs, EMatrix4().RotateZ(0.6, 0.8), 1e-15);

  // With cosine 0 and sine 1 the elements are exact. The rows show the sense of each turn: about
  // x, y goes to z; about y, z goes to x; about z, x goes to y.
  ExpectMatrix(EMatrix4().RotateX(0, 1), Rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}));
  ExpectMatrix(EMatrix4().RotateY(0, 1), Rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
  ExpectMatrix(EMatrix4().RotateZ(0, 1), Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(EMatrix4().RotateX(0.4).IsSameMatrix(EMatrix4().RotateX(std::cos(0.4), std::sin(0.4)), 0));
  EXPECT_TRUE(EMatrix4().RotateY(0.4).IsSameMatrix(EMatrix4().RotateY(std::cos(0.4), std::sin(0.4)), 0));

  // About a general axis: the axis stays, a perpendicular turns by the angle
  // with the right-hand rule, and the result is a proper rotation.
  const EVector3 dir(1, -2, 2);  // length 3
  const double angle = 0.9;
  EMatrix4 r;
  r.Rotate(angle, dir);
  ExpectXyz(EVector3(dir) * r, 1, -2, 2);
  // (2, 1, 0) is perpendicular to (1, -2, 2), since 2 - 2 + 0 = 0. Between vectors % is the dot
  // product and * the cross product, and Norm() is the squared length, here 5. The first check
  // therefore divides 5 cos(angle) by 5, and the second 15 sin(angle) by 5 * 3.
  const EVector3 perp(2, 1, 0);
  const EVector3 turned = perp * r;
  EXPECT_NEAR(turned % perp / perp.Norm(), std::cos(angle), 1e-12);
  EXPECT_NEAR(((perp * turned) % dir) / (perp.Norm() * dir.Length()), std::sin(angle), 1e-12);
  EXPECT_FALSE(r.IsScaled());
  EXPECT_FALSE(r.IsMirrorMatrix());
  EXPECT_NEAR(Det4(r), 1.0, 1e-12);
  // Axes along -z and along x take the other branches.
  ExpectMatrix(EMatrix4().Rotate(angle, EVector3(0, 0, -2)), EMatrix4().RotateZ(-angle), 1e-15);
  ExpectMatrix(EMatrix4().Rotate(angle, EVector3(3, 0, 0)), EMatrix4().RotateX(angle), 1e-15);

  EMatrix4 nan;
  nan.Rotate(angle, EVector3(0, 0, 0));
  EXPECT_TRUE(std::isnan(nan[0]));
}

// Only the directions count, not the lengths. Parallel vectors need no turn, opposite ones have no
// unique axis to turn about, and a zero vector has no direction; in these cases Rotate leaves the
// matrix as it was. A caller who wants the half turn between opposite directions must supply an
// axis.
TEST(Matrix4Test, RotateFromOneDirectionToAnother) {
  struct Case {
    const char* name;
    EVector3 from;
    EVector3 to;
    bool changes;
  };
  const Case cases[] = {
      {"x to y", EVector3(1, 0, 0), EVector3(0, 5, 0), true},
      {"oblique", EVector3(1, 2, 3), EVector3(-3, 0.5, 1), true},
      {"opposite", EVector3(1, 0, 0), EVector3(-1, 0, 0), false},
      {"same", EVector3(0, 2, 0), EVector3(0, 7, 0), false},
      {"zero from", EVector3(0, 0, 0), EVector3(0, 1, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EMatrix4 start;
    start.Translate(EVector3(1, 2, 3));
    EMatrix4 m = start;
    m.Rotate(c.from, c.to);
    if (!c.changes) {
      ExpectMatrix(m, start);
      continue;
    }
    EMatrix4 r;
    r.Rotate(c.from, c.to);
    const EVector3 turned = EVector3(c.from).Normalize(1.0) * r;
    const EVector3 target = EVector3(c.to).Normalize(1.0);
    ExpectXyz(turned, target.x, target.y, target.z);
    ExpectMatrix(m, start * r);
  }
}

TEST(Matrix4Test, PointAndDirectionTransforms) {
  EMatrix4 m;
  m.Scale(2.0).Translate(EVector3(1, 2, 3));
  ExpectXyz(ECoord3(1, 1, 1) * m, 3, 4, 5, 0);
  ExpectXyz(EVector3(1, 1, 1) * m, 2, 2, 2, 0);  // no translation

  // A projective column divides points and directions by the same w.
  EMatrix4 p = m;
  p[3] = 1.0;  // w = x + m15 = x + 1
  // w is 1 + 1 = 2, so the point (3, 4, 5) is halved. A direction leaves out the translation but
  // still uses m[15] in w, which halves (2, 2, 2) to (1, 1, 1).
  ExpectXyz(ECoord3(1, 1, 1) * p, 1.5, 2, 2.5, 0);
  ExpectXyz(EVector3(1, 1, 1) * p, 1, 1, 1, 0);

  // w below 1e-12 is taken as 1: no divide.
  EMatrix4 flat = m;
  flat[15] = 0.0;
  ExpectXyz(ECoord3(1, 1, 1) * flat, 3, 4, 5, 0);
  ECoord3 q(1, 1, 1);
  ECoord3& qr = (q *= flat);
  EXPECT_EQ(&qr, &q);
  EVector3 v(1, 1, 1);
  EVector3& vr = (v *= flat);
  EXPECT_EQ(&vr, &v);
}

// IsScaled measures only row 0, after dividing it by m[3] + m[15]; IsMirrorMatrix asks whether
// handedness flips, so two mirrored axes cancel out; IsRegularMatrix wants column 3 to be (0, 0,
// 0, 1) within 1e-12. In the homogeneous case row 0 has length 2 and 2 / 2 = 1, hence not scaled,
// yet m[15] = 2 makes it irregular.
TEST(Matrix4Test, Classification) {
  struct Case {
    const char* name;
    EMatrix4 m;
    bool scaled;
    bool mirrored;
    bool regular;
  };
  EMatrix4 rotated;
  rotated.Rotate(1.1, EVector3(1, 1, 0)).Translate(EVector3(5, 6, 7));
  EMatrix4 perspective;
  perspective[11] = -1.0;
  perspective[15] = 0.0;
  EMatrix4 nearlyAffine;
  nearlyAffine[15] = 1.0 + 1e-13;
  EMatrix4 projective;
  projective[7] = 1e-11;
  EMatrix4 homogeneous = Diag(2, 2, 2, 2);  // row 0 over m3 + m15 is of unit length
  const Case cases[] = {
      {"identity", EMatrix4(), false, false, true},
      {"rotation and translation", rotated, false, false, true},
      {"scale (1, 2, 3): only row 0 counts", EMatrix4().Scale(1, 2, 3), false, false, true},
      {"scale (2, 1, 1)", EMatrix4().Scale(2, 1, 1), true, false, true},
      {"scale within 1e-6", EMatrix4().Scale(1 + 1e-7, 1, 1), false, false, true},
      {"mirror in x", EMatrix4().Scale(-1, 1, 1), false, true, true},
      {"mirror in z", EMatrix4().Scale(1, 1, -1), false, true, true},
      {"two mirrors", EMatrix4().Scale(-1, -1, 1), false, false, true},
      // (0, 0, 1) has w = -1 and lands on (0, 0, -1): left-handed.
      {"perspective", perspective, false, true, false},
      {"m15 within 1e-12 of 1", nearlyAffine, false, false, true},
      {"m7 above 1e-12", projective, false, false, false},
      {"homogeneous scale", homogeneous, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.m.IsScaled(), c.scaled);
    EXPECT_EQ(c.m.IsMirrorMatrix(), c.mirrored);
    EXPECT_EQ(c.m.IsRegularMatrix(), c.regular);
    // Made from a plain matrix, the word starts empty: nothing is worked out yet. It is a cache
    // that fills even on a const object.
    const EFixedMatrix4 f(c.m);
    EXPECT_EQ(f.GetFlags(), 0u);
    f.PrepareAllFlag();
    const auto field = [&](uint32_t shift, bool yes) {
      return (yes ? EFixedMatrix4::s_iFlagYes : EFixedMatrix4::s_iFlagNo) << shift;
    };
    // Each answer has its own field, 1 for yes and 2 for no. The identity gives 2 (not scaled) | 2
    // << 4 (not mirrored) | 1 << 8 (regular) = 0x122.
    EXPECT_EQ(f.GetFlags(), field(EFixedMatrix4::s_iScaledShift, c.scaled) |
                                field(EFixedMatrix4::s_iMirrorShift, c.mirrored) |
                                field(EFixedMatrix4::s_iRegularShift, c.regular));
    EXPECT_EQ(f.IsScaled(), c.scaled);
    EXPECT_EQ(f.IsMirrorMatrix(), c.mirrored);
    EXPECT_EQ(f.IsRegularMatrix(), c.regular);
  }
}

TEST(Matrix4Test, SameMatrixTolerance) {
  EMatrix4 a;
  EMatrix4 b;
  b[6] = 1e-9;
  EXPECT_TRUE(a.IsSameMatrix(b, 1e-9));
  EXPECT_FALSE(a.IsSameMatrix(b, 1e-10));
  b[6] = kNaN;  // a NaN difference is not a difference
  EXPECT_TRUE(a.IsSameMatrix(b, 0.0));
}

TEST(FixedMatrix4Test, IdentityPresetAndCachedAnswers) {
  // The default constructor knows its matrix and sets all three answers beforehand, so the queries
  // have nothing to add to the word.
  const EFixedMatrix4 identity;
  EXPECT_EQ(identity.GetFlags(), 0x122u);
  EXPECT_TRUE(identity.IsRegularMatrix());
  EXPECT_FALSE(identity.IsScaled());
  EXPECT_FALSE(identity.IsMirrorMatrix());
  EXPECT_EQ(identity.GetFlags(), 0x122u);
  ExpectMatrix(identity.GetMatrix(), EMatrix4());

  // The word is trusted: a preset answer is not recomputed.
  EFixedMatrix4 mirror(EMatrix4().Scale(-1, 1, 1));
  EXPECT_EQ(mirror.GetFlags(), 0u);
  EXPECT_TRUE(mirror.IsMirrorMatrix());
  EXPECT_EQ(mirror.GetFlags(), 0x10u);  // bits 4-5: yes
  EXPECT_EQ((mirror.GetFlags() >> EFixedMatrix4::s_iMirrorShift) & 3u, 1u);

  EFixedMatrix4 copy;
  copy = mirror;  // copies the word
  EXPECT_EQ(copy.GetFlags(), 0x10u);
  // The old word must go with the old matrix, or the answer stored for the mirror would be given
  // for a matrix that does not mirror.
  copy = EMatrix4().Scale(3.0);  // from a plain matrix: word cleared
  EXPECT_EQ(copy.GetFlags(), 0u);
  EXPECT_TRUE(copy.IsScaled());
  EXPECT_EQ(copy.GetFlags(), 0x1u);
  copy.Initialize();
  EXPECT_EQ(copy.GetFlags(), 0x122u);
  ExpectMatrix(copy.GetMatrix(), EMatrix4());

  double a[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}};
  const EFixedMatrix4 fromArray(a);
  EXPECT_EQ(fromArray.GetFlags(), 0u);
  EXPECT_EQ(fromArray[13], 5.0);
  double out[16];
  fromArray.GetElements(out);
  EXPECT_EQ(out[14], 6.0);
  fromArray.GetElements(static_cast<double*>(nullptr));
  const EFixedMatrix4 fromNull(static_cast<const double*>(nullptr));
  EXPECT_EQ(fromNull.GetFlags(), 0u);
  EXPECT_TRUE(fromNull.IsSameMatrix(identity, 0.0));
}

TEST(FixedMatrix4Test, TransformsSkipTheDivideWhenRegular) {
  // m15 = 1 + 1e-13 is regular: the fixed matrix does not divide by it.
  EMatrix4 m;
  // The translation comes before the change to m[15], because Translate weights its offset by that
  // element. The large values make a divide visible: 2e6 / (1 + 1e-13) is about 2e-7 below 2e6,
  // far more than the spacing of doubles there.
  m.Translate(EVector3(1e6, 0, 0));
  m[15] = 1.0 + 1e-13;
  const EFixedMatrix4 f(m);
  const ECoord3 viaFixed = ECoord3(1e6, 0, 0) * f;
  EXPECT_EQ((f.GetFlags() >> EFixedMatrix4::s_iRegularShift) & 3u, EFixedMatrix4::s_iFlagYes);
  EXPECT_EQ(viaFixed.x, 1e6 + 1e6);
  EXPECT_NE((ECoord3(1e6, 0, 0) * m).x, viaFixed.x);  // the plain matrix divides
  const EVector3 dir = EVector3(1, 2, 3) * f;
  ExpectXyz(dir, 1, 2, 3, 0);

  // A projective fixed matrix divides like the plain one.
  EMatrix4 p;
  p[3] = 1.0;
  const EFixedMatrix4 fp(p);
  ExpectXyz(ECoord3(1, 2, 3) * fp, 0.5, 1, 1.5, 0);
  ExpectXyz(EVector3(1, 2, 3) * fp, 0.5, 1, 1.5, 0);
  EXPECT_EQ((fp.GetFlags() >> EFixedMatrix4::s_iRegularShift) & 3u, EFixedMatrix4::s_iFlagNo);
}

TEST(FixedMatrix4Test, MultMatrixTransformsTheEightCorners) {
  const float f[6] = {-1, 0, 2, 3, 4, 5};
  const EBox box(f);
  UlvMMBoxCorner corners;
  for (char i = 0; i < 8; ++i) box.GetCorner(i).GetComponents(corners.v[static_cast<int>(i)]);

  struct Case {
    const char* name;
    EMatrix4 m;
  };
  EMatrix4 affine;
  affine.Rotate(0.5, EVector3(1, 1, 1)).Scale(1.5).Translate(EVector3(-2, 7, 1));
  EMatrix4 projective = affine;
  projective[11] = 0.25;
  const Case cases[] = {{"affine", affine}, {"projective", projective}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EFixedMatrix4 fm(c.m);
    UlvMMBoxCorner out;
    fm.MultMatrix(&corners, &out);
    for (int i = 0; i < 8; ++i) {
      const ECoord3 expected = ECoord3(corners.v[i]) * c.m;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(out.v[i][k], static_cast<float>(expected[k]));
    }
    UlvMMBoxCorner inPlace = corners;
    // Source and destination may be the same object. Every output coordinate depends on all three
    // input ones, so a corner must be read completely before any of it is overwritten.
    fm.MultMatrix(&inPlace, &inPlace);
    EXPECT_EQ(std::memcmp(&inPlace, &out, sizeof(out)), 0);
    fm.MultMatrix(nullptr, &inPlace);  // nothing to do
    fm.MultMatrix(&corners, nullptr);
  }
}

}  // namespace
}  // namespace ulv

#ifndef NDEBUG
namespace ulv {
namespace {

// 16 is the first index past the end, and row 4 the first row past the last. EXPECT_DEATH runs the
// statement in a child process, so the assertion does not end the test program.
TEST(Matrix4DeathTest, ElementOutOfRangeAssertsInDebugBuilds) {
  const EMatrix4 m;
  EXPECT_DEATH((void)m[16], "out of range");
  EXPECT_DEATH((void)m.GetElement(4, 0), "out of range");
}

}  // namespace
}  // namespace ulv
#endif
