// The GL fixture of tests: a context of tests/support/gl_context.h current
// for the whole test. A test skips only when no EGL display can be had at
// all; any later failure (no matching config, no context) fails the test.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/gl_context.h"

namespace ulv::test {

// Fixture: a 256 x 256 context current for the whole test.
class GlFixture : public testing::Test {
 protected:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 256;

  void SetUp() override;
  void TearDown() override;

  GlContext m_gl;
};

}  // namespace ulv::test
