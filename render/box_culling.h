// Box tests of the culling walk and the pick pre-test: whether the eight
// corners of a box (float[8][3], in UlvMMBoxCorner order, world or model
// coordinates as the matrix given expects) can show in a window or a
// perspective frustum. Pure functions of their arguments.
#pragma once

#include <cstdint>

#include "foundation/matrix4.h"
#include "platform/export.h"

namespace ulv {

// A window in window pixels, y growing downwards.
struct UlvCullWindow {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// A perspective view volume as UlvViewInterface::UlvGetFrustum gives it:
// left, right, bottom and top at the near plane, near and far as positive
// distances in front of the eye (which looks down -z).
struct UlvFrustum {
  double left = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  double top = 0.0;
  double nearZ = 0.0;
  double farZ = 0.0;
};

// The pixels within this distance of a pick point are its pick window.
inline constexpr int32_t s_iPickWindowHalf = 3;

// The whole viewport of width x height pixels, or the pick window around
// pixel (x, y).
ULV_API UlvCullWindow UlvViewportCullWindow(int32_t width, int32_t height);
ULV_API UlvCullWindow UlvPickCullWindow(int32_t x, int32_t y);

// Places each corner in a width x height viewport through mvp (the divide
// by w skipped for an affine mvp) and gives it an outcode against window:
// below its bottom, above its top, right of it, left of it. True when every
// corner lies beyond one side (the AND of the outcodes is not 0). Sets
// *allInside to false as soon as a corner lies outside (true when none
// does); allInside may be null.
ULV_API bool UlvIsBoxOutsideWindow(const float corners[8][3], const EFixedMatrix4& mvp, int32_t width,
                                   int32_t height, const UlvCullWindow& window, bool* allInside);

// The frustum narrowed to the pick window around pixel (x, y) of a
// width x height viewport.
ULV_API UlvFrustum UlvNarrowFrustumToPick(const UlvFrustum& frustum, int32_t x, int32_t y, int32_t width,
                                          int32_t height);

// The box of the corners under modelview, in eye space, against the six
// planes of frustum: true when every corner of that box lies outside one
// plane. A box that straddles a corner of the frustum outside it counts as
// inside.
ULV_API bool UlvIsBoxOutsideFrustum(const float corners[8][3], const EMatrix4& modelview,
                                    const UlvFrustum& frustum);

}  // namespace ulv
