// Occlusion-query part drawing: a model's collected parts sorted by screen
// area, the largest opaque ones drawn plainly as occluders, the other
// opaque ones (and, once there are occluders, the mixed and transparent
// ones) tested with a hardware occlusion query on their boxes first; then
// the opaque elements of mixed parts, then transparent elements far to
// near, at once or deferred to the frame's second pass.
//
// State: blending, culling, depth writes, the back colour and the
// transparency lock are changed through the state cache's guards and come
// back on return, as does the draw info's transparent-pass flag; the query
// boxes are drawn flat, unlit, without colour or depth writes. A thumbnail
// frame leaves its area's depth and colour as prepared (a white border at
// depth 0 round a cleared interior) under what its parts drew.
#include "render/occlusion_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <vector>

#include "document/draw_status.h"
#include "document/selection_manager.h"
#include "document/view_interface.h"
#include "outofcore/out_of_core_manager.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"

namespace ulv {

namespace {

constexpr uint32_t kOpaque = 255;
constexpr double kOccluderShare = 0.05;
constexpr double kOccluderMaxShare = 0.1;
constexpr double kLargePartShare = 0.11;

// The six faces of a box as quads over its corners (UlvMMBoxCorner order),
// each counter-clockwise seen from outside: culling back faces keeps the
// faces towards the eye.
constexpr int kBoxQuads[6][4] = {{1, 3, 2, 0}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                 {3, 7, 6, 2}, {0, 2, 6, 4}, {1, 5, 7, 3}};

// The box of a part as six quads. A mirroring instance matrix turns the
// placed box inside out, so its quads are sent in reverse to keep their
// front sides outwards.
void DrawQueryBox(const float corners[8][3], bool mirrored) {
  glBegin(GL_QUADS);
  for (const auto& quad : kBoxQuads) {
    if (mirrored) {
      for (int i = 3; i >= 0; --i) glVertex3fv(corners[quad[i]]);
    } else {
      for (int i = 0; i < 4; ++i) glVertex3fv(corners[quad[i]]);
    }
  }
  glEnd();
}

// Some corner lies in front of the near plane of mvp (clip z below -w):
// the box's near side is clipped away, and a query on what is left may
// find nothing of a part that shows.
bool ReachesNearPlane(const float c[8][3], const EMatrix4& m) {
  for (int i = 0; i < 8; ++i) {
    const double x = c[i][0], y = c[i][1], z = c[i][2];
    const double clipZ = x * m[2] + y * m[6] + z * m[10] + m[14];
    const double clipW = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (clipZ < -clipW) return true;
  }
  return false;
}

// Restores a flag of the draw info at the end of a scope.
class ScopedFlag {
 public:
  ScopedFlag(bool& flag, bool value) : m_flag(flag), m_saved(flag) { flag = value; }
  ~ScopedFlag() { m_flag = m_saved; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& m_flag;
  bool m_saved;
};

// Writes one value over a width x height pixel rectangle whose lower left
// corner is (x, y) of the screen-mode projection (y down from the top).
template <class Pixel>
void DrawPixelRect(int32_t x, int32_t y, int32_t width, int32_t height, GLenum format, GLenum type, Pixel value) {
  if (width < 1 || height < 1) return;
  const std::vector<Pixel> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), value);
  glRasterPos2i(x, y);
  glDrawPixels(width, height, format, type, pixels.data());
}

// The thumbnail's viewport area of width x height pixels: a white border
// two pixels wide at depth 0, which nothing drawn later passes, round a
// black interior at depth 1.
void PrepareThumbnailArea(UlvOpenGLStatus& status, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  UlvAutoRestore_ScreenMode screen(status);
  {
    // Depth pixels reach the depth buffer only through an enabled test.
    UlvAutoRestore_DepthTest test(status, true);
    UlvAutoRestore_SetDepthMask mask(status, true);
    UlvAutoRestore_SetDepthFunc always(status, GL_ALWAYS);
    DrawPixelRect(0, height, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, 0.0f);
    DrawPixelRect(2, height - 2, width - 4, height - 4, GL_DEPTH_COMPONENT, GL_FLOAT, 1.0f);
  }
  UlvAutoRestore_DepthTest test(status, false);
  UlvAutoRestore_SetDepthMask mask(status, false);
  // RGBA bytes in memory order: white, then black with alpha 255.
  DrawPixelRect<uint32_t>(0, height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, 0xFFFFFFFFu);
  const uint8_t black[4] = {0, 0, 0, 255};
  uint32_t blackPixel = 0;
  std::copy(black, black + 4, reinterpret_cast<uint8_t*>(&blackPixel));
  DrawPixelRect<uint32_t>(2, height - 2, width - 4, height - 4, GL_RGBA, GL_UNSIGNED_BYTE, blackPixel);
}

}  // namespace

uint64_t UlvCountOccluders(std::span<ToBeDrawPartInstanceInfo* const> opaque, uint64_t mixedCount,
                           int64_t viewportArea, bool queriesUsable) {
  const uint64_t n = opaque.size();
  if (!queriesUsable) return n;
  const double total = static_cast<double>(n + mixedCount);
  uint64_t i = std::max<uint64_t>(1, static_cast<uint64_t>(kOccluderShare * total));
  const uint64_t most = std::max<uint64_t>(1, static_cast<uint64_t>(kOccluderMaxShare * total));
  const double large = kLargePartShare * (static_cast<double>(viewportArea) + 1.0);
  while (i < n && i != most && static_cast<double>(opaque[i]->m_iScreenArea) > large) ++i;
  uint64_t occluders = std::min(i, n);
  if (n - occluders > s_iMaxOcclusionQueries) occluders = n - s_iMaxOcclusionQueries;
  return occluders;
}

bool UlvOpenGLDraw::IsOcclusionQueryUsable() const {
  return m_DrawInfo.m_Settings.m_bOcclusionMode && s_bQueryReady && !m_OpenGLStatus.IsAtLeastOneClipPlaneEnable();
}

bool UlvOpenGLDraw::IsObscuredInstance(const UlvParentInstancePathInfo& path) {
  if (m_pView == nullptr || m_DrawInfo.IsDrawTreeThumbnail()) return false;
  UlvSelectionManager* manager = m_pView->GetSelectionManager();
  if (manager == nullptr || manager->GetNumSelected() == 0) return false;
  UlvOpenGLDrawAssemblyTree* overlay = m_pView->GetOpenGLDrawAssemblyTree();
  if (manager->IsSelectedElementInThisInstance(path, overlay != nullptr ? overlay->GetModelStatus() : nullptr)) {
    return false;
  }
  return overlay == nullptr || !overlay->IsSelectedElementInThisInstance(path);
}

bool UlvOpenGLDraw::DrawPartInstance(const ToBeDrawPartInstanceInfo& part) {
  if (part.m_u64BlockPosition == 0 || m_DrawInfo.m_pKeyOwner == nullptr) return false;
  auto* block = dynamic_cast<UlvOutOfCoreTreeNode*>(
      UlvOutOfCoreManager::GetOutOfCoreData(m_DrawInfo.m_pKeyOwner->GetKey(), part.m_u64BlockPosition));
  if (block == nullptr) return false;
  m_OpenGLStatus.SetMaterialColor(part.m_uColor, m_DrawInfo.IsDrawTreeThumbnail(), kOpaque);
  m_DrawInfo.m_CurrentPart = part;
  return DrawFaceEdge(block, part.m_bAllInside);
}

bool UlvOpenGLDraw::DrawPartInstanceWithOccQuery(std::vector<ToBeDrawPartInstanceInfo>& parts,
                                                 st_SeparateDrawPhase& phase) {
  UlvOpenGLStatus& status = m_OpenGLStatus;
  // The second pass of a frame of several models: the transparent parts
  // the first pass deferred, as they are (far to near).
  if (phase.m_bSeparate && phase.m_bSecondPass) {
    UlvAutoRestore_CullFace cull(status, false);
    UlvAutoRestore_SetDepthMask depthMask(status, false);
    ScopedFlag transparentPass(m_DrawInfo.m_bTransparentPass, true);
    UlvAutoRestore_UseBackColor backColor(status);
    UlvAutoRestore_CullFaceTransparentProtect lock(status, true);
    for (const ToBeDrawPartInstanceInfo& part : phase.m_vDeferred) {
      if (!DrawPartInstance(part)) return false;
    }
    return true;
  }

  const bool thumbnail = m_DrawInfo.IsDrawTreeThumbnail();
  const int32_t width = m_DrawInfo.m_Viewport.Width();
  const int32_t height = m_DrawInfo.m_Viewport.Height();
  if (thumbnail) PrepareThumbnailArea(status, width, height);
  if (parts.empty()) return true;
  // A thumbnail draws the parts of its row in the order the frame sorted
  // them.
  if (!thumbnail) std::sort(parts.begin(), parts.end(), DrawOrderLess);

  const UlvDrawStatus& settings = m_DrawInfo.m_Settings;
  const bool alphaMode = settings.m_bDrawWithDefaultColor || settings.m_iColorPriority > 1;
  std::vector<ToBeDrawPartInstanceInfo*> opaque;
  std::vector<ToBeDrawPartInstanceInfo*> mixed;
  std::multimap<double, ToBeDrawPartInstanceInfo*> transparent;  // far to near
  for (ToBeDrawPartInstanceInfo& part : parts) {
    if (thumbnail ? part.m_iTreeRow != m_DrawInfo.m_iTreeThumbnail : !part.m_bVisible) continue;
    const bool forcedTransparent = alphaMode && part.m_uAlpha < kOpaque;
    const bool opaqueOnly = alphaMode ? part.m_uAlpha == kOpaque || !part.m_bHasTransparent : !part.m_bHasTransparent;
    if (!forcedTransparent && opaqueOnly) {
      opaque.push_back(&part);
      continue;
    }
    transparent.emplace(GetOBBDepth(part.m_afCorner), &part);
    if (!forcedTransparent) mixed.push_back(&part);
  }
  if (opaque.empty() && mixed.empty() && transparent.empty()) return true;

  const bool usable = IsOcclusionQueryUsable();
  const uint64_t occluders =
      UlvCountOccluders(opaque, mixed.size(), static_cast<int64_t>(width) * static_cast<int64_t>(height), usable);
  {
    UlvAutoRestore_Blend blend(status, false);
    for (uint64_t i = 0; i < occluders; ++i) {
      if (!DrawPartInstance(*opaque[i])) return false;
    }
    if (occluders < opaque.size() && !DrawOccludeePartInstance(opaque, occluders, opaque.size() - occluders, false)) {
      return false;
    }
  }

  // Mixed and transparent parts are queried only against occluders.
  const bool queryRest = occluders != 0 && usable;
  UlvAutoRestore_CullFace cull(status, false);
  if (!mixed.empty()) {
    if (queryRest) {
      if (!DrawOccludeePartInstance(mixed, 0, mixed.size(), true)) return false;
    } else {
      UlvAutoRestore_CullFaceTransparentProtect lock(status, true);
      for (ToBeDrawPartInstanceInfo* part : mixed) {
        if (!DrawPartInstance(*part)) return false;
      }
    }
  }
  if (transparent.empty()) return true;

  std::vector<ToBeDrawPartInstanceInfo*> farToNear;
  farToNear.reserve(transparent.size());
  for (const auto& entry : transparent) farToNear.push_back(entry.second);
  if (phase.m_bSeparate && !phase.m_bSecondPass) {
    phase.m_vDeferred.clear();
    phase.m_vDeferred.reserve(farToNear.size());
    for (const ToBeDrawPartInstanceInfo* part : farToNear) phase.m_vDeferred.push_back(*part);
    return true;
  }
  UlvAutoRestore_SetDepthMask depthMask(status, false);
  ScopedFlag transparentPass(m_DrawInfo.m_bTransparentPass, true);
  UlvAutoRestore_UseBackColor backColor(status);
  if (queryRest) return DrawOccludeePartInstance(farToNear, 0, farToNear.size(), true);
  UlvAutoRestore_CullFaceTransparentProtect lock(status, true);
  for (ToBeDrawPartInstanceInfo* part : farToNear) {
    if (!DrawPartInstance(*part)) return false;
  }
  return true;
}

bool UlvOpenGLDraw::DrawOccludeePartInstance(std::vector<ToBeDrawPartInstanceInfo*>& parts, uint64_t first,
                                             uint64_t count, bool lock) {
  count = first < parts.size() ? std::min<uint64_t>(count, parts.size() - first) : 0;
  if (count == 0) return true;
  UlvOpenGLStatus& status = m_OpenGLStatus;
  // The batch's query names, deleted when the batch ends, also when the
  // drawing of a part throws.
  struct Names {
    explicit Names(uint64_t count) : names(count, 0) {
      s_pfnGenQueries(static_cast<GLsizei>(names.size()), names.data());
    }
    ~Names() { s_pfnDeleteQueries(static_cast<GLsizei>(names.size()), names.data()); }
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;
    std::vector<GLuint> names;
  } batch(count);
  const std::vector<GLuint>& names = batch.names;
  // Per part: 1 obscured, 2 queried.
  constexpr uint8_t kObscured = 1, kQueried = 2;
  std::vector<uint8_t> state(count, 0);
  const EMatrix4 mvp = m_pView != nullptr ? m_pView->UlvGetModelviewProjectionMatrix() : EMatrix4();
  uint32_t issued = 0;
  {
    UlvAutoRestore_ShadeModel flat(status, GL_FLAT);
    UlvAutoRestore_Blend blend(status, false);
    UlvAutoRestore_Light light(status, false);
    UlvAutoRestore_CullFace cull(status, true);
    UlvAutoRestore_SetDepthMask depthMask(status, false);
    UlvAutoRestore_SetColorMask colorMask(status, false);
    for (uint64_t k = 0; k < count; ++k) {
      const ToBeDrawPartInstanceInfo& part = *parts[first + k];
      const bool obscured = IsObscuredInstance(part.m_PathInfo);
      if (obscured) state[k] |= kObscured;
      if (ReachesNearPlane(part.m_afCorner, mvp)) continue;
      // The stipple the part is drawn with, so the query counts what it
      // would cover.
      uint32_t type = UlvOpenGLStatus::s_iCurrnetStippleType;
      bool on = obscured;
      if (!obscured && status.m_bModelStipple) {
        type = status.m_uModelStippleType;
        on = true;
      }
      UlvAutoRestore_PolygonStipple stipple(status, type, on);
      s_pfnBeginQuery(s_uQueryTarget, names[k]);
      DrawQueryBox(part.m_afCorner, part.m_Matrix.IsMirrorMatrix());
      s_pfnEndQuery(s_uQueryTarget);
      state[k] |= kQueried;
      ++issued;
    }
  }
  m_DebugInfo.m_uQueryCount = issued;

  bool ok = true;
  {
    UlvAutoRestore_CullFaceTransparentProtect lockGuard(status, lock);
    for (uint64_t k = 0; k < count && ok; ++k) {
      GLint samples = 1;
      // Waits for the result; every query of the batch was issued above.
      if ((state[k] & kQueried) != 0) s_pfnGetQueryObjectiv(names[k], GL_QUERY_RESULT, &samples);
      if (samples < 1) {
        ++m_DebugInfo.m_uHiddenCount;
        // An obscured part's box was queried through its stipple, which
        // samples a few pixels in eight: it is drawn whatever was found.
        if ((state[k] & kObscured) == 0) continue;
      }
      ok = DrawPartInstance(*parts[first + k]);
    }
  }
  return ok;
}

}  // namespace ulv
