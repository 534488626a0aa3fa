#include "platform/glyph_outline.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/font.h"
#include "platform/gdi.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

constexpr const char* kJapaneseGothic = "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";  // in UTF-8

// A sentinel the calls must not overwrite when they fail up front.
constexpr GLYPHMETRICSFLOAT kUntouched = {7, 7, {7, 7}, 7, 7};

bool Same(const GLYPHMETRICSFLOAT& a, const GLYPHMETRICSFLOAT& b) {
  return a.gmfBlackBoxX == b.gmfBlackBoxX && a.gmfBlackBoxY == b.gmfBlackBoxY &&
         a.gmfptGlyphOrigin.x == b.gmfptGlyphOrigin.x && a.gmfptGlyphOrigin.y == b.gmfptGlyphOrigin.y &&
         a.gmfCellIncX == b.gmfCellIncX && a.gmfCellIncY == b.gmfCellIncY;
}

// A memory device context with the glyph font of the three-dimensional
// names (height -20, width 10) selected.
class GlyphFont {
 public:
  explicit GlyphFont(BYTE charSet = ANSI_CHARSET, const char* face = "Courier New", int width = 10) {
    m_dc.CreateCompatibleDC(nullptr);
    m_font.CreateFont(-20, width, 0, 0, FW_NORMAL, 0, 0, 0, charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH, face);
    m_dc.SelectObject(&m_font);
  }
  ~GlyphFont() { m_dc.SelectObject(nullptr); }

  HDC dc() const { return m_dc.m_hDC; }
  HFONT font() const { return m_font.GetSafeHandle(); }

 private:
  CDC m_dc;
  CFont m_font;
};

TEST(GlyphOutlineNoContextTest, FailsWithNothingWritten) {
  GlyphFont f;
  ASSERT_NE(f.font(), nullptr);
  GLYPHMETRICSFLOAT m = kUntouched;
  EXPECT_FALSE(wglUseFontOutlinesA(f.dc(), 'A', 1, 1, 0.005f, 0.02f, WGL_FONT_POLYGONS, &m));
  EXPECT_TRUE(Same(m, kUntouched));
}

class GlyphOutlineTest : public test::GlFixture {
 protected:
  // One list for code, returned (0 when the call failed).
  GLuint Build(const GlyphFont& f, DWORD code, GLYPHMETRICSFLOAT* m, float deviation = 0.005f,
               float extrusion = 0.02f) {
    const GLuint list = glGenLists(1);
    m_lists.push_back(list);
    return wglUseFontOutlinesA(f.dc(), code, 1, list, deviation, extrusion, WGL_FONT_POLYGONS, m) ? list : 0;
  }
  void TearDown() override {
    for (GLuint list : m_lists) glDeleteLists(list, 1);
    GlFixture::TearDown();
  }

  // Window pixels, x right and y up, a deep z range.
  static void PixelProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  static void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The list drawn white on black, its origin at window pixel (x, y), an em
  // scale pixels tall.
  static void Draw(GLuint list, float x, float y, float scale) {
    PixelProjection();
    Clear();
    glColor3f(1, 1, 1);
    glTranslatef(x, y, 0);
    glScalef(scale, scale, scale);
    glCallList(list);
  }
  static bool Lit(int x, int y) { return (test::ReadPixel(x, y) >> 24) > 128; }
  static int CountLit() {
    const std::vector<uint8_t> p = test::ReadPixelsRgba(0, 0, kWidth, kHeight);
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4) n += p[i] > 128;
    return n;
  }

  std::vector<GLuint> m_lists;
};

TEST_F(GlyphOutlineTest, BadArgumentsFailWithNothingWritten) {
  GlyphFont f;
  CDC noFont;
  ASSERT_TRUE(noFont.CreateCompatibleDC(nullptr));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    HDC dc;
    DWORD listBase;
    float deviation, extrusion;
    int format;
  } cases[] = {
      {noFont.m_hDC, 1, 0.005f, 0.02f, WGL_FONT_POLYGONS}, {nullptr, 1, 0.005f, 0.02f, WGL_FONT_POLYGONS},
      {f.dc(), 0, 0.005f, 0.02f, WGL_FONT_POLYGONS},       {f.dc(), 1, 0.005f, 0.02f, WGL_FONT_LINES},
      {f.dc(), 1, -1, 0.02f, WGL_FONT_POLYGONS},           {f.dc(), 1, nan, 0.02f, WGL_FONT_POLYGONS},
      {f.dc(), 1, 0.005f, -1, WGL_FONT_POLYGONS},          {f.dc(), 1, 0.005f, nan, WGL_FONT_POLYGONS},
  };
  for (const Case& c : cases) {
    GLYPHMETRICSFLOAT m = kUntouched;
    EXPECT_FALSE(wglUseFontOutlinesA(c.dc, 'A', 1, c.listBase, c.deviation, c.extrusion, c.format, &m));
    EXPECT_TRUE(Same(m, kUntouched));
  }
}

TEST_F(GlyphOutlineTest, MetricsAreInEmsAndTheListEndsWithTheAdvance) {
  GlyphFont f;
  GLYPHMETRICSFLOAT m{};
  const GLuint list = Build(f, 'I', &m);
  ASSERT_NE(list, 0u);
  // Monospace at width 10 over height 20: half an em per character.
  EXPECT_FLOAT_EQ(m.gmfCellIncX, 0.5f);
  EXPECT_EQ(m.gmfCellIncY, 0.0f);
  // A capital stands on the baseline: its box's top is its height. DejaVu
  // Sans Mono's capitals are 1493 of 2048 units tall.
  EXPECT_FLOAT_EQ(m.gmfptGlyphOrigin.y, m.gmfBlackBoxY);
  EXPECT_NEAR(m.gmfBlackBoxY, 1493.0 / 2048, 1e-6);
  EXPECT_GT(m.gmfptGlyphOrigin.x, 0);
  EXPECT_LT(m.gmfptGlyphOrigin.x + m.gmfBlackBoxX, m.gmfCellIncX);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glCallList(list);
  glCallList(list);
  GLfloat matrix[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
  EXPECT_FLOAT_EQ(matrix[12], 2 * m.gmfCellIncX);
  EXPECT_EQ(matrix[13], 0.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlyphOutlineTest, LargeCapitalIFillsItsColumn) {
  GlyphFont f;
  GLYPHMETRICSFLOAT m{};
  const GLuint list = Build(f, 'I', &m);
  ASSERT_NE(list, 0u);
  constexpr float kScale = 200, kX = 20, kY = 30;  // pixels per em; the glyph's origin
  Draw(list, kX, kY, kScale);
  const int middle = static_cast<int>(kX + (m.gmfptGlyphOrigin.x + m.gmfBlackBoxX / 2) * kScale);
  const int top = static_cast<int>(kY + m.gmfBlackBoxY * kScale);
  for (int y = static_cast<int>(kY) + 1; y < top - 1; ++y) EXPECT_TRUE(Lit(middle, y)) << y;
  EXPECT_FALSE(Lit(middle, static_cast<int>(kY) - 2));
  EXPECT_FALSE(Lit(middle, top + 2));
  const int left = static_cast<int>(kX + m.gmfptGlyphOrigin.x * kScale);
  const int right = static_cast<int>(kX + (m.gmfptGlyphOrigin.x + m.gmfBlackBoxX) * kScale);
  for (int y = static_cast<int>(kY); y < top; y += 8) {
    EXPECT_FALSE(Lit(left - 2, y)) << y;
    EXPECT_FALSE(Lit(right + 2, y)) << y;
  }
}

TEST_F(GlyphOutlineTest, CountersStayOpen) {
  GlyphFont f;
  for (char c : {'O', 'B', '8'}) {
    GLYPHMETRICSFLOAT m{};
    const GLuint list = Build(f, static_cast<unsigned char>(c), &m);
    ASSERT_NE(list, 0u);
    Draw(list, 20, 30, 200);
    // Up the middle: filled, open, filled ... across each stroke and counter.
    const int x = static_cast<int>(20 + (m.gmfptGlyphOrigin.x + m.gmfBlackBoxX / 2) * 200);
    int runs = 0;
    bool previous = false;
    for (int y = 0; y < kHeight; ++y) {
      const bool lit = Lit(x, y);
      runs += lit && !previous;
      previous = lit;
    }
    EXPECT_EQ(runs, c == 'O' ? 2 : 3) << c;
  }
}

// Every face is counter-clockwise and its normal points out: with back faces
// culled and a light from the viewer, the glyph is bright from the front, the
// back and both sides.
TEST_F(GlyphOutlineTest, FacesAndNormalsPointOutward) {
  GlyphFont f;
  GLYPHMETRICSFLOAT m{};
  const GLuint list = Build(f, 'I', &m, 0.005f, 0.5f);  // deep, so the walls show from the side
  ASSERT_NE(list, 0u);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);  // the em scale shrinks the normals
  const GLfloat black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, towardViewer[4] = {0, 0, 1, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  for (float turn : {0.0f, 180.0f, 90.0f, -90.0f}) {
    PixelProjection();
    glLightfv(GL_LIGHT0, GL_POSITION, towardViewer);
    Clear();
    glTranslatef(128, 40, 0);
    glRotatef(turn, 0, 1, 0);
    glScalef(200, 200, 200);
    glTranslatef(-(m.gmfptGlyphOrigin.x + m.gmfBlackBoxX / 2), 0, 0.25f);  // turn about the glyph's middle
    glCallList(list);
    EXPECT_GT(CountLit(), 1000) << "turned " << turn;
  }
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

// Rendered against FreeType's own rasteriser of the same outline: curves
// follow the outline within the deviation.
TEST_F(GlyphOutlineTest, CurvesAreFlattenedToTheDeviation) {
  GlyphFont f(ANSI_CHARSET, "Courier New", 0);  // the face's own proportions
  constexpr int kEm = 200, kX = 40, kY = 40;
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, plat::GetFontMetrics(f.font())->file.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, kEm, kEm);
  ASSERT_EQ(FT_Load_Char(face, 'O', FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
  const FT_Bitmap& b = face->glyph->bitmap;
  auto reference = [&](int x, int y) {
    const int col = x - kX - face->glyph->bitmap_left, row = kY + face->glyph->bitmap_top - 1 - y;
    return col >= 0 && row >= 0 && col < static_cast<int>(b.width) && row < static_cast<int>(b.rows) &&
           b.buffer[row * b.pitch + col] >= 128;
  };
  auto mismatches = [&](float deviation) {
    GLYPHMETRICSFLOAT m{};
    const GLuint list = Build(f, 'O', &m, deviation);
    Draw(list, kX, kY, kEm);
    const std::vector<uint8_t> p = test::ReadPixelsRgba(0, 0, kWidth, kHeight);
    int n = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) n += (p[(static_cast<size_t>(y) * kWidth + x) * 4] > 128) != reference(x, y);
    }
    return n;
  };
  const int fine = mismatches(0.002f), coarse = mismatches(0.05f);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  // Fine: only some of the pixels the edges cross differ (the two contours
  // run about 800 pixels).
  EXPECT_LT(fine, 300);
  EXPECT_GT(coarse, 3 * fine);
}

// The face's own box of a character, for telling which glyph a list holds.
std::pair<long, long> BoxOf(HFONT font, char32_t c) {
  FT_Face face = plat::FontFace(font);
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE) != 0) return {-1, -1};
  FT_BBox box;
  FT_Outline_Get_BBox(&face->glyph->outline, &box);
  return {box.xMax - box.xMin, box.yMax - box.yMin};
}

TEST_F(GlyphOutlineTest, BytesAreReadInTheCodePageOfTheCharacterSet) {
  struct Case {
    BYTE charSet;
    const char* face;
    DWORD byte;
    char32_t character;
  } cases[] = {
      {ANSI_CHARSET, "Courier New", 0x80, U'\u20AC'},        // 1252: the euro sign
      {ANSI_CHARSET, "Courier New", 0xE9, U'\u00E9'},        // e acute
      {SHIFTJIS_CHARSET, kJapaneseGothic, 0xB1, U'\uFF71'},  // 932: half-width katakana a
      {SHIFTJIS_CHARSET, kJapaneseGothic, 0x5C, U'\\'},
  };
  for (const Case& c : cases) {
    GlyphFont f(c.charSet, c.face);
    ASSERT_TRUE(plat::FontHasGlyph(f.font(), c.character)) << plat::GetFontMetrics(f.font())->family;
    GLYPHMETRICSFLOAT m{};
    ASSERT_NE(Build(f, c.byte, &m), 0u);
    const auto [w, h] = BoxOf(f.font(), c.character);
    const plat::FontMetrics& fm = *plat::GetFontMetrics(f.font());
    EXPECT_NEAR(m.gmfBlackBoxX, w * fm.aspect / fm.unitsPerEm, 1e-6) << c.byte;
    EXPECT_NEAR(m.gmfBlackBoxY, static_cast<double>(h) / fm.unitsPerEm, 1e-6) << c.byte;
    // Not the .notdef box.
    EXPECT_NE(std::pair(w, h), BoxOf(f.font(), U'\uFFFF')) << c.byte;
  }
}

TEST_F(GlyphOutlineTest, AGlyphThatCannotBeBuiltIsEmptyAndTheOthersAreBuilt) {
  GlyphFont f(SHIFTJIS_CHARSET, kJapaneseGothic);
  // 0xDF is a half-width katakana, 0xE0 a lead byte of 932 (no character
  // alone), 0x100 no byte.
  const GLuint base = glGenLists(3);
  GLYPHMETRICSFLOAT m[3] = {kUntouched, kUntouched, kUntouched};
  EXPECT_FALSE(wglUseFontOutlinesA(f.dc(), 0xDF, 3, base, 0.005f, 0.02f, WGL_FONT_POLYGONS, m));
  EXPECT_GT(m[0].gmfCellIncX, 0);
  EXPECT_TRUE(Same(m[1], GLYPHMETRICSFLOAT{}));
  EXPECT_TRUE(Same(m[2], GLYPHMETRICSFLOAT{}));
  for (GLuint i = 0; i < 3; ++i) EXPECT_TRUE(glIsList(base + i)) << i;
  // The empty lists neither draw nor advance.
  PixelProjection();
  Clear();
  glScalef(200, 200, 200);
  glCallList(base + 1);
  glCallList(base + 2);
  GLfloat matrix[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
  EXPECT_EQ(matrix[12], 0.0f);
  EXPECT_EQ(CountLit(), 0);
  glDeleteLists(base, 3);
}

}  // namespace
}  // namespace ulv
