/*
 * Writes a container in two passes over the caller's block list. WriteTreeModel creates the file
 * first; then one writable manager key serves both passes. The first pass appends each block, lets
 * its callback fill the record and stores it; the second reopens the blocks that need links and
 * writes the final positions into their node records. The AddSquare, AddLine and
 * FinishDisplayBlock helpers are meant for those callbacks, with the finishing call last because
 * it reads every element added before it.
 */
#include "tests/support/display_model.h"

#include "outofcore/block_type.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/poly_elem_data.h"
#include "tests/support/tree_model.h"

namespace ulv::test {

namespace {

using tree_model_detail::BlockAt;
using tree_model_detail::Fail;

// The record of block i for writing (marked modified), null when missing.
UlvMemoryBlockFaceEdgeInterface* ModifyDisplay(uint32_t key, const DisplayModelBlock& wanted, uint64_t position,
                                               UlvOutOfCoreData** block) {
  // Both passes choose the block type by this one test, so a position must come with the same
  // entry that created it. An entry with neither callback counts as a polygon-element block.
  if (wanted.faceEdge) {
    auto* b = BlockAt<UlvFaceEdgeData>(key, position);
    *block = b;
    return b != nullptr ? b->ModifyFaceEdge() : nullptr;
  }
  auto* b = BlockAt<UlvPolyElemData>(key, position);
  *block = b;
  return b != nullptr ? b->ModifyPolyElem() : nullptr;
}

// One body serves both record types because each keeps its elements in m_first and m_second. Free
// entries add neither points nor count. For a single square from (0, 0) to (2, 1) at z = 5, the
// origin becomes (0, 0, 5) and the record count 1.
template <class Record>
void Finish(Record* record) {
  UlvMMBox box(nullptr);
  uint32_t count = 0;
  auto grow = [&](const std::vector<float>& coords) {
    // Testing i + 2 ignores an incomplete last point and needs no subtraction that would wrap on
    // an empty list: 7 floats give two points.
    for (size_t i = 0; i + 2 < coords.size(); i += 3) box.Grow(coords[i], coords[i + 1], coords[i + 2]);
  };
  for (uint64_t i = 0; i < record->m_first.GetSize(); ++i) {
    const auto& e = *record->m_first.GetAt(i);
    if (e.kind == eDataObjectFree) continue;
    grow(e.coords);
    ++count;
  }
  for (uint64_t i = 0; i < record->m_second.GetSize(); ++i) {
    const auto& e = *record->m_second.GetAt(i);
    if (e.kind == eDataObjectFree) continue;
    grow(e.coords);
    ++count;
  }
  // Without a live element the box stays as constructed, and the origin below is set to zero
  // instead of being taken from it.
  record->m_node.box = box;
  // Stored coordinates are grid steps above the origin.
  for (int a = 0; a < 3; ++a) record->m_afGridOrigin[a] = count != 0 ? box.v[a] : 0.0f;
  record->m_base.recordNum = count;
}

// Fills faces and triangle sections alike. The two triangles share the diagonal from (x0, y0) to
// (x1, y1). The winding agrees with the fixed +z normals only while x0 < x1 and y0 < y1; swapping
// one pair turns it round.
void SetSquare(UlvFaceDispPolygon* face, uint32_t kind, uint32_t id, const UlvColor& color, float x0, float y0,
               float x1, float y1, float z) {
  face->kind = kind;
  face->color = color;
  face->id = id;
  face->reserved = 0;
  face->vertexNum = 4;
  face->triangleNum = 2;
  face->indexWidth = 1;
  face->shapeFlags = 0;
  face->coords = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
  face->normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  face->indices = {0, 1, 2, 0, 2, 3};
  face->attributes = UlvAdditionalData();
}

void SetLine(UlvEdgeDispLine* line, uint32_t kind, uint32_t id, const UlvColor& color,
             const std::vector<float>& points) {
  line->kind = kind;
  line->color = color;
  line->id = id;
  line->reserved = 0;
  // Three floats make a point, so 6 floats give 2. The length must be a multiple of three for the
  // count to cover all of coords.
  line->vertexNum = static_cast<uint32_t>(points.size() / 3);
  line->pointFlag = 0;
  line->coords = points;
  line->attributes = UlvAdditionalData();
}

}  // namespace

UlvFaceDispPolygon* AddSquare(UlvMemoryBlockFaceEdge* record, uint32_t id, const UlvColor& color, float x0, float y0,
                              float x1, float y1, float z) {
  UlvFaceDispPolygon* face = record->PushBackFace();
  SetSquare(face, eDataObjectFace, id, color, x0, y0, x1, y1, z);
  return face;
}

UlvMTriSection* AddSquare(UlvMemoryBlockPolyElem* record, uint32_t id, const UlvColor& color, float x0, float y0,
                          float x1, float y1, float z) {
  UlvMTriSection* section = record->PushBackMTriSection();
  SetSquare(section, eDataObjectTriSection, id, color, x0, y0, x1, y1, z);
  // SetSquare fills only the drawing arrays; emptying the stored ones leaves the section with a
  // single set of geometry.
  section->storedCoords.clear();
  section->storedNormals.clear();
  section->storedIndices.clear();
  return section;
}

UlvEdgeDispLine* AddLine(UlvMemoryBlockFaceEdge* record, uint32_t id, const UlvColor& color,
                         const std::vector<float>& points) {
  UlvEdgeDispLine* edge = record->PushBackEdge();
  SetLine(edge, eDataObjectEdge, id, color, points);
  return edge;
}

UlvPolyline* AddLine(UlvMemoryBlockPolyElem* record, uint32_t id, const UlvColor& color,
                     const std::vector<float>& points) {
  UlvPolyline* polyline = record->PushBackPolyline();
  SetLine(polyline, eDataObjectPolyline, id, color, points);
  return polyline;
}

void FinishDisplayBlock(UlvMemoryBlockFaceEdge* record) { Finish(record); }
void FinishDisplayBlock(UlvMemoryBlockPolyElem* record) { Finish(record); }

// A failed step returns at once and leaves the file as far as it was written. The positions are
// handed out only after both passes succeed, and the pointer may be null.
bool WriteDisplayModel(const CString& path, const std::vector<DisplayModelBlock>& blocks,
                       const std::vector<UlvAssemblyTreeData>& tree, std::vector<uint64_t>* positions,
                       std::string* error) {
  // The model block, the note and the tree first, then the display blocks
  // in the same container opened for writing.
  if (!WriteTreeModel(path, tree, {}, nullptr, error)) return false;
  // The key used below is a plain number taken from this object, so the owner stays in scope until
  // both passes are done.
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(path, eOutOfCoreFileWritable, 1, nullptr, 0);
  if (!owner.IsValidKey()) return Fail(error, "the container cannot be opened for writing");
  const uint32_t key = owner.GetKey();

  // Elements first, links once every block lies where it stays (a grown
  // image moves).
  std::vector<uint64_t> at;
  for (const DisplayModelBlock& wanted : blocks) {
    const uint64_t position = wanted.faceEdge ? UlvFaceEdgeData::AddNewInstanceToFile(key)
                                              : UlvPolyElemData::AddNewInstanceToFile(key);
    UlvOutOfCoreData* block = nullptr;
    UlvMemoryBlockFaceEdgeInterface* record = ModifyDisplay(key, wanted, position, &block);
    if (record == nullptr) return Fail(error, "a display block");
    // The casts rely on ModifyDisplay having made the same choice from faceEdge. With no callback
    // at all, the polygon-element record is stored empty.
    if (wanted.faceEdge) {
      wanted.faceEdge(static_cast<UlvMemoryBlockFaceEdge*>(record));
    } else if (wanted.polyElem) {
      wanted.polyElem(static_cast<UlvMemoryBlockPolyElem*>(record));
    }
    if (!block->Inactivate(false)) return Fail(error, "storing a display block");
    // Read after storing, not taken from the add above, since storing the filled block can change
    // its position.
    at.push_back(block->GetRawPosition());
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Blocks with nothing to link keep the form stored by the first pass.
    if (blocks[i].link1 < 0 && blocks[i].link2 < 0 && blocks[i].splitAxis == 0 && blocks[i].rawLink1 == 0) continue;
    UlvOutOfCoreData* block = nullptr;
    UlvMemoryBlockFaceEdgeInterface* record = ModifyDisplay(key, blocks[i], at[i], &block);
    if (record == nullptr) return Fail(error, "linking a display block");
    const int links[2] = {blocks[i].link1, blocks[i].link2};
    for (int k = 0; k < 2; ++k) {
      // Indices 0 and 1 here fill link[1] and link[2]; link[0] is left alone. An index outside the
      // list becomes 0: with three blocks, link1 = 1 and link2 = 7 give at[1] and 0.
      record->ModifyNodeInfo()->link[k + 1] =
          links[k] >= 0 && static_cast<size_t>(links[k]) < at.size() ? at[links[k]] : 0;
    }
    // Comes after the loop so that the raw position replaces whatever link1 produced.
    if (blocks[i].rawLink1 != 0) record->ModifyNodeInfo()->link[1] = blocks[i].rawLink1;
    record->ModifyNodeInfo()->splitAxis = blocks[i].splitAxis;
    // Other blocks may already hold this position as a link, so the block must not move now.
    // Setting links adds no elements, and a changed position is reported as a failure.
    if (!block->Inactivate(false) || block->GetRawPosition() != at[i]) {
      return Fail(error, "storing the links of a display block");
    }
  }

  if (positions != nullptr) *positions = at;
  return true;
}

}  // namespace ulv::test
