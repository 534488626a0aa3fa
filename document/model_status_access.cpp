/*
 * Answers questions about an open model by going from its model status to the key owner, on to a
 * block fetched through the out-of-core manager, and then to that block's memory record. A null at
 * one of these steps ends the lookup in null or false. Output arrays are written only after the
 * last test has passed. The test-model functions at the end work on the data space's one shared
 * instance and keep no state here.
 */
#include "document/model_status_access.h"

#include <algorithm>
#include <limits>
#include <set>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "outofcore/block_type.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/memory_block_poly_elem.h"
#include "outofcore/model_access.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/poly_elem_data.h"

namespace ulv {
namespace {

// The display block at position as class T, null without a status or key
// owner and for a block of another class.
template <class T>
T* DisplayBlockOf(const UlvModelStatus* status, uint64_t position) {
  // The key owner is tested first because the block is looked up by its key. Casting a null block
  // gives null as well, so callers have one failure value to test.
  if (status == nullptr || status->GetKey() == nullptr) return nullptr;
  return dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(status->GetKey()->GetKey(), position));
}

// The first element of list, free records skipped, whose 32-bit id is id.
template <class List>
auto FirstWithId(const List& list, uint64_t id) -> decltype(list.GetAt(0)) {
  // Returns before the scan, since a 32-bit id can never equal, say, 4294967296.
  if (id > std::numeric_limits<uint32_t>::max()) return nullptr;
  for (uint64_t i = 0; i < list.GetSize(); ++i) {
    const auto* element = list.GetAt(i);
    if (element->kind != eDataObjectFree && element->id == id) return element;
  }
  return nullptr;
}

const UlvMemoryBlockFaceEdge* FaceEdgeRecord(const UlvModelStatus* status, uint64_t position) {
  UlvFaceEdgeData* block = DisplayBlockOf<UlvFaceEdgeData>(status, position);
  return block != nullptr ? block->GetFaceEdge() : nullptr;
}

}  // namespace

bool UlvGetMMBox(const UlvModelStatus* status, double box[2][3]) {
  if (status == nullptr || status->GetKey() == nullptr || box == nullptr) return false;
  UlvInstance* root = UlvGetTestRootInstance(status->GetKey(), 0.0f, nullptr);
  const UlvMemoryBlockInstance* record = root != nullptr ? root->GetInstance() : nullptr;
  if (record == nullptr) return false;
  const float* v = record->m_node.box.v;
  // The values are three minima followed by three maxima, so v[0] and v[3] are the x range. Only x
  // is compared, and before box is touched.
  if (v[0] > v[3]) return false;
  for (int i = 0; i < 3; ++i) {
    box[0][i] = v[i];
    box[1][i] = v[3 + i];
  }
  return true;
}

const UlvFaceDispPolygon* UlvGetFaceDispPolygon(const UlvModelStatus* status, uint64_t position, uint64_t id) {
  const UlvMemoryBlockFaceEdge* record = FaceEdgeRecord(status, position);
  return record != nullptr ? FirstWithId(record->m_first, id) : nullptr;
}

const UlvEdgeDispLine* UlvGetEdgeDispLine(const UlvModelStatus* status, uint64_t position, uint64_t id) {
  const UlvMemoryBlockFaceEdge* record = FaceEdgeRecord(status, position);
  return record != nullptr ? FirstWithId(record->m_second, id) : nullptr;
}

bool UlvGetMTriTriangleFace(const UlvModelStatus* status, uint64_t position, uint64_t sectionId,
                            uint64_t sectionIndex, uint64_t triangle, double corners[3][3]) {
  if (corners == nullptr) return false;
  UlvPolyElemData* block = DisplayBlockOf<UlvPolyElemData>(status, position);
  const UlvMemoryBlockPolyElem* record = block != nullptr ? block->GetPolyElem() : nullptr;
  if (record == nullptr || sectionIndex >= record->GetMTriSectionSize()) return false;
  const UlvMTriSection& section = *record->GetMTriSectionAt(sectionIndex);
  if (section.kind != eDataObjectTriSection || section.id != sectionId) return false;

  // The index positions of the three corners: a triangle's own, or the
  // strip tail's last three up to position t.
  const uint64_t indexNum = section.indices.size();
  // With 2 triangles and 9 indices, triangle 1 takes index positions 3, 4 and 5, while triangle 8
  // lies past the count and takes 6, 7 and 8.
  uint64_t first = 0;
  if (triangle < section.triangleNum) {
    first = 3 * triangle;
    if (first + 2 >= indexNum) return false;  // a section changed in memory
  } else {
    // Values 0 and 1 are refused before the subtraction, which would wrap round in unsigned
    // arithmetic. They get here only when the section has fewer than two triangles.
    if (triangle <= 1 || triangle >= indexNum) return false;
    first = triangle - 2;
  }
  // The smaller of the stated count and the whole coordinate triples held, so a vertex index that
  // passes the test below stays inside coords.
  const uint64_t vertexNum = std::min<uint64_t>(section.vertexNum, section.coords.size() / 3);
  uint32_t vertices[3];
  for (int k = 0; k < 3; ++k) {
    vertices[k] = section.indices[first + k];
    if (vertices[k] >= vertexNum) return false;
  }
  // A second loop, so that a bad third index cannot leave corners half written.
  for (int k = 0; k < 3; ++k) {
    for (int axis = 0; axis < 3; ++axis) corners[k][axis] = section.coords[3 * uint64_t{vertices[k]} + axis];
  }
  return true;
}

bool UlvIsSetTestData() { return !UlvDataSpace::GetInstance()->GetAllModelStatus().empty(); }

void UlvSetTestData(const CString& path, bool writable) {
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  // Closing comes first, so an empty path still closes the models and then opens nothing.
  if (space->CloseAllModel() != 0 || path.IsEmpty()) return;
  UlvOpenModelOption option(false, nullptr, 0, writable, CString());
  // A copy: opening adds the model to each view's own record, never to this set.
  const std::set<UlvViewStatus*> views = space->GetAllViewStatus();
  space->OpenModel(path, views, option, nullptr);
}

UlvOutOfCoreManagerKeyOwner* UlvGetTestOutOfCoreManagerKeyOwner() {
  const std::set<UlvModelStatus*>& models = UlvDataSpace::GetInstance()->GetAllModelStatus();
  // The size test also guards the dereference of begin(), which is invalid on an empty set.
  return models.size() == 1 ? (*models.begin())->GetKey() : nullptr;
}

}  // namespace ulv
