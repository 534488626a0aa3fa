// The drawer's outline glyphs for three-dimensional text: one display list
// per character byte, built once per drawer in its view's GL context and kept
// in the draw info's glyph cache until ClearPolygonStringCache.
#include <GL/gl.h>

#include "document/draw_object.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/glyph_outline.h"
#include "render/open_gl_draw.h"

namespace ulv {

namespace {

// The outline font: 20 pixels to the em, 10 wide. Outlines come in ems, so
// only the proportions matter.
constexpr int c_iGlyphFontHeight = -20;
constexpr int c_iGlyphFontWidth = 10;
constexpr float c_fGlyphDeviation = 0.005f;
constexpr float c_fGlyphExtrusion = 0.02f;

}  // namespace

bool UlvOpenGLDraw::GetPolygonStringDispList(CDC* dc, const CString& text,
                                             std::vector<std::pair<uint32_t, GLYPHMETRICSFLOAT>>& glyphs) {
  const size_t length = static_cast<size_t>(text.GetLength());
  const char* bytes = text.GetString();
  glyphs.resize(length);
  UlvGlyphCache& cache = m_DrawInfo.m_mapGlyph;
  if (dc == nullptr) {
    for (size_t i = 0; i < length; ++i) {
      const auto it = cache.find(static_cast<unsigned char>(bytes[i]));
      if (it == cache.end()) return false;
      glyphs[i] = it->second;
    }
    return true;
  }

  // Double-byte characters are not combined: every byte is a glyph.
  CFont font;
  font.CreateFont(c_iGlyphFontHeight, c_iGlyphFontWidth, 0, 0, FW_NORMAL, 0, 0, 0, m_OpenGLStatus.GetCharacterSet(),
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                  m_OpenGLStatus.GetFontName());
  CFont* previousFont = dc->SelectObject(&font);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const auto it = cache.find(c);
    if (it != cache.end()) {
      glyphs[i] = it->second;
      continue;
    }
    // Kept whatever the build gives: a glyph that cannot be built is an
    // empty list with zero metrics, and is not tried again.
    const GLuint list = glGenLists(1);
    GLYPHMETRICSFLOAT metrics{};
    wglUseFontOutlinesA(dc->m_hDC, c, 1, list, c_fGlyphDeviation, c_fGlyphExtrusion, WGL_FONT_POLYGONS, &metrics);
    glyphs[i] = cache[c] = {list, metrics};
  }
  dc->SelectObject(previousFont);
  font.DeleteObject();
  return true;
}

bool UlvDrawObject::GetPolygonStringDispList(UlvOpenGLDraw* drawer, CDC* dc, const CString& text,
                                             std::vector<std::pair<uint32_t, GLYPHMETRICSFLOAT>>& glyphs) {
  return drawer != nullptr && drawer->GetPolygonStringDispList(dc, text, glyphs);
}

}  // namespace ulv
