/*
 * Decides whether a box can be skipped, by testing its eight corners against a pixel window or a
 * perspective frustum. Both tests reject only when a single side or plane excludes every corner
 * tested, so a box near a corner of the view may be kept though nothing of it shows. For a pick,
 * the window or frustum is first shrunk to the few pixels around the point.
 */
#include "render/box_culling.h"

#include <algorithm>

#include "foundation/vector3.h"

namespace ulv {

namespace {

constexpr uint32_t kBelow = 1;
constexpr uint32_t kAbove = 2;
constexpr uint32_t kRight = 4;
constexpr uint32_t kLeft = 8;
constexpr uint32_t kAllPlanes = 63;

ECoord3 Corner(const float corners[8][3], int i) { return ECoord3(corners[i][0], corners[i][1], corners[i][2]); }

}  // namespace

UlvCullWindow UlvViewportCullWindow(int32_t width, int32_t height) {
  return {0.0, 0.0, static_cast<double>(width) - 1.0, static_cast<double>(height) - 1.0};
}

UlvCullWindow UlvPickCullWindow(int32_t x, int32_t y) {
  return {static_cast<double>(x) - s_iPickWindowHalf, static_cast<double>(y) - s_iPickWindowHalf,
          static_cast<double>(x) + s_iPickWindowHalf, static_cast<double>(y) + s_iPickWindowHalf};
}

bool UlvIsBoxOutsideWindow(const float corners[8][3], const EFixedMatrix4& mvp, int32_t width, int32_t height,
                           const UlvCullWindow& window, bool* allInside) {
  const double halfW = static_cast<double>(width) / 2.0;
  const double halfH = static_cast<double>(height) / 2.0;
  // Starts with all four bits set, since the AND below can only clear them. Corners coded 5 (below
  // and right) and 4 (right) leave 4, so the box is outside; codes 4 and 8 leave 0, so it is kept.
  uint32_t common = kBelow | kAbove | kRight | kLeft;
  bool inside = true;
  for (int i = 0; i < 8; ++i) {
    const ECoord3 ndc = Corner(corners, i) * mvp;
    const double x = (ndc.x + 1.0) * halfW;
    const double y = halfH - ndc.y * halfH;
    uint32_t code = 0;
    if (y > window.bottom) code |= kBelow;
    if (y < window.top) code |= kAbove;
    if (x > window.right) code |= kRight;
    if (x < window.left) code |= kLeft;
    if (code != 0) inside = false;
    common &= code;
  }
  if (allInside != nullptr) *allInside = inside;
  return common != 0;
}

UlvFrustum UlvNarrowFrustumToPick(const UlvFrustum& f, int32_t x, int32_t y, int32_t width, int32_t height) {
  const double w = width;
  const double h = height;
  UlvFrustum narrow = f;
  // With left -1, right 1, width 100 and x 50, the new edges are -0.06 and 0.06. Width and height
  // are divisors, so neither may be 0.
  narrow.left = f.left + (x - s_iPickWindowHalf) * (f.right - f.left) / w;
  narrow.right = f.left + (x + s_iPickWindowHalf) * (f.right - f.left) / w;
  narrow.top = f.top - (y - s_iPickWindowHalf) * (f.top - f.bottom) / h;
  narrow.bottom = f.top - (y + s_iPickWindowHalf) * (f.top - f.bottom) / h;
  return narrow;
}

bool UlvIsBoxOutsideFrustum(const float corners[8][3], const EMatrix4& modelview, const UlvFrustum& f) {
  // The eye-space box of the corners.
  ECoord3 lo = Corner(corners, 0) * modelview;
  ECoord3 hi = lo;
  for (int i = 1; i < 8; ++i) {
    const ECoord3 p = Corner(corners, i) * modelview;
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    lo.z = std::min(lo.z, p.z);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
    hi.z = std::max(hi.z, p.z);
  }
  // The planes each corner of that box lies inside; once some corner lies
  // inside each plane the box cannot be wholly outside one.
  uint32_t seen = 0;
  for (int i = 0; i < 8 && seen != kAllPlanes; ++i) {
    const double x = (i & 1) != 0 ? hi.x : lo.x;
    const double y = (i & 2) != 0 ? hi.y : lo.y;
    const double z = (i & 4) != 0 ? hi.z : lo.z;
    uint32_t mask = 0;
    if (z <= -f.nearZ) mask |= 1;
    if (z >= -f.farZ) mask |= 2;
    // The side planes pass through the eye, so at depth z the left edge lies at x = -z * left /
    // nearZ; multiplying by the positive nearZ avoids the division. With left -1, nearZ 1 and z
    // -10, x must be at least -10.
    if (z * f.left + x * f.nearZ >= 0.0) mask |= 4;
    if (y * f.nearZ + z * f.top <= 0.0) mask |= 8;
    if (z * f.right + x * f.nearZ <= 0.0) mask |= 16;
    if (y * f.nearZ + z * f.bottom >= 0.0) mask |= 32;
    seen |= mask;
  }
  return seen != kAllPlanes;
}

}  // namespace ulv
