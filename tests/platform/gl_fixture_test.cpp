// Proves the GL path of the test machine: a context from the fixture, a
// clear, a fixed-function triangle, and the pixels read back.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include "tests/support/gl_fixture.h"

namespace ulv::test {
namespace {

class GlFixtureTest : public GlFixture {};

TEST_F(GlFixtureTest, ClearsDrawsAndReadsBack) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  EXPECT_EQ(bits, 24);
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_EQ(bits, 8);
  glGetIntegerv(GL_ALPHA_BITS, &bits);
  EXPECT_EQ(bits, 8);

  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A red triangle over the lower-left half, below the diagonal x = y.
  glColor4ub(255, 0, 0, 255);
  glBegin(GL_TRIANGLES);
  glVertex2i(0, 0);
  glVertex2i(kWidth, 0);
  glVertex2i(kWidth, kHeight);
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_EQ(ReadPixel(200, 20), PackRgba(255, 0, 0, 255));
  EXPECT_EQ(ReadPixel(20, 200), PackRgba(0, 0, 255, 255));
  std::vector<uint8_t> all = ReadPixelsRgba(0, 0, kWidth, kHeight);
  ASSERT_EQ(all.size(), size_t{kWidth} * kHeight * 4);
  size_t red = 0;
  for (size_t i = 0; i < all.size(); i += 4) red += all[i] == 255 && all[i + 2] == 0;
  // Half the pixels, give or take the diagonal.
  EXPECT_NEAR(static_cast<double>(red), kWidth * kHeight / 2.0, kWidth);
}

}  // namespace
}  // namespace ulv::test
