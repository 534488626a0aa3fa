// Points (ECoord3) and directions (EVector3) of three doubles.
//
// Both are plain values over one base of three doubles x, y, z, stored in that
// order and nothing else (24 bytes, trivially copyable), so arrays of them can
// be handed to code that expects packed doubles. The two kinds differ only in
// how a matrix acts on them (a point is translated, a direction is not) and in
// which combinations the free operators allow: point + direction is a point,
// point - point a direction, and so on.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/export.h"

namespace ulv {

class EMatrix4;
class EFixedMatrix4;
class EVector3;

// The three doubles shared by points and directions. Only the two derived
// kinds are instantiated, so the constructors are protected.
class ULV_API EVectorBase3 {
 public:
  double x;
  double y;
  double z;

  void Initialize() { x = y = z = 0.0; }

  // REQUIRES: i < 3 (asserted in debug builds).
  double GetComponent(uint32_t i) const { return Component(*this, i); }
  void GetComponents(double out[3]) const {
    out[0] = x;
    out[1] = y;
    out[2] = z;
  }
  void SetComponents(double px, double py, double pz) {
    x = px;
    y = py;
    z = pz;
  }
  void SetComponents(const double* p) { SetComponents(p[0], p[1], p[2]); }

  // The squared length (not the length).
  double Norm() const { return x * x + y * y + z * z; }
  double Length() const { return std::sqrt(Norm()); }

  // Rescales to length len. A vector shorter than 1e-30 has no usable
  // direction and is left as it is.
  void Normalize(double len) {
    const double length = Length();
    if (length >= 1e-30) {
      const double f = len / length;
      x *= f;
      y *= f;
      z *= f;
    }
  }
  void Scale(double s) {
    x *= s;
    y *= s;
    z *= s;
  }

 protected:
  constexpr EVectorBase3() : x(0.0), y(0.0), z(0.0) {}
  constexpr EVectorBase3(double px, double py, double pz) : x(px), y(py), z(pz) {}
  // A null pointer gives (0, 0, 0).
  explicit EVectorBase3(const double* p) : EVectorBase3() {
    if (p != nullptr) SetComponents(p);
  }
  explicit EVectorBase3(const float* p) : EVectorBase3() {
    if (p != nullptr) SetComponents(p[0], p[1], p[2]);
  }
  ~EVectorBase3() = default;

  // Component i as an lvalue of v's constness; no pointer arithmetic over the
  // separate members.
  template <class V>
  static std::conditional_t<std::is_const_v<V>, const double&, double&> Component(V& v, uint32_t i) {
    assert(i < 3 && "vector component out of range");
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
  }
};

// The operations points and directions share, written once. Self is the
// derived kind, so every member and operator returns a point for a point and a
// direction for a direction.
template <class Self>
class EVectorOps3 : public EVectorBase3 {
 public:
  constexpr EVectorOps3() = default;
  constexpr EVectorOps3(double px, double py, double pz) : EVectorBase3(px, py, pz) {}
  // From three packed doubles or floats (widened); a null pointer gives (0, 0, 0).
  explicit EVectorOps3(const double* p) : EVectorBase3(p) {}
  explicit EVectorOps3(const float* p) : EVectorBase3(p) {}

  using EVectorBase3::GetComponents;
  using EVectorBase3::SetComponents;
  // Widened. A template so that integer arguments pick the double overload
  // instead of being ambiguous.
  template <class F>
    requires std::is_same_v<F, float>
  void SetComponents(F px, F py, F pz) {
    EVectorBase3::SetComponents(px, py, pz);
  }
  // Narrowed to float.
  void GetComponents(float out[3]) const {
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(z);
  }

  // REQUIRES: 0 <= i < 3 (asserted in debug builds).
  double& operator[](int32_t i) { return Component(*this, static_cast<uint32_t>(i)); }
  const double& operator[](int32_t i) const { return Component(*this, static_cast<uint32_t>(i)); }

  Self& operator+=(const EVector3& v);
  Self& operator-=(const EVector3& v);
  Self& operator*=(double s) { return Scale(s); }
  Self& Scale(double s) {
    EVectorBase3::Scale(s);
    return self();
  }
  // Multiplies by 1/d; d = 0 gives infinities, as for any division.
  Self& operator/=(double d) { return Scale(1.0 / d); }
  Self& Normalize(double len) {
    EVectorBase3::Normalize(len);
    return self();
  }

  friend Self operator+(Self a, const EVector3& b) { return a += b; }
  friend Self operator-(Self a, const EVector3& b) { return a -= b; }
  friend Self operator-(const Self& a) { return Self(-a.x, -a.y, -a.z); }
  friend Self operator*(Self a, double s) { return a.Scale(s); }
  friend Self operator*(double s, Self a) { return a.Scale(s); }
  friend Self operator/(Self a, double d) { return a /= d; }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// A point. Matrices act on it with translation and the perspective divide.
class ULV_API ECoord3 : public EVectorOps3<ECoord3> {
 public:
  using EVectorOps3::EVectorOps3;
  using EVectorOps3::operator*=;

  double DistanceToOrigin() const { return Length(); }
  inline double Distance(const ECoord3& other) const;

  // p = p * M (row vector on the left): translated, then divided by
  // w = x*m3 + y*m7 + z*m11 + m15, w taken as 1 when |w| < 1e-12. The fixed
  // matrix skips the divide when it is known to be affine. Defined in
  // foundation/matrix4.h.
  inline ECoord3& operator*=(const EMatrix4& m);
  inline ECoord3& operator*=(const EFixedMatrix4& m);
};

// A direction. Matrices act on it without translation, divided by the same w
// as a point (m15 included).
class ULV_API EVector3 : public EVectorOps3<EVector3> {
 public:
  using EVectorOps3::EVectorOps3;
  using EVectorOps3::operator*=;

  // Defined in foundation/matrix4.h.
  inline EVector3& operator*=(const EMatrix4& m);
  inline EVector3& operator*=(const EFixedMatrix4& m);
};

template <class Self>
Self& EVectorOps3<Self>::operator+=(const EVector3& v) {
  x += v.x;
  y += v.y;
  z += v.z;
  return self();
}

template <class Self>
Self& EVectorOps3<Self>::operator-=(const EVector3& v) {
  x -= v.x;
  y -= v.y;
  z -= v.z;
  return self();
}

// The direction from b to a.
inline EVector3 operator-(const ECoord3& a, const ECoord3& b) {
  return EVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline double ECoord3::Distance(const ECoord3& other) const { return (*this - other).Length(); }

// Dot product.
inline double operator%(const EVector3& a, const EVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Cross product a x b.
inline EVector3 operator*(const EVector3& a, const EVector3& b) {
  return EVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

static_assert(sizeof(ECoord3) == 24 && sizeof(EVector3) == 24);
static_assert(std::is_trivially_copyable_v<ECoord3> && std::is_trivially_copyable_v<EVector3>);
static_assert(std::is_standard_layout_v<ECoord3> && std::is_standard_layout_v<EVector3>);

}  // namespace ulv
