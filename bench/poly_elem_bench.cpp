// Decoding a polygon-element block of about a million triangles kept as
// stored sets (shared vertices, one normal per triangle) into the drawing
// sets the drawer uses (a vertex and a normal per triangle corner), against
// a memcpy of the decoded arrays' bytes, both sets: the floor any decoder
// could reach. The sections are the patches of the face/edge benchmark: a
// few hundred shared vertices on a curved patch in the small form of the
// default grid, 2-byte indices, a normal per triangle that varies (stored
// plainly).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/display_bench.h"
#include "outofcore/display_record_codec.h"

namespace {

using ulv::UlvMTriSection;
using Codec = ulv::UlvDisplayBlockCodec<ulv::UlvMTriSectionRecordCodec, ulv::UlvPolylineRecordCodec>;

// Every section a patch as a stored set, with its triangles' unit normals.
void FillSection(UlvMTriSection* section, uint32_t f) {
  section->kind = 10008;
  section->indexWidth = 2;
  std::vector<float> vertexNormals;
  ulv::bench::WavyPatch(f, &section->storedCoords, &vertexNormals, &section->storedIndices);
  const std::vector<float>& p = section->storedCoords;
  const std::vector<uint32_t>& t = section->storedIndices;
  for (size_t i = 0; i < t.size(); i += 3) {
    const float* a = &p[3 * t[i]];
    const float* b = &p[3 * t[i + 1]];
    const float* c = &p[3 * t[i + 2]];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    section->storedNormals.insert(section->storedNormals.end(), {n[0] / len, n[1] / len, n[2] / len});
  }
}

uint64_t ArrayBytes(const UlvMTriSection& s) {
  return (s.coords.size() + s.normals.size() + s.storedCoords.size() + s.storedNormals.size()) * sizeof(float) +
         (s.indices.size() + s.storedIndices.size()) * sizeof(uint32_t);
}

const ulv::bench::DisplayBenchFixture<Codec, ulv::UlvMemoryBlockPolyElem>& GetFixture() {
  static const ulv::bench::DisplayBenchFixture<Codec, ulv::UlvMemoryBlockPolyElem> s_fixture(8, &FillSection, &ArrayBytes);
  return s_fixture;
}

void BM_DecodeStoredSets(benchmark::State& state) { ulv::bench::DecodeLoop(state, GetFixture()); }
BENCHMARK(BM_DecodeStoredSets)->Unit(benchmark::kMillisecond);

void BM_CopyDecodedSets(benchmark::State& state) {
  using ulv::bench::CopyBytes;
  ulv::bench::CopyLoop(state, GetFixture(), [](UlvMTriSection& to, const UlvMTriSection& from) {
    CopyBytes(to.storedCoords, from.storedCoords);
    CopyBytes(to.storedNormals, from.storedNormals);
    CopyBytes(to.storedIndices, from.storedIndices);
    CopyBytes(to.coords, from.coords);
    CopyBytes(to.normals, from.normals);
    CopyBytes(to.indices, from.indices);
  });
}
BENCHMARK(BM_CopyDecodedSets)->Unit(benchmark::kMillisecond);

}  // namespace
