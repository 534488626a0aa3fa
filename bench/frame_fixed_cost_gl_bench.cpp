// What a frame costs the drawer before it draws anything: both initialisers
// of the draw info and of the state cache, the spec update and one model's
// initialisers, against the bare GL calls that draw a million triangles
// (a 1000 x 500 grid of lit quads from client-side arrays, as the face
// drawer sends them) on the same context (EGL surfaceless, llvmpipe). Both
// end in glFinish, so the state changes the initialisers queue are paid
// for inside the measurement.
//
// The fixed-cost benchmark also counts the GL strings asked for: the
// version and the extension string are read once per process whatever the
// number of frames.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/data_space.h"
#include "document/view.h"
#include "platform/gl_entry_points.h"
#include "render/open_gl_draw.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/gl_fixture.h"

namespace {

using Peer = ulv::UlvOpenGLDrawTestPeer;

constexpr int kColumns = 1000;
constexpr int kRows = 500;
constexpr int kTriangles = kColumns * kRows * 2;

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
    Context();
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

// The grid over the viewport, normals towards the eye.
struct Mesh {
  Mesh() {
    for (int r = 0; r <= kRows; ++r) {
      for (int c = 0; c <= kColumns; ++c) {
        vertices.insert(vertices.end(), {-0.9f + 1.8f * c / kColumns, -0.9f + 1.8f * r / kRows, 0.0f});
        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
      }
    }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const GLuint a = r * (kColumns + 1) + c;
        const GLuint b = a + kColumns + 1;
        indices.insert(indices.end(), {a, a + 1, b + 1, a, b + 1, b});
      }
    }
  }
  std::vector<GLfloat> vertices;
  std::vector<GLfloat> normals;
  std::vector<GLuint> indices;
};

const Mesh& TheMesh() {
  static const Mesh* const mesh = new Mesh;
  return *mesh;
}

void DrawTriangles(const Mesh& mesh) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.data());
  glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, mesh.indices.data());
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
  const Mesh& mesh = TheMesh();
  for (auto _ : state) {
    DrawTriangles(mesh);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

// Both in each iteration, in alternating order, timed apart: the ratio of
// their sums (fixed cost over the triangles) sees the same machine load on
// both sides.
void BM_PairedRatio(benchmark::State& state) {
  Scene& scene = TheScene();
  const Mesh& mesh = TheMesh();
  using Clock = std::chrono::steady_clock;
  Clock::duration fixed{}, triangles{};
  bool fixedFirst = false;
  for (auto _ : state) {
    fixedFirst = !fixedFirst;
    for (int pass = 0; pass < 2; ++pass) {
      const bool isFixed = (pass == 0) == fixedFirst;
      const Clock::time_point start = Clock::now();
      if (isFixed) {
        FixedCost(scene);
      } else {
        DrawTriangles(mesh);
      }
      glFinish();
      (isFixed ? fixed : triangles) += Clock::now() - start;
    }
  }
  state.counters["fixed_over_triangles"] =
      std::chrono::duration<double>(fixed).count() / std::chrono::duration<double>(triangles).count();
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_FrameFixedCost)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MillionTriangles)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PairedRatio)->Unit(benchmark::kMillisecond);

}  // namespace
