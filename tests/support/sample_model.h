// The sample model: a unit cube as display data placed three times, a ground
// square under the cubes as polygon elements and a PMI label, built through
// the library's own API. Tests use it as a known block; the sample host writes
// it into a container and dumps it. Only exported names are used here, so
// the host (which links the shared library) compiles this file itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/matrix4.h"
#include "foundation/mm_box.h"
#include "outofcore/memory_block_face_edge.h"
#include "outofcore/memory_block_poly_elem.h"
#include "outofcore/pmi.h"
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
// The note's draw level count (field 7): the levels the records hold.
inline constexpr uint32_t kSampleDrawLevelCount = 1;
inline constexpr double kSampleInstanceSpacing = 2.0;

// The ground square: one triangle section kept as a stored set (four
// corners, two triangles with the normal +z, 1-byte indices) and a closed
// polyline of five points round it, in the plane z = 0 over
// [kSampleGroundMin, kSampleGroundMax] on x and y; placed by a fourth
// instance record (path kSampleInstanceNum + 1, no translation) whose
// resolution block names the polygon-element block with kind 10008.
inline constexpr float kSampleGroundMin[2] = {-1.0f, -3.0f};
inline constexpr float kSampleGroundMax[2] = {6.0f, 4.0f};
inline constexpr uint32_t kSampleGroundPolylineId = 201;
inline constexpr uint32_t kSampleInstanceRecordNum = kSampleInstanceNum + 1;

// The PMI label: one record of two line strips (a dimension line of 2 points
// under the cubes and an arrow head of 3) and one text of two lines.
inline constexpr const char* kSamplePmiLines[2] = {"5.00", "three cubes"};
inline constexpr int32_t kSamplePmiFontSize = 12;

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
// node 2 + k, a child of node 1, with geometry reference the path number,
// third reference k and the record's matrix: "cube <path number>" with the
// placed cube's box, or for the ground's record "ground" with the ground
// square's box; the first of them names the PMI block (its position in
// SampleModelPositions). Node n has id n and permanent id SamplePermanentId(n);
// every node is visible (colour flag bit 0) and the nodes of the records
// have their records' colours. The permanent-id table (field
// 17) lists the nodes' permanent ids in node order.
inline constexpr uint64_t kSampleRootNode = 1;
CString SamplePermanentId(uint64_t node);

// Fills record (any previous contents replaced) with the unit cube [0, 1]^3:
// the box, the default grid (width 4, origin 0, step 0.01), six faces of
// four vertices and two triangles each, with the outward axis normal at
// every vertex and 1-byte indices, then the twelve edges of two points each;
// every element with its own id and colour.
void FillUnitCube(UlvMemoryBlockFaceEdge* record);

// Fills record (any previous contents replaced) with the ground square: the
// box of the square, coordinate width 2 and the grid origin at its lower
// corner (step 0.01), the section's stored set (its drawing set left empty:
// the reader derives it) and the polyline.
void FillGroundSquare(UlvMemoryBlockPolyElem* record);

// Fills record (any previous contents replaced) with the PMI label: its
// box, link 0 naming the model block, the one record.
void FillPmiLabel(UlvMemoryBlockPMI* record);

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
  uint64_t polyElem = 0;
  uint64_t assemblyTree = 0;
  uint64_t permanentIds = 0;
  uint64_t pmi = 0;
  uint64_t brep = 0;
};

// Writes the sample model as a new container at path (which must not exist
// yet): the model block at 264, linking the root instance block (link 1) and
// the model note (link 2) with its defaults but for the draw level count
// (kSampleDrawLevelCount) and fields 16 and 17; the
// instance block with its kSampleInstanceNum instances of the cube, each with
// one resolution block naming the face/edge block, and the ground's; the
// face/edge block with the unit cube, its link 0 naming the B-rep block; the
// polygon-element block with the ground square; the PMI block with the
// label; the root assembly tree and the permanent-id table; the B-rep block.
// The container's version information must be set. On failure returns false
// with *error naming the step (the file may then hold part of the model).
bool WriteSampleModel(const CString& path, SampleModelPositions* positions, std::string* error);

// Opens the container at path read-only and appends to *out its record dump
// (written through textFile, a scratch file name the caller chooses) and a
// description of every block reached from the model block: the note, the
// instance blocks with their records and the display blocks they name
// (face/edge blocks with their faces and edges, polygon-element blocks with
// their sections and polylines), the root assembly tree with its nodes
// indented by parent, and the permanent ids; the B-rep blocks the display
// blocks' link 0 names, with each record's validity; the root level and the
// container's time as the model access shortcuts give them; then, by block
// type, the used records the walk did not reach, each described when its
// type is known (PMI and B-rep blocks with their records). False with
// *error on the first failure.
bool DumpModel(const CString& path, const CString& textFile, std::string* out, std::string* error);
// The same for a model held in memory: image (size bytes, the caller's, kept
// until the call returns) is opened read-only as the host's memory image,
// named name (not opened).
bool DumpModelImage(const CString& name, void* image, uint64_t size, const CString& textFile, std::string* out,
                    std::string* error);

}  // namespace ulv::test
