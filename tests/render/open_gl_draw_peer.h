// The drawer's private members and process-wide capability state as tests
// reach them, and a host view whose camera, frustum, visibility and repaint
// the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "document/view_interface.h"
#include "render/open_gl_draw.h"

namespace ulv {

// Forwards static calls to the private members of UlvOpenGLDraw, so that a test can run one stage
// of drawing, or set and read its state, without a whole repaint. The state accessors return
// references to the drawer's own objects, and what a test writes through them is what the next
// forwarded call works with. The query entry points and the part list belong to the drawer class
// and not to one drawer. TestHostView, further down, plays the host: the drawer asks it for
// camera, window and repaint, and it answers from plain public fields that the test changes
// between calls.
struct UlvOpenGLDrawTestPeer {
  using D = UlvOpenGLDraw;

  static UlvDrawDebugInfo& DebugInfo(D& d) { return d.m_DebugInfo; }
  static UlvDrawInfo& DrawInfo(D& d) { return d.m_DrawInfo; }
  static UlvOpenGLStatus& Status(D& d) { return d.m_OpenGLStatus; }

  static float GetGLVersion(D& d) { return d.GetGLVersion(); }
  static bool IsCompatibleProf(D& d) { return d.IsCompatibleProf(); }
  static void UpdateDrawSpec(D& d) { d.UpdateDrawSpec(); }
  static bool IsHighSpecDraw(const D& d) { return d.IsHighSpecDraw(); }
  static bool IsMiddleSpecDraw(const D& d) { return d.IsMiddleSpecDraw(); }
  static void InitQueryFunc(D& d) { d.InitQueryFunc(); }
  // A static of the drawer class, like the pointers below: it takes no drawer, and its value
  // carries over from one test to the next in the same process.
  static bool QueryReady() { return D::s_bQueryReady; }
  static GLenum QueryTarget() { return D::s_uQueryTarget; }
  static PFNGLGENQUERIESPROC GenQueries() { return D::s_pfnGenQueries; }
  static PFNGLBEGINQUERYPROC BeginQuery() { return D::s_pfnBeginQuery; }
  static PFNGLENDQUERYPROC EndQuery() { return D::s_pfnEndQuery; }
  static PFNGLGETQUERYOBJECTIVPROC GetQueryObjectiv() { return D::s_pfnGetQueryObjectiv; }
  static PFNGLDELETEQUERIESPROC DeleteQueries() { return D::s_pfnDeleteQueries; }
  static PFNGLBEGINCONDITIONALRENDERPROC BeginConditionalRender() { return D::s_pfnBeginConditionalRender; }

  // allInside may be null. In perspective it is left as the caller had it, so give it a value
  // before the call.
  static bool IsAllOut(D& d, const float corners[8][3], bool* allInside) {
    return d.IsAllOutForInstance(corners, allInside);
  }
  static uint32_t GetChildOrder(const D& d, int32_t axis) { return d.GetChildOrder(axis); }
  static double GetOBBDepth(const D& d, const float corners[8][3]) { return d.GetOBBDepth(corners); }
  static bool IsObscureHighlight(D& d) { return d.IsObscureHighlight(); }
  static bool IsDrawBackGround(D& d) { return d.IsDrawBackGround(); }
  static bool IsExecTextureTest(D& d) { return d.IsExecTextureTest(); }
  static bool IsDrawMTriFace(D& d) { return d.IsDrawMTriFace(); }

  // The frame: a non-pick frame as Draw starts it, with the result Draw
  // drops; the part list the last model's walk filled.
  static int32_t DrawFrame(D& d) {
    // Starting the frame resets the settings, viewport, pixel size and draw flags, so values a
    // test gave those are gone before UlvDraw runs. The pick and capture modes are not reset: a
    // pick flag left on would still be on here.
    d.m_DrawInfo.FrameInitialize(d.m_pView);
    d.m_OpenGLStatus.FrameInitialize(d.m_pView);
    return d.UlvDraw();
  }
  static std::vector<ToBeDrawPartInstanceInfo>& PartList() { return D::GetPartList(); }

  // Part drawing with occlusion queries, face and edge drawing.
  static bool DrawPartInstanceWithOccQuery(D& d, std::vector<ToBeDrawPartInstanceInfo>& parts,
                                           st_SeparateDrawPhase& phase) {
    return d.DrawPartInstanceWithOccQuery(parts, phase);
  }
  // The list holds pointers into the caller's parts, so the vector that owns them must not grow or
  // go away while this one is in use.
  static bool DrawOccludeePartInstance(D& d, std::vector<ToBeDrawPartInstanceInfo*>& parts, uint64_t first,
                                       uint64_t count, bool lock) {
    return d.DrawOccludeePartInstance(parts, first, count, lock);
  }
  static bool DrawPartInstance(D& d, const ToBeDrawPartInstanceInfo& part) { return d.DrawPartInstance(part); }
  static bool DrawFaceEdge(D& d, UlvOutOfCoreTreeNode* block, bool allInside) {
    return d.DrawFaceEdge(block, allInside);
  }
  static bool SetupColor(D& d, uint32_t& color, uint32_t& lastColor, uint32_t kind, uint32_t id,
                         const UlvInstColorInfo& instance, const UlvColor& elementColor) {
    return d.SetupColor(color, lastColor, kind, id, instance, elementColor);
  }
  // The second argument is fixed at 0 and the third is the face's own id; a test that needs other
  // values has to widen this forwarder.
  static void DrawFace(D& d, const UlvFaceDispPolygon& face) { d.DrawFace(face, 0, face.id); }

  // Overlays, section preview and capture.
  static void OnDrawNonModel(D& d) { d.OnDrawNonModel(); }
  static void DrawSectionPreview(D& d, float squareScale, float pixelSize) {
    d.DrawSectionPreview(squareScale, pixelSize, 0.0f);
  }
  // Taken as a reference to an array of exactly 100, so an array of another length fails to
  // compile instead of decaying to a pointer.
  static void DrawProgressCells(D& d, const double (&cells)[100], double fade, int32_t width, int32_t height) {
    d.DrawProgressCells(cells, fade, width, height);
  }
};

namespace test {

// A host's own view: matrices, viewport, perspective frustum and window
// visibility as the test sets them; its repaint runs the test's paint.
class TestHostView : public UlvViewInterface {
 public:
  TestHostView() : UlvViewInterface(true) {}

  // The new view starts from the default fields: matrices, paint callback and repaint count are
  // not carried over. The caller owns it.
  UlvViewInterface* CreateInstance() override { return new TestHostView(); }
  // The rotate mode and centre are not stored: whatever is set, reading back gives false and a
  // default point.
  bool UlvIsRotateModelMode() override { return false; }
  void UlvSetRotateModelMode(bool) override {}
  void UlvSetRotateModelCenter(const ECoord3&) override {}
  ECoord3 UlvGetRotateModelCenter() override { return ECoord3(); }
  void UlvAutoScale(const EBox&, double) override {}
  // Multiplied anew on each call, so a change to either matrix shows at once. The inverse below
  // must keep the same order of factors, or it would no longer undo this product.
  EMatrix4 UlvGetModelviewProjectionMatrix() override { return m_Modelview * m_Projection; }
  EMatrix4 UlvGetModelviewProjectionMatrixInv() override {
    EMatrix4 m = m_Modelview * m_Projection;
    m.Inverse();
    return m;
  }
  EMatrix4 UlvGetModelviewMatrix() override { return m_Modelview; }
  EMatrix4 UlvGetModelviewMatrixInv() override {
    // Inverse works in place, so it runs on a copy; inverting the member would spoil the camera
    // for the next call.
    EMatrix4 m = m_Modelview;
    m.Inverse();
    return m;
  }
  EMatrix4 UlvGetProjectionMatrix() override { return m_Projection; }
  CRect UlvGetViewportRect() override { return m_Viewport; }
  bool UlvGetWindowRect(CRect& rect) override {
    rect = m_Viewport;
    return true;
  }
  void UlvRedrawWindow() override {
    // Counted before the paint runs, so a paint that throws is counted too: one normal repaint and
    // one that throws make 2.
    ++m_iRepaints;
    // An empty std::function throws when called, so a view without a paint callback only counts.
    if (m_paint) m_paint();
  }
  bool UlvIsWindowVisible() override { return m_bVisible; }
  bool UlvIsPerspectiveMode() override { return m_bPerspective; }
  bool UlvGetFrustum(double& left, double& right, double& bottom, double& top, double& nearZ,
                     double& farZ) override {
    left = m_adFrustum[0];
    right = m_adFrustum[1];
    bottom = m_adFrustum[2];
    top = m_adFrustum[3];
    nearZ = m_adFrustum[4];
    farZ = m_adFrustum[5];
    // The six values are filled in even for an orthographic view; the result alone says whether
    // they apply, and it agrees with UlvIsPerspectiveMode.
    return m_bPerspective;
  }
  void UlvSynchronizeView(UlvViewInterface*) override {}
  void UlvSetViewToEye(UlvEye&) override {}
  void UlvSetEyeToView(const UlvEye&) override {}

  EMatrix4 m_Modelview;
  EMatrix4 m_Projection;
  // At 100 x 100 one pixel is 0.02 of the normalised range -1..1, which keeps the pixel sums in
  // the box tests short.
  CRect m_Viewport{0, 0, 100, 100};
  bool m_bPerspective = false;
  // With the near plane at 1 and sides at -1 and 1, the view is as wide to each side as it is
  // deep: at depth 10 it spans -10..10.
  double m_adFrustum[6] = {-1, 1, -1, 1, 1, 100};  // left, right, bottom, top, near, far
  bool m_bVisible = true;
  // Runs inside the drawer's repaint call, so it sees the modes that hold only during that call.
  std::function<void()> m_paint;
  int m_iRepaints = 0;
};

}  // namespace test
}  // namespace ulv
