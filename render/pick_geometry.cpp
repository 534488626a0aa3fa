/*
 * Finds where a ray meets a triangle and which point of a triangle or segment lies closest to a
 * given point. The triangle functions first build two edge vectors and an unnormalised normal,
 * then turn a point in the plane into a barycentric pair. When the plane gives no answer, the
 * closest-point search falls back to the three edges through the segment function. Distances are
 * squared throughout, limits included, and no state is kept between calls.
 */
#include "render/pick_geometry.h"

#include <cmath>

namespace ulv {

namespace {

// Serves three measures: component sums of vectors, the ray's product with the normal, and the
// squared length of a segment, where it means a length of 1e-6.
constexpr double kDegenerate = 1e-12;
constexpr double kSnapStart = 1e-12;
constexpr double kSnapEnd = 0.999999999999;

inline void Sub(const double a[3], const double b[3], double out[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
inline double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double AbsSum(const double v[3]) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

// The triangle's edge vectors from A and their cross product; false when
// any of the three is degenerate.
inline bool Frame(const double triangle[3][3], double e1[3], double e2[3], double n[3]) {
  Sub(triangle[1], triangle[0], e1);
  Sub(triangle[2], triangle[0], e2);
  Cross(e1, e2, n);
  return AbsSum(e1) >= kDegenerate && AbsSum(e2) >= kDegenerate && AbsSum(n) >= kDegenerate;
}

// The pair (s, t) with w = s e1 + t e2 + (something along n).
inline void Barycentric(const double w[3], const double e1[3], const double e2[3], const double n[3], double nn,
                        double* s, double* t) {
  double c[3];
  // Crossing with e2 removes the t part and leaves s n plus something perpendicular to n, so the
  // dot product divided by n . n is s. The other cross product isolates t in the same way.
  Cross(w, e2, c);
  *s = Dot(c, n) / nn;
  Cross(e1, w, c);
  *t = Dot(c, n) / nn;
}

// The segment parameter of point's projection in the first Dims axes.
template <int Dims>
inline double SegmentParameter(const double* start, const double* end, const double* point) {
  double dd = 0.0;
  double pd = 0.0;
  for (int i = 0; i < Dims; ++i) {
    const double d = end[i] - start[i];
    dd += d * d;
    pd += (point[i] - start[i]) * d;
  }
  double s = dd >= kDegenerate ? pd / dd : 0.0;
  // Clamps as well as snaps: on a segment from 0 to 10, the point 13 gives 1.3 and ends as 1.
  if (s < kSnapStart) {
    s = 0.0;
  } else if (s > kSnapEnd) {
    s = 1.0;
  }
  return s;
}

}  // namespace

double RayHitsTriangle(const double triangle[3][3], const double origin[3], const double range[2],
                       const double direction[3], double hit[3], double uv[2]) {
  const double max = range[1];
  double e1[3], e2[3], n[3];
  if (!Frame(triangle, e1, e2, n)) return max;
  const double dn = Dot(direction, n);
  if (std::fabs(dn) < kDegenerate) return max;
  double ao[3];
  Sub(triangle[0], origin, ao);
  // From the origin along (0, 0, -1) to the plane z = -5 with n = (0, 0, 1), this is -5 / -1 = 5.
  const double t = Dot(ao, n) / dn;
  if (t < range[0] || t > max) return max;
  for (int i = 0; i < 3; ++i) hit[i] = origin[i] + t * direction[i];
  double w[3];
  Sub(hit, triangle[0], w);
  double u = 0.0;
  double v = 0.0;
  Barycentric(w, e1, e2, n, Dot(n, n), &u, &v);
  // Borders count as inside, so a ray through a shared edge hits both triangles. The negated form
  // also rejects NaN.
  if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0 && u + v <= 1.0)) return max;
  if (uv != nullptr) {
    uv[0] = u;
    uv[1] = v;
  }
  return t;
}

double ClosestPointOnTriangle(const double triangle[3][3], const double point[3], const double limits[2],
                              double closest[3], double pair[2]) {
  const double min = limits[0];
  const double max = limits[1];
  double e1[3], e2[3], n[3];
  // A degenerate triangle is not dropped; its edges still answer below.
  if (Frame(triangle, e1, e2, n)) {
    double w[3];
    Sub(point, triangle[0], w);
    const double nn = Dot(n, n);
    const double wn = Dot(w, n);
    // The squared plane distance without a root: n = (0, 0, 4) and w = (0.5, 0.5, 3) give 144 / 16
    // = 9.
    if (wn * wn / nn > max) return max;
    double s = 0.0;
    double t = 0.0;
    Barycentric(w, e1, e2, n, nn, &s, &t);
    if (s > 0.0 && s < 1.0 && t > 0.0 && s + t < 1.0) {
      const double length = std::sqrt(nn);
      const double l = wn / length;
      for (int i = 0; i < 3; ++i) closest[i] = point[i] - l * n[i] / length;
      pair[0] = s;
      pair[1] = t;
      return l * l;
    }
  }
  // The nearest edge: AB gives (u, 0), AC (0, u), BC (1 - u, u).
  static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  double best = 0.0;
  for (int e = 0; e < 3; ++e) {
    double q[3];
    double u = 0.0;
    const double d = ClosestPointOnSegment3D(triangle[kEdges[e][0]], triangle[kEdges[e][1]], point, q, &u);
    if (e == 0 || d < best) {
      best = d;
      for (int i = 0; i < 3; ++i) closest[i] = q[i];
      // On BC the point is B + u (C - B), which seen from A is (1 - u) e1 + u e2.
      pair[0] = e == 0 ? u : (e == 1 ? 0.0 : 1.0 - u);
      pair[1] = e == 0 ? 0.0 : u;
    }
    if (d < min) return 0.0;
  }
  return best > max ? max : best;
}

double ClosestPointOnSegment3D(const double start[3], const double end[3], const double point[3],
                               double closest[3], double* parameter) {
  const double s = SegmentParameter<3>(start, end, point);
  double distance = 0.0;
  for (int i = 0; i < 3; ++i) {
    closest[i] = start[i] + s * (end[i] - start[i]);
    const double d = point[i] - closest[i];
    distance += d * d;
  }
  if (parameter != nullptr) *parameter = s;
  return distance;
}

double ClosestPointOnSegment2D(const double start[2], const double end[2], const double point[2],
                               double* parameter) {
  // Only the first two values of each point are read, so callers can pass vertices stored as
  // triples.
  const double s = SegmentParameter<2>(start, end, point);
  const double dx = point[0] - (start[0] + s * (end[0] - start[0]));
  const double dy = point[1] - (start[1] + s * (end[1] - start[1]));
  if (parameter != nullptr) *parameter = s;
  return dx * dx + dy * dy;
}

}  // namespace ulv
