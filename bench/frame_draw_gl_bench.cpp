// A whole frame of the drawer on generated grid models of 1 M and 10 M
// triangles (bench/frame_bench_model.h: thousands of part instances, each
// its own face/edge block of two 256-triangle faces) opened as the data
// space opens models (one block loaded at a time, so every frame decodes
// what it draws), on the shared 256 x 256 context (EGL surfaceless,
// llvmpipe), each side of a pair starting with the view's PreDraw on a
// cleared window and ending in glFinish:
//   - BM_FrameAgainstRawDraw: Draw against a minimal raw-GL program that
//     draws the same triangles from arrays decoded once, instance by
//     instance under its matrix (frame_over_raw; the frame's decode+draw
//     triangles per second, frame_triangles_per_s);
//   - BM_FrameAgainstDecodeAndRawDraw: Draw against decoding each
//     instance's block image (a copy of its own) and drawing it raw: what
//     the walk, the culling, the sorting and the occlusion queries cost
//     (frame_over_decode_and_raw);
//   - BM_LevelOfDetailSettles: the 1 M model with two coarser levels at
//     FPS keep 20 (50 ms a frame): the frame of level 0 (level0_ms) and the
//     frame from which every later one stays within the budget (settled_at,
//     1 the first; frames_over_budget_from_10 counts the misses from the
//     tenth on).
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// and compare the minima.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_work_folder.h"
#include "bench/frame_bench_model.h"
#include "bench/gl_bench.h"
#include "document/data_space.h"
#include "document/model_status_access.h"
#include "document/open_model_option.h"
#include "document/settings.h"
#include "document/view.h"
#include "foundation/box.h"
#include "outofcore/display_record_codec.h"
#include "platform/window.h"
#include "render/open_gl_draw.h"

namespace {

using namespace ulv;
using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;

constexpr int kSize = 256;

// The process's work folder and the frame settings every scene shares.
struct Work {
  Work() {
    const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    UlvSetPlaneBackgroundColor(background);
    UlvSetShowProgressMode(nullptr, false);
  }
  bench::BenchWorkFolder dir{"ulv-frame-bench"};
};
Work& TheWork() {
  static Work* const work = new Work;
  return *work;
}

// One model in a window view of its own, fitted to it.
class Scene {
 public:
  Scene(const char* name, uint32_t columns, uint32_t rows, uint32_t levels) {
    bench::GlBenchContext();
    const CString path(TheWork().dir.File(std::string(name) + ".ulv").c_str());
    if (!bench::WriteFrameBenchModel(path, columns, rows, levels, &m_model)) Die("the model cannot be written");
    m_hWnd = reinterpret_cast<HWND>(this);
    plat::RegisterWindow(m_hWnd, CRect(0, 0, kSize, kSize));
    m_pView = std::make_unique<UlvView>(m_hWnd, false);
    if (UlvDataSpace::GetInstance()->OpenModel(path, {m_pView->GetViewStatus()}, UlvOpenModelOption(), &m_pStatus) !=
        0) {
      Die("the model does not open");
    }
    double box[2][3];
    if (!UlvGetMMBox(m_pStatus, box)) Die("the model has no box");
    const EBox scene(ECoord3(box[0][0], box[0][1], box[0][2]), ECoord3(box[1][0], box[1][1], box[1][2]));
    m_pView->SetSceneBox(scene);
    m_pView->UlvAutoScale(scene, 1.05);
    BuildRaw();
  }

  // The library's frame.
  void Frame() {
    Begin();
    m_pView->GetOpenGLDraw()->Draw();
  }
  // The same triangles from the arrays decoded once.
  void Raw() {
    Begin();
    RawDraw(false);
  }
  // Each instance's block image decoded, then drawn raw.
  void DecodeAndRaw() {
    Begin();
    RawDraw(true);
  }

  const bench::FrameBenchModel& Model() const { return m_model; }
  UlvView& View() { return *m_pView; }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::fprintf(stderr, "frame bench: %s\n", what);
    std::exit(1);
  }
  void Begin() {
    glViewport(0, 0, kSize, kSize);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_pView->PreDraw();
  }
  // One part block as the library stores it, decoded once, and one copy of
  // its image per instance.
  void BuildRaw() {
    UlvMemoryBlockFaceEdge record;
    for (uint32_t f = 0; f < bench::kFacesPerPart; ++f) bench::FillPatchFace(record.PushBackFace(), f, 0, f + 1);
    const float box[6] = {0.0f, 0.0f, -bench::kPartDepth, bench::kPartWidth, bench::kPartHeight, bench::kPartDepth};
    for (int i = 0; i < 6; ++i) record.m_node.box.v[i] = box[i];
    record.m_iCoordinateWidth = 2;
    record.m_afGridOrigin[2] = -bench::kPartDepth;
    record.m_fGridStep = 0.001f;
    record.m_base.recordNum = bench::kFacesPerPart;
    std::vector<uint8_t> firstSmall, secondSmall;
    std::vector<uint8_t> image(static_cast<size_t>(Codec::GetSizeToStore(record, 1, firstSmall, secondSmall)), 0);
    Codec::Encode(record, 1, firstSmall, secondSmall, image);
    m_vImages.assign(m_model.instances, image);
    if (!Decode(image, m_decoded)) Die("the part image does not decode");
    m_scratch = m_decoded;
    m_vMatrices.clear();
    for (uint32_t i = 0; i < m_model.instances; ++i) {
      EMatrix4 m;
      m.Translate(EVector3(bench::kPitchX * (i % m_model.columns), bench::kPitchY * (i / m_model.columns), 0.0));
      m_vMatrices.emplace_back(16);
      m.GetElements(m_vMatrices.back().data());
    }
  }
  static bool Decode(const std::vector<uint8_t>& image, UlvMemoryBlockFaceEdge& record) {
    uint32_t transparency = 0;
    return Codec::Decode(image.data(), image.size(), false, 1, record, nullptr, nullptr, &transparency);
  }
  void RawDraw(bool decode) {
    const uint32_t face = UlvDataSpace::GetDrawStatus().m_uDefaultFaceColor;
    const float color[4] = {(face >> 24) / 255.0f, ((face >> 16) & 0xFF) / 255.0f, ((face >> 8) & 0xFF) / 255.0f,
                            1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, color);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glMatrixMode(GL_MODELVIEW);
    for (uint32_t i = 0; i < m_model.instances; ++i) {
      if (decode && !Decode(m_vImages[i], m_scratch)) Die("a part image does not decode");
      const UlvMemoryBlockFaceEdge& part = decode ? m_scratch : m_decoded;
      glPushMatrix();
      glMultMatrixd(m_vMatrices[i].data());
      bench::DrawFacesRaw(part);
      glPopMatrix();
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }

  bench::FrameBenchModel m_model;
  HWND m_hWnd = nullptr;
  std::unique_ptr<UlvView> m_pView;
  UlvModelStatus* m_pStatus = nullptr;
  UlvMemoryBlockFaceEdge m_decoded;
  UlvMemoryBlockFaceEdge m_scratch;
  std::vector<std::vector<uint8_t>> m_vImages;
  std::vector<std::vector<double>> m_vMatrices;
};

// The 1 M model (32 x 64 instances) and the 10 M one (128 x 160).
Scene& TheScene(int64_t which) {
  static Scene* scenes[2] = {nullptr, nullptr};
  if (scenes[which] == nullptr) {
    scenes[which] = which == 0 ? new Scene("one_million", 32, 64, 1) : new Scene("ten_million", 128, 160, 1);
  }
  return *scenes[which];
}

void ReportTriangles(benchmark::State& state, Scene& scene) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.Model().triangles));
  state.counters["triangles"] = static_cast<double>(scene.Model().triangles);
  state.counters["instances"] = scene.Model().instances;
  // What the last frame drew, to show it drew what the peer did.
  const UlvDrawDebugInfo& debug = scene.View().GetOpenGLDraw()->GetDrawDebugInfo();
  state.counters["frame_triangles"] = debug.m_uTriangleCount;
  state.counters["frame_hidden_parts"] = debug.m_uHiddenCount;
}

void BM_FrameAgainstRawDraw(benchmark::State& state) {
  Scene& scene = TheScene(state.range(0));
  scene.Frame();  // the first frame loads what the next ones decode
  const auto [frame, raw] = bench::PairedTimes(state, [&] { scene.Frame(); }, [&] { scene.Raw(); });
  state.counters["frame_over_raw"] = frame / raw;
  // The frame's own rate: it decodes and draws every triangle it draws.
  const double triangles = static_cast<double>(state.iterations()) * static_cast<double>(scene.Model().triangles);
  state.counters["frame_triangles_per_s"] = triangles / frame;
  state.counters["raw_triangles_per_s"] = triangles / raw;
  ReportTriangles(state, scene);
}

void BM_FrameAgainstDecodeAndRawDraw(benchmark::State& state) {
  Scene& scene = TheScene(state.range(0));
  scene.Frame();
  state.counters["frame_over_decode_and_raw"] =
      bench::PairedRatio(state, [&] { scene.Frame(); }, [&] { scene.DecodeAndRaw(); });
  ReportTriangles(state, scene);
}

void BM_LevelOfDetailSettles(benchmark::State& state) {
  static Scene* const scene = new Scene("levels", 32, 64, 3);
  constexpr int kFrames = 30;
  constexpr uint32_t kBudgetMs = 50;
  for (auto _ : state) {
    UlvSetFPSKeepMode(0);
    UlvResetDrawTimeInfo(&scene->View());
    const auto start = std::chrono::steady_clock::now();
    scene->Frame();
    glFinish();
    const double level0 = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    UlvResetDrawTimeInfo(&scene->View());
    UlvSetFPSKeepMode(20);
    int settled = 0, missesFrom10 = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
      const auto t0 = std::chrono::steady_clock::now();
      scene->Frame();
      glFinish();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms > kBudgetMs) {
        settled = 0;
        if (frame >= 10) ++missesFrom10;
      } else if (settled == 0) {
        settled = frame;
      }
    }
    state.counters["level0_ms"] = level0;
    state.counters["settled_at"] = settled;
    state.counters["frames_over_budget_from_10"] = missesFrom10;
    state.counters["last_level"] = scene->View().GetOpenGLDraw()->GetDrawDebugInfo().m_uLevel;
  }
  UlvSetFPSKeepMode(0);
}

using bench::Fastest;

BENCHMARK(BM_FrameAgainstRawDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FrameAgainstDecodeAndRawDraw)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_LevelOfDetailSettles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
