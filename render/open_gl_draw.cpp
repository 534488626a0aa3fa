/*
 * Keeps a drawer's state, starts repaints under temporary modes, and answers which boxes are
 * culled and which lie nearer. A repaint entry point writes its modes into m_DrawInfo, the view
 * repaints before the call returns, and the frame drawn meanwhile reads those modes; afterwards
 * they go back to fixed defaults. The culling and depth helpers read the viewport, pick point and
 * view direction from the same m_DrawInfo, so these must already be set for the frame. State for
 * undo travels in a drawer without a view, which Undo copies back.
 */
#include "render/open_gl_draw.h"

#include <utility>

#include "document/draw_object.h"
#include "document/settings.h"
#include "document/view.h"
#include "document/view_interface.h"
#include "outofcore/instance.h"
#include "render/box_culling.h"

namespace ulv {

namespace {

// Runs its action when the scope ends, however it ends.
template <class Action>
class OnScopeExit {
 public:
  explicit OnScopeExit(Action& action) : m_action(action) {}
  ~OnScopeExit() { m_action(); }
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

 private:
  // Held by reference, so the action must outlive the guard.
  Action& m_action;
};

}  // namespace

UlvOpenGLDraw::UlvOpenGLDraw(UlvViewInterface* view) : m_pView(view) {}

UlvOpenGLDraw::~UlvOpenGLDraw() { ClearPolygonStringCache(); }

// The new drawer gets a null view, so its repaint entry points return at once and its IsAllOut
// culls nothing.
UlvOpenGLDraw* UlvOpenGLDraw::SnapShot() {
  auto* copy = new UlvOpenGLDraw(nullptr);
  copy->m_DebugInfo = m_DebugInfo;
  copy->m_DrawInfo = m_DrawInfo;
  copy->m_OpenGLStatus = m_OpenGLStatus;
  return copy;
}

int32_t UlvOpenGLDraw::Undo(UlvOpenGLDraw* snapShot) {
  if (snapShot == nullptr) return 10;
  if (snapShot == this) return 0;
  m_DebugInfo = snapShot->m_DebugInfo;
  m_DrawInfo = snapShot->m_DrawInfo;  // the glyph cache stays (UlvGlyphCache)
  // Icon textures this drawer has loaded stay known to it: the snapshot's
  // list may predate them.
  const bool iconsLoaded = m_OpenGLStatus.m_bIconTexturesLoaded;
  std::vector<uint32_t> iconIds;
  // Moved out before the assignment below, which overwrites the whole status and would lose the
  // ids. If no icons are loaded here, the snapshot's flag and list are taken as they are.
  if (iconsLoaded) iconIds = std::move(m_OpenGLStatus.m_vIconTextureId);
  m_OpenGLStatus = snapShot->m_OpenGLStatus;
  if (iconsLoaded) {
    m_OpenGLStatus.m_bIconTexturesLoaded = true;
    m_OpenGLStatus.m_vIconTextureId = std::move(iconIds);
  }
  return 0;
}

// Virtual hooks: the library's own answers.

void UlvOpenGLDraw::TiltSlightlyFaceFromSection(UlvFaceDispPolygon&) {}

bool UlvOpenGLDraw::CheckClipPlanesDisplayAndInterferenceForDepthInProjectionCoordinateSystem(double) {
  return true;
}

bool UlvOpenGLDraw::CheckClipPlanesDisplayAndInterferenceForPointInViewCoordinateSystem(const double[3]) {
  return true;
}

bool UlvOpenGLDraw::AdjustNearPointToSectionForPointInProjectionCoordinateSystem(const double[][3], double*) {
  return false;
}

bool UlvOpenGLDraw::IsObscureHighlight() { return true; }

bool UlvOpenGLDraw::IsDrawBackGround() {
  return !m_DrawInfo.m_bDrawPick && !m_OpenGLStatus.m_bSimpleMode && IsHighSpecDraw() &&
         !m_DrawInfo.m_bNoBackground && !UlvGetPlaneBackgroundColor(nullptr);
}

bool UlvOpenGLDraw::IsExecTextureTest() {
  return !m_DrawInfo.m_bDrawPick && !m_OpenGLStatus.m_bSimpleMode &&
         m_DrawInfo.m_Settings.m_iDebugSymbolLevel >= 2 && IsHighSpecDraw() &&
         !UlvIsCaptureMode();
}

EFixedMatrix4 UlvOpenGLDraw::GetCurrentInstancePathMatrix(uint32_t, const UlvInstanceData& record) {
  return record.GetFixedMatrix();
}

bool UlvOpenGLDraw::IsDrawInstance(uint64_t) { return true; }

// IsAllOut is private, so an override in a derived class gets the standard test by calling this
// version.
bool UlvOpenGLDraw::IsAllOutForInstance(const float corners[8][3], bool* allInside) {
  return IsAllOut(corners, allInside);
}

bool UlvOpenGLDraw::IsDrawMTriFace() { return m_DrawInfo.m_bDrawTriangle; }

bool UlvOpenGLDraw::IsDrawMTriEdge() { return false; }

void UlvOpenGLDraw::OnSelectedMTriSection(uint64_t, uint64_t, bool, UlvDrawInfo::SimplePickResults::iterator) {}

// High- and middle-level flags (process-wide).

bool UlvOpenGLDraw::IsDrawnHighSpec() const { return s_bHighSpecDraw; }
bool UlvOpenGLDraw::IsDrawnMiddleSpec() const { return s_bMiddleSpecDraw; }

// Repaint entry points.

bool UlvOpenGLDraw::IsDrawingDisabled() const {
  const UlvViewStatus* status = m_pView != nullptr ? m_pView->GetViewStatus() : nullptr;
  // With the limit at 5, level 4 still draws and level 5 does not.
  return UlvGetDebugSymbolLevel(status) >= s_iDisableDrawDebugLevel;
}

// The view is checked before set runs, so the set actions may use m_pView unchecked. Reset writes
// fixed values, not the earlier ones, so a repaint started inside another would clear any mode
// both of them use.
template <class Set, class Reset>
void UlvOpenGLDraw::RepaintWith(Set&& set, Reset&& reset) {
  if (m_pView == nullptr || IsDrawingDisabled()) return;
  // Created before set(), so the modes are also reset when set itself throws halfway.
  OnScopeExit<Reset> resetOnExit(reset);
  set();
  m_pView->UlvRedrawWindow();
}

void UlvOpenGLDraw::DrawForCapture(bool onIdle, int32_t height, const CString pngName,
                                   std::vector<uint32_t>* buffer) {
  RepaintWith(
      [&] {
        SetDrawOnIdle(onIdle);
        SetCaptureThis(true);
        SetCaptureHeight(height);
        SetCapturePng(pngName);
        SetCaptureBuf(buffer);
        SetVisibleView(m_pView->UlvIsWindowVisible());
      },
      [&] {
        SetVisibleView(true);
        // Drops the pointer to the caller's vector, which need not outlive the call.
        SetCaptureBuf(nullptr);
        SetCapturePng(CString());
        SetCaptureHeight(0);
        SetCaptureThis(false);
        SetDrawOnIdle(false);
      });
}

void UlvOpenGLDraw::DrawForNonModelOnly() {
  RepaintWith([&] { SetDrawPixelCache(true); }, [&] { SetDrawPixelCache(false); });
}

void UlvOpenGLDraw::DrawForOnIdle() {
  RepaintWith([&] { SetDrawOnIdle(true); }, [&] { SetDrawOnIdle(false); });
}

void UlvOpenGLDraw::DrawForOnIdleWithoutCachePixel() {
  RepaintWith(
      [&] {
        SetDrawOnIdle(true);
        SetDrawAvoidCachePixel(true);
      },
      [&] {
        SetDrawOnIdle(false);
        SetDrawAvoidCachePixel(false);
      });
}

void UlvOpenGLDraw::DrawForTreeAnimationFrame(double ratio, uint32_t action) {
  RepaintWith(
      [&] {
        SetTreeDispRatioAction(ratio, action);
        SetDrawPixelCache(true);
      },
      [&] {
        SetTreeDispRatioAction(0.0, 0);
        SetDrawPixelCache(false);
      });
}

// Glyph display lists.

void UlvOpenGLDraw::ClearPolygonStringCache() {
  // With an empty map no GL call is made, so a drawer without glyphs can be destroyed with no
  // context current.
  for (const auto& glyph : m_DrawInfo.m_mapGlyph) glDeleteLists(glyph.second.first, 1);
  m_DrawInfo.m_mapGlyph.clear();
}

// Culling.

bool UlvOpenGLDraw::IsAllOut(const float corners[8][3], bool* allInside) {
  // False means "not culled": without a view the box counts as visible.
  if (m_pView == nullptr) return false;
  const int32_t width = m_DrawInfo.m_Viewport.Width();
  const int32_t height = m_DrawInfo.m_Viewport.Height();
  const bool pick = m_DrawInfo.m_bDrawPick;
  const int32_t pickX = m_DrawInfo.m_aiPickPoint[0];
  const int32_t pickY = m_DrawInfo.m_aiPickPoint[1];
  // Only a perspective view that is not an UlvView takes the frustum path. It never writes
  // allInside, so the caller must initialise that value.
  if (dynamic_cast<UlvView*>(m_pView) == nullptr && m_pView->UlvIsPerspectiveMode()) {
    UlvFrustum frustum;
    // A view that cannot give its frustum culls nothing.
    if (!m_pView->UlvGetFrustum(frustum.left, frustum.right, frustum.bottom, frustum.top, frustum.nearZ,
                                frustum.farZ)) {
      return false;
    }
    if (pick) frustum = UlvNarrowFrustumToPick(frustum, pickX, pickY, width, height);
    return UlvIsBoxOutsideFrustum(corners, m_pView->UlvGetModelviewMatrix(), frustum);
  }
  // A pick shrinks only the window the box is compared with; the projection still uses the full
  // viewport width and height.
  const UlvCullWindow window = pick ? UlvPickCullWindow(pickX, pickY) : UlvViewportCullWindow(width, height);
  return UlvIsBoxOutsideWindow(corners, EFixedMatrix4(m_pView->UlvGetModelviewProjectionMatrix()), width,
                               height, window, allInside);
}

// The view direction points towards the eye, so a positive component puts the upper half nearer.
// For direction (0, 0, 1), axis 2 gives 1 and axes 0 and 1 give 0.
uint32_t UlvOpenGLDraw::GetChildOrder(int32_t axis) const {
  const EVector3& direction = m_DrawInfo.m_ViewDirection;
  switch (axis) {
    case 0:
      return direction.x > 0.0 ? 1 : 0;
    case 1:
      return direction.y > 0.0 ? 1 : 0;
    case 2:
      return direction.z > 0.0 ? 1 : 0;
    default:
      return 0;
  }
}

double UlvOpenGLDraw::GetOBBDepth(const float corners[8][3]) const {
  const EVector3& d = m_DrawInfo.m_ViewDirection;
  // Starts from a real corner rather than 0 because depths can be negative: a box from x = -3 to x
  // = -1 seen along (1, 0, 0) has depth -1, which a start at 0 would hide.
  double depth = corners[0][0] * d.x + corners[0][1] * d.y + corners[0][2] * d.z;
  for (int i = 1; i < 8; ++i) {
    const double dot = corners[i][0] * d.x + corners[i][1] * d.y + corners[i][2] * d.z;
    if (dot > depth) depth = dot;
  }
  return depth;
}

// The host's forwarder.

bool UlvDrawObject::IsObscureHighlight(UlvOpenGLDraw* drawer) {
  // The hook is protected; UlvDrawObject may call it as a friend of the drawer. A null drawer
  // gives false, although the drawer's own default is true.
  return drawer != nullptr && drawer->IsObscureHighlight();
}

}  // namespace ulv
