// Overlay, section-preview and capture tests: a 1000 x 600 GL context and a
// window view over a registered window of that size, whose camera shows one
// world unit per pixel (x right, y up, the eye on +z looking down -z, the
// origin at the window's centre), with its drawer initialised for a frame.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Pixels (width x height, rows bottom-up) resampled to outHeight rows as a
// capture resamples them: outWidth = trunc(h / H x W) (at least 1), output
// pixel (i, j) from source row trunc(i / h x H) and column trunc(j / w x W),
// each in doubles in that order, so their rounding shows.
inline std::vector<uint32_t> CaptureResampled(const std::vector<uint32_t>& pixels, int width, int height,
                                              int outHeight, int& outWidth) {
  outWidth = std::max(1, static_cast<int>(std::trunc(static_cast<double>(outHeight) / height * width)));
  std::vector<uint32_t> out;
  for (int i = 0; i < outHeight; ++i) {
    const int r = std::min(height - 1, static_cast<int>(std::trunc(static_cast<double>(i) / outHeight * height)));
    for (int j = 0; j < outWidth; ++j) {
      const int k = std::min(width - 1, static_cast<int>(std::trunc(static_cast<double>(j) / outWidth * width)));
      out.push_back(pixels[static_cast<size_t>(r) * width + k]);
    }
  }
  return out;
}

class OverlayGlTest : public ::testing::Test {
 public:
  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 600;

 protected:
  using Peer = UlvOpenGLDrawTestPeer;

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

  // Writes pixels (width x height, rows bottom-up, bytes R, G, B, A) into the
  // colour buffer from its bottom-left corner, unblended.
  static void PutPixels(const std::vector<uint32_t>& pixels, int width, int height) {
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2f(-1.0f, -1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
  }
  // A picture whose every pixel tells where it is: red and green the low
  // bytes of x and y, blue their next four bits each, alpha 255.
  static uint32_t PatternAt(int x, int y) {
    const uint32_t blue = ((static_cast<uint32_t>(x) >> 8) & 0xF) | (((static_cast<uint32_t>(y) >> 8) & 0xF) << 4);
    return (static_cast<uint32_t>(x) & 0xFF) | ((static_cast<uint32_t>(y) & 0xFF) << 8) | (blue << 16) | 0xFF000000u;
  }
  static std::vector<uint32_t> Pattern() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels[static_cast<size_t>(y) * kWidth + x] = PatternAt(x, y);
    }
    return pixels;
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
