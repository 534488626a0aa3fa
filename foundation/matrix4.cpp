/*
 * Implements a 4x4 matrix of doubles for row vectors: a point multiplies from the left, element r
 * * 4 + c is row r, column c, and the translation sits in elements 12 to 14. Scaling, translation
 * and rotation change the matrix in place like a further factor on the right, so the step called
 * last acts last on a point. Division goes through Inverse, which returns false for a singular
 * matrix and leaves it unchanged; the division operators then fall back to a plain value instead
 * of reporting an error.
 */
#include "foundation/matrix4.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/mm_box.h"

namespace ulv {
namespace {

// Row scales, pivots and determinants below this make a matrix singular.
constexpr double kSingular = 1e-20;

bool Below(double magnitude, double limit) { return !(magnitude >= limit); }  // NaN counts as below

}  // namespace

// A non-null p must give 16 doubles in row order; null gives the identity.
EMatrix4::EMatrix4(const double* p) {
  if (p != nullptr) {
    std::memcpy(m_e, p, sizeof(m_e));
  } else {
    Initialize();
  }
}

void EMatrix4::Initialize() {
  SetZero();
  m_e[0] = m_e[5] = m_e[10] = m_e[15] = 1.0;
}

void EMatrix4::SetZero() {
  for (double& e : m_e) e = 0.0;
}

void EMatrix4::SetElements(const double a[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m_e[r * 4 + c] = a[r][c];
  }
}

void EMatrix4::GetElements(double a[4][4]) const {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = m_e[r * 4 + c];
  }
}

void EMatrix4::GetElements(double* p) const {
  if (p != nullptr) std::memcpy(p, m_e, sizeof(m_e));
}

EMatrix4& EMatrix4::Transpose() {
  std::swap(m_e[1], m_e[4]);
  std::swap(m_e[2], m_e[8]);
  std::swap(m_e[3], m_e[12]);
  std::swap(m_e[6], m_e[9]);
  std::swap(m_e[7], m_e[13]);
  std::swap(m_e[11], m_e[14]);
  return *this;
}

// The product is built in its own matrix, so a *= a still reads unmodified factors.
EMatrix4 operator*(const EMatrix4& a, const EMatrix4& b) {
  EMatrix4 r;
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] +
                     a[i * 4 + 3] * b[12 + j];
    }
  }
  return r;
}

EMatrix4& EMatrix4::operator*=(const EMatrix4& n) { return *this = *this * n; }

// A singular n leaves this matrix unchanged. The inverse is made in a copy, so dividing a matrix
// by itself works too.
EMatrix4& EMatrix4::operator/=(const EMatrix4& n) {
  EMatrix4 inverse = n;
  if (inverse.Inverse()) *this *= inverse;
  return *this;
}

EMatrix4 operator/(const EMatrix4& a, const EMatrix4& b) {
  EMatrix4 r = a;
  return r /= b;
}

EMatrix4 operator/(double s, const EMatrix4& m) {
  EMatrix4 inverse = m;
  // Without this reset a singular m would itself be scaled by s, since a failed Inverse keeps the
  // old elements.
  if (!inverse.Inverse()) inverse.Initialize();
  return inverse.Scale(s);
}

EMatrix4& EMatrix4::operator/=(double s) {
  // A divisor smaller than 1e-12 in magnitude, or NaN, leaves the matrix as it is.
  if (!Below(std::fabs(s), 1e-12)) Scale(1.0 / s);
  return *this;
}

EMatrix4& EMatrix4::Scale(double sx, double sy, double sz) {
  for (int r = 0; r < 4; ++r) {
    m_e[r * 4] *= sx;
    m_e[r * 4 + 1] *= sy;
    m_e[r * 4 + 2] *= sz;
  }
  return *this;
}

// Only the last row changes, which equals the full product with a translation matrix while
// elements 3, 7 and 11 are zero.
EMatrix4& EMatrix4::Translate(const EVector3& v) {
  m_e[12] += m_e[15] * v.x;
  m_e[13] += m_e[15] * v.y;
  m_e[14] += m_e[15] * v.z;
  return *this;
}

namespace {

// M = M * R for a rotation R that only mixes columns i and j:
// R[i][i] = c, R[i][j] = s, R[j][i] = -s, R[j][j] = c.
void RotateColumns(double* e, int i, int j, double c, double s) {
  for (int r = 0; r < 4; ++r) {
    // Both old values are needed for both results. On the identity with i = 0, j = 1, c = 0, s =
    // 1, row 0 becomes (0, 1, 0, 0): x turns to y.
    const double a = e[r * 4 + i];
    const double b = e[r * 4 + j];
    e[r * 4 + i] = a * c - b * s;
    e[r * 4 + j] = a * s + b * c;
  }
}

}  // namespace

EMatrix4& EMatrix4::RotateX(double c, double s) {
  RotateColumns(m_e, 1, 2, c, s);
  return *this;
}

EMatrix4& EMatrix4::RotateY(double c, double s) {
  // Ry has R[2][0] = s and R[0][2] = -s: the pair (2, 0).
  RotateColumns(m_e, 2, 0, c, s);
  return *this;
}

EMatrix4& EMatrix4::RotateZ(double c, double s) {
  RotateColumns(m_e, 0, 1, c, s);
  return *this;
}

EMatrix4& EMatrix4::RotateX(double angle) { return RotateX(std::cos(angle), std::sin(angle)); }
EMatrix4& EMatrix4::RotateY(double angle) { return RotateY(std::cos(angle), std::sin(angle)); }
EMatrix4& EMatrix4::RotateZ(double angle) { return RotateZ(std::cos(angle), std::sin(angle)); }

// c and s are the cosine and sine of the angle. The axis must be non-zero but need not have unit
// length, because the ratios below divide by its length: (3, 0, 4) gives g = 9 and h = 25, so B
// uses 0.8 and -0.6 and takes the axis to (0, 0, 5).
EMatrix4& EMatrix4::Rotate(double c, double s, const EVector3& axis) {
  const double x = axis.x;
  const double y = axis.y;
  const double z = axis.z;
  const double g = x * x + y * y;
  // A turns the axis into the x-z half-plane, B then onto +z, C is the
  // rotation about z: R = A B C B^-1 A^-1.
  EMatrix4 a;
  // An axis along z already lies in the half-plane; A stays the identity and the division by r = 0
  // is avoided.
  if (x != 0.0 || y != 0.0) {
    const double r = std::sqrt(g);
    a.RotateZ(x / r, -y / r);
  }
  EMatrix4 b;
  const double h = z * z + g;
  b.RotateY(z / std::sqrt(h), -std::sqrt(g / h));
  EMatrix4 rz;
  rz.RotateZ(c, s);
  EMatrix4 aInverse = a;
  aInverse.Inverse();
  EMatrix4 bInverse = b;
  bInverse.Inverse();
  return *this *= a * b * rz * bInverse * aInverse;
}

EMatrix4& EMatrix4::Rotate(double angle, const EVector3& axis) {
  return Rotate(std::cos(angle), std::sin(angle), axis);
}

EMatrix4& EMatrix4::Rotate(const EVector3& from, const EVector3& to) {
  EVector3 f = from;
  f.Normalize(1.0);
  EVector3 t = to;
  t.Normalize(1.0);
  const EVector3 axis = f * t;
  const double length = axis.Length();
  // For unit vectors the dot product is the cosine and the length of the cross product the sine.
  // Vectors on one line give no usable axis, so nothing is rotated.
  if (length >= 1e-12) Rotate(f % t, length, axis);
  return *this;
}

bool EMatrix4::IsSameMatrix(const EMatrix4& other, double tol) const {
  for (int i = 0; i < 16; ++i) {
    if (std::fabs(m_e[i] - other.m_e[i]) > tol) return false;
  }
  return true;
}

// True when the last column is 0, 0, 0, 1 within 1e-12, so that transformed points need no
// division by w.
bool EMatrix4::IsRegularMatrix() const {
  return std::fabs(m_e[3]) < 1e-12 && std::fabs(m_e[7]) < 1e-12 && std::fabs(m_e[11]) < 1e-12 &&
         std::fabs(m_e[15] - 1.0) < 1e-12;
}

// Subtracting the mapped origin removes the translation, and the sign of the triple product then
// tells handedness. Negating x gives -1, hence true; a flat result of 0 is no mirror.
bool EMatrix4::IsMirrorMatrix() const {
  const ECoord3 o = ECoord3(0.0, 0.0, 0.0) * *this;
  const EVector3 a = ECoord3(1.0, 0.0, 0.0) * *this - o;
  const EVector3 b = ECoord3(0.0, 1.0, 0.0) * *this - o;
  const EVector3 c = ECoord3(0.0, 0.0, 1.0) * *this - o;
  return !(((a * b) % c) >= 0.0);
}

// Compares the squared length of the first row with 1 after dividing out the w that the point (1,
// 0, 0) receives. With elements 0 and 15 both 2, d = 2 and 4 * 0.25 = 1, so the matrix counts as
// unscaled.
bool EMatrix4::IsScaled() const {
  const double d = m_e[3] + m_e[15];
  const double k = std::fabs(d) > 1e-12 ? 1.0 / (d * d) : 1.0;
  const double row0 = m_e[0] * m_e[0] + m_e[1] * m_e[1] + m_e[2] * m_e[2];
  return std::fabs(1.0 - row0 * k) > 1e-6;
}

// LU decomposition of a copy with implicit row scaling and partial pivoting
// (P M = L U, L unit lower, both kept in lu), then one forward and one back
// substitution per column of the identity.
bool EMatrix4::Inverse() {
  double lu[4][4];
  GetElements(lu);
  double rowScale[4];
  for (int i = 0; i < 4; ++i) {
    double big = 0.0;
    for (int j = 0; j < 4; ++j) {
      const double t = std::fabs(lu[i][j]);
      if (t > big) big = t;
    }
    if (Below(big, kSingular)) return false;
    rowScale[i] = 1.0 / big;
  }
  int perm[4] = {0, 1, 2, 3};  // perm[i]: the original row now at row i
  double det = 1.0;
  for (int j = 0; j < 4; ++j) {
    int pivotRow = j;
    double best = -1.0;
    for (int i = j; i < 4; ++i) {
      // Weighing by row size keeps a row of large numbers from winning by size alone: a leading 1
      // in a row whose largest entry is 1000 scores 0.001, in a row of ones 1.
      const double t = std::fabs(lu[i][j]) * rowScale[i];
      if (t > best) {  // the first row wins ties
        best = t;
        pivotRow = i;
      }
    }
    if (pivotRow != j) {
      std::swap(lu[pivotRow], lu[j]);
      // The scale must travel with its row, or later columns would weigh the wrong rows.
      std::swap(rowScale[pivotRow], rowScale[j]);
      std::swap(perm[pivotRow], perm[j]);
      det = -det;
    }
    const double pivot = lu[j][j];
    det *= pivot;
    if (Below(std::fabs(pivot), kSingular)) return false;
    for (int i = j + 1; i < 4; ++i) {
      const double f = lu[i][j] /= pivot;
      for (int k = j + 1; k < 4; ++k) lu[i][k] -= f * lu[j][k];
    }
  }
  // Pivots can pass one by one and still fail together: a diagonal of 1e-7, 1e-7, 1e-7, 1 has
  // determinant 1e-21 and is refused.
  if (Below(std::fabs(det), kSingular)) return false;

  double inverse[4][4];
  for (int c = 0; c < 4; ++c) {
    double b[4];
    for (int i = 0; i < 4; ++i) {
      // The identity column is read in pivoted row order. Rows run downwards because each needs
      // the finished b[k] above it; L has a unit diagonal, so no division follows.
      b[i] = perm[i] == c ? 1.0 : 0.0;
      for (int k = 0; k < i; ++k) b[i] -= lu[i][k] * b[k];
    }
    // U is solved from the last row upwards, since each row needs the results below it.
    for (int i = 3; i >= 0; --i) {
      for (int k = i + 1; k < 4; ++k) b[i] -= lu[i][k] * b[k];
      b[i] /= lu[i][i];
    }
    for (int i = 0; i < 4; ++i) inverse[i][c] = b[i];
  }
  // The elements are stored only after every check has passed, which is why a false return leaves
  // the matrix intact.
  SetElements(inverse);
  return true;
}

void EFixedMatrix4::MultMatrix(const UlvMMBoxCorner* src, UlvMMBoxCorner* dst) const {
  if (src == nullptr || dst == nullptr) return;
  for (int i = 0; i < 8; ++i) {
    // Each corner is copied before its result is written, so src and dst may be the same box.
    ECoord3 p(src->v[i]);
    matrix_detail::TransformFixed<true>(p, *this);
    p.GetComponents(dst->v[i]);
  }
}

}  // namespace ulv
