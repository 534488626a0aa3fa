// UlvView: the library's own view on a host window, with an orthographic
// camera made of a rotation and a translation, fitted to the window and the
// scene before every frame (PreDraw).
//
// Matrices act on row vectors (p' = p * M): the modelview is rotation *
// translation (rotate about the origin, then translate), the
// modelview-projection is modelview * projection. RecalcMatrix derives every
// stored matrix and the viewport from the rotation, the translation, the
// volume and the window's client rectangle.
//
// The volume's near and far are eye z values: the projection maps eye z =
// far to depth -1 (nearest the eye, which looks down -z) and z = near to +1.
//
// A view that is not detached opens itself in the data space when it is
// made and closes itself when it goes. The window is a key of the platform's
// window registry (platform/window.h); a view without one keeps its viewport.
#pragma once

#include <cstdint>

#include "document/view_interface.h"
#include "foundation/box.h"
#include "foundation/matrix4.h"
#include "foundation/vector3.h"
#include "platform/export.h"
#include "platform/geometry.h"
#include "platform/handles.h"

namespace ulv {

class ULV_API UlvView : public UlvViewInterface {
 public:
  UlvView(HWND window, bool detached);
  ~UlvView() override;

  // A new detached view without window.
  UlvViewInterface* CreateInstance() override;
  bool UlvIsRotateModelMode() override { return false; }
  void UlvSetRotateModelMode(bool) override {}
  // Stores the centre and its eye-space position under the current camera.
  void UlvSetRotateModelCenter(const ECoord3& centre) override;
  ECoord3 UlvGetRotateModelCenter() override { return m_RotateCenter; }
  // Fits the volume around box (its extents under the rotation, times
  // scale, matched to the viewport's aspect) and moves the box's rotated
  // centre to the eye origin.
  void UlvAutoScale(const EBox& box, double scale) override;
  EMatrix4 UlvGetModelviewProjectionMatrix() override { return m_ModelviewProjection; }
  EMatrix4 UlvGetModelviewProjectionMatrixInv() override { return m_ModelviewProjectionInv; }
  EMatrix4 UlvGetModelviewMatrix() override { return m_Modelview; }
  EMatrix4 UlvGetModelviewMatrixInv() override { return m_ModelviewInv; }
  EMatrix4 UlvGetProjectionMatrix() override { return m_Projection; }
  CRect UlvGetViewportRect() override { return m_Viewport; }
  // The window's rectangle; false without a window.
  bool UlvGetWindowRect(CRect& rect) override;
  // The base's, then the whole window marked invalid (without erasing).
  void UlvInvalidate() override;
  // Paints the window at once; nothing without a window.
  void UlvRedrawWindow() override;
  bool UlvIsPerspectiveMode() override { return false; }
  bool UlvGetFrustum(double&, double&, double&, double&, double&, double&) override { return false; }
  void UlvSynchronizeView(UlvViewInterface*) override {}
  void UlvSetViewToEye(UlvEye& eye) override;
  // Ignores an eye that is not valid.
  void UlvSetEyeToView(const UlvEye& eye) override;

  // Before each frame, with the view's GL context current: the matrices,
  // the volume fitted to the viewport's aspect and to the scene box's depth,
  // the projection and modelview loaded, depth test, lighting (light 0 fixed
  // to the eye) and polygon offset on. Nothing more for an empty viewport.
  void PreDraw();
  // The window's client rectangle, or the stored viewport without a window;
  // stores nothing.
  CRect RecalcViewport();
  // Stores the volume, kept within 1e-4 and 1e7 across on each axis: a
  // narrower extent grows evenly about its centre (in depth, far moves), a
  // wider one is cut to 1e7 (horizontally and vertically about its centre,
  // itself kept within +-1e7; in depth, far moves).
  void SetOrtho(double left, double right, double bottom, double top, double nearZ, double farZ);
  void GetOrtho(double& left, double& right, double& bottom, double& top, double& nearZ, double& farZ) const;
  // Turns the rotation a little (a test of drawing in motion): about y by
  // 0.5 radian on the first call of the process, then about x by 0.05 and z
  // by 0.03 radian on every call.
  void RotateTest();
  // Does nothing.
  void SetShaderState(int32_t) {}

 private:
  void RecalcMatrix();
  void RecalcModelviewMatrix();
  void RecalcProjectionMatrix();
  // Fits near and far to box under the current modelview, with 100 units
  // and then half the depth again on both sides; an axis wider than 2e7 is
  // taken as -1e7 to 1e7.
  void SetDepthLength(const EBox& box);

  EMatrix4 m_Modelview;
  EMatrix4 m_Model;  // always the identity
  EMatrix4 m_Projection;
  CRect m_Viewport;
  EMatrix4 m_ModelviewInv;
  EMatrix4 m_ProjectionInv;
  EMatrix4 m_ModelviewProjection;
  EMatrix4 m_ModelviewProjectionInv;
  double m_dLeft = -100.0;
  double m_dRight = 100.0;
  double m_dBottom = -100.0;
  double m_dTop = 100.0;
  double m_dNear = -10000.0;
  double m_dFar = 10000.0;
  EMatrix4 m_Translation;
  EMatrix4 m_Rotation;
  ECoord3 m_RotateCenter;
  ECoord3 m_RotateCenterEye;
  HWND m_hWnd;
};

}  // namespace ulv
