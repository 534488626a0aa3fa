// An overlay-only repaint from the pixel cache: a pixel-cache frame
// (DrawForNonModelOnly, its repaint calling Draw) of a 1920 x 1080 window
// view with no overlay enabled (no glitter, progress
// strip, section preview, hook, symbol or sprite), against the two bare
// glDrawPixels calls of the same depth and colour buffers on the same
// context (EGL surfaceless, llvmpipe). Both end in glFinish.
//
// With nothing drawn over it, the frame puts back only the colour image
// (the depth image is needed only under a depth-tested overlay), so the
// single bare colour call is measured too: the frame over it is the
// library's own cost.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/gl_bench.h"
#include "document/data_space.h"
#include "document/settings.h"
#include "document/view.h"
#include "platform/window.h"
#include "render/open_gl_draw.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/gl_fixture.h"

namespace {

using Peer = ulv::UlvOpenGLDrawTestPeer;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The context, the window view over it and a cached image, taken by an
// on-idle frame of a picture with some depth.
struct Scene {
  Scene() {
    if (gl.Create(kWidth, kHeight) != ulv::test::GlContext::Result::Ok) {
      std::fprintf(stderr, "no GL context: %s\n", gl.error().c_str());
      std::exit(1);
    }
    ulv::plat::RegisterWindow(window, ulv::CRect(0, 0, kWidth, kHeight));
    view = new ulv::UlvView(window, false);
    ulv::UlvViewStatus* status = view->GetViewStatus();
    ulv::UlvSetGlitterMode(status, false);
    ulv::UlvSetShowProgressMode(status, false);
    ulv::UlvSetDebugSymbolLevel(status, 0);
    ulv::UlvSetDrawingMode(3);  // middle spec: the pixel cache
    view->PreDraw();
    ulv::UlvOpenGLDraw& drawer = *view->GetOpenGLDraw();
    Peer::DrawInfo(drawer).FrameInitialize(view);
    Peer::Status(drawer).FrameInitialize(view);
    Peer::UpdateDrawSpec(drawer);
    glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glVertex3d(-80, -80, 5);
    glVertex3d(80, -60, -5);
    glVertex3d(0, 90, 0);
    glEnd();
    Peer::DrawInfo(drawer).m_bDrawOnIdle = true;
    Peer::OnDrawNonModel(drawer);
    Peer::DrawInfo(drawer).m_bDrawOnIdle = false;
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The host's paint handler: the frame alone (the view's matrices are
    // the frame's screen mode's business, and PreDraw is the host's).
    ulv::plat::SetPaintHandler(window, [this](ulv::HWND) { view->GetOpenGLDraw()->Draw(); });
    // The repaint must put the image back, or nothing is measured.
    glClear(GL_COLOR_BUFFER_BIT);
    view->GetOpenGLDraw()->DrawForNonModelOnly();
    std::vector<uint32_t> repainted(colour.size());
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, repainted.data());
    if (repainted != colour) {
      std::fprintf(stderr, "the pixel-cache frame does not restore the image\n");
      std::exit(1);
    }
  }

  ulv::test::GlContext gl;
  ulv::HWND window = reinterpret_cast<ulv::HWND>(uintptr_t{0xB340});
  ulv::UlvView* view = nullptr;
  std::vector<uint32_t> colour = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
  std::vector<float> depth = std::vector<float>(static_cast<size_t>(kWidth) * kHeight);
};

Scene& TheScene() {
  static Scene* const scene = new Scene;
  return *scene;
}

// The frame: the overlay-only repaint entry point, whose repaint of the
// window runs the host's paint handler, which calls Draw.
void PixelCacheFrame(Scene& s) { s.view->GetOpenGLDraw()->DrawForNonModelOnly(); }

// The bare calls, in window pixels from the bottom-left corner (the GL
// matrices are the identity: the frame keeps its own in screen mode).
void BareDrawPixels(Scene& s, bool withDepth) {
  glRasterPos2f(-1.0f, -1.0f);
  if (withDepth) glDrawPixels(kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, s.depth.data());
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, s.colour.data());
  glEnable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

void BM_PixelCacheFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    PixelCacheFrame(scene);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareDrawPixelsDepthAndColour(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    BareDrawPixels(scene, true);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Both in each iteration: the frame over the two bare calls, and over the
// one colour call it makes.
void BM_PairedRatio(benchmark::State& state) {
  Scene& scene = TheScene();
  state.counters["frame_over_two_calls"] =
      ulv::bench::PairedRatio(state, [&] { PixelCacheFrame(scene); }, [&] { BareDrawPixels(scene, true); });
}

void BM_PairedRatioColourOnly(benchmark::State& state) {
  Scene& scene = TheScene();
  state.counters["frame_over_colour_call"] =
      ulv::bench::PairedRatio(state, [&] { PixelCacheFrame(scene); }, [&] { BareDrawPixels(scene, false); });
}

using ulv::bench::Fastest;

BENCHMARK(BM_PixelCacheFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_BareDrawPixelsDepthAndColour)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PairedRatio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairedRatioColourOnly)->Unit(benchmark::kMillisecond);

}  // namespace
