#include "render/shader2015/shader/icon_texture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "foundation/folders.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/png_bind.h"
#include "platform/resources.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"

namespace ulv {

namespace {

constexpr const char* c_apszIconFile[c_iIconCount] = {
    "BG.png",                      // 0
    "Tree_Asm.png",                // 1
    "Tree_AsmInBox.png",           // 2
    "Tree_AsmInBoxBack.png",       // 3
    "Tree_AsmInBoxFront.png",      // 4
    "Tree_AsmInBoxLine.png",       // 5
    "Tree_AsmLine.png",            // 6
    "Tree_Down.png",               // 7
    "Tree_HLine.png",              // 8
    "Tree_Part.png",               // 9
    "Tree_PartLine.png",           // 10
    "Tree_RootChild.png",          // 11
    "Tree_RootTop.png",            // 12
    "Tree_Selected.png",           // 13
    "Tree_Up.png",                 // 14
    "Tree_VLine.png",              // 15
    "KM_Ctrl.png",                 // 16
    "KM_Down.png",                 // 17
    "KM_Enter.png",                // 18
    "KM_ESC.png",                  // 19
    "KM_F.png",                    // 20
    "KM_Left.png",                 // 21
    "KM_LeftButton.png",           // 22
    "KM_Right.png",                // 23
    "KM_RightButton.png",          // 24
    "KM_Shift.png",                // 25
    "KM_T.png",                    // 26
    "KM_Up.png",                   // 27
    "KM_Wheel.png",                // 28
    "KM_C.png",                    // 29
    "KM_N.png",                    // 30
    "KM_S.png",                    // 31
    "Mode_DistAnn.png",            // 32
    "Mode_DistXAnn.png",           // 33
    "Mode_DistYAnn.png",           // 34
    "Mode_DistZAnn.png",           // 35
    "Mode_AngleAnn.png",           // 36
    "Mode_DraftAngleAutoAnn.png",  // 37
    "Mode_DraftAngleDirAnn.png",   // 38
    "Mode_FeatureAnn.png",         // 39
    "Mode_CircleDiameterAnn.png",  // 40
    "Mode_CircleRadiusAnn.png",    // 41
    "Mode_ExLineAnn.png",          // 42
    "Mode_CentralAxisAnn.png",     // 43
    "Mode_IntersectionLineAnn.png",  // 44
    "Mode_Comment.png",            // 45
    "Mode_DeleteAnn.png",          // 46
    "Mode_HideAnn.png",            // 47
    "Mode_ChangeColorAnn.png",     // 48
    "Mode_SelectDiff.png",         // 49
    "Mode_IndicatorAnn.png",       // 50
    "Mode_MeasureIndicatorAnn.png",  // 51
    "Mode_SectionX.png",           // 52
    "Mode_SectionY.png",           // 53
    "Mode_SectionZ.png",           // 54
    "Mode_SectionAuto.png",        // 55
    "Mode_Section3Point.png",      // 56
    "Mode_SectionPara.png",        // 57
    "Mode_SectionVert.png",        // 58
    "Mode_SectionMove.png",        // 59
    "Mode_SectionReverse.png",     // 60
    "Mode_SectionDelete.png",      // 61
    "CM_RotateCenter.png",         // 62
    "CM_UnRotateCenter.png",       // 63
    "CM_Undo.png",                 // 64
    "CM_Section.png",              // 65
    "CM_Pan.png",                  // 66
    "CM_Rotate.png",               // 67
    "CM_Zoom.png",                 // 68
    "CM_RectZoom.png",             // 69
    "CM_Open.png",                 // 70
};

constexpr const char* c_pszIconResourceType = "RT_RCDATA";

bool g_bIconDrawingEnabled = true;
bool g_bIconsExtracted = false;

// The extracted file of icon index; empty while the work folder is unset
// (a name without a folder must not land in the root).
CString IconPath(int32_t index) {
  const CString folder = UlvGetShaderResourcePath();
  if (folder.IsEmpty()) return CString();
  return plat::JoinPath(folder, c_apszIconFile[index]);
}

// The resource of a file name: the name without ".png", then "_png".
CString IconResourceName(const char* file) {
  const CString name(file);
  return name.Left(name.GetLength() - 4) + "_png";
}

// Copies every icon the host's resources hold and the folder lacks into the
// folder, once per process. A failed or short write removes the partial
// file; missing resources are skipped.
void ExtractIcons() {
  const CString folder = UlvGetShaderResourcePath();
  if (folder.IsEmpty()) return;  // no work folder yet: the next bind tries again
  g_bIconsExtracted = true;
  if (!plat::PathExists(folder)) plat::CreateDirectory(folder, 0700);
  for (int32_t i = 0; i < c_iIconCount; ++i) {
    const CString path = plat::JoinPath(folder, c_apszIconFile[i]);
    if (UlvIsFileExist(path)) continue;
    const std::span<const uint8_t> bytes =
        plat::FindResource(c_pszIconResourceType, IconResourceName(c_apszIconFile[i]));
    if (bytes.empty()) continue;
    plat::FileHandle file;
    if (!file.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateAlways,
                   plat::kOpenRandomAccess)) {
      continue;
    }
    const bool written = file.WriteExactAt(0, bytes.data(), bytes.size());
    file.Close();
    if (!written) plat::DeleteFile(path);
  }
}

// On the texture bound to GL_TEXTURE_2D.
void SetIconTextureParameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

GLuint LoadPng(const CString& path) { return pngBind(path, GL_REPEAT, GL_LINEAR, GL_LINEAR); }

// Fills an icon cache: every icon from its extracted file (0 when it fails).
// pngBind leaves a loaded texture bound and restores the earlier binding on
// failure, so the texture bound afterwards is the last icon that loaded.
void LoadIconCache(bool* loaded, std::vector<uint32_t>& ids) {
  *loaded = true;
  ids.assign(c_iIconCount, 0);
  bool any = false;
  for (int32_t i = 0; i < c_iIconCount; ++i) {
    const CString path = IconPath(i);
    if (path.IsEmpty()) continue;
    ids[i] = LoadPng(path);
    any = any || ids[i] != 0;
  }
  if (any) SetIconTextureParameters();
}

// The common steps of both icon drawers: bind, the state of the call, the
// colour and texturing around quad, then the state restored and a file's
// texture deleted.
template <class Quad>
void DrawIcon(UlvOpenGLDraw* drawer, int32_t index, const float color[4], bool& loaded, std::vector<uint32_t>& ids,
              const CString& fileName, bool screenMode, bool depthTest, Quad&& quad) {
  CString name = fileName;
  uint32_t texture = 0;
  if (!UlvBindIconTexture(drawer, index, &loaded, ids, name, &texture)) return;
  {
    UlvOpenGLStatus& status = drawer->GetOpenGLStatus();
    std::optional<UlvAutoRestore_ScreenMode> screen;
    if (screenMode) screen.emplace(status);
    UlvAutoRestore_SetDepthMask depthMask(status, false);
    UlvAutoRestore_DepthTest depth(status, depthTest);
    UlvAutoRestore_Light light(status, false);
    status.SetColor(color[0], color[1], color[2], color[3], false);
    glEnable(GL_TEXTURE_2D);
    quad();
    glDisable(GL_TEXTURE_2D);
  }
  if (!name.IsEmpty()) glDeleteTextures(1, &texture);
}

}  // namespace

const char* UlvGetIconFileName(int32_t index) {
  return index >= 0 && index < c_iIconCount ? c_apszIconFile[index] : nullptr;
}

bool UlvBindIconTexture(UlvOpenGLDraw* drawer, int32_t index, bool* loaded, std::vector<uint32_t>& ids,
                        CString& fileName, uint32_t* texture) {
  if (!g_bIconDrawingEnabled || drawer == nullptr) return false;
  if (!g_bIconsExtracted) ExtractIcons();
  const UlvDrawInfo& info = drawer->GetDrawInfo();
  if (fileName.IsEmpty() && info.m_bCaptureThis && !info.m_bVisibleView) {
    // A hidden view's context may not be the one the cache's textures
    // live in: the icon is loaded for the call.
    if (index < 0 || index >= c_iIconCount) return false;
    fileName = IconPath(index);
    if (!UlvIsFileExist(fileName)) return false;
  }
  GLuint name = 0;
  if (!fileName.IsEmpty()) {
    name = LoadPng(fileName);
    if (name == 0) return false;
    SetIconTextureParameters();
  } else {
    if (!*loaded) LoadIconCache(loaded, ids);
    if (index < 0 || static_cast<size_t>(index) >= ids.size() || ids[static_cast<size_t>(index)] == 0) return false;
    name = ids[static_cast<size_t>(index)];
  }
  *texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  return true;
}

void vyx_enable_texture_test(bool on) { g_bIconDrawingEnabled = on; }

void vyx_texture_test(UlvOpenGLDraw* drawer, int32_t index, const float color[4], const float rect[2][2],
                      float tileWidth, float tileHeight, bool& loaded, std::vector<uint32_t>& ids,
                      const CString& fileName) {
  DrawIcon(drawer, index, color, loaded, ids, fileName, true, false, [&] {
    const float x0 = std::min(rect[0][0], rect[1][0]);
    const float x1 = std::max(rect[0][0], rect[1][0]);
    const float y0 = std::min(rect[0][1], rect[1][1]);
    const float y1 = std::max(rect[0][1], rect[1][1]);
    const float w = x1 - x0;
    const float h = y1 - y0;
    if (!(w > 0.0f && h > 0.0f)) return;  // no area
    // Half a texel in from each edge when the image spans the rectangle once.
    const float s0 = 0.5f / w;
    const float t0 = 0.5f / h;
    const float s1 = (tileWidth > 0.5f ? w / tileWidth : 1.0f) - s0;
    const float t1 = (tileHeight > 0.5f ? h / tileHeight : 1.0f) - t0;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y0, 0.0f);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y1, 0.0f);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y1, 0.0f);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y0, 0.0f);
    glEnd();
  });
}

void UlvSet3DTexture(UlvOpenGLDraw* drawer, int32_t index, const float color[4], ECoord3 origin, EVector3 u,
                     EVector3 v, bool& loaded, std::vector<uint32_t>& ids, bool depthTest, const CString& fileName) {
  DrawIcon(drawer, index, color, loaded, ids, fileName, false, depthTest, [&] {
    const ECoord3 corners[4] = {origin, origin + u, origin + u + v, origin + v};
    const GLfloat texCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, -1.0f}, {0.0f, -1.0f}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
      glTexCoord2fv(texCoords[i]);
      glVertex3d(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
  });
}

}  // namespace ulv
