// The face drawer's per-element pattern: a dozen scoped guards whose values
// do not change around one glDrawElements of a small face, over 100 000
// faces, against the same draw calls with the state set once before the
// loop. Both run on the same context (EGL surfaceless, llvmpipe); the
// difference is what the guards cost. A third benchmark times the guards
// alone, giving the nanoseconds of one unchanged guard.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/auto_restore.h"
#include "render/open_gl_status.h"
#include "tests/support/gl_fixture.h"

namespace {

constexpr int kFaces = 100000;
constexpr int kGuardsPerFace = 12;

// A quad of two triangles, a tenth of a pixel across, so the draw calls
// dominate and the rasteriser has almost nothing to do.
const GLfloat kVertices[] = {0.0f, 0.0f, 0.0f, 0.0008f, 0.0f, 0.0f, 0.0008f, 0.0008f, 0.0f, 0.0f, 0.0008f, 0.0f};
const GLfloat kNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const GLushort kIndices[] = {0, 1, 2, 0, 2, 3};

ulv::test::GlContext& Context() {
  static ulv::test::GlContext* const context = [] {
    auto* c = new ulv::test::GlContext;
    if (c->Create(256, 256) != ulv::test::GlContext::Result::Ok) {
      std::fprintf(stderr, "no GL context: %s\n", c->error().c_str());
      std::exit(1);
    }
    return c;
  }();
  return *context;
}

// A frame started as the drawer starts one, with the arrays of the faces.
ulv::UlvOpenGLStatus& StartedFrame() {
  Context();
  static ulv::UlvOpenGLStatus status;
  status.FrameInitialize(nullptr);
  glVertexPointer(3, GL_FLOAT, 0, kVertices);
  glNormalPointer(GL_FLOAT, 0, kNormals);
  return status;
}

// What the drawer sets once per part, through the cache, before its faces.
struct PartState {
  explicit PartState(ulv::UlvOpenGLStatus& status) : vertexArray(status, true), normalArray(status, true) {}
  ulv::UlvAutoRestore_VertexArray vertexArray;
  ulv::UlvAutoRestore_NormalArray normalArray;
};

// The state every face asks for: what the frame has already set.
#define ULV_FACE_GUARDS(status)                                         \
  ulv::UlvAutoRestore_VertexArray vertexArray(status, true);            \
  ulv::UlvAutoRestore_NormalArray normalArray(status, true);            \
  ulv::UlvAutoRestore_ColorArray colorArray(status, false);             \
  ulv::UlvAutoRestore_Light light(status, true);                        \
  ulv::UlvAutoRestore_Blend blend(status, true);                        \
  ulv::UlvAutoRestore_CullFace cullFace(status, false);                 \
  ulv::UlvAutoRestore_DepthTest depthTest(status, true);                \
  ulv::UlvAutoRestore_SetDepthMask depthMask(status, true);             \
  ulv::UlvAutoRestore_SetDepthFunc depthFunc(status, GL_LESS);          \
  ulv::UlvAutoRestore_ShadeModel shadeModel(status, GL_SMOOTH);         \
  ulv::UlvAutoRestore_PolygonStipple stipple(status, 10000, false);     \
  ulv::UlvAutoRestore_LineWidth lineWidth(status, 1.0f)

void SetFaceStateOnce() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_POLYGON_STIPPLE);
  glLineWidth(1.0f);
}

void DrawFace() { glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices); }

void BM_FacesWithUnchangedGuards(benchmark::State& state) {
  ulv::UlvOpenGLStatus& status = StartedFrame();
  const PartState part(status);
  for (auto _ : state) {
    for (int i = 0; i < kFaces; ++i) {
      ULV_FACE_GUARDS(status);
      DrawFace();
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kFaces);
}

void BM_FacesWithStateSetOnce(benchmark::State& state) {
  StartedFrame();
  SetFaceStateOnce();
  for (auto _ : state) {
    for (int i = 0; i < kFaces; ++i) DrawFace();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kFaces);
}

// The guards without the draw call: items are single guards.
void BM_UnchangedGuardsAlone(benchmark::State& state) {
  ulv::UlvOpenGLStatus& status = StartedFrame();
  const PartState part(status);
  ulv::UlvOpenGLStatus* volatile opaque = &status;  // keeps the cache's loads in the loop
  for (auto _ : state) {
    for (int i = 0; i < kFaces; ++i) {
      ulv::UlvOpenGLStatus& s = *opaque;
      ULV_FACE_GUARDS(s);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFaces * kGuardsPerFace);
}

// Both face loops in each iteration, in alternating order, timed apart: the
// ratio of their sums (guards over state set once) sees the same machine
// load on both sides.
void BM_PairedRatio(benchmark::State& state) {
  ulv::UlvOpenGLStatus& status = StartedFrame();
  const PartState part(status);
  using Clock = std::chrono::steady_clock;
  Clock::duration guarded{}, once{};
  bool guardsFirst = false;
  for (auto _ : state) {
    guardsFirst = !guardsFirst;
    for (int pass = 0; pass < 2; ++pass) {
      const bool guards = (pass == 0) == guardsFirst;
      const Clock::time_point start = Clock::now();
      if (guards) {
        for (int i = 0; i < kFaces; ++i) {
          ULV_FACE_GUARDS(status);
          DrawFace();
        }
      } else {
        for (int i = 0; i < kFaces; ++i) DrawFace();
      }
      glFinish();
      (guards ? guarded : once) += Clock::now() - start;
    }
  }
  state.counters["guards_over_once"] = std::chrono::duration<double>(guarded).count() /
                                       std::chrono::duration<double>(once).count();
}

// The fastest repetition is the one least disturbed by other work on the
// machine: run with --benchmark_repetitions=N and
// --benchmark_enable_random_interleaving=true and compare the minima.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_FacesWithStateSetOnce)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FacesWithUnchangedGuards)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_UnchangedGuardsAlone)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PairedRatio)->Unit(benchmark::kMillisecond);

}  // namespace
