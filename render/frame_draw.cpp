// The drawer's frame: the entry points that draw or pick at once, the frame
// routine (pixel scale, background, texture test) and the pass over the
// view's models far to near with the frame-time booking and the end of a
// pick. The walk of one model is instance_walk.cpp.
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "document/draw_status.h"
#include "document/model_status.h"
#include "document/selection_manager.h"
#include "document/settings.h"
#include "document/view_action.h"
#include "document/view_interface.h"
#include "foundation/timer.h"
#include "outofcore/instance.h"
#include "outofcore/model_access.h"
#include "render/frame_box.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "render/shader2015/shader/icon_texture.h"

namespace ulv {

namespace {

// A pixel scale below this many pixels per world unit cannot be drawn.
constexpr double kLeastPixelScale = 1e-30;

// The view's tree pointer as the frame found it, put back when the frame
// ends however it ends, unless Finish did already.
class ViewTreeRestorer {
 public:
  explicit ViewTreeRestorer(UlvViewInterface* view) : m_pView(view), m_pTree(view->GetOpenGLDrawAssemblyTree()) {}
  ~ViewTreeRestorer() {
    if (m_bArmed) PutBack();
  }
  ViewTreeRestorer(const ViewTreeRestorer&) = delete;
  ViewTreeRestorer& operator=(const ViewTreeRestorer&) = delete;

  UlvOpenGLDrawAssemblyTree* Tree() const { return m_pTree; }
  void PutBack() { m_pView->SetOpenGLDrawAssemblyTree(m_pTree); }
  // Puts the pointer back for the last time: what the frame does with it
  // afterwards stays.
  void Finish() {
    PutBack();
    m_bArmed = false;
  }

 private:
  UlvViewInterface* m_pView;
  UlvOpenGLDrawAssemblyTree* m_pTree;
  bool m_bArmed = true;
};

// Resets a mode flag of the draw info when the scope ends.
class FlagReset {
 public:
  explicit FlagReset(bool& flag) : m_flag(flag) {}
  ~FlagReset() { m_flag = false; }
  FlagReset(const FlagReset&) = delete;
  FlagReset& operator=(const FlagReset&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

// ---- Entry points

void UlvOpenGLDraw::Draw() {
  if (m_pView == nullptr || IsDrawingDisabled()) return;
  UlvViewStatus* status = m_pView->GetViewStatus();
  m_DrawInfo.FrameInitialize(m_pView);
  m_OpenGLStatus.FrameInitialize(m_pView);
  if (!m_DrawInfo.m_bCaptureThis) UpdateDrawSpec();
  if (m_DrawInfo.m_bDrawOnIdle) SetDrawnRough(false);
  // The default face colour, opaque whatever its alpha byte.
  m_OpenGLStatus.SetMaterialColor(m_DrawInfo.m_Settings.m_uDefaultFaceColor, false, 255);
  m_DrawInfo.m_bDrawTriangle = UlvIsDrawTriangle(status);
  m_DrawInfo.m_bDrawLine = UlvIsDrawLine(status);
  // A frame over the cached image draws no model (at middle spec; without
  // it there is no cached image).
  const bool fromPixelCache = m_DrawInfo.m_bDrawPixelCache && IsMiddleSpecDraw();
  if (fromPixelCache) {
    m_DebugInfo.m_uOverlayTime = 0;
  } else {
    UlvDraw();
  }
  DrawOverlayPass(fromPixelCache);
  UlvViewAction::UlvViewActionInfo info(m_pView);
  UlvCallHookChain(m_pView->GetViewActions(), info, [](UlvViewAction* hook, auto& i) { hook->OnDrawFinished(i); });
}

void UlvOpenGLDraw::DrawOverlayPass(bool fromPixelCache) {
  if (!m_OpenGLStatus.m_bSimpleMode) {
    try {
      const uint32_t start = UlvGetTime();
      DrawNonModel();
      m_DebugInfo.m_uOverlayTime += UlvGetTime() - start;
    } catch (...) {
      // The frame still ends with its view actions; the pass is not booked.
      return;
    }
  }
  if (fromPixelCache) {
    m_DebugInfo.m_uOverlayTime = ~m_DebugInfo.m_uOverlayTime;
  } else {
    m_DebugInfo.m_uFrameTime += m_DebugInfo.m_uOverlayTime;
  }
}

int32_t UlvOpenGLDraw::DrawForPick(const int32_t point[2]) {
  if (IsDrawingDisabled()) return eDrawResultOk;
  if (m_pView == nullptr) return eDrawResultNoView;
  UlvViewStatus* status = m_pView->GetViewStatus();
  m_DrawInfo.FrameInitialize(m_pView);
  m_OpenGLStatus.FrameInitialize(m_pView);
  m_DrawInfo.m_aiPickPoint[0] = point[0];
  m_DrawInfo.m_aiPickPoint[1] = point[1];
  m_DrawInfo.m_bDrawTriangle = UlvIsDrawTriangle(status);
  m_DrawInfo.m_bDrawLine = UlvIsDrawLine(status);
  FlagReset pickOff(m_DrawInfo.m_bDrawPick);
  m_DrawInfo.m_bDrawPick = true;
  return UlvDraw();
}

int32_t UlvOpenGLDraw::DrawForSimplePick(const int32_t point[2], std::multimap<double, UlvSimpleSelection>& hits,
                                         bool noHooks) {
  hits.clear();
  if (IsDrawingDisabled()) return eDrawResultOk;
  if (m_pView == nullptr) return eDrawResultNoView;
  m_DrawInfo.FrameInitialize(m_pView);
  m_OpenGLStatus.FrameInitialize(m_pView);
  m_DrawInfo.m_aiPickPoint[0] = point[0];
  m_DrawInfo.m_aiPickPoint[1] = point[1];
  m_DrawInfo.m_bDrawTriangle = UlvIsDrawTriangle(m_pView->GetViewStatus());
  // The setting itself, which the view cannot answer otherwise here.
  m_DrawInfo.m_bDrawLine = m_DrawInfo.m_Settings.m_bDrawLine;
  int32_t result = eDrawResultOk;
  {
    FlagReset pickOff(m_DrawInfo.m_bDrawPick);
    FlagReset simpleOff(m_DrawInfo.m_bDrawSimpleSelection);
    m_DrawInfo.m_bDrawPick = true;
    m_DrawInfo.m_bDrawSimpleSelection = true;
    result = UlvDraw();
  }
  // Hits with a world point, unless the first section plane cuts it away.
  for (const auto& [depth, selection] : m_DrawInfo.m_mapSimplePickResult) {
    double world[3];
    if (selection.GetNearWorldCod(world) && (selection.m_bKeepCutPoint || !m_OpenGLStatus.IsCliped(world))) {
      hits.emplace(depth, selection);
    }
  }
  m_DrawInfo.m_mapSimplePickResult.clear();
  if (noHooks) return result;
  UlvDrawObject::UlvDrawObjectInfo info(m_pView);
  if (!UlvCallHookChain(m_pView->GetDrawObjects(), info,
                        [&hits](UlvDrawObject* hook, auto& i) { hook->OnSimplePickResult(i, hits); })) {
    return static_cast<int32_t>(info.m_u64Result & 0xFFu);
  }
  return result;
}

// ---- The frame routine

int32_t UlvOpenGLDraw::UlvDraw() {
  if (m_pView == nullptr) return eDrawResultNoView;
  // Every frame of a view starts its counts afresh, one that cannot be
  // drawn too: else it would report the frame before's, and Draw would add
  // that frame's overlay time to them once more.
  m_DebugInfo.ResetAllValue();
  try {
    if (!SetupPixelScale()) return eDrawResultNoView;

    if (IsDrawBackGround()) DrawFrameTexture(eFrameTextureBackground);
    UlvViewStatus* status = m_pView->GetViewStatus();
    const UlvDrawStatus& settings = m_DrawInfo.m_Settings;
    const UlvColorF& edge = UlvIsDrawTriangle(status) || !UlvIsDrawLine(status) ? settings.m_ObscureEdgeColor
                                                                                  : settings.m_NormalEdgeColor;
    m_OpenGLStatus.SetColor(edge, m_DrawInfo.IsDrawTreeThumbnail());

    const int32_t result = UlvDrawImpl();
    if (IsExecTextureTest()) DrawFrameTexture(eFrameTextureTest);
    return result;
  } catch (...) {
    return eDrawResultException;
  }
}

bool UlvOpenGLDraw::SetupPixelScale() {
  m_DrawInfo.m_fPixelSize = 1.0f;
  m_DrawInfo.m_Viewport = m_pView->UlvGetViewportRect();

  // World length of one pixel: the eye's unit x axis at the eye point,
  // measured on the screen.
  const EMatrix4 eyeToWorld = m_pView->UlvGetModelviewMatrixInv();
  const ECoord3 p0 = ECoord3(0.0, 0.0, 1.0) * eyeToWorld;
  EVector3 xAxis = EVector3(1.0, 0.0, 0.0) * eyeToWorld;
  xAxis.Normalize(1.0);
  const EMatrix4 worldToClip = m_pView->UlvGetModelviewProjectionMatrix();
  const ECoord3 s0 = p0 * worldToClip;
  const ECoord3 s1 = (p0 + xAxis) * worldToClip;
  const double width = m_DrawInfo.m_Viewport.Width();
  const double d = std::fabs(width * s0.x / 2.0 - width * s1.x / 2.0);
  // A NaN scale is as degenerate as a zero one.
  if (!(d >= kLeastPixelScale)) return false;
  m_DrawInfo.m_fPixelSize = static_cast<float>(1.0 / d);

  m_DrawInfo.m_ViewDirection = EVector3(0.0, 0.0, 1.0) * eyeToWorld;
  return true;
}

int32_t UlvOpenGLDraw::UlvDrawImpl() {
  const uint32_t start = UlvGetTime();
  InitQueryFunc();
  m_DebugInfo.ResetAllValue();
  UlvCountInterval::ResetAllValue();

  const std::set<UlvModelStatus*>& models = m_pView->UlvGetModelForDraw();
  if (models.empty()) return eDrawResultOk;
  ViewTreeRestorer tree(m_pView);
  UlvOpenGLDrawAssemblyTree* const head = tree.Tree();
  const bool pick = m_DrawInfo.m_bDrawPick;
  const bool simplePick = m_DrawInfo.m_bDrawSimpleSelection;
  if (!pick) {
    m_DrawInfo.m_listKeptTreeHighlight.clear();
    m_DrawInfo.m_listKeptSimpleHighlight.clear();
  }

  // Far to near: ascending depth of the root boxes; equal depths keep the
  // set's order.
  std::multimap<double, UlvModelStatus*> byDepth;
  for (UlvModelStatus* model : models) byDepth.emplace(ModelDepth(model), model);
  std::map<UlvModelStatus*, st_SeparateDrawPhase> phases;
  for (const auto& entry : byDepth) {
    st_SeparateDrawPhase& phase = phases[entry.second];
    phase.m_bSeparate = !pick && models.size() > 1;
    phase.m_bSecondPass = false;
  }

  // Makes model the current one and the view's tree its tree; false to
  // skip it (no key owner, no tree).
  auto enter = [&](UlvModelStatus* model) {
    m_DrawInfo.m_pModel = model;
    m_DrawInfo.m_pKeyOwner = model->GetKey();
    if (m_DrawInfo.m_pKeyOwner == nullptr) return false;
    UlvOpenGLDrawAssemblyTree* own = head != nullptr ? head->GetTreeOfModel(model) : nullptr;
    if (own == nullptr) {
      tree.PutBack();
      return false;
    }
    m_pView->SetOpenGLDrawAssemblyTree(own);
    return true;
  };
  // How many levels coarser than asked any model was drawn, and whether
  // any was drawn at another level than asked.
  uint32_t coarser = 0;
  bool rough = false;
  auto draw = [&](UlvModelStatus* model, bool last) {
    uint32_t levels[2] = {0, 0};
    const int32_t result =
        UlvDrawModel(m_pView->GetOpenGLDrawAssemblyTree() == head, levels, phases[model], last);
    if (levels[1] > levels[0] && levels[1] - levels[0] > coarser) coarser = levels[1] - levels[0];
    rough = rough || levels[1] != levels[0];
    return result;
  };

  int32_t result = eDrawResultOk;
  UlvSelectionManager* selection = m_pView->GetSelectionManager();
  // A pick within a selection walks the selection's tree only.
  const bool selectedTreeOnly = pick && !simplePick && selection != nullptr && selection->GetNumSelected() > 0;
  size_t index = 0;
  for (const auto& entry : byDepth) {
    UlvModelStatus* model = entry.second;
    bool last = ++index == byDepth.size();
    if (!enter(model)) continue;
    if (selectedTreeOnly) {
      if (m_pView->GetOpenGLDrawAssemblyTree() != head) continue;
      last = true;
    }
    const int32_t modelResult = draw(model, last);
    if (modelResult != eDrawResultOk) result = modelResult;
  }
  if (!pick) {
    int32_t secondResult = eDrawResultOk;
    index = 0;
    for (const auto& entry : byDepth) {
      UlvModelStatus* model = entry.second;
      const bool last = ++index == byDepth.size();
      st_SeparateDrawPhase& phase = phases[model];
      if (!phase.m_bSeparate) continue;
      phase.m_bSecondPass = true;
      if (!enter(model)) continue;
      const int32_t modelResult = draw(model, last);
      if (secondResult == eDrawResultOk) secondResult = modelResult;
    }
    if (result == eDrawResultOk) result = secondResult;
  }
  tree.Finish();
  // Each model sets drawn rough by its own levels; a model drawn as asked
  // after one drawn rough must not hide that the frame was.
  if (rough) SetDrawnRough(true);

  if (result == eDrawResultOk && !pick) {
    // Frames drawn coarser than asked book more, so the level eases back
    // only once the finer level can be afforded.
    const uint32_t now = UlvGetTime();
    if (now >= start) {
      uint64_t elapsed = now - start;
      if (!m_DrawInfo.m_bDrawOnIdle && coarser != 0) elapsed *= coarser == 1 ? 2 : 4;
      UlvAddDrawTimeInfo(m_pView, elapsed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(elapsed));
    }
  }
  if (result == eDrawResultOk && pick) {
    if (selection != nullptr && selection->GetNumSelected() > 0 && !simplePick) {
      UlvOpenGLDrawAssemblyTree* selected = selection->GetCurSelectedTree();
      UlvOpenGLDrawAssemblyTree* current = m_pView->GetOpenGLDrawAssemblyTree();
      if (selected == nullptr) {
        selection->DeleteAllSelection();
      } else if (selected != current) {
        if (current != nullptr) current->ResetToInitialStatus();
        m_pView->SetOpenGLDrawAssemblyTree(selected);
      }
    }
    result = eDrawResultPicked;
  }
  m_DebugInfo.m_uFrameTime += UlvGetTime() - start;
  return result;
}

double UlvOpenGLDraw::ModelDepth(UlvModelStatus* model) {
  UlvInstance* root = UlvGetTestRootInstance(model->GetKey(), m_DrawInfo.m_fPixelSize, nullptr);
  const UlvMemoryBlockInstance* record = root != nullptr ? root->GetInstance() : nullptr;
  if (record == nullptr || !UlvIsDrawableBox(record->m_node.box)) return 0.0;
  float corners[8][3];
  UlvBoxCorners(record->m_node.box, corners);
  const double depth = GetOBBDepth(corners);
  return std::isnan(depth) ? 0.0 : depth;
}

void UlvOpenGLDraw::DrawFrameTexture(FrameTexture texture) {
  const bool background = texture == eFrameTextureBackground;
  // The background in 128-pixel tiles; the test image once over the view.
  const float color[4] = {1.0f, 1.0f, 1.0f, background ? 0.3f : 0.2f};
  const float rect[2][2] = {{0.0f, 0.0f},
                            {static_cast<float>(m_DrawInfo.m_Viewport.Width()),
                             static_cast<float>(m_DrawInfo.m_Viewport.Height())}};
  const float tile = background ? 128.0f : -1.0f;
  vyx_texture_test(this, background ? 0 : 28, color, rect, tile, tile, m_OpenGLStatus.m_bIconTexturesLoaded,
                   m_OpenGLStatus.m_vIconTextureId, CString());
}

}  // namespace ulv
