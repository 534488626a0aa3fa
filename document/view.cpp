/*
 * Keeps an orthographic camera as a rotation, a translation and six volume bounds, and derives the
 * matrices and the viewport from them. Camera changes write those sources, the bounds through
 * SetOrtho, which limits them; RecalcMatrix must then run before the matrix getters agree with
 * them. PreDraw does this for each frame, fitting the volume to the window and the scene before it
 * loads the result into OpenGL.
 */
#include "document/view.h"

#include <GL/gl.h>

#include <cmath>

#include "document/data_space.h"
#include "document/eye.h"
#include "platform/window.h"

namespace ulv {

namespace {

constexpr double kLeastExtent = 1e-4;
constexpr double kGreatestExtent = 1e7;
constexpr double kGreatestCentre = 1e7;
// A box axis wider than this is taken as -1e7 to 1e7 when the depth is fitted.
constexpr double kGreatestBoxExtent = 2e7;
constexpr double kDepthMargin = 100.0;

// Keeps [lo, hi] between the least and the greatest extent (see SetOrtho).
void ClampExtent(double& lo, double& hi) {
  const double extent = std::fabs(hi - lo);
  if (extent < kLeastExtent) {
    // An extent of 0 to 4e-5 lacks 6e-5, so each end moves by 3e-5, giving -3e-5 to 7e-5.
    const double d = (kLeastExtent - extent) / 2.0;
    lo -= d;
    hi += d;
  } else if (extent > kGreatestExtent) {
    // Limiting the centre can shift the range: 0 to 4e7 has its centre at 2e7, which becomes 1e7,
    // so the result is 5e6 to 1.5e7.
    double centre = (lo + hi) / 2.0;
    if (centre < -kGreatestCentre) centre = -kGreatestCentre;
    if (centre > kGreatestCentre) centre = kGreatestCentre;
    lo = centre - kGreatestExtent / 2.0;
    hi = centre + kGreatestExtent / 2.0;
  }
}

// The eight corners of box transformed by m.
void TransformCorners(const EBox& box, const EMatrix4& m, ECoord3 (&out)[8]) {
  for (int i = 0; i < 8; ++i) out[i] = box.GetCorner(static_cast<char>(i)) * m;
}

}  // namespace

UlvView::UlvView(HWND window, bool detached) : UlvViewInterface(detached), m_hWnd(window) {
  SetSceneBox(EBox(ECoord3(0.0, 0.0, 0.0), ECoord3(1.0, 1.0, 1.0)));
  // Opening comes last, once this class's members and the scene box are set. A derived class is
  // not constructed yet at this point, so virtual calls made during the opening reach UlvView's
  // versions.
  if (!detached) UlvDataSpace::GetInstance()->OpenView(this, {});
}

// The base closes the view (its status names it) before it frees its parts.
// Closed here, while the window view is still whole: the close may call
// back into it (listeners, the saves a dropped snapshot finishes).
UlvView::~UlvView() { CloseBeforeDestruction(); }

UlvViewInterface* UlvView::CreateInstance() { return new UlvView(nullptr, true); }

void UlvView::RecalcModelviewMatrix() { m_Modelview = m_Rotation * m_Translation; }

void UlvView::RecalcProjectionMatrix() {
  const double l = m_dLeft, r = m_dRight, b = m_dBottom, t = m_dTop, n = m_dNear, f = m_dFar;
  // Row vectors put the offsets in elements 12 to 14. A volume from 0 to 200 across gives x * 0.01
  // - 1, so 200 maps to 1. The divisions rely on the extents not being zero.
  m_Projection.SetZero();
  m_Projection[0] = 2.0 / (r - l);
  m_Projection[5] = 2.0 / (t - b);
  m_Projection[10] = -2.0 / (f - n);
  m_Projection[12] = -(l + r) / (r - l);
  m_Projection[13] = -(b + t) / (t - b);
  m_Projection[14] = (f + n) / (f - n);
  m_Projection[15] = 1.0;
}

void UlvView::RecalcMatrix() {
  RecalcModelviewMatrix();
  m_Model.Initialize();
  RecalcProjectionMatrix();
  m_Viewport = RecalcViewport();
  m_ModelviewInv = m_Modelview;
  m_ModelviewInv.Inverse();
  m_ProjectionInv = m_Projection;
  m_ProjectionInv.Inverse();
  m_ModelviewProjection = m_Modelview * m_Projection;
  // The inverse of a product is the product of the inverses in reverse order, which saves a third
  // inversion. Both inverses must therefore be up to date here.
  m_ModelviewProjectionInv = m_ProjectionInv * m_ModelviewInv;
}

CRect UlvView::RecalcViewport() {
  CRect client;
  // A failed query also falls back to the stored viewport, so the last known size stays in use.
  if (m_hWnd != nullptr && plat::GetClientRect(m_hWnd, client)) return client;
  return m_Viewport;
}

void UlvView::SetOrtho(double left, double right, double bottom, double top, double nearZ, double farZ) {
  ClampExtent(left, right);
  ClampExtent(bottom, top);
  const double depth = std::fabs(farZ - nearZ);
  if (depth < kLeastExtent) {
    farZ = nearZ + kLeastExtent;
  } else if (depth > kGreatestExtent) {
    farZ = nearZ + kGreatestExtent;
  }
  m_dLeft = left;
  m_dRight = right;
  m_dBottom = bottom;
  m_dTop = top;
  m_dNear = nearZ;
  m_dFar = farZ;
}

// These are the bounds after SetOrtho's limits, so they can differ from the ones passed to it.
void UlvView::GetOrtho(double& left, double& right, double& bottom, double& top, double& nearZ,
                       double& farZ) const {
  left = m_dLeft;
  right = m_dRight;
  bottom = m_dBottom;
  top = m_dTop;
  nearZ = m_dNear;
  farZ = m_dFar;
}

void UlvView::SetDepthLength(const EBox& box) {
  RecalcMatrix();
  EBox clamped = box;
  for (int axis = 0; axis < 3; ++axis) {
    // The references write into the local copy, so the caller's box keeps its size.
    double& lo = axis == 0 ? clamped.GetMin().x : (axis == 1 ? clamped.GetMin().y : clamped.GetMin().z);
    double& hi = axis == 0 ? clamped.GetMax().x : (axis == 1 ? clamped.GetMax().y : clamped.GetMax().z);
    if (hi - lo > kGreatestBoxExtent) {
      lo = -kGreatestBoxExtent / 2.0;
      hi = kGreatestBoxExtent / 2.0;
    }
  }
  // A box is convex, so its least and greatest eye z lie at corners whatever the rotation.
  ECoord3 corners[8];
  TransformCorners(clamped, m_Modelview, corners);
  double zMin = corners[0].z;
  double zMax = corners[0].z;
  for (const ECoord3& c : corners) {
    if (c.z < zMin) zMin = c.z;
    if (c.z > zMax) zMax = c.z;
  }
  const double lo = zMin - kDepthMargin;
  const double hi = zMax + kDepthMargin;
  // For eye z from 0 to 1, lo is -100, hi is 101 and half is 100.5, so near becomes -200.5 and far
  // 201.5.
  const double half = std::fabs(hi - lo) / 2.0;
  SetOrtho(m_dLeft, m_dRight, m_dBottom, m_dTop, lo - half, hi + half);
}

void UlvView::PreDraw() {
  RecalcMatrix();
  const CRect viewport = UlvGetViewportRect();
  // Leaving here avoids dividing by zero below and keeps the GL state as it was.
  if (viewport.Width() == 0 || viewport.Height() == 0) return;
  const double aspect = static_cast<double>(viewport.Width()) / static_cast<double>(viewport.Height());
  double l = m_dLeft, r = m_dRight, b = m_dBottom, t = m_dTop;
  // A wide window keeps the height and a tall one the width. With bounds of -100 to 100 both ways,
  // 800 by 400 pixels widens left and right to -200 and 200. Repeating this at an unchanged window
  // size gives the same bounds.
  if (aspect > 1.0) {
    const double half = (t - b) / 2.0 * aspect;
    const double centre = (l + r) / 2.0;
    l = centre - half;
    r = centre + half;
  } else {
    const double half = (r - l) / 2.0 / aspect;
    const double centre = (b + t) / 2.0;
    b = centre - half;
    t = centre + half;
  }
  // The order matters: SetDepthLength passes on the stored side bounds, so the new ones must be
  // stored first, and it leaves the projection as it was, so RecalcMatrix must follow before the
  // matrices are loaded.
  SetOrtho(l, r, b, t, m_dNear, m_dFar);
  SetDepthLength(GetSceneBox());
  RecalcMatrix();

  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  // This only switches the offset on; glPolygonOffset supplies the amount, and with GL's initial
  // values of 0 no depth changes.
  glEnable(GL_POLYGON_OFFSET_FILL);
  double elements[16];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // glLoadMatrixd also expects the translation in elements 12 to 14, so the row-vector matrix is
  // passed without transposing.
  m_Projection.GetElements(elements);
  glLoadMatrixd(elements);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Set while the modelview is the identity: the light stays fixed to the eye.
  static const GLfloat kAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  static const GLfloat kDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static const GLfloat kSpecular[4] = {0.7f, 0.7f, 0.7f, 1.0f};
  // The last component 0 makes this a direction, not a place: the light comes from the upper left,
  // on the viewer's side.
  static const GLfloat kPosition[4] = {-100.0f, 100.0f, 100.0f, 0.0f};
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_AMBIENT, kAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, kDiffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, kSpecular);
  glLightfv(GL_LIGHT0, GL_POSITION, kPosition);
  m_Modelview.GetElements(elements);
  glLoadMatrixd(elements);
}

void UlvView::UlvAutoScale(const EBox& box, double scale) {
  RecalcMatrix();
  ECoord3 corners[8];
  TransformCorners(box, m_Modelview, corners);
  ECoord3 lo = corners[0];
  ECoord3 hi = corners[0];
  for (const ECoord3& c : corners) {
    lo.x = std::fmin(lo.x, c.x), lo.y = std::fmin(lo.y, c.y), lo.z = std::fmin(lo.z, c.z);
    hi.x = std::fmax(hi.x, c.x), hi.y = std::fmax(hi.y, c.y), hi.z = std::fmax(hi.z, c.z);
  }
  // A flat box would give a zero extent and a division by zero in the aspect test, so such an
  // extent counts as 1.
  auto extent = [](double e) { return e < 1e-12 ? 1.0 : e; };
  const double ex = extent(hi.x - lo.x);
  const double ey = extent(hi.y - lo.y);
  const double ez = extent(hi.z - lo.z);

  // Only this copy is widened: an empty side becomes 2 pixels, and the stored viewport stays
  // empty.
  CRect viewport = UlvGetViewportRect();
  if (viewport.Height() == 0) {
    viewport.top -= 1;
    viewport.bottom += 1;
  }
  if (viewport.Width() == 0) {
    viewport.left -= 1;
    viewport.right += 1;
  }
  const double w = viewport.Width();
  const double h = viewport.Height();
  double width = 0.0;
  double height = 0.0;
  // A 200 by 50 box in a 400 by 200 window needs 0.5 units per pixel across and 0.25 upwards, so
  // the width decides: 200 by 100 at scale 1, which has the window's aspect.
  if ((ex / w) / (ey / h) > 1.0) {  // wider than the window, per pixel
    height = h * ex / w * scale;
    width = ex * scale;
  } else {
    height = ey * scale;
    width = w * ey / h * scale;
  }
  SetOrtho(-width / 2.0, width / 2.0, -height / 2.0, height / 2.0, -ez / 2.0, ez / 2.0);

  // The rotated centre of the box goes to the eye origin.
  const ECoord3 centre = box.GetCenter() * m_Rotation;
  m_Translation.Initialize();
  m_Translation[12] = -centre.x;
  m_Translation[13] = -centre.y;
  m_Translation[14] = -centre.z;

  UlvInvalidate();
  RecalcMatrix();
  // This needs the modelview that RecalcMatrix has just derived from the new translation.
  m_RotateCenterEye = m_RotateCenter * m_Modelview;
}

void UlvView::UlvSetRotateModelCenter(const ECoord3& centre) {
  m_RotateCenter = centre;
  // The rotation may have changed without a recalculation, as RotateTest does, so the modelview is
  // refreshed before use.
  RecalcMatrix();
  m_RotateCenterEye = centre * m_Modelview;
}

bool UlvView::UlvGetWindowRect(CRect& rect) { return m_hWnd != nullptr && plat::GetWindowRect(m_hWnd, rect); }

void UlvView::UlvInvalidate() {
  UlvViewInterface::UlvInvalidate();
  if (m_hWnd != nullptr) plat::InvalidateRect(m_hWnd, false);
}

void UlvView::UlvRedrawWindow() {
  if (m_hWnd != nullptr) {
    plat::RedrawWindow(m_hWnd, plat::kRedrawInvalidate | plat::kRedrawErase | plat::kRedrawUpdateNow);
  }
}

void UlvView::UlvSetViewToEye(UlvEye& eye) {
  eye.m_Rotation = m_Rotation;
  eye.m_Translation = m_Translation;
  eye.m_dNear = m_dNear;
  eye.m_dFar = m_dFar;
  eye.m_dLeft = m_dLeft;
  eye.m_dRight = m_dRight;
  eye.m_dTop = m_dTop;
  eye.m_dBottom = m_dBottom;
}

// The bounds go through SetOrtho, so the volume's limits hold for a given eye too. Nothing is
// invalidated here; a caller that wants the new camera on screen calls UlvInvalidate itself.
void UlvView::UlvSetEyeToView(const UlvEye& eye) {
  if (!eye.IsValid()) return;
  m_Rotation = eye.m_Rotation;
  m_Translation = eye.m_Translation;
  SetOrtho(eye.m_dLeft, eye.m_dRight, eye.m_dBottom, eye.m_dTop, eye.m_dNear, eye.m_dFar);
  RecalcMatrix();
}

void UlvView::RotateTest() {
  // The flag is shared by the whole process, so just one view gets the first turn about y. The
  // stored matrices follow at the next RecalcMatrix.
  static bool s_bTurned = false;
  if (!s_bTurned) {
    s_bTurned = true;
    m_Rotation.RotateY(std::cos(0.5), std::sin(0.5));
  }
  m_Rotation.RotateX(std::cos(0.05), std::sin(0.05));
  m_Rotation.RotateZ(std::cos(0.03), std::sin(0.03));
}

}  // namespace ulv
