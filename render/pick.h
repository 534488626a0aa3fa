// The record a pick frame hands to the drawer's element tests for one
// display block (st_PickCheckInfo), and the pick ray.
//
// The tests (UlvOpenGLDraw::IsFacePicked and its kin, render/pick.cpp) work
// in one of two spaces:
//   - window space, for views not in perspective mode: a model point goes
//     through instance-to-clip, is divided by its clip w and placed in the
//     viewport at x = (x_ndc + 1) W / 2, y = H / 2 - y_ndc H / 2, z = z_ndc
//     (window y grows downwards, like the pick point). A point whose clip w
//     is not above 0 lies behind the eye and is not placed: the segments and
//     triangles that use it are not tested.
//   - eye space along the ray, for the faces and triangle sections of a
//     perspective view.
#pragma once

#include <cstdint>

#include "foundation/matrix4.h"
#include "foundation/vector3.h"
#include "platform/export.h"

namespace ulv {

struct UlvFrustum;

struct ULV_API st_PickCheckInfo {
  // Set by a successful test: the hit's normalised device depth (-1 near,
  // 1 far). 0 on entry.
  double m_dDepth = 0.0;
  // The pick point in window pixels from the viewport's top-left corner.
  int32_t m_iPickX = 0;
  int32_t m_iPickY = 0;
  double m_dViewportWidth = 0.0;   // W
  double m_dViewportHeight = 0.0;  // H
  // The instance matrix times the view's model-view-projection matrix, and
  // times its model-view matrix.
  EMatrix4 m_InstanceToClip;
  EMatrix4 m_InstanceToEye;
  // Unit direction of the pick ray in eye coordinates.
  EVector3 m_Ray{0.0, 0.0, -1.0};
};

// The pick ray through pixel (x, y) of a width x height viewport: (0, 0, -1)
// without a frustum (not a perspective view); through a perspective
// frustum, (left + (right - left) x / W, top - (top - bottom) y / H, -near),
// made of unit length unless it is shorter than 1e-30.
ULV_API EVector3 UlvPickRay(const UlvFrustum* frustum, int32_t x, int32_t y, double width, double height);

}  // namespace ulv
