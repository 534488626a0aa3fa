// The face drawer's per-element pattern: a dozen scoped guards whose values
// do not change around one glDrawElements of a small face, over 100 000
// faces, against the same draw calls with the state set once before the
// loop. Both run on the same context (EGL surfaceless, llvmpipe); the
// difference is what the guards cost. A third benchmark times the guards
// alone, giving the nanoseconds of one unchanged guard.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include "bench/gl_bench.h"
#include "render/auto_restore.h"
#include "render/open_gl_status.h"

namespace {

constexpr int kFaces = 100000;
constexpr int kGuardsPerFace = 12;

// A quad of two triangles, a tenth of a pixel across, so the draw calls
// dominate and the rasteriser has almost nothing to do.
const GLfloat kVertices[] = {0.0f, 0.0f, 0.0f, 0.0008f, 0.0f, 0.0f, 0.0008f, 0.0008f, 0.0f, 0.0f, 0.0008f, 0.0f};
const GLfloat kNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const GLushort kIndices[] = {0, 1, 2, 0, 2, 3};

// A frame started as the drawer starts one, with the arrays of the faces.
ulv::UlvOpenGLStatus& StartedFrame() {
  ulv::bench::GlBenchContext();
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

// Both face loops in each iteration: guards over state set once.
void BM_PairedRatio(benchmark::State& state) {
  ulv::UlvOpenGLStatus& status = StartedFrame();
  const PartState part(status);
  state.counters["guards_over_once"] = ulv::bench::PairedRatio(
      state,
      [&] {
        for (int i = 0; i < kFaces; ++i) {
          ULV_FACE_GUARDS(status);
          DrawFace();
        }
      },
      [] {
        for (int i = 0; i < kFaces; ++i) DrawFace();
      });
}

using ulv::bench::Fastest;

BENCHMARK(BM_FacesWithStateSetOnce)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FacesWithUnchangedGuards)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_UnchangedGuardsAlone)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PairedRatio)->Unit(benchmark::kMillisecond);

}  // namespace
