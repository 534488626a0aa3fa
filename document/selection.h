// The selection records: an instance occurrence in an assembly tree, the key
// and stored form of a view's selections, and the simple selection (a picked
// element with its picked point) that the data space keeps across views.
//
// Element kinds are those of UlvDataObjectKind: 10000 none, 10001 face,
// 10002 edge, 10006 assembly-tree node, 10008 triangle section, 10009
// polyline, and for simple selections 10010, a bare picked point.
//
// Orders compare pointers by address and every number unsigned.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/points.h"
#include "outofcore/block_type.h"
#include "platform/export.h"

namespace ulv {

class UlvModelStatus;
class UlvViewStatus;

// One instance occurrence: the instance record's path number and the
// record's index in its instance block.
struct ULV_API UlvParentInstancePathInfo {
  uint64_t m_u64PathValue = 0;
  uint32_t m_uIndex = 0;

  bool operator==(const UlvParentInstancePathInfo& o) const {
    return m_u64PathValue == o.m_u64PathValue && m_uIndex == o.m_uIndex;
  }
  bool operator!=(const UlvParentInstancePathInfo& o) const { return !(*this == o); }
  // By the path value, then the index.
  bool operator<(const UlvParentInstancePathInfo& o) const {
    if (m_u64PathValue != o.m_u64PathValue) return m_u64PathValue < o.m_u64PathValue;
    return m_uIndex < o.m_uIndex;
  }
};

// The key of a view's selection: an element (or a tree node) of one
// occurrence of one model.
struct ULV_API UlvSelectionBase {
  UlvModelStatus* m_pModel = nullptr;
  UlvParentInstancePathInfo m_PathInfo;
  // Position of the instance block holding the occurrence's record; 0 for a
  // tree node.
  uint64_t m_u64BlockPosition = 0;
  uint32_t m_uKind = eDataObjectFree;
  // The element's id; for a tree node the index of its record in the tree.
  uint64_t m_u64Id = 0;
  uint64_t m_u64Spare = 0;

  // By model, path value, path index, kind and id; the block position and
  // the spare take no part.
  bool operator<(const UlvSelectionBase& o) const;
};

// A selection as a view's selection manager stores it.
struct ULV_API UlvSelection : UlvSelectionBase {
  UlvSelection() = default;
  explicit UlvSelection(const UlvSelectionBase& base) : UlvSelectionBase(base) {}
};

// A plain record of three values; no operation of the library uses it.
struct ULV_API UlvInstancePathSelection {
  uint64_t m_u64Value0 = 0;
  uint32_t m_uValue1 = 0;
  uint64_t m_u64Value2 = 0;
};

// One simple selection: what a simple pick hit in one view, with the picked
// point.
struct ULV_API UlvSimpleSelection {
  UlvViewStatus* m_pView = nullptr;
  UlvModelStatus* m_pModel = nullptr;
  // The instance occurrence: path value and record index.
  uint64_t m_u64PathValue = 0;
  uint32_t m_uPathIndex = 0;
  uint64_t m_u64BlockPosition = 0;  // of the instance block
  // The part's assembly-tree key, taken from its tree record by the pick;
  // 0 without one.
  uint32_t m_uTreeKey = 0;
  uint32_t m_uKind = eDataObjectFree;
  uint64_t m_u64Id = 0;
  uint64_t m_u64DispBlockPosition = 0;  // of the display block holding the element
  // Keeps the hit even where a section plane cuts the point away.
  bool m_bKeepCutPoint = false;
  bool m_bHasPoint = false;
  // The picked point in the instance's local coordinates; in world
  // coordinates for kind 10010.
  double m_adPoint[3] = {0.0, 0.0, 0.0};
  // Filled by the pick.
  std::vector<UlvStep> m_vPickItems;

  // By view, model, tree key, kind and id.
  bool operator<(const UlvSimpleSelection& o) const;

  // The picked point in world coordinates. Sets out to 0 first; false
  // without a point, a model or the model's key owner. Kind 10010 gives the
  // stored point. Faces, edges, triangle sections, polylines, and tree nodes
  // with a block position, give the stored point transformed by the matrix
  // of the occurrence's record: false unless the block at the stored
  // position is an instance block holding that record. Other kinds: false.
  bool GetNearWorldCod(double out[3]) const;
};

// Address order for the pointers of the records above.
template <class T>
inline bool UlvAddressLess(const T* a, const T* b) {
  return std::less<const T*>()(a, b);
}

struct UlvInstanceData;

// The record at index of the instance block at position in the manager of
// key, or null unless that block exists, is an instance block and holds a
// record at index. The record lives until the next block of the key is
// activated: copy what is needed first.
ULV_LOCAL const UlvInstanceData* UlvFindInstanceRecord(uint32_t key, uint64_t position, uint32_t index);

}  // namespace ulv
