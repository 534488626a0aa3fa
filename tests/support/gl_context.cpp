/*
 * Sets up an off-screen OpenGL context through EGL and reads pixels back from it. Create works
 * from display to API, configuration, context and pbuffer, then makes them current; a failing step
 * leaves its text in m_error. Failures up to initialisation give NoDisplay, later ones Failed, and
 * whatever was made by then stays in the members until Destroy. The read functions use the context
 * current on the calling thread, so they need a successful Create first.
 */
#include "tests/support/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ulv::test {

namespace {

// Matches whole names in a space-separated list. Looking for "EGL_KHR_image" in
// "EGL_KHR_image_base EGL_KHR_image" rejects the first hit, which "_" follows, and accepts the
// second. The name must not be empty, or the search would never advance.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

// eglGetError also resets the error, so this must run before any other EGL call. If no
// configuration matches, the call itself succeeded and the text shows 0x3000, EGL_SUCCESS.
std::string EglError(const char* step) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04X)", step, static_cast<unsigned>(eglGetError()));
  return buf;
}

}  // namespace

GlContext::~GlContext() { Destroy(); }

GlContext::Result GlContext::Create(int width, int height) {
  Destroy();
  // The last argument 0 keeps a value already set in the environment. This has to precede
  // initialisation, when the driver is chosen.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // A non-null function pointer does not prove support, so the extension list is checked too.
  if (!getPlatformDisplay || !HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    m_error = "no surfaceless EGL platform";
    return Result::NoDisplay;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    m_error = EglError("eglGetPlatformDisplayEXT");
    return Result::NoDisplay;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    m_error = EglError("eglInitialize");
    return Result::NoDisplay;
  }
  // Set only once initialised: Destroy does nothing while this is null.
  m_display = display;

  // EGL starts each thread with OpenGL ES bound, so desktop OpenGL must be selected before the
  // context is created.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    m_error = EglError("eglBindAPI(EGL_OPENGL_API)");
    return Result::Failed;
  }
  // The sizes are minimums, so the chosen configuration may have more bits.
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    m_error = EglError("eglChooseConfig (RGBA8, depth 24, stencil 8, pbuffer)");
    return Result::Failed;
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                   EGL_NONE};
  m_context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (m_context == EGL_NO_CONTEXT) {
    m_context = nullptr;
    m_error = EglError("eglCreateContext (compatibility profile)");
    return Result::Failed;
  }
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  m_surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
  if (m_surface == EGL_NO_SURFACE) {
    m_surface = nullptr;
    m_error = EglError("eglCreatePbufferSurface");
    return Result::Failed;
  }
  if (!eglMakeCurrent(display, m_surface, m_surface, m_context)) {
    m_error = EglError("eglMakeCurrent");
    return Result::Failed;
  }
  m_width = width;
  m_height = height;
  glViewport(0, 0, width, height);
  return Result::Ok;
}

// The context is released from the thread first, because EGL puts off destroying objects that are
// still current. A second call returns at once.
void GlContext::Destroy() {
  if (!m_display) return;
  eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (m_surface) eglDestroySurface(m_display, m_surface);
  if (m_context) eglDestroyContext(m_display, m_context);
  // The display stays initialised for the rest of the process: terminating it
  // unloads the driver, and the leak checker could then no longer tell the
  // driver's process-lifetime allocations from ours.
  eglReleaseThread();
  m_display = m_context = m_surface = nullptr;
  m_width = m_height = 0;
}

// Rows run from the bottom up. A width or height of zero or less gives an empty result without
// touching GL. Alignment 1 rules out row padding: at width 3 a row is 12 bytes, which an alignment
// of 8 would stretch to 16.
std::vector<uint8_t> ReadPixelsRgba(int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) *
                              4u);
  if (pixels.empty()) return pixels;
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

uint32_t ReadPixel(int x, int y) {
  std::vector<uint8_t> p = ReadPixelsRgba(x, y, 1, 1);
  return PackRgba(p[0], p[1], p[2], p[3]);
}

}  // namespace ulv::test
