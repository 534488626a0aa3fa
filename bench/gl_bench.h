// What the benchmarks that draw share: one GL context for the process
// (256 x 256, EGL surfaceless, llvmpipe; the program ends when none can be
// had), the paired timing of two loops and the fastest-repetition
// statistic.
#pragma once

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "outofcore/memory_block_face_edge.h"
#include "tests/support/gl_fixture.h"

namespace ulv::bench {

inline test::GlContext& GlBenchContext() {
  static test::GlContext* const context = [] {
    auto* c = new test::GlContext;
    if (c->Create(256, 256) != test::GlContext::Result::Ok) {
      std::fprintf(stderr, "no GL context: %s\n", c->error().c_str());
      std::exit(1);
    }
    return c;
  }();
  return *context;
}

// Runs a and b once each per iteration, in alternating order, each timed
// up to its glFinish, and returns their summed times in seconds: both
// sides see the same machine load.
template <class A, class B>
std::pair<double, double> PairedTimes(benchmark::State& state, A&& a, B&& b) {
  using Clock = std::chrono::steady_clock;
  Clock::duration timeA{}, timeB{};
  bool aFirst = false;
  for (auto _ : state) {
    aFirst = !aFirst;
    for (int pass = 0; pass < 2; ++pass) {
      const bool isA = (pass == 0) == aFirst;
      const Clock::time_point start = Clock::now();
      if (isA) {
        a();
      } else {
        b();
      }
      glFinish();
      (isA ? timeA : timeB) += Clock::now() - start;
    }
  }
  return {std::chrono::duration<double>(timeA).count(), std::chrono::duration<double>(timeB).count()};
}

// The ratio of PairedTimes (a over b).
template <class A, class B>
double PairedRatio(benchmark::State& state, A&& a, B&& b) {
  const auto [timeA, timeB] = PairedTimes(state, a, b);
  return timeA / timeB;
}

// The bare GL calls that draw a face/edge record's faces, with the vertex
// and normal arrays enabled by the caller: the peer the drawer's face
// drawing is measured against.
inline void DrawFacesRaw(const UlvMemoryBlockFaceEdge& record) {
  for (uint64_t f = 0; f < record.GetFaceSize(); ++f) {
    const UlvFaceDispPolygon& face = *record.GetFaceAt(f);
    glVertexPointer(3, GL_FLOAT, 0, face.coords.data());
    glNormalPointer(GL_FLOAT, 0, face.normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * face.triangleNum), GL_UNSIGNED_INT, face.indices.data());
  }
}

// The fastest repetition is the one least disturbed by other work on the
// machine: run with --benchmark_repetitions=N and
// --benchmark_enable_random_interleaving=true and compare the minima.
inline double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace ulv::bench
