// Drawing parts that share one loaded face/edge block (100 faces of 512
// lit triangles, placed 20 times: 1,024,000 triangles a frame) through the
// drawer's part drawing (occlusion mode off, so nothing is queried) against
// the bare GL loop of the same glVertexPointer, glNormalPointer and
// glDrawElements calls from the same decoded arrays under the same
// matrices, on the same context (EGL surfaceless, llvmpipe) and state. The
// difference is the library's own cost: sorting and classifying the parts,
// the block's colour, stipple and selection state, the per-element colour
// merge and the hook checks. Run with --benchmark_repetitions=5 and compare
// the paired ratio (library over bare GL; within 1.2 is the aim).
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/part_draw_bench.h"
#include "outofcore/face_edge_data.h"

namespace {

using namespace ulv;
using Peer = UlvOpenGLDrawTestPeer;

constexpr uint32_t kFaces = 100;
constexpr uint32_t kParts = 20;

bench::PartDrawBench& TheBench() {
  static bench::PartDrawBench* const b = [] {
    test::DisplayModelBlock block;
    block.faceEdge = [](UlvMemoryBlockFaceEdge* record) {
      for (uint32_t f = 0; f < kFaces; ++f) {
        bench::AddGridFace(record, f + 1, 0xC0C0C0FFu, static_cast<float>(f % 10), static_cast<float>(f / 10), 1.0f,
                           0.0f);
      }
      test::FinishDisplayBlock(record);
    };
    return new bench::PartDrawBench({block});
  }();
  return *b;
}

// The parts: the block moved over the view, each a little nearer.
std::vector<ToBeDrawPartInstanceInfo> MakeParts(test::PartDrawScene& scene) {
  std::vector<ToBeDrawPartInstanceInfo> parts;
  for (uint32_t k = 0; k < kParts; ++k) {
    EMatrix4 m;
    m.Translate(EVector3(1.5 * (k % 4), 1.2 * (k / 4), 0.01 * k));
    parts.push_back(scene.Part(k + 1, 0, m));
    parts.back().m_bAllInside = true;
  }
  return parts;
}

struct Frame {
  Frame() : bench(TheBench()) {
    if (!bench.IsReady()) return;
    test::PartDrawScene& scene = bench.Scene();
    scene.View().GetDrawStatus()->m_bOcclusionMode = false;
    scene.BeginModel(bench.Drawer());
    parts = MakeParts(scene);
    block = dynamic_cast<UlvFaceEdgeData*>(scene.Block(0));
  }
  // The drawer's part drawing.
  void Library() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    st_SeparateDrawPhase phase;
    ok = Peer::DrawPartInstanceWithOccQuery(bench.Drawer(), parts, phase) && ok;
  }
  // The same triangles from the same arrays.
  void BareGl() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const UlvMemoryBlockFaceEdge* record = block->GetFaceEdge();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (const ToBeDrawPartInstanceInfo& part : parts) {
      glPushMatrix();
      glMultMatrixd(&part.m_Matrix.GetMatrix()[0]);
      bench::DrawFacesRaw(*record);
      glPopMatrix();
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }

  bench::PartDrawBench& bench;
  std::vector<ToBeDrawPartInstanceInfo> parts;
  UlvFaceEdgeData* block = nullptr;
  bool ok = true;
};

constexpr double kTriangles = double{kParts} * kFaces * bench::kGridTriangles;

void BM_LibraryParts(benchmark::State& state) {
  Frame frame;
  if (!frame.bench.IsReady()) return state.SkipWithError(frame.bench.Error().c_str());
  for (auto _ : state) {
    frame.Library();
    glFinish();
  }
  if (!frame.ok) state.SkipWithError("a part was not drawn");
  state.counters["triangles_per_s"] = benchmark::Counter(kTriangles, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareGl(benchmark::State& state) {
  Frame frame;
  if (!frame.bench.IsReady()) return state.SkipWithError(frame.bench.Error().c_str());
  for (auto _ : state) {
    frame.BareGl();
    glFinish();
  }
  state.counters["triangles_per_s"] = benchmark::Counter(kTriangles, benchmark::Counter::kIsIterationInvariantRate);
}

// Both in each iteration: the library over the bare loop.
void BM_PairedRatio(benchmark::State& state) {
  Frame frame;
  if (!frame.bench.IsReady()) return state.SkipWithError(frame.bench.Error().c_str());
  const auto [library, bare] = bench::PairedTimes(state, [&] { frame.Library(); }, [&] { frame.BareGl(); });
  if (!frame.ok) state.SkipWithError("a part was not drawn");
  const double n = static_cast<double>(state.iterations());
  state.counters["library_over_gl"] = library / bare;
  state.counters["library_tri_per_s"] = kTriangles * n / library;
  state.counters["gl_tri_per_s"] = kTriangles * n / bare;
}

using bench::Fastest;

BENCHMARK(BM_LibraryParts)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_BareGl)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PairedRatio)->Unit(benchmark::kMillisecond);

}  // namespace
