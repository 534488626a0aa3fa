// Text labels drawn with glBitmap at a model point, read back from a real
// GL context: where the bitmap lands, its depth, the points left out and
// the state it leaves.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "document/draw_object.h"
#include "render/open_gl_draw.h"
#include "render/string_bitmap.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

using test::PackRgba;
using test::ReadPixel;

constexpr uint32_t kBlack = PackRgba(0, 0, 0, 255);
constexpr uint32_t kRed = PackRgba(255, 0, 0, 255);
constexpr uint32_t kGreen = PackRgba(0, 255, 0, 255);

// A solid 32 x 4 bitmap: four rows of one 4-byte word.
const std::array<uint8_t, 16> kSolid = [] {
  std::array<uint8_t, 16> bits{};
  bits.fill(0xFF);
  return bits;
}();

// With identity matrices, a coordinate c lands at window position (c + 1) x 128 in the full view,
// so 0 is 128. Tests that change the viewport, the projection or the depth test set that state
// themselves.
class StringBitmapGlTest : public test::GlFixture {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it is checked
    // here before any GL call is made.
    if (IsSkipped() || HasFatalFailure()) return;
    // Model coordinates are normalised device coordinates.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 0, 0, 1);
  }
  void TearDown() override {
    // The label cache is shared by the whole process; emptying it keeps one test's labels from
    // being found by the next.
    UlvOpenGLDraw::ClearStringCache();
    GlFixture::TearDown();
  }

  void DrawSolid(const float p[3], bool inFront) {
    // glBitmap draws in the colour that was current when the raster position was set. Quad leaves
    // its own colour behind, so red has to be set again before each draw.
    glColor4f(1, 0, 0, 1);
    UlvDrawObject::DrawBitmap(&m_drawer, kSolid.data(), 32, 4, p, inFront);
  }
  // All four channels must match, alpha included. Each comparison adds 0 or 1, so the result is a
  // number of pixels, not bytes.
  static int Count(uint32_t colour) {
    const std::vector<uint8_t> px = test::ReadPixelsRgba(0, 0, kWidth, kHeight);
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
      n += PackRgba(px[i], px[i + 1], px[i + 2], px[i + 3]) == colour;
    }
    return n;
  }
  // A quad over the whole view at normalised device depth z.
  static void Quad(float z, uint32_t colour) {
    // Red sits in the top byte of the packed colour and alpha in the lowest, which is ignored here
    // in favour of full opacity.
    glColor4ub(colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, 0xFF);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, z);
    glVertex3f(1, -1, z);
    glVertex3f(1, 1, z);
    glVertex3f(-1, 1, z);
    glEnd();
  }

  UlvOpenGLDraw m_drawer{nullptr};
};

TEST_F(StringBitmapGlTest, LowerLeftCornerLiesOnThePointsPixelInTheRasterColour) {
  // Window (64.5, 160.5).
  const float p[3] = {64.5f / 128 - 1, 160.5f / 128 - 1, 0.0f};
  GLdouble projection[16], modelview[16];
  // Projection is the current mode when DrawSolid runs, so finding GL_MODELVIEW afterwards shows
  // that the draw itself selects it.
  glMatrixMode(GL_PROJECTION);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  DrawSolid(p, false);
  // The bitmap covers x 64 to 95 and y 160 to 163. Two opposite corners, their outer neighbours
  // and the total of 128 red pixels together pin down that rectangle.
  EXPECT_EQ(ReadPixel(64, 160), kRed);
  EXPECT_EQ(ReadPixel(95, 163), kRed);
  EXPECT_EQ(ReadPixel(63, 160), kBlack);
  EXPECT_EQ(ReadPixel(64, 159), kBlack);
  EXPECT_EQ(ReadPixel(96, 160), kBlack);
  EXPECT_EQ(ReadPixel(64, 164), kBlack);
  EXPECT_EQ(Count(kRed), 32 * 4);

  // Both matrices as they were; the model-view mode is current.
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLdouble after[16];
  glGetDoublev(GL_PROJECTION_MATRIX, after);
  EXPECT_EQ(std::vector<double>(after, after + 16), std::vector<double>(projection, projection + 16));
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  EXPECT_EQ(modelview[0], 1.0);
  EXPECT_EQ(modelview[12], 0.0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(StringBitmapGlTest, DrawnAtThePointsDepthUnlessInFront) {
  struct Case {
    const char* name;
    float quadZ;  // the quad drawn first, point at depth 0
    bool inFront;
    bool drawn;
  } cases[] = {
      {"NearerQuadHides", -0.5f, false, false},
      {"InFrontOfTheNearerQuad", -0.5f, true, true},
      {"FartherQuad", 0.5f, false, true},
      {"AlmostTheNearestDepth", -0.99999f, true, true},
  };
  // GL writes depth only while the depth test is enabled, so this must come before the quads are
  // drawn.
  glEnable(GL_DEPTH_TEST);
  const float p[3] = {0.0f, 0.0f, 0.0f};
  for (const Case& c : cases) {
    // Depth is cleared with the colour for each case; otherwise the quad at 0.5 would fail against
    // the depth left by an earlier one at -0.5.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Quad(c.quadZ, kGreen);
    DrawSolid(p, c.inFront);
    // The bitmap starts at window (128, 128), so x 130 lies in it, while x 120 lies to its left
    // and must keep the quad's green.
    EXPECT_EQ(ReadPixel(130, 129), c.drawn ? kRed : kGreen) << c.name;
    EXPECT_EQ(ReadPixel(120, 129), kGreen) << c.name;
  }
  glDisable(GL_DEPTH_TEST);
}

TEST_F(StringBitmapGlTest, PointsOutsideTheViewVolumeDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A projection that negates everything: clip w is -1, although the
  // coordinates divided by it lie inside.
  const GLdouble negate[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1};
  // NaN compares false with every bound, so a check that only asks whether a coordinate is past a
  // limit would let it through. In the last case the clip position is (-0.2, -0.2, 0, -1), which
  // divides to a harmless-looking (0.2, 0.2, 0).
  struct Case {
    const char* name;
    std::array<float, 3> p;
    bool negateProjection;
  } cases[] = {
      {"JustBeyondTheFarPlane", {0.0f, 0.0f, 1.0001f}, false},
      {"InFrontOfTheNearPlane", {0.0f, 0.0f, -1.0001f}, false},
      {"LeftOfTheView", {-1.01f, 0.0f, 0.0f}, false},
      {"AboveTheView", {0.0f, 1.01f, 0.0f}, false},
      {"NaN", {nan, 0.0f, 0.0f}, false},
      {"ClipWBelowZero", {0.2f, 0.2f, 0.0f}, true},
  };
  for (const Case& c : cases) {
    glMatrixMode(GL_PROJECTION);
    if (c.negateProjection) glLoadMatrixd(negate);
    else glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT);
    // Drawing in front does not excuse a point from the depth limits: z 1.0001 must still draw
    // nothing.
    DrawSolid(c.p.data(), true);
    EXPECT_EQ(Count(kRed), 0) << c.name;
  }
  // The far plane itself is inside.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  const float onFar[3] = {0.0f, 0.0f, 1.0f};
  DrawSolid(onFar, false);
  EXPECT_EQ(Count(kRed), 32 * 4);
}

TEST_F(StringBitmapGlTest, LandsRightInViewportsWithAnOriginOrOddSides) {
  struct Case {
    const char* name;
    int x, y, w, h;
  } cases[] = {
      {"Origin", 100, 50, 128, 128},
      {"OddSides", 0, 0, 255, 255},
      {"OriginAndOddSides", 7, 9, 101, 77},
  };
  const float p[3] = {0.1f, -0.3f, 0.0f};
  for (const Case& c : cases) {
    glViewport(c.x, c.y, c.w, c.h);
    // glClear is not limited by the viewport, so it also removes a previous bitmap lying outside
    // the current one, which Count would otherwise include.
    glClear(GL_COLOR_BUFFER_BIT);
    DrawSolid(p, false);
    // The product is taken in double before halving, so odd sides keep their half pixel: with x 7
    // and width 101, 7 + 1.1 x 50.5 = 62.55 gives column 62.
    const int px = static_cast<int>(std::floor(c.x + (p[0] + 1.0) * c.w / 2));
    const int py = static_cast<int>(std::floor(c.y + (p[1] + 1.0) * c.h / 2));
    EXPECT_EQ(ReadPixel(px, py), kRed) << c.name;
    EXPECT_EQ(ReadPixel(px - 1, py), kBlack) << c.name;
    EXPECT_EQ(ReadPixel(px, py - 1), kBlack) << c.name;
    EXPECT_EQ(Count(kRed), 32 * 4) << c.name;
  }
}

TEST_F(StringBitmapGlTest, DrawStringBitmapDrawsTheCachedLabel) {
  const float p[3] = {0.0f, 0.0f, 0.0f};  // window (128, 128)
  const std::vector<CString> lines{"II"};
  glColor4f(0, 1, 0, 1);
  UlvStringBitmap* drawn = UlvDrawObject::DrawStringBitmap(&m_drawer, lines, p, 16, true);
  ASSERT_NE(drawn, nullptr);
  // Asking again with the same lines and size must return the very same object, which shows that
  // the drawn label came from the cache.
  EXPECT_EQ(UlvDrawObject::CreateStringBitmap(&m_drawer, lines, 16), drawn);
  // Exactly the label's set bits are drawn, its bottom row (the first in
  // memory) at the point's row.
  const std::vector<uint8_t> px = test::ReadPixelsRgba(0, 0, kWidth, kHeight);
  const size_t stride = static_cast<size_t>(drawn->m_iPaddedWidth / 8);
  int lit = 0, wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool on = px[(static_cast<size_t>(y) * kWidth + x) * 4 + 1] != 0;
      const int bx = x - 128, by = y - 128;
      const bool inside = bx >= 0 && bx < drawn->m_iPaddedWidth && by >= 0 && by < drawn->m_iHeight;
      // The leftmost pixel is the highest bit of its byte: column 10 is bit 5 of byte 1. Testing
      // inside first keeps negative or too large offsets from indexing the bits.
      const bool bit =
          inside && ((drawn->m_pBits[static_cast<size_t>(by) * stride + static_cast<size_t>(bx / 8)] >> (7 - bx % 8)) & 1);
      lit += on;
      wrong += on != bit;
    }
  }
  // Without this, a label with no set bits and an untouched window would agree everywhere and
  // pass.
  EXPECT_GT(lit, 20);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(UlvDrawObject::DrawStringBitmap(&m_drawer, {}, p, 16, true), nullptr);
}

}  // namespace
}  // namespace ulv
