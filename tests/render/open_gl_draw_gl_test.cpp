// The drawer's glyph display lists against a real GL context: they belong
// to the drawer that made them, whatever its copies and snapshots do.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include "document/view.h"
#include "render/open_gl_draw.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLDrawTestPeer;

class OpenGLDrawGlTest : public test::GlFixture {};

// A display list standing in for a glyph of character c.
void AddGlyph(UlvOpenGLDraw& drawer, unsigned char c) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glEndList();
  Peer::DrawInfo(drawer).m_mapGlyph[c] = {list, GLYPHMETRICSFLOAT{0.5f, 0.7f, {0.1f, 0.6f}, 0.55f, 0.0f}};
}

GLuint ListOf(UlvOpenGLDraw& drawer, unsigned char c) { return Peer::DrawInfo(drawer).m_mapGlyph.at(c).first; }

TEST_F(OpenGLDrawGlTest, GlyphListsLiveAsLongAsTheDrawerThatMadeThem) {
  UlvView view(nullptr, false);
  UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
  AddGlyph(drawer, 'A');
  AddGlyph(drawer, 'B');
  const GLuint a = ListOf(drawer, 'A');
  const GLuint b = ListOf(drawer, 'B');

  // A snapshot and a copy die without touching the lists.
  UlvViewInterface* copy = view.SnapShot();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Peer::DrawInfo(*copy->GetOpenGLDraw()).m_mapGlyph.empty());
  { UlvOpenGLDraw plain(drawer); }
  // An undo keeps the live glyphs, then the snapshot dies.
  EXPECT_EQ(view.Undo(copy), 0);
  delete copy;
  EXPECT_EQ(glIsList(a), GL_TRUE);
  EXPECT_EQ(glIsList(b), GL_TRUE);
  EXPECT_EQ(ListOf(drawer, 'A'), a);
  EXPECT_FLOAT_EQ(Peer::DrawInfo(drawer).m_mapGlyph.at('A').second.gmfCellIncX, 0.55f);

  // A drawer's glyphs go with it, or when it clears them.
  UlvOpenGLDraw* other = new UlvOpenGLDraw(&view);
  AddGlyph(*other, 'C');
  const GLuint c = ListOf(*other, 'C');
  delete other;
  EXPECT_EQ(glIsList(c), GL_FALSE);
  drawer.ClearPolygonStringCache();
  EXPECT_TRUE(Peer::DrawInfo(drawer).m_mapGlyph.empty());
  EXPECT_EQ(glIsList(a), GL_FALSE);
  EXPECT_EQ(glIsList(b), GL_FALSE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace ulv
