// The drawer's face pick test against a brute-force loop over the same
// arrays that places every vertex in the window and tests every triangle in
// 2-D, both picking at the window's centre in an orthographic 256 x 256
// view:
//   - Block: a display block of 1 M triangles, 10,000 faces of 100 (a
//     10 x 5 grid of quads each, 66 vertices) tiling 100 x 100 units; the
//     box pre-test skips the faces away from the pick point.
//   - OneFace: one face of 1 M triangles (a 1000 x 500 grid) under the
//     pick point, which every triangle must be looked at for.
// Items are triangles: compare the triangles per second of each pair, run
// with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// and taking the fastest repetition of each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "outofcore/disp_data_object.h"
#include "render/pick.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/render/open_gl_draw_pick_peer.h"

namespace {

using namespace ulv;
using Pick = UlvOpenGLDrawPickTestPeer;

constexpr int32_t kViewport = 256;

// A grid of nu x nv quads over [x0, x0 + w] x [y0, y0 + h] at z = 0.
UlvFaceDispPolygon GridFace(uint32_t nu, uint32_t nv, float x0, float y0, float w, float h) {
  UlvFaceDispPolygon face;
  face.kind = 10001;
  face.vertexNum = (nu + 1) * (nv + 1);
  face.triangleNum = 2 * nu * nv;
  face.coords.reserve(3 * face.vertexNum);
  for (uint32_t j = 0; j <= nv; ++j) {
    for (uint32_t i = 0; i <= nu; ++i) {
      face.coords.insert(face.coords.end(), {x0 + w * static_cast<float>(i) / static_cast<float>(nu),
                                             y0 + h * static_cast<float>(j) / static_cast<float>(nv), 0.0f});
    }
  }
  face.normals.assign(face.coords.size(), 0.0f);
  face.indices.reserve(3 * face.triangleNum);
  for (uint32_t j = 0; j < nv; ++j) {
    for (uint32_t i = 0; i < nu; ++i) {
      const uint32_t a = j * (nu + 1) + i, b = a + 1, c = a + nu + 1, d = c + 1;
      face.indices.insert(face.indices.end(), {a, b, d, a, d, c});
    }
  }
  return face;
}

// The scene of one benchmark: its faces and a drawer of a host view whose
// window shows [centre - half, centre + half]^2.
struct Scene {
  Scene(std::vector<UlvFaceDispPolygon> f, double centre, double half) : faces(std::move(f)) {
    view.m_Viewport = CRect(0, 0, kViewport, kViewport);
    view.m_Modelview[12] = -centre;
    view.m_Modelview[13] = -centre;
    view.m_Projection[0] = 1.0 / half;
    view.m_Projection[5] = 1.0 / half;
    UlvDrawInfo& info = UlvOpenGLDrawTestPeer::DrawInfo(*drawer);
    info.m_Viewport = CRect(0, 0, kViewport, kViewport);
    info.m_aiPickPoint[0] = kViewport / 2;
    info.m_aiPickPoint[1] = kViewport / 2;
    Pick::SetupPickCheckInfo(*drawer, check);
    for (const UlvFaceDispPolygon& face : faces) triangles += face.triangleNum;
  }

  std::vector<UlvFaceDispPolygon> faces;
  test::TestHostView view;
  std::unique_ptr<UlvOpenGLDraw> drawer = std::make_unique<UlvOpenGLDraw>(&view);
  st_PickCheckInfo check;
  uint64_t triangles = 0;
};

Scene& BlockScene() {
  static Scene* const scene = [] {
    std::vector<UlvFaceDispPolygon> faces;
    faces.reserve(10'000);
    for (uint32_t k = 0; k < 10'000; ++k) {
      faces.push_back(GridFace(10, 5, static_cast<float>(k % 100), static_cast<float>(k / 100), 1.0f, 1.0f));
    }
    return new Scene(std::move(faces), 50.0, 50.0);
  }();
  return *scene;
}

Scene& OneFaceScene() {
  static Scene* const scene = [] {
    std::vector<UlvFaceDispPolygon> faces;
    faces.push_back(GridFace(1000, 500, 0.0f, 0.0f, 100.0f, 100.0f));
    return new Scene(std::move(faces), 50.0, 50.0);
  }();
  return *scene;
}

// The drawer's test on every face: the nearest hit's depth (1e30: none).
double PickNearest(Scene& scene) {
  double nearest = 1e30;
  // A test changes the record's depth only when it picks.
  st_PickCheckInfo check = scene.check;
  for (const UlvFaceDispPolygon& face : scene.faces) {
    double point[3];
    if (Pick::IsFacePicked(*scene.drawer, face, check, point) && check.m_dDepth < nearest) {
      nearest = check.m_dDepth;
    }
  }
  return nearest;
}

// Every vertex placed in the window, every triangle asked whether it holds
// the pick point (edge functions), the nearest depth kept.
double BruteForceNearest(Scene& scene) {
  static std::vector<double> placed;
  const st_PickCheckInfo& check = scene.check;
  const EMatrix4& m = check.m_InstanceToClip;
  const double halfW = check.m_dViewportWidth / 2, halfH = check.m_dViewportHeight / 2;
  const double px = check.m_iPickX, py = check.m_iPickY;
  double nearest = 1e30;
  for (const UlvFaceDispPolygon& face : scene.faces) {
    placed.resize(3 * uint64_t{face.vertexNum});
    const float* c = face.coords.data();
    for (uint64_t i = 0; i < face.vertexNum; ++i) {
      const double x = c[3 * i], y = c[3 * i + 1], z = c[3 * i + 2];
      const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
      placed[3 * i] = ((x * m[0] + y * m[4] + z * m[8] + m[12]) / w + 1.0) * halfW;
      placed[3 * i + 1] = halfH - (x * m[1] + y * m[5] + z * m[9] + m[13]) / w * halfH;
      placed[3 * i + 2] = (x * m[2] + y * m[6] + z * m[10] + m[14]) / w;
    }
    const uint32_t* idx = face.indices.data();
    for (uint64_t t = 0; t < face.triangleNum; ++t) {
      const double* a = &placed[3 * uint64_t{idx[3 * t]}];
      const double* b = &placed[3 * uint64_t{idx[3 * t + 1]}];
      const double* d = &placed[3 * uint64_t{idx[3 * t + 2]}];
      const double e0 = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
      const double e1 = (d[0] - b[0]) * (py - b[1]) - (d[1] - b[1]) * (px - b[0]);
      const double e2 = (a[0] - d[0]) * (py - d[1]) - (a[1] - d[1]) * (px - d[0]);
      const bool inside = (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
      if (inside && a[2] < nearest) nearest = a[2];
    }
  }
  return nearest;
}

void Run(benchmark::State& state, Scene& scene, double (*nearest)(Scene&)) {
  double depth = 1e30;
  for (auto _ : state) {
    depth = nearest(scene);
    benchmark::DoNotOptimize(depth);
  }
  if (!(depth < 2)) state.SkipWithError("nothing picked");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * scene.triangles));
}

void BM_PickBlock(benchmark::State& state) { Run(state, BlockScene(), PickNearest); }
void BM_BruteForceBlock(benchmark::State& state) { Run(state, BlockScene(), BruteForceNearest); }
void BM_PickOneFace(benchmark::State& state) { Run(state, OneFaceScene(), PickNearest); }
void BM_BruteForceOneFace(benchmark::State& state) { Run(state, OneFaceScene(), BruteForceNearest); }

BENCHMARK(BM_PickBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickOneFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceOneFace)->Unit(benchmark::kMillisecond);

}  // namespace
