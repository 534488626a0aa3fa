#include "outofcore/memory_block_poly_elem.h"

#include <cassert>

namespace ulv {

void UlvMTriSection::DeriveDrawingSet() {
  const uint64_t k = storedIndices.size() / 3;
  assert(storedNormals.size() >= 3 * k);
  coords.resize(9 * k);
  normals.resize(9 * k);
  indices.resize(3 * k);
  const float* from = storedCoords.data();
  const float* normal = storedNormals.data();
  const uint32_t* corner = storedIndices.data();
  float* xyz = coords.data();
  float* n = normals.data();
  uint32_t* index = indices.data();
  // One pass, writing each output array in order: the loop the block loads
  // spend their time in when sections keep stored sets.
  for (uint64_t i = 0; i < k; ++i, normal += 3) {
    for (uint32_t c = 0; c < 3; ++c, ++corner, xyz += 3, n += 3, ++index) {
      assert(*corner < storedCoords.size() / 3);
      const float* v = from + 3 * static_cast<uint64_t>(*corner);
      xyz[0] = v[0];
      xyz[1] = v[1];
      xyz[2] = v[2];
      n[0] = normal[0];
      n[1] = normal[1];
      n[2] = normal[2];
      *index = static_cast<uint32_t>(3 * i + c);
    }
  }
  vertexNum = static_cast<uint32_t>(3 * k);
  triangleNum = static_cast<uint32_t>(k);
}

UlvMemoryBlockPolyElem::~UlvMemoryBlockPolyElem() = default;

}  // namespace ulv
