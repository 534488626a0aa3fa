// Welding an unwelded triangle mesh: 2M triangles, each with three points of
// its own (6M points of 12 bytes), down to the 1M distinct points of the
// 1000 x 1000 grid they come from (wrapped at the edges, so every point is
// shared by six triangles). UlvRemoveDuplicateVertex works in place; the
// peer, meshoptimizer, makes a remap table and then remaps the index and
// vertex buffers into buffers of their own, as its interface has it.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/mesh_cleanup.h"

namespace {

using ulv::UlvPointI;
using ulv::UlvTri;

constexpr uint32_t kGrid = 1000;
constexpr size_t kDistinct = size_t{kGrid} * kGrid;
constexpr size_t kTris = 2 * kDistinct;
constexpr size_t kPoints = 3 * kTris;

struct UnweldedMesh {
  std::vector<UlvPointI> points;  // three per triangle, in triangle order
  std::vector<UlvTri> tris;       // {3t, 3t + 1, 3t + 2}
};

const UnweldedMesh& Mesh() {
  static const UnweldedMesh s_mesh = [] {
    UnweldedMesh mesh;
    mesh.points.reserve(kPoints);
    mesh.tris.reserve(kTris);
    auto grid = [](uint32_t i, uint32_t j) {
      i %= kGrid;
      j %= kGrid;
      return UlvPointI{i * 4096 + 17, j * 4096 + 5, (i * 7919u + j * 104729u) % 65536u};
    };
    auto add = [&mesh](const UlvPointI& a, const UlvPointI& b, const UlvPointI& c) {
      const uint32_t first = static_cast<uint32_t>(mesh.points.size());
      mesh.points.insert(mesh.points.end(), {a, b, c});
      mesh.tris.push_back(UlvTri{{first, first + 1, first + 2}});
    };
    for (uint32_t j = 0; j < kGrid; ++j) {
      for (uint32_t i = 0; i < kGrid; ++i) {
        add(grid(i, j), grid(i + 1, j), grid(i + 1, j + 1));
        add(grid(i, j), grid(i + 1, j + 1), grid(i, j + 1));
      }
    }
    return mesh;
  }();
  return s_mesh;
}

void BM_UlvRemoveDuplicateVertex(benchmark::State& state) {
  const UnweldedMesh& mesh = Mesh();
  std::vector<UlvPointI> points;
  std::vector<UlvTri> tris;
  int32_t distinct = 0;
  for (auto _ : state) {
    state.PauseTiming();
    points = mesh.points;
    tris = mesh.tris;
    state.ResumeTiming();
    distinct = ulv::UlvRemoveDuplicateVertex(static_cast<int32_t>(kTris), tris.data(), static_cast<int32_t>(kPoints),
                                             points.data(), nullptr);
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(tris.data());
    benchmark::ClobberMemory();
  }
  if (static_cast<size_t>(distinct) != kDistinct) state.SkipWithError("wrong number of distinct points");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}
BENCHMARK(BM_UlvRemoveDuplicateVertex)->Unit(benchmark::kMillisecond);

void BM_MeshoptRemap(benchmark::State& state) {
  const UnweldedMesh& mesh = Mesh();
  const unsigned int* indices = &mesh.tris[0].v[0];
  std::vector<unsigned int> remap(kPoints);
  std::vector<unsigned int> outIndices(kPoints);
  std::vector<UlvPointI> outPoints(kPoints);
  size_t distinct = 0;
  for (auto _ : state) {
    distinct = meshopt_generateVertexRemap(remap.data(), indices, kPoints, mesh.points.data(), kPoints,
                                           sizeof(UlvPointI));
    meshopt_remapIndexBuffer(outIndices.data(), indices, kPoints, remap.data());
    meshopt_remapVertexBuffer(outPoints.data(), mesh.points.data(), kPoints, sizeof(UlvPointI), remap.data());
    benchmark::DoNotOptimize(outPoints.data());
    benchmark::DoNotOptimize(outIndices.data());
    benchmark::ClobberMemory();
  }
  if (distinct != kDistinct) state.SkipWithError("wrong number of distinct points");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}
BENCHMARK(BM_MeshoptRemap)->Unit(benchmark::kMillisecond);

}  // namespace
