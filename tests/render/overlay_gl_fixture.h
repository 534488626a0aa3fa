// Overlay, section-preview and capture tests: a 1000 x 600 GL context and a
// window view over a registered window of that size, whose camera shows one
// world unit per pixel (x right, y up, the eye on +z looking down -z, the
// origin at the window's centre), with its drawer initialised for a frame.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "document/eye.h"
#include "document/view.h"
#include "platform/window.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/gl_fixture.h"

namespace ulv::test {

class OverlayGlTest : public ::testing::Test {
 protected:
  using Peer = UlvOpenGLDrawTestPeer;
  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 600;

  void SetUp() override {
    const GlContext::Result result = m_gl.Create(kWidth, kHeight);
    if (result == GlContext::Result::NoDisplay) GTEST_SKIP() << m_gl.error();
    ASSERT_EQ(result, GlContext::Result::Ok) << m_gl.error();
    ASSERT_TRUE(plat::RegisterWindow(m_window, CRect(0, 0, kWidth, kHeight)));
    m_view = std::make_unique<UlvView>(m_window, false);
    Look(EMatrix4());
    Clear(0.2f, 0.4f, 0.6f);
  }
  void TearDown() override {
    m_view.reset();
    plat::UnregisterWindow(m_window);
  }

  // Turns the camera by rotation (about the origin), keeps one unit per
  // pixel, and starts a frame: the view's matrices in GL and the drawer's
  // draw info and state cache initialised.
  void Look(const EMatrix4& rotation) {
    UlvEye eye;
    eye.m_Rotation = rotation;
    eye.m_dLeft = -kWidth / 2.0, eye.m_dRight = kWidth / 2.0;
    eye.m_dBottom = -kHeight / 2.0, eye.m_dTop = kHeight / 2.0;
    eye.m_dNear = -1000.0, eye.m_dFar = 1000.0;
    m_view->UlvSetEyeToView(eye);
    m_view->PreDraw();
    Info().FrameInitialize(m_view.get());
    Status().FrameInitialize(m_view.get());
  }
  static void Clear(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  UlvOpenGLDraw& Drawer() { return *m_view->GetOpenGLDraw(); }
  UlvDrawInfo& Info() { return Peer::DrawInfo(Drawer()); }
  UlvOpenGLStatus& Status() { return Peer::Status(Drawer()); }

  // An opaque unlit quad over [x0, x1] x [y0, y1] at world depth z.
  void DrawQuad(double x0, double y0, double x1, double y1, double z, float r, float g, float b, float a = 1.0f) {
    UlvAutoRestore_Light light(Status(), false);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3d(x0, y0, z);
    glVertex3d(x1, y0, z);
    glVertex3d(x1, y1, z);
    glVertex3d(x0, y1, z);
    glEnd();
  }

  // The whole colour buffer, rows bottom-up.
  static std::vector<uint8_t> Frame() { return ReadPixelsRgba(0, 0, kWidth, kHeight); }

  // Whether pixel (x, y) (from the bottom left) is within tolerance of the
  // colour (bytes).
  static bool Near(uint32_t pixel, int r, int g, int b, int tolerance = 1) {
    const int pr = static_cast<int>(pixel >> 24), pg = static_cast<int>((pixel >> 16) & 0xFF);
    const int pb = static_cast<int>((pixel >> 8) & 0xFF);
    return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
  }

  GlContext m_gl;
  HWND m_window = reinterpret_cast<HWND>(uintptr_t{0x9340});
  std::unique_ptr<UlvView> m_view;
};

}  // namespace ulv::test
