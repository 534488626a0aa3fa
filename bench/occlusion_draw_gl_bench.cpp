// Occlusion-query part drawing: 2,000 parts of one face of 512 lit
// triangles in a 50 x 40 grid over the view, and one large square as the
// occluder, drawn with occlusion mode on and off in the same run (EGL
// surfaceless, llvmpipe):
//   - BM_Hidden: the occluder in front covers 90 % of the view, so 90 % of
//     the parts lie behind it;
//   - BM_NothingHidden: the same occluder behind every part.
// Each reports the milliseconds per frame with queries (on_ms) and without
// (off_ms) and their ratio. With 2,001 opaque parts at most 1,000 are
// queried; the 1,001 largest (the occluder among them) are drawn plainly,
// which bounds what the queries can save. Run with
// --benchmark_repetitions=5.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/part_draw_bench.h"

namespace {

using namespace ulv;
using Peer = UlvOpenGLDrawTestPeer;

constexpr uint32_t kColumns = 50;
constexpr uint32_t kRows = 40;
constexpr float kPartSize = 0.3f;
constexpr float kHiddenWidth = 14.4f;  // 90 % of the view's 16 units

// Blocks: 0 the occluder in front, 1 the occluder behind, 2 the part.
bench::PartDrawBench& TheBench() {
  static bench::PartDrawBench* const b = [] {
    auto occluder = [](float z) {
      test::DisplayModelBlock block;
      block.faceEdge = [z](UlvMemoryBlockFaceEdge* record) {
        test::AddSquare(record, 1, test::GivenColor(0x804020FFu), 0, 0, kHiddenWidth, 16, z);
        test::FinishDisplayBlock(record);
      };
      return block;
    };
    test::DisplayModelBlock part;
    part.faceEdge = [](UlvMemoryBlockFaceEdge* record) {
      bench::AddGridFace(record, 1, 0xC0C0C0FFu, 0, 0, kPartSize, 0);
      test::FinishDisplayBlock(record);
    };
    return new bench::PartDrawBench({occluder(5), occluder(-5), part});
  }();
  return *b;
}

struct Frame {
  explicit Frame(size_t occluderBlock) : bench(TheBench()) {
    if (!bench.IsReady()) return;
    test::PartDrawScene& scene = bench.Scene();
    scene.BeginModel(bench.Drawer());
    parts.push_back(scene.Part(1, occluderBlock));
    for (uint32_t j = 0; j < kRows; ++j) {
      for (uint32_t i = 0; i < kColumns; ++i) {
        EMatrix4 m;
        m.Translate(EVector3(0.32 * i, 0.4 * j, 0));
        parts.push_back(scene.Part(2 + j * kColumns + i, 2, m));
      }
    }
  }
  void Draw(bool occlusion) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Peer::DrawInfo(bench.Drawer()).m_Settings.m_bOcclusionMode = occlusion;
    Peer::DebugInfo(bench.Drawer()).ResetAllValue();
    st_SeparateDrawPhase phase;
    ok = Peer::DrawPartInstanceWithOccQuery(bench.Drawer(), parts, phase) && ok;
    if (occlusion) hidden = Peer::DebugInfo(bench.Drawer()).m_uHiddenCount;
  }

  bench::PartDrawBench& bench;
  std::vector<ToBeDrawPartInstanceInfo> parts;
  bool ok = true;
  uint32_t hidden = 0;
};

void Run(benchmark::State& state, size_t occluderBlock) {
  Frame frame(occluderBlock);
  if (!frame.bench.IsReady()) return state.SkipWithError(frame.bench.Error().c_str());
  const auto [on, off] = bench::PairedTimes(state, [&] { frame.Draw(true); }, [&] { frame.Draw(false); });
  if (!frame.ok) state.SkipWithError("a part was not drawn");
  const double n = static_cast<double>(state.iterations());
  state.counters["on_ms"] = 1e3 * on / n;
  state.counters["off_ms"] = 1e3 * off / n;
  state.counters["off_over_on"] = off / on;
  state.counters["hidden_parts"] = frame.hidden;
}

void BM_Hidden(benchmark::State& state) { Run(state, 0); }
void BM_NothingHidden(benchmark::State& state) { Run(state, 1); }

BENCHMARK(BM_Hidden)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NothingHidden)->Unit(benchmark::kMillisecond);

}  // namespace
