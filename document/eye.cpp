/*
 * Compares saved cameras exactly, with no tolerance, so two eyes that differ by a rounding error
 * in one number count as different.
 */
#include "document/eye.h"

namespace ulv {

namespace {

// A plain != would report a NaN paired with anything as a difference.
bool Differ(double a, double b) { return a < b || a > b; }

}  // namespace

bool UlvEye::IsValid() const {
  return m_dNear != 0.0 || m_dFar != 0.0 || m_dLeft != 0.0 || m_dRight != 0.0 || m_dTop != 0.0 ||
         m_dBottom != 0.0;
}

bool UlvEye::operator==(const UlvEye& other) const {
  for (int i = 0; i < 16; ++i) {
    if (Differ(m_Rotation[i], other.m_Rotation[i]) || Differ(m_Translation[i], other.m_Translation[i])) return false;
  }
  return !Differ(m_dNear, other.m_dNear) && !Differ(m_dFar, other.m_dFar) && !Differ(m_dLeft, other.m_dLeft) &&
         !Differ(m_dRight, other.m_dRight) && !Differ(m_dTop, other.m_dTop) && !Differ(m_dBottom, other.m_dBottom);
}

}  // namespace ulv
