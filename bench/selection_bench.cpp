// Both selection managers' GetSelectedElement as the drawer asks it once per
// element: 1 M elements of one instance occurrence, 10,000 of them stored
// as selections, against one std::map find per element on a (kind, id) map
// built once. Each benchmark iteration asks about all 1 M elements, in
// rising id order (as the drawer walks a block's elements; argument 0) or
// shuffled (argument 1); compare the time per item.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/selection_manager.h"
#include "document/simple_selection_manager.h"
#include "document/view.h"
#include "document/view_status.h"
#include "tests/support/render_doubles.h"

namespace {

using namespace ulv;

constexpr uint64_t kElements = 1'000'000;
constexpr uint64_t kSelectedEvery = kElements / 10'000;
const UlvParentInstancePathInfo kPath{7, 3};

// The element ids in the order the benchmark asks about them.
std::vector<uint64_t> Order(const benchmark::State& state) {
  std::vector<uint64_t> ids(kElements);
  std::iota(ids.begin(), ids.end(), 0);
  if (state.range(0) != 0) std::shuffle(ids.begin(), ids.end(), std::mt19937_64(42));
  return ids;
}

void BM_MapFind(benchmark::State& state) {
  std::map<std::pair<uint32_t, uint64_t>, int> selected;
  for (uint64_t id = 0; id < kElements; id += kSelectedEvery) selected[{eDataObjectFace, id}] = 1;
  const std::vector<uint64_t> ids = Order(state);
  uint64_t found = 0;
  for (auto _ : state) {
    for (uint64_t id : ids) {
      if (selected.find({eDataObjectFace, id}) != selected.end()) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
}

void BM_SelectionManager(benchmark::State& state) {
  test::RenderDoubles doubles;
  UlvModelStatus model;
  UlvView view(nullptr, true);
  doubles.trees.AddTreeOfModel(view.GetOpenGLDrawAssemblyTree(), &model);
  doubles.trees.nodes[&model] = {{}, {kPath, "", UlvMMBox(nullptr)}};
  UlvSelectionManager* manager = view.GetSelectionManager();
  for (uint64_t id = 0; id < kElements; id += kSelectedEvery) {
    UlvSelectionBase face;
    face.m_pModel = &model;
    face.m_PathInfo = kPath;
    face.m_uKind = eDataObjectFace;
    face.m_u64Id = id;
    if (manager->CreateSelection(face) == nullptr) state.SkipWithError("selection refused");
  }
  const std::vector<uint64_t> ids = Order(state);
  uint64_t found = 0;
  for (auto _ : state) {
    for (uint64_t id : ids) {
      if (manager->GetSelectedElement(&model, kPath, eDataObjectFace, id) != nullptr) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
}

void BM_SimpleSelectionManager(benchmark::State& state) {
  UlvSimpleSelectionManager& manager = UlvDataSpace::GetSimpleSelectionManager();
  UlvViewStatus view;
  UlvModelStatus model;
  std::set<UlvSimpleSelection>& selections = manager.ModifySelection();
  selections.clear();
  for (uint64_t id = 0; id < kElements; id += kSelectedEvery) {
    UlvSimpleSelection s;
    s.m_pView = &view;
    s.m_pModel = &model;
    s.m_uTreeKey = 5;
    s.m_uKind = eDataObjectFace;
    s.m_u64Id = id;
    selections.insert(s);
  }
  const std::vector<uint64_t> ids = Order(state);
  uint64_t found = 0;
  for (auto _ : state) {
    for (uint64_t id : ids) {
      if (manager.GetSelectedElement(&view, &model, 5, eDataObjectFace, id) != nullptr) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  manager.ResetInstance();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
}

BENCHMARK(BM_MapFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionManager)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleSelectionManager)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
