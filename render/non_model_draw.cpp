// The drawer's overlay pass: everything a frame draws after its models.
#include "render/non_model_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "document/draw_object.h"
#include "document/hook_chain.h"
#include "document/model_status.h"
#include "document/settings.h"
#include "document/symbol.h"
#include "document/view.h"
#include "document/view_interface.h"
#include "document/view_transform.h"
#include "foundation/timer.h"
#include "outofcore/out_of_core_manager.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"
#include "render/shader2015/shader/icon_texture.h"

namespace ulv {

namespace {

constexpr int kProgressCells = 100;

constexpr int32_t kSpriteIcon = 8;
constexpr int32_t kRotateCenterIcon = 50;
// The marker's side in window pixels.
constexpr int32_t kRotateCenterMarkSize = 24;

// The sprite's size, and the travel it needs on each axis to be shown.
constexpr int32_t kSpriteWidth = 332;
constexpr int32_t kSpriteHeight = 70;
constexpr int32_t kSpriteMinTravel = 10;

// t mod 2 range, folded back from range on: a bounce between 0 and range.
int64_t Bounce(int64_t t, int64_t range) {
  int64_t v = t % (2 * range);
  if (v > range) v = 2 * range - v;
  return v;
}

}  // namespace

void UlvCollectProgressCells(const UlvViewInterface& view, double (&cells)[100]) {
  std::fill(std::begin(cells), std::end(cells), 1.0);
  for (const UlvModelStatus* model : view.UlvGetModelForDraw()) {
    if (model == nullptr || model->GetKey() == nullptr) continue;
    double modelCells[kProgressCells];
    std::fill(std::begin(modelCells), std::end(modelCells), 1.0);
    // Fills the cells only for a read-only model with a base file.
    UlvOutOfCoreManager::GetDecompressMainFileProgress(model->GetKey()->GetKey(), modelCells);
    for (int i = 0; i < kProgressCells; ++i) cells[i] = std::min(cells[i], modelCells[i]);
  }
}

bool UlvDebugSpritePosition(int32_t width, int32_t height, uint32_t nowMs, int32_t& x, int32_t& y) {
  if (width - kSpriteWidth <= kSpriteMinTravel || height - kSpriteHeight <= kSpriteMinTravel) return false;
  const int64_t t = nowMs / 10;
  x = static_cast<int32_t>(Bounce(t, int64_t{width} - kSpriteWidth));
  y = static_cast<int32_t>(Bounce(t, int64_t{height} - kSpriteHeight));
  return true;
}

// State: the pixel-store alignments (left at 4) and what the steps below
// touch, each restored by its guards.
void UlvOpenGLDraw::OnDrawNonModel() {
  if (m_pView == nullptr) return;
  if (!SetupPixelScale()) return;
  // The viewport's right and bottom: its size when it starts at the origin,
  // as the views' viewports do.
  const int32_t width = std::max(m_DrawInfo.m_Viewport.right, 0);
  const int32_t height = std::max(m_DrawInfo.m_Viewport.bottom, 0);
  const bool hasArea = width != 0 && height != 0;

  if (hasArea) DrawNonModelPixelCache(width, height);
  if (m_DrawInfo.m_Settings.m_bGlitterMode && IsMiddleSpecDraw()) DrawNonModelGlitter();
  if (hasArea && UlvIsShowProgressMode(m_pView->GetViewStatus())) DrawProgressStrip(width, height);
  if (hasArea) {
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    UlvCallHookChain(m_pView->GetDrawObjects(), info,
                     [](UlvDrawObject* hook, UlvDrawObject::UlvDrawObjectInfo& i) { hook->OnDrawOverlay(i); });
  }
  DrawRotateCenterMark();
  if (hasArea) DrawDebugSprite(width, height);
  DrawSymbols();
}

// State: screen mode for the scope; on a pixel-cache frame depth writes, the
// depth test and blending off while the colour image goes back.
void UlvOpenGLDraw::DrawNonModelPixelCache(int32_t width, int32_t height) {
  UlvAutoRestore_ScreenMode screen(m_OpenGLStatus);
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  m_OpenGLStatus.m_vDepthPixelCache.resize(area, 1.0f);
  m_OpenGLStatus.m_vColorPixelCache.resize(area, 0u);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (!IsMiddleSpecDraw()) return;
  if (!m_DrawInfo.m_bDrawPixelCache) {
    if (!m_DrawInfo.m_bDrawOnIdle) return;
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_OpenGLStatus.m_vColorPixelCache.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, m_OpenGLStatus.m_vDepthPixelCache.data());
    return;
  }
  // Depth matters only to what is drawn over the image with the depth test:
  // the pulsing highlight, the section previews, a host view's rotation mark.
  const bool glitterHighlight = m_DrawInfo.m_Settings.m_bGlitterMode &&
                                (!m_DrawInfo.m_listKeptTreeHighlight.empty() ||
                                 !m_DrawInfo.m_listKeptSimpleHighlight.empty());
  const bool hostRotateMark = dynamic_cast<UlvView*>(m_pView) == nullptr && m_pView->UlvIsRotateModelMode();
  if (glitterHighlight || !m_DrawInfo.m_vSectionPreview.empty() || hostRotateMark) {
    glRasterPos2i(0, height);
    glDrawPixels(width, height, GL_DEPTH_COMPONENT, GL_FLOAT, m_OpenGLStatus.m_vDepthPixelCache.data());
  }
  // The image goes back as it was read: nothing may blend it with what the
  // buffer holds (its alpha is whatever the models left).
  UlvAutoRestore_SetDepthMask depthMask(m_OpenGLStatus, false);
  UlvAutoRestore_DepthTest depthTest(m_OpenGLStatus, false);
  UlvAutoRestore_Blend blend(m_OpenGLStatus, false);
  glRasterPos2i(0, height);
  glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_OpenGLStatus.m_vColorPixelCache.data());
}

// State: as the highlight drawing and the section preview leave it.
void UlvOpenGLDraw::DrawNonModelGlitter() {
  // The pulse's clock starts at the first glitter frame of the process.
  static const uint32_t s_uGlitterStart = UlvGetTime();
  const uint32_t elapsed = UlvGetTime() - s_uGlitterStart;
  const float s = static_cast<float>((std::sin(static_cast<double>(elapsed) * 0.004) + 1.0) / 2.0);
  // Word 0 holds the pixel size of the last model drawn.
  const float p = m_DebugInfo.m_fPixelSize;
  const float g = 0.5f + s / 2.0f;
  const UlvViewStatus* status = m_pView->GetViewStatus();
  if (UlvIsDrawTreeSelection(status)) DrawSelected(g * p, m_DrawInfo.m_listKeptTreeHighlight, true, s);
  if (UlvIsDrawSimpleSelection(status)) DrawSelected(g * p, m_DrawInfo.m_listKeptSimpleHighlight, true, s);
  DrawSectionPreview((0.9f + 0.2f * s) * p, p, s);
}

void UlvOpenGLDraw::DrawProgressStrip(int32_t width, int32_t height) {
  double cells[kProgressCells];
  UlvCollectProgressCells(*m_pView, cells);
  double sum = 0.0;
  for (double cell : cells) sum += cell;
  const uint32_t now = UlvGetTime();
  double fade = 1.0;
  uint32_t& fadeStart = m_DrawInfo.m_uProgressFadeStart;
  if (sum >= 99.9 && fadeStart != 0 && now >= fadeStart) {
    fade = 1.0 - static_cast<double>(now - fadeStart) * 0.0001;
    if (fade <= 0.0) return;
  } else {
    fadeStart = now;
  }
  if (IsMiddleSpecDraw()) DrawProgressCells(cells, fade, width, height);
}

// State: screen mode, depth writes, the depth test and lighting off; the
// current colour is left at the last vertex's.
void UlvOpenGLDraw::DrawProgressCells(const double (&cells)[100], double fade, int32_t width, int32_t height) {
  UlvAutoRestore_ScreenMode screen(m_OpenGLStatus);
  UlvAutoRestore_SetDepthMask depthMask(m_OpenGLStatus, false);
  UlvAutoRestore_DepthTest depthTest(m_OpenGLStatus, false);
  UlvAutoRestore_Light light(m_OpenGLStatus, false);
  const double h = height;
  const double k = (0.98 + 0.08 * (1.0 - fade)) * h;
  const double top = std::min(h, k);
  const double bottom = std::max(h, k);
  const UlvColorF& low = m_DrawInfo.m_Settings.m_ProgressMinColor;
  const UlvColorF& high = m_DrawInfo.m_Settings.m_ProgressMaxColor;
  const bool highlight = m_DrawInfo.IsDrawTreeThumbnail();
  auto setColor = [&](double v) {
    const float f = static_cast<float>(v);
    m_OpenGLStatus.SetColor(low.r * (1.0f - f) + high.r * f, low.g * (1.0f - f) + high.g * f,
                            low.b * (1.0f - f) + high.b * f, low.a * (1.0f - f) + high.a * f, highlight);
  };
  // x = i W / 99, as running sums of W times 1 / 99.
  constexpr double kStep = 0.01010101;
  double sumLeft = 0.0;
  glBegin(GL_QUADS);
  for (int i = 0; i < kProgressCells - 1; ++i) {
    const double sumRight = sumLeft + width;
    const double x0 = sumLeft * kStep;
    const double x1 = sumRight * kStep;
    setColor(cells[i]);
    glVertex2d(x0, top);
    glVertex2d(x0, bottom);
    setColor(cells[i + 1]);
    glVertex2d(x1, bottom);
    glVertex2d(x1, top);
    sumLeft = sumRight;
  }
  glEnd();
}

// State: section planes off for the scope; the icon drawing restores the
// rest but leaves the icon bound and the current colour set.
void UlvOpenGLDraw::DrawRotateCenterMark() {
  if (dynamic_cast<UlvView*>(m_pView) != nullptr || !m_pView->UlvIsRotateModelMode()) return;
  UlvAutoRestore_ClipPlane clipPlanes(m_OpenGLStatus, false);
  const ECoord3 centre = m_pView->UlvGetRotateModelCenter();
  const CPoint at = UlvWorldToScreen(m_pView, centre);
  const EPlaneUV plane = UlvCreateTempWorkPlane(m_pView);
  // The marker's edges: a pixel step right and up on the screen-parallel
  // plane through the centre's depth (a point the plane cannot give stays
  // the centre, so the marker shrinks to nothing).
  ECoord3 corner[3] = {centre, centre, centre};
  UlvScreenToWorld(m_pView, at, corner[0], plane);
  UlvScreenToWorld(m_pView, CPoint(at.x + kRotateCenterMarkSize, at.y), corner[1], plane);
  UlvScreenToWorld(m_pView, CPoint(at.x, at.y - kRotateCenterMarkSize), corner[2], plane);
  const EVector3 right = corner[1] - corner[0];
  const EVector3 up = corner[2] - corner[0];
  // Solid where visible, faint where hidden.
  const float solid[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float faint[4] = {1.0f, 1.0f, 1.0f, 0.3f};
  UlvSet3DTexture(this, kRotateCenterIcon, solid, centre, right, up, m_OpenGLStatus.m_bIconTexturesLoaded,
                  m_OpenGLStatus.m_vIconTextureId, true, CString());
  UlvSet3DTexture(this, kRotateCenterIcon, faint, centre, right, up, m_OpenGLStatus.m_bIconTexturesLoaded,
                  m_OpenGLStatus.m_vIconTextureId, false, CString());
}

// State: as the icon drawing leaves it.
void UlvOpenGLDraw::DrawDebugSprite(int32_t width, int32_t height) {
  if (!IsHighSpecDraw() || m_DrawInfo.m_Settings.m_iDebugSymbolLevel < 2 || UlvIsCaptureMode()) return;
  int32_t x = 0, y = 0;
  if (!UlvDebugSpritePosition(width, height, UlvGetTime(), x, y)) return;
  const float colour[4] = {1.0f, 1.0f, 1.0f, 0.5f};
  const float rect[2][2] = {{static_cast<float>(x), static_cast<float>(y)},
                            {static_cast<float>(x + kSpriteWidth), static_cast<float>(y + kSpriteHeight)}};
  vyx_texture_test(this, kSpriteIcon, colour, rect, -1.0f, -1.0f, m_OpenGLStatus.m_bIconTexturesLoaded,
                   m_OpenGLStatus.m_vIconTextureId, CString());
}

// State: section planes off for the scope.
void UlvOpenGLDraw::DrawSymbols() {
  UlvAutoRestore_ClipPlane clipPlanes(m_OpenGLStatus, false);
  // The iterator moves on before a symbol draws, so a symbol may leave the
  // view while it draws.
  for (auto it = m_pView->UlvGetBeginSymbol(); it != m_pView->UlvGetEndSymbol();) {
    UlvSymbol* symbol = *it++;
    if (m_DrawInfo.m_bCaptureThis && !symbol->IsDrawOnCapture()) continue;
    symbol->Draw();
  }
}

}  // namespace ulv
