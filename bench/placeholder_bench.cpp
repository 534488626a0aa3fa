/*
 * Times formatting a string and a padded number into a fresh CString each pass.
 */
#include <benchmark/benchmark.h>

#include "platform/cstring.h"

static void BM_CStringFormat(benchmark::State& state) {
  for (auto _ : state) {
    ulv::CString s;
    s.Format("%s-%04ld", "KES_TMP_FOLDER", 2026L);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_CStringFormat);
