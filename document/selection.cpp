/*
 * Orders selections for use as sorted keys and turns a picked point into world coordinates. The
 * conversion goes from the selection's model to its key, finds the instance record at the stored
 * block position and path index, and applies that record's matrix.
 */
#include "document/selection.h"

#include <tuple>

#include "document/model_status.h"
#include "foundation/vector3.h"
#include "foundation/matrix4.h"
#include "outofcore/instance.h"
#include "outofcore/out_of_core_manager.h"

namespace ulv {

namespace {

// The language leaves the < order of unrelated pointers unspecified, so addresses are compared as
// integers.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

// A later field counts only when all earlier ones are equal: for one model and path, kind 2 with
// id 9 sorts before kind 3 with id 1. Selections equal in all five fields are the same key.
bool UlvSelectionBase::operator<(const UlvSelectionBase& o) const {
  return std::make_tuple(Address(m_pModel), m_PathInfo.m_u64PathValue, m_PathInfo.m_uIndex, m_uKind, m_u64Id) <
         std::make_tuple(Address(o.m_pModel), o.m_PathInfo.m_u64PathValue, o.m_PathInfo.m_uIndex, o.m_uKind,
                         o.m_u64Id);
}

bool UlvSimpleSelection::operator<(const UlvSimpleSelection& o) const {
  return std::make_tuple(Address(m_pView), Address(m_pModel), m_uTreeKey, m_uKind, m_u64Id) <
         std::make_tuple(Address(o.m_pView), Address(o.m_pModel), o.m_uTreeKey, o.m_uKind, o.m_u64Id);
}

const UlvInstanceData* UlvFindInstanceRecord(uint32_t key, uint64_t position, uint32_t index) {
  // Position 0 stands for no block, so nothing is looked up for it.
  if (position == 0) return nullptr;
  auto* block = dynamic_cast<UlvInstance*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position));
  const UlvMemoryBlockInstance* record = block != nullptr ? block->GetInstance() : nullptr;
  return record != nullptr ? record->GetInstanceAt(index) : nullptr;
}

bool UlvSimpleSelection::GetNearWorldCod(double out[3]) const {
  // Zeroed before the first test, so out is defined even when the result is false.
  out[0] = out[1] = out[2] = 0.0;
  if (!m_bHasPoint || m_pModel == nullptr || m_pModel->GetKey() == nullptr) return false;
  switch (m_uKind) {
    // A picked point is returned as stored, with no instance matrix applied.
    case eDataObjectPickedPoint:
      for (int i = 0; i < 3; ++i) out[i] = m_adPoint[i];
      return true;
    case eDataObjectAssemblyTreeNode:
      if (m_u64BlockPosition == 0) return false;
      [[fallthrough]];
    case eDataObjectFace:
    case eDataObjectEdge:
    case eDataObjectTriSection:
    case eDataObjectPolyline: {
      const UlvInstanceData* record =
          UlvFindInstanceRecord(m_pModel->GetKey()->GetKey(), m_u64BlockPosition, m_uPathIndex);
      if (record == nullptr) return false;
      // The point is multiplied on the left of the matrix, as a row vector, and the order matters.
      const ECoord3 world = ECoord3(m_adPoint[0], m_adPoint[1], m_adPoint[2]) * record->matrix;
      out[0] = world.x;
      out[1] = world.y;
      out[2] = world.z;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ulv
