// A work plane: an origin and two spanning axes, with their unit normal.
#pragma once

#include <type_traits>

#include "foundation/matrix4.h"
#include "foundation/vector3.h"

namespace ulv {

// Origin, u axis, v axis and normal, in that order (96 bytes). Invariant: the
// normal is u x v normalised to length 1 (left as the raw cross product when
// shorter than 1e-30), kept by every setter. u and v themselves need not be
// of unit length or perpendicular.
class EPlaneUV {
 public:
  EPlaneUV() : m_u(1.0, 0.0, 0.0), m_v(0.0, 1.0, 0.0), m_normal(0.0, 0.0, 1.0) {}

  const ECoord3& GetOrigin() const { return m_origin; }
  const EVector3& GetU() const { return m_u; }
  const EVector3& GetV() const { return m_v; }
  const EVector3& GetNormal() const { return m_normal; }

  void SetOrigin(const ECoord3& origin) { m_origin = origin; }
  void SetUV(const EVector3& u, const EVector3& v) {
    m_u = u;
    m_v = v;
    m_normal = (u * v).Normalize(1.0);
  }

  // Moves the plane by m: the origin and the tips of u and v are transformed
  // as points, and the axes and normal rebuilt from them.
  void Transform(const EMatrix4& m) {
    const ECoord3 origin = m_origin * m;
    const ECoord3 uTip = (m_origin + m_u) * m;
    const ECoord3 vTip = (m_origin + m_v) * m;
    m_origin = origin;
    SetUV(uTip - origin, vTip - origin);
  }

  // The z of the plane's point above (x, y). False, with z unchanged, when
  // the plane is vertical (|normal z| < 1e-12).
  bool GetHeight(double x, double y, double& z) const {
    if (m_normal.z > -1e-12 && m_normal.z < 1e-12) return false;
    const EVector3 origin(m_origin.x, m_origin.y, m_origin.z);
    z = ((m_normal % origin) - m_normal.x * x - m_normal.y * y) / m_normal.z;
    return true;
  }

 private:
  ECoord3 m_origin;
  EVector3 m_u;
  EVector3 m_v;
  EVector3 m_normal;
};

static_assert(sizeof(EPlaneUV) == 96 && std::is_trivially_copyable_v<EPlaneUV>);

}  // namespace ulv
