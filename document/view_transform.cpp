#include "document/view_transform.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/model_status_access.h"
#include "document/selection_manager.h"
#include "document/settings.h"
#include "document/view.h"
#include "document/view_interface.h"
#include "document/view_status.h"
#include "foundation/box.h"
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

// The union of the root boxes of the models the view shows; false when no
// model has one. A box holding a value that is not finite (a damaged model)
// is skipped as an empty one is, so it cannot make the camera NaN.
bool ModelsBoxOf(const UlvViewStatus& status, EBox& out) {
  bool any = false;
  for (const UlvModelStatus* model : status.GetModel()) {
    double root[2][3];
    if (model->GetKey() == nullptr || !UlvGetMMBox(model, root)) continue;
    const EBox box{ECoord3(root[0]), ECoord3(root[1])};
    if (!IsFinite(box.GetMin()) || !IsFinite(box.GetMax())) continue;
    if (any) {
      out += box;
    } else {
      out = box;
      any = true;
    }
  }
  return any;
}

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

void UlvAutoScale(UlvViewInterface* view, bool scale, UlvMMBox* box) {
  if (view == nullptr) return;
  UlvViewStatus* status = view->GetViewStatus();
  if (UlvGetDebugSymbolLevel(status) == 5 || status == nullptr || status->GetModel().empty()) return;

  UlvMMBox target(nullptr);
  UlvSelectionManager* selection = view->GetSelectionManager();
  if (selection != nullptr && selection->GetNumSelected() != 0) target = selection->GetSelectedInstanceMMBox();
  if (box != nullptr) target = *box;

  EBox models;
  if (!ModelsBoxOf(*status, models)) return;

  EBox fit(target.v);
  if (fit.IsEmpty()) {
    UlvMMBox supplied(nullptr);
    if (view->UlvCalcMMBox(supplied)) fit = EBox(supplied.v);
    if (fit.IsEmpty()) fit = models;
  }
  view->SetSceneBox(fit);
  if (scale) {
    const UlvDataSpaceStatus& modes = UlvDataSpace::GetStatus();
    const int32_t simple = modes.GetSimpleMode();
    view->UlvAutoScale(fit, (simple == 1 || simple == 2) && !modes.IsCaptureMode() ? 3.0 : 1.2);
  }
  // The depth range (PreDraw) covers every model, whatever was fitted.
  view->SetSceneBox(models);
}

}  // namespace ulv
