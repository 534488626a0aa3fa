// Decoding a face/edge display block of about a million triangles into its
// vertex, normal and index arrays, against a memcpy of the same decoded
// arrays' bytes: the floor any decoder could reach. The block is what a
// tessellated CAD part looks like: faces of a few hundred vertices on curved
// patches (per-vertex normals that vary, so stored plainly), 2-byte indices,
// coordinates in the small form of the default grid.
//
// The decode reuses one memory record, as the process-wide record of the
// block class does between loads, so its vectors are resized in place.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "outofcore/display_record_codec.h"

namespace {

using ulv::UlvFaceDispPolygon;
using ulv::UlvMemoryBlockFaceEdge;
using Codec = ulv::UlvDisplayBlockCodec<ulv::UlvFaceRecordCodec, ulv::UlvEdgeRecordCodec>;

constexpr uint32_t kQuadsU = 32, kQuadsV = 16;  // 1024 triangles, 561 vertices a face
constexpr uint32_t kFaces = 977;                // 1,000,448 triangles

// Face f: a 2 x 1 patch of a wavy surface at its own place in a 100 x 100 area.
void FillBlock(UlvMemoryBlockFaceEdge* record) {
  record->InitializeDisplayHead(1);
  const float box[6] = {0, 0, -1, 100, 100, 1};
  for (int i = 0; i < 6; ++i) record->m_node.box.v[i] = box[i];
  for (uint32_t f = 0; f < kFaces; ++f) {
    UlvFaceDispPolygon* face = record->PushBackFace();
    face->kind = 10001;
    face->id = f + 1;
    face->vertexNum = (kQuadsU + 1) * (kQuadsV + 1);
    face->triangleNum = 2 * kQuadsU * kQuadsV;
    face->indexWidth = 2;
    const float x0 = static_cast<float>(f % 40) * 2.5f, y0 = static_cast<float>(f / 40) * 1.5f;
    for (uint32_t j = 0; j <= kQuadsV; ++j) {
      for (uint32_t i = 0; i <= kQuadsU; ++i) {
        const float x = x0 + 2.0f * static_cast<float>(i) / kQuadsU;
        const float y = y0 + 1.0f * static_cast<float>(j) / kQuadsV;
        const float z = 0.3f * std::sin(x) * std::cos(y);
        face->coords.insert(face->coords.end(), {x, y, z});
        const float nx = -0.3f * std::cos(x) * std::cos(y), ny = 0.3f * std::sin(x) * std::sin(y);
        const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
        face->normals.insert(face->normals.end(), {nx / len, ny / len, 1.0f / len});
      }
    }
    for (uint32_t j = 0; j < kQuadsV; ++j) {
      for (uint32_t i = 0; i < kQuadsU; ++i) {
        const uint32_t a = j * (kQuadsU + 1) + i, b = a + 1, c = a + kQuadsU + 1, d = c + 1;
        face->indices.insert(face->indices.end(), {a, b, d, a, d, c});
      }
    }
  }
  record->m_base.recordNum = kFaces;
}

struct Fixture {
  std::vector<uint8_t> image;
  uint64_t triangles = 0;
  uint64_t decodedBytes = 0;
  UlvMemoryBlockFaceEdge decoded;

  Fixture() {
    UlvMemoryBlockFaceEdge record;
    FillBlock(&record);
    std::vector<uint8_t> faceSmall, edgeSmall;
    const int64_t size = Codec::GetSizeToStore(record, 1, faceSmall, edgeSmall);
    image.assign(static_cast<size_t>(size), 0);
    Codec::Encode(record, 1, faceSmall, edgeSmall, image);
    uint32_t transparency = 0;
    Codec::Decode(image.data(), image.size(), false, 1, decoded, nullptr, nullptr, &transparency);
    for (uint64_t i = 0; i < decoded.GetFaceSize(); ++i) {
      const UlvFaceDispPolygon& face = *decoded.GetFaceAt(i);
      triangles += face.triangleNum;
      decodedBytes += (face.coords.size() + face.normals.size()) * sizeof(float) + face.indices.size() * 4;
    }
  }
};

Fixture& GetFixture() {
  static Fixture s_fixture;
  return s_fixture;
}

void BM_DecodeDisplayBlock(benchmark::State& state) {
  Fixture& fx = GetFixture();
  UlvMemoryBlockFaceEdge record = fx.decoded;  // elements built, as after an earlier load
  for (auto _ : state) {
    uint32_t transparency = 0;
    const bool ok = Codec::Decode(fx.image.data(), fx.image.size(), false, 1, record, nullptr, nullptr, &transparency);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fx.triangles));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fx.decodedBytes));
  state.counters["image_MB"] = static_cast<double>(fx.image.size()) / 1e6;
}
BENCHMARK(BM_DecodeDisplayBlock)->Unit(benchmark::kMillisecond);

void BM_CopyDecodedArrays(benchmark::State& state) {
  Fixture& fx = GetFixture();
  UlvMemoryBlockFaceEdge record = fx.decoded;
  for (auto _ : state) {
    for (uint64_t i = 0; i < fx.decoded.GetFaceSize(); ++i) {
      const UlvFaceDispPolygon& from = *fx.decoded.GetFaceAt(i);
      UlvFaceDispPolygon& to = *record.GetFaceAt(i);
      std::memcpy(to.coords.data(), from.coords.data(), from.coords.size() * sizeof(float));
      std::memcpy(to.normals.data(), from.normals.data(), from.normals.size() * sizeof(float));
      std::memcpy(to.indices.data(), from.indices.data(), from.indices.size() * sizeof(uint32_t));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fx.triangles));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fx.decodedBytes));
}
BENCHMARK(BM_CopyDecodedArrays)->Unit(benchmark::kMillisecond);

}  // namespace
