// Transforming a million points: through EFixedMatrix4 (regular flag cached,
// divide skipped) and EMatrix4 (divide by w), against a plain 4x4 loop over
// raw doubles that does the same arithmetic with the matrix in locals.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/matrix4.h"

namespace {

constexpr size_t kPoints = 1000000;

// The generator is seeded with a constant, so each call returns the same points and the benchmarks
// work on equal input.
std::vector<ulv::ECoord3> MakePoints() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> d(-1000.0, 1000.0);
  std::vector<ulv::ECoord3> points(kPoints);
  for (ulv::ECoord3& p : points) p.SetComponents(d(rng), d(rng), d(rng));
  return points;
}

// Only rotation, scaling and translation go in, so w stays 1 for these points; the plain loop
// relies on this when it leaves out w and the divide.
ulv::EMatrix4 MakeMatrix() {
  ulv::EMatrix4 m;
  m.Rotate(0.7, ulv::EVector3(1.0, 2.0, 3.0));
  m.Scale(1.5);
  m.Translate(ulv::EVector3(10.0, -20.0, 30.0));
  return m;
}

template <class Matrix>
void TransformAll(benchmark::State& state) {
  const std::vector<ulv::ECoord3> source = MakePoints();
  std::vector<ulv::ECoord3> points = source;
  const Matrix m(MakeMatrix());
  for (auto _ : state) {
    for (ulv::ECoord3& p : points) p *= m;
    benchmark::DoNotOptimize(points.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    // The points are transformed in place, so they are restored off the clock; otherwise the 1.5
    // scale would compound, to about 58 times after ten iterations, and in the end overflow.
    points = source;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}

void BM_FixedMatrixTransform(benchmark::State& state) { TransformAll<ulv::EFixedMatrix4>(state); }
BENCHMARK(BM_FixedMatrixTransform)->Unit(benchmark::kMillisecond);

void BM_MatrixTransformWithDivide(benchmark::State& state) { TransformAll<ulv::EMatrix4>(state); }
BENCHMARK(BM_MatrixTransformWithDivide)->Unit(benchmark::kMillisecond);

void BM_PlainLoop4x4(benchmark::State& state) {
  const std::vector<ulv::ECoord3> source = MakePoints();
  std::vector<double> xyz(kPoints * 3);
  double m[16];
  MakeMatrix().GetElements(m);
  // Packs point i into xyz[3i] to xyz[3i + 2], undoing the in-place transform.
  auto reset = [&] {
    for (size_t i = 0; i < kPoints; ++i) source[i].GetComponents(&xyz[i * 3]);
  };
  reset();
  for (auto _ : state) {
    double* p = xyz.data();
    for (size_t i = 0; i < kPoints; ++i, p += 3) {
      // All three inputs are copied first because p[0] is overwritten while the next two sums
      // still need x.
      const double x = p[0], y = p[1], z = p[2];
      // Points are row vectors here: the translation sits in m[12] to m[14].
      p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
      p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
      p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
    }
    benchmark::DoNotOptimize(xyz.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}
BENCHMARK(BM_PlainLoop4x4)->Unit(benchmark::kMillisecond);

}  // namespace
