// An axis-aligned box of doubles.
#pragma once

#include <type_traits>

#include "foundation/vector3.h"
#include "platform/export.h"

namespace ulv {

// Two corners, the minimum then the maximum (48 bytes). A box is empty when
// max x < min x; only the x axis is examined, and a NaN in either x makes the
// box empty. Union and intersection take the corners as they are, without
// testing emptiness first (see operator+= and operator*=).
class ULV_API EBox {
 public:
  // The empty box min (1, 1, 1), max (0, 0, 0).
  EBox() : m_min(1.0, 1.0, 1.0), m_max(0.0, 0.0, 0.0) {}
  EBox(const ECoord3& min, const ECoord3& max) : m_min(min), m_max(max) {}
  // From six floats in UlvMMBox order (widened); a null pointer gives the
  // empty box.
  explicit EBox(const float* p);
  ~EBox() = default;

  void SetBox(const ECoord3& min, const ECoord3& max) {
    m_min = min;
    m_max = max;
  }
  ECoord3& GetMin() { return m_min; }
  ECoord3& GetMax() { return m_max; }
  const ECoord3& GetMin() const { return m_min; }
  const ECoord3& GetMax() const { return m_max; }

  bool IsEmpty() const { return !(m_max.x >= m_min.x); }
  double Width() const { return m_max.x - m_min.x; }
  double Height() const { return m_max.y - m_min.y; }
  double Depth() const { return m_max.z - m_min.z; }
  ECoord3 GetCenter() const {
    return ECoord3((m_min.x + m_max.x) * 0.5, (m_min.y + m_max.y) * 0.5, (m_min.z + m_max.z) * 0.5);
  }

  // Corner by bits, numbered as UlvMMBoxCorner: bit value 4 selects max x,
  // 2 max y, 1 max z; higher bits are ignored.
  ECoord3 GetCorner(char bits) const;
  void GetCorner(char bits, ECoord3& out) const { out = GetCorner(bits); }

  // Swaps min and max on each axis where max >= min does not hold.
  void Normalize();
  void Translate(const EVector3& v) {
    m_min += v;
    m_max += v;
  }
  // Subtracts d from every minimum and adds it to every maximum.
  void Expand(double d);

  // True when the closed boxes overlap on all three axes (touching counts).
  bool IsInterference(const EBox& other) const;
  // True when min <= p <= max on all three axes.
  bool IsInterference(const ECoord3& p) const;

  // Union: per axis the smaller minimum and the larger maximum. Uniting with
  // an empty box still pulls the result towards its corners.
  EBox& operator+=(const EBox& other);
  // Intersection: per axis the larger minimum and the smaller maximum; when
  // that leaves min > max on any axis, all six coordinates become 0 (a box
  // IsEmpty does not report as empty).
  EBox& operator*=(const EBox& other);

 private:
  ECoord3 m_min;
  ECoord3 m_max;
};

static_assert(sizeof(EBox) == 48 && std::is_trivially_copyable_v<EBox>);

}  // namespace ulv
