// Decoding a face/edge display block of about a million triangles into its
// vertex, normal and index arrays, against a memcpy of the same decoded
// arrays' bytes: the floor any decoder could reach. The block is what a
// tessellated CAD part looks like: faces of a few hundred vertices on curved
// patches (per-vertex normals that vary, so stored plainly), 2-byte indices,
// coordinates in the small form of the default grid.
#include <benchmark/benchmark.h>

#include "bench/display_bench.h"
#include "outofcore/display_record_codec.h"

namespace {

using ulv::UlvFaceDispPolygon;
using Codec = ulv::UlvDisplayBlockCodec<ulv::UlvFaceRecordCodec, ulv::UlvEdgeRecordCodec>;

// Every face a patch, its per-vertex normals those of the surface.
void FillFace(UlvFaceDispPolygon* face, uint32_t f) {
  using namespace ulv::bench;
  face->kind = 10001;
  face->id = f + 1;
  face->vertexNum = kPatchVertices;
  face->triangleNum = kPatchTriangles;
  face->indexWidth = 2;
  WavyPatch(f, &face->coords, &face->normals, &face->indices);
}

uint64_t ArrayBytes(const UlvFaceDispPolygon& face) {
  return (face.coords.size() + face.normals.size()) * sizeof(float) + face.indices.size() * 4;
}

const ulv::bench::DisplayBenchFixture<Codec, ulv::UlvMemoryBlockFaceEdge>& GetFixture() {
  static const ulv::bench::DisplayBenchFixture<Codec, ulv::UlvMemoryBlockFaceEdge> s_fixture(1, &FillFace, &ArrayBytes);
  return s_fixture;
}

void BM_DecodeDisplayBlock(benchmark::State& state) { ulv::bench::DecodeLoop(state, GetFixture()); }
BENCHMARK(BM_DecodeDisplayBlock)->Unit(benchmark::kMillisecond);

void BM_CopyDecodedArrays(benchmark::State& state) {
  using ulv::bench::CopyBytes;
  ulv::bench::CopyLoop(state, GetFixture(), [](UlvFaceDispPolygon& to, const UlvFaceDispPolygon& from) {
    CopyBytes(to.coords, from.coords);
    CopyBytes(to.normals, from.normals);
    CopyBytes(to.indices, from.indices);
  });
}
BENCHMARK(BM_CopyDecodedArrays)->Unit(benchmark::kMillisecond);

}  // namespace
