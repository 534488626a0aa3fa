// The border lines of a highlight record of 1 M triangles (a 1000 x 500
// grid of quads, whose outline is 3000 lines) against std::sort of the
// record's 3 M lines packed as (smaller index << 32 | larger), the least a
// border must do to find the lines met once. Items are triangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/selection_highlight.h"

namespace {

using namespace ulv;

constexpr uint32_t kU = 1000, kV = 500;
constexpr uint64_t kTriangles = 2ull * kU * kV;

const std::vector<uint32_t>& GridIndices() {
  static const std::vector<uint32_t>* const indices = [] {
    auto* v = new std::vector<uint32_t>;
    v->reserve(3 * kTriangles);
    for (uint32_t j = 0; j < kV; ++j) {
      for (uint32_t i = 0; i < kU; ++i) {
        const uint32_t a = j * (kU + 1) + i, b = a + 1, c = a + kU + 1, d = c + 1;
        v->insert(v->end(), {a, b, d, a, d, c});
      }
    }
    return v;
  }();
  return *indices;
}

void BM_BorderLines(benchmark::State& state) {
  const std::vector<uint32_t>& indices = GridIndices();
  std::vector<uint32_t> border;
  for (auto _ : state) {
    UlvCalcBorderLines(indices.data(), indices.size(), kTriangles, (kU + 1) * (kV + 1), false, border);
    benchmark::DoNotOptimize(border.data());
  }
  if (border.size() != 2 * 2 * (kU + kV)) state.SkipWithError("not the outline");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTriangles));
}

void BM_SortLines(benchmark::State& state) {
  const std::vector<uint32_t>& indices = GridIndices();
  std::vector<uint64_t> lines;
  lines.reserve(indices.size());
  for (size_t t = 0; t < indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
      lines.push_back(a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a);
    }
  }
  std::vector<uint64_t> work;
  for (auto _ : state) {
    work = lines;
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTriangles));
}

BENCHMARK(BM_BorderLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortLines)->Unit(benchmark::kMillisecond);

}  // namespace
