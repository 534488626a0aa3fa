// Models of display blocks alone for drawing tests and benchmarks: the
// container of WriteTreeModel (tests/support/tree_model.h: the model block
// at 264, the note, the root assembly tree) with the face/edge and
// polygon-element blocks the caller fills, linked into
// two-child subdivisions as the caller says (damaged links included: the
// writer checks no tree shape); the tree's nodes may give the parts their
// colours, alphas and tree records. No instance block:
// the tests build the part records the instance walk would collect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/color.h"
#include "outofcore/assembly_tree.h"
#include "outofcore/memory_block_face_edge.h"
#include "outofcore/memory_block_poly_elem.h"
#include "platform/cstring.h"

namespace ulv::test {

// One display block: a face/edge block filled by faceEdge, or a
// polygon-element block filled by polyElem when faceEdge is empty. The
// record comes empty (InitializeDisplayHead); the fill adds the elements and
// ends with FinishDisplayBlock (or sets the box and record count itself).
// link1 and link2 name blocks of the list by index (-1: none).
struct DisplayModelBlock {
  std::function<void(UlvMemoryBlockFaceEdge*)> faceEdge;
  std::function<void(UlvMemoryBlockPolyElem*)> polyElem;
  int link1 = -1;
  int link2 = -1;
  uint32_t splitAxis = 0;
  // When not 0, link 1 names this raw position instead (a block of another
  // kind, or no record at all).
  uint64_t rawLink1 = 0;
};

// Writes a new container at path (which must not exist; the container
// version information must be set) holding blocks and the root assembly
// tree of the node records tree (none for an empty tree); (*positions)[i] is
// the raw position of block i. False with *error naming the step.
bool WriteDisplayModel(const CString& path, const std::vector<DisplayModelBlock>& blocks,
                       const std::vector<UlvAssemblyTreeData>& tree, std::vector<uint64_t>* positions,
                       std::string* error);

// A colour record with red, green, blue and alpha given.
inline UlvColor GivenColor(uint32_t rgba) { return UlvColor{UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven, rgba}; }

// Appends a face (or a triangle section, kept as its drawing set; a stored
// section's id is 0) with the square from (x0, y0) to (x1, y1) in the plane z, facing +z: four vertices
// counter-clockwise seen from +z, two triangles, normals +z, 1-byte indices.
UlvFaceDispPolygon* AddSquare(UlvMemoryBlockFaceEdge* record, uint32_t id, const UlvColor& color, float x0, float y0,
                              float x1, float y1, float z);
UlvMTriSection* AddSquare(UlvMemoryBlockPolyElem* record, uint32_t id, const UlvColor& color, float x0, float y0,
                          float x1, float y1, float z);
// Appends an edge (or a polyline) through the points (three floats each).
UlvEdgeDispLine* AddLine(UlvMemoryBlockFaceEdge* record, uint32_t id, const UlvColor& color,
                         const std::vector<float>& points);
UlvPolyline* AddLine(UlvMemoryBlockPolyElem* record, uint32_t id, const UlvColor& color,
                     const std::vector<float>& points);
// The box of every element's points, the grid origin at its lower corner
// (coordinates are stored as steps above it) and the count of records that
// are not free.
void FinishDisplayBlock(UlvMemoryBlockFaceEdge* record);
void FinishDisplayBlock(UlvMemoryBlockPolyElem* record);

}  // namespace ulv::test
