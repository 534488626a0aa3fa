// The sample model: a unit cube as display data, built through the
// library's own API. Tests use it as a known block; the sample host writes
// it into a container and dumps it. Only exported names are used here, so
// the host (which links the shared library) compiles this file itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/matrix4.h"
#include "foundation/mm_box.h"
#include "outofcore/memory_block_face_edge.h"
#include "platform/cstring.h"

namespace ulv::test {

// Ids of the cube's faces (1 to 6) and edges (101 to 112).
inline constexpr uint32_t kSampleFirstFaceId = 1;
inline constexpr uint32_t kSampleFirstEdgeId = 101;
inline constexpr uint32_t kSampleFaceNum = 6;
inline constexpr uint32_t kSampleEdgeNum = 12;
// The root instance block: one level of detail, and the cube placed
// kSampleInstanceNum times, instance k (path number k + 1) at [2k, 2k + 1] on
// x by SampleInstanceMatrix.
inline constexpr uint32_t kSampleInstanceNum = 3;
inline constexpr float kSampleLevelValue = 0.5f;
inline constexpr double kSampleInstanceSpacing = 2.0;

// The instance placed with a quarter turn about z (then moved by 2k + 1, so
// its cube covers the same box as a translated one).
inline constexpr uint32_t kSampleQuarterTurnInstance = 1;
// The matrix of instance k: a translation by (2k, 0, 0), or for the
// quarter-turn instance RotateZ(0, 1) then a translation by (2k + 1, 0, 0).
EMatrix4 SampleInstanceMatrix(uint32_t k);
// The box of the unit cube placed by matrix.
UlvMMBox SamplePlacedCubeBox(const EMatrix4& matrix);

// The root assembly tree (the note's field 16): node 1, "sample", the root
// with the model's box, then one node per instance record k in record order,
// node 2 + k, "cube <path number>", a child of node 1, with geometry
// reference the path number, third reference k, the record's matrix and the
// placed cube's box; the first of them names the PMI block (its position in
// SampleModelPositions). Node n has id n and permanent id SamplePermanentId(n);
// every node is visible (colour flag bit 0). The permanent-id table (field
// 17) lists the nodes' permanent ids in node order.
inline constexpr uint64_t kSampleRootNode = 1;
CString SamplePermanentId(uint64_t node);

// Fills record (any previous contents replaced) with the unit cube [0, 1]^3:
// the box, the default grid (width 4, origin 0, step 0.01), six faces of
// four vertices and two triangles each, with the outward axis normal at
// every vertex and 1-byte indices, then the twelve edges of two points each;
// every element with its own id and colour.
void FillUnitCube(UlvMemoryBlockFaceEdge* record);

// The B-rep block (link 0 of the face/edge block): the exact geometry of
// the cube's first edge and first face, a NURBS curve (10004, order 2, three
// points, id kSampleFirstEdgeId) and a plane as analytic geometry (10005,
// kind 1, id kSampleFirstFaceId), both valid; its box is the cube's.
inline constexpr uint32_t kSampleBrepAnalyticKind = 1;
// The geometry bytes of the two records.
std::vector<uint8_t> SampleBrepCurveGeometry();
std::vector<uint8_t> SampleBrepPlaneGeometry();

// Where WriteSampleModel put the blocks.
struct SampleModelPositions {
  uint64_t model = 0;  // always 264, the container's first record
  uint64_t note = 0;
  uint64_t instance = 0;
  uint64_t faceEdge = 0;
  uint64_t assemblyTree = 0;
  uint64_t permanentIds = 0;
  uint64_t pmi = 0;  // 0 while the sample has no PMI block
  uint64_t brep = 0;
};

// Writes the sample model as a new container at path (which must not exist
// yet): the model block at 264, linking the root instance block (link 1) and
// the model note (link 2) with its defaults but for fields 16 and 17; the
// instance block with its kSampleInstanceNum instances, each with one
// resolution block naming the face/edge block; the face/edge block with the
// unit cube, its link 0 naming the B-rep block; the root assembly tree and
// the permanent-id table. The container's
// version information must be set. On failure returns false with *error
// naming the step (the file may then hold part of the model).
bool WriteSampleModel(const CString& path, SampleModelPositions* positions, std::string* error);

// Opens the container at path read-only and appends to *out its record dump
// (written through textFile, a scratch file name the caller chooses) and a
// description of every block reached from the model block: the note, the
// instance blocks with their records and the display blocks they name with
// their faces and edges, the B-rep blocks named by their link 0 with each
// record's validity, the root assembly tree with its nodes indented by
// parent, and the permanent ids; then the root level and the container's
// time as the model access shortcuts give them. False with *error on the
// first failure.
bool DumpModel(const CString& path, const CString& textFile, std::string* out, std::string* error);

}  // namespace ulv::test
