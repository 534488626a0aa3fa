// Scoped GL state guards over the drawer's state cache (render/open_gl_status.h).
//
// A guard records the cached value of one item (or a pair), sets the wanted
// value, and puts the recorded value back when its scope ends. Unless a guard
// says otherwise it follows one rule:
//   constructor: save the cached value; when the wanted value differs, call
//                GL and cache the wanted value;
//   destructor:  when the saved value differs from the cached one, call GL
//                with the saved value and cache it.
// An unchanged value therefore costs a comparison and no GL call, which is
// what makes a guard per element affordable in the drawing loops. Guards nest
// and restore in reverse order; when an exception leaves a scope the
// destructors restore as usual. Everything is inline and allocation-free.
//
// Copying a guard copies its saved values, so both copies restore when they
// are destroyed. The screen-mode guard cannot be copied.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>

#include "foundation/matrix4.h"
#include "platform/export.h"
#include "render/open_gl_status.h"

namespace ulv {

// The status being guarded. Guards live on the stack for one scope.
struct ULV_API UlvAutoRestore_GLStatusBase {
  explicit UlvAutoRestore_GLStatusBase(UlvOpenGLStatus& status) : m_pStatus(&status) {}
  UlvAutoRestore_GLStatusBase(const UlvAutoRestore_GLStatusBase&) = default;
  UlvAutoRestore_GLStatusBase& operator=(const UlvAutoRestore_GLStatusBase&) = default;
  virtual ~UlvAutoRestore_GLStatusBase() {}

 protected:
  UlvOpenGLStatus* m_pStatus;

 private:
  UlvAutoRestore_GLStatusBase() : m_pStatus(nullptr) {}
};

namespace auto_restore_detail {

// Booleans compare as stored, enums and integers as 32-bit values; widths
// and sizes differ only beyond 1e-6.
inline bool Differs(bool a, bool b) { return a != b; }
inline bool Differs(uint32_t a, uint32_t b) { return a != b; }
inline bool Differs(float a, float b) { return std::fabs(a - b) > 1e-6f; }

}  // namespace auto_restore_detail

// The default rule for one cached item and the setter that reaches GL for it.
template <class T, T UlvOpenGLStatus::*kField, void (UlvOpenGLStatus::*kSet)(T)>
struct ULV_API UlvAutoRestore_CachedValue : UlvAutoRestore_GLStatusBase {
  UlvAutoRestore_CachedValue(UlvOpenGLStatus& status, T wanted)
      : UlvAutoRestore_GLStatusBase(status), m_saved(status.*kField) {
    if (auto_restore_detail::Differs(wanted, m_saved)) (status.*kSet)(wanted);
  }
  UlvAutoRestore_CachedValue(const UlvAutoRestore_CachedValue&) = default;
  UlvAutoRestore_CachedValue& operator=(const UlvAutoRestore_CachedValue&) = default;
  ~UlvAutoRestore_CachedValue() override {
    if (auto_restore_detail::Differs(m_saved, m_pStatus->*kField)) (m_pStatus->*kSet)(m_saved);
  }

 protected:
  T m_saved;
};

// The guards of the default rule. Cull face and depth mask stay as they are
// while the cull-face lock is set: their setters refuse, so the destructor
// then finds nothing to restore either.
#define ULV_AUTO_RESTORE_VALUE(Name, Type, Field, Setter)                                       \
  struct ULV_API Name : UlvAutoRestore_CachedValue<Type, &UlvOpenGLStatus::Field, &UlvOpenGLStatus::Setter> { \
    Name(UlvOpenGLStatus& status, Type wanted) : UlvAutoRestore_CachedValue(status, wanted) {}  \
  }

ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_CullFaceTransparentProtect, bool, m_bCullFaceLock,
                       EnableCullFaceTransparentProtect);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_SetColorMask, bool, m_bColorMask, SetColorMask);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_Blend, bool, m_bBlend, EnableBlend);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_ShadeModel, uint32_t, m_uShadeModel, SetShadeModel);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_CullFace, bool, m_bCullFace, EnableCullFace);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_NormalArray, bool, m_bNormalArray, EnableNormalArray);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_LineSmooth, bool, m_bLineSmooth, EnableLineSmooth);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_SetDepthFunc, uint32_t, m_uDepthFunc, SetDepthFunc);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_VertexArray, bool, m_bVertexArray, EnableVertexArray);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_LineWidth, float, m_fLineWidth, SetLineWidth);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_Light, bool, m_bLighting, EnableLight);
// The section planes on or off (re-applied under the model-view matrix
// current when the guard ends).
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_ClipPlane, bool, m_bClipPlaneEnabled, EnableClipPlane);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_DepthTest, bool, m_bDepthTest, EnableDepthTest);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_SetDepthMask, bool, m_bDepthMask, SetDepthMask);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_PolygonSmooth, bool, m_bPolygonSmooth, EnablePolygonSmooth);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_ColorArray, bool, m_bColorArray, EnableColorArray);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_PointSmooth, bool, m_bPointSmooth, EnablePointSmooth);
ULV_AUTO_RESTORE_VALUE(UlvAutoRestore_PointSize, float, m_fPointSize, SetPointSize);

#undef ULV_AUTO_RESTORE_VALUE

// Back colour off for the scope (the back material then follows the front).
struct ULV_LOCAL UlvAutoRestore_UseBackColor
    : UlvAutoRestore_CachedValue<bool, &UlvOpenGLStatus::m_bUseBackColor, &UlvOpenGLStatus::SetUseBackColor> {
  explicit UlvAutoRestore_UseBackColor(UlvOpenGLStatus& status) : UlvAutoRestore_CachedValue(status, false) {}
};

// glViewport for the scope, always called both ways. The cached viewport (the
// one last read from GL) is what the destructor sets again; it never changes,
// so a screen-mode guard inside takes its pixel size from GL.
struct ULV_API UlvAutoRestore_SetViewport : UlvAutoRestore_GLStatusBase {
  UlvAutoRestore_SetViewport(UlvOpenGLStatus& status, int32_t x, int32_t y, int32_t width, int32_t height)
      : UlvAutoRestore_GLStatusBase(status) {
    for (int i = 0; i < 4; ++i) m_aiSaved[i] = status.m_aiViewport[i];
    status.SetViewport(x, y, width, height);
  }
  UlvAutoRestore_SetViewport(const UlvAutoRestore_SetViewport&) = default;
  UlvAutoRestore_SetViewport& operator=(const UlvAutoRestore_SetViewport&) = default;
  ~UlvAutoRestore_SetViewport() override {
    m_pStatus->SetViewport(m_aiSaved[0], m_aiSaved[1], m_aiSaved[2], m_aiSaved[3]);
  }

 protected:
  int32_t m_aiSaved[4];
};

// Polygon stippling on or off; when on, with the mask of type
// (s_iCurrnetStippleType: the frame's main stipple type). Off leaves the type.
struct ULV_API UlvAutoRestore_PolygonStipple : UlvAutoRestore_GLStatusBase {
  UlvAutoRestore_PolygonStipple(UlvOpenGLStatus& status, uint32_t type, bool on)
      : UlvAutoRestore_GLStatusBase(status),
        m_bSavedEnable(status.m_bPolygonStipple),
        m_uSavedType(status.m_uPolygonStippleType) {
    if (on != m_bSavedEnable) status.EnablePolygonStipple(on);
    if (on) {
      if (type == UlvOpenGLStatus::s_iCurrnetStippleType) type = status.m_uMainStippleType;
      if (type != m_uSavedType) status.SetPolygonStippleType(type);
    }
  }
  UlvAutoRestore_PolygonStipple(const UlvAutoRestore_PolygonStipple&) = default;
  UlvAutoRestore_PolygonStipple& operator=(const UlvAutoRestore_PolygonStipple&) = default;
  ~UlvAutoRestore_PolygonStipple() override {
    if (m_bSavedEnable != m_pStatus->m_bPolygonStipple) m_pStatus->EnablePolygonStipple(m_bSavedEnable);
    if (m_uSavedType != m_pStatus->m_uPolygonStippleType) m_pStatus->SetPolygonStippleType(m_uSavedType);
  }

 protected:
  bool m_bSavedEnable;
  uint32_t m_uSavedType;
};

// Line stippling on or off; when on, with pattern (factor 1). Off leaves the
// pattern.
struct ULV_API UlvAutoRestore_LineStipple : UlvAutoRestore_GLStatusBase {
  UlvAutoRestore_LineStipple(UlvOpenGLStatus& status, uint16_t pattern, bool on)
      : UlvAutoRestore_GLStatusBase(status),
        m_bSavedEnable(status.m_bLineStipple),
        m_uSavedPattern(status.m_uLineStipplePattern) {
    if (on != m_bSavedEnable) status.EnableLineStipple(on);
    if (on && pattern != m_uSavedPattern) status.SetLineStipple(pattern);
  }
  UlvAutoRestore_LineStipple(const UlvAutoRestore_LineStipple&) = default;
  UlvAutoRestore_LineStipple& operator=(const UlvAutoRestore_LineStipple&) = default;
  ~UlvAutoRestore_LineStipple() override {
    if (m_bSavedEnable != m_pStatus->m_bLineStipple) m_pStatus->EnableLineStipple(m_bSavedEnable);
    if (m_uSavedPattern != m_pStatus->m_uLineStipplePattern) m_pStatus->SetLineStipple(m_uSavedPattern);
  }

 protected:
  bool m_bSavedEnable;
  uint16_t m_uSavedPattern;
};

// Sets nothing; at the end of the scope the colour and the material colour
// asked for at its start are set again (always, through SetColor and
// SetMaterialColor, so the lift applies as usual).
struct ULV_LOCAL UlvAutoRestore_Color : UlvAutoRestore_GLStatusBase {
  explicit UlvAutoRestore_Color(UlvOpenGLStatus& status) : UlvAutoRestore_GLStatusBase(status) {
    status.GetLastColor(m_afColor[0], m_afColor[1], m_afColor[2], m_afColor[3], m_bColorHighlight);
    status.GetLastMaterialColor(m_afMaterial[0], m_afMaterial[1], m_afMaterial[2], m_afMaterial[3],
                                m_bMaterialHighlight);
  }
  UlvAutoRestore_Color(const UlvAutoRestore_Color&) = default;
  UlvAutoRestore_Color& operator=(const UlvAutoRestore_Color&) = default;
  ~UlvAutoRestore_Color() override {
    m_pStatus->SetColor(m_afColor[0], m_afColor[1], m_afColor[2], m_afColor[3], m_bColorHighlight);
    m_pStatus->SetMaterialColor(m_afMaterial[0], m_afMaterial[1], m_afMaterial[2], m_afMaterial[3],
                                m_bMaterialHighlight);
  }

 protected:
  float m_afColor[4];
  bool m_bColorHighlight;
  float m_afMaterial[4];
  bool m_bMaterialHighlight;
};

// Saves the front face; the scope may change it, the destructor always sets
// the saved one again.
struct ULV_API UlvAutoRestore_FrontFace : UlvAutoRestore_GLStatusBase {
  explicit UlvAutoRestore_FrontFace(UlvOpenGLStatus& status)
      : UlvAutoRestore_GLStatusBase(status), m_uSaved(status.m_uFrontFace) {}
  UlvAutoRestore_FrontFace(const UlvAutoRestore_FrontFace&) = default;
  UlvAutoRestore_FrontFace& operator=(const UlvAutoRestore_FrontFace&) = default;
  ~UlvAutoRestore_FrontFace() override { m_pStatus->SetFrontFace(m_uSaved); }

 protected:
  uint32_t m_uSaved;
};

// Pushes both matrices and makes the model space the window pixels of a
// viewport width x height: x right and y down from its top-left corner, z
// the negated normalised device depth. The model-view mode is current
// afterwards; UlvPopPixelProjection pops both and leaves it current too.
inline void UlvPushPixelProjection(GLint width, GLint height) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0.0, static_cast<GLdouble>(width), static_cast<GLdouble>(height), 0.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

inline void UlvPopPixelProjection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Window pixels for the scope: x right and y down from the top-left corner
// of the GL viewport, section planes off. Nested guards set the projection
// once. The clip-plane member is built before the matrices are pushed and
// destroyed after they are popped, so the planes come back under the scene's
// model-view matrix. The matrix mode is left at GL_MODELVIEW.
struct ULV_API UlvAutoRestore_ScreenMode : UlvAutoRestore_GLStatusBase {
  explicit UlvAutoRestore_ScreenMode(UlvOpenGLStatus& status)
      : UlvAutoRestore_GLStatusBase(status), m_bSaved(status.m_bScreenMode), m_clipPlane(status, false) {
    if (m_bSaved) return;
    status.m_bScreenMode = true;
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    UlvPushPixelProjection(viewport[2], viewport[3]);
  }
  UlvAutoRestore_ScreenMode(const UlvAutoRestore_ScreenMode&) = delete;
  UlvAutoRestore_ScreenMode& operator=(const UlvAutoRestore_ScreenMode&) = delete;
  ~UlvAutoRestore_ScreenMode() override {
    if (m_bSaved) return;
    m_pStatus->m_bScreenMode = false;
    UlvPopPixelProjection();
  }

 protected:
  bool m_bSaved;
  UlvAutoRestore_ClipPlane m_clipPlane;
};

// Draws the scope under matrix (multiplied onto the model-view matrix):
// clockwise front faces for a mirror matrix, GL_NORMALIZE for a scaled one.
// The matrix's classification is computed once and kept in its flag word.
struct ULV_API UlvAutoRestore_PushModelViewMatrix : UlvAutoRestore_GLStatusBase {
  UlvAutoRestore_PushModelViewMatrix(UlvOpenGLStatus& status, const EFixedMatrix4& matrix)
      : UlvAutoRestore_GLStatusBase(status),
        m_uSavedFrontFace(status.m_uFrontFace),
        m_bSavedNormalize(status.m_bNormalize) {
    const bool mirror = matrix.IsMirrorMatrix();
    const bool scaled = matrix.IsScaled();
    status.PushModelViewMatrix(matrix);
    const uint32_t frontFace = mirror ? GL_CW : GL_CCW;
    if (frontFace != m_uSavedFrontFace) status.SetFrontFace(frontFace);
    if (scaled != m_bSavedNormalize) status.EnableNormalize(scaled);
  }
  UlvAutoRestore_PushModelViewMatrix(const UlvAutoRestore_PushModelViewMatrix&) = default;
  UlvAutoRestore_PushModelViewMatrix& operator=(const UlvAutoRestore_PushModelViewMatrix&) = default;
  ~UlvAutoRestore_PushModelViewMatrix() override {
    m_pStatus->PopModelViewMatrix();
    if (m_uSavedFrontFace != m_pStatus->m_uFrontFace) m_pStatus->SetFrontFace(m_uSavedFrontFace);
    if (m_bSavedNormalize != m_pStatus->m_bNormalize) m_pStatus->EnableNormalize(m_bSavedNormalize);
  }

 protected:
  uint32_t m_uSavedFrontFace;
  bool m_bSavedNormalize;
};

// glBlendFunc for the scope; set when either factor differs, both together.
struct ULV_API UlvAutoRestore_BlendFunc : UlvAutoRestore_GLStatusBase {
  UlvAutoRestore_BlendFunc(UlvOpenGLStatus& status, uint32_t source, uint32_t destination)
      : UlvAutoRestore_GLStatusBase(status),
        m_uSavedSource(status.m_uBlendSource),
        m_uSavedDestination(status.m_uBlendDestination) {
    if (source != m_uSavedSource || destination != m_uSavedDestination) status.SetBlendFunc(source, destination);
  }
  UlvAutoRestore_BlendFunc(const UlvAutoRestore_BlendFunc&) = default;
  UlvAutoRestore_BlendFunc& operator=(const UlvAutoRestore_BlendFunc&) = default;
  ~UlvAutoRestore_BlendFunc() override {
    if (m_uSavedSource != m_pStatus->m_uBlendSource || m_uSavedDestination != m_pStatus->m_uBlendDestination) {
      m_pStatus->SetBlendFunc(m_uSavedSource, m_uSavedDestination);
    }
  }

 protected:
  uint32_t m_uSavedSource;
  uint32_t m_uSavedDestination;
};

// The six section records as they were at the start of the scope, copied
// back at its end; no GL call either way.
struct ULV_API UlvAutoRestore_SectionInfo : UlvAutoRestore_GLStatusBase {
  explicit UlvAutoRestore_SectionInfo(UlvOpenGLStatus& status) : UlvAutoRestore_GLStatusBase(status) {
    for (int32_t i = 0; i < UlvOpenGLStatus::s_iSectionCount; ++i) m_aSaved[i] = status.m_aSection[i];
  }
  UlvAutoRestore_SectionInfo(const UlvAutoRestore_SectionInfo&) = default;
  UlvAutoRestore_SectionInfo& operator=(const UlvAutoRestore_SectionInfo&) = default;
  ~UlvAutoRestore_SectionInfo() override {
    for (int32_t i = 0; i < UlvOpenGLStatus::s_iSectionCount; ++i) m_pStatus->m_aSection[i] = m_aSaved[i];
  }

 protected:
  st_SectionInfo m_aSaved[UlvOpenGLStatus::s_iSectionCount];
};

}  // namespace ulv
