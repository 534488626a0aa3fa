// The drawer's process-wide view of the graphics hardware: the GL version
// and profile of the first context, the high- and middle-level flags the drawing mode and
// the hardware decide, and the occlusion-query entry points.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "document/settings.h"
#include "platform/gl_entry_points.h"
#include "render/open_gl_draw.h"

namespace ulv {

namespace {

// Drawing modes of the data-space status.
constexpr int32_t kDrawingModeHigh = 1;
constexpr int32_t kDrawingModeLow = 2;
constexpr int32_t kDrawingModeMiddle = 3;

// Version thresholds, compared as floats except where noted.
constexpr float kMiddleSpecVersion = 2.95f;
// Sits between 1.9 and 2.0, so a parsed version never lands on the threshold itself.
constexpr double kLowMiddleSpecVersion = 1.95;  // compared as a double
constexpr float kHighSpecVersion = 3.95f;
constexpr float kProfileVersion = 3.05f;
constexpr float kAnySamplesVersion = 3.25f;

constexpr GLenum kSamplesPassed = 0x8914;
constexpr GLenum kAnySamplesPassed = 0x8C2F;

const char* GlString(GLenum name) { return reinterpret_cast<const char*>(plat::GetGlString(name)); }

// The leading decimal number of text, as the C library's atof reads it but
// with '.' as the decimal point whatever the locale; 0 when there is none.
float LeadingNumber(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  if (*text == '+') ++text;
  double value = 0.0;
  // from_chars ignores the locale and stops at the first character that no longer fits, so "4.6.0
  // ..." gives 4.6, and text that starts with a letter gives 0 through the error branch.
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
  (void)end;
  // The finite check is needed because from_chars accepts "inf" and "nan" without an error.
  if (error != std::errc() || !std::isfinite(value)) return 0.0f;
  return static_cast<float>(value);
}

// The renderer is named after a workstation or gaming card (any case).
bool NamesFastHardware(const char* renderer) {
  std::string lower(renderer);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("quadro") != std::string::npos || lower.find("geforce") != std::string::npos;
}

// A null address stays null through the cast; InitQueryFunc relies on this to detect absent entry
// points.
template <class Proc>
Proc Fetch(const char* name) {
  return reinterpret_cast<Proc>(plat::GetGlProcAddress(name));
}

}  // namespace

// Negative means not read yet; GetGLVersion replaces it on its first call.
constinit float UlvOpenGLDraw::s_fGLVersion = -1.0f;
constinit bool UlvOpenGLDraw::s_bCompatibleProfPending = true;
constinit bool UlvOpenGLDraw::s_bCompatibleProf = false;
// Both flags hold true until UpdateDrawSpec first runs.
constinit bool UlvOpenGLDraw::s_bHighSpecDraw = true;
constinit bool UlvOpenGLDraw::s_bMiddleSpecDraw = true;
constinit bool UlvOpenGLDraw::s_bQueryFuncFetched = false;
constinit bool UlvOpenGLDraw::s_bQueryReady = false;
constinit GLenum UlvOpenGLDraw::s_uQueryTarget = kSamplesPassed;
constinit PFNGLGENQUERIESPROC UlvOpenGLDraw::s_pfnGenQueries = nullptr;
constinit PFNGLBEGINQUERYPROC UlvOpenGLDraw::s_pfnBeginQuery = nullptr;
constinit PFNGLENDQUERYPROC UlvOpenGLDraw::s_pfnEndQuery = nullptr;
constinit PFNGLGETQUERYOBJECTIVPROC UlvOpenGLDraw::s_pfnGetQueryObjectiv = nullptr;
constinit PFNGLDELETEQUERIESPROC UlvOpenGLDraw::s_pfnDeleteQueries = nullptr;
constinit PFNGLBEGINCONDITIONALRENDERPROC UlvOpenGLDraw::s_pfnBeginConditionalRender = nullptr;
constinit PFNGLENDCONDITIONALRENDERPROC UlvOpenGLDraw::s_pfnEndConditionalRender = nullptr;

CString UlvOpenGLDraw::GetGLVersionString() {
  static CString s_csVersion;
  if (s_csVersion.IsEmpty()) {
    // A null string leaves the cache empty, so the next call asks again.
    if (const char* version = GlString(GL_VERSION)) s_csVersion = version;
  }
  return s_csVersion;
}

// The first parsed result is kept, and 0 from an empty string counts as a result. A context must
// therefore be current before the first call, direct or through the methods below.
float UlvOpenGLDraw::GetGLVersion() {
  if (s_fGLVersion >= 0.0f) return s_fGLVersion;
  s_fGLVersion = LeadingNumber(GetGLVersionString().GetString());
  return s_fGLVersion;
}

bool UlvOpenGLDraw::IsCompatibleProf() {
  if (!s_bCompatibleProfPending) return s_bCompatibleProf;
  // Versions up to 3.0 count as compatible without a look at the extensions; from 3.1 on the
  // extension string decides.
  if (GetGLVersion() < kProfileVersion) {
    s_bCompatibleProf = true;
  } else {
    // Core contexts give no extension string here.
    const char* extensions = GlString(GL_EXTENSIONS);
    s_bCompatibleProf = extensions != nullptr && std::strstr(extensions, "GL_ARB_compatibility") != nullptr;
  }
  s_bCompatibleProfPending = false;
  return s_bCompatibleProf;
}

// Explicit modes set both flags without asking the hardware; any other value takes the automatic
// path. High is never set without middle.
void UlvOpenGLDraw::UpdateDrawSpec() {
  const int32_t mode = UlvGetDrawingMode();
  if (mode == kDrawingModeHigh) {
    s_bHighSpecDraw = true;
    s_bMiddleSpecDraw = true;
    return;
  }
  s_bHighSpecDraw = false;
  if (mode == kDrawingModeLow) {
    s_bMiddleSpecDraw = false;
    return;
  }
  if (mode == kDrawingModeMiddle) {
    s_bMiddleSpecDraw = true;
    return;
  }
  // Automatic.
  s_bMiddleSpecDraw = false;
  const float version = GetGLVersion();
  if (version >= kMiddleSpecVersion) {
    s_bMiddleSpecDraw = true;
    if (const char* renderer = GlString(GL_RENDERER)) {
      // The name alone is enough. Otherwise it takes version 4.0 or later and a compatibility
      // profile: an unnamed card at 3.3 stays at middle, and the profile is not even queried. A
      // null renderer leaves high at false.
      s_bHighSpecDraw = NamesFastHardware(renderer) || (version >= kHighSpecVersion && IsCompatibleProf());
    }
  } else {
    // 2.0 and 2.1 still get the middle level, 1.5 does not.
    s_bMiddleSpecDraw = static_cast<double>(version) > kLowMiddleSpecVersion;
  }
}

void UlvOpenGLDraw::InitQueryFunc() {
  if (s_bQueryFuncFetched) return;
  const float version = GetGLVersion();
  // Set before the lookups, so they run once per process even when some of them fail.
  s_bQueryFuncFetched = true;
  // 3.3 and later count any passing sample; 3.2 and earlier keep the sample-count target.
  if (version > kAnySamplesVersion) s_uQueryTarget = kAnySamplesPassed;
  s_pfnGenQueries = Fetch<PFNGLGENQUERIESPROC>("glGenQueries");
  s_pfnBeginQuery = Fetch<PFNGLBEGINQUERYPROC>("glBeginQuery");
  s_pfnEndQuery = Fetch<PFNGLENDQUERYPROC>("glEndQuery");
  s_pfnGetQueryObjectiv = Fetch<PFNGLGETQUERYOBJECTIVPROC>("glGetQueryObjectiv");
  s_pfnDeleteQueries = Fetch<PFNGLDELETEQUERIESPROC>("glDeleteQueries");
  s_pfnBeginConditionalRender = Fetch<PFNGLBEGINCONDITIONALRENDERPROC>("glBeginConditionalRender");
  s_pfnEndConditionalRender = Fetch<PFNGLENDCONDITIONALRENDERPROC>("glEndConditionalRender");
  // The two conditional-render pointers are left out of this test: they may be null while queries
  // are ready, so check them separately before use.
  if (s_pfnGenQueries != nullptr && s_pfnBeginQuery != nullptr && s_pfnEndQuery != nullptr &&
      s_pfnGetQueryObjectiv != nullptr && s_pfnDeleteQueries != nullptr) {
    s_bQueryReady = true;
  }
}

}  // namespace ulv
