// 4x4 double matrices for row vectors, and the read-only matrix with cached
// classification flags.
#pragma once

#include <cassert>
#include <cstdint>
#include <type_traits>

#include "foundation/vector3.h"
#include "platform/export.h"

namespace ulv {

struct UlvMMBoxCorner;

// Sixteen doubles m0 ... m15, element (row r, column c) at index r*4 + c.
// Points and directions are row vectors multiplied on the left (p' = p * M):
// the translation is m12, m13, m14 and the projective column m3, m7, m11,
// m15. The memory order is OpenGL's, so the array can go to glLoadMatrixd or
// glMultMatrixd unchanged (128 bytes, trivially copyable).
//
// Every mutating member returns the matrix; every free operator returns a
// new one. The composing members (Scale, Translate, Rotate*) multiply on the
// right, M = M * X, so with row vectors X acts after M.
class ULV_API EMatrix4 {
 public:
  EMatrix4() { Initialize(); }
  // Copies 16 doubles; a null pointer gives the identity.
  explicit EMatrix4(const double* p);
  // Copies the 16 values row by row.
  explicit EMatrix4(const double a[4][4]) { SetElements(a); }

  void Initialize();
  void SetZero();
  void SetElements(const double a[4][4]);
  void SetElements(double a[4][4]) { SetElements(const_cast<const double(*)[4]>(a)); }
  void GetElements(double a[4][4]) const;
  // Copies the 16 doubles out; does nothing for a null pointer.
  void GetElements(double* p) const;
  // REQUIRES: r < 4, c < 4 (asserted in debug builds).
  double GetElement(uint32_t r, uint32_t c) const {
    assert(r < 4 && c < 4 && "matrix element out of range");
    return m_e[r * 4 + c];
  }
  // REQUIRES: 0 <= i < 16 (asserted in debug builds).
  double& operator[](int32_t i) {
    assert(i >= 0 && i < 16 && "matrix element out of range");
    return m_e[i];
  }
  const double& operator[](int32_t i) const {
    assert(i >= 0 && i < 16 && "matrix element out of range");
    return m_e[i];
  }

  EMatrix4& Transpose();

  // M = M * N.
  EMatrix4& operator*=(const EMatrix4& n);
  // M = M * inverse(N). A singular N has no inverse; it is taken as the
  // identity, so M stays as it is.
  EMatrix4& operator/=(const EMatrix4& n);

  // Multiplies columns 0, 1 and 2 of all four rows by s, column 3 unchanged:
  // M = M * diag(s, s, s, 1), not element-wise scaling.
  EMatrix4& Scale(double s) { return Scale(s, s, s); }
  EMatrix4& operator*=(double s) { return Scale(s); }
  // Scale by 1/s; when |s| < 1e-12 the matrix stays as it is.
  EMatrix4& operator/=(double s);
  // M = M * diag(sx, sy, sz, 1).
  EMatrix4& Scale(double sx, double sy, double sz);
  // Adds m15 * v to the translation row (M * T(v) for an affine M; the
  // projective column is not applied).
  EMatrix4& Translate(const EVector3& v);

  // M = M * R with R the rotation of cosine c and sine s about the axis:
  // Rx rows (1, 0, 0), (0, c, s), (0, -s, c); Ry rows (c, 0, -s), (0, 1, 0),
  // (s, 0, c); Rz rows (c, s, 0), (-s, c, 0), (0, 0, 1).
  EMatrix4& RotateX(double c, double s);
  EMatrix4& RotateY(double c, double s);
  EMatrix4& RotateZ(double c, double s);
  // The same with the angle in radians.
  EMatrix4& RotateX(double angle);
  EMatrix4& RotateY(double angle);
  EMatrix4& RotateZ(double angle);
  // M = M * R, R the rotation of cosine c and sine s about the axis through
  // the origin. The axis need not be of unit length; a zero axis gives NaN
  // elements.
  EMatrix4& Rotate(double c, double s, const EVector3& axis);
  EMatrix4& Rotate(double angle, const EVector3& axis);
  // M = M * R, R turning direction from onto direction to. Parallel or
  // opposite directions (no usable axis) leave the matrix unchanged.
  EMatrix4& Rotate(const EVector3& from, const EVector3& to);

  // False as soon as an element pair differs by more than tol; a NaN
  // difference does not count as a difference.
  bool IsSameMatrix(const EMatrix4& other, double tol) const;
  // Affine: |m3|, |m7|, |m11| and |m15 - 1| all below 1e-12.
  bool IsRegularMatrix() const;
  // The transformed unit axes form a left-handed triple (or a degenerate one
  // that is not right-handed, such as a NaN).
  bool IsMirrorMatrix() const;
  // Row 0 (the transformed x axis, over m3 + m15) is not of unit length within
  // 1e-6. Only row 0 is examined.
  bool IsScaled() const;
  // Inverts in place. A singular matrix (a row or pivot below 1e-20 after
  // implicit row scaling, a determinant below 1e-20, or a NaN pivot) is left
  // unchanged and false returned.
  bool Inverse();

 private:
  double m_e[16];
};

// a * b (with row vectors, a acts first).
ULV_API EMatrix4 operator*(const EMatrix4& a, const EMatrix4& b);
// a * inverse(b); a singular b's inverse is taken as the identity, giving a.
ULV_API EMatrix4 operator/(const EMatrix4& a, const EMatrix4& b);
inline EMatrix4 operator*(EMatrix4 m, double s) { return m.Scale(s); }
inline EMatrix4 operator*(double s, EMatrix4 m) { return m.Scale(s); }
inline EMatrix4 operator/(EMatrix4 m, double s) { return m /= s; }
// s * inverse(m): the inverse scaled by s as operator*(double, EMatrix4)
// scales. A singular m's inverse is taken as the identity, giving
// diag(s, s, s, 1).
ULV_API EMatrix4 operator/(double s, const EMatrix4& m);

// A matrix that does not change after construction, with three cached
// answers in a classification word so the drawer can skip the perspective
// divide, mirrored winding and normal rescaling. Each 2-bit field is
// 0 not yet known, 1 yes, 2 no; const queries fill them (the word is mutable).
//   bits 0-1  scaled     (EMatrix4::IsScaled)
//   bits 4-5  mirrored   (EMatrix4::IsMirrorMatrix)
//   bits 8-9  regular    (EMatrix4::IsRegularMatrix; also filled by transforms)
// The identity of the default constructor and Initialize has the word preset
// to not scaled, not mirrored, regular (s_iIdentityFlags); a matrix taken from
// outside starts with the word 0.
class ULV_API EFixedMatrix4 {
 public:
  static constexpr uint32_t s_iFlagUnknown = 0;
  static constexpr uint32_t s_iFlagYes = 1;
  static constexpr uint32_t s_iFlagNo = 2;
  static constexpr uint32_t s_iScaledShift = 0;
  static constexpr uint32_t s_iMirrorShift = 4;
  static constexpr uint32_t s_iRegularShift = 8;
  static constexpr uint32_t s_iIdentityFlags = (s_iFlagNo << s_iScaledShift) |
                                               (s_iFlagNo << s_iMirrorShift) |
                                               (s_iFlagYes << s_iRegularShift);
  static_assert(s_iIdentityFlags == 0x122);

  EFixedMatrix4() : m_flags(s_iIdentityFlags) {}
  explicit EFixedMatrix4(const EMatrix4& m) : m_matrix(m), m_flags(0) {}
  // A matrix whose classification word is already known, such as one kept
  // beside a stored matrix; fields still 0 are filled by the queries.
  EFixedMatrix4(const EMatrix4& m, uint32_t flags) : m_matrix(m), m_flags(flags) {}
  explicit EFixedMatrix4(const double a[4][4]) : m_matrix(a), m_flags(0) {}
  // A null pointer gives the identity (with the word still 0).
  explicit EFixedMatrix4(const double* p) : m_matrix(p), m_flags(0) {}

  void Initialize() {
    m_matrix.Initialize();
    m_flags = s_iIdentityFlags;
  }
  EFixedMatrix4& operator=(const EMatrix4& m) {
    m_matrix = m;
    m_flags = 0;
    return *this;
  }
  // Assignment from another fixed matrix copies its word (implicit).

  const EMatrix4& GetMatrix() const { return m_matrix; }
  const double& operator[](int32_t i) const { return m_matrix[i]; }
  void GetElements(double* p) const { m_matrix.GetElements(p); }
  bool IsSameMatrix(const EFixedMatrix4& other, double tol) const {
    return m_matrix.IsSameMatrix(other.m_matrix, tol);
  }
  // The classification word (see the class comment).
  uint32_t GetFlags() const { return m_flags; }

  bool IsScaled() const { return Query(s_iScaledShift, &EMatrix4::IsScaled); }
  bool IsMirrorMatrix() const { return Query(s_iMirrorShift, &EMatrix4::IsMirrorMatrix); }
  bool IsRegularMatrix() const { return Query(s_iRegularShift, &EMatrix4::IsRegularMatrix); }
  // Fills every field still unknown.
  void PrepareAllFlag() const {
    IsScaled();
    IsMirrorMatrix();
    IsRegularMatrix();
  }

  // Transforms the eight corners of src as points into dst, in doubles,
  // skipping the divide by w when the matrix is regular. src and dst may be
  // the same; null pointers do nothing.
  void MultMatrix(const UlvMMBoxCorner* src, UlvMMBoxCorner* dst) const;

 private:
  bool Query(uint32_t shift, bool (EMatrix4::*compute)() const) const {
    const uint32_t field = (m_flags >> shift) & 3u;
    if (field != s_iFlagUnknown) return field == s_iFlagYes;
    const bool yes = (m_matrix.*compute)();
    m_flags = (m_flags & ~(3u << shift)) | ((yes ? s_iFlagYes : s_iFlagNo) << shift);
    return yes;
  }

  EMatrix4 m_matrix;
  mutable uint32_t m_flags;
};

static_assert(sizeof(EMatrix4) == 128 && std::is_trivially_copyable_v<EMatrix4>);
static_assert(std::is_trivially_copyable_v<EFixedMatrix4>);

// Row-vector transforms (p' = p * M). Points are translated; directions are
// not. Both are divided by w = x*m3 + y*m7 + z*m11 + m15, taken as 1 when
// |w| < 1e-12; with a fixed matrix known to be affine the divide is skipped.
namespace matrix_detail {

template <bool kPoint, bool kDivide>
inline void TransformRow(EVectorBase3& p, const EMatrix4& m) {
  const double x = p.x;
  const double y = p.y;
  const double z = p.z;
  double rx = x * m[0] + y * m[4] + z * m[8];
  double ry = x * m[1] + y * m[5] + z * m[9];
  double rz = x * m[2] + y * m[6] + z * m[10];
  if constexpr (kPoint) {
    rx += m[12];
    ry += m[13];
    rz += m[14];
  }
  if constexpr (kDivide) {
    double w = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (w < 1e-12 && w > -1e-12) w = 1.0;
    rx /= w;
    ry /= w;
    rz /= w;
  }
  p.x = rx;
  p.y = ry;
  p.z = rz;
}

// With a fixed matrix the divide is skipped once the matrix is known affine.
template <bool kPoint>
inline void TransformFixed(EVectorBase3& p, const EFixedMatrix4& m) {
  if (m.IsRegularMatrix()) {
    TransformRow<kPoint, false>(p, m.GetMatrix());
  } else {
    TransformRow<kPoint, true>(p, m.GetMatrix());
  }
}

}  // namespace matrix_detail

inline ECoord3& ECoord3::operator*=(const EMatrix4& m) {
  matrix_detail::TransformRow<true, true>(*this, m);
  return *this;
}
inline ECoord3& ECoord3::operator*=(const EFixedMatrix4& m) {
  matrix_detail::TransformFixed<true>(*this, m);
  return *this;
}
inline EVector3& EVector3::operator*=(const EMatrix4& m) {
  matrix_detail::TransformRow<false, true>(*this, m);
  return *this;
}
inline EVector3& EVector3::operator*=(const EFixedMatrix4& m) {
  matrix_detail::TransformFixed<false>(*this, m);
  return *this;
}

inline ECoord3 operator*(ECoord3 p, const EMatrix4& m) { return p *= m; }
inline ECoord3 operator*(ECoord3 p, const EFixedMatrix4& m) { return p *= m; }
inline EVector3 operator*(EVector3 v, const EMatrix4& m) { return v *= m; }
inline EVector3 operator*(EVector3 v, const EFixedMatrix4& m) { return v *= m; }

}  // namespace ulv
