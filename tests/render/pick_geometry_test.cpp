// The pick tests' geometry: the ray against a triangle, the closest point of
// a triangle and of a segment, over tables of regions and thresholds.
#include "render/pick_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ulv {
namespace {

// Wraps the corner array in a struct so that a row of a case table can hold it in braces and a
// loop can pass it on as c.triangle.c. The rows are corners A, B and C, and their order gives the
// weights in the tables their meaning.
struct Triangle {
  double c[3][3];
};

// Compares axis by axis with an absolute tolerance. The checks are non-fatal, so one call can
// report more than one wrong axis.
void ExpectNear3(const double a[3], const double b[3], double tol, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " axis " << i;
}

// The two tiny triangles straddle the limit on the normal's length: legs of 1e-6 and 0.9e-6 give a
// cross product of 0.9e-12, a miss, while 1e-6 and 1.1e-6 give 1.1e-12, a hit.
TEST(PickGeometryTest, RayHitsTriangle) {
  const Triangle unit{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
  constexpr double kMiss = 50.0;  // the range's max, what a miss returns
  struct Case {
    const char* name;
    Triangle triangle;
    double origin[3];
    double direction[3];
    double min;
    double t;         // kMiss: no hit
    // Weights of AB and AC, so the hit is A + uv[0] * (B - A) + uv[1] * (C - A); corner C is {0,
    // 1}.
    double uv[2];     // on a hit
  } const cases[] = {
      {"inside", unit, {0.25, 0.25, 1}, {0, 0, -1}, 0, 1, {0.25, 0.25}},
      {"on edge AB", unit, {0.5, 0, 2}, {0, 0, -1}, 0, 2, {0.5, 0}},
      {"on the hypotenuse", unit, {0.5, 0.5, 1}, {0, 0, -1}, 0, 1, {0.5, 0.5}},
      {"corner C", unit, {0, 1, 1}, {0, 0, -1}, 0, 1, {0, 1}},
      {"beyond the hypotenuse", unit, {0.75, 0.75, 1}, {0, 0, -1}, 0, kMiss, {}},
      {"left of AC", unit, {-0.01, 0.5, 1}, {0, 0, -1}, 0, kMiss, {}},
      {"parallel to the plane", unit, {0.25, 0.25, 1}, {1, 0, 0}, 0, kMiss, {}},
      {"triangle behind the origin", unit, {0.25, 0.25, -1}, {0, 0, -1}, 0, kMiss, {}},
      {"nearer than the range", unit, {0.25, 0.25, 1}, {0, 0, -1}, 1.5, kMiss, {}},
      {"beyond the range", unit, {0.25, 0.25, 80}, {0, 0, -1}, 0, kMiss, {}},
      {"collinear corners", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, {0.5, 0, 1}, {0, 0, -1}, 0, kMiss, {}},
      {"normal just under 1e-12", {{{0, 0, 0}, {1e-6, 0, 0}, {0, 0.9e-6, 0}}}, {1e-7, 1e-7, 1}, {0, 0, -1}, 0,
       kMiss, {}},
      {"normal just over 1e-12", {{{0, 0, 0}, {1e-6, 0, 0}, {0, 1.1e-6, 0}}}, {1e-7, 1e-7, 1}, {0, 0, -1}, 0, 1,
       {0.1, 1e-7 / 1.1e-6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double range[2] = {c.min, kMiss};
    // No row expects -9, so an output still holding it was not written.
    double hit[3] = {-9, -9, -9};
    double uv[2] = {-9, -9};
    const double t = RayHitsTriangle(c.triangle.c, c.origin, range, c.direction, hit, uv);
    EXPECT_NEAR(t, c.t, 1e-12);
    // The exact comparison works because miss rows copy the constant. A row expecting a real hit
    // at 50 would be taken for a miss.
    if (c.t == kMiss) {
      EXPECT_EQ(uv[0], -9.0);
      continue;
    }
    EXPECT_NEAR(uv[0], c.uv[0], 1e-9);
    EXPECT_NEAR(uv[1], c.uv[1], 1e-9);
    double expected[3];
    for (int i = 0; i < 3; ++i) expected[i] = c.origin[i] + c.t * c.direction[i];
    ExpectNear3(hit, expected, 1e-12, "hit");
  }
}

// Distances here are squared: a point 3 above the plane gives 9.
TEST(PickGeometryTest, ClosestPointOnTriangleByRegion) {
  // Legs of 2 keep weights and coordinates apart: the point (0.5, 0.5) has the pair (0.25, 0.25).
  const Triangle right{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}};
  struct Case {
    const char* name;
    Triangle triangle;
    double point[3];
    // Min and max, also squared. With {0, 4}, an edge 5 away (25) returns 4; with {2, 100}, an
    // edge 1 away returns 0.
    double limits[2];
    double distance;
    double closest[3];  // -9: untouched
    double pair[2];
  } const cases[] = {
      {"above the inside", right, {0.5, 0.5, 3}, {0, 100}, 9, {0.5, 0.5, 0}, {0.25, 0.25}},
      {"plane farther than max: untouched", right, {0.5, 0.5, 3}, {0, 4}, 4, {-9, -9, -9}, {-9, -9}},
      {"edge AB region", right, {1, -1, 0}, {0, 100}, 1, {1, 0, 0}, {0.5, 0}},
      {"edge AC region", right, {-1, 1, 0}, {0, 100}, 1, {0, 1, 0}, {0, 0.5}},
      {"edge BC region", right, {2, 2, 0}, {0, 100}, 2, {1, 1, 0}, {0.5, 0.5}},
      {"corner A: AB kept over an equal AC", right, {-1, -1, 0}, {0, 100}, 2, {0, 0, 0}, {0, 0}},
      {"corner B", right, {3, -1, 0}, {0, 100}, 2, {2, 0, 0}, {1, 0}},
      {"corner C", right, {-1, 3, 0}, {0, 100}, 2, {0, 2, 0}, {0, 1}},
      {"on an edge is not strictly inside", right, {1, 0, 0}, {0, 100}, 0, {1, 0, 0}, {0.5, 0}},
      {"edge beyond max: max, point still written", right, {1, -5, 0}, {0, 4}, 4, {1, 0, 0}, {0.5, 0}},
      {"edge below min: 0", right, {1, -1, 0}, {2, 100}, 0, {1, 0, 0}, {0.5, 0}},
      {"collinear corners: edges only", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, {0.5, 1, 0}, {0, 100}, 1,
       {0.5, 0, 0}, {0.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double closest[3] = {-9, -9, -9};
    double pair[2] = {-9, -9};
    EXPECT_NEAR(ClosestPointOnTriangle(c.triangle.c, c.point, c.limits, closest, pair), c.distance, 1e-12);
    // Checked for clamped rows too, since a plane beyond max leaves the outputs alone while an
    // edge beyond max still writes them.
    ExpectNear3(closest, c.closest, 1e-12, "closest");
    EXPECT_NEAR(pair[0], c.pair[0], 1e-12);
    EXPECT_NEAR(pair[1], c.pair[1], 1e-12);
  }
}

TEST(PickGeometryTest, SegmentThresholds) {
  struct Case {
    const char* name;
    double end[3];
    double point[3];
    // Expected fraction along the segment, 0 at the start and 1 at the end.
    double s;
  } const cases[] = {
      {"middle", {1, 0, 0}, {0.25, 1, 0}, 0.25},
      {"before the start", {1, 0, 0}, {-1, 1, 0}, 0},
      {"past the end", {1, 0, 0}, {2, 1, 0}, 1},
      {"under 1e-12 snaps to the start", {1, 0, 0}, {1e-13, 1, 0}, 0},
      {"just over 1e-12 stays", {1, 0, 0}, {2e-12, 1, 0}, 2e-12},
      {"over 0.999999999999 snaps to the end", {1, 0, 0}, {0.9999999999995, 1, 0}, 1},
      {"length under 1e-6: the start", {0.9e-6, 0, 0}, {1, 1, 0}, 0},
      {"length over 1e-6: projected (here past the end)", {1.1e-6, 0, 0}, {1, 1, 0}, 1},
  };
  const double start[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double closest[3];
    double s = -9;
    const double d = ClosestPointOnSegment3D(start, c.end, c.point, closest, &s);
    // Exact on purpose: 0.9999999999995 is only 5e-13 from 1, so a tolerance of 1e-12 would pass
    // even without the snap.
    EXPECT_EQ(s, c.s);
    double expected = 0;
    for (int i = 0; i < 3; ++i) {
      // The start is the origin, so the closest point is just s times the end.
      EXPECT_EQ(closest[i], c.s * c.end[i]);
      expected += (c.point[i] - closest[i]) * (c.point[i] - closest[i]);
    }
    // The squared distance must be measured from the snapped point, not from the unsnapped
    // projection.
    EXPECT_EQ(d, expected);
    // The plane version agrees in x and y (z is 0 throughout).
    double s2 = -9;
    EXPECT_EQ(ClosestPointOnSegment2D(start, c.end, c.point, &s2), d);
    EXPECT_EQ(s2, c.s);
  }
}

}  // namespace
}  // namespace ulv
