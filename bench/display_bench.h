// What the display-block benchmarks share: the tessellated CAD part
// (patches of a wavy surface, 2 x 1 each, at their own places in a 100 x 100
// area, as a grid of shared vertices and two triangles per cell), the block
// image made of it, and the two loops measured against each other: decoding
// the image into a memory record that keeps its elements built (as the
// process-wide record of a block class does between loads), and copying the
// decoded arrays' bytes into the same record.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ulv::bench {

constexpr uint32_t kQuadsU = 32, kQuadsV = 16;                      // 1024 triangles a patch
constexpr uint32_t kPatchVertices = (kQuadsU + 1) * (kQuadsV + 1);  // 561
constexpr uint32_t kPatchTriangles = 2 * kQuadsU * kQuadsV;
constexpr uint32_t kPatches = 977;                                  // 1,000,448 triangles
// The box of every patch: min x, y, z, max x, y, z.
constexpr float kSurfaceBox[6] = {0, 0, -1, 100, 100, 1};

// Patch f: the grid's vertices and their surface normals (3 floats each),
// and its triangles' indices.
inline void WavyPatch(uint32_t f, std::vector<float>* coords, std::vector<float>* normals,
                      std::vector<uint32_t>* indices) {
  const float x0 = static_cast<float>(f % 40) * 2.5f, y0 = static_cast<float>(f / 40) * 1.5f;
  for (uint32_t j = 0; j <= kQuadsV; ++j) {
    for (uint32_t i = 0; i <= kQuadsU; ++i) {
      const float x = x0 + 2.0f * static_cast<float>(i) / kQuadsU;
      const float y = y0 + 1.0f * static_cast<float>(j) / kQuadsV;
      const float z = 0.3f * std::sin(x) * std::cos(y);
      coords->insert(coords->end(), {x, y, z});
      const float nx = -0.3f * std::cos(x) * std::cos(y), ny = 0.3f * std::sin(x) * std::sin(y);
      const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
      normals->insert(normals->end(), {nx / len, ny / len, 1.0f / len});
    }
  }
  for (uint32_t j = 0; j < kQuadsV; ++j) {
    for (uint32_t i = 0; i < kQuadsU; ++i) {
      const uint32_t a = j * (kQuadsU + 1) + i, b = a + 1, c = a + kQuadsU + 1, d = c + 1;
      indices->insert(indices->end(), {a, b, d, a, d, c});
    }
  }
}

// A block (a Record, of the block type) of kPatches elements filled by fill
// (each the patch of its index) as encoded by Codec, and decoded once.
template <class Codec, class Record>
struct DisplayBenchFixture {
  using Element = typename Record::FirstElement;

  uint32_t blockType;
  std::vector<uint8_t> image;
  Record decoded;
  uint64_t triangles = 0;
  uint64_t decodedBytes = 0;  // of every array an element's decoding fills

  DisplayBenchFixture(uint32_t type, void (*fill)(Element*, uint32_t patch),
                      uint64_t (*arrayBytes)(const Element&))
      : blockType(type) {
    Record record;
    for (int i = 0; i < 6; ++i) record.m_node.box.v[i] = kSurfaceBox[i];
    for (uint32_t f = 0; f < kPatches; ++f) fill(record.m_first.PushBack(), f);
    record.m_base.recordNum = kPatches;
    std::vector<uint8_t> firstSmall, secondSmall;
    image.assign(static_cast<size_t>(Codec::GetSizeToStore(record, type, firstSmall, secondSmall)), 0);
    Codec::Encode(record, type, firstSmall, secondSmall, image);
    Decode(decoded);
    for (uint64_t i = 0; i < decoded.m_first.GetSize(); ++i) {
      triangles += decoded.m_first.GetAt(i)->triangleNum;
      decodedBytes += arrayBytes(*decoded.m_first.GetAt(i));
    }
  }
  bool Decode(Record& record) const {
    uint32_t transparency = 0;
    return Codec::Decode(image.data(), image.size(), false, blockType, record, nullptr, nullptr, &transparency);
  }
  void Report(benchmark::State& state) const {
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(decodedBytes));
  }
};

template <class Codec, class Record>
void DecodeLoop(benchmark::State& state, const DisplayBenchFixture<Codec, Record>& fx) {
  Record record = fx.decoded;  // elements built, as after an earlier load
  for (auto _ : state) {
    const bool ok = fx.Decode(record);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  fx.Report(state);
  state.counters["image_MB"] = static_cast<double>(fx.image.size()) / 1e6;
}

// copy (to, from) copies one element's decoded arrays.
template <class Codec, class Record, class Copy>
void CopyLoop(benchmark::State& state, const DisplayBenchFixture<Codec, Record>& fx, Copy copy) {
  Record record = fx.decoded;
  for (auto _ : state) {
    for (uint64_t i = 0; i < fx.decoded.m_first.GetSize(); ++i) {
      copy(*record.m_first.GetAt(i), *fx.decoded.m_first.GetAt(i));
    }
    benchmark::ClobberMemory();
  }
  fx.Report(state);
}

// Copies a vector's bytes into one of the same size.
template <class T>
void CopyBytes(std::vector<T>& to, const std::vector<T>& from) {
  std::memcpy(to.data(), from.data(), from.size() * sizeof(T));
}

}  // namespace ulv::bench
