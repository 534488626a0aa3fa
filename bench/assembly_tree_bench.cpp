// The assembly-tree overlay on a model of 100,000 nodes (316 assemblies of
// 316 placed parts under one root, each part with its own instance key):
//   - building and updating the display data (BM_BuildAndUpdate) against
//     copying the tree's records vector (BM_CopyRecords); the build reads
//     the block again each time (the model block and note are activated on
//     the way, so the one-block manager unloads the tree block in between);
//   - the lookup of a node by instance key, every key once in shuffled
//     order (BM_KeyLookup), against std::lower_bound on the same sorted
//     keys (BM_LowerBound);
//   - grouping 1,000 and 10,000 disjoint children of one node
//     (BM_PrepareVirtualAssembly), its display data rebuilt outside the
//     timing before each run.
// Compare the times per iteration of each pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_work_folder.h"
#include "document/data_space.h"
#include "document/open_model_option.h"
#include "document/view.h"
#include "document/view_status.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "tests/render/open_gl_draw_assembly_tree_peer.h"
#include "tests/support/tree_model.h"

namespace {

using namespace ulv;
using Tree = UlvOpenGLDrawAssemblyTree;
using Peer = UlvOpenGLDrawAssemblyTreeTestPeer;

constexpr int kAssemblies = 316;
constexpr int kPartsPerAssembly = 316;

// The process's work folder and the models written into it; removed at
// exit.
class Models {
 public:
  static Models& Get() {
    static Models s_models;
    return s_models;
  }
  ~Models() {
    UlvDataSpace::GetInstance()->CloseAllView();
    UlvDataSpace::GetInstance()->CloseAllModel();
  }

  // The tree of a model of nodes, opened into a view of its own.
  Tree* Open(const std::vector<UlvAssemblyTreeData>& nodes) {
    const CString path(m_folder.File("model" + std::to_string(m_views.size()) + ".ulv").c_str());
    if (!test::WriteTreeModel(path, nodes)) return nullptr;
    m_views.push_back(std::make_unique<UlvView>(nullptr, false));
    UlvViewInterface* view = m_views.back().get();
    UlvModelStatus* model = nullptr;
    if (UlvDataSpace::GetInstance()->OpenModel(path, {view->GetViewStatus()}, UlvOpenModelOption(), &model) != 0) {
      return nullptr;
    }
    return view->GetOpenGLDrawAssemblyTree()->GetTreeOfModel(model);
  }

  // The large model's tree, built.
  Tree* Large() {
    if (m_pLarge == nullptr) {
      test::TreeBuilder tree;
      const uint64_t root = tree.Add(0, "root");
      for (int a = 0; a < kAssemblies; ++a) {
        const uint64_t assembly = tree.Add(root, "assembly");
        for (int p = 0; p < kPartsPerAssembly; ++p) {
          const uint64_t part = tree.Add(assembly, "part");
          tree.Node(part).geometryReference = part / 4 + 1;
          tree.Node(part).thirdReference = part % 4;
          tree.Node(part).permanentId = "id";
        }
      }
      m_pLarge = Open(tree.Nodes());
      if (m_pLarge != nullptr) m_pLarge->PrepareForDraw();
    }
    return m_pLarge;
  }

 private:
  Models() : m_folder("ulv-tree-bench") {}

  bench::BenchWorkFolder m_folder;  // outlives the models
  std::vector<std::unique_ptr<UlvView>> m_views;
  Tree* m_pLarge = nullptr;
};

void BM_CopyRecords(benchmark::State& state) {
  Tree* tree = Models::Get().Large();
  if (tree == nullptr) return state.SkipWithError("no model");
  const std::vector<UlvAssemblyTreeData>& records = Peer::Records(*tree);
  for (auto _ : state) {
    std::vector<UlvAssemblyTreeData> copy(records);
    benchmark::DoNotOptimize(copy.data());
    state.PauseTiming();
    copy = {};
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(records.size());
}

void BM_BuildAndUpdate(benchmark::State& state) {
  Tree* tree = Models::Get().Large();
  if (tree == nullptr) return state.SkipWithError("no model");
  for (auto _ : state) {
    state.PauseTiming();
    tree->ResetInstance();
    state.ResumeTiming();
    tree->PrepareForDraw();
  }
  state.counters["records"] = static_cast<double>(Peer::Records(*tree).size());
}

// Every part's instance key, shuffled.
std::vector<UlvParentInstancePathInfo> Keys(Tree* tree) {
  std::vector<UlvParentInstancePathInfo> keys;
  for (uint32_t i = 1; i < tree->GetNoVirtualTreeSize(); ++i) {
    const UlvParentInstancePathInfo* key = tree->GetParentInstancePathInfo(i);
    if (key != nullptr && key->m_u64PathValue != 0) keys.push_back(*key);
  }
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
  return keys;
}

void BM_KeyLookup(benchmark::State& state) {
  Tree* tree = Models::Get().Large();
  if (tree == nullptr) return state.SkipWithError("no model");
  const std::vector<UlvParentInstancePathInfo> keys = Keys(tree);
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const UlvParentInstancePathInfo& key : keys) sum += tree->GetAssemblyTreeDataIndex(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void BM_LowerBound(benchmark::State& state) {
  Tree* tree = Models::Get().Large();
  if (tree == nullptr) return state.SkipWithError("no model");
  const std::vector<UlvParentInstancePathInfo> keys = Keys(tree);
  std::vector<std::pair<UlvParentInstancePathInfo, uint32_t>> sorted;
  for (uint32_t i = 0; i < keys.size(); ++i) sorted.emplace_back(keys[i], i + 1);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const UlvParentInstancePathInfo& key : keys) {
      auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                 [](const auto& entry, const UlvParentInstancePathInfo& k) { return entry.first < k; });
      if (it != sorted.end() && it->first == key) sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void BM_PrepareVirtualAssembly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  test::TreeBuilder builder;
  const uint64_t root = builder.Add(0, "root");
  // Disjoint boxes on a square grid in the x-y plane.
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  for (int k = 0; k < n; ++k) {
    const float x = 2.0f * static_cast<float>(k % side), y = 2.0f * static_cast<float>(k / side);
    builder.Add(root, "child", test::TreeBox(x, y, 0, x + 1, y + 1, 1));
  }
  Tree* tree = Models::Get().Open(builder.Nodes());
  if (tree == nullptr) return state.SkipWithError("no model");
  for (auto _ : state) {
    state.PauseTiming();
    tree->ResetInstance();
    tree->PrepareForDraw();
    state.ResumeTiming();
    if (!Peer::PrepareVirtualAssembly(*tree, static_cast<uint32_t>(root))) state.SkipWithError("nothing grouped");
  }
  state.counters["groups"] = static_cast<double>(Peer::Records(*tree)[root].children.size());
}

BENCHMARK(BM_CopyRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowerBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareVirtualAssembly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
