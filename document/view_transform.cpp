#include "document/view_transform.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "document/view.h"
#include "document/view_interface.h"
#include "foundation/matrix4.h"

namespace ulv {

namespace {

// The view's matrices and viewport: a UlvView's stored ones (its own
// members, whatever a subclass makes of the slots), another view's slots.
EMatrix4 ModelviewProjectionOf(UlvViewInterface* view) {
  if (auto* window = dynamic_cast<UlvView*>(view)) return window->UlvView::UlvGetModelviewProjectionMatrix();
  return view->UlvGetModelviewProjectionMatrix();
}

EMatrix4 ModelviewProjectionInvOf(UlvViewInterface* view) {
  if (auto* window = dynamic_cast<UlvView*>(view)) return window->UlvView::UlvGetModelviewProjectionMatrixInv();
  return view->UlvGetModelviewProjectionMatrixInv();
}

CRect ViewportOf(UlvViewInterface* view) {
  if (auto* window = dynamic_cast<UlvView*>(view)) return window->UlvView::UlvGetViewportRect();
  return view->UlvGetViewportRect();
}

// A pixel coordinate truncated towards zero; a value past the 32-bit range
// saturates and NaN gives 0 (a plain conversion of either is undefined).
int32_t PixelOf(double v) {
  constexpr double kLeast = static_cast<double>(std::numeric_limits<int32_t>::min());
  constexpr double kGreatest = static_cast<double>(std::numeric_limits<int32_t>::max());
  if (std::isnan(v)) return 0;
  if (v <= kLeast) return std::numeric_limits<int32_t>::min();
  if (v >= kGreatest) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool IsFinite(const EVectorBase3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CPoint UlvWorldToScreen(UlvViewInterface* view, const ECoord3& world) {
  if (view == nullptr) return CPoint(0, 0);
  const ECoord3 q = world * ModelviewProjectionOf(view);
  const CRect viewport = ViewportOf(view);
  // In double: the extents of a rectangle of any 32-bit sides fit.
  const double w = static_cast<double>(viewport.right) - static_cast<double>(viewport.left);
  const double h = static_cast<double>(viewport.bottom) - static_cast<double>(viewport.top);
  return CPoint(PixelOf((q.x + 1.0) * w * 0.5), PixelOf(h * 0.5 - q.y * h * 0.5));
}

bool UlvScreenToWorld(UlvViewInterface* view, const CPoint& pixel, ECoord3& world, const EPlaneUV& plane) {
  if (view == nullptr) return false;
  const CRect viewport = ViewportOf(view);
  const double width = static_cast<double>(viewport.right) - static_cast<double>(viewport.left);
  const double height = static_cast<double>(viewport.bottom) - static_cast<double>(viewport.top);
  if (width == 0.0 || height == 0.0) return false;

  // The plane in device space: its origin and normal.
  const EMatrix4 mvp = ModelviewProjectionOf(view);
  const ECoord3 origin = plane.GetOrigin() * mvp;
  const ECoord3 uTip = (plane.GetOrigin() + plane.GetU()) * mvp;
  const ECoord3 vTip = (plane.GetOrigin() + plane.GetV()) * mvp;
  const EVector3 normal = ((uTip - origin) * (vTip - origin)).Normalize(1.0);
  if (!IsFinite(normal) || std::fabs(normal.z) < 1e-12) return false;  // edge-on, or no plane at all

  // The pixel's device x and y, and the depth at which its line meets the
  // plane.
  const double x = 2.0 * (static_cast<double>(pixel.x) - viewport.left) / width - 1.0;
  const double y = 2.0 * (1.0 - (static_cast<double>(pixel.y) - viewport.top) / height) - 1.0;
  const double z = (normal % EVector3(origin.x, origin.y, origin.z) - normal.x * x - normal.y * y) / normal.z;
  const ECoord3 found = ECoord3(x, y, z) * ModelviewProjectionInvOf(view);
  if (!IsFinite(found)) return false;
  world = found;
  return true;
}

EPlaneUV UlvCreateTempWorkPlane(UlvViewInterface* view) {
  EPlaneUV plane;
  if (view == nullptr) return plane;
  const EMatrix4 inverse = ModelviewProjectionInvOf(view);
  const ECoord3 origin = ECoord3(0.0, 0.0, 0.0) * inverse;
  const ECoord3 xTip = ECoord3(1.0, 0.0, 0.0) * inverse;
  const ECoord3 yTip = ECoord3(0.0, 1.0, 0.0) * inverse;
  plane.SetOrigin(origin);
  plane.SetUV(xTip - origin, yTip - origin);
  return plane;
}

}  // namespace ulv
