// Window pixels and world coordinates through a view's matrices, a work
// plane parallel to the screen, and fitting a view to its selection or its
// models.
//
// Every function works on any UlvViewInterface: a UlvView is read from its
// stored modelview-projection matrix, its inverse and its viewport, any
// other view through its slots (UlvGetModelviewProjectionMatrix,
// UlvGetModelviewProjectionMatrixInv, UlvGetViewportRect). Pixels are
// relative to the viewport, y growing downwards; device coordinates run
// from -1 to 1 with y upwards.
#pragma once

#include "foundation/mm_box.h"
#include "foundation/plane_uv.h"
#include "foundation/vector3.h"
#include "platform/export.h"
#include "platform/geometry.h"

namespace ulv {

class UlvViewInterface;

// The pixel of a world point: (0, 0) for a null view. The viewport's left
// and top are not added. Each coordinate is truncated towards zero; one
// beyond the 32-bit range saturates and a NaN gives 0.
ULV_API CPoint UlvWorldToScreen(UlvViewInterface* view, const ECoord3& world);

// The world point of plane seen at pixel (whose coordinates count from the
// viewport's left and top): true with it in world. False, with world
// unchanged, for a null view, a viewport without width or height, a plane
// seen edge-on (no device depth meets it), or when the matrices give no
// finite point (a singular or non-finite matrix).
ULV_API bool UlvScreenToWorld(UlvViewInterface* view, const CPoint& pixel, ECoord3& world, const EPlaneUV& plane);

// The plane through the world point at the device origin, spanned by the
// world images of the device x and y axes (not normalised), its normal
// their normalised cross product (towards the viewer in a UlvView). A null
// view gives the plane z = 0 with unit axes.
ULV_API EPlaneUV UlvCreateTempWorkPlane(UlvViewInterface* view);

// Fits view to what the user looks at. The models' box is the union of the
// root instance blocks' boxes of the models the view shows (an empty box, or
// one holding a value that is not finite, counts for nothing). The box to
// fit is *box when given, else the selection's box when something is
// selected, else a box a view-action hook supplies (UlvCalcMMBox), else the
// models' box. The view's scene box is set to the box to fit; when scale is
// true the view's camera is fitted to it (the view's UlvAutoScale) with a
// margin factor of 3 in simple modes 1 and 2 without capture, 1.2
// otherwise; then the scene box becomes the models' box, which the depth
// range is fitted to. Nothing happens for a null view, a view without a
// view status or at debug symbol level 5, or when no model the view shows
// has a usable box.
ULV_API void UlvAutoScale(UlvViewInterface* view, bool scale, UlvMMBox* box);

}  // namespace ulv
