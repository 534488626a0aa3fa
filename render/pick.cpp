// The element tests of a pick frame and the keeping of their hits.
#include "render/pick.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <vector>

#include "document/draw_object.h"
#include "document/view_interface.h"
#include "foundation/mm_box.h"
#include "outofcore/disp_data_object.h"
#include "outofcore/memory_block_poly_elem.h"
#include "render/box_culling.h"
#include "render/open_gl_draw.h"
#include "render/pick_geometry.h"
#include "render/triangle_walk.h"

namespace ulv {

namespace {

// Squared pick distances in pixels: 3 for triangles, 6 for lines.
constexpr double kTriangleReach = 9.0;
// Comparison with the best distance is strict, so a line exactly 6 pixels away is not a hit.
constexpr double kLineReach = 36.0;
// A triangle section's first limit on the plane distance, and how far
// above the best distance found the limit stays.
constexpr double kSectionFirstLimit = 9.9;
// The limit has to stay at or above the best distance. ClosestPointOnTriangle returns the limit
// itself for a plane that is too far away, and a limit below the best would make that rejection
// look like a win with no closest point written.
constexpr double kSectionLimitFactor = 1.1;
// Box pre-tests run for more vertices (points) than these.
constexpr uint32_t kTriangleBoxTestAbove = 16;
// Short elements go straight to the exact test, which costs little more than the box around them.
constexpr uint32_t kLineBoxTestAbove = 4;
// A normal pick lets a line win over a hit up to this much nearer.
constexpr double kLineDepthAllowance = 0.01;
// Recorded depths below this are hits.
constexpr double kHitDepthBelow = 2.0;
// Stands for "nothing found yet", both as a ray range and as a depth; it lies far above
// kHitDepthBelow, so an untouched depth fails the final test.
constexpr double kNone = 1e30;

// The transformed vertices of the element being tested: one scratch array
// reused by every test (the drawer runs on one thread), three doubles a
// vertex. An unplaced vertex (behind the eye) has a NaN x. The array an
// exceptionally large element needed goes at the next ordinary one.
std::vector<double>& Scratch(uint64_t doubles) {
  // 2^20 doubles are 8 MiB, enough for 349,525 vertices.
  constexpr uint64_t kKept = uint64_t{1} << 20;
  // The reference is shared by all callers on the thread, so a pointer into it holds only until
  // the next call. Old contents are not cleared: a test must write each vertex before reading it.
  static thread_local std::vector<double> scratch;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  if (doubles <= kKept && scratch.size() > kKept) std::vector<double>().swap(scratch);
  if (scratch.size() < doubles) scratch.resize(doubles);
  return scratch;
}

constexpr double kUnplaced = std::numeric_limits<double>::quiet_NaN();

// Only x carries the mark. For an unplaced vertex y and z still hold whatever the scratch array
// had before, so this check comes before any use of them.
inline bool IsPlaced(const double* p) { return !std::isnan(p[0]); }

// Places n model points (three floats each) in window space under
// instance-to-clip, marking those behind the eye unplaced. An affine matrix
// (an orthographic view) has w = 1 everywhere.
void PlaceInWindow(const float* coords, uint64_t n, const st_PickCheckInfo& check, double* out) {
  const EMatrix4& m = check.m_InstanceToClip;
  const double halfW = check.m_dViewportWidth / 2.0;
  const double halfH = check.m_dViewportHeight / 2.0;
  // Points are row vectors, so these four elements alone produce w. The comparison is exact: a
  // matrix that is off by rounding just takes the dividing path.
  const bool affine = m[3] == 0.0 && m[7] == 0.0 && m[11] == 0.0 && m[15] == 1.0;
  for (uint64_t i = 0; i < n; ++i) {
    const double x = coords[3 * i];
    const double y = coords[3 * i + 1];
    const double z = coords[3 * i + 2];
    double cx = x * m[0] + y * m[4] + z * m[8] + m[12];
    double cy = x * m[1] + y * m[5] + z * m[9] + m[13];
    double cz = x * m[2] + y * m[6] + z * m[10] + m[14];
    double* p = out + 3 * i;
    if (!affine) {
      const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
      // Written as a negation so that a NaN w is rejected too.
      if (!(w > 0.0)) {
        p[0] = kUnplaced;
        continue;
      }
      cx /= w;
      cy /= w;
      cz /= w;
    }
    // In an 800 x 600 viewport, cx = 0.5 gives x = 600 and cy = 0.5 gives y = 300 - 150 = 150, in
    // the upper half because window y grows downwards.
    p[0] = (cx + 1.0) * halfW;
    p[1] = halfH - cy * halfH;
    p[2] = cz;
  }
}

// The squared distance in x and y from (px, py) to the window box of three
// placed points.
inline double BoxDistance2D(const double* a, const double* b, const double* c, double px, double py) {
  const double minX = std::min(a[0], std::min(b[0], c[0]));
  const double maxX = std::max(a[0], std::max(b[0], c[0]));
  const double minY = std::min(a[1], std::min(b[1], c[1]));
  const double maxY = std::max(a[1], std::max(b[1], c[1]));
  // Each axis contributes 0 while the point is within the box's extent. For a box from (10, 10) to
  // (20, 20) and the point (7, 24), dx = 3 and dy = 4, giving 25.
  const double dx = px < minX ? minX - px : (px > maxX ? px - maxX : 0.0);
  const double dy = py < minY ? minY - py : (py > maxY ? py - maxY : 0.0);
  return dx * dx + dy * dy;
}

// The model-space point A + s (B - A) + t (C - A) of float corners.
void PointOnTriangle(const float* coords, const uint32_t corner[3], double s, double t, double out[3]) {
  // The weights were found on transformed corners but are applied to the original floats. An
  // affine transform keeps such weights, so no inverse matrix is needed to get back to model
  // space.
  for (int i = 0; i < 3; ++i) {
    const double a = coords[3 * uint64_t{corner[0]} + i];
    const double b = coords[3 * uint64_t{corner[1]} + i];
    const double c = coords[3 * uint64_t{corner[2]} + i];
    out[i] = a + s * (b - a) + t * (c - a);
  }
}

// The vertices an element's arrays really hold.
inline uint64_t VertexCountOf(uint32_t count, const std::vector<float>& coords) {
  // The declared count is not relied on alone: 10 vertices declared with 24 floats held gives 8,
  // and a trailing incomplete vertex is dropped.
  const uint64_t held = coords.size() / 3;
  return count < held ? count : held;
}

}  // namespace

EVector3 UlvPickRay(const UlvFrustum* frustum, int32_t x, int32_t y, double width, double height) {
  if (frustum == nullptr) return EVector3(0.0, 0.0, -1.0);
  const UlvFrustum& f = *frustum;
  // With left = -2, right = 2 and a width of 800, x = 600 gives -2 + 4 * 600 / 800 = 1. Unit
  // length makes the ray parameter t a distance from the eye.
  EVector3 ray(f.left + (f.right - f.left) * x / width, f.top - (f.top - f.bottom) * y / height, -f.nearZ);
  ray.Normalize(1.0);
  return ray;
}

// True for any subclass, whatever it overrides. The element tests use it to skip the clip plane
// calls for the plain drawer.
bool UlvOpenGLDraw::IsDerivedDrawer() const { return typeid(*this) != typeid(UlvOpenGLDraw); }

// The matrices depend on the current part, so this has to run again whenever m_CurrentPart changes
// and before any element test for it. Without a view, only the pick point and viewport size are
// filled in.
void UlvOpenGLDraw::SetupPickCheckInfo(st_PickCheckInfo& check) {
  check = st_PickCheckInfo();
  check.m_iPickX = m_DrawInfo.m_aiPickPoint[0];
  check.m_iPickY = m_DrawInfo.m_aiPickPoint[1];
  check.m_dViewportWidth = m_DrawInfo.m_Viewport.Width();
  check.m_dViewportHeight = m_DrawInfo.m_Viewport.Height();
  if (m_pView == nullptr) return;
  const EMatrix4& instance = m_DrawInfo.m_CurrentPart.m_Matrix.GetMatrix();
  // Row-vector order: the instance matrix is applied first, then the view's.
  check.m_InstanceToClip = instance * m_pView->UlvGetModelviewProjectionMatrix();
  check.m_InstanceToEye = instance * m_pView->UlvGetModelviewMatrix();
  UlvFrustum frustum;
  // If a perspective view gives no frustum, the ray falls back to (0, 0, -1).
  const bool perspective =
      m_pView->UlvIsPerspectiveMode() && m_pView->UlvGetFrustum(frustum.left, frustum.right, frustum.bottom,
                                                                frustum.top, frustum.nearZ, frustum.farZ);
  check.m_Ray = UlvPickRay(perspective ? &frustum : nullptr, check.m_iPickX, check.m_iPickY,
                           check.m_dViewportWidth, check.m_dViewportHeight);
}

// Box pre-tests.

bool UlvOpenGLDraw::IsMMBPicked(const st_PickCheckInfo& check, const float corners[8][3]) {
  // True means only that the box cannot be ruled out; the exact tests still decide. Perspective
  // views compare the box in eye space with a frustum narrowed around the pick point, other views
  // compare it in window space with a small window there.
  if (m_pView == nullptr) return false;
  const auto width = static_cast<int32_t>(check.m_dViewportWidth);
  const auto height = static_cast<int32_t>(check.m_dViewportHeight);
  if (m_pView->UlvIsPerspectiveMode()) {
    UlvFrustum frustum;
    // A view that cannot give its frustum culls nothing.
    if (!m_pView->UlvGetFrustum(frustum.left, frustum.right, frustum.bottom, frustum.top, frustum.nearZ,
                                frustum.farZ)) {
      return true;
    }
    frustum = UlvNarrowFrustumToPick(frustum, check.m_iPickX, check.m_iPickY, width, height);
    return !UlvIsBoxOutsideFrustum(corners, check.m_InstanceToEye, frustum);
  }
  return !UlvIsBoxOutsideWindow(corners, EFixedMatrix4(check.m_InstanceToClip), width, height,
                                UlvPickCullWindow(check.m_iPickX, check.m_iPickY), nullptr);
}

bool UlvOpenGLDraw::IsMMBPicked(const st_PickCheckInfo& check, const float* points, uint64_t count) {
  // Without points the minima and maxima would stay at their empty values and form no real box.
  if (count == 0) return false;
  // Branch-free minima and maxima, four points (12 floats) a step in three
  // 4-lane vectors, lane k of the 12 holding axis k % 3 (this loop is most
  // of a pick frame's cost); a NaN coordinate changes neither, as with
  // UlvMMBox::Grow.
  constexpr int kLanes = 12;
  using Lanes = float __attribute__((vector_size(16)));
  // Twelve floats hold four whole points, so the lanes read x y z x, y z x y and z x y z, and each
  // lane sees the same axis in every step.
  Lanes lo4[3], hi4[3];
  for (int v = 0; v < 3; ++v) {
    for (int k = 0; k < 4; ++k) {
      lo4[v][k] = UlvMMBox::s_fEmptyMin;
      hi4[v][k] = UlvMMBox::s_fEmptyMax;
    }
  }
  const uint64_t floats = 3 * count;
  uint64_t i = 0;
  for (; i + kLanes <= floats; i += kLanes) {
    for (int v = 0; v < 3; ++v) {
      Lanes p;
      // memcpy is used because the float array need not be aligned to 16 bytes.
      std::memcpy(&p, points + i + 4 * v, sizeof p);
      // The comparison and the choice work lane by lane. A NaN compares false and leaves the old
      // value, so the operand order matters.
      lo4[v] = p < lo4[v] ? p : lo4[v];
      hi4[v] = p > hi4[v] ? p : hi4[v];
    }
  }
  float lo[kLanes], hi[kLanes];
  std::memcpy(lo, lo4, sizeof lo);
  std::memcpy(hi, hi4, sizeof hi);
  // The loop above stops on a multiple of 12, so k = 0 is an x again. With 14 points (42 floats)
  // three steps take 36, and the last 6 go to lanes 0 to 5.
  for (int k = 0; i < floats; ++i, ++k) {
    lo[k] = points[i] < lo[k] ? points[i] : lo[k];
    hi[k] = points[i] > hi[k] ? points[i] : hi[k];
  }
  // Folds the four partial results of each axis into lanes 0 to 2; lane 7, for instance, goes to
  // y.
  for (int k = 3; k < kLanes; ++k) {
    lo[k % 3] = lo[k] < lo[k % 3] ? lo[k] : lo[k % 3];
    hi[k % 3] = hi[k] > hi[k % 3] ? hi[k] : hi[k % 3];
  }
  float corners[8][3];
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the side: 4 for x, 2 for y, 1 for z. Corner 5 is (high x, low y, high
    // z).
    corners[i][0] = (i & 4) != 0 ? hi[0] : lo[0];
    corners[i][1] = (i & 2) != 0 ? hi[1] : lo[1];
    corners[i][2] = (i & 1) != 0 ? hi[2] : lo[2];
  }
  return IsMMBPicked(check, corners);
}

// Element tests.

bool UlvOpenGLDraw::IsFacePicked(const UlvFaceDispPolygon& face, st_PickCheckInfo& check, double point[3]) {
  if (!m_DrawInfo.m_Settings.m_bEnablePickFace) return false;
  return PickTriangles(face, true, check, point, nullptr);
}

bool UlvOpenGLDraw::IsMTriSectionPicked(const UlvMTriSection& section, st_PickCheckInfo& check, double point[3],
                                        uint64_t& triangle) {
  // Unlike faces, sections are not subject to a pick setting here, and the number of the hit
  // triangle is reported.
  return PickTriangles(section, false, check, point, &triangle);
}

bool UlvOpenGLDraw::IsEdgePicked(const UlvEdgeDispLine& edge, st_PickCheckInfo& check, double point[3]) {
  if (!m_DrawInfo.m_Settings.m_bEnablePickEdge) return false;
  return PickLines(edge, true, check, point);
}

bool UlvOpenGLDraw::IsPolylinePicked(const UlvPolyline& polyline, st_PickCheckInfo& check, double point[3]) {
  // Passing false for edge also turns off the clip plane check, even in a derived drawer.
  return PickLines(polyline, false, check, point);
}

// A perspective view needs the ray to pass through a triangle and takes the smallest distance
// along it; any other view accepts a triangle within reach of the pick point and takes the
// closest. Both branches record only corners, weights and number, and the model point is worked
// out once at the end. The outputs are written only on success.
bool UlvOpenGLDraw::PickTriangles(const UlvFaceDispPolygon& element, bool face, st_PickCheckInfo& check,
                                  double point[3], uint64_t* triangle) {
  if (m_pView == nullptr) return false;
  const uint64_t n = VertexCountOf(element.vertexNum, element.coords);
  if (n < 3) return false;
  const float* coords = element.coords.data();
  if (n > kTriangleBoxTestAbove && !IsMMBPicked(check, coords, n)) return false;
  const uint32_t* indices = element.indices.data();
  const uint64_t indexCount = element.indices.size();
  const bool derived = IsDerivedDrawer();
  // Stays in use until the triangle walk ends, so nothing on the way may call Scratch again.
  double* placed = Scratch(3 * n).data();

  // The recorded triangle: its corners and its place on it.
  uint32_t corner[3] = {0, 0, 0};
  uint64_t number = 0;
  double pair[2] = {0.0, 0.0};

  if (m_pView->UlvIsPerspectiveMode()) {
    double left, right, bottom, top, nearZ, farZ;
    if (!m_pView->UlvGetFrustum(left, right, bottom, top, nearZ, farZ)) return false;
    const EMatrix4& m = check.m_InstanceToEye;
    // Eye space needs no division, so vertices behind the eye are kept as they are and the ray's
    // range excludes hits there.
    for (uint64_t i = 0; i < n; ++i) {
      const ECoord3 p = ECoord3(coords + 3 * i) * m;
      placed[3 * i] = p.x;
      placed[3 * i + 1] = p.y;
      placed[3 * i + 2] = p.z;
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    const double ray[3] = {check.m_Ray.x, check.m_Ray.y, check.m_Ray.z};
    double range[2] = {nearZ, kNone};
    double hitPoint[3] = {0.0, 0.0, 0.0};
    UlvForEachTriangle(indices, indexCount, element.triangleNum, [&](uint32_t a, uint32_t b, uint32_t c,
                                                                     uint64_t k) {
      // Triangles with an index beyond the held vertices are skipped, not treated as an error.
      if (a >= n || b >= n || c >= n) return;
      const double tri[3][3] = {{placed[3 * a], placed[3 * a + 1], placed[3 * a + 2]},
                                {placed[3 * b], placed[3 * b + 1], placed[3 * b + 2]},
                                {placed[3 * c], placed[3 * c + 1], placed[3 * c + 2]}};
      double hit[3];
      double uv[2] = {0.0, 0.0};
      const double t = RayHitsTriangle(tri, origin, range, ray, hit, uv);
      // A miss returns range[1] itself, so the upper comparison must be strict. It also makes the
      // first of two equally distant triangles win.
      if (!(t >= nearZ && t < range[1])) return;
      // Checked before the range shrinks; otherwise a clipped triangle would hide a visible one
      // behind it.
      if (derived && !CheckClipPlanesDisplayAndInterferenceForPointInViewCoordinateSystem(hit)) return;
      range[1] = t;
      for (int i = 0; i < 3; ++i) hitPoint[i] = hit[i];
      pair[0] = uv[0];
      pair[1] = uv[1];
      corner[0] = a;
      corner[1] = b;
      corner[2] = c;
      number = k;
    });
    const double best = range[1];
    if (!(best >= nearZ && best < kNone)) return false;
    // The ray gives a distance in eye space; projecting the hit yields the device depth by which
    // KeepPickResult compares elements.
    const ECoord3 projected = ECoord3(hitPoint) * m_pView->UlvGetProjectionMatrix();
    check.m_dDepth = projected.z;
  } else {
    PlaceInWindow(coords, n, check, placed);
    const double pick[3] = {static_cast<double>(check.m_iPickX), static_cast<double>(check.m_iPickY), 0.0};
    double best = kTriangleReach;
    // Both first limits are at least the first best of 9, so a rejection by the limit, returned as
    // 9 or 9.9, fails d < best.
    double limits[2] = {0.0, face ? kTriangleReach : kSectionFirstLimit};
    double depth = kNone;
    UlvForEachTriangle(indices, indexCount, element.triangleNum, [&](uint32_t a, uint32_t b, uint32_t c,
                                                                     uint64_t k) {
      if (a >= n || b >= n || c >= n) return;
      const double* pa = placed + 3 * uint64_t{a};
      const double* pb = placed + 3 * uint64_t{b};
      const double* pc = placed + 3 * uint64_t{c};
      if (!IsPlaced(pa) || !IsPlaced(pb) || !IsPlaced(pc)) return;
      // The distance in space is never below the one in the window's plane:
      // a triangle whose window box lies as far as the best cannot win.
      if (BoxDistance2D(pa, pb, pc, pick[0], pick[1]) >= best) return;
      const double tri[3][3] = {{pa[0], pa[1], pa[2]}, {pb[0], pb[1], pb[2]}, {pc[0], pc[1], pc[2]}};
      double q[3];
      double st[2];
      const double d = ClosestPointOnTriangle(tri, pick, limits, q, st);
      if (!(d < best)) return;
      // A face whose depth is clipped gets a second chance through the adjusting call. The depth
      // is read from q only afterwards, so it reflects what that call leaves there.
      if (derived && !CheckClipPlanesDisplayAndInterferenceForDepthInProjectionCoordinateSystem(q[2]) &&
          !(face && AdjustNearPointToSectionForPointInProjectionCoordinateSystem(tri, q))) {
        return;
      }
      best = d;
      // After d = 4 a face's limit is 4 and a section's is 4.4.
      limits[1] = face ? d : kSectionLimitFactor * d;
      depth = q[2];
      pair[0] = st[0];
      pair[1] = st[1];
      corner[0] = a;
      corner[1] = b;
      corner[2] = c;
      number = k;
    });
    if (!(depth < kHitDepthBelow)) return false;
    check.m_dDepth = depth;
  }
  PointOnTriangle(coords, corner, pair[0], pair[1], point);
  if (triangle != nullptr) *triangle = number;
  return true;
}

bool UlvOpenGLDraw::PickLines(const UlvEdgeDispLine& element, bool edge, st_PickCheckInfo& check, double point[3]) {
  if (m_pView == nullptr) return false;
  const uint64_t n = VertexCountOf(element.vertexNum, element.coords);
  if (n < 2) return false;
  const float* coords = element.coords.data();
  if (n > kLineBoxTestAbove && !IsMMBPicked(check, coords, n)) return false;
  // Clip planes are consulted for edges only.
  const bool derived = edge && IsDerivedDrawer();
  double* placed = Scratch(3 * n).data();
  PlaceInWindow(coords, n, check, placed);
  const double pick[2] = {static_cast<double>(check.m_iPickX), static_cast<double>(check.m_iPickY)};
  double best = kLineReach;
  double depth = kNone;
  // Vertices form an open chain: n of them give n - 1 segments, and the last is not joined to the
  // first.
  for (uint64_t i = 1; i < n; ++i) {
    const double* start = placed + 3 * (i - 1);
    const double* end = placed + 3 * i;
    if (!IsPlaced(start) || !IsPlaced(end)) continue;
    double s = 0.0;
    const double d = ClosestPointOnSegment2D(start, end, pick, &s);
    // Near a shared vertex both segments can be equally close; the earlier one is kept.
    if (!(d < best)) continue;
    // Device depth runs linearly along a segment in the window: from 0.2 to 0.6 with s = 0.25 it
    // is 0.3. Distance is judged in x and y alone, so depth has no say in which segment wins.
    const double candidate = start[2] + s * (end[2] - start[2]);
    if (derived && !CheckClipPlanesDisplayAndInterferenceForDepthInProjectionCoordinateSystem(candidate)) continue;
    best = d;
    depth = candidate;
    const float* a = coords + 3 * (i - 1);
    const float* b = coords + 3 * i;
    for (int k = 0; k < 3; ++k) point[k] = a[k] + s * (static_cast<double>(b[k]) - a[k]);
  }
  if (!(depth < kHitDepthBelow)) return false;
  check.m_dDepth = depth;
  return true;
}

// Keeping the hits.

bool UlvOpenGLDraw::KeepPickResult(const st_PickCheckInfo& check, uint32_t kind, uint64_t id,
                                   uint64_t blockPosition, uint32_t treeKey, const double point[3],
                                   uint64_t sectionIndex, uint64_t triangle) {
  const ToBeDrawPartInstanceInfo& part = m_DrawInfo.m_CurrentPart;
  const double depth = check.m_dDepth;
  // Stays at end() in a normal pick, and that is what the section hook then receives.
  UlvDrawInfo::SimplePickResults::iterator hit = m_DrawInfo.m_mapSimplePickResult.end();
  // A simple selection keeps each hit, keyed by depth, with its point and tree key. A normal pick
  // keeps one result and drops those two.
  if (m_DrawInfo.m_bDrawSimpleSelection) {
    UlvSimpleSelection selection;
    selection.m_pView = m_pView != nullptr ? m_pView->GetViewStatus() : nullptr;
    selection.m_pModel = m_DrawInfo.m_pModel;
    selection.m_u64PathValue = part.m_PathInfo.m_u64PathValue;
    selection.m_uPathIndex = part.m_PathInfo.m_uIndex;
    selection.m_u64BlockPosition = part.m_u64NodePosition;
    selection.m_uTreeKey = treeKey;
    selection.m_uKind = kind;
    selection.m_u64Id = id;
    selection.m_u64DispBlockPosition = blockPosition;
    selection.m_bHasPoint = true;
    for (int i = 0; i < 3; ++i) selection.m_adPoint[i] = point[i];
    hit = m_DrawInfo.m_mapSimplePickResult.emplace(depth, std::move(selection));
  } else {
    st_PickResult& result = m_DrawInfo.m_PickResult;
    const bool line = kind == eDataObjectEdge || kind == eDataObjectPolyline;
    // With 0.500 recorded, a line at 0.505 wins because 0.495 < 0.500, while a triangle at 0.505
    // does not. The line's own depth is what gets stored.
    const bool nearer = line ? depth - kLineDepthAllowance < result.m_dDepth : depth < result.m_dDepth;
    if (!nearer) return false;
    result.m_dDepth = depth;
    UlvSelectionBase& selection = result.m_Selection;
    selection.m_pModel = m_DrawInfo.m_pModel;
    selection.m_PathInfo = part.m_PathInfo;
    selection.m_u64BlockPosition = part.m_u64NodePosition;
    selection.m_uKind = kind;
    selection.m_u64Id = id;
    selection.m_u64Spare = blockPosition;
  }
  // Runs after the hit is stored; a section that lost the depth comparison has already returned.
  if (kind == eDataObjectTriSection && IsDerivedDrawer()) {
    OnSelectedMTriSection(sectionIndex, triangle, m_DrawInfo.m_bDrawSimpleSelection, hit);
  }
  return true;
}

// The host's forwarder.

bool UlvDrawObject::IsMMBPicked(UlvOpenGLDraw* drawer, const st_PickCheckInfo& check, const float corners[8][3]) {
  return drawer != nullptr && drawer->IsMMBPicked(check, corners);
}

}  // namespace ulv
