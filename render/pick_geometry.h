// The geometry of the pick tests, in doubles: the ray against a triangle,
// the closest point of a triangle and of a segment. Pure functions of their
// arguments; points and triangles are double triples.
//
// The thresholds are fixed: edge and normal vectors whose absolute
// components sum to less than 1e-12 count as degenerate, segment parameters
// below 1e-12 snap to the start and above 0.999999999999 to the end.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

// Where the ray origin + t direction meets triangle (corners A, B, C) with t
// in range {min, max}: returns t and writes the meeting point to hit (and,
// given uv, the barycentric pair with hit = A + uv[0] (B - A) + uv[1] (C - A)).
// Returns max for a degenerate triangle, a ray parallel to its plane (|D . n|
// below 1e-12), a t outside the range, or a meeting point outside the
// triangle; hit is written once t is within the range, uv only on a hit.
ULV_API double RayHitsTriangle(const double triangle[3][3], const double origin[3], const double range[2],
                               const double direction[3], double hit[3], double uv[2] = nullptr);

// The squared distance from point to triangle (corners A, B, C), with the
// closest point Q and its barycentric pair (s, t), Q = A + s (B - A) + t (C - A).
// limits {min, max}: a point farther from the triangle's plane than max
// returns max at once (closest and pair untouched); a distance above max
// returns max (closest and pair still written); an edge closer than min
// returns 0 at once. A point whose projection lies strictly inside the
// triangle is answered from the plane; any other by the nearest edge, AB,
// AC and BC in this order, a later edge winning only when strictly nearer.
ULV_API double ClosestPointOnTriangle(const double triangle[3][3], const double point[3], const double limits[2],
                                      double closest[3], double pair[2]);

// The squared distance from point to the segment start..end, with the
// closest point start + s (end - start) and its parameter s (null: not
// wanted). A segment shorter than 1e-6 gives s = 0.
ULV_API double ClosestPointOnSegment3D(const double start[3], const double end[3], const double point[3],
                                       double closest[3], double* parameter);

// The same in x and y only (the edge test's window space): the squared
// distance in the plane, and s.
ULV_API double ClosestPointOnSegment2D(const double start[2], const double end[2], const double point[2],
                                       double* parameter);

}  // namespace ulv
