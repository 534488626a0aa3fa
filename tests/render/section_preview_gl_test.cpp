// The section preview drawn into a 1000 x 600 view at one world unit per
// pixel and read back.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

#include "platform/gdi.h"
#include "platform/glyph_outline.h"
#include "render/open_gl_draw.h"
#include "tests/render/overlay_gl_fixture.h"

namespace ulv {
namespace {

class SectionPreviewTest : public test::OverlayGlTest {
 protected:
  void AddPlane(const ECoord3& point, const EVector3& normal, bool enabled = true) {
    st_SectionInfo section;
    section.m_bEnable = enabled;
    section.m_Point = point;
    section.m_Normal = normal;
    Info().m_vSectionPreview.push_back(section);
  }
  // The preview at one unit per pixel, the square scale one pixel too.
  void Draw() { Peer::DrawSectionPreview(Drawer(), 1.0f, 1.0f); }
  // The extent [first, last] of the pixels of a row (or column) that differ
  // from the background.
  static std::pair<int, int> Extent(bool row, int at, int length, bool (*is)(uint32_t)) {
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i) {
      const uint32_t p = row ? test::ReadPixel(i, at) : test::ReadPixel(at, i);
      if (!is(p)) continue;
      if (first < 0) first = i;
      last = i;
    }
    return {first, last};
  }
  static bool NotBackground(uint32_t p) { return !Near(p, 51, 102, 153); }
  static bool White(uint32_t p) { return Near(p, 255, 255, 255); }
};

// Half the smaller side of the viewport: 300 pixels, centred on the point.
// The edges lie on pixel boundaries 350 and 650 (150 and 450), and the
// outline, 4 pixels wide, covers 2 pixels on either side of them.
TEST_F(SectionPreviewTest, SquareFacingTheViewerIsHalfTheSmallerSide) {
  AddPlane(ECoord3(0, 0, 0), EVector3(0, 0, 1));
  Draw();
  EXPECT_EQ(Extent(true, 400, kWidth, &NotBackground), std::make_pair(348, 651));
  EXPECT_EQ(Extent(false, 400, kHeight, &NotBackground), std::make_pair(148, 451));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The normal's length does not matter: (0, 0, 5) draws what (0, 0, 1) draws.
TEST_F(SectionPreviewTest, NormalLengthDoesNotChangeThePicture) {
  AddPlane(ECoord3(10, -20, 0), EVector3(0, 0, 1));
  Draw();
  const std::vector<uint8_t> unit = Frame();
  Clear(0.2f, 0.4f, 0.6f);
  Info().m_vSectionPreview[0].m_Normal = EVector3(0, 0, 5);
  Draw();
  EXPECT_TRUE(Frame() == unit);
}

// Seen from the side (the plane's normal across the view) the square is an
// edge and the normal line runs 120 pixels across the point.
TEST_F(SectionPreviewTest, NormalLineSeenFromTheSideIs120Pixels) {
  AddPlane(ECoord3(0, 0, 0), EVector3(1, 0, 0));
  Draw();
  // The outline (drawn after the line) covers the line's middle.
  EXPECT_EQ(Extent(true, 300, kWidth, &White), std::make_pair(440, 559));
  EXPECT_EQ(Extent(false, 500, kHeight, &NotBackground), std::make_pair(150, 449));
}

// Where the square is visible: the solid pass alone (0.3 of (1, 0.5, 0.5)
// over the background), or, on the faint pass's stipple, over that pass's
// 0.1 of (1, 0.3, 0.5); behind a nearer occluder only the faint pass shows,
// on every other pixel.
TEST_F(SectionPreviewTest, SolidPassBlendsAndFaintPassShowsThroughOccluders) {
  AddPlane(ECoord3(0, 0, 0), EVector3(0, 0, 1));
  auto blend = [](double src, double alpha, double dst) { return src * alpha + dst * (1.0 - alpha); };
  const double bg[3] = {0.2, 0.4, 0.6};
  const double faint[3] = {blend(1.0, 0.1, bg[0]), blend(0.3, 0.1, bg[1]), blend(0.5, 0.1, bg[2])};
  auto byte = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
  auto solidOver = [&](const double* dst, uint32_t p) {
    return Near(p, byte(blend(1.0, 0.3, dst[0])), byte(blend(0.5, 0.3, dst[1])), byte(blend(0.5, 0.3, dst[2])),
                2);
  };
  // Inside the square, away from the outline, the normal line's point and the
  // occluder's edge.
  DrawQuad(-20, -20, 20, 20, 50.0, 0.0f, 1.0f, 0.0f);
  Draw();
  int solidOnly = 0, both = 0, occluderOnly = 0, faintOverOccluder = 0;
  for (int y = 400; y < 404; ++y) {
    for (int x = 600; x < 604; ++x) {
      const uint32_t p = test::ReadPixel(x, y);
      solidOnly += solidOver(bg, p);
      both += solidOver(faint, p);
    }
  }
  const double green[3] = {0.0, 1.0, 0.0};
  for (int y = 300; y < 304; ++y) {
    for (int x = 510; x < 514; ++x) {
      const uint32_t p = test::ReadPixel(x, y);
      occluderOnly += Near(p, 0, 255, 0);
      faintOverOccluder += Near(p, byte(blend(1.0, 0.1, green[0])), byte(blend(0.3, 0.1, green[1])),
                                byte(blend(0.5, 0.1, green[2])));
    }
  }
  EXPECT_EQ(solidOnly, 8);
  EXPECT_EQ(both, 8);
  EXPECT_EQ(occluderOnly, 8);
  EXPECT_EQ(faintOverOccluder, 8);
  // The stipple is a checkerboard: neighbours differ.
  EXPECT_NE(test::ReadPixel(510, 300), test::ReadPixel(511, 300));
  EXPECT_NE(test::ReadPixel(510, 300), test::ReadPixel(510, 301));
}

// A disabled record draws nothing.
TEST_F(SectionPreviewTest, DisabledRecordDrawsNothing) {
  const std::vector<uint8_t> empty = Frame();
  AddPlane(ECoord3(0, 0, 0), EVector3(0, 0, 1), false);
  Draw();
  EXPECT_TRUE(Frame() == empty);
}

// The section planes are off while the previews draw (a plane cutting the
// right half away does not cut the square) and on again afterwards; the
// colour and lighting come back too.
TEST_F(SectionPreviewTest, SectionPlanesAreOffDuringThePreviewAndOnAfter) {
  st_SectionInfo cut;
  cut.m_bEnable = true;
  cut.m_Normal = EVector3(1, 0, 0);
  Status().SetClipPlane(0, cut);
  Status().EnableClipPlane(true);
  Status().SetColor(0.25f, 0.5f, 0.75f, 1.0f, false);
  AddPlane(ECoord3(0, 0, 0), EVector3(0, 0, 1));
  Draw();
  EXPECT_EQ(Extent(true, 400, kWidth, &NotBackground), std::make_pair(348, 651));
  EXPECT_EQ(glIsEnabled(GL_CLIP_PLANE0), GL_TRUE);
  EXPECT_TRUE(Status().IsEnableClipPlane());
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_TRUE);
  float rgba[4];
  glGetFloatv(GL_CURRENT_COLOR, rgba);
  EXPECT_FLOAT_EQ(rgba[2], 0.75f);
  EXPECT_EQ(glIsEnabled(GL_POLYGON_STIPPLE), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_LINE_STIPPLE), GL_FALSE);
}

// The name's glyphs: 'A' fills the lower half of its cell (its metrics claim
// the whole cell, one em high and wide), 'B' draws nothing; each moves on by
// one em. So "AB", centred on its point, fills the quarter below and left of
// it, one scale wide and half a scale high, whenever it reads left to right
// and upright.
class SectionNameTest : public SectionPreviewTest {
 protected:
  void SetUp() override {
    SectionPreviewTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
    for (unsigned char c : {'A', 'B'}) {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      if (c == 'A') {
        glBegin(GL_QUADS);
        glVertex2d(0, 0);
        glVertex2d(1, 0);
        glVertex2d(1, 0.5);
        glVertex2d(0, 0.5);
        glEnd();
      }
      glTranslated(1, 0, 0);
      glEndList();
      Info().m_mapGlyph[c] = {list, GLYPHMETRICSFLOAT{1.0f, 1.0f, {0.0f, 1.0f}, 1.0f, 0.0f}};
    }
  }
  void TearDown() override {
    Drawer().ClearPolygonStringCache();
    SectionPreviewTest::TearDown();
  }
  static bool Name(uint32_t p) { return Near(p, 204, 204, 255, 0); }

  CDC m_dc;
};

// Drawn only on the host's device context; 40 pixels to the em, scaled down
// in a viewport under 800 pixels high (20 in one 400 high).
TEST_F(SectionNameTest, NameIsDrawnOnlyWithADeviceContextAndScaledToTheViewport) {
  struct Row {
    const char* name;
    bool dc;
    int viewportHeight;
    int em;
  };
  for (const Row& row : {Row{"no device context", false, 800, 0}, Row{"800 high", true, 800, 40},
                         Row{"1000 high", true, 1000, 40}, Row{"400 high", true, 400, 20}}) {
    SCOPED_TRACE(row.name);
    Clear(0.2f, 0.4f, 0.6f);
    Info().m_vSectionPreview.clear();
    AddPlane(ECoord3(100, 50, 0), EVector3(0, 0, 1));
    Info().m_vSectionPreview[0].m_csName = "AB";
    Info().m_pDC = row.dc ? &m_dc : nullptr;
    Info().m_Viewport = CRect(0, 0, kWidth, row.viewportHeight);
    Draw();
    // The point lies at window pixel (600, 350).
    const std::pair<int, int> none(-1, -1);
    EXPECT_EQ(Extent(true, 345, kWidth, &Name), row.em ? std::make_pair(600 - row.em, 599) : none);
    EXPECT_EQ(Extent(false, 580, kHeight, &Name), row.em ? std::make_pair(350 - row.em / 2, 349) : none);
  }
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
}

// Whatever way the plane faces and the camera rolls, the name reads left to
// right and upright.
TEST_F(SectionNameTest, NameReadsLeftToRightAndUpright) {
  struct Row {
    const char* name;
    EVector3 normal;
    double roll;
  };
  for (const Row& row : {Row{"facing the viewer", EVector3(0, 0, 1), 0.0},
                         Row{"facing away", EVector3(0, 0, -1), 0.0},
                         Row{"camera rolled a quarter turn", EVector3(0, 0, 1), std::numbers::pi / 2},
                         Row{"camera upside down", EVector3(0, 0, 1), std::numbers::pi}}) {
    SCOPED_TRACE(row.name);
    EMatrix4 roll;
    roll.RotateZ(row.roll);
    Look(roll);
    Clear(0.2f, 0.4f, 0.6f);
    Info().m_vSectionPreview.clear();
    AddPlane(ECoord3(0, 0, 0), row.normal);
    Info().m_vSectionPreview[0].m_csName = "AB";
    Info().m_pDC = &m_dc;
    Info().m_Viewport = CRect(0, 0, kWidth, 800);
    Draw();
    EXPECT_EQ(Extent(true, 290, kWidth, &Name), std::make_pair(460, 499));
    EXPECT_EQ(Extent(false, 480, kHeight, &Name), std::make_pair(280, 299));
  }
}

}  // namespace
}  // namespace ulv
