// The drawer's outline glyph lists against a real GL context: one entry per
// byte, built once per drawer, the device context's font left as it was,
// the lookups without a device context, and the lists' end.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "document/draw_object.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "render/open_gl_draw.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

using Glyphs = std::vector<std::pair<uint32_t, GLYPHMETRICSFLOAT>>;

class PolygonStringGlTest : public test::GlFixture {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
  }
  void TearDown() override {
    m_drawer.ClearPolygonStringCache();  // while the context lives
    GlFixture::TearDown();
  }

  bool Get(CDC* dc, const char* text, Glyphs& out) {
    return UlvDrawObject::GetPolygonStringDispList(&m_drawer, dc, text, out);
  }
  const UlvGlyphCache& Cache() const { return m_drawer.GetDrawInfo().m_mapGlyph; }

  UlvOpenGLDraw m_drawer{nullptr};
  CDC m_dc;
};

TEST_F(PolygonStringGlTest, OneCachedListPerByteAndTheHostFontStays) {
  CFont hostFont;
  ASSERT_TRUE(hostFont.CreateFont(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Courier New"));
  m_dc.SelectObject(&hostFont);

  Glyphs glyphs(7);  // longer than the text: resized
  ASSERT_TRUE(Get(&m_dc, "AIA", glyphs));
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].first, glyphs[2].first);
  EXPECT_NE(glyphs[0].first, glyphs[1].first);
  EXPECT_EQ(Cache().size(), 2u);
  for (const auto& g : glyphs) {
    EXPECT_EQ(glIsList(g.first), GL_TRUE);
    // The state cache's face, 20 high and 10 wide: monospace, half an em.
    EXPECT_FLOAT_EQ(g.second.gmfCellIncX, 0.5f);
  }
  EXPECT_EQ(plat::SelectedFont(m_dc.m_hDC), hostFont.GetSafeHandle());

  // A large capital I fills its column: the list is the glyph at the origin,
  // an em of 200 pixels.
  const GLYPHMETRICSFLOAT& i = glyphs[1].second;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  glTranslatef(20, 30, 0);
  glScalef(200, 200, 200);
  glCallList(glyphs[1].first);
  const int middle = static_cast<int>(20 + (i.gmfptGlyphOrigin.x + i.gmfBlackBoxX / 2) * 200);
  const int top = static_cast<int>(30 + i.gmfBlackBoxY * 200);
  for (int y = 32; y < top - 2; y += 4) EXPECT_GT(test::ReadPixel(middle, y) >> 24, 128u) << y;
  EXPECT_LT(test::ReadPixel(middle, top + 3) >> 24, 128u);

  // Known glyphs come back without building (the same lists); a byte above
  // 127 is a glyph of its own.
  Glyphs again;
  ASSERT_TRUE(Get(&m_dc, "IA\xC9", again));
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0].first, glyphs[1].first);
  EXPECT_EQ(again[1].first, glyphs[0].first);
  EXPECT_GT(again[2].second.gmfCellIncX, 0.0f);
  EXPECT_EQ(Cache().size(), 3u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  m_dc.SelectObject(nullptr);
}

TEST_F(PolygonStringGlTest, WithoutADeviceContextOnlyCachedGlyphsAnswer) {
  Glyphs built;
  ASSERT_TRUE(Get(&m_dc, "AB", built));
  Glyphs glyphs;
  EXPECT_TRUE(Get(nullptr, "BAB", glyphs));
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].first, built[1].first);

  // The first uncached byte fails; the entries before it are filled.
  Glyphs partial;
  EXPECT_FALSE(Get(nullptr, "ABQA", partial));
  ASSERT_EQ(partial.size(), 4u);
  EXPECT_EQ(partial[0].first, built[0].first);
  EXPECT_EQ(partial[1].first, built[1].first);
  EXPECT_FLOAT_EQ(partial[1].second.gmfCellIncX, built[1].second.gmfCellIncX);
  EXPECT_EQ(Cache().size(), 2u);  // nothing built
  Glyphs none;
  EXPECT_TRUE(Get(nullptr, "", none));
  EXPECT_TRUE(none.empty());

  // Cleared, the lists are gone and nothing answers.
  m_drawer.ClearPolygonStringCache();
  EXPECT_EQ(glIsList(built[0].first), GL_FALSE);
  EXPECT_EQ(glIsList(built[1].first), GL_FALSE);
  EXPECT_FALSE(Get(nullptr, "A", glyphs));
}

TEST_F(PolygonStringGlTest, AGlyphThatCannotBeBuiltIsKeptEmpty) {
  // In the Japanese font's code page 932, 0x82 is a lead byte: no character
  // on its own.
  m_drawer.GetOpenGLStatus().SetDefaultFont(UlvOpenGLStatus::eFontLangJapanese);
  Glyphs glyphs;
  ASSERT_TRUE(Get(&m_dc, "A\x82", glyphs));
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_GT(glyphs[0].second.gmfCellIncX, 0.0f);
  EXPECT_NE(glyphs[1].first, 0u);
  EXPECT_EQ(glyphs[1].second.gmfCellIncX, 0.0f);
  EXPECT_EQ(glyphs[1].second.gmfBlackBoxX, 0.0f);
  // Kept, so it is not tried again.
  Glyphs cached;
  EXPECT_TRUE(Get(nullptr, "\x82", cached));
  EXPECT_EQ(cached[0].first, glyphs[1].first);
}

}  // namespace
}  // namespace ulv
