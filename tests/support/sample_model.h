// The sample model: a unit cube as display data, built through the
// library's own API. Tests use it as a known block; the sample host writes
// it into a container and dumps it. Only exported names are used here, so
// the host (which links the shared library) compiles this file itself.
#pragma once

#include <cstdint>

#include "outofcore/memory_block_face_edge.h"

namespace ulv::test {

// Ids of the cube's faces (1 to 6) and edges (101 to 112).
inline constexpr uint32_t kSampleFirstFaceId = 1;
inline constexpr uint32_t kSampleFirstEdgeId = 101;
inline constexpr uint32_t kSampleFaceNum = 6;
inline constexpr uint32_t kSampleEdgeNum = 12;

// Fills record (any previous contents replaced) with the unit cube [0, 1]^3:
// the box, the default grid (width 4, origin 0, step 0.01), six faces of
// four vertices and two triangles each, with the outward axis normal at
// every vertex and 1-byte indices, then the twelve edges of two points each;
// every element with its own id and colour.
void FillUnitCube(UlvMemoryBlockFaceEdge* record);

}  // namespace ulv::test
