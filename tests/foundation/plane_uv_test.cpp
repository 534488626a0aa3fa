/*
 * Checks a plane given by an origin and two axis vectors, from its defaults through its derived
 * normal to the height it yields above an x, y position. Results are compared through ExpectXyz
 * within 1e-12, except where a value is too small for that tolerance to tell it from zero. Height
 * cases run from one table, each on a fresh plane.
 */
#include "foundation/plane_uv.h"

#include <gtest/gtest.h>

#include <numbers>

namespace ulv {
namespace {

void ExpectXyz(const EVectorBase3& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-12);
  EXPECT_NEAR(v.y, y, 1e-12);
  EXPECT_NEAR(v.z, z, 1e-12);
}

TEST(PlaneUVTest, DefaultAndAxes) {
  const EPlaneUV plane;
  ExpectXyz(plane.GetOrigin(), 0, 0, 0);
  ExpectXyz(plane.GetU(), 1, 0, 0);
  ExpectXyz(plane.GetV(), 0, 1, 0);
  ExpectXyz(plane.GetNormal(), 0, 0, 1);

  EPlaneUV p;
  p.SetUV(EVector3(2, 0, 0), EVector3(1, 0, 3));  // neither unit nor perpendicular
  ExpectXyz(p.GetU(), 2, 0, 0);
  ExpectXyz(p.GetV(), 1, 0, 3);
  // The cross product (2,0,0) x (1,0,3) is (0,-6,0), which divided by its length 6 gives (0,-1,0).
  ExpectXyz(p.GetNormal(), 0, -1, 0);
  p.SetUV(EVector3(1e-20, 0, 0), EVector3(0, 1e-20, 0));  // too short to normalise
  // The raw cross product is expected back undivided. The comparison is exact because a tolerance
  // of 1e-12 would also accept 0.
  EXPECT_EQ(p.GetNormal().z, 1e-40);
}

TEST(PlaneUVTest, TransformMovesOriginAndAxes) {
  EPlaneUV p;
  p.SetOrigin(ECoord3(1, 0, 0));
  EMatrix4 m;
  m.RotateZ(std::numbers::pi / 2).Translate(EVector3(0, 0, 5));
  p.Transform(m);
  ExpectXyz(p.GetOrigin(), 0, 1, 5);
  ExpectXyz(p.GetU(), 0, 1, 0);   // not translated: the tips are
  ExpectXyz(p.GetV(), -1, 0, 0);
  ExpectXyz(p.GetNormal(), 0, 0, 1);

  EPlaneUV scaled;
  scaled.Transform(EMatrix4().Scale(3, 1, -2));
  ExpectXyz(scaled.GetU(), 3, 0, 0);
  // U x V is (3,0,0) x (0,1,0) = (0,0,3), hence (0,0,1). Scaling the old normal directly would
  // have given (0,0,-2).
  ExpectXyz(scaled.GetNormal(), 0, 0, 1);  // normal recomputed, still unit
}

TEST(PlaneUVTest, Height) {
  struct Case {
    const char* name;
    EVector3 u;
    EVector3 v;
    ECoord3 origin;
    double x;
    double y;
    bool ok;
    double z;
  };
  const Case cases[] = {
      {"horizontal", EVector3(1, 0, 0), EVector3(0, 1, 0), ECoord3(0, 0, 4), 7, -3, true, 4},
      // Normal (-1, 0, 1)/sqrt(2) through the origin: z = x.
      {"tilted", EVector3(1, 0, 1), EVector3(0, 1, 0), ECoord3(0, 0, 0), 2.5, 9, true, 2.5},
      {"tilted, moved", EVector3(1, 0, 1), EVector3(0, 1, 0), ECoord3(0, 0, 1), 2, 0, true, 3},
      {"normal (1, 0, 0)", EVector3(0, 1, 0), EVector3(0, 0, 1), ECoord3(0, 0, 0), 1, 1, false, -1},
      // Normal (0, -1, 1e-13), nearly vertical.
      {"normal z below 1e-12", EVector3(1, 0, 0), EVector3(0, 1e-13, 1), ECoord3(), 1, 1, false, -1},
      {"normal z above 1e-12", EVector3(1, 0, 0), EVector3(0, 1e-11, 1), ECoord3(0, 0, 0), 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EPlaneUV p;
    p.SetUV(c.u, c.v);
    p.SetOrigin(c.origin);
    // Rows that fail expect -1, so a refused height must leave the caller's value untouched.
    double z = -1.0;
    EXPECT_EQ(p.GetHeight(c.x, c.y, z), c.ok);
    EXPECT_NEAR(z, c.z, 1e-12);
  }
}

}  // namespace
}  // namespace ulv
