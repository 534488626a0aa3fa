/*
 * Maps the outcome of context creation to run, skip or fail; both macros return, so no case falls
 * through.
 */
#include "tests/support/gl_fixture.h"

namespace ulv::test {

void GlFixture::SetUp() {
  switch (m_gl.Create(kWidth, kHeight)) {
    case GlContext::Result::Ok: break;
    case GlContext::Result::NoDisplay: GTEST_SKIP() << "no EGL display: " << m_gl.error();
    case GlContext::Result::Failed: FAIL() << m_gl.error();
  }
}

void GlFixture::TearDown() { m_gl.Destroy(); }

}  // namespace ulv::test
