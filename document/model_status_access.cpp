#include "document/model_status_access.h"

#include <limits>
#include <set>

#include "document/data_space.h"
#include "document/model_status.h"
#include "outofcore/block_type.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model_access.h"
#include "outofcore/out_of_core_manager.h"

namespace ulv {
namespace {

// The display block at position as class T, null without a status or key
// owner and for a block of another class.
template <class T>
T* DisplayBlockOf(const UlvModelStatus* status, uint64_t position) {
  if (status == nullptr || status->GetKey() == nullptr) return nullptr;
  return dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(status->GetKey()->GetKey(), position));
}

// The first element of list, free records skipped, whose 32-bit id is id.
template <class List>
auto FirstWithId(const List& list, uint64_t id) -> decltype(list.GetAt(0)) {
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

bool UlvIsSetTestData() { return !UlvDataSpace::GetInstance()->GetAllModelStatus().empty(); }

UlvOutOfCoreManagerKeyOwner* UlvGetTestOutOfCoreManagerKeyOwner() {
  const std::set<UlvModelStatus*>& models = UlvDataSpace::GetInstance()->GetAllModelStatus();
  return models.size() == 1 ? (*models.begin())->GetKey() : nullptr;
}

}  // namespace ulv
