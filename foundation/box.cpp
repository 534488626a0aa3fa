/*
 * Works on the two corners one axis at a time, with comparisons arranged so that a NaN fails both
 * overlap tests and never replaces a number in a union or intersection.
 */
#include "foundation/box.h"

namespace ulv {

EBox::EBox(const float* p) : EBox() {
  if (p != nullptr) {
    m_min.SetComponents(p[0], p[1], p[2]);
    m_max.SetComponents(p[3], p[4], p[5]);
  }
}

ECoord3 EBox::GetCorner(char bits) const {
  // Bits 5 (4 + 1) gives max x, min y, max z.
  return ECoord3((bits & 4) != 0 ? m_max.x : m_min.x, (bits & 2) != 0 ? m_max.y : m_min.y,
                 (bits & 1) != 0 ? m_max.z : m_min.z);
}

void EBox::Normalize() {
  for (int32_t i = 0; i < 3; ++i) {
    if (!(m_max[i] >= m_min[i])) {
      const double t = m_min[i];
      m_min[i] = m_max[i];
      m_max[i] = t;
    }
  }
}

void EBox::Expand(double d) {
  for (int32_t i = 0; i < 3; ++i) {
    // A negative d shrinks the box and can invert it: 0..2 with d = -2 becomes 2..0.
    m_min[i] -= d;
    m_max[i] += d;
  }
}

bool EBox::IsInterference(const EBox& other) const {
  for (int32_t i = 0; i < 3; ++i) {
    if (!(other.m_max[i] >= m_min[i] && m_max[i] >= other.m_min[i])) return false;
  }
  return true;
}

bool EBox::IsInterference(const ECoord3& p) const {
  for (int32_t i = 0; i < 3; ++i) {
    if (!(m_min[i] <= p[i] && p[i] <= m_max[i])) return false;
  }
  return true;
}

EBox& EBox::operator+=(const EBox& other) {
  for (int32_t i = 0; i < 3; ++i) {
    // Start a union from a real box: the default empty box united with 5..6 gives 1..6 on that
    // axis, not 5..6.
    if (other.m_min[i] < m_min[i]) m_min[i] = other.m_min[i];
    if (other.m_max[i] > m_max[i]) m_max[i] = other.m_max[i];
  }
  return *this;
}

EBox& EBox::operator*=(const EBox& other) {
  bool disjoint = false;
  for (int32_t i = 0; i < 3; ++i) {
    if (other.m_min[i] > m_min[i]) m_min[i] = other.m_min[i];
    if (other.m_max[i] < m_max[i]) m_max[i] = other.m_max[i];
    if (m_min[i] > m_max[i]) disjoint = true;
  }
  // Zeroed only after the loop, as later axes would otherwise be clipped from 0.
  if (disjoint) {
    m_min = ECoord3();
    m_max = ECoord3();
  }
  return *this;
}

}  // namespace ulv
