// EMatrix4 holds its elements in OpenGL's order: the matrices it composes are
// the ones OpenGL's own matrix stack builds for the same steps.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <numbers>

#include "foundation/matrix4.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

class Matrix4GlTest : public test::GlFixture {};

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

EMatrix4 CurrentModelView() {
  double e[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, e);
  return EMatrix4(e);
}

TEST_F(Matrix4GlTest, MatchesTheMatricesOpenGLBuilds) {
  struct Case {
    const char* name;
    double angle;  // degrees
    EVector3 axis;
    EVector3 before;  // translation applied to vertices after the rotation
    EVector3 after;   // translation applied to vertices before the rotation
  };
  const Case cases[] = {
      {"about x", 90, EVector3(1, 0, 0), EVector3(0, 0, 0), EVector3(0, 0, 0)},
      {"about y", -35, EVector3(0, 1, 0), EVector3(1, 2, 3), EVector3(0, 0, 0)},
      {"about z", 120, EVector3(0, 0, 2), EVector3(0, 0, 0), EVector3(-4, 0.5, 2)},
      {"oblique axis", 30, EVector3(1, -2, 2), EVector3(1, 2, 3), EVector3(-5, 6, 0.25)},
      {"axis below z", 200, EVector3(0.3, 0.4, -5), EVector3(10, -20, 30), EVector3(0, 1, 0)},
  };
  glMatrixMode(GL_MODELVIEW);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // OpenGL post-multiplies column-vector matrices: the last call acts first
    // on a vertex. Row vectors compose the other way round, so the same
    // memory comes from the steps in reverse.
    glLoadIdentity();
    glTranslated(c.before.x, c.before.y, c.before.z);
    glRotated(c.angle, c.axis.x, c.axis.y, c.axis.z);
    glTranslated(c.after.x, c.after.y, c.after.z);
    const EMatrix4 gl = CurrentModelView();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EMatrix4 m;
    m.Translate(c.after).Rotate(Radians(c.angle), c.axis).Translate(c.before);
    // The GL stack keeps floats.
    EXPECT_TRUE(m.IsSameMatrix(gl, 2e-5)) << "first element " << m[0] << " vs " << gl[0];

    // And the array goes to glLoadMatrixd unchanged.
    double e[16];
    m.GetElements(e);
    glLoadMatrixd(e);
    EXPECT_TRUE(CurrentModelView().IsSameMatrix(m, 1e-6));
  }
  EMatrix4 x;
  x.RotateX(Radians(40));
  glLoadIdentity();
  glRotated(40, 1, 0, 0);
  EXPECT_TRUE(x.IsSameMatrix(CurrentModelView(), 1e-6));
}

}  // namespace
}  // namespace ulv
