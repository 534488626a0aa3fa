// The host hook chain as the drawer calls it once per element (an info
// record made for the view, the chain run over the view's draw-object
// clones, the built-in step when the chain allows it): with no clone and
// with one clone that lets the chain go on, against one direct virtual call
// of the same slot in the same loop. Each benchmark iteration is 10 M
// calls; compare the time per item.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "document/draw_object.h"
#include "document/hook_chain.h"
#include "outofcore/disp_data_object.h"
#include "tests/support/hook_doubles.h"

namespace {

using ulv::UlvDrawObject;
using Info = ulv::UlvDrawObject::UlvDrawObjectInfo;

constexpr int64_t kCalls = 10'000'000;

class ContinuingHook : public ulv::test::NullDrawObject {
 public:
  void OnDrawEdgeElement(UlvDrawObjectInfo&, const ulv::UlvEdgeDispLine&, uint32_t, uint32_t id) override {
    m_uSum += id;
  }
  uint64_t m_uSum = 0;
};

void BM_DirectVirtualCall(benchmark::State& state) {
  ContinuingHook hook;
  UlvDrawObject* target = &hook;
  benchmark::DoNotOptimize(target);
  const ulv::UlvEdgeDispLine edge;
  uint64_t drawn = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < kCalls; ++i) {
      Info info(nullptr);
      target->OnDrawEdgeElement(info, edge, 0, static_cast<uint32_t>(i));
      if (info.m_bContinue) ++drawn;
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// range(0): the number of clones (0 or 1).
void BM_HookChain(benchmark::State& state) {
  ContinuingHook hook;
  std::vector<UlvDrawObject*> clones;
  if (state.range(0) > 0) clones.push_back(&hook);
  benchmark::DoNotOptimize(clones.data());
  const ulv::UlvEdgeDispLine edge;
  uint64_t drawn = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < kCalls; ++i) {
      Info info(nullptr);
      const uint32_t id = static_cast<uint32_t>(i);
      if (ulv::UlvCallHookChain(clones, info, [&](UlvDrawObject* h, Info& in) { h->OnDrawEdgeElement(in, edge, 0, id); })) {
        ++drawn;
      }
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(BM_DirectVirtualCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HookChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
