// What the GL state cache holds, read and set by tests, and the GL values
// they compare it with.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/open_gl_status.h"

namespace ulv {

// Gives tests direct reach into the state cache's members and a way to ask GL for the same values.
// The accessors return references or pointers, so a test can read a record or overwrite it; such a
// write changes the record alone and sends nothing to GL. The forwarders after them run the
// cache's own setters instead. The Gl helpers in namespace test read GL's state and need a current
// context, which the accessors do not.
struct UlvOpenGLStatusTestPeer {
  using S = UlvOpenGLStatus;
  static uint32_t& FrontFace(S& s) { return s.m_uFrontFace; }
  static bool& Normalize(S& s) { return s.m_bNormalize; }
  static bool& ScreenMode(S& s) { return s.m_bScreenMode; }
  // The bare pointer carries no length, so the caller has to stay within the member's bounds.
  static int32_t* Viewport(S& s) { return s.m_aiViewport; }
  static bool& ColorMask(S& s) { return s.m_bColorMask; }
  static float* Specular(S& s) { return s.m_afSpecular; }
  static float* Emission(S& s) { return s.m_afEmission; }
  static bool& ColorMaterial(S& s) { return s.m_bColorMaterial; }
  static bool& UseBackColor(S& s) { return s.m_bUseBackColor; }
  static int32_t& FontLang(S& s) { return s.m_iFontLang; }
  static bool& DepthTest(S& s) { return s.m_bDepthTest; }
  static bool& DepthMask(S& s) { return s.m_bDepthMask; }
  static uint32_t& DepthFunc(S& s) { return s.m_uDepthFunc; }
  static bool& StencilTest(S& s) { return s.m_bStencilTest; }
  static int32_t& StencilMode(S& s) { return s.m_iStencilMode; }
  static bool& Lighting(S& s) { return s.m_bLighting; }
  static bool& VertexArray(S& s) { return s.m_bVertexArray; }
  static bool& NormalArray(S& s) { return s.m_bNormalArray; }
  static bool& ColorArray(S& s) { return s.m_bColorArray; }
  static bool& Blend(S& s) { return s.m_bBlend; }
  static uint32_t& BlendSource(S& s) { return s.m_uBlendSource; }
  static uint32_t& BlendDestination(S& s) { return s.m_uBlendDestination; }
  static bool& CullFaceLock(S& s) { return s.m_bCullFaceLock; }
  static bool& CullFace(S& s) { return s.m_bCullFace; }
  static bool& PointSmooth(S& s) { return s.m_bPointSmooth; }
  static bool& LineSmooth(S& s) { return s.m_bLineSmooth; }
  static bool& PolygonSmooth(S& s) { return s.m_bPolygonSmooth; }
  static bool& LineStipple(S& s) { return s.m_bLineStipple; }
  static uint16_t& LineStipplePattern(S& s) { return s.m_uLineStipplePattern; }
  static bool& PolygonStipple(S& s) { return s.m_bPolygonStipple; }
  static uint32_t& PolygonStippleType(S& s) { return s.m_uPolygonStippleType; }
  static float& PointSize(S& s) { return s.m_fPointSize; }
  static float& LineWidth(S& s) { return s.m_fLineWidth; }
  static uint32_t& ShadeModel(S& s) { return s.m_uShadeModel; }
  static bool& ClipPlaneEnabled(S& s) { return s.m_bClipPlaneEnabled; }
  static bool& IconTexturesLoaded(S& s) { return s.m_bIconTexturesLoaded; }
  static std::vector<uint32_t>& IconTextureId(S& s) { return s.m_vIconTextureId; }
  static std::vector<float>& DepthPixelCache(S& s) { return s.m_vDepthPixelCache; }
  static std::vector<uint32_t>& ColorPixelCache(S& s) { return s.m_vColorPixelCache; }
  static bool& ShaderMode(S& s) { return s.m_bShaderMode; }
  static bool& SimpleMode(S& s) { return s.m_bSimpleMode; }
  static bool& BothSideSameColor(S& s) { return s.m_bBothSideSameColor; }
  static bool& ModelStipple(S& s) { return s.m_bModelStipple; }
  static uint32_t& ModelStippleType(S& s) { return s.m_uModelStippleType; }
  static uint32_t& MainStippleType(S& s) { return s.m_uMainStippleType; }

  // The setters behind the guards.
  static void SetFrontFace(S& s, uint32_t mode) { s.SetFrontFace(mode); }
  // Goes through the cache's own setter, unlike a write through PolygonStippleType(), which only
  // replaces the recorded value.
  static void SetPolygonStippleType(S& s, uint32_t type) { s.SetPolygonStippleType(type); }
  static void EnablePolygonStipple(S& s, bool on) { s.EnablePolygonStipple(on); }
  static void SetDepthMask(S& s, bool on) { s.SetDepthMask(on); }
  static void EnableCullFace(S& s, bool on) { s.EnableCullFace(on); }
  static void EnableCullFaceTransparentProtect(S& s, bool on) { s.EnableCullFaceTransparentProtect(on); }
  static void SetUseBackColor(S& s, bool on) { s.SetUseBackColor(on); }
  static void EnableLight(S& s, bool on) { s.EnableLight(on); }
};

namespace test {

// Takes names with at most four values; a matrix query would write sixteen and overrun v. A
// shorter result leaves the rest zero: GL_LINE_WIDTH fills only v[0].
inline std::array<float, 4> GlFloat4(GLenum name) {
  std::array<float, 4> v{};
  glGetFloatv(name, v.data());
  return v;
}

// GL accepts only GL_FRONT or GL_BACK as face here. GL_FRONT_AND_BACK is an error that leaves the
// four zeros.
inline std::array<float, 4> GlMaterial4(GLenum face, GLenum name) {
  std::array<float, 4> v{};
  glGetMaterialfv(face, name, v.data());
  return v;
}

// For single-valued names only: GL_VIEWPORT would write four integers into v. A name GL rejects
// yields 0.
inline GLint GlInt(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// A cap GL does not know also reads as false, with a GL error recorded.
inline bool GlEnabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// The 32 x 32 polygon stipple GL holds, rows bottom first.
inline std::vector<GLubyte> GlPolygonStipple() {
  // 32 rows of 32 bits are 1024 bits, so 128 bytes.
  std::vector<GLubyte> mask(128);
  // Each row is 4 bytes, so alignment 4 adds no padding; 8 would pad rows to 8 bytes and write
  // past the mask. The setting stays in force afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetPolygonStipple(mask.data());
  return mask;
}

}  // namespace test
}  // namespace ulv
