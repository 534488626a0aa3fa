// What the benchmarks that draw share: one GL context for the process
// (256 x 256, EGL surfaceless, llvmpipe; the program ends when none can be
// had) and the fastest-repetition statistic.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// The fastest repetition is the one least disturbed by other work on the
// machine: run with --benchmark_repetitions=N and
// --benchmark_enable_random_interleaving=true and compare the minima.
inline double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace ulv::bench
