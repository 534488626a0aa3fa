// What a frame costs the drawer before it draws anything: both initialisers
// of the draw info and of the state cache, the hardware-level update and one model's
// initialisers, against the bare GL calls that draw a million triangles
// (the tessellated CAD part of the display benchmarks, 977 faces of 1024
// lit triangles, each face one glDrawElements from client-side arrays as
// the face drawer sends them) on the same context (EGL surfaceless,
// llvmpipe). Both
// end in glFinish, so the state changes the initialisers queue are paid
// for inside the measurement.
//
// The fixed-cost benchmark also counts the GL strings asked for: the
// version and the extension string are read once per process whatever the
// number of frames.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/display_bench.h"
#include "bench/gl_bench.h"
#include "document/data_space.h"
#include "document/view.h"
#include "platform/gl_entry_points.h"
#include "render/open_gl_draw.h"
#include "tests/render/open_gl_draw_peer.h"

namespace {

using Peer = ulv::UlvOpenGLDrawTestPeer;

// The GL strings asked for, by name.
int g_versionReads = 0;
int g_extensionReads = 0;

const unsigned char* CountingGlString(uint32_t name) {
  if (name == GL_VERSION) ++g_versionReads;
  if (name == GL_EXTENSIONS) ++g_extensionReads;
  return glGetString(static_cast<GLenum>(name));
}

// The view and its drawer, on the context, in automatic drawing mode.
struct Scene {
  Scene() : view(nullptr, false), drawer(*view.GetOpenGLDraw()) {
    ulv::bench::GlBenchContext();
    ulv::UlvDataSpace::GetStatus().SetDrawingMode(0);
    ulv::plat::SetGlStringGetter(&CountingGlString);
  }
  ulv::UlvView view;
  ulv::UlvOpenGLDraw& drawer;
};

Scene& TheScene() {
  static Scene* const scene = new Scene;
  return *scene;
}

// The fixed steps of a frame with one model.
void FixedCost(Scene& s) {
  ulv::UlvDrawInfo& info = Peer::DrawInfo(s.drawer);
  ulv::UlvOpenGLStatus& status = Peer::Status(s.drawer);
  info.FrameInitialize(&s.view);
  status.FrameInitialize(&s.view);
  Peer::UpdateDrawSpec(s.drawer);
  info.ModelInitialize();
  status.ModelInitialize(&s.view);
  benchmark::DoNotOptimize(Peer::GetGLVersion(s.drawer));
  benchmark::DoNotOptimize(Peer::IsCompatibleProf(s.drawer));
}

// The part's faces, each with its own arrays, and the projection that
// shows the part's 100 x 100 area.
struct Part {
  struct Face {
    std::vector<float> coords, normals;
    std::vector<uint32_t> indices;
  };
  Part() {
    faces.resize(ulv::bench::kPatches);
    for (uint32_t f = 0; f < ulv::bench::kPatches; ++f) {
      ulv::bench::WavyPatch(f, &faces[f].coords, &faces[f].normals, &faces[f].indices);
      triangles += faces[f].indices.size() / 3;
    }
  }
  std::vector<Face> faces;
  uint64_t triangles = 0;
};

const Part& ThePart() {
  static const Part* const part = [] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 100, 0, 100, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    return new Part;
  }();
  return *part;
}

void DrawTriangles(const Part& part) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  for (const Part::Face& face : part.faces) {
    glVertexPointer(3, GL_FLOAT, 0, face.coords.data());
    glNormalPointer(GL_FLOAT, 0, face.normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(face.indices.size()), GL_UNSIGNED_INT,
                   face.indices.data());
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void BM_FrameFixedCost(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    FixedCost(scene);
    glFinish();
  }
  state.counters["version_reads"] = g_versionReads;
  state.counters["extension_reads"] = g_extensionReads;
}

void BM_MillionTriangles(benchmark::State& state) {
  TheScene();
  const Part& part = ThePart();
  for (auto _ : state) {
    DrawTriangles(part);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(part.triangles));
}

// Both in each iteration: the fixed cost over the triangles.
void BM_PairedRatio(benchmark::State& state) {
  Scene& scene = TheScene();
  const Part& part = ThePart();
  state.counters["fixed_over_triangles"] =
      ulv::bench::PairedRatio(state, [&] { FixedCost(scene); }, [&] { DrawTriangles(part); });
}

using ulv::bench::Fastest;

BENCHMARK(BM_FrameFixedCost)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MillionTriangles)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PairedRatio)->Unit(benchmark::kMillisecond);

}  // namespace
